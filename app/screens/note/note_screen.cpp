#include "screens/note/note_screen.h"

#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <coroutine>

#include "base/uncaught.h"
#include "repo/repo.h"
#include "screens/note/note_body_merge.h"
#include "ui/frame_scheduler.h"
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

constexpr double kHeaderExtent = 44;  // the document header bar, no safe area on the desktop

// A bar chip: a label on a rounded tint while active.
FormatToolButton::Painter chipLabel(std::function<QString()> label) {
  return [label = std::move(label)](QPainter& p, const QRectF& r, const FormatToolButton& b) {
    QFont font = p.font();
    font.setPixelSize(13);
    font.setWeight(QFont::DemiBold);
    p.setFont(font);
    p.setPen(b.isActive() ? ui::Theme::of(&b).colors.primary : ui::Theme::of(&b).colors.onSurface);
    p.drawText(r, Qt::AlignCenter, label());
  };
}

}  // namespace

NoteScreen::NoteScreen(QString docId, QWidget* parent) : ui::View(parent), docId_(std::move(docId)) {
  saveTimer_.setCallback([this] {
    savePending_ = false;
    writePending();
  });
  padTop_ = std::max(0.0, kHeaderExtent - 8) + 6;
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
    if (focused && !showTools_) setToolsOpen(true);
  };
  editor_ = new TextEditor(std::move(c), this);
  editor_->hide();
  if (!readOnly) buildBar();

  docUpdatesSub_ = Repo::docUpdates.listen([this](const int&) { uncaught::launch(onDocUpdates()); });
  uncaught::launch(load());
}

NoteScreen::~NoteScreen() {
  docUpdatesSub_.cancel();
  saveTimer_.stop();
  // Written without waiting: the repository's core work is done by the time the calls return.
  if (savePending_) writePending();
}

bool NoteScreen::viewOnly() const { return Repo::isViewOnly(docId_); }

void NoteScreen::buildBar() {
  bar_ = new QWidget(this);
  toolsChip_ = new FormatToolButton(QStringLiteral("Text tools"), chipLabel([this] {
                                      return showTools_ ? QStringLiteral("Hide text tools")
                                                        : QStringLiteral("Text tools");
                                    }),
                                    QSize(120, int(kBarHeight)), bar_);
  toolsChip_->onPressed = [this] { setToolsOpen(!showTools_); };

  const auto listButton = [this](const QString& tooltip, const QString& glyph, const QString& prefix) {
    auto* b = new FormatToolButton(
        tooltip,
        [glyph](QPainter& p, const QRectF& r, const FormatToolButton& b) {
          QFont font = p.font();
          font.setPixelSize(15);
          p.setFont(font);
          p.setPen(ui::Theme::of(&b).colors.onSurface);
          p.drawText(r, Qt::AlignCenter, glyph);
        },
        QSize(40, 40));
    b->onPressed = [this, prefix] { prefixLine(prefix); };
    return b;
  };
  FormatToolbarConfig t;
  t.controller = &ctrl_;
  t.focus = body_;
  t.onChanged = [this] {
    save();
    refocusBody();
  };
  t.onPanel = [this] { refocusBody(); };
  t.onHeading = [this](std::optional<QString> size) { headingLine(std::move(size)); };
  t.trailing = {
      listButton(QStringLiteral("Bulleted list"), QStringLiteral("\u2022\u2261"), QStringLiteral("- ")),
      listButton(QStringLiteral("Numbered list"), QStringLiteral("1\u2261"), QStringLiteral("1. "))};
  // A strip that scrolls sideways (wheel or drag of the view) when the bar is narrower than the tools.
  strip_ = new QScrollArea(bar_);
  strip_->setFrameShape(QFrame::NoFrame);
  strip_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  strip_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  strip_->setFocusPolicy(Qt::NoFocus);
  strip_->viewport()->setAutoFillBackground(false);
  strip_->setWidgetResizable(true);
  toolbar_ = new FormatToolbar(std::move(t));
  strip_->setWidget(toolbar_);
  strip_->setVisible(showTools_);
}

void NoteScreen::setToolsOpen(bool open) {
  if (showTools_ == open) return;
  showTools_ = open;
  if (strip_) strip_->setVisible(open);
  if (toolsChip_) {
    toolsChip_->setActive(open);
    toolsChip_->setToolTip(open ? QStringLiteral("Hide text tools") : QStringLiteral("Text tools"));
  }
  requestLayout();
}

void NoteScreen::layoutChildren() {
  editor_->setGeometry(rect());
  if (!bar_) return;
  bar_->setGeometry(0, int(height() - kBarHeight), width(), int(kBarHeight));
  toolsChip_->setGeometry(0, 0, 120, int(kBarHeight));
  if (strip_) {
    strip_->setGeometry(126, 0, std::max(0, width() - 126), int(kBarHeight));
  }
  bar_->raise();
}

