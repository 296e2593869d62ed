// The page operations of the sketchpad screen: add, delete, duplicate and move pages, each one undo
// step followed by a full reload, and bookmarks, which are stored but not undone.
#include <QtCore/QPointer>
#include <algorithm>

#include "repo/repo_docs.h"
#include "repo/repo_notes.h"
#include "screens/sketch/sketchpad_screen.h"
#include "ui/popups.h"

namespace {

// What a page holds in the core, kept so that an undo can recreate it.
struct KeptPage {
  // The index the page had before anything was removed.
  int index = 0;
  QString settings;
  QString text;
  QStringList strokes;
};

// The page is inserted first because the later calls address it by its index. Strokes are added
// one at a time in the order they were read, which keeps that order in the restored page.
QCoro::Task<> restorePage(QString docId, KeptPage page) {
  co_await Repo::sketchInsertPage(docId, page.index);
  co_await Repo::sketchSetPageSettings(docId, page.index, page.settings);
  if (!page.text.isEmpty()) co_await Repo::sketchSetPageText(docId, page.index, page.text);
  for (const QString& stroke : std::as_const(page.strokes))
    co_await Repo::sketchAddStroke(docId, page.index, stroke);
}

// Needs distinct indices in ascending order and works from the back, so that a removal never
// shifts an index still to come. With {1, 3}, removing 1 first would turn page 3 into page 2 and
// the second call would hit the wrong page.
QCoro::Task<> removePages(QString docId, QList<int> ascending) {
  for (qsizetype i = ascending.size() - 1; i >= 0; --i) co_await Repo::sketchRemovePage(docId, ascending[i]);
}

// Works on a copy, so the bookmark of the original page stays as it is.
QString unbookmarked(const PageSettings& page) {
  PageSettings copy = page.copy();
  copy.bookmarked = false;
  return copy.toJson();
}

// Duplicates from the last index to the first; a bookmarked page's copy is written without its bookmark.
QCoro::Task<> duplicatePages(QString docId, QList<int> ascending, QHash<int, QString> copies) {
  for (qsizetype i = ascending.size() - 1; i >= 0; --i) {
    const int index = ascending[i];
    co_await Repo::sketchDuplicatePage(docId, index);
    // Only pages that were bookmarked have an entry; the other copies keep the settings the
    // duplication gave them.
    if (!copies.contains(index)) continue;
    // The copy stands right behind its original at this moment. Its settings are written before a
    // lower page is duplicated, because that would push it one place further.
    const int copy = index + 1;
    const QString settings = copies.value(index);
    co_await Repo::sketchSetPageSettings(docId, copy, settings);
  }
}

}  // namespace

QCoro::Task<bool> SketchpadScreen::_confirmDelete(QString title, QString message) {
  // When the confirmDelete callback is set, it answers in place of the dialog.
  if (confirmDelete) {
    QCoro::Task<bool> ask = confirmDelete(title, message);
    const bool confirmed = co_await std::move(ask);
    co_return confirmed;
  }
  QPointer<View> self = guard();
  const QStringList actions{QStringLiteral("Cancel"), QStringLiteral("Delete")};
  const ui::RouteFuture chosen = ui::showDialog(this, title, message, actions);
  const QVariant index = co_await chosen;
  // The result is the index of the pressed action, 1 being "Delete". A dialog closed without a
  // choice gives an invalid value, which toInt() turns into 0, the same as "Cancel".
  co_return self&& index.toInt() == 1;
}

QCoro::Task<> SketchpadScreen::_addPageAfter(int page) {
  if (Repo::isViewOnly(docId_)) co_return;
  QPointer<View> self = guard();
  const QString id = docId_;
  // Page -1 gives 0, the front of the document; the last page gives _pageCount, which appends.
  const int target = std::clamp(page + 1, 0, _pageCount);
  co_await Repo::sketchInsertPage(id, target);
  // Kept beyond the first write so that redo can give the new page the same settings. It stays
  // empty when the given page is not in _pages, and redo then only inserts.
  std::optional<QString> settings;
  if (page >= 0 && page < _pages.size()) {
    // The new page takes the paper of its neighbour, not what is on it.
    PageSettings next = _pages[page].copy();
    next.pdfId.reset();
    next.pdfPage = 1;
    next.pdfAspect = PageSettings::kDefaultPdfAspect;
    next.bookmarked = false;
    next.images.clear();
    next.audio.clear();
    next.texts.clear();
    settings = next.toJson();
    co_await Repo::sketchSetPageSettings(id, target, *settings);
  }
  if (!self) co_return;
  SketchEdit edit;
  // Both steps hold the document id and the index by value instead of the screen, so they do not
  // depend on its members.
  edit.undo = [id, target]() -> QCoro::Task<> { co_await Repo::sketchRemovePage(id, target); };
  edit.redo = [id, target, settings]() -> QCoro::Task<> {
    co_await Repo::sketchInsertPage(id, target);
    if (settings) co_await Repo::sketchSetPageSettings(id, target, *settings);
  };
  _pushEdit(std::move(edit));
  co_await _reloadAll();
}

