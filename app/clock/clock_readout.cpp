/*
 * Draws the hour and minute boxes and the AM/PM switch, and passes presses to their owner. None of
 * them edits the time: the owner sets their state through setState(), setKeyboardFocus() and
 * setPm(), which start an animation or repaint when something differs. Painting derives its scale
 * from the widget's own height, 72 being full size, so a resize is enough to rescale digits,
 * corners and labels.
 */
#include "clock/clock_readout.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include "ui/pointer_router.h"
#include "ui/tap_gestures.h"
#include "ui/theme.h"

namespace clock_readout {

QFont digitFont(const QWidget* widget, double scale) {
  ui::TextStyle style = ui::Theme::of(widget).text.displayLarge;
  style.pixelSize = 40 * scale;
  style.weight = 400;
  style.lineHeight = 1;
  style.letterSpacing = 0;
  QFont font = style.font();
  return font;
}

}  // namespace clock_readout

ClockReadoutBox::ClockReadoutBox(QWidget* parent) : ui::Pressable(parent) {
  setFocusPolicy(Qt::NoFocus);  // the dialog takes the keys
  watch(highlight_);
}

// Safe to repeat with the same values: text and selection are compared first, so a highlight
// already on its way is not restarted.
void ClockReadoutBox::setState(const QString& text, bool selected, bool clickable) {
  clickable_ = clickable;
  setCursor(clickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
  if (text != text_) {
    text_ = text;
    update();
  }
  if (selected != selected_) {
    selected_ = selected;
    highlight_.animateTo(selected ? 1 : 0);
  }
}

void ClockReadoutBox::setKeyboardFocus(bool on) {
  if (on == keyboardFocus_) return;
  keyboardFocus_ = on;
  update();
}

// Stops the press before the base class acts on it, so that with the wheel face onPressed does not
// change the unit.
void ClockReadoutBox::activate() {
  if (clickable_) ui::Pressable::activate();
}

void ClockReadoutBox::paintEvent(QPaintEvent*) {
  const ui::Theme& theme = ui::Theme::of(this);
  const double s = height() / 72.0;
  const double t = highlight_.value();
  const QColor text = theme.colors.onSurface;
  const QColor primary = theme.colors.primary;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  // t runs from 0 to 1 as the box becomes selected, blending a faint text tint into a stronger
  // primary tint; the digits below blend by the same value.
  p.setBrush(ui::mix(ui::withOpacity(text, 0.06), ui::withOpacity(primary, 0.18), t));
  const QRectF box(rect());
  p.drawRoundedRect(box, 16 * s, 16 * s);
  if (clickable_ && stateLayer() > 0) {
    p.setBrush(ui::withOpacity(text, 0.08 * stateLayer()));
    p.drawRoundedRect(box, 16 * s, 16 * s);
  }
  if (keyboardFocus_) {
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(primary, theme.focusRingWidth));
    // The ring is inset by 1 and its radius cut from 16 to 15, which keeps its curve parallel to
    // the box's edge.
    p.drawRoundedRect(box.adjusted(1, 1, -1, -1), 15 * s, 15 * s);
  }
  p.setPen(ui::mix(text, primary, t));
  p.setFont(clock_readout::digitFont(this, s));
  p.drawText(box, Qt::AlignCenter, text_);
}

AmPmSwitch::AmPmSwitch(std::function<void(bool)> onPick, QWidget* parent)
    : ui::View(parent), onPick_(std::move(onPick)) {
  setObjectName(QStringLiteral("ampm"));
  setCursor(Qt::PointingHandCursor);
  watch(fill_);
  auto* tap = (new ui::GestureDetector(this))->add(std::make_unique<ui::TapGestureRecognizer>());
  tap->onTapUp = [this](const ui::PointerEvent& e) {
    // Reports the half without changing pm_; the fill moves when the owner answers with setPm().
    // The middle counts as PM: at height 72, y 35 picks AM and y 36 picks PM.
    if (onPick_) onPick_(e.localPosition(this).y() >= height() / 2.0);
  };
}

void AmPmSwitch::setPm(bool pm) {
  if (pm == pm_) return;
  pm_ = pm;
  fill_.animateTo(pm ? 1 : 0);
}

void AmPmSwitch::paintEvent(QPaintEvent*) {
  const ui::Theme& theme = ui::Theme::of(this);
  const double s = height() / 72.0;
  const QColor text = theme.colors.onSurface;
  const QColor line = ui::withOpacity(text, 0.16);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The half-pixel inset centres the 1-wide outline on whole pixels, so it is drawn inside the
  // widget and not cut at the edge.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath outline;
  outline.addRoundedRect(box, 16 * s, 16 * s);
  p.save();
  // Clipping rounds the corners of the square-edged fill. It is undone before the outline is
  // stroked, as the clip would cut away the outer half of the line.
  p.setClipPath(outline);
  const double half = height() / 2.0;
  const double t = fill_.value();
  // The fill slides between the halves as it animates.
  p.fillRect(QRectF(0, half * t, width(), half), ui::withOpacity(theme.colors.primary, 0.18));
  p.restore();
  p.setPen(QPen(line, 1));
  p.setBrush(Qt::NoBrush);
  p.drawPath(outline);
  p.drawLine(QPointF(0, half), QPointF(width(), half));
  for (int i = 0; i < 2; ++i) {
    // The label's weight and colour follow pm_ at once, while the fill is still sliding.
    const bool chosen = (i == 1) == pm_;
    ui::TextStyle style = theme.text.labelLarge;
    style.pixelSize = 14 * s;
    style.weight = chosen ? 700 : 500;
    p.setFont(style.font());
    p.setPen(chosen ? theme.colors.primary : ui::variantInk(theme.colors));
    p.drawText(QRectF(0, i * half, width(), half), Qt::AlignCenter,
               i == 0 ? QStringLiteral("AM") : QStringLiteral("PM"));
  }
}
