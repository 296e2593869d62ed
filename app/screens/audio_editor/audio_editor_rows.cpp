/*
 * Builds and places the rows around the waveform with geometry worked out by hand. The owner sizes
 * a row by its fixed height, or asks the transport row for its height at a given width, and the
 * row then places its own children in layoutChildren. Rows hold no editing state: the owner wires
 * the buttons' callbacks and pushes texts and flags in. Switching which children show ends in
 * requestLayout, since lineUp skips hidden widgets.
 */
#include "screens/audio_editor/audio_editor_rows.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <algorithm>
#include <cmath>

#include "screens/audio_editor/nudge_field.h"
#include "ui/controls.h"
#include "ui/theme.h"

namespace {

constexpr int kRowButton = 40;
constexpr int kRowGap = 6;

// A click on a control leaves the keyboard with the editor, so that Space and
// the shortcuts keep working; Tab still reaches the control.
void keepKeysWithEditor(QWidget* control) { control->setFocusPolicy(Qt::TabFocus); }

ui::Button* iconButton(const QString& glyph, const QString& tip, QWidget* parent) {
  auto* b = new ui::Button(ui::Button::Variant::Icon, {}, glyph, parent);
  keepKeysWithEditor(b);
  b->setToolTip(tip);
  b->setAccessibleName(tip);
  return b;
}

int widthOf(const QWidget* w) { return std::max(w->sizeHint().width(), kRowButton); }

// Lays the widgets out from x on a line of height h at top; returns the x after them.
int lineUp(std::initializer_list<QWidget*> widgets, int x, int top, int h) {
  for (QWidget* w : widgets) {
    // isVisibleTo asks whether the widget would show once its parent does, so a row laid out
    // before it is on screen still places its children; isVisible would skip them.
    if (!w->isVisibleTo(w->parentWidget())) continue;
    const int width = widthOf(w);
    const int height = std::min(h, std::max(w->sizeHint().height(), 32));
    w->setGeometry(x, top + (h - height) / 2, width, height);
    x += width + kRowGap;
  }
  return x;
}

// Unlike lineUp this also counts hidden widgets, and it includes a gap after the last one, which
// has to be taken off where the exact span matters.
int widthsOf(std::initializer_list<QWidget*> widgets) {
  int sum = 0;
  for (QWidget* w : widgets) sum += widthOf(w) + kRowGap;
  return sum;
}

}  // namespace

TextLine::TextLine(Kind kind, QWidget* parent) : View(parent), kind_(kind) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TextLine::setText(const QString& text) {
  // The editor sets its texts again on each position report, so unchanged text stops here and
  // costs no repaint or geometry update.
  if (text == text_) return;
  text_ = text;
  setAccessibleName(text);
  updateGeometry();
  update();
}

QFont TextLine::font() const {
  const ui::Theme& theme = ui::Theme::of(this);
  switch (kind_) {
    case Kind::title:
      return theme.text.titleMedium.font();
    case Kind::caption:
      return theme.text.bodySmall.font();
    case Kind::figures:
      return theme.text.labelLarge.font();
    case Kind::body:
      break;
  }
  return theme.text.bodyMedium.font();
}

// Measures the text as one unwrapped line: with two lines just the height doubles. Rounding up and
// the 2 extra pixels leave slack, so a text given its own hint isn't elided by a fraction.
QSize TextLine::sizeHint() const {
  const QFontMetricsF fm(font());
  return {int(std::ceil(fm.horizontalAdvance(text_))) + 2, int(std::ceil(fm.height() * lines_))};
}

void TextLine::paintEvent(QPaintEvent*) {
  const ui::Theme& theme = ui::Theme::of(this);
  QPainter p(this);
  p.setFont(font());
  p.setPen(kind_ == Kind::caption || kind_ == Kind::body ? theme.colors.onSurfaceVariant
                                                         : theme.colors.onSurface);
  if (lines_ > 1) {
    p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, text_);
    return;
  }
  const QFontMetricsF fm(p.font());
  // Scaled down rather than cut when a line does not fit.
  const double need = fm.horizontalAdvance(text_);
  // Figures shrink in proportion: a text needing 120 in a width of 90 turns 12 points into 9.
  if (kind_ == Kind::figures && need > width() && need > 0) {
    QFont f = p.font();
    f.setPointSizeF(f.pointSizeF() * width() / need);
    p.setFont(f);
  }
  const QString shown = kind_ == Kind::figures ? text_ : fm.elidedText(text_, Qt::ElideRight, width());
  p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, shown);
}

