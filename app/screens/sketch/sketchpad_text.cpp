// The sketchpad's text boxes: the one shared editor, inserting a box where
// the page was last clicked, saving the typing while it goes on and as one
// undo step when the edit is flushed, removing boxes, and the text dock's
// actions on the edited text.
#include <QtCore/QPointer>
#include <QtCore/QRegularExpression>
#include <algorithm>

#include "base/uncaught.h"
#include "repo/held_edits.h"
#include "repo/repo_docs.h"
#include "repo/repo_notes.h"
#include "screens/sketch/canvas/sketch_page_view.h"
#include "screens/sketch/model/page_settings_writes.h"
#include "screens/sketch/sketchpad_screen.h"

namespace {

// Parameters are taken by value because the coroutine is launched and not awaited, so its frame
// must own them after the caller has returned. An empty box means the stored one is removed.
QCoro::Task<> storeBoxQuietly(QString docId, int page, QString id, std::optional<PageTextBox> box) {
  try {
    co_await page_settings_writes::setTextBox(std::move(docId), page, std::move(id), std::move(box));
  } catch (...) {
    // Not awaited: the repository reports its own failures.
  }
}

}  // namespace

// The result points into _pages, so adding or removing a box, or a reload, invalidates it. Look
// the box up again by page and id instead of keeping the pointer across a co_await.
PageTextBox* SketchpadScreen::_boxAt(std::optional<int> page, const std::optional<QString>& id) {
  if (!page || !id || *page < 0 || *page >= _pages.size()) return nullptr;
  for (PageTextBox& box : _pages[*page].texts)
    if (box.id == *id) return &box;
  return nullptr;
}

// Returns a copy, so the detached write doesn't depend on _pages staying as it is. Callers change
// the box in _pages first and call this after; for a box already taken out it returns none, which
// the write treats as removal.
std::optional<PageTextBox> SketchpadScreen::_boxToWrite(int page, const QString& id) {
  if (page < 0 || page >= _pages.size()) return std::nullopt;
  const PageTextBox* box = _boxAt(page, id);
  std::optional<PageTextBox> shown = box ? std::optional<PageTextBox>(*box) : std::nullopt;
  if (PageCanvas* canvas = pageCanvas(page)) canvas->setParams(_paramsFor(page, canvas->params().pageWidth));
  return shown;
}

// The running edit ends first, while _editPage and _editBoxId still name its box; only then does
// the new point become the place for the next insert.
void SketchpadScreen::_onEmptyTextTap(int page, QPointF point) {
  _stopTextEdit();
  _tapPage = page;
  _tapPoint = point;
  _activePage = page;
}

void SketchpadScreen::_onTextModeClick(int page, QPointF point) {
  // Read before _onEmptyTextTap, which ends the edit and clears _editBoxId. Read later, it would
  // be false every time, and a click meant to leave a box would start another.
  const bool wasEditing = _editBoxId.has_value();
  _onEmptyTextTap(page, point);
  if (!wasEditing) uncaught::launch(_insertTextBox());
}

QCoro::Task<> SketchpadScreen::_insertTextBox() {
  if (Repo::isViewOnly(docId_) || _pages.isEmpty()) co_return;
  _stopTextEdit();
  // The page is clamped because pages may have been deleted since the click.
  const int page = std::clamp(_tapPoint ? _tapPage : _activePage, 0, int(_pages.size()) - 1);
  const double aspect = _pages[page].aspect();
  // The box is 0.5 wide and 0.2 high and must stay on the paper. With an aspect of 1.4, a click at
  // (0.9, 1.35) gives x = 0.5 and y = 1.2; with no click the box lands at (0.25, 0.6). A page with
  // an aspect under 0.2 gives y = 0.
  const double lowest = std::max(aspect - 0.2, 0.0);
  const double x = _tapPoint ? std::clamp(_tapPoint->x() - 0.25, 0.0, 0.5) : 0.25;
  const double y = std::clamp(_tapPoint ? _tapPoint->y() : (aspect - 0.2) / 2, 0.0, lowest);
  // Taken after _stopTextEdit, so the undo step holds the new box alone and not the text of the
  // box edited before.
  const QString before = _pages[page].toJson();
  const QString id = PageTextBox::kIdPrefix + repo::newId();
  const PageTextBox box{.id = id, .x = x, .y = y, .w = 0.5, .h = 0.2, .md = QString()};
  _pages[page].texts.append(box);
  const QString after = _pages[page].toJson();
  QPointer<SketchpadScreen> self(this);
  co_await page_settings_writes::setTextBox(docId_, page, id, box);
  // The screen may be destroyed while the write is awaited; no member may be touched before this
  // check.
  if (!self) co_return;
  _pushEdit(sketch_history::settingsEdit(docId_, page, before, after));
  // The click is used up: another insert without a new click goes to the middle of the active
  // page.
  _tapPoint.reset();
  _rebuildPages();
  co_await _startBoxEdit(page, id);
}

