#include "editor/text_editor.h"

#include <QAbstractTextDocumentLayout>
#include <QGuiApplication>
#include <QInputMethod>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QWindow>
#include <cmath>

#include "editor/body_layout.h"
#include "editor/editor_focus.h"
#include "editor/finger_press.h"
#include "kit/clipped_handles.h"
#include "kit/scroll_behavior.h"
#include "kit/scroll_room.h"
#include "kit/selection_toolbar.h"
#include "platform/widgets/keyboard_inset_io.h"
#include "tasks/amount_formula.h"
#include "text/controllers/sentence_case_formatter.h"
#include "text/controllers/styled_text_controller.h"
#include "text/typing_rules.h"
#include "ui/curves.h"
#include "ui/frame_scheduler.h"
#include "ui/glass_pane.h"
#include "ui/pointer_router.h"
#include "ui/simulation.h"
#include "ui/text_edit_binding.h"
#include "ui/text_field.h"
#include "ui/theme.h"
#include "ui/uncovered_scroll.h"

namespace {

// The farthest a release may lie from its press and still count as a tap, for word selection as
// well as for dismissing from outside.
constexpr double kTapSlop = 18;
// A press counts towards the opening tap only this near to openTap and this soon after the editor
// was made; both limits are inclusive.
constexpr double kOpenTapReach = 100;
constexpr qint64 kOpenTapWindowMs = 300;

// Single-line editors take no line breaks, pasted or typed.
class SingleLineFormatter : public ui::TextInputFormatter {
 public:
  ui::TextEditingValue formatEditUpdate(const ui::TextEditingValue&,
                                        const ui::TextEditingValue& value) override {
    if (!value.text.contains(u'\n')) return value;
    ui::TextEditingValue out = value;
    // The caret moves back by one for each break removed before it: "a\nb\nc" with the caret at 4
    // becomes "abc" with the caret at 2. A caret of -1 skips the loop and ends at 0.
    int removedBefore = 0;
    const int caret = value.selection.extent;
    for (int k = 0; k < caret && k < value.text.size(); ++k) {
      if (value.text[k] == u'\n') ++removedBefore;
    }
    out.text.remove(u'\n');
    out.selection = ui::TextSelection::collapsed(std::max(0, caret - removedBefore));
    // The composing range counted positions in the text with its breaks, so it cannot be carried
    // over to the shorter text.
    out.composing = {};
    return out;
  }
};

// Drops an edit whole when the new text is refused, so the caret stays where it was.
class AcceptingFormatter : public ui::TextInputFormatter {
 public:
  explicit AcceptingFormatter(std::function<bool(const QString&)> accept) : accept_(std::move(accept)) {}
  ui::TextEditingValue formatEditUpdate(const ui::TextEditingValue& oldValue,
                                        const ui::TextEditingValue& newValue) override {
    return accept_(newValue.text) ? newValue : oldValue;
  }

 private:
  std::function<bool(const QString&)> accept_;
};

// Replaces the text with what the filter keeps of it. The caret is clamped to the result rather
// than mapped through the filter: "12a4" with the caret at 4, filtered to "124", leaves it at 3.
// An edit the filter leaves alone passes with its selection and composing range untouched.
class FilteringFormatter : public ui::TextInputFormatter {
 public:
  explicit FilteringFormatter(std::function<QString(const QString&)> filter) : filter_(std::move(filter)) {}
  ui::TextEditingValue formatEditUpdate(const ui::TextEditingValue&,
                                        const ui::TextEditingValue& newValue) override {
    QString kept = filter_(newValue.text);
    if (kept == newValue.text) return newValue;
    // Taken before `kept` is moved into the value, after which its size could no longer be relied
    // on.
    const int end = int(kept.size());
    ui::TextEditingValue value;
    value.selection = ui::TextSelection::collapsed(std::min(end, std::max(0, newValue.selection.extent)));
    value.text = std::move(kept);
    return value;
  }

 private:
  std::function<QString(const QString&)> filter_;
};

class SentenceCaseAdapter : public ui::TextInputFormatter {
 public:
  ui::TextEditingValue formatEditUpdate(const ui::TextEditingValue& oldValue,
                                        const ui::TextEditingValue& newValue) override {
    return caser_.formatEditUpdate(oldValue, newValue);
  }
  Edit formatEdit(const ui::TextEditingValue& oldValue, const Edit& edit) override {
    return caser_.formatEdit(oldValue, edit);
  }
  std::optional<Splice> formatSplice(const ui::TextEditingValue& oldValue, const Splice& splice) override {
    return caser_.formatSplice(oldValue, splice);
  }

 private:
  OverridableSentenceCaseFormatter caser_;
};

// A missing name counts as text, and so does a name that is not in the list; only the listed names
// turn sentence case off.
bool isTextKeyboardName(const std::optional<QString>& name) {
  static const QStringList kNonText{"numeric", "decimal", "email", "url", "tel", "search"};
  return !name || !kNonText.contains(*name);
}

// Qt draws a text edit's placeholder at the document margin from the top left, over the paddings that the
// root frame's margins give the text; this field leaves Qt's copy clear and draws it where the first line
// of text would start.
class PlaceholderField : public QTextEdit {
 public:
  using QTextEdit::QTextEdit;
  // Sets the field's fonts through `set`, and gives the document only the one it ends with: each font
  // given to the document lays the whole text out again, even the same. Qt's own layout takes the margins
  // set since only then; a body layout follows them itself and is given only a font that differs.
  void setFonts(const std::function<void()>& set) {
    quiet_ = true;
    set();
    quiet_ = false;
    const bool body = dynamic_cast<const BodyLayout*>(document()->documentLayout()) != nullptr;
    if (body && document()->defaultFont() == font()) return;
    QEvent change(QEvent::FontChange);
    QTextEdit::changeEvent(&change);
  }
  // Shows the caret after a key Qt handled.
  void setCaretShower(std::function<void()> show) { showCaret_ = std::move(show); }
  // The flat colour the body paints under its text, or none (transparent).
  void setBackdrop(std::function<QColor()> backdrop) {
    backdrop_ = std::move(backdrop);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent, backdrop_ && backdrop_().alpha() == 255);
  }
  void setHint(const QColor& colour, Qt::Alignment alignment) {
    hint_ = colour;
    alignment_ = alignment;
    viewport()->update();
  }

