// Pinch to scale and twist to rotate with two or more pointers.
#pragma once

#include <functional>

#include "ui/gesture_recognizer.h"
#include "ui/velocity_tracker.h"

namespace ui {

struct ScaleStartDetails {
  QPointF focalPoint;  // global
  int pointerCount = 0;
};

struct ScaleUpdateDetails {
  QPointF focalPoint;
  QPointF focalPointDelta;
  double scale = 1;     // relative to the start of the gesture
  double rotation = 0;  // radians, relative to the start, between the first two pointers
  int pointerCount = 0;
};

struct ScaleEndDetails {
  QPointF velocity;
  int pointerCount = 0;
};

class ScaleGestureRecognizer : public GestureRecognizer {
 public:
  // Whether one pointer moving past the pan slop also counts; off, a single
  // finger is left to drags.
  bool acceptsSinglePointerPan = false;

  std::function<void(const ScaleStartDetails&)> onStart;
  std::function<void(const ScaleUpdateDetails&)> onUpdate;
  std::function<void(const ScaleEndDetails&)> onEnd;

  void acceptGesture(int pointer) override;
  void rejectGesture(int pointer) override;

 protected:
  void addAllowedPointer(const PointerEvent& down) override;
  void handleEvent(const PointerEvent& event) override;
  void didStopTrackingLastPointer(int pointer) override;

 private:
  enum class State { Ready, Possible, Accepted };
  void measure();
  void foldIntoBase();
  void rebaseline();
  double currentAngle() const;
  bool shouldAccept() const;

  State state_ = State::Ready;
  PointerDevice device_ = PointerDevice::Touch;
  std::map<int, QPointF> positions_;
  std::map<int, VelocityTracker> velocities_;
  QPointF focal_, initialFocal_, lastFocal_;
  double span_ = 0, initialSpan_ = 0;
  double angle_ = 0, initialAngle_ = 0;
  // What earlier pointer configurations of this gesture contributed.
  double baseScale_ = 1, baseRotation_ = 0;
};

}  // namespace ui
