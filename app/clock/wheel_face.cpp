/*
 * Shows hours and minutes as two endless drums and turns drags, flings and scrolls into new times.
 * A drum's position_ counts items without bound, and reduceItem folds it into an item when a label
 * or selection is needed. Drags and the settle animation both run through moveTo, which reports a
 * newly selected item; WheelFace merges that item into time_ and calls onChanged_. The owner
 * answers with setInputs, which stores the time and turns the drums that do not show it yet.
 */
#include "clock/wheel_face.h"

#include <QtGui/QPainter>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/ascii.h"
#include "ui/curves.h"
#include "ui/drag_gestures.h"
#include "ui/pointer_router.h"
#include "ui/theme.h"

namespace {

constexpr double kWheelFace = 280;
// The drum's diameter over the view's height: 280 high gives a radius of 175.
constexpr double kDiameterRatio = 1.25;
constexpr double kDimmed = 0.45;
// One notch of a mouse wheel, as the pointer router reports it.
constexpr double kWheelNotchPixels = 60;
// How far a fling carries on, in seconds of its release speed.
constexpr double kFlingCarry = 0.2;

QFont digitFont(const QWidget* widget, double size) {
  ui::TextStyle style = ui::Theme::of(widget).text.headlineMedium;
  style.pixelSize = size;
  style.weight = 500;
  style.lineHeight = 1;
  style.letterSpacing = 0;
  QFont font = style.font();
  return font;
}

// The row's mask: clear at the edges, opaque from 34 % to 66 % of the height.
double maskAt(double fraction) {
  if (fraction < 0.34) return std::max(0.0, fraction / 0.34);
  if (fraction > 0.66) return std::max(0.0, (1 - fraction) / 0.34);
  return 1;
}

}  // namespace

WheelDrum::WheelDrum(int count, std::function<QString(int)> label, int initialItem, double offAxis,
                     std::function<void(int)> onSelected, QWidget* parent)
    : ui::View(parent),
      count_(count),
      label_(std::move(label)),
      offAxis_(offAxis),
      onSelected_(std::move(onSelected)),
      position_(initialItem),
      selected_(initialItem) {
  keep(settle_.listen([this] {
    moveTo(settleFrom_ + (settleTarget_ - settleFrom_) * ui::curves::easeOutCubic(settle_.value()));
  }));
  auto* detector = new ui::GestureDetector(this);
  // Every device may drag a drum, the mouse included.
  auto* drag = detector->add(std::make_unique<ui::DragGestureRecognizer>(ui::DragAxis::Vertical));
  // A grabbed drum must stop settling, or the animation would keep moving it under the pointer.
  drag->onStart = [this](const ui::DragStartDetails&) { settle_.stop(); };
  drag->onUpdate = [this](const ui::DragUpdateDetails& d) {
    moveTo(position_ - d.primaryDelta / (kExtent * scale()));
  };
  drag->onEnd = [this](const ui::DragEndDetails& d) {
    // At scale 1 a release at 480 pixels a second upwards carries 480 * 0.2 / 48 = 2 items
    // further, then rounds to a whole one.
    settleTo(std::round(position_ - d.primaryVelocity * kFlingCarry / (kExtent * scale())));
  };
  drag->onCancel = [this] { settleTo(std::round(position_)); };
  detector->onScroll = [this](const ui::PointerEvent& e) {
    const double per = e.device == ui::PointerDevice::Mouse ? kWheelNotchPixels : kExtent * scale();
    wheelRest_ += e.scrollDelta.y() / per;
    const int items = int(std::trunc(wheelRest_));
    wheelRest_ -= items;
    if (items != 0) step(items);
    return true;
  };
}

void WheelDrum::moveTo(double position) {
  position_ = position;
  const int selected = int(std::lround(position));
  if (selected != selected_) {
    // Stored before the callback: an owner that answers with setInputs at once gets to showItem,
    // which finds the item already shown and leaves the running settle alone.
    selected_ = selected;
    if (onSelected_) onSelected_(selectedItem());
  }
  update();
}

void WheelDrum::settleTo(double target) {
  settleFrom_ = position_;
  settleTarget_ = target;
  if (settleFrom_ == settleTarget_) return;
  settle_.forward(0);
}

void WheelDrum::step(int items) {
  // While the drum settles, steps add to its target, not to the position in between: a second step
  // from 5 on the way to 6 aims at 7. It must be read before the stop.
  const double base = settle_.isAnimating() ? settleTarget_ : std::round(position_);
  settle_.stop();
  settleTo(base + items);
}