 protected:
  // Up, Down, Home and End on a paragraph laid out in slices, whose own layout Qt would read, and Up
  // and Down into one.
  void keyPressEvent(QKeyEvent* event) override {
    if (moveInLongLine(event)) return;
    QTextEdit::keyPressEvent(event);
    // Qt shows only the top of a caret in such a paragraph.
    if (showCaret_) showCaret_();
  }
  // Qt repaints the caret and a selection by the rectangles it reads from the block's own layout; in a
  // paragraph laid out in slices those are not where they stand: the caret's own rectangle is painted,
  // and the whole view while there is a selection.
  bool viewportEvent(QEvent* event) override {
    if (event->type() == QEvent::Paint && inLongBlock()) {
      const QRegion& region = static_cast<QPaintEvent*>(event)->region();
      const QRect caret = BodyLayout::cursorRect(this, textCursor()).adjusted(-4, 0, 4, 0);
      const QRect need = textCursor().hasSelection() ? viewport()->rect() : caret;
      if (!QRegion(need).subtracted(region).isEmpty()) viewport()->update(need);
    }
    return QTextEdit::viewportEvent(event);
  }
  void paintEvent(QPaintEvent* event) override {
    if (viewport()->testAttribute(Qt::WA_OpaquePaintEvent)) {
      QPainter fill(viewport());
      fill.setCompositionMode(QPainter::CompositionMode_Source);
      const QColor colour = backdrop_();
      for (const QRect& r : event->region()) fill.fillRect(r, colour);
    }
    QTextEdit::paintEvent(event);
    if (placeholderText().isEmpty() || !document()->isEmpty()) return;
    QPainter painter(viewport());
    text_editor::drawPlaceholder(painter, *document(), cursorRect(QTextCursor(document())).top(),
                                 viewport()->size(), horizontalScrollBar()->value(), font(), hint_,
                                 alignment_, placeholderText());
  }

 private:
  void changeEvent(QEvent* event) override {
    if (event->type() == QEvent::FontChange && quiet_) return;
    QTextEdit::changeEvent(event);
  }
  // Over its own colour, Qt moves the body's pixels only where no widget lies over them, and would draw
  // all of it again when one does (a header, a bar): the parts clear of them move, the children move
  // without drawing, and what the widgets over the body cover is drawn again, their glass blurring it.
  void scrollContentsBy(int dx, int dy) override {
    QWidget* port = viewport();
    if (dx != 0 || !port->testAttribute(Qt::WA_OpaquePaintEvent) || !port->isVisible() ||
        ui::coversOver(port).isEmpty()) {
      QTextEdit::scrollContentsBy(dx, dy);
      return;
    }
    const QRegion moved = ui::scrollUncovered(port, QRegion(port->rect()), dy);
    port->setAttribute(Qt::WA_UpdatesDisabled, true);
    port->scroll(0, dy);
    port->setAttribute(Qt::WA_UpdatesDisabled, false);
    port->update(QRegion(port->rect()) - moved);
    ui::GlassPane::redrawReaching(port, port->rect());
    QGuiApplication::inputMethod()->update(Qt::ImCursorRectangle | Qt::ImAnchorRectangle);
  }

  const BodyLayout* body() const { return dynamic_cast<const BodyLayout*>(document()->documentLayout()); }
  bool inLongBlock() const {
    const QTextCursor cursor = textCursor();
    const BodyLayout* layout = body();
    return layout && (layout->inLongBlock(cursor.position()) || layout->inLongBlock(cursor.anchor()));
  }

  bool moveInLongLine(QKeyEvent* event) {
    const BodyLayout* layout = body();
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
    if (!layout || modifiers != Qt::NoModifier) return false;
    BodyLayout::LineMove move;
    switch (event->key()) {
      case Qt::Key_Up:
        move = BodyLayout::LineMove::up;
        break;
      case Qt::Key_Down:
        move = BodyLayout::LineMove::down;
        break;
      case Qt::Key_Home:
        move = BodyLayout::LineMove::start;
        break;
      case Qt::Key_End:
        move = BodyLayout::LineMove::end;
        break;
      default:
        return false;
    }
    QTextCursor cursor = textCursor();
    const int position = cursor.position();
    const bool vertical = move == BodyLayout::LineMove::up || move == BodyLayout::LineMove::down;
    // Up and down keep to the column Qt's cursor keeps, in its lines' x; a caret placed in a long block
    // starts from its own x.
    const int column = vertical ? cursor.verticalMovementX() : -1;
    std::optional<qreal> x;
    if (column >= 0)
      x = layout->textLeft() + column;
    else if (const std::optional<QRectF> caret = layout->caretRect(position))
      x = caret->x();
    if (!x) return false;
    const std::optional<int> to = layout->moveInLine(position, move, *x);
    if (!to) return false;
    cursor.setPosition(
        *to, event->modifiers() & Qt::ShiftModifier ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor);
    if (vertical) cursor.setVerticalMovementX(int(*x - layout->textLeft()));
    setTextCursor(cursor);
    event->accept();
    return true;
  }