EditorHeader::EditorHeader(const QString& title, QWidget* parent)
    : View(parent),
      title_(new TextLine(TextLine::Kind::title, this)),
      caption_(new TextLine(TextLine::Kind::caption, this)),
      close_(iconButton(QStringLiteral("\u2715"), QStringLiteral("Close"), this)) {
  title_->setText(title);
  caption_->setText(QStringLiteral("Edit audio"));
}

void EditorHeader::layoutChildren() {
  const int left = 40;
  close_->setGeometry(width() - kRowButton, (height() - kRowButton) / 2, kRowButton, kRowButton);
  // The text gets what the 40 pixels kept for the mark, the button and its gap leave over: 314 of
  // 400, and zero on a very narrow header.
  const int w = std::max(0, width() - left - kRowButton - kRowGap);
  title_->setGeometry(left, 6, w, 22);
  caption_->setGeometry(left, 28, w, 18);
}

void EditorHeader::paintEvent(QPaintEvent*) {
  // A small waveform mark in the primary colour.
  const ui::Theme& theme = ui::Theme::of(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(theme.colors.primary, 2.5, Qt::SolidLine, Qt::RoundCap));
  const double heights[] = {6, 14, 20, 10, 16, 8};
  const double mid = height() / 2.0;
  for (int i = 0; i < 6; ++i)
    p.drawLine(QPointF(6 + i * 4.5, mid - heights[i] / 2), QPointF(6 + i * 4.5, mid + heights[i] / 2));
}

TransportRow::TransportRow(QWidget* parent)
    : View(parent),
      back_(iconButton(QStringLiteral("\u21e4"), QStringLiteral("Back to start"), this)),
      play_(iconButton(QStringLiteral("\u25b6"), QStringLiteral("Play (Space)"), this)),
      rendering_(new ui::ProgressIndicator(ui::ProgressIndicator::Shape::Circular, this)),
      playSelection_(iconButton(QStringLiteral("\u25b7"), QStringLiteral("Play selection"), this)),
      time_(new TextLine(TextLine::Kind::figures, this)),
      zoomOut_(iconButton(QStringLiteral("\u2212"), QStringLiteral("Zoom out"), this)),
      zoomFit_(iconButton(QStringLiteral("\u2922"), QStringLiteral("Show everything"), this)),
      zoomIn_(iconButton(QStringLiteral("+"), QStringLiteral("Zoom in"), this)) {
  rendering_->hide();
}

void TransportRow::setPlaying(bool playing, bool rendering) {
  const QString tip = playing ? QStringLiteral("Pause (Space)") : QStringLiteral("Play (Space)");
  play_->setToolTip(tip);
  play_->setAccessibleName(tip);
  play_->setIcon(playing ? QStringLiteral("\u23f8") : QStringLiteral("\u25b6"));
  // Icon and tip follow each call, but visibility and layout change just when the rendering flag
  // flips, so the frequent calls during playback cause no relayout here.
  if (busy_ == rendering) return;
  busy_ = rendering;
  play_->setVisible(!rendering);
  rendering_->setVisible(rendering);
  requestLayout();
}

// Counts the play button even while it is hidden, so the row keeps its height when rendering
// starts. Six buttons 40 wide and a time 100 wide need 382 with their gaps: at 382 the row is 40
// high, at 381 it is 86.
int TransportRow::heightFor(int width) const {
  const int one = widthsOf({back_, play_, playSelection_, time_, zoomOut_, zoomFit_, zoomIn_});
  return one <= width ? kRowButton : 2 * kRowButton + kRowGap;
}