void WheelDrum::showItem(int item) {
  if (selectedItem() == item) return;
  int d = clock_rules::reduceItem(item - selectedItem(), count_);
  // Takes the shorter way round. Of 60 minutes, 58 to 2 gives 4 and turns to index 62; 5 to 50
  // gives 45, which becomes -15 and index -10.
  if (d > count_ / 2) d -= count_;
  settle_.stop();
  // Set straight, without moveTo: the time came from the owner, so onSelected_ is not called.
  selected_ += d;
  position_ = selected_;
  update();
}

void WheelDrum::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  const double s = scale();
  const double extent = kExtent * s;
  const double radius = height() * kDiameterRatio / 2;
  const QColor text = ui::Theme::of(this).colors.onSurface;
  p.setFont(digitFont(this, 28 * s));
  // Rows up to a quarter turn each way, plus one for the rounding. With radius 175 that is 274.9 /
  // 48, rounded up to 6, plus 1.
  const int reach = int(std::ceil(radius * std::numbers::pi / 2 / extent)) + 1;
  const int centre = int(std::lround(position_));
  for (int index = centre - reach; index <= centre + reach; ++index) {
    // Items lie one extent apart along the drum's rim, so the distance over the radius is the
    // angle from the middle; sine gives the height, cosine the foreshortening.
    const double theta = (index - position_) * extent / radius;
    if (std::abs(theta) >= std::numbers::pi / 2) continue;
    const double y = height() / 2.0 + radius * std::sin(theta);
    const double squash = std::cos(theta);
    const double opacity = (index == selected_ ? 1.0 : kDimmed) * maskAt(y / height());
    if (opacity <= 0) continue;
    p.save();
    // The drums lean away from each other by their off-axis fraction.
    p.translate(width() / 2.0 + offAxis_ * width() * (1 - squash), y);
    p.scale(1, squash);
    p.setPen(ui::withOpacity(text, opacity));
    p.drawText(QRectF(-width() / 2.0, -extent / 2, width(), extent), Qt::AlignCenter, labelAt(index));
    p.restore();
  }
}

WheelFace::WheelFace(QTime time, bool h24, std::function<void(QTime)> onChanged, QWidget* parent)
    : ui::View(parent), time_(time), h24_(h24), onChanged_(std::move(onChanged)) {
  setObjectName(QStringLiteral("wheel"));
  hours_ = new WheelDrum(
      clock_rules::hourItemCount(h24), [h24](int i) { return clock_rules::hourItemLabel(i, h24); },
      clock_rules::hourItemOf(time, h24), -0.3,
      [this](int item) {
        if (onChanged_) onChanged_(clock_rules::withHourItem(time_, item, h24_));
      },
      this);
  hours_->setObjectName(QStringLiteral("hours"));
  minutes_ = new WheelDrum(
      60, [](int i) { return ascii::twoDigits(i); }, time.minute(), 0.3,
      [this](int item) {
        if (onChanged_) onChanged_(clock_rules::withMinuteItem(time_, item));
      },
      this);
  minutes_->setObjectName(QStringLiteral("minutes"));
}

void WheelFace::setInputs(QTime time, bool h24) {
  time_ = time;
  h24_ = h24;
  hours_->showItem(clock_rules::hourItemOf(time, h24));
  minutes_->showItem(time.minute());
}

void WheelFace::layoutChildren() {
  const double s = std::min(width(), height()) / kWheelFace;
  const double row = (2 * WheelDrum::kWidth + 24) * s;
  const double left = (width() - row) / 2;
  const double top = (height() - kWheelFace * s) / 2;
  hours_->setGeometry(QRectF(left, top, WheelDrum::kWidth * s, kWheelFace * s).toRect());
  minutes_->setGeometry(
      QRectF(left + (WheelDrum::kWidth + 24) * s, top, WheelDrum::kWidth * s, kWheelFace * s).toRect());
}

void WheelFace::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double s = std::min(width(), height()) / kWheelFace;
  const QColor text = ui::Theme::of(this).colors.onSurface;
  const QPointF c(width() / 2.0, height() / 2.0);
  p.setPen(Qt::NoPen);
  p.setBrush(ui::withOpacity(text, 0.08));
  // The band is as high as one item, 48, and lies behind the drums, which are children painted
  // later.
  p.drawRoundedRect(QRectF(c - QPointF(112 * s, 24 * s), QSizeF(224 * s, 48 * s)), 14 * s, 14 * s);
  p.setPen(text);
  p.setFont(digitFont(this, 28 * s));
  p.drawText(QRectF(c - QPointF(12 * s, 24 * s), QSizeF(24 * s, 48 * s)), Qt::AlignCenter,
             QStringLiteral(":"));
}