// An empty document gives -1 here, which the clamp in _addPageAfter turns into an insert at 0.
QCoro::Task<> SketchpadScreen::_addPageAtEnd() { return _addPageAfter(_pageCount - 1); }

QCoro::Task<> SketchpadScreen::_deletePage(int page) {
  if (Repo::isViewOnly(docId_)) co_return;
  QPointer<View> self = guard();
  const QString title = QStringLiteral("Delete page %1?").arg(page + 1);
  const QString message = QStringLiteral("The page and everything on it will be removed.");
  QCoro::Task<bool> ask = _confirmDelete(title, message);
  const bool confirmed = co_await std::move(ask);
  if (!self || !confirmed) co_return;
  const QList<int> pages{page};
  co_await _removePagesWithUndo(pages);
}

QCoro::Task<> SketchpadScreen::_deletePages(QList<int> pages) {
  if (Repo::isViewOnly(docId_) || pages.isEmpty()) co_return;
  // One page goes to _deletePage, which asks with that page's number and shows no toast
  // afterwards.
  if (pages.size() == 1) {
    const int only = pages.front();
    co_await _deletePage(only);
    co_return;
  }
  // The last page of a document is never deleted this way.
  if (pages.size() >= _pageCount) co_return;
  QPointer<View> self = guard();
  const int n = int(pages.size());
  const QString title = QStringLiteral("Delete %1 pages?").arg(n);
  const QString message = QStringLiteral("The pages and everything on them will be removed.");
  QCoro::Task<bool> ask = _confirmDelete(title, message);
  const bool confirmed = co_await std::move(ask);
  if (!self || !confirmed) co_return;
  co_await _removePagesWithUndo(pages);
  if (self) _toast(QStringLiteral("%1 pages deleted").arg(n));
}

// Expects distinct indices in ascending order, as both removePages and the undo step rely on it.
// Everything the pages hold is read before the first one is removed, because the core can no
// longer be asked for it afterwards.
QCoro::Task<> SketchpadScreen::_removePagesWithUndo(QList<int> pages) {
  // The text of a box on a page that goes is not saved.
  _stopTextEdit(!(_editPage && pages.contains(*_editPage)));
  QPointer<View> self = guard();
  const QString id = docId_;
  QList<KeptPage> kept;
  for (int index : std::as_const(pages)) {
    KeptPage k;
    k.index = index;
    // An index beyond _pages is kept with default settings, so that undo has something valid to
    // write.
    k.settings = index < _pages.size() ? _pages[index].toJson() : PageSettings().toJson();
    k.strokes = co_await Repo::sketchStrokes(id, index);
    k.text = co_await Repo::sketchPageText(id, index);
    if (!self) co_return;
    kept << k;
  }
  co_await removePages(id, pages);
  SketchEdit edit;
  edit.undo = [id, kept]() -> QCoro::Task<> {
    // Lowest index first, so each page returns to its old place. With {1, 3} removed, page 1 goes
    // in first and everything behind it moves up, which makes 3 the right position for the second.
    for (const KeptPage& page : kept) co_await restorePage(id, page);
  };
  edit.redo = [id, pages]() { return removePages(id, pages); };
  if (!self) co_return;
  _pushEdit(std::move(edit));
  co_await _reloadAll();
}

QCoro::Task<> SketchpadScreen::_duplicatePage(int page) { return _duplicatePages({page}); }

