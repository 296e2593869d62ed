/*
 * Turns the moves of several pointers into one running scale, rotation and focal point. When a
 * pointer joins or lifts, what was reached so far is folded into a base and the current
 * measurements become the new zero, so the reported values do not jump. The state leaves Ready
 * with the first pointer, becomes Accepted in acceptGesture(), and returns to Ready after the last
 * pointer. Until then moves are only measured against the slops.
 */
#include "ui/scale_gesture.h"

#include <QLineF>
#include <cmath>

namespace ui {
namespace {

// The turn from `from` to `to` the short way round, in (-pi, pi].
double turn(double from, double to) {
  // The remainder lies in [-pi, pi], so crossing the seam of atan2 gives no jump: from 3.0 to -3.0
  // is about 0.28, not -6.
  double d = std::remainder(to - from, 2 * M_PI);
  return d <= -M_PI ? d + 2 * M_PI : d;
}

}  // namespace

void ScaleGestureRecognizer::addAllowedPointer(const PointerEvent& down) {
  startTrackingPointer(down.pointer);
  if (state_ == State::Ready) {
    state_ = State::Possible;
    device_ = down.device;
    baseScale_ = 1;
    baseRotation_ = 0;
  }
  // A new pointer changes the span and focal point, not the reported scale.
  foldIntoBase();
  // Stored only after the fold, which pairs the pointer count with the span and angle measured for
  // the old set.
  positions_[down.pointer] = down.globalPosition;
  velocities_[down.pointer].addPosition(down.timeMs, down.globalPosition);
  if (state_ == State::Accepted) resolvePointer(down.pointer, GestureDisposition::Accepted);
  measure();
  rebaseline();
}

// Needs a rebaseline() afterwards, or the same change counts twice. A span grown from 50 to 75
// makes the base 1.5; the live ratio then restarts at 1 and the reported scale stays 1.5.
void ScaleGestureRecognizer::foldIntoBase() {
  if (state_ != State::Accepted) return;
  if (positions_.size() >= 2 && initialSpan_ > 0) baseScale_ *= span_ / initialSpan_;
  if (positions_.size() >= 2) baseRotation_ += turn(initialAngle_, angle_);
}

// The span is the mean distance to the focal point: two pointers 200 apart give 100. With no
// pointers all three values are 0.
void ScaleGestureRecognizer::measure() {
  QPointF sum;
  for (const auto& [pointer, p] : positions_) sum += p;
  const int n = int(positions_.size());
  focal_ = n ? sum / n : QPointF();
  double deviation = 0;
  for (const auto& [pointer, p] : positions_) deviation += QLineF(focal_, p).length();
  span_ = n ? deviation / n : 0;
  angle_ = currentAngle();
}

// The map is ordered by pointer id, so the two lowest ids form the pair. Lifting one of them
// switches the pair, which is why the angle is rebaselined then.
double ScaleGestureRecognizer::currentAngle() const {
  if (positions_.size() < 2) return 0;
  auto it = positions_.begin();
  const QPointF a = it->second;
  const QPointF b = (++it)->second;
  return std::atan2(b.y() - a.y(), b.x() - a.x());
}

void ScaleGestureRecognizer::rebaseline() {
  initialFocal_ = focal_;
  lastFocal_ = focal_;
  initialSpan_ = span_;
  initialAngle_ = angle_;
}

// For the twist, a turn of 0.2 radians at a span of 100 is an arc of 20, compared with the same
// slop as a change of span.
bool ScaleGestureRecognizer::shouldAccept() const {
  const double focalMoved = QLineF(initialFocal_, focal_).length();
  if (positions_.size() < 2)
    return acceptsSinglePointerPan && focalMoved > gesture_settings::panSlop(device_);
  const double spanChange = std::abs(span_ - initialSpan_);
  // A twist whose arc at the span passes the scale slop counts like a pinch.
  const double twist = std::abs(turn(initialAngle_, angle_)) * span_;
  return spanChange > gesture_settings::scaleSlop(device_) || twist > gesture_settings::scaleSlop(device_) ||
         focalMoved > gesture_settings::panSlop(device_);
}

void ScaleGestureRecognizer::handleEvent(const PointerEvent& event) {
  if (event.phase == PointerPhase::Move && positions_.count(event.pointer)) {
    positions_[event.pointer] = event.globalPosition;
    velocities_[event.pointer].addPosition(event.timeMs, event.globalPosition);
    measure();
    if (state_ == State::Possible && shouldAccept()) resolve(GestureDisposition::Accepted);
    if (state_ == State::Accepted && onUpdate) {
      ScaleUpdateDetails d;
      d.focalPoint = focal_;
      d.focalPointDelta = focal_ - lastFocal_;
      d.scale = baseScale_ * (positions_.size() >= 2 && initialSpan_ > 0 ? span_ / initialSpan_ : 1);
      d.rotation = baseRotation_ + (positions_.size() >= 2 ? turn(initialAngle_, angle_) : 0);
      d.pointerCount = int(positions_.size());
      onUpdate(d);
    }
    lastFocal_ = focal_;
  }
  if (event.isEnd()) {
    const QPointF velocity = velocities_[event.pointer].velocity(event.timeMs);
    // Folded while the lifted pointer still counts; after the erase a pair would be down to one
    // pointer and its last change lost.
    if (positions_.count(event.pointer)) foldIntoBase();
    positions_.erase(event.pointer);
    measure();
    rebaseline();
    if (state_ == State::Accepted && positions_.empty() && onEnd) onEnd({velocity, 0});
    stopTrackingPointer(event.pointer);
  }
}

void ScaleGestureRecognizer::acceptGesture(int) {
  // Acceptance may come for several pointers, but only the first starts the gesture.
  if (state_ != State::Possible) return;
  state_ = State::Accepted;
  // The gesture starts at scale 1 where it was recognised.
  rebaseline();
  if (onStart) onStart({focal_, int(positions_.size())});
}

void ScaleGestureRecognizer::rejectGesture(int pointer) {
  positions_.erase(pointer);
  measure();
  rebaseline();
  stopTrackingPointer(pointer);
}

void ScaleGestureRecognizer::didStopTrackingLastPointer(int) {
  // A gesture still undecided when its last pointer goes gives up its claim, before the state that
  // tells so is reset.
  if (state_ == State::Possible) resolve(GestureDisposition::Rejected);
  state_ = State::Ready;
  positions_.clear();
  velocities_.clear();
}

}  // namespace ui
