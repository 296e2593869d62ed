// One stream of pointer events for mouse, touch, stylus and eraser input.
#pragma once

#include <QPointF>
#include <QtGlobal>
#include <vector>

class QWidget;

namespace ui {

enum class PointerDevice { Mouse, Touch, Stylus, Eraser, Trackpad };

enum class PointerPhase {
  Down,
  Move,  // while pressed
  Up,
  Cancel,
  Hover,   // moves with nothing pressed
  Scroll,  // a wheel or trackpad scroll; `scrollDelta` holds the amount
};

struct PointerEvent {
  PointerPhase phase = PointerPhase::Down;
  // Unique per press: each down starts a new id, which its moves and up share.
  int pointer = 0;
  PointerDevice device = PointerDevice::Mouse;
  // In the coordinates of `window`, the top-level widget that received it.
  QPointF position;
  QPointF delta;  // since the previous event of this pointer
  QPointF globalPosition;
  QPointF scrollDelta;  // pixels; positive y scrolls content up (towards its end)
  double pressure = 1;  // 0..1; 1 for devices without pressure
  double tiltX = 0;     // degrees
  double tiltY = 0;
  Qt::MouseButtons buttons;
  qint64 timeMs = 0;  // the clock's monotonic time when it arrived
  QWidget* window = nullptr;
  // Intermediate positions that the platform merged into this event, oldest first.
  std::vector<QPointF> coalesced;

  QPointF localPosition(const QWidget* widget) const;
  bool isDownLike() const { return phase == PointerPhase::Down; }
  bool isEnd() const { return phase == PointerPhase::Up || phase == PointerPhase::Cancel; }
};

namespace gesture_settings {

// Distances from the toolkit's gesture constants: a precise pointer (mouse)
// decides after 1 px, a finger or pen after 18.
inline constexpr double kTouchSlop = 18;
inline constexpr double kPanSlop = 36;
inline constexpr double kScaleSlop = 18;
inline constexpr double kPreciseHitSlop = 1;
inline constexpr double kPrecisePanSlop = 2;
inline constexpr double kPreciseScaleSlop = 1;
inline constexpr double kDoubleTapSlop = 100;
inline constexpr qint64 kDoubleTapTimeoutMs = 300;
inline constexpr qint64 kDoubleTapMinTimeMs = 40;
inline constexpr qint64 kLongPressTimeoutMs = 500;
inline constexpr qint64 kPressTimeoutMs = 100;
inline constexpr double kMinFlingVelocity = 50;
inline constexpr double kMaxFlingVelocity = 8000;

double hitSlop(PointerDevice device);
double panSlop(PointerDevice device);
double scaleSlop(PointerDevice device);

}  // namespace gesture_settings
}  // namespace ui