  std::function<void()> showCaret_;
  std::function<QColor()> backdrop_;
  QColor hint_;
  Qt::Alignment alignment_ = Qt::AlignLeft;
  bool quiet_ = false;
};

// The content paddings of each layout: left, top, right, bottom.
QMarginsF paddingsOf(const TextEditorConfig& c) {
  // A scrollable body keeps one empty line under its text besides the bottom padding: size 15 at
  // 1.4 with a bottom padding of 10 gives 15 × 1.4 + 10 = 31. The trailing padding is left out
  // here and applies only to the other two layouts.
  if (c.scrollable())
    return {c.sidePadding, c.topPadding, c.sidePadding, c.fontSize * c.lineHeight + c.bottomPadding};
  if (c.growWithContent && !c.singleLine) return {c.sidePadding, 2, c.sidePadding + c.trailingPadding, 2};
  // A single line starts with a top margin of 0; layoutChildren() replaces it with the centring
  // one once the height is known.
  return {c.sidePadding, 0, c.sidePadding + c.trailingPadding, 0};
}

}  // namespace

namespace text_editor {

// Builds the font from the comma-separated family list, trimming each name and dropping empty
// ones. The weight stays unset when the configuration has none, so the widget's own font can
// supply it.
QFont fontOf(const TextEditorConfig& c) {
  QFont font;
  QStringList families;
  for (const QString& f : c.fontFamily.split(u',')) {
    if (!f.trimmed().isEmpty()) families << f.trimmed();
  }
  font.setFamilies(families);
  // Qt takes whole pixel sizes above zero only: 15.5 becomes 16, and 0.3 rounds to 0 and is raised
  // to 1.
  font.setPixelSize(std::max(1, int(std::lround(c.fontSize))));
  if (c.fontWeight) font.setWeight(QFont::Weight(*c.fontWeight));
  // Setting the spacings to 0 marks them as chosen, so the widget's font does not fill in its own
  // when the two are merged.
  font.setLetterSpacing(QFont::AbsoluteSpacing, 0);
  font.setWordSpacing(0);
  return font;
}

void styleDocument(QTextDocument* doc, const TextEditorConfig& config) {
  // The paddings come from the root frame's margins below; a document margin would be added on top
  // of them.
  doc->setDocumentMargin(0);
  // One edit, so that the text is laid out again once for the margins and the lines together.
  QTextCursor all(doc);
  all.beginEditBlock();
  const QMarginsF pad = paddingsOf(config);
  QTextFrameFormat frame = doc->rootFrame()->frameFormat();
  frame.setLeftMargin(pad.left());
  frame.setRightMargin(pad.right());
  frame.setTopMargin(pad.top());
  frame.setBottomMargin(pad.bottom());
  doc->rootFrame()->setFrameFormat(frame);
  // Every line on one height whatever its spans, so that lines can be counted by pixels.
  QTextBlockFormat block;
  // At size 15 and a line height of 1.4 each line is 21 pixels tall, even one holding a larger
  // span.
  block.setLineHeight(config.fontSize * config.lineHeight, QTextBlockFormat::FixedHeight);
  block.setAlignment(config.textAlign);
  all.select(QTextCursor::Document);
  // Merging changes only the line height and the alignment; other block properties, such as
  // indents, stay as they are.
  all.mergeBlockFormat(block);
  all.endEditBlock();
}

// A 40 pixel box with a 21 pixel line gives (40 - 21) / 2 = 9.5. A box lower than its line gives 0
// rather than a negative margin.
double singleLineTop(const TextEditorConfig& config, double height) {
  return std::max(0.0, (height - config.fontSize * config.lineHeight) / 2);
}

void drawPlaceholder(QPainter& painter, const QTextDocument& document, double caretTop, QSizeF viewport,
                     double scrollX, const QFont& font, const QColor& colour, Qt::Alignment alignment,
                     const QString& text) {
  const QTextFrameFormat frame = document.rootFrame()->frameFormat();
  // `caretTop` already follows the vertical scroll, but the frame's left margin knows nothing of
  // the horizontal one, so `scrollX` is taken off here.
  const QRectF room(frame.leftMargin() - scrollX, caretTop,
                    viewport.width() - frame.leftMargin() - frame.rightMargin(),
                    viewport.height() - caretTop);
  painter.setFont(font);
  painter.setPen(colour);
  // Only the horizontal part of the alignment is used, since a vertical flag in it would compete
  // with the fixed top.
  painter.drawText(room, int(Qt::AlignTop | (alignment & Qt::AlignHorizontal_Mask)) | Qt::TextWordWrap, text);
}

// Decimal input is decided first and ignores the keyboard name; with a formula it asks for the
// text keyboard. The named keyboards come next, and whatever is left is multiline or plain text.
KeyboardType keyboardTypeOf(const TextEditorConfig& c) {
  if (c.decimal) return c.formula ? KeyboardType::text : KeyboardType::number;
  if (c.keyboard == u"numeric" || c.keyboard == u"decimal") return KeyboardType::number;
  if (c.keyboard == u"email") return KeyboardType::email;
  if (c.keyboard == u"url") return KeyboardType::url;
  if (c.keyboard == u"tel") return KeyboardType::phone;
  // An unset action also differs from "enter", so an editor of several lines with no action gets
  // the multiline keyboard.
  return !c.singleLine && c.action != u"enter" ? KeyboardType::multiline : KeyboardType::text;
}

bool sentenceCaseOf(const TextEditorConfig& c) {
  return c.sentenceCase && !c.decimal && isTextKeyboardName(c.keyboard);
}

bool submitsOnEnter(const TextEditorConfig& c) { return c.singleLine || c.action == u"enter"; }

// The room never exceeds half the height, so a body 600 pixels high keeps at most 300 under the
// caret.
double bodyScrollRoom(double height) { return std::min(scroll_room::endScrollRoom(height), height / 2); }

// Lays out a capital letter to get the font's ascent and descent, then compares the middle of the
// capital, taken as 0.727 of the size tall, with the middle of the box. With size 15, factor 1.4,
// box 40 and a baseline that rounds to 16, the capital's middle lies at 9.5 + 16 - 5.4525 =
// 20.0475, so the result is about -0.05, a hair upwards.
double editorInkNudge(std::optional<int> weight, double size, double factor, double box) {
  struct Key {
    double size, factor;
    int weight;
    double box;
    auto operator<=>(const Key&) const = default;
  };
  // Results are kept for the life of the program, one for each combination of arguments. The map
  // has no lock, so calls must stay on one thread.
  static std::map<Key, double> cache;
  // -1 stands for no weight, which keeps that case apart from the real weights.
  const Key key{size, factor, weight.value_or(-1), box};
  if (auto it = cache.find(key); it != cache.end()) return it->second;
  QFont font(QStringLiteral("Inter"));
  font.setPixelSize(std::max(1, int(std::lround(size))));
  if (weight) font.setWeight(QFont::Weight(*weight));
  QTextLayout layout(QStringLiteral("H"), font);
  layout.beginLayout();
  QTextLine line = layout.createLine();
  layout.endLayout();
  // The line box of `factor`, its extra leading split evenly.
  const double height = size * factor;
  const double leading = height - (line.ascent() + line.descent());
  const double baseline = std::round(leading / 2 + line.ascent());
  const double nudge = box / 2 - ((box - height) / 2 + (baseline - 0.727 * size / 2));
  cache.emplace(key, nudge);
  return nudge;
}

// The speed grows with how far the pointer has gone into a zone at either edge, and keeps growing
// past the edge up to 60 lines a second. For a body from 0 to 600 with 21 pixel lines the zone is
// max(40, 33.6) = 40; a pointer at 590 is 30 into it and scrolls at 30 × 8 + 21 = 261, one at 10
// scrolls at -261. Where a low body makes the zones overlap, the bottom one is tested first and
// wins.
double dragScrollVelocity(double y, double top, double bottom, double line) {
  const double zone = std::max(40.0, 1.6 * line);
  double over = 0;
  if (y > bottom - zone)
    over = y - (bottom - zone);
  else if (y < top + zone)
    over = y - (top + zone);
  if (over == 0) return 0;
  const double speed = std::min(std::abs(over) * 8 + line, 60 * line);
  return over > 0 ? speed : -speed;
}

}  // namespace text_editor

