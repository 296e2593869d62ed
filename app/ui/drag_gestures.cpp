/*
 * Turns pointer events into drag callbacks: down, then either cancel, or start, updates and end.
 * Movement is summed until it passes the slop, which makes the recognizer claim its pointers in
 * the gesture arena; the arena's answer, not the claim itself, starts the drag. The state returns
 * to Ready once the last tracked pointer is gone, and that step also decides between cancel and
 * end. The dominant horizontal variant keeps its own travel sum beside this and rejects itself
 * when the movement turns out too vertical.
 */
#include "ui/drag_gestures.h"

#include <QLineF>
#include <algorithm>
#include <cmath>

namespace ui {
namespace {

// The dominant-drag ratio of horizontal to vertical travel.
constexpr double kDominance = 1.5;

double length(QPointF p) { return std::hypot(p.x(), p.y()); }

}  // namespace

DragGestureRecognizer::DragGestureRecognizer(DragAxis axis) : axis_(axis) {}

QPointF DragGestureRecognizer::onAxis(QPointF delta) const {
  switch (axis_) {
    case DragAxis::Vertical:
      return {0, delta.y()};
    case DragAxis::Horizontal:
      return {delta.x(), 0};
    case DragAxis::Pan:
      return delta;
  }
  return delta;
}

void DragGestureRecognizer::addAllowedPointer(const PointerEvent& down) {
  startTrackingPointer(down.pointer);
  velocities_[down.pointer].addPosition(down.timeMs, down.globalPosition);
  lastPointer_ = down.pointer;
  // Only the first pointer sets the start position and calls onDown. One that joins a running drag
  // is claimed at once, so it goes on feeding the same drag.
  if (state_ == State::Ready) {
    state_ = State::Possible;
    initialPosition_ = down.globalPosition;
    lastPosition_ = down.globalPosition;
    pending_ = {};
    device_ = down.device;
    if (onDown) onDown(down);
  } else if (state_ == State::Accepted) {
    resolvePointer(down.pointer, GestureDisposition::Accepted);
  }
}

double DragGestureRecognizer::slopFor(PointerDevice device) const {
  return touchSlop && device != PointerDevice::Mouse ? *touchSlop : gesture_settings::hitSlop(device);
}

bool DragGestureRecognizer::hasSufficientGlobalDistanceToAccept(PointerDevice device, QPointF delta) const {
  switch (axis_) {
    case DragAxis::Vertical:
      return std::abs(delta.y()) > slopFor(device);
    case DragAxis::Horizontal:
      return std::abs(delta.x()) > slopFor(device);
    case DragAxis::Pan:
      // Pans measure the straight-line distance against the pan slop; touchSlop has no effect on
      // them.
      return length(delta) > gesture_settings::panSlop(device);
  }
  return false;
}

void DragGestureRecognizer::handleEvent(const PointerEvent& event) {
  if (event.phase == PointerPhase::Move) {
    velocities_[event.pointer].addPosition(event.timeMs, event.globalPosition);
    lastPointer_ = event.pointer;
    // Recorded before the claim below, because acceptGesture can run inside resolve and reads this
    // position for its first update.
    lastPosition_ = event.globalPosition;
    if (state_ == State::Accepted) {
      sendUpdate(event.delta, event.globalPosition);
    } else {
      // The deltas are signed, so movement back towards the start cancels out: 10 right and then
      // 10 left leaves nothing towards the slop.
      pending_ += event.delta;
      if (hasSufficientGlobalDistanceToAccept(event.device, pending_)) resolve(GestureDisposition::Accepted);
    }
  }
  if (event.isEnd()) giveUpPointer(event.pointer);
}

void DragGestureRecognizer::sendUpdate(QPointF delta, QPointF globalPosition) {
  const QPointF d = onAxis(delta);
  // Movement wholly across the axis is dropped here, so a horizontal drag sends no update for a
  // purely vertical move.
  if (d.isNull() || !onUpdate) return;
  const double primary = axis_ == DragAxis::Vertical ? d.y() : axis_ == DragAxis::Horizontal ? d.x() : 0;
  onUpdate({d, globalPosition, primary});
}

void DragGestureRecognizer::acceptGesture(int pointer) {
  acceptedPointers_.insert(pointer);
  // A further pointer won during the drag is only recorded; onStart must not run twice.
  if (state_ == State::Accepted) return;
  state_ = State::Accepted;
  const QPointF delta = pending_;
  // Cleared before the callbacks run. For a down at x = 100 and 20 pixels of pending movement,
  // Start reports a start at 120, while Down reports 100 followed by an update of 20.
  pending_ = {};
  if (startBehavior == DragStartBehavior::Start) {
    if (onStart) onStart({initialPosition_ + delta, device_});
  } else {
    if (onStart) onStart({initialPosition_, device_});
    sendUpdate(delta, lastPosition_);
  }
}

void DragGestureRecognizer::rejectGesture(int pointer) { giveUpPointer(pointer); }

void DragGestureRecognizer::giveUpPointer(int pointer) {
  // A pointer that was never won must leave its arena so that the others can win. The rejection
  // calls back into this method through rejectGesture, and that ends there because resolvePointer
  // has already removed the entry and does nothing the second time.
  if (!acceptedPointers_.erase(pointer)) resolvePointer(pointer, GestureDisposition::Rejected);
  stopTrackingPointer(pointer);
}

void DragGestureRecognizer::didStopTrackingLastPointer(int pointer) {
  // The state is reset first, so callbacks that run from here already find the recognizer Ready.
  const State was = std::exchange(state_, State::Ready);
  if (was == State::Possible) {
    resolve(GestureDisposition::Rejected);
    if (onCancel) onCancel();
  } else if (was == State::Accepted) {
    // Only the pointer that ended last determines the fling. Its speed is measured on the drag's
    // axis; below the minimum it becomes zero, and above the maximum the vector is scaled down,
    // which keeps its direction.
    QPointF velocity = onAxis(velocities_[pointer].velocity(Clock::monotonicMs()));
    const double speed = length(velocity);
    if (speed < gesture_settings::kMinFlingVelocity)
      velocity = {};
    else if (speed > gesture_settings::kMaxFlingVelocity)
      velocity *= gesture_settings::kMaxFlingVelocity / speed;
    const double primary = axis_ == DragAxis::Vertical     ? velocity.y()
                           : axis_ == DragAxis::Horizontal ? velocity.x()
                                                           : 0;
    if (onEnd) onEnd({velocity, primary});
  }
  velocities_.clear();
  acceptedPointers_.clear();
}

void DominantHorizontalDrag::addAllowedPointer(const PointerEvent& down) {
  travel_ = QPointF();
  HorizontalDragGestureRecognizer::addAllowedPointer(down);
}

void DominantHorizontalDrag::handleEvent(const PointerEvent& event) {
  // The travel is present only while the direction is undecided; once the drag is accepted or
  // given up, it is empty and this check is skipped.
  if (event.phase == PointerPhase::Move && travel_) {
    *travel_ += event.delta;
    if (givesUp(*travel_, slopFor(event.device))) {
      travel_.reset();
      resolve(GestureDisposition::Rejected);
      // The rejection has already ended the tracking, so the base class must not process this move
      // as well.
      return;
    }
  }
  HorizontalDragGestureRecognizer::handleEvent(event);
}

bool DominantHorizontalDrag::givesUp(QPointF travel, double slop) const {
  // With a slop of 18, travel of (20, 20) gives up because 20 < 30, while (40, 20) carries on.
  return std::abs(travel.y()) > slop && std::abs(travel.x()) < kDominance * std::abs(travel.y());
}

bool DominantHorizontalDrag::hasSufficientGlobalDistanceToAccept(PointerDevice device, QPointF delta) const {
  if (!travel_) return false;
  // Too little horizontal dominance only delays acceptance here; giving up also needs the vertical
  // travel to pass the slop.
  if (std::abs(travel_->x()) < kDominance * std::abs(travel_->y())) return false;
  return HorizontalDragGestureRecognizer::hasSufficientGlobalDistanceToAccept(device, delta);
}

void DominantHorizontalDrag::acceptGesture(int pointer) {
  travel_.reset();
  HorizontalDragGestureRecognizer::acceptGesture(pointer);
}

}  // namespace ui