QCoro::Task<> SketchpadScreen::_startBoxEdit(int page, QString id) {
  if (Repo::isViewOnly(docId_)) co_return;
  // Loading the open box again would throw away unsaved typing and move the caret.
  if (_editPage == page && _editBoxId == id) co_return;
  _stopTextEdit();
  // Looked up only after _stopTextEdit, which may remove a blank box from the same list.
  const PageTextBox* box = _boxAt(page, id);
  if (!box) co_return;
  const QString md = box->md;
  _editPage = page;
  _editBoxId = id;
  _activePage = page;
  _textCtl.loadMarkdown(md);
  _textCtl.setSelection(ui::TextSelection::collapsed(int(_textCtl.text().size())));
  _savedBoxMd = md;
  _rebuildPages();
  _syncChrome();
  _focusText();
  co_return;
}

void SketchpadScreen::_onTextChanged() {
  if (!_editBoxId) return;
  _textSaveTimer.start(kTextSaveMs);
  Repo::noteHeldEdit();
}

void SketchpadScreen::_writeHeldBoxText() {
  // With no write pending there is nothing to store.
  if (!_textSaveTimer.isActive()) return;
  _textSaveTimer.stop();
  _writeBoxText();
}

// Stores the typing without an undo step and leaves _savedBoxMd alone, so the later flush covers
// it all: opened with "a", saved here as "ab", flushed at "abc", the one step goes from "a" to
// "abc".
void SketchpadScreen::_writeBoxText() {
  PageTextBox* box = _boxAt(_editPage, _editBoxId);
  if (!box) return;
  box->md = _textCtl.toMarkdown();
  uncaught::launch(storeBoxQuietly(docId_, *_editPage, *_editBoxId, _boxToWrite(*_editPage, *_editBoxId)));
}

void SketchpadScreen::_flushTextEdit() {
  PageTextBox* box = _boxAt(_editPage, _editBoxId);
  if (!box) return;
  _textSaveTimer.stop();
  const QString md = _textCtl.toMarkdown();
  box->md = md;
  const int page = *_editPage;
  const QString id = *_editBoxId;
  uncaught::launch(storeBoxQuietly(docId_, page, id, _boxToWrite(page, id)));
  // Unchanged text adds no step. The step keeps page, id and text rather than a pointer, as it may
  // run long after this edit has ended.
  if (_savedBoxMd && *_savedBoxMd != md) {
    QPointer<SketchpadScreen> self(this);
    const QString was = *_savedBoxMd;
    SketchEdit edit;
    edit.undo = [self, page, id, was]() -> QCoro::Task<> {
      if (self) co_await self->_setBoxMd(page, id, was);
    };
    edit.redo = [self, page, id, md]() -> QCoro::Task<> {
      if (self) co_await self->_setBoxMd(page, id, md);
    };
    _pushEdit(std::move(edit));
  }
  // The next flush compares with this text, so flushing twice without typing adds one step, not
  // two.
  _savedBoxMd = md;
}

QCoro::Task<> SketchpadScreen::_setBoxMd(int page, QString id, QString md) {
  PageTextBox* box = _boxAt(page, id);
  if (!box) co_return;
  box->md = md;
  // The open editor shows the step, or its next flush would store the text the step took back.
  if (_editPage == page && _editBoxId == id) {
    _textCtl.loadMarkdown(md);
    _textCtl.setSelection(ui::TextSelection::collapsed(int(_textCtl.text().size())));
    // Without this the next flush would see a difference and record the undo or redo itself as a
    // new edit.
    _savedBoxMd = md;
  }
  co_await page_settings_writes::setTextBox(docId_, page, id, _boxToWrite(page, id));
}

bool SketchpadScreen::_editorHasKeys() const {
  const PageCanvas* canvas = _editPage ? pageCanvas(*_editPage) : nullptr;
  return canvas && canvas->textEditorHasFocus();
}

void SketchpadScreen::_stopTextEdit(bool save) {
  if (!_editBoxId) return;
  // Asked before _editPage is cleared and the pages are rebuilt; afterwards the answer would be
  // no.
  const bool keys = _editorHasKeys();
  if (save) _flushTextEdit();
  // Needed even after a flush, which returns early when the box is gone, and when save is false.
  _textSaveTimer.stop();
  // A box with nothing but white space is dropped. It leaves _pages first, so _boxToWrite returns
  // none and the stored box goes too.
  if (const PageTextBox* box = _boxAt(_editPage, _editBoxId); box && box->md.trimmed().isEmpty()) {
    const QString id = *_editBoxId;
    _pages[*_editPage].texts.removeIf([&](const PageTextBox& b) { return b.id == id; });
    uncaught::launch(storeBoxQuietly(docId_, *_editPage, id, _boxToWrite(*_editPage, id)));
  }
  _editPage.reset();
  _editBoxId.reset();
  _savedBoxMd.reset();
  _rebuildPages();
  _syncChrome();
  if (keys) setFocus(Qt::OtherFocusReason);
}

