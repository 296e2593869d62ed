#include "screens/note/note_screen.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <cmath>
#include <coroutine>

#include "audio/recording_center.h"
#include "base/doc_kinds.h"
#include "base/uncaught.h"
#include "kit/escape_stack.h"
#include "repo/held_edits.h"
#include "repo/repo_docs.h"
#include "repo/repo_media.h"
#include "repo/repo_notes.h"
#include "repo/repo_tasks.h"
#include "screens/note/note_body_merge.h"
#include "screens/note/note_body_writes.h"
#include "screens/note/note_bottom_bar.h"
#include "screens/note/note_find.h"
#include "screens/note/note_items.h"
#include "screens/panes/attachments_window.h"
#include "screens/panes/doc_chrome.h"
#include "screens/panes/doc_header.h"
#include "screens/panes/doc_menus.h"
#include "screens/panes/playback_bar.h"
#include "screens/panes/recording_controls.h"
#include "screens/panes/scroll_away.h"
#include "screens/panes/sketch_audio.h"
#include "screens/sketch/sketch_images.h"
#include "theme/slide_over_route.h"
#include "theme/theme_controller.h"
#include "ui/frame_scheduler.h"
#include "ui/navigator.h"
#include "ui/theme.h"
#include "ui/toast.h"

namespace {

// Resumes the awaiting coroutine after the next frame.
struct FrameEnd {
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> waiting) const {
    ui::FrameScheduler::addPostFrameCallback([waiting](qint64) { waiting.resume(); });
    ui::FrameScheduler::scheduleFrame();
  }
  void await_resume() const noexcept {}
};

// The rows of the note settings menu; each closes it with its value.
doc_header::MenuContent noteSettingsContent(bool viewOnly) {
  return [viewOnly](QWidget*) -> QWidget* {
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(doc_header::dockedMenuCaption(QStringLiteral("Note settings")));
    if (viewOnly) return column;
    doc_header::MenuItemOptions convert;
    convert.icon = HeaderIcon::checklist;
    layout->addWidget(doc_header::dockedMenuItem(
        QStringLiteral("Convert to Task List"),
        [column] { doc_header::closeMenu(column, QStringLiteral("convert")); }, convert));
    layout->addWidget(doc_header::dockedMenuDeleteItem(QStringLiteral("Delete Note"), [column] {
      doc_header::closeMenu(column, QStringLiteral("delete"));
    }));
    return column;
  };
}

}  // namespace

NoteScreen::NoteScreen(QString docId, QWidget* parent)
    : NoteScreen(DocScreenArgs{{std::move(docId), doc_kinds::kNote, {}}}, parent) {}