void TransportRow::layoutChildren() {
  // The number of lines is read back from the height, so the owner has to give the row what
  // heightFor returned for the same width.
  const bool twoLines = height() > kRowButton;
  int x = lineUp({back_}, 0, 0, kRowButton);
  // The spinner takes the play button's place while the preview renders.
  rendering_->setGeometry(x + 8, 8, kRowButton - 16, kRowButton - 16);
  // lineUp skips the hidden play button, so its slot is added by hand to keep the controls after
  // it from sliding under the spinner.
  if (busy_) x += kRowButton + kRowGap;
  x = lineUp({play_, playSelection_, time_}, x, 0, kRowButton);
  // Without the trailing gap the last zoom button ends at the right edge: three buttons 40 wide
  // span 132.
  const int zoomWidth = widthsOf({zoomOut_, zoomFit_, zoomIn_}) - kRowGap;
  lineUp({zoomOut_, zoomFit_, zoomIn_}, twoLines ? 0 : width() - zoomWidth,
         twoLines ? kRowButton + kRowGap : 0, kRowButton);
}

SelectionRow::SelectionRow(QWidget* parent)
    : View(parent),
      start_(new NudgeField(QStringLiteral("Start"), this)),
      end_(new NudgeField(QStringLiteral("End"), this)),
      length_(new TextLine(TextLine::Kind::figures, this)),
      hint_(new TextLine(TextLine::Kind::body, this)) {
  hint_->setText(QStringLiteral(
      "Drag across the waveform to select a part. Pinch or use the zoom buttons for precision."));
  hint_->setLines(2);
  for (NudgeField* field : {start_, end_}) {
    keepKeysWithEditor(field->minusButton());
    keepKeysWithEditor(field->plusButton());
  }
  show(false, {}, {}, 0);
}

// Switches between the fields and the hint, which share the same space. Without a selection the
// other arguments are ignored and the hidden fields keep their last values. The name hides
// QWidget's own show() for callers that hold a SelectionRow.
void SelectionRow::show(bool selected, const QString& start, const QString& end, double seconds) {
  start_->setVisible(selected);
  end_->setVisible(selected);
  length_->setVisible(selected);
  hint_->setVisible(!selected);
  if (selected) {
    start_->setValue(start);
    end_->setValue(end);
    length_->setText(QStringLiteral("Length ") + QString::number(seconds, 'f', 1) + QStringLiteral(" s"));
  }
  requestLayout();
}

void SelectionRow::layoutChildren() {
  hint_->setGeometry(rect());
  // The length takes the width the fields leave, possibly none; being figures, its text shrinks to
  // fit.
  const int x = lineUp({start_, end_}, 0, 0, height());
  length_->setGeometry(x, 0, std::max(0, width() - x), height());
}

ActionRow::ActionRow(bool onOriginal, QWidget* parent)
    : View(parent),
      trim_(new ui::Button(ui::Button::Variant::Outlined, QStringLiteral("Trim to selection"), {}, this)),
      remove_(new ui::Button(ui::Button::Variant::Outlined, QStringLiteral("Delete selection"), {}, this)),
      undo_(iconButton(QStringLiteral("\u21b6"), QStringLiteral("Undo (Ctrl+Z)"), this)),
      redo_(iconButton(QStringLiteral("\u21b7"), QStringLiteral("Redo (Ctrl+Shift+Z)"), this)),
      restore_(
          new ui::Button(ui::Button::Variant::Text,
                         onOriginal ? QStringLiteral("Revert to original") : QStringLiteral("Reset edits"),
                         QStringLiteral("\u27f2"), this)) {
  for (QWidget* control : std::initializer_list<QWidget*>{trim_, remove_, restore_})
    keepKeysWithEditor(control);
}

void ActionRow::layoutChildren() {
  const int x = lineUp({trim_, remove_, undo_, redo_}, 0, 0, height());
  // The reset button sits at the right edge but gives way to the buttons before it: at width 400
  // with x at 350, a button 120 wide shrinks to 50.
  const int w = std::min(widthOf(restore_), std::max(0, width() - x));
  restore_->setGeometry(std::max(x, width() - w), (height() - 36) / 2, w, 36);
}
