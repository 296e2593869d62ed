/*
 * Derives handle squares, the corner hit and the bar's place from the object's rectangle alone,
 * keeping no state. sketchCornerAt tests the very squares sketchHandleGrab returns.
 */
#include "screens/sketch/sketch_handles.h"

#include <algorithm>

namespace {

// kOutward and kInward must add up to kGrab, or the squares no longer reach equally far on all
// corners.
constexpr double kGrab = 48;
constexpr double kOutward = 34;
constexpr double kInward = 14;
constexpr double kBarGap = 15;
constexpr double kViewMargin = 4;

}  // namespace

namespace sketch_handles {

QPointF cornerOf(const QRectF& rect, int corner) {
  switch (corner) {
    case 0:
      return rect.topLeft();
    case 1:
      return rect.topRight();
    case 2:
      return rect.bottomRight();
    default:
      return rect.bottomLeft();
  }
}

// A corner 0 at (100, 100) gives 66 to 114 on both axes; a corner 2 there gives 86 to 134.
QRectF sketchHandleGrab(const QRectF& rect, int corner) {
  const QPointF c = cornerOf(rect, corner);
  const double left = corner == 0 || corner == 3 ? c.x() - kOutward : c.x() - kInward;
  const double top = corner == 0 || corner == 1 ? c.y() - kOutward : c.y() - kInward;
  return QRectF(left, top, kGrab, kGrab);
}

// Squares overlap once a side is under 28, twice the inward reach. Squared distance then decides,
// and a tie goes to the lower corner number.
std::optional<int> sketchCornerAt(const QRectF& rect, QPointF point) {
  std::optional<int> best;
  double bestDistance = 0;
  for (int corner = 0; corner < 4; ++corner) {
    const QRectF grab = sketchHandleGrab(rect, corner);
    if (point.x() < grab.left() || point.x() >= grab.right() || point.y() < grab.top() ||
        point.y() >= grab.bottom())
      continue;
    const QPointF d = point - cornerOf(rect, corner);
    const double distance = QPointF::dotProduct(d, d);
    if (!best || distance < bestDistance) {
      best = corner;
      bestDistance = distance;
    }
  }
  return best;
}

// In a view 600 high, a top of 50 gives -13 above, so the bar goes below; with a bottom of 560 it
// would end at 623, past 596, and lands at 65 inside. The inner max keeps clamp's upper bound from
// falling under its lower one, which is undefined.
QPointF sketchBarOrigin(const QRectF& rect, QSizeF viewSize, double barWidth) {
  double y = rect.top() - kBarGap - kBarHeight;
  if (y < kViewMargin) {
    y = rect.bottom() + kBarGap;
    if (y + kBarHeight > viewSize.height() - kViewMargin)
      y = std::clamp(rect.top() + kBarGap, kViewMargin,
                     std::max(kViewMargin, viewSize.height() - kBarHeight - kViewMargin));
  }
  const double x = std::clamp(rect.center().x() - barWidth / 2, kViewMargin,
                              std::max(kViewMargin, viewSize.width() - barWidth - kViewMargin));
  return {x, y};
}

}  // namespace sketch_handles