// Sanitises the whole text on each edit rather than only the inserted part. Text that comes
// through unchanged keeps its caret and composing range; changed text loses the composing range.
ui::TextEditingValue DecimalInputFormatter::formatEditUpdate(const ui::TextEditingValue&,
                                                             const ui::TextEditingValue& value) {
  const QString s =
      formula_ ? amount_formula::sanitizeFormula(value.text) : typing_rules::sanitizeDecimal(value.text);
  if (s == value.text) return value;
  return {s, ui::TextSelection::collapsed(int(s.size())), {}};
}

// --- handle ---

void EditorHandle::focus() {
  // The pointer is null until an editor takes the handle and again once that editor is destroyed,
  // so each operation here tests it first.
  if (editor_) editor_->focusField();
}
void EditorHandle::blur() {
  if (editor_) editor_->blurField();
}
void EditorHandle::beginEditing() {
  if (editor_) editor_->beginEditing();
}
void EditorHandle::undo() {
  if (editor_) editor_->undo();
}
void EditorHandle::redo() {
  if (editor_) editor_->redo();
}
void EditorHandle::revealOffset(int offset) {
  if (editor_) editor_->revealOffset(offset);
}
std::optional<double> EditorHandle::topOfOffset(int offset) const {
  return editor_ ? editor_->topOfOffset(offset) : std::nullopt;
}
std::optional<int> EditorHandle::offsetAtContentY(double y) const {
  return editor_ ? editor_->offsetAtContentY(y) : std::nullopt;
}
std::optional<QRectF> EditorHandle::caretRect() const {
  return editor_ ? editor_->caretRect() : std::nullopt;
}
bool EditorHandle::hasFocus() const { return editor_ && editor_->fieldHasFocus(); }
void EditorHandle::setFindMarks(std::vector<styled_text::FindRange> ranges, int current) {
  if (editor_) editor_->setFindMarks(std::move(ranges), current);
}
void EditorHandle::clearFindMarks() {
  if (editor_) editor_->clearFindMarks();
}
void EditorHandle::dragScroll(double dy) {
  if (editor_) editor_->dragScroll(dy);
}
void EditorHandle::flingScroll(double velocity) {
  if (editor_) editor_->flingScroll(velocity);
}

// --- editor ---

