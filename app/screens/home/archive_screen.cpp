/*
 * Shows the archived tiles in a grid with search, sorting and a selection mode for restoring or
 * deleting several at once. load() fills docs_ with the full list, shown() derives the filtered
 * and sorted view from it, and refresh() hands that view to the grid or sets a message. Selection
 * changes also go through rebuildHeader(), which swaps the title bar for an action bar. The
 * actions await the repository, then clear the selection and reload, checking a guarded pointer
 * because the screen may close meanwhile.
 */
#include "screens/home/archive_screen.h"

#include <QtGui/QPainter>
#include <algorithm>

#include "base/uncaught.h"
#include "kit/escape_stack.h"
#include "kit/page_header_bar.h"
#include "kit/page_search.h"
#include "kit/tile_buttons.h"
#include "platform/storage_io.h"
#include "repo/repo_docs.h"
#include "screens/home/doc_tile.h"
#include "screens/home/tile_actions.h"
#include "screens/home/tile_dialogs.h"
#include "screens/home/tile_grid.h"
#include "screens/panes/open_doc.h"
#include "ui/controls.h"
#include "ui/icons.h"
#include "ui/popups.h"
#include "ui/theme.h"

namespace {

const QString kSortKey = QStringLiteral("sa");

}  // namespace

ArchiveScreen::ArchiveScreen(AppThemeKey key, QWidget* parent)
    : View(parent), key_(key), search_(std::make_unique<PageSearch>(QStringLiteral("Search archive…"))) {
  setAttribute(Qt::WA_TranslucentBackground);
  TileGrid::Callbacks callbacks;
  callbacks.caption = QStringLiteral("archived");
  // A long press starts the selection; while it is not empty a plain tap toggles tiles too and
  // does not open them.
  callbacks.onLongPress = [this](const DocPreview& p) { toggleSelect(p); };
  callbacks.onTap = [this](const DocPreview& p) {
    if (selecting()) return toggleSelect(p);
    uncaught::launch(open(p.summary));
  };
  grid_ = new TileGrid(key_, std::move(callbacks), this);
  grid_->hide();
  spinner_ = new ui::ProgressIndicator(ui::ProgressIndicator::Shape::Circular, this);
  auto* layer = new EscapeLayer(this, 50, QStringLiteral("tile selection"), [this] { clearSelect(); });
  keep(search_->listen([this] { refresh(); }));
  // rebuildHeader() uses the layer and layoutChildren() uses the header, so the layer is stored
  // first and the header built before the loading starts.
  selectionLayer_ = layer;
  rebuildHeader();
  reload();
}

ArchiveScreen::~ArchiveScreen() { search_->dispose(); }

// Each reload takes a new number. If number 2 starts while 1 is still waiting, the answer to 1 no
// longer matches and is dropped, so an old list cannot replace a newer one.
void ArchiveScreen::reload() { uncaught::launch(load(++generation_)); }

QCoro::Task<> ArchiveScreen::load(int generation) {
  QPointer<ArchiveScreen> self(this);
  const QList<DocPreview> list = co_await Repo::archivePreviews();
  // The pointer is tested first because generation_ belongs to the screen.
  if (!self || generation != generation_) co_return;
  docs_ = list;
  refresh();
}

QList<DocPreview> ArchiveScreen::shown() const {
  // An unset docs_ means still loading, which refresh() shows as a spinner; an empty list means
  // the archive has no tiles.
  if (!docs_) return {};
  QList<DocPreview> out;
  // Only the title is lowered here, so the match relies on query() returning lower case.
  const QString query = search_->query();
  for (const DocPreview& p : *docs_)
    if (query.isEmpty() || p.summary.title.toLower().contains(query)) out.append(p);
  const bool byName = Repo::pageSort(kSortKey) == u"name";
  // Any mode other than "name" sorts the newest first. The stable sort keeps tiles with equal keys
  // in the order the repository gave.
  std::stable_sort(out.begin(), out.end(), [byName](const DocPreview& a, const DocPreview& b) {
    if (byName) return a.summary.title.toLower() < b.summary.title.toLower();
    return a.updatedMs > b.updatedMs;
  });
  return out;
}