void NoteScreen::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const auto& colors = ui::Theme::of(this).colors;
  p.fillRect(rect(), colors.surface);
  if (bar_) p.fillRect(QRectF(0, height() - kBarHeight, width(), kBarHeight), colors.surfaceContainer);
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
  if (ctrl_.text() == text) {
    ctrl_.spans = std::move(spans);
    ctrl_.revision.set(ctrl_.revision.value() + 1);
    ctrl_.notifyListeners();
  } else {
    ctrl_.setContent(text, std::move(spans));
    // The editor's undo starts at the loaded text.
    editor_->field()->document()->clearUndoRedoStacks();
  }
  baseText_ = text;
  const bool first = !loaded_;
  loaded_ = true;
  editor_->show();
  update();
  if (first && !viewOnly() && text.isEmpty()) refocusBody();
  if (!query_.isEmpty()) refreshFindMarks();
}

void NoteScreen::save() {
  if (viewOnly()) return;
  if (!query_.isEmpty()) refreshFindMarks();
  savePending_ = true;
  saveTimer_.start(kSaveDelayMs);
}

void NoteScreen::writePending() {
  const QString text = ctrl_.text();
  baseText_ = text;
  uncaught::launch(Repo::noteSetText(docId_, text));
  uncaught::launch(Repo::noteSetProp(docId_, QStringLiteral("styles"), StyleSpan::encodeList(ctrl_.spans)));
}

QCoro::Task<> NoteScreen::flushAll() {
  saveTimer_.stop();
  if (viewOnly()) co_return;
  savePending_ = false;
  const QString text = ctrl_.text();
  const QString styles = StyleSpan::encodeList(ctrl_.spans);
  baseText_ = text;
  co_await Repo::noteSetText(docId_, text);
  co_await Repo::noteSetProp(docId_, QStringLiteral("styles"), styles);
}

// A change from elsewhere is merged with what the screen has not written
// yet, and that merge is written at once: a later write of the whole body
// would otherwise replace the collaborator's edit. While the body has focus
// the caret and the selection stay on their characters.
QCoro::Task<> NoteScreen::onDocUpdates() {
  if (!loaded_ || !Repo::updatedDocIds.contains(docId_) || merging_) co_return;
  QPointer<NoteScreen> self(this);
  merging_ = true;
  const QString remote = co_await Repo::noteText(docId_);
  if (!self) co_return;
  const bool pending = !viewOnly() && (savePending_ || ctrl_.text() != baseText_);
  const note_body_merge::Merge merged = note_body_merge::spliceOnto(
      pending ? baseText_ : ctrl_.text(), ctrl_.text(), remote, ctrl_.value().selection);
  if (pending) {
    saveTimer_.stop();
    savePending_ = false;
  }
  if (merged.text != ctrl_.text()) {
    ui::TextEditingValue value{merged.text, bodyFocused_ ? merged.selection : ui::TextSelection{}, {}};
    ctrl_.setValue(std::move(value));  // the spans follow the remote edit
  }
  baseText_ = merged.text;
  if (pending) {
    co_await Repo::noteSetText(docId_, merged.text);
    co_await Repo::noteSetProp(docId_, QStringLiteral("styles"), StyleSpan::encodeList(ctrl_.spans));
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
  merging_ = false;
  if (!query_.isEmpty()) refreshFindMarks();
}

// ---- commands ----

void NoteScreen::refocusBody() { body_->focus(); }

void NoteScreen::undo() { body_->undo(); }

void NoteScreen::redo() { body_->redo(); }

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
  query_ = query;
  matchIdx_ = -1;
  refreshFindMarks();
}

void NoteScreen::refreshFindMarks() {
  matches_ = styled_text::findMatchRanges(ctrl_.text(), query_);
  if (matchIdx_ >= int(matches_.size())) matchIdx_ = matches_.empty() ? -1 : 0;
  pushFindMarks();
}

void NoteScreen::pushFindMarks() { body_->setFindMarks(matches_, matchIdx_); }

void NoteScreen::findStep(const QString& query, int direction) {
  if (query.isEmpty()) return;
  if (query != query_) {
    query_ = query;
    matchIdx_ = -1;
  }
  matches_ = styled_text::findMatchRanges(ctrl_.text(), query);
  if (matches_.empty()) {
    matchIdx_ = -1;
    pushFindMarks();
    toast(u'"' + query + QStringLiteral("\" not found in this note"));
    return;
  }
  const int n = int(matches_.size());
  if (direction < 1)
    matchIdx_ = matchIdx_ > 0 ? matchIdx_ - 1 : n - 1;
  else
    matchIdx_ = (matchIdx_ + 1) % n;
  pushFindMarks();
  body_->revealOffset(matches_[size_t(matchIdx_)].start);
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