QCoro::Task<> SketchpadScreen::_deleteTextBox(int page, QString id) {
  if (page < 0 || page >= _pages.size()) co_return;
  // The edit ends without a flush, which would store the box again and push a text step of its
  // own.
  if (_editBoxId == id) {
    const bool keys = _editorHasKeys();
    _textSaveTimer.stop();
    _editPage.reset();
    _editBoxId.reset();
    _savedBoxMd.reset();
    _rebuildPages();
    _syncChrome();
    if (keys) setFocus(Qt::OtherFocusReason);
  }
  const QString before = _pages[page].toJson();
  _pages[page].texts.removeIf([&](const PageTextBox& b) { return b.id == id; });
  const QString after = _pages[page].toJson();
  // An id that is not on the page changes nothing, so nothing is written or pushed.
  if (after == before) co_return;
  QPointer<SketchpadScreen> self(this);
  co_await page_settings_writes::setTextBox(docId_, page, id, std::nullopt);
  if (!self) co_return;
  _pushEdit(sketch_history::settingsEdit(docId_, page, before, after));
  _rebuildPages();
}

void SketchpadScreen::_textAction(const QString& action) {
  // Handled before the check below, since inserting needs no open box.
  if (action == u"insert") {
    uncaught::launch(_insertTextBox());
    return;
  }
  if (!_editBoxId) return;
  // "col-ff0000" gives "ff0000"; a bare "col-" gives none.
  const auto rest = [&](QStringView head) -> std::optional<QString> {
    const QString value = action.mid(head.size());
    return value.isEmpty() ? std::nullopt : std::optional<QString>(value);
  };
  if (action == u"bold")
    _textCtl.toggle(u"b");
  else if (action == u"italic")
    _textCtl.toggle(u"i");
  else if (action == u"underline")
    _textCtl.toggle(u"u");
  else if (action.startsWith(u"size-"))
    _textCtl.setSize(action.mid(5));
  else if (action.startsWith(u"font-"))
    _textCtl.setFont(action.mid(5));
  else if (action.startsWith(u"col-"))
    _textCtl.setTextColor(rest(u"col-"));
  else if (action.startsWith(u"hl-"))
    _textCtl.setHighlight(rest(u"hl-"));
  else if (action == u"heading-l")
    _textCtl.heading(QStringLiteral("l"));
  else if (action == u"heading-m")
    _textCtl.heading(QStringLiteral("m"));
  else if (action == u"bullets")
    _setLinePrefix(QStringLiteral("- "));
  else if (action == u"numbers")
    _setLinePrefix(QStringLiteral("1. "));
  else if (action == u"clear")
    _clearFormatting();
  _focusText();
}

// Replaces the marker of the line where the selection starts, so prefixes don't stack. In "one\n-
// two" with the caret at 6, the line runs from 4 to 9, "- " is cut, and the prefix "1. " gives
// "one\n1. two" with the caret at 10.
void SketchpadScreen::_setLinePrefix(const QString& prefix) {
  static const QRegularExpression marker(QStringLiteral("^(#{1,3}\\s+|- \\s*|\\* \\s*|\\d+\\.\\s+)"));
  const QString text = _textCtl.text();
  const ui::TextSelection sel = _textCtl.value().selection;
  // A selection that is unset or reaches past the text falls back to the last line.
  qsizetype n = sel.start() >= 0 && sel.end() <= text.size() ? sel.start() : text.size();
  // The search starts before the caret, so a newline right at it counts as this line's end. At 0
  // it is skipped, because lastIndexOf takes -1 as the last character.
  n = n > 0 ? text.lastIndexOf(u'\n', n - 1) + 1 : 0;
  qsizetype e = text.indexOf(u'\n', n);
  if (e < 0) e = text.size();
  QString line = text.mid(n, e - n);
  const auto found = marker.match(line);
  if (found.hasMatch()) line.remove(0, found.capturedLength(0));
  const QString next = prefix + line;
  ui::TextEditingValue value = _textCtl.value();
  value.text = text.left(n) + next + text.mid(e);
  value.selection = ui::TextSelection::collapsed(int(n + next.size()));
  // The composing range refers to offsets in the old text.
  value.composing = {};
  _textCtl.setValue(std::move(value));
}

void SketchpadScreen::_clearFormatting() {
  const ui::TextSelection sel = _textCtl.value().selection;
  // Without a selected range, the empty prefix also strips the line's heading or list marker; with
  // one, markers stay.
  if (sel.start() < 0 || sel.isCollapsed()) _setLinePrefix(QString());
  _textCtl.clearAll();
}

void SketchpadScreen::_focusText() {
  PageCanvas* canvas = _editPage ? pageCanvas(*_editPage) : nullptr;
  // A page far from view has no canvas, and then the focus stays where it is.
  if (canvas) canvas->focusTextEditor();
}
