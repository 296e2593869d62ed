/*
 * Checks the rectangle around an ink stroke and the test for a point touching it. Strokes are
 * built in page fractions with y growing downwards, freehand or with a named shape, and go to
 * strokeBounds, strokeHit or distToSegment. The hit test also depends on the bounds: a point on
 * their far corner misses even where ink ends, so a change to the bounds can change hits.
 */
#include <gtest/gtest.h>

#include <memory>

#include "ink/ink_bounds.h"

namespace {

InkStrokePtr strokeOf(QList<QPointF> pts, double width, std::optional<QString> shape = std::nullopt) {
  auto s = std::make_shared<InkStroke>();
  s->pts = std::move(pts);
  s->color = QColor(ink::kDefaultInk);
  s->width = width;
  s->shape = std::move(shape);
  return s;
}

TEST(StrokeBounds, OnePointStrokeGrowsByItsFullWidth) {
  // The box grows by the whole width on each side, not half: 0.5 - 0.01 = 0.49, while the ink
  // itself ends at 0.495.
  const QRectF bounds = ink::strokeBounds(strokeOf({{0.5, 0.5}}, 0.01));
  EXPECT_DOUBLE_EQ(bounds.left(), 0.49);
  EXPECT_DOUBLE_EQ(bounds.right(), 0.51);
  EXPECT_DOUBLE_EQ(bounds.top(), 0.49);
  EXPECT_DOUBLE_EQ(bounds.bottom(), 0.51);
}

TEST(StrokeBounds, ShapeStrokesMeasureTheirOutline) {
  // A star's tips reach the spanned rectangle's edges; its two points are
  // the rectangle's corners.
  const QRectF star = ink::strokeBounds(strokeOf({{0.2, 0.2}, {0.4, 0.3}}, 0, QStringLiteral("star")));
  EXPECT_NEAR(star.top(), 0.2, 1e-12);
  EXPECT_LT(star.bottom(), 0.3);  // no tip points straight down
  // The points run from lower right to upper left, so the corners must be ordered before the box
  // grows: 0.2 - 0.01 = 0.19 and 0.3 + 0.01 = 0.31.
  const QRectF line = ink::strokeBounds(strokeOf({{0.4, 0.3}, {0.2, 0.2}}, 0.01, QStringLiteral("line")));
  EXPECT_DOUBLE_EQ(line.left(), 0.19);
  EXPECT_DOUBLE_EQ(line.bottom(), 0.31);
}

TEST(StrokeBounds, ALiveStrokeIsMeasuredAgainAfterItChanges) {
  auto live = std::make_shared<InkStroke>();
  live->pts = {{0.1, 0.1}, {0.2, 0.1}};
  live->width = 0;
  EXPECT_DOUBLE_EQ(ink::strokeBounds(live).right(), 0.2);
  live->pts.append({0.3, 0.15});  // the pen moved on
  EXPECT_DOUBLE_EQ(ink::strokeBounds(live).right(), 0.3);
  // The stroke still has three points, so a result remembered by point count alone would wrongly
  // stay at 0.3.
  live->pts.last() = {0.35, 0.4};  // a shape's far corner dragged
  EXPECT_DOUBLE_EQ(ink::strokeBounds(live).right(), 0.35);
  EXPECT_DOUBLE_EQ(ink::strokeBounds(live).bottom(), 0.4);
}

TEST(StrokeBounds, AStrokeWithoutPointsHasNoBounds) {
  EXPECT_TRUE(ink::strokeBounds(strokeOf({}, 0.01)).isNull());
  EXPECT_FALSE(ink::strokeHit(strokeOf({}, 0.01), {0, 0}, 1));
}

struct HitCase {
  const char* why;
  InkStrokePtr stroke;
  QPointF point;
  double tolerance;
  bool hit;
};

TEST(StrokeHit, Table) {
  const auto dot = strokeOf({{0.5, 0.5}}, 0.01);
  const auto rect = strokeOf({{0.2, 0.2}, {0.6, 0.4}}, 0.002, QStringLiteral("rect"));
  const auto bar = strokeOf({{0.1, 0.5}, {0.3, 0.5}}, 0.004);
  const auto hairline = strokeOf({{0.1, 0.1}, {0.3, 0.2}}, 0);
  const auto arrow = strokeOf({{0.1, 0.1}, {0.5, 0.1}}, 0.002, QStringLiteral("arrow"));
  // The reach is half the width plus the tolerance. For the bar that is 0.002 + 0.009 = 0.011, so
  // 0.01 away hits and 0.012 misses. Shapes measure from their outline: the rectangle's middle is
  // 0.1 from its nearest side, beyond 0.001 + 0.05.
  const HitCase cases[] = {
      {"a dot within half its width", dot, {0.504, 0.5}, 0, true},
      {"a dot just beyond half its width", dot, {0.5051, 0.5}, 0, false},
      {"a dot reached by the tolerance", dot, {0.5, 0.514}, 0.01, true},
      {"a dot beyond width and tolerance", dot, {0.5, 0.5151}, 0.01, false},
      {"a rectangle on its border", rect, {0.4, 0.2005}, 0, true},
      {"a rectangle on its right side", rect, {0.6, 0.3}, 0, true},
      {"a rectangle in its middle", rect, {0.4, 0.3}, 0.05, false},
      {"a line beside its middle within the eraser's radius", bar, {0.2, 0.51}, 0.009, true},
      {"a line beside its middle out of the eraser's radius", bar, {0.2, 0.512}, 0.009, false},
      {"a line past its end within the radius", bar, {0.305, 0.5}, 0.004, true},
      {"a line past its end out of the radius", bar, {0.307, 0.5}, 0.004, false},
      {"a hairline at its first point", hairline, {0.1, 0.1}, 0, true},
      // The bounds leave their right and bottom edges out.
      {"a hairline at its last point, on the bounds' far corner", hairline, {0.3, 0.2}, 0, false},
      {"an arrow's shaft", arrow, {0.3, 0.1}, 0, true},
  };
  for (const HitCase& c : cases) EXPECT_EQ(ink::strokeHit(c.stroke, c.point, c.tolerance), c.hit) << c.why;
}

TEST(DistToSegment, MeasuresToTheNearestPointOfTheSegment) {
  EXPECT_DOUBLE_EQ(ink::distToSegment({3, 4}, {0, 0}, {0, 0}), 5);  // no length: to its start
  EXPECT_DOUBLE_EQ(ink::distToSegment({5, 3}, {0, 0}, {10, 0}), 3);
  // The nearest point is held to the end at x = 10, leaving offsets of 3 and 4; a line without
  // ends would give 4 instead of 5.
  EXPECT_DOUBLE_EQ(ink::distToSegment({13, 4}, {0, 0}, {10, 0}), 5);  // beyond its end
  EXPECT_DOUBLE_EQ(ink::distToSegment({-3, -4}, {0, 0}, {10, 0}), 5);
}

}  // namespace