NoteScreen::NoteScreen(const DocScreenArgs& args, QWidget* parent)
    : ui::View(parent),
      docId_(args.doc.id),
      reveal_(args.reveal),
      convertedFrom_(args.convertedFrom),
      panelFade_([this]() -> QWidget* { return panel_; }) {
  revealClear_.setCallback([this] {
    if (find_.query().isEmpty()) body_->clearFindMarks();
  });
  padTop_ = std::max(0.0, doc_header::docHeaderExtent(this) - 8) + 6;
  const bool readOnly = viewOnly();
  padBottom_ = readOnly ? 0 : kBarHeight;

  TextEditorConfig c;
  c.controller = &ctrl_;
  c.handle = body_;
  c.placeholder = QStringLiteral("Start writing…");
  c.fontSize = 15;
  c.lineHeight = 1.4;
  c.sidePadding = 12;
  c.topPadding = padTop_;
  c.bottomPadding = padBottom_;
  c.readOnly = readOnly;
  c.sentenceCase = true;
  c.dismissOnKeyboardHide = true;
  c.onChanged = [this] { save(); };
  c.onFocusChanged = [this](bool focused) {
    bodyFocused_ = focused;
    if (focused && (lines_.hasChips() || !lines_.images.isEmpty())) caretCheck(-1);
    if (focused && !showTools_) setToolsOpen(true);
  };
  c.onScrolled = [this, last = 0.0](double offset) mutable {
    scroll_away::reportScroll(editor_, offset - std::exchange(last, offset));
    // Dragging past the viewport's edges ends the selection of an image that is out of sight.
    if (items_.held.selected && !items_.held.image && !items_.held.resizeH) {
      if (NoteImageFrame* f = imageFrame(*items_.held.selected);
          f && (f->geometry().bottom() < -40 || f->geometry().top() > editor_->height() + 40))
        items_.held.selected.reset();
    }
    items_.layoutItems();
  };
  editor_ = new TextEditor(std::move(c), this);
  items_.setEditor(editor_);
  editor_->hide();
  lines_.save = [this] { save(); };
  lines_.rebuild = [this] { items_.queueItemsLayout(); };
  lines_.queueCaretCheck = [this](int line) { caretCheck(line); };
  lines_.attsRestored = [this] { writeAtts(); };
  bodySub_ = ctrl_.listen([this] {
    // The line upkeep may change the text again; the items are laid out once, after the outermost change.
    const bool outer = !inBodyChange_;
    inBodyChange_ = true;
    lines_.onBodyChanged();
    if (!outer) return;
    inBodyChange_ = false;
    if (loaded_ && (!lines_.images.isEmpty() || items_.hasChipViews())) items_.layoutItems();
  });
  imageCacheSub_ = SketchImageCache::revision().listen([this] {
    for (NoteImageFrame* frame : items_.frames()) frame->update();
  });
  if (!readOnly) buildBar();

  DocHeaderConfig h;
  h.docId = docId_;
  if (!readOnly)
    h.actions = {doc_header::docHistoryButton([this] { undo(); }, false),
                 doc_header::docHistoryButton([this] { redo(); }, true)};
  h.searchHint = QStringLiteral("Find in note…");
  h.onSearchChanged = [this](const QString& query) { onSearchChanged(query); };
  h.onFindNext = [this](const QString& query) { findNext(query); };
  h.onFindPrev = [this](const QString& query) { findPrev(query); };
  header_ = new DocHeaderBar(std::move(h), this);

  imageLayer_ = new EscapeLayer(this, escape_stack::kSelectionPriority, QStringLiteral("selected image"),
                                [this] { selectImage(std::nullopt); });
  panelLayer_ =
      new EscapeLayer(this, escape_stack::kPanelPriority, QStringLiteral("attachments panel"), [this] {
        if (panelOpen_) toggleAttachmentsPanel();
      });

  // The bar's pin follows the recording's line.
  keep(attRev_.listen([this](const int&) {
    if (playback_.bar()) playback_.rebuildBar();
  }));
  playback_.reclaim();

  docUpdatesSub_ = Repo::changes.listen(docId_, doc_change::kRemote,
                                        [this](DocChangeFlags) { uncaught::launch(onDocUpdates()); });
  // The program may end while the save pause runs.
  keep(Repo::writeHeldEdits.listen([this] { writes_.writeHeld(); }));
  RecordingCenter::docVisible(docId_, true);
  if (recording()) runningRecId_ = RecordingCenter::state.value()->recId;
  recStateSub_ =
      RecordingCenter::state.listen([this](const std::optional<ActiveRecording>&) { onRecordingState(); });
  recNoticeSub_ = RecordingCenter::notice.listen([this](const std::optional<QString>&) { onRecNotice(); });
  recElapsedSub_ = RecordingCenter::elapsedMs.listen([this](qint64) {
    if (!recording()) return;
    if (bar_) bar_->attachChip()->update();
    if (loaded_ && lines_.hasChips()) items_.layoutItems();
  });
  uncaught::launch(load());
}

NoteScreen::~NoteScreen() {
  playback_.handOff();
  docUpdatesSub_.cancel();
  recStateSub_.cancel();
  recNoticeSub_.cancel();
  recElapsedSub_.cancel();
  RecordingCenter::docVisible(docId_, false);
  bodySub_.cancel();
  revealClear_.stop();
  // Written without waiting: the repository's core work is done by the time the calls return.
  writes_.writeHeld();
}

bool NoteScreen::viewOnly() const { return Repo::isViewOnly(docId_); }