void ArchiveScreen::refresh() {
  message_.clear();
  const QList<DocPreview> list = shown();
  if (docs_ && docs_->isEmpty())
    message_ = QStringLiteral("No archived tiles.");
  else if (docs_ && list.isEmpty())
    message_ = QStringLiteral("No matches.");
  spinner_->setVisible(!docs_);
  grid_->setVisible(docs_ && !list.isEmpty());
  grid_->setTileExtent(storage_io::loadTileExtent());
  const QList<DocPreview>& before = grid_->arranged();
  // The grid gets a new list only if something in it differs, so a mere change of selection does
  // not set the tiles again.
  if (!std::equal(before.begin(), before.end(), list.begin(), list.end())) grid_->setTiles(list);
  const QSet<QString> selected(selected_.begin(), selected_.end());
  grid_->setSelection(selected);
  update();
}

void ArchiveScreen::rebuildHeader() {
  // Later: the press that got here may come from a button of the old header.
  if (header_) header_->hide(), header_->deleteLater();
  if (selecting()) {
    std::vector<TileAction> actions;
    actions.push_back(
        {icons::unarchive, QStringLiteral("Unarchive"), [this] { uncaught::launch(unarchive()); }});
    actions.push_back({icons::remove, QStringLiteral("Delete"), [this] { uncaught::launch(remove()); }});
    header_ = doc_tile::tileActionBar(std::move(actions), int(selected_.size()), [this] { clearSelect(); });
  } else {
    auto* sort = new TileIconButton(icons::sort, QStringLiteral("Sort"));
    sort->onPressed = [this] { uncaught::launch(chooseSort()); };
    header_ = new PageHeaderBar(QStringLiteral("Archive"), {sort}, search_.get(), key_);
  }
  header_->setParent(this);
  // setParent() leaves a widget hidden in Qt, so the new header has to be shown.
  header_->show();
  // Escape clears the selection, so the layer is active only while there is one.
  selectionLayer_->setActive(selecting());
  requestLayout();
}

void ArchiveScreen::toggleSelect(const DocPreview& preview) {
  // removeOne() returns false when the id was not selected, and then it is added. Removing the
  // last id ends the selection and brings the title bar back.
  if (!selected_.removeOne(preview.summary.id)) selected_.append(preview.summary.id);
  rebuildHeader();
  refresh();
}

void ArchiveScreen::clearSelect() {
  selected_.clear();
  rebuildHeader();
  refresh();
}

void ArchiveScreen::setSort(const QString& mode) {
  Repo::setPageSort(kSortKey, mode);
  refresh();
}

QCoro::Task<> ArchiveScreen::chooseSort() {
  QPointer<ArchiveScreen> self(this);
  const QString current = Repo::pageSort(kSortKey);
  // The order matters: index 1 is read below as the name sort. Any stored mode other than "name"
  // puts the tick on the first item.
  const QStringList items{
      (current != u"name" ? QStringLiteral("✓ ") : QString()) + QStringLiteral("Recently updated"),
      (current == u"name" ? QStringLiteral("✓ ") : QString()) + QStringLiteral("Name (A–Z)")};
  const QVariant chosen = co_await ui::showMenu(header_, items);
  // Closing the menu without a choice gives an invalid value and keeps the current sort.
  if (!self || !chosen.isValid()) co_return;
  self->setSort(chosen.toInt() == 1 ? QStringLiteral("name") : QStringLiteral("updated"));
}

QCoro::Task<> ArchiveScreen::open(DocSummary doc) {
  QPointer<ArchiveScreen> self(this);
  QCoro::Task<> opening = open_doc::openDoc(this, doc, key_);
  co_await std::move(opening);
  // The document may have changed while it was open, so the list is read again.
  if (self) self->reload();
}

