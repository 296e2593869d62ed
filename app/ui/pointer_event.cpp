/*
 * Maps a pointer's window position into a widget's own coordinates and picks slop distances by
 * device.
 */
#include "ui/pointer_event.h"

#include <QWidget>

namespace ui {

QPointF PointerEvent::localPosition(const QWidget* widget) const {
  if (!widget || !window) return position;
  return widget->mapFrom(window, position);
}

namespace gesture_settings {

// Only Mouse counts as precise: a Trackpad gets 18 here, like a finger.
double hitSlop(PointerDevice device) { return device == PointerDevice::Mouse ? kPreciseHitSlop : kTouchSlop; }
double panSlop(PointerDevice device) { return device == PointerDevice::Mouse ? kPrecisePanSlop : kPanSlop; }
double scaleSlop(PointerDevice device) {
  return device == PointerDevice::Mouse ? kPreciseScaleSlop : kScaleSlop;
}

}  // namespace gesture_settings
}  // namespace ui