void NoteScreen::buildBar() {
  NoteBarActions actions;
  actions.controller = &ctrl_;
  actions.focus = body_;
  actions.recording = [this] { return recording(); };
  actions.onToggleTools = [this] { setToolsOpen(!showTools_); };
  actions.onSettings = [this] { uncaught::launch(openNoteSettingsMenu()); };
  actions.onAttachments = [this] { toggleAttachmentsPanel(); };
  actions.onPrefix = [this](const QString& prefix) { prefixLine(prefix); };
  actions.onHeading = [this](std::optional<QString> size) { headingLine(std::move(size)); };
  actions.onChanged = [this] {
    save();
    refocusBody();
  };
  actions.onPanel = [this] { refocusBody(); };
  bar_ = new NoteBottomBar(std::move(actions), this);
}

void NoteScreen::setToolsOpen(bool open) {
  if (showTools_ == open) return;
  showTools_ = open;
  if (bar_) bar_->setToolsOpen(open);
  requestLayout();
}

void NoteScreen::layoutChildren() {
  editor_->setGeometry(rect());
  header_->setGeometry(0, 0, width(), int(doc_header::kBarHeight));
  header_->raise();
  if (bar_) layoutBar();
  layoutOverlay();
  layoutImportSpinner();
}

void NoteScreen::layoutBar() {
  bar_->setGeometry(0, int(height() - kBarHeight), width(), int(kBarHeight));
  bar_->arrange();
  bar_->raise();
}

void NoteScreen::layoutOverlay() {
  // The panel and the player bar stack up from the bottom of the body, the player lowest.
  int bottom = height() - (bar_ ? int(kBarHeight) : 0) - 8;
  if (PlaybackBar* playerBar = playback_.bar()) {
    const int w = int(sketch_audio::audioWindowWidth(this, width()));
    const int h = int(std::round(playerBar->preferredHeight()));
    playerBar->setGeometry((width() - w) / 2, bottom - h, w, h);
    playerBar->raise();
    bottom -= h + 8;
  }
  if (panel_) {
    const QSize hint = panel_->sizeHint();
    const int w = std::min(width() - 16, std::max(hint.width(), 360));
    const int top = int(padTop_) + 8;
    const int h = std::min(hint.height(), std::max(0, bottom - top));
    panel_->setGeometry(width() - w - 8, bottom - h, w, h);
    panel_->raise();
  }
  items_.queueItemsLayout();
}

void NoteScreen::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const auto& colors = ui::Theme::of(this).colors;
  p.fillRect(rect(), colors.surface);
  if (!loaded_) {
    // The first load is still running.
    p.setPen(QPen(colors.primary, 4));
    p.drawArc(QRectF(width() / 2.0 - 20, height() / 2.0 - 20, 40, 40), 90 * 16, -270 * 16);
  }
}

// ---- the note as a document ----

QCoro::Task<> NoteScreen::load() {
  QPointer<NoteScreen> self(this);
  co_await FrameEnd{};
  if (!self) co_return;
  const QString text = co_await Repo::noteText(docId_);
  const QString styles = co_await Repo::noteProp(docId_, QStringLiteral("styles"));
  if (!self) co_return;
  std::vector<StyleSpan> spans = StyleSpan::parseList(styles);
  // The loaded text is no edit to carry items along.
  lines_.lastText = text;
  if (ctrl_.text() == text) {
    ctrl_.spans = std::move(spans);
    ctrl_.revision.set(ctrl_.revision.value() + 1);
    ctrl_.notifyListeners();
  } else {
    ctrl_.setContent(text, std::move(spans));
    // The editor's undo starts at the loaded text.
    editor_->field()->document()->clearUndoRedoStacks();
  }
  writes_.setBase(text);
  const bool first = !loaded_;
  co_await loadItems(!first);
  if (!self) co_return;
  loaded_ = true;
  editor_->show();
  update();
  items_.layoutItems();
  items_.queueItemsLayout();
  // The body's layout settles over the first moments; the items follow it.
  items_.resetGeomRetries();
  for (size_t i = 0; i < settleChecks_.size(); ++i) {
    settleChecks_[i].setCallback([this] { items_.checkAttGeom(); });
    settleChecks_[i].start(kSettleMs[i]);
  }
  if (first) startReveal();
  if (first && !viewOnly() && !reveal_ && text.isEmpty()) refocusBody();
  if (!find_.query().isEmpty()) refreshFindMarks();
  // Media placed while Drive could not be reached go up now.
  if (first) uncaught::launch(Repo::ensureDocMediaUploaded(docId_));
}

