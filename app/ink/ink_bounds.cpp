/*
 * Computes stroke bounds and tests whether a point touches a stroke. A hit test first rejects
 * points outside the cached bounds grown by the tolerance, then measures the distance to the
 * outline's segments one by one. The cache belongs to the thread, so it needs no lock, and an
 * entry counts only while its key still matches the stroke.
 */
#include "ink/ink_bounds.h"

#include <algorithm>
#include <cmath>

#include "ink/ink_paint.h"
#include "ink/ink_stroke_cache.h"

namespace {

struct BoundsEntry {
  ink::StrokeShapeKey key;
  QRectF bounds;
};

// One per thread: covers are painted on worker threads too.
ink::StrokeCache<BoundsEntry>& boundsCache() {
  thread_local ink::StrokeCache<BoundsEntry> cache;
  return cache;
}

// A shape's outline, or the points themselves.
QList<QPointF> outlineOf(const InkStroke& stroke) {
  // A shape is defined by its first two points; with fewer it is treated as plain points.
  if (stroke.shape && stroke.pts.size() >= 2)
    return ink::shapeOutline(*stroke.shape, stroke.pts[0], stroke.pts[1]);
  return stroke.pts;
}

QRectF computeBounds(const InkStroke& stroke) {
  const QList<QPointF> outline = outlineOf(stroke);
  double left = outline[0].x(), right = left, top = outline[0].y(), bottom = top;
  // Written so that a NaN coordinate leaves the running value as it is.
  for (const QPointF& p : outline) {
    if (p.x() < left) left = p.x();
    if (p.x() > right) right = p.x();
    if (p.y() < top) top = p.y();
    if (p.y() > bottom) bottom = p.y();
  }
  // The ink reaches half a width from the line, so growing by the full width keeps the quick
  // rejection in strokeHit from losing real hits. A level line at y 0.2 with width 0.004 spans
  // 0.196 to 0.204.
  const double grow = stroke.width;
  return QRectF(QPointF(left - grow, top - grow), QPointF(right + grow, bottom + grow));
}

// Left and top inclusive, right and bottom exclusive.
bool inside(const QRectF& rect, QPointF p) {
  return p.x() >= rect.left() && p.x() < rect.right() && p.y() >= rect.top() && p.y() < rect.bottom();
}

}  // namespace

namespace ink {

QRectF strokeBounds(const InkStrokePtr& stroke) {
  if (!stroke || stroke->pts.isEmpty()) return {};
  auto& cache = boundsCache();
  if (const BoundsEntry* hit = cache.find(stroke); hit && hit->key.matches(*stroke)) return hit->bounds;
  const QRectF bounds = computeBounds(*stroke);
  cache.store(stroke) = {ink::StrokeShapeKey::of(*stroke), bounds};
  return bounds;
}

bool strokeHit(const InkStrokePtr& stroke, QPointF point, double tolerance) {
  if (!stroke || stroke->pts.isEmpty()) return false;
  const QRectF reachable = strokeBounds(stroke).adjusted(-tolerance, -tolerance, tolerance, tolerance);
  if (!inside(reachable, point)) return false;
  const QList<QPointF> outline = outlineOf(*stroke);
  const double reach = tolerance + stroke->width / 2;
  // A single point forms no segment, so the loop below would miss it.
  if (outline.size() == 1) return std::hypot(point.x() - outline[0].x(), point.y() - outline[0].y()) <= reach;
  for (qsizetype i = 1; i < outline.size(); ++i)
    if (distToSegment(point, outline[i - 1], outline[i]) <= reach) return true;
  return false;
}

double distToSegment(QPointF p, QPointF a, QPointF b) {
  const QPointF d = b - a;
  const double lengthSquared = QPointF::dotProduct(d, d);
  QPointF nearest = a;
  // Guards the division for segments shorter than 0.000001. The clamp keeps the nearest point on
  // the segment: for a (0, 0), b (2, 0) and p (3, 1) the ratio 6 / 4 becomes 1, so b is nearest.
  if (lengthSquared >= 1e-12)
    nearest = a + std::clamp(QPointF::dotProduct(p - a, d) / lengthSquared, 0.0, 1.0) * d;
  return std::hypot(p.x() - nearest.x(), p.y() - nearest.y());
}

// A zero rectangle counts as the point (0, 0) and pulls the box there; it is not skipped as empty.
QRectF unite(const QRectF& a, const QRectF& b) {
  return QRectF(QPointF(std::min(a.left(), b.left()), std::min(a.top(), b.top())),
                QPointF(std::max(a.right(), b.right()), std::max(a.bottom(), b.bottom())));
}

}  // namespace ink
