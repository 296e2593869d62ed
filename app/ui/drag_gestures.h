// Drags along one axis or in any direction (pan), accepted once the pointer has
// moved past the slop of its device.
#pragma once

#include <functional>
#include <optional>

#include "ui/gesture_recognizer.h"
#include "ui/velocity_tracker.h"

namespace ui {

struct DragStartDetails {
  QPointF globalPosition;
  PointerDevice device = PointerDevice::Mouse;
};

struct DragUpdateDetails {
  QPointF delta;  // on the recognizer's axis only
  QPointF globalPosition;
  double primaryDelta = 0;  // along the axis; 0 for pans
};

struct DragEndDetails {
  QPointF velocity;  // pixels per second; zero unless a fling
  double primaryVelocity = 0;
};

enum class DragAxis { Vertical, Horizontal, Pan };

enum class DragStartBehavior {
  Down,   // starts where the pointer went down and reports the slop's movement as the first update
  Start,  // starts where the slop was crossed
};

class DragGestureRecognizer : public GestureRecognizer {
 public:
  explicit DragGestureRecognizer(DragAxis axis);
  DragAxis axis() const { return axis_; }
  DragStartBehavior startBehavior = DragStartBehavior::Start;
  // How far a finger or pen moves along the axis before the drag is accepted; none: the device's slop.
  std::optional<double> touchSlop;

  std::function<void(const PointerEvent&)> onDown;
  std::function<void(const DragStartDetails&)> onStart;
  std::function<void(const DragUpdateDetails&)> onUpdate;
  std::function<void(const DragEndDetails&)> onEnd;
  std::function<void()> onCancel;

  void acceptGesture(int pointer) override;
  void rejectGesture(int pointer) override;

 protected:
  void addAllowedPointer(const PointerEvent& down) override;
  void handleEvent(const PointerEvent& event) override;
  void didStopTrackingLastPointer(int pointer) override;
  virtual bool hasSufficientGlobalDistanceToAccept(PointerDevice device, QPointF delta) const;
  // The slop of the device: touchSlop for a finger or pen when set.
  double slopFor(PointerDevice device) const;
  QPointF pendingOffset() const { return pending_; }

 private:
  enum class State { Ready, Possible, Accepted };
  QPointF onAxis(QPointF delta) const;
  void giveUpPointer(int pointer);
  void sendUpdate(QPointF delta, QPointF globalPosition);

  DragAxis axis_;
  State state_ = State::Ready;
  QPointF initialPosition_;
  QPointF lastPosition_;
  QPointF pending_;
  PointerDevice device_ = PointerDevice::Mouse;
  int lastPointer_ = 0;
  std::set<int> acceptedPointers_;
  std::map<int, VelocityTracker> velocities_;
};

class VerticalDragGestureRecognizer : public DragGestureRecognizer {
 public:
  VerticalDragGestureRecognizer() : DragGestureRecognizer(DragAxis::Vertical) {}
};

class HorizontalDragGestureRecognizer : public DragGestureRecognizer {
 public:
  HorizontalDragGestureRecognizer() : DragGestureRecognizer(DragAxis::Horizontal) {}
};

class PanGestureRecognizer : public DragGestureRecognizer {
 public:
  PanGestureRecognizer() : DragGestureRecognizer(DragAxis::Pan) {}
};

// A horizontal drag that only wins when the movement is clearly horizontal: it
// gives up as soon as the vertical travel passes the slop while the horizontal
// travel is under one and a half times the vertical.
class DominantHorizontalDrag : public HorizontalDragGestureRecognizer {
 public:
  void acceptGesture(int pointer) override;

 protected:
  void addAllowedPointer(const PointerEvent& down) override;
  void handleEvent(const PointerEvent& event) override;
  bool hasSufficientGlobalDistanceToAccept(PointerDevice device, QPointF delta) const override;
  // Whether the travel since the pointer went down gives the drag up, with the device's slop.
  virtual bool givesUp(QPointF travel, double slop) const;

 private:
  std::optional<QPointF> travel_;
};

}  // namespace ui