void NoteScreen::save() {
  if (viewOnly()) return;
  if (!find_.query().isEmpty()) refreshFindMarks();
  writes_.schedule();
}

QCoro::Task<> NoteScreen::flushAll() { return writes_.flush(); }

// A change from elsewhere is merged with what the screen has not written
// yet, and that merge is written at once: a later write of the whole body
// would otherwise replace the collaborator's edit. While the body has focus
// the caret and the selection stay on their characters.
QCoro::Task<> NoteScreen::onDocUpdates() {
  if (!loaded_ || replaced_ || merging_) co_return;
  if (followConversion()) co_return;
  QPointer<NoteScreen> self(this);
  merging_ = true;
  const QString remote = co_await Repo::noteText(docId_);
  if (!self) co_return;
  const bool pending = !viewOnly() && writes_.ownEdit();
  const note_body_merge::Merge merged = note_body_merge::spliceOnto(
      pending ? writes_.base() : ctrl_.text(), ctrl_.text(), remote, ctrl_.value().selection);
  if (pending) writes_.cancel();
  if (merged.text != ctrl_.text()) {
    ui::TextEditingValue value{merged.text, bodyFocused_ ? merged.selection : ui::TextSelection{}, {}};
    ctrl_.setValue(std::move(value));  // the spans follow the remote edit
  }
  writes_.setBase(merged.text);
  if (pending) {
    co_await Repo::noteSetText(docId_, merged.text);
    co_await Repo::noteSetProp(docId_, QStringLiteral("styles"), StyleSpan::encodeList(ctrl_.spans));
    // The items placed in the save pause go with it, before the stored ones are read back.
    writeItems();
  } else {
    const QString styles = co_await Repo::noteProp(docId_, QStringLiteral("styles"));
    if (!self) co_return;
    if (styles != StyleSpan::encodeList(ctrl_.spans)) {
      ctrl_.spans = StyleSpan::parseList(styles);
      ctrl_.revision.set(ctrl_.revision.value() + 1);
      ctrl_.notifyListeners();
    }
  }
  if (!self) co_return;
  co_await loadItems(true);
  if (!self) co_return;
  // An attachment undo would put back the note as it was before the collaborator's edit.
  lines_.resetHistory();
  merging_ = false;
  if (!find_.query().isEmpty()) refreshFindMarks();
}

// ---- reveal and conversion ----

void NoteScreen::startReveal() {
  if (!reveal_ || !reveal_->noteOffset || reveal_->query.isEmpty()) return;
  QPointer<NoteScreen> self(this);
  // After the frame that shows the loaded body, so the editor can scroll to it.
  ui::FrameScheduler::addPostFrameCallback([self](qint64) {
    if (!self || !self->body_->editor()) return;
    const std::vector<styled_text::FindRange> found =
        styled_text::findMatchRanges(self->ctrl_.text(), self->reveal_->query);
    const int nearest = NoteFind::nearestMatch(found, *self->reveal_->noteOffset);
    if (nearest < 0) return;
    self->body_->setFindMarks({found[size_t(nearest)]}, 0);
    self->body_->revealOffset(found[size_t(nearest)].start);
    self->revealClear_.start(kRevealClearMs);
  });
  ui::FrameScheduler::scheduleFrame();
}

void NoteScreen::replaceWith(DocSummary doc, std::optional<DocSummary> convertedFrom) {
  ui::Navigator* navigator = ui::Navigator::maybeOf(this);
  ui::Route* route = ui::Navigator::routeOf(this);
  if (!navigator || !route) return;
  replaced_ = true;
  DocScreenArgs args;
  args.doc = std::move(doc);
  args.themeKey = ThemeController::notifier().value();
  args.convertedFrom = std::move(convertedFrom);
  navigator->replace(*route,
                     std::make_unique<SlideOverRoute>([args] { return open_doc::screenForDoc(args); }));
}