TextEditor::TextEditor(TextEditorConfig config, QWidget* parent)
    : ui::View(parent), config_(std::move(config)) {
  if (config_.openTap) openedAt_ = Clock::monotonicMs();
  if (config_.handle) config_.handle->editor_ = this;
  field_ = new PlaceholderField(this);
  static_cast<PlaceholderField*>(field_)->setCaretShower([this] { showLongLineCaret(); });
  field_->setFrameShape(QFrame::NoFrame);
  field_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  field_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  field_->setTabChangesFocus(config_.singleLine);
  field_->installEventFilter(this);
  field_->viewport()->installEventFilter(this);
  connect(field_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
    // What comes into view is laid out before it is painted, so that the view stays on its text.
    if (const auto* body = dynamic_cast<const BodyLayout*>(field_->document()->documentLayout()))
      body->layOutView(field_->viewport()->height());
    // Laying out scrolled it again, and that value was told.
    if (field_->verticalScrollBar()->value() != value) return;
    if (config_.onScrolled && config_.scrollable()) config_.onScrolled(value);
  });
  connect(field_, &QTextEdit::cursorPositionChanged, this, [this] { keepCaretInView(); });
  scrollerSub_ = scroller_.listen([this] {
    if (!held_) field_->verticalScrollBar()->setValue(int(std::lround(scroller_.value())));
  });
  handles_ = new ClippedHandles(this);
  selection_toolbar::setContextMenuBuilder(field_, [this](QWidget* field) { return contextMenu(field); });
  fingerPress_ = new FingerPress(
      field_,
      {[this](double dy) { dragScroll(dy); }, [this](double velocity) { flingScroll(velocity); },
       [this] { return config_.pullGate && config_.pullGate->pulling; }},
      [this] { return config_.scrollable() && !isPassive(); });
  build();
  routeSub_ = ui::PointerRouter::addGlobalRoute([this](const ui::PointerEvent& e) { onGlobalPointer(e); });
  QPointer<TextEditor> self(this);
  if (config_.onFirstFrame || (config_.autofocus && !config_.tapToEdit)) {
    ui::FrameScheduler::addPostFrameCallback([self](qint64) {
      if (!self) return;
      if (self->config_.onFirstFrame) self->config_.onFirstFrame();
      if (self->config_.autofocus && !self->config_.tapToEdit) {
        self->placeInitialCaret();
        self->focusField();
      }
    });
    ui::FrameScheduler::scheduleFrame();
  }
}

TextEditor::~TextEditor() {
  EditorFocus::blurred(this);
  controllerSub_.cancel();
  routeSub_.cancel();
  keyboardSub_.cancel();
  // Another editor may have taken the handle since, and its binding must stay. The pointer is
  // cleared by hand because a QPointer would only clear itself in the base destructors, when the
  // TextEditor part is already gone.
  if (config_.handle && config_.handle->editor_ == this) config_.handle->editor_ = nullptr;
}

void TextEditor::setConfig(TextEditorConfig config) {
  const bool newController = config.controller != config_.controller;
  const bool wasTapToEdit = config_.tapToEdit;
  config.handle = config_.handle;
  config_ = std::move(config);
  if (wasTapToEdit && !config_.tapToEdit) editing_ = false;
  if (newController) {
    lastSelection_.reset();
    lastRevision_.reset();
    build();
  } else {
    applyLook();
    applyPassive();
    scheduleHeightReport();
  }
  requestLayout();
}

void TextEditor::build() {
  delete binding_;
  binding_ = nullptr;
  controllerSub_.cancel();
  if (!config_.controller) return;
  // Listens before the binding does, so that it still sees whether the field
  // already shows a changed text (typed) or not yet (written by the owner).
  followController();
  // The font and the margin before the text: each later change of them lays the whole text out again.
  applyInk();
  field_->document()->setDocumentMargin(0);
  // A body lays out what is asked for and moves no block on an edit, whatever its length; a box that grows
  // with its text lays out all of it but the remainder of a paragraph too long for a frame.
  if (!config_.singleLine) {
    BodyLayout::install(field_->document());
    auto* layout = static_cast<BodyLayout*>(field_->document()->documentLayout());
    QPointer<QTextEdit> field(field_);
    layout->followCursor([field] { return field ? field->textCursor() : QTextCursor(); });
    layout->followView([field] { return field ? field->verticalScrollBar()->value() : 0; },
                       [field](int by) {
                         if (field)
                           field->verticalScrollBar()->setValue(field->verticalScrollBar()->value() + by);
                       });
    layout->setWhole(config_.growWithContent);
    connect(layout, &QAbstractTextDocumentLayout::documentSizeChanged, this,
            &TextEditor::scheduleHeightReport, Qt::UniqueConnection);
  }
  ui::RichStyle base;
  base.size = config_.fontSize;
  binding_ = new ui::TextEditBinding(field_, config_.controller, base);
  if (!config_.singleLine) binding_->leaveShapingToLayout();
  binding_->setCaretShower([this] {
    if (!showLongLineCaret()) field_->ensureCursorVisible();
  });
  applyFormatters();
  applyLook();
  applyPassive();
  field_->document()->clearUndoRedoStacks();
}

// Needs binding_ to exist, so it runs only from build(), right after the binding is made. Decimal
// input excludes sentence case, while the line, accept and filter formatters can be combined with
// either.
void TextEditor::applyFormatters() {
  if (config_.singleLine) binding_->addFormatter(std::make_unique<SingleLineFormatter>());
  if (config_.acceptEdit) binding_->addFormatter(std::make_unique<AcceptingFormatter>(config_.acceptEdit));
  if (config_.filterEdit) binding_->addFormatter(std::make_unique<FilteringFormatter>(config_.filterEdit));
  if (config_.decimal)
    binding_->addFormatter(std::make_unique<DecimalInputFormatter>(config_.formula));
  else if (text_editor::sentenceCaseOf(config_))
    binding_->addFormatter(std::make_unique<SentenceCaseAdapter>());
}

// The theme is the one of where the editor is shown, which it may not have had when it was made. Only
// the ink is taken again: the text and its caret stay as they are.
void TextEditor::showEvent(QShowEvent* event) {
  applyInk();
  ui::View::showEvent(event);
}

QColor TextEditor::inkColor() const {
  return config_.textColor.isValid() ? config_.textColor : ui::Theme::of(this).colors.onSurface;
}

