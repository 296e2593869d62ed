#pragma once
// The geometry shared by selectable page objects (images, text boxes): the
// grab squares of their corner handles, the corner under a pointer, and where
// their floating action bar goes. Logical pixels of the page view.
//
// Corners are numbered 0 top-left, 1 top-right, 2 bottom-right, 3 bottom-left.
#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtCore/QSizeF>
#include <optional>

namespace sketch_handles {

// Height of an object's action bar.
inline constexpr double kBarHeight = 48;

QPointF cornerOf(const QRectF& rect, int corner);
// A 48-pixel square around the corner: 34 outward from the object, 14 in.
QRectF sketchHandleGrab(const QRectF& rect, int corner);
// The corner whose grab square holds the point, the nearest when several do.
std::optional<int> sketchCornerAt(const QRectF& rect, QPointF point);
// The top-left of the object's bar: above it, else below it, else just inside
// its top, and always 4 from the view's edges where the view allows.
QPointF sketchBarOrigin(const QRectF& rect, QSizeF viewSize, double barWidth);

}  // namespace sketch_handles