bool NoteScreen::followConversion() {
  const std::optional<DocIdentity> identity = Repo::docIdentity(docId_);
  if (!identity || identity->kind == doc_kinds::kNote) return false;
  ui::Navigator* navigator = ui::Navigator::maybeOf(this);
  ui::Route* route = ui::Navigator::routeOf(this);
  if (!navigator || !route || navigator->top() != route) return false;
  // No longer a note: what was not written yet is dropped.
  writes_.cancel();
  lines_.imagesDirty = false;
  lines_.recsDirty = false;
  ui::ToastMessenger* messenger = ui::ToastMessenger::maybeOf(this);
  replaceWith({docId_, identity->kind, Repo::docTitleOf(docId_)}, std::nullopt);
  if (messenger) {
    ui::Toast t;
    t.content = ui::ToastContent::plain(QStringLiteral("This note was converted to a task list"));
    t.durationMs = kConvertedToastMs;
    t.persist = false;
    messenger->showToast(std::move(t), navigator);
  }
  return true;
}

QCoro::Task<> NoteScreen::convertToTaskList() {
  if (viewOnly()) co_return;
  QPointer<NoteScreen> self(this);
  co_await flushAll();
  if (!self) co_return;
  const QString id = docId_;
  const QString title = co_await Repo::docTitle(id);
  const DocSummary note{id, doc_kinds::kNote, title};
  const DocSummary converted = co_await Repo::convertNoteToTaskList(id);
  if (!self) co_return;
  replaceWith(converted, note);
}

QCoro::Task<> NoteScreen::openNoteSettingsMenu() {
  QPointer<NoteScreen> self(this);
  const ui::RouteFuture closed = doc_header::showDockedMenu(this, noteSettingsContent(viewOnly()));
  const QVariant value = co_await closed;
  if (!self) co_return;
  if (value == QStringLiteral("convert")) {
    co_await convertToTaskList();
  } else if (value == QStringLiteral("delete")) {
    co_await doc_header::deleteOpenDoc(this, docId_, QStringLiteral("Note"));
  }
}

// ---- commands ----

void NoteScreen::refocusBody() { body_->focus(); }

void NoteScreen::undo() {
  if (lines_.attachmentUndo()) {
    items_.held.selected.reset();
    items_.held.resizeH.reset();
    attRev_.set(attRev_.value() + 1);
    rebuildPanel();
    return;
  }
  body_->undo();
}

void NoteScreen::redo() {
  if (lines_.attachmentRedo()) {
    items_.held.selected.reset();
    attRev_.set(attRev_.value() + 1);
    rebuildPanel();
    return;
  }
  body_->redo();
}

void NoteScreen::prefixLine(const QString& prefix) {
  const ui::TextSelection sel = ctrl_.value().selection;
  const QString& text = ctrl_.text();
  const int caret = sel.start() >= 0 && sel.end() <= text.size() ? sel.start() : int(text.size());
  const int lineStart = int(text.lastIndexOf(u'\n', caret - 1)) + 1;
  ctrl_.setValue({text.left(lineStart) + prefix + text.mid(lineStart),
                  ui::TextSelection::collapsed(caret + int(prefix.size())),
                  {}});
  refocusBody();
  save();
}

void NoteScreen::headingLine(std::optional<QString> size) {
  ctrl_.setLineSize(ctrl_.value().selection, std::move(size));
  refocusBody();
  save();
}

// ---- find ----

void NoteScreen::onSearchChanged(const QString& query) {
  find_.setQuery(query, ctrl_.text());
  pushFindMarks();
}

void NoteScreen::refreshFindMarks() {
  find_.refresh(ctrl_.text());
  pushFindMarks();
}

void NoteScreen::pushFindMarks() { body_->setFindMarks(find_.matches(), find_.current()); }

void NoteScreen::findStep(const QString& query, int direction) {
  if (query.isEmpty()) return;
  if (!find_.step(query, ctrl_.text(), direction)) {
    pushFindMarks();
    toast(u'"' + query + QStringLiteral("\" not found in this note"));
    return;
  }
  pushFindMarks();
  body_->revealOffset(find_.matches()[size_t(find_.current())].start);
}

void NoteScreen::toast(const QString& text) {
  ui::ToastMessenger* messenger = ui::ToastMessenger::maybeOf(this);
  if (!messenger) return;
  ui::Toast t;
  t.content = ui::ToastContent::plain(text);
  t.persist = false;
  if (!viewOnly()) t.margin = QMarginsF(15, 5, 15, kBarHeight + 8);
  messenger->showToast(std::move(t), this);
}
