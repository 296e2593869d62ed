/*
 * Makes a panel grow out of the place last tapped, and tells a held press from a drag. LastTap
 * records each press through a global pointer route, and PopOutEffect takes the recent one when it
 * is created. After the next frame begin() turns it into an origin on the panel and starts the
 * controller, whose value drives scale, opacity and painted bounds. PopOut starts the effect when
 * it is shown; HoldDragGate works on its own.
 */
#include "kit/pop_out.h"

#include <QEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <cmath>

#include "base/clock.h"
#include "base/service_resets.h"
#include "platform/haptics_io.h"
#include "ui/frame_scheduler.h"
#include "ui/pointer_router.h"

bool LastTap::installed_ = false;
std::optional<QPointF> LastTap::position_;
// Half the minimum reads as long ago, yet subtracting it from a clock reading does not overflow.
qint64 LastTap::timeUs_ = std::numeric_limits<qint64>::min() / 2;
Subscription LastTap::route_;

void LastTap::install() {
  if (installed_) return;
  installed_ = true;
  route_ = ui::PointerRouter::addGlobalRoute([](const ui::PointerEvent& e) {
    if (!e.isDownLike()) return;
    position_ = e.globalPosition;
    timeUs_ = Clock::monotonicUs();
  });
}

std::optional<QPointF> LastTap::recent() {
  if (!position_ || Clock::monotonicUs() - timeUs_ >= kRecentUs) return std::nullopt;
  return position_;
}

void LastTap::resetForTests() {
  route_ = {};
  installed_ = false;
  position_.reset();
  timeUs_ = std::numeric_limits<qint64>::min() / 2;
}

bool PopOutEffect::animationsDisabled = false;

PopOutEffect* PopOutEffect::grow(QWidget* panel) {
  auto* effect = new PopOutEffect(panel);
  panel->setGraphicsEffect(effect);
  return effect;
}

// The tap is read here rather than in begin(), so the wait for a frame cannot make it too old.
PopOutEffect::PopOutEffect(QWidget* panel) : QGraphicsEffect(panel), panel_(panel), tap_(LastTap::recent()) {
  tick_ = controller_.listen([this] { update(); });
  // Grown: the panel is drawn as it is, with no offscreen pass.
  status_ = controller_.listenStatus([this](ui::AnimationStatus status) {
    if (status == ui::AnimationStatus::Completed) setEnabled(false);
  });
  // After the first frame, once the panel has its size.
  QPointer<PopOutEffect> guard(this);
  ui::FrameScheduler::addPostFrameCallback([guard](qint64) {
    if (guard) guard->begin();
  });
  ui::FrameScheduler::scheduleFrame();
}

double PopOutEffect::scale() const {
  static const ui::Curve curve = ui::curves::cubic(0.3, 1.28, 0.6, 1.0);
  // The curve rises past 1 before it settles: at 1.025 the scale is 0.04 + 0.96 × 1.025 = 1.024.
  return 0.04 + (1 - 0.04) * curve(controller_.value());
}

double PopOutEffect::opacity() const {
  static const ui::Curve curve = ui::curves::interval(0, 0.45, ui::curves::easeOut);
  return curve(controller_.value());
}

void PopOutEffect::begin() {
  if (!panel_) return;
  if (animationsDisabled) {
    controller_.setValue(1);
    return;
  }
  if (tap_ && panel_->width() > 0 && panel_->height() > 0) {
    const QPointF local = panel_->mapFromGlobal(*tap_);
    // Maps the panel to −1…1 on each axis: a tap 50 px into a width of 200 gives −0.5, which
    // pivot() turns back into 50. A tap outside the panel gives a value beyond that range.
    origin_ = QPointF(2 * local.x() / panel_->width() - 1, 2 * local.y() / panel_->height() - 1);
  }
  controller_.forward();
}

QPointF PopOutEffect::pivot() const {
  if (!panel_) return {};
  return {(origin_.x() + 1) / 2 * panel_->width(), (origin_.y() + 1) / 2 * panel_->height()};
}

QRectF PopOutEffect::boundingRectFor(const QRectF& rect) const {
  // The overshoot draws the panel a little past its box, away from the pivot.
  const double s = std::max(1.0, scale());
  const QPointF c = pivot();
  const QRectF grownRect(c + (rect.topLeft() - c) * s, c + (rect.bottomRight() - c) * s);
  return rect.united(grownRect.normalized());
}

void PopOutEffect::draw(QPainter* painter) {
  if (controller_.value() <= 0) return;  // not begun: nothing shows yet
  QPoint offset;
  const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset);
  const double s = scale();
  const QPointF c = pivot();
  painter->save();
  painter->setOpacity(painter->opacity() * opacity());
  painter->setRenderHint(QPainter::SmoothPixmapTransform);
  // Moving the pivot to the origin and back around the scaling keeps that point fixed while the
  // panel grows.
  painter->translate(c);
  painter->scale(s, s);
  painter->translate(-c);
  painter->drawPixmap(offset, pixmap);
  painter->restore();
}

PopOut::PopOut(QWidget* child, QWidget* parent) : View(parent), child_(child) { child_->setParent(this); }

void PopOut::layoutChildren() { child_->setGeometry(rect()); }

bool PopOut::event(QEvent* e) {
  // Once effect_ is set, later shows do not start the growth again.
  if (e->type() == QEvent::Show && !effect_) effect_ = PopOutEffect::grow(child_);
  return View::event(e);
}

void HoldDragGate::start() {
  travel_ = QPointF();
  moved_ = false;
  haptics_io::pressHaptic();
}

void HoldDragGate::move(QPointF delta) {
  if (moved_) return;
  // Steps add up as a vector, so movement back and forth cancels out; once past the threshold,
  // moved_ holds until start().
  travel_ += delta;
  if (std::hypot(travel_.x(), travel_.y()) > kThreshold) moved_ = true;
}

namespace {
[[maybe_unused]] const bool joinedLastTapResets = ServiceResets::join("LastTap", &LastTap::resetForTests);
[[maybe_unused]] const bool joinedPopOutResets =
    ServiceResets::join("PopOutEffect", [] { PopOutEffect::animationsDisabled = false; });
}  // namespace