QMenu* TextEditor::contextMenu(QWidget* field) const {
  return selection_toolbar::contrastSelectionToolbar(this, field, inkColor());
}

void TextEditor::applyInk() {
  static_cast<PlaceholderField*>(field_)->setFonts([this] {
    ui::styleEditor(field_, this);
    const QColor ink = inkColor();
    QPalette palette = field_->palette();
    palette.setColor(QPalette::Text, ink);
    QColor hint = ink;
    hint.setAlphaF(0.4f);
    palette.setColor(QPalette::PlaceholderText, Qt::transparent);
    field_->setPalette(palette);
    field_->setPlaceholderText(config_.placeholder);
    static_cast<PlaceholderField*>(field_)->setHint(hint, config_.textAlign);
    // styleEditor gives the theme's body font; the editor keeps its own.
    field_->setFont(text_editor::fontOf(config_));
  });
  static_cast<PlaceholderField*>(field_)->setBackdrop(config_.scrollable() ? config_.backdrop : nullptr);
}

void TextEditor::applyLook() {
  applyInk();
  field_->setLineWrapMode(config_.singleLine ? QTextEdit::NoWrap : QTextEdit::WidgetWidth);
  // Setting it lays the whole text out again, even when every line has it already.
  if (field_->alignment() != config_.textAlign) field_->setAlignment(config_.textAlign);

  QTextDocument* doc = field_->document();
  const bool undo = doc->isUndoRedoEnabled();
  // Keeps the styling out of the undo steps. Qt empties the undo stack when undo is turned off, so
  // a restyle also ends the history up to that point.
  doc->setUndoRedoEnabled(false);
  text_editor::styleDocument(doc, config_);
  doc->setUndoRedoEnabled(undo);

  using KT = text_editor::KeyboardType;
  Qt::InputMethodHints hints = Qt::ImhNone;
  switch (text_editor::keyboardTypeOf(config_)) {
    case KT::number:
      hints = Qt::ImhFormattedNumbersOnly;
      break;
    case KT::email:
      hints = Qt::ImhEmailCharactersOnly;
      break;
    case KT::url:
      hints = Qt::ImhUrlCharactersOnly;
      break;
    case KT::phone:
      hints = Qt::ImhDialableCharactersOnly;
      break;
    case KT::multiline:
      hints = Qt::ImhMultiLine;
      break;
    case KT::text:
      break;
  }
  // Capitals at sentence starts are left to the keyboard only where the editor itself applies
  // sentence case.
  if (!text_editor::sentenceCaseOf(config_)) hints |= Qt::ImhNoAutoUppercase;
  field_->setInputMethodHints(hints);
}

void TextEditor::applyPassive() {
  const bool passive = isPassive();
  field_->setReadOnly(config_.readOnly || passive);
  field_->setAttribute(Qt::WA_TransparentForMouseEvents, passive);
  field_->viewport()->setAttribute(Qt::WA_TransparentForMouseEvents, passive);
  // A scrollable body takes the focus from its presses itself (FingerPress).
  field_->setFocusPolicy(passive ? Qt::NoFocus : config_.scrollable() ? Qt::TabFocus : Qt::StrongFocus);
  // A read-only field still selects and copies.
  field_->setTextInteractionFlags(config_.readOnly || passive
                                      ? Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard
                                      : Qt::TextEditorInteraction);
}

void TextEditor::followController() {
  notifiedRevision_ = config_.controller->textRevision();
  controllerSub_ = config_.controller->listen([this] {
    onSelectionMaybeChangedByDrag();
    scheduleHeightReport();
    const quint64 revision = config_.controller->textRevision();
    if (revision == notifiedRevision_) return;
    const QString& text = config_.controller->text();
    const std::optional<ui::TextChange> known = config_.controller->changeSince(notifiedRevision_);
    const bool typed = known ? fieldShows(text, *known) : fieldShowsWhole(text);
    notifiedRevision_ = revision;
    // A change typed, pasted or undone in the field, not one the owner wrote.
    if (config_.onChanged && typed) config_.onChanged();
  });
}

// The field showed the text before `change` until it; it shows `text` when its length and the changed middle
// agree. Reading only the middle spares a long body a copy of the whole document per keystroke.
bool TextEditor::fieldShows(const QString& text, ui::TextChange change) const {
  QTextDocument* document = field_->document();
  if (document->characterCount() - 1 != text.size()) return false;
  // Read character by character: a cursor placed in a long paragraph would itemize all of its text.
  for (qsizetype k = change.at; k < change.at + change.inserted; ++k) {
    QChar c = document->characterAt(int(k));
    if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator) c = u'\n';
    if (c != text.at(k)) return false;
  }
  return true;
}

bool TextEditor::fieldShowsWhole(const QString& text) const {
  QString shown = field_->document()->toRawText();
  for (QChar& c : shown)
    if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator) c = u'\n';
  return shown == text;
}

double TextEditor::scrollOffset() const { return field_->verticalScrollBar()->value(); }

double TextEditor::maxScrollExtent() const { return field_->verticalScrollBar()->maximum(); }

void TextEditor::layoutChildren() {
  field_->setGeometry(rect());
  if (config_.singleLine) {
    // One line centred in the box.
    QTextFrameFormat frame = field_->document()->rootFrame()->frameFormat();
    const double top = text_editor::singleLineTop(config_, height());
    // Setting the frame lays the text out again and switching undo off empties its history, so
    // both happen only when the margin really changes.
    if (frame.topMargin() != top) {
      const bool undo = field_->document()->isUndoRedoEnabled();
      field_->document()->setUndoRedoEnabled(false);
      frame.setTopMargin(top);
      field_->document()->rootFrame()->setFrameFormat(frame);
      field_->document()->setUndoRedoEnabled(undo);
    }
  }
  scheduleHeightReport();
}