QCoro::Task<> ArchiveScreen::unarchive() {
  QPointer<ArchiveScreen> self(this);
  // Works on a copy, because taps can change selected_ while the loop waits. The loop goes on even
  // if the screen closes; only the steps after it need the screen.
  const QStringList ids = selected_;
  for (const QString& id : ids) co_await Repo::unarchiveDoc(id);
  if (!self) co_return;
  self->clearSelect();
  self->reload();
}

QCoro::Task<> ArchiveScreen::remove() {
  QPointer<ArchiveScreen> self(this);
  const QStringList ids = selected_;
  bool inShared = false, shareRoot = false;
  for (const QString& id : ids) {
    inShared = inShared || Repo::isInSharedShare(id);
    // An id that is its own share root is the shared item itself, not something inside a share.
    shareRoot = shareRoot || Repo::shareRootOf(id) == id;
  }
  // The archive asks with the folder wording, and warns about shares as the home screen does.
  QString message = tile_actions::deleteMessage(int(ids.size()), false, false, shareRoot);
  if (inShared)
    message += QStringLiteral(
        "\n\nSome of these are inside a shared folder — they will be removed for everyone the "
        "folder is shared with.");
  QCoro::Task<bool> asking =
      doc_tile::confirmDialog(this, QStringLiteral("Trash"), message, QStringLiteral("Move to Trash?"));
  const bool confirmed = co_await std::move(asking);
  if (!confirmed || !self) co_return;
  // The titles are collected before anything is trashed, in the order of the ids. An id that is
  // not in the loaded list gets an empty title, so the indexes still match.
  QStringList titles;
  for (const QString& id : ids) {
    QString title;
    for (const DocPreview& p : self->docs_.value_or(QList<DocPreview>()))
      if (p.summary.id == id) title = p.summary.title;
    titles.append(title);
  }
  QStringList done;
  QStringList doneTitles;
  bool failed = false;
  for (qsizetype i = 0; i < ids.size(); ++i) {
    try {
      co_await Repo::trashDoc(ids[i]);
      done.append(ids[i]);
      doneTitles.append(titles[i]);
    } catch (const std::exception&) {
      // The first failure ends the loop. If the second of three ids fails, the first is already in
      // Trash and the third is not tried; the reload below shows what is left.
      failed = true;
      break;
    }
  }
  if (!self) co_return;
  self->clearSelect();
  self->reload();
  // After a failure there is only a message and no undo, so the snack bar further down is reached
  // only when every id went through.
  if (failed) {
    doc_tile::showTileToast(self, QStringLiteral("Couldn't move every tile to Trash"));
    co_return;
  }
  // Undo puts back only what it can restore: shares deleted or left on the way cannot come back.
  if (shareRoot)
    doc_tile::showTileToast(self, QStringLiteral("Removed for you only — others keep their copy."));
  else
    doc_tile::showTrashedSnackBar(self, done, doneTitles, [self] {
      if (self) self->reload();
    });
}

void ArchiveScreen::layoutChildren() {
  const int w = width();
  const bool bar = selecting();
  // The action bar ends at 6 + 44 = 50, inside the 56 px above the body, so the tiles keep their
  // place when the header changes.
  header_->setGeometry(bar ? QRect(8, 6, w - 16, 44) : QRect(0, 0, w, PageHeaderBar::kHeight + 12));
  const QRect body(0, 56, w, std::max(0, height() - 56));
  grid_->setGeometry(body);
  grid_->setPadding(QMarginsF(10, 10, 10, 10));
  spinner_->setGeometry(w / 2 - 20, height() / 2 - 20, 40, 40);
}

void ArchiveScreen::paintEvent(QPaintEvent*) {
  // refresh() sets a message only when there are no tiles to show and the grid is hidden, so the
  // text does not share the space with tiles.
  if (message_.isEmpty()) return;
  QPainter p(this);
  const ui::Theme& theme = ui::Theme::of(this);
  p.setPen(theme.colors.onSurfaceVariant);
  p.setFont(theme.text.bodyMedium.font());
  p.drawText(rect().adjusted(0, 56, 0, 0), Qt::AlignCenter, message_);
}
