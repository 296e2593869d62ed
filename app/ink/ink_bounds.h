#pragma once
// Quick geometry of one stroke, asked many times per frame while drawing,
// erasing and selecting: its bounding rectangle and whether a point touches
// it. Everything is in the stroke's page-width units; callers divide pixel
// tolerances by the page width.
#include <QtCore/QPointF>
#include <QtCore/QRectF>

#include "ink/ink.h"

namespace ink {

// The outline's extent grown on every side by the stroke's full width; the
// zero rectangle for a stroke without points. Cached per stroke object for as
// long as it lives, and recomputed when a live stroke gains or changes its
// first or last point.
QRectF strokeBounds(const InkStrokePtr& stroke);
// Whether point lies within tolerance of the stroke's line (its outline for a
// shape). A point on the right or bottom edge of the grown bounds misses.
bool strokeHit(const InkStrokePtr& stroke, QPointF point, double tolerance);
// Distance from p to the segment a-b; to a when the segment has no length.
double distToSegment(QPointF p, QPointF a, QPointF b);
// The box around both, also for boxes of no width or height, which QRectF::united passes over.
QRectF unite(const QRectF& a, const QRectF& b);

}  // namespace ink