// The editor paints nothing itself; the text and the hint are drawn by the field, its child.
void TextEditor::paintEvent(QPaintEvent*) {}

bool TextEditor::eventFilter(QObject* watched, QEvent* event) {
  if (watched == field_) {
    switch (event->type()) {
      case QEvent::KeyPress:
        // Returning true keeps the key from the field, so an Enter that submits never becomes a
        // line break. Focus events are only observed and go on to the field.
        return onKey(static_cast<QKeyEvent*>(event));
      case QEvent::FocusIn:
        onFocusChanged(true);
        break;
      case QEvent::FocusOut:
        onFocusChanged(false);
        break;
      default:
        break;
    }
  }
  return false;
}

bool TextEditor::onKey(QKeyEvent* event) {
  // Any key takes the selection handles away, including keys the field goes on to handle.
  handles_->controls().dismiss();
  if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) return false;
  if (!text_editor::submitsOnEnter(config_)) return false;
  // The owner may destroy the editor inside onSubmitted; the key then still counts as handled, and
  // no member is touched any more.
  QPointer<TextEditor> self(this);
  if (config_.onSubmitted) config_.onSubmitted(config_.controller ? config_.controller->text() : QString());
  if (!self) return true;
  // "enter" keeps the focus; a single line's other actions end the editing.
  if (config_.action != u"enter") {
    if (config_.action == u"next")
      focusNextEntry();
    else if (config_.action != u"search" || config_.singleLine)
      blurField();
  }
  return true;
}

// Walks Qt's focus chain, which is a ring, until it comes back to this field. Hidden, disabled and
// non-Tab widgets are passed over, among them the field of a passive editor, whose policy is
// NoFocus. If nothing is found, the focus is simply given up.
void TextEditor::focusNextEntry() {
  for (QWidget* w = field_->nextInFocusChain(); w && w != field_; w = w->nextInFocusChain()) {
    if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
      w->setFocus(Qt::TabFocusReason);
      return;
    }
  }
  blurField();
}

void TextEditor::onFocusChanged(bool focused) {
  if (focused) {
    EditorFocus::focused(this);
    handles_->watch(field_, &BodyLayout::cursorRect);
  } else {
    EditorFocus::blurred(this);
    handles_->unwatch();
    const bool wasEditing = editing_;
    editing_ = false;
    endHandleDrag();
    if (wasEditing) applyPassive();
  }
  QPointer<TextEditor> self(this);
  if (config_.onFocusChanged) config_.onFocusChanged(focused);
  if (self) followKeyboard(focused && (config_.dismissOnTapOutside || config_.dismissOnKeyboardHide));
}

// Blurs the field when the on-screen keyboard goes away, but only if it has been up during this
// focus; a "down" reported before it has risen is ignored. The old subscription is cancelled
// first, so there is at most one.
void TextEditor::followKeyboard(bool follow) {
  keyboardSub_.cancel();
  if (!follow) return;
  keyboardSeen_ = KeyboardInset::keyboardUp.value();
  keyboardSub_ = KeyboardInset::keyboardUp.listen([this](bool up) {
    if (up) {
      keyboardSeen_ = true;
    } else if (keyboardSeen_) {
      keyboardSeen_ = false;
      // The focus loss comes back through onFocusChanged() and cancels this very subscription, so
      // nothing may follow this call.
      blurField();
    }
  });
}

// A passive editor is not focused this way; beginEditing() arms it first.
void TextEditor::focusField() {
  if (isPassive()) return;
  field_->setFocus(Qt::OtherFocusReason);
}

void TextEditor::blurField() {
  if (field_->hasFocus()) field_->clearFocus();
}

void TextEditor::beginEditing() {
  if (config_.readOnly) return;
  if (!editing_) {
    // Set before applyPassive(), which otherwise would still find the editor passive and leave the
    // field read-only.
    editing_ = true;
    applyPassive();
  }
  field_->setFocus(Qt::OtherFocusReason);
}

void TextEditor::undo() { field_->undo(); }

void TextEditor::redo() { field_->redo(); }

bool TextEditor::fieldHasFocus() const { return field_->hasFocus(); }

void TextEditor::setFindMarks(std::vector<styled_text::FindRange> ranges, int current) {
  // Marks exist only on a styled controller; with another kind, or none at all, the cast gives
  // null and the call does nothing.
  if (auto* styled = dynamic_cast<StyledTextController*>(config_.controller))
    styled->setFindMarks(std::move(ranges), current);
}

void TextEditor::clearFindMarks() {
  if (auto* styled = dynamic_cast<StyledTextController*>(config_.controller)) styled->clearFindMarks();
}

// The selection handles count as part of the editor, so pressing one does not dismiss it as a tap
// outside would.
bool TextEditor::insideEditor(QPointF global) const {
  return QRectF(mapToGlobal(QPointF(0, 0)), QSizeF(size())).contains(global) ||
         handles_->controls().contains(global);
}

// --- pointers ---