QCoro::Task<> SketchpadScreen::_duplicatePages(QList<int> pages) {
  if (Repo::isViewOnly(docId_) || pages.isEmpty()) co_return;
  _stopTextEdit();
  QPointer<View> self = guard();
  const QString id = docId_;
  // Taken before the first duplication, while the indices still match _pages, and captured by redo
  // so that it writes the same settings again.
  QHash<int, QString> copies;
  for (int index : std::as_const(pages))
    if (index >= 0 && index < _pages.size() && _pages[index].bookmarked)
      copies.insert(index, unbookmarked(_pages[index]));
  co_await duplicatePages(id, pages, copies);
  // The copy of the k-th listed page stands at its index + k + 1.
  QList<int> made;
  // With pages {1, 3} the copies end at 2 and 5: the copy of page 1 pushes page 3 to 4, and its
  // own copy follows at 5. The list comes out ascending, as removePages needs it for the undo.
  for (qsizetype k = 0; k < pages.size(); ++k) made << pages[k] + int(k) + 1;
  SketchEdit edit;
  edit.undo = [id, made]() { return removePages(id, made); };
  edit.redo = [id, pages, copies]() { return duplicatePages(id, pages, copies); };
  if (!self) co_return;
  _pushEdit(std::move(edit));
  co_await _reloadAll();
  if (self && pages.size() > 1) _toast(QStringLiteral("%1 pages duplicated").arg(pages.size()));
}

QCoro::Task<> SketchpadScreen::_movePage(int from, int to) {
  if (Repo::isViewOnly(docId_) || from == to) co_return;
  _stopTextEdit();
  QPointer<View> self = guard();
  const QString id = docId_;
  co_await Repo::sketchMovePage(id, from, to);
  SketchEdit edit;
  // Swapping the two indices reverses the move, given that "to" is the index at which the page
  // stands afterwards.
  edit.undo = [id, from, to]() -> QCoro::Task<> { co_await Repo::sketchMovePage(id, to, from); };
  edit.redo = [id, from, to]() -> QCoro::Task<> { co_await Repo::sketchMovePage(id, from, to); };
  if (!self) co_return;
  _pushEdit(std::move(edit));
  co_await _reloadAll();
}

QCoro::Task<> SketchpadScreen::_toggleBookmark(int page) {
  if (Repo::isViewOnly(docId_) || page < 0 || page >= _pages.size()) co_return;
  QPointer<View> self = guard();
  // The screen changes at once and the write follows. The new state is copied into a local before
  // the wait, so the toast tells what this call did even if the bookmark is toggled again
  // meanwhile.
  _pages[page].bookmarked = !_pages[page].bookmarked;
  const bool on = _pages[page].bookmarked;
  _rebuildPages();
  _syncChrome();
  const QString id = docId_;
  const QString json = _pages[page].toJson();
  co_await Repo::sketchSetPageSettings(id, page, json);
  if (!self) co_return;
  _toast(on ? QStringLiteral("Page %1 bookmarked").arg(page + 1)
            : QStringLiteral("Bookmark removed from page %1").arg(page + 1));
}

QCoro::Task<> SketchpadScreen::_bookmarkPages(QList<int> pages, bool on) {
  if (Repo::isViewOnly(docId_)) co_return;
  QPointer<View> self = guard();
  QList<int> changed;
  // Pages already in the wanted state are left out, so nothing is written for them, and an index
  // outside _pages is ignored.
  for (int index : std::as_const(pages))
    if (index >= 0 && index < _pages.size() && _pages[index].bookmarked != on) changed << index;
  if (changed.isEmpty()) co_return;
  for (int index : std::as_const(changed)) _pages[index].bookmarked = on;
  _rebuildPages();
  _syncChrome();
  const QString id = docId_;
  // The JSON is made at each turn rather than up front, so it carries what _pages holds at that
  // moment. Since that reads a member of the screen, the loop ends as soon as the screen is gone.
  for (int index : std::as_const(changed)) {
    const QString json = _pages.value(index).toJson();
    co_await Repo::sketchSetPageSettings(id, index, json);
    if (!self) co_return;
  }
  const qsizetype n = pages.size();
  const QString noun = n == 1 ? QStringLiteral("page") : QStringLiteral("pages");
  _toast(on ? QStringLiteral("%1 %2 bookmarked").arg(n).arg(noun)
            : QStringLiteral("Bookmarks removed from %1 %2").arg(n).arg(noun));
}
