/*
 * Draws a two-part switch and reports presses on it, leaving the choice to its owner. A press
 * calls onPick and changes nothing here; the owner answers with setWheel, which slides the thumb
 * and fades the two icons' colours. The track and thumb are painted by the parent and the icons by
 * its child segments, so the icons lie on top. Measures are designed for a height of 40 and scale
 * with the real one.
 */
#include "clock/style_switch.h"

#include <QtGui/QPainter>

#include "ui/curves.h"
#include "ui/icons.h"
#include "ui/theme.h"

// One half of the switch: its icon, its tooltip and its selected state.
class StyleSwitchSegment : public ui::Pressable {
 public:
  StyleSwitchSegment(bool wheelIcon, const QString& tip, QWidget* parent)
      : ui::Pressable(parent), wheelIcon_(wheelIcon) {
    setToolTip(tip);
    setAccessibleName(tip);
    setCursor(Qt::PointingHandCursor);
    watch(chosen_);
  }
  void setChosen(bool chosen) {
    chosen_.animateTo(chosen ? 1 : 0);
    setAccessibleDescription(chosen ? QStringLiteral("selected") : QString());
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const ui::Theme& theme = ui::Theme::of(this);
    const QColor text = theme.colors.onSurface;
    const QColor secondary = ui::withOpacity(ui::variantInk(theme.colors), 0.75);
    const double t = chosen_.value();
    // Mixes channel by channel, alpha included: 0 gives the secondary ink, 1 the full text colour.
    const QColor colour = QColor::fromRgbF(secondary.redF() + (text.redF() - secondary.redF()) * t,
                                           secondary.greenF() + (text.greenF() - secondary.greenF()) * t,
                                           secondary.blueF() + (text.blueF() - secondary.blueF()) * t,
                                           secondary.alphaF() + (text.alphaF() - secondary.alphaF()) * t);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A switch 40 high less its two pads of 3 leaves a segment of 34, where the icon is 18.
    const double size = 18 * height() / 34.0;
    // A drum (a band across the middle with an item above and below it) or a dial.
    icons::paint(p, wheelIcon_ ? icons::wheel : icons::clock,
                 QRectF(width() / 2.0 - size / 2, height() / 2.0 - size / 2, size, size), colour);
  }

 private:
  bool wheelIcon_;
  ui::AnimationController chosen_{160};
};

StyleSwitch::StyleSwitch(bool wheel, std::function<void(bool)> onPick, QWidget* parent)
    : ui::View(parent), wheel_(wheel) {
  setObjectName(QStringLiteral("style-switch"));
  // Set without animation, so the thumb is first shown in its place.
  thumb_.setValue(wheel ? 0 : 1);
  watch(thumb_);
  wheelSegment_ = new StyleSwitchSegment(true, QStringLiteral("Wheel"), this);
  dialSegment_ = new StyleSwitchSegment(false, QStringLiteral("Clock face"), this);
  wheelSegment_->setChosen(wheel);
  dialSegment_->setChosen(!wheel);
  wheelSegment_->onPressed = [onPick] {
    if (onPick) onPick(true);
  };
  dialSegment_->onPressed = [onPick] {
    if (onPick) onPick(false);
  };
}

ui::Pressable* StyleSwitch::wheelSegment() const { return wheelSegment_; }
ui::Pressable* StyleSwitch::dialSegment() const { return dialSegment_; }

void StyleSwitch::setWheel(bool wheel) {
  if (wheel == wheel_) return;
  wheel_ = wheel;
  thumb_.animateTo(wheel ? 0 : 1, 260, ui::curves::easeOutCubic);
  wheelSegment_->setChosen(wheel);
  dialSegment_->setChosen(!wheel);
}

void StyleSwitch::layoutChildren() {
  const double s = height() / 40.0;
  const double pad = 3 * s;
  const double half = (width() - 2 * pad) / 2;
  wheelSegment_->setGeometry(QRectF(pad, pad, half, height() - 2 * pad).toRect());
  dialSegment_->setGeometry(QRectF(pad + half, pad, half, height() - 2 * pad).toRect());
}

void StyleSwitch::paintEvent(QPaintEvent*) {
  const ui::Theme& theme = ui::Theme::of(this);
  const double s = height() / 40.0;
  const QColor text = theme.colors.onSurface;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Half a pixel in, so the 1 pixel outline, centred on its path, stays inside the widget.
  const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(QPen(ui::withOpacity(text, 0.08), 1));
  p.setBrush(ui::withOpacity(text, 0.09));
  p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
  const double pad = 3 * s;
  const double thumbWidth = 44 * s;
  // The thumb's travel. At 94 by 40 it is 94 - 6 - 44 = 44, so the thumb runs from x 3 to 47,
  // where the right segment begins.
  const double span = width() - 2 * pad - thumbWidth;
  const QRectF thumb(pad + span * thumb_.value(), pad, thumbWidth, height() - 2 * pad);
  const double r = thumb.height() / 2;
  // The soft shadow: black at 18 %, 1 down, blurred about 4.
  for (int i = 3; i >= 1; --i) {
    p.setPen(Qt::NoPen);
    // Each layer has alpha 15 and reaches 0.6 further out than the next, so the shadow is darkest
    // where the three overlap.
    p.setBrush(QColor(0, 0, 0, int(0.18 * 255 / 3)));
    p.drawRoundedRect(thumb.translated(0, 1 * s).adjusted(-i * 0.6, -i * 0.6, i * 0.6, i * 0.6), r + i * 0.6,
                      r + i * 0.6);
  }
  // The dark thumb is translucent and lets the shadow and track through; the white one covers
  // them.
  if (theme.dark) {
    p.setPen(QPen(QColor(255, 255, 255, int(0.24 * 255)), 1));
    p.setBrush(QColor(255, 255, 255, int(0.18 * 255)));
  } else {
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
  }
  p.drawRoundedRect(thumb, r, r);
}