void TextEditor::onGlobalPointer(const ui::PointerEvent& e) {
  if (!isVisible()) return;
  const bool inside = insideEditor(e.globalPosition);
  // The drag auto-scroll follows one pointer pressed anywhere.
  if (config_.scrollable()) {
    // The first pointer down is followed until it ends; further fingers are ignored meanwhile and
    // do not move dragPos_.
    if (e.phase == ui::PointerPhase::Down && !dragPointer_) {
      dragPointer_ = e.pointer;
      dragPos_ = e.globalPosition;
    } else if (dragPointer_ == e.pointer) {
      if (e.phase == ui::PointerPhase::Move) dragPos_ = e.globalPosition;
      if (e.isEnd()) {
        dragPointer_.reset();
        endHandleDrag();
      }
    }
  }
  if (inside && !isPassive()) {
    if (e.phase == ui::PointerPhase::Down) onFieldPointerDown(e);
    if (e.phase == ui::PointerPhase::Up) onFieldPointerUp(e);
    followPointerKind(e);
    if (e.phase == ui::PointerPhase::Cancel) pendingTap_.reset();
  }
  if (!config_.dismissOnTapOutside) return;
  if (e.phase == ui::PointerPhase::Down && !inside &&
      !(config_.tapRegion && config_.tapRegion(e.globalPosition))) {
    // An outside tap is dropped for good once another press lands outside, even if one of the
    // fingers is then lifted without moving.
    if (outsideTap_)
      outsideTap_.reset();  // a second finger cancels the tap
    else
      outsideTap_ = Press{e.globalPosition, e.pointer};
  } else if (e.phase == ui::PointerPhase::Up && outsideTap_ && outsideTap_->pointer == e.pointer) {
    const Press press = *outsideTap_;
    // Cleared before the tests below, so a press that turned into a drag or is not allowed to
    // dismiss does not linger.
    outsideTap_.reset();
    if (QLineF(press.global, e.globalPosition).length() > kTapSlop) return;
    // A mouse click outside is enough by itself, while a finger or pen also needs
    // dismissOnTouchOutside.
    if (e.device != ui::PointerDevice::Mouse && !config_.dismissOnTouchOutside) return;
    dismissAfterTap();
  } else if (e.phase == ui::PointerPhase::Cancel && outsideTap_ && outsideTap_->pointer == e.pointer) {
    outsideTap_.reset();
  }
}

// Lets two frames pass before blurring, so that whatever the tap set off can run while the field
// still has the focus. If the focus has moved on by then, there is nothing left to do.
void TextEditor::dismissAfterTap() {
  QPointer<TextEditor> self(this);
  ui::FrameScheduler::addPostFrameCallback([self](qint64) {
    if (!self) return;
    ui::FrameScheduler::addPostFrameCallback([self](qint64) {
      if (self && self->field_->hasFocus()) self->blurField();
    });
    ui::FrameScheduler::scheduleFrame();
  });
  ui::FrameScheduler::scheduleFrame();
}

// A finger or pen that placed the selection shows its handles once the field has taken the press; a
// mouse takes them away.
void TextEditor::followPointerKind(const ui::PointerEvent& e) {
  const bool fingerOrPen = e.device == ui::PointerDevice::Touch || e.device == ui::PointerDevice::Stylus;
  if (e.phase == ui::PointerPhase::Down && !fingerOrPen) handles_->controls().dismiss();
  if (e.phase != ui::PointerPhase::Up || !fingerOrPen || fingerPress_->scrolling()) return;
  QPointer<TextEditor> self(this);
  ui::FrameScheduler::addPostFrameCallback([self](qint64) {
    if (self && self->field_->hasFocus()) self->handles_->controls().show();
  });
  ui::FrameScheduler::scheduleFrame();
}

// Recognises a quick second tap after the one that opened the editor. With openTap at (50, 80), a
// finger landing 250 ms later at (110, 160) is exactly 100 away and is accepted; after 301 ms it
// would not be.
void TextEditor::onFieldPointerDown(const ui::PointerEvent& e) {
  if (config_.onPointerDown) config_.onPointerDown();
  // The window is used up by the first press in the field, whatever comes of it, so a later press
  // cannot qualify.
  const std::optional<qint64> opened = std::exchange(openedAt_, std::nullopt);
  if (!opened || !config_.openTap) return;
  if (e.device != ui::PointerDevice::Touch && e.device != ui::PointerDevice::Stylus) return;
  if (Clock::monotonicMs() - *opened > kOpenTapWindowMs) return;
  if (QLineF(mapFromGlobal(e.globalPosition), *config_.openTap).length() > kOpenTapReach) return;
  pendingTap_ = Press{e.globalPosition, e.pointer};
}

void TextEditor::onFieldPointerUp(const ui::PointerEvent& e) {
  // The pending tap is taken out whichever pointer was lifted, so the release of another finger
  // ends it too.
  const std::optional<Press> press = std::exchange(pendingTap_, std::nullopt);
  if (!press || press->pointer != e.pointer) return;
  if (QLineF(press->global, e.globalPosition).length() > kTapSlop) return;
  QPointer<TextEditor> self(this);
  const QPointF global = e.globalPosition;
  // Queued, so the word is selected after the current event is done and the field's own handling
  // of the release does not replace the selection. The position is copied because the event itself
  // is gone by then.
  QMetaObject::invokeMethod(
      this,
      [self, global] {
        if (!self) return;
        QTextCursor cursor =
            self->field_->cursorForPosition(self->field_->viewport()->mapFromGlobal(global).toPoint());
        cursor.select(QTextCursor::WordUnderCursor);
        self->field_->setTextCursor(cursor);
      },
      Qt::QueuedConnection);
}

// Puts the caret where the opening tap fell, going from the editor's coordinates to the field's
// and then the viewport's. Without a tap, a controller or any text it leaves the caret alone.
void TextEditor::placeInitialCaret() {
  if (!config_.openTap || !config_.controller || config_.controller->text().isEmpty()) return;
  const QPointF tap = *config_.openTap;
  const QPoint inField = field_->mapFrom(this, tap.toPoint());
  // cursorForPosition clamps a point outside the text to the nearest position.
  const QTextCursor cursor = field_->cursorForPosition(field_->viewport()->mapFrom(field_, inField));
  config_.controller->setSelection(ui::TextSelection::collapsed(cursor.position()));
}
