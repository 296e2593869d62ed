/*
 * Feeds made-up pen strokes to recognizeInkShape and checks which figure, if any, comes back and
 * where its points lie. Polygon helpers compute corners and pass them through closedAlong and
 * along, which fill in points about a pixel apart; ellipse and bumped sample their curves
 * directly. One table test compares kinds on both sides of the recognizer's limits, and the tests
 * after it look at the geometry: ends, seam, guard points, squaring and closing. The tests share
 * no state, and y grows downwards in the remarks on position.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "ink/ink_shapes.h"

namespace {

using Points = QList<QPointF>;
constexpr double kPi = std::numbers::pi;

// A pen's points along the polyline, about one pixel apart.
Points along(const Points& corners) {
  // Needs at least one corner, since first() is called on the list.
  Points out{corners.first()};
  for (qsizetype i = 1; i < corners.size(); ++i) {
    const QPointF from = corners[i - 1], to = corners[i];
    const int steps = std::max(1, int(std::ceil(std::hypot(to.x() - from.x(), to.y() - from.y()))));
    // k starts at 1 because the start of a leg is already in the list, so corners are not doubled.
    // A leg from (100, 100) to (129, 100) is 29 long and adds 29 points; a leg of length zero
    // still adds one.
    for (int k = 1; k <= steps; ++k) out.append(from + (to - from) * (double(k) / steps));
  }
  return out;
}

Points closedAlong(Points corners) {
  // The parameter is a copy, so closing the figure does not change the caller's corners.
  corners.append(corners.first());
  return along(corners);
}

Points ellipse(QPointF centre, double rx, double ry, double angle = 0, double turns = 1) {
  Points out;
  // More than one turn runs past the start: 1.08 turns give 216 steps, so the stroke overlaps its
  // beginning by 0.08 of a turn, about 29 degrees.
  const int n = int(200 * turns);
  for (int i = 0; i <= n; ++i) {
    const double t = 2 * kPi * turns * i / n;
    // The point is found on the unrotated ellipse first and then turned by the angle, in radians,
    // about the centre.
    const double u = rx * std::cos(t), v = ry * std::sin(t);
    out.append(centre +
               QPointF(u * std::cos(angle) - v * std::sin(angle), u * std::sin(angle) + v * std::cos(angle)));
  }
  return out;
}

Points rectangle(QPointF centre, double hw, double hh, double angle) {
  Points corners;
  // hw and hh are half-sides, so 90 and 45 make a rectangle of 180 by 90. The corners run round
  // the outline in order; another order would make the sides cross.
  for (const QPointF& c : {QPointF(-hw, -hh), QPointF(hw, -hh), QPointF(hw, hh), QPointF(-hw, hh)})
    corners.append(centre + QPointF(c.x() * std::cos(angle) - c.y() * std::sin(angle),
                                    c.x() * std::sin(angle) + c.y() * std::cos(angle)));
  return closedAlong(corners);
}

Points regularPolygon(int n, QPointF centre, double radius) {
  Points corners;
  // Subtracting a quarter turn puts the first corner straight above the centre: for (200, 200) and
  // radius 80 it is (200, 120).
  for (int i = 0; i < n; ++i)
    corners.append(
        centre + radius * QPointF(std::cos(2 * kPi * i / n - kPi / 2), std::sin(2 * kPi * i / n - kPi / 2)));
  return closedAlong(corners);
}

// A bump of the given height in the middle of a straight stroke.
Points bumped(double length, double bump) {
  Points out;
  // The sine is zero at both ends, so the chord stays level and as long as the given length. With
  // 100 and 11 the stroke runs from (100, 100) to (200, 100) with its peak at (150, 89).
  for (int x = 0; x <= int(length); ++x) out.append({100.0 + x, 100.0 - bump * std::sin(kPi * x / length)});
  return out;
}

struct KindCase {
  const char* why;
  Points points;
  std::optional<QString> kind;  // none: no figure
};

TEST(RecognizeInkShape, KindsAndNearMisses) {
  Points zigzag;
  // Seven corners make six legs of about 72 each, so none is too short; what the table rejects is
  // their number.
  for (int i = 0; i <= 6; ++i) zigzag.append({100.0 + 40 * i, i % 2 == 0 ? 100.0 : 160.0});
  // A corner, then a leg bowed by 12 on a chord of 200: too little to split,
  // too much to be straight.
  Points curvedLeg = along({{100, 100}, {300, 100}});
  for (int i = 1; i <= 200; ++i) {
    const double t = i / 200.0;
    // 4t(1 - t) is 1 at t = 0.5, so the leg bows out to (312, 200) halfway. i starts at 1 because
    // (300, 100) is already the last point of the first leg.
    curvedLeg.append({300 + 12 * 4 * t * (1 - t), 100 + 200 * t});
  }
  // Many cases come in pairs around a limit. Half-sides of 80 and 72 have a ratio of 0.9 and make
  // a square, 80 and 68 at 0.85 do not; ovals change between 0.86 and 0.84. The small square is 20
  // by 20 with a diagonal of about 28.
  const KindCase cases[] = {
      {"points within a pixel of each other", {{100, 100}, {100.4, 100.3}, {100.2, 100.9}}, std::nullopt},
      {"a straight stroke with a diagonal of 29", along({{100, 100}, {129, 100}}), std::nullopt},
      {"a straight stroke with a diagonal of 31", along({{100, 100}, {131, 100}}), QStringLiteral("line")},
      {"a square with a diagonal under 30", rectangle({100, 100}, 10, 10, 0), std::nullopt},
      {"a bump of 11 on a chord of 100 (tolerance 12)", bumped(100, 11), QStringLiteral("line")},
      {"a narrow V whose ends are 20 apart", along({{100, 100}, {110, 160}, {120, 100}}),
       QStringLiteral("polyline")},
      {"an open L", along({{100, 100}, {100, 200}, {180, 200}}), QStringLiteral("polyline")},
      {"an open zigzag of 6 segments", along(zigzag), std::nullopt},
      {"a polyline with a curved segment", curvedLeg, std::nullopt},
      {"a polyline with a segment under 12", along({{100, 100}, {200, 100}, {200, 110}, {100, 180}}),
       std::nullopt},
      {"a triangle", regularPolygon(3, {200, 200}, 80), QStringLiteral("triangle")},
      {"a pentagon", regularPolygon(5, {200, 200}, 80), QStringLiteral("pentagon")},
      {"a rectangle", rectangle({200, 200}, 90, 45, 0), QStringLiteral("rectangle")},
      {"half-sides differing by 10 %", rectangle({200, 200}, 80, 72, 0), QStringLiteral("square")},
      {"half-sides differing by 15 %", rectangle({200, 200}, 80, 68, 0), QStringLiteral("rectangle")},
      {"a parallelogram", closedAlong({{100, 100}, {260, 100}, {320, 200}, {160, 200}}),
       QStringLiteral("quad")},
      {"a circle", ellipse({200, 200}, 70, 70), QStringLiteral("circle")},
      {"an oval with half-axes at 0.86", ellipse({200, 200}, 80, 68.8), QStringLiteral("circle")},
      {"an oval with half-axes at 0.84", ellipse({200, 200}, 80, 67.2), QStringLiteral("ellipse")},
      {"an ellipse", ellipse({200, 200}, 100, 50, 0.5), QStringLiteral("ellipse")},
      {"a circle drawn past its start", ellipse({200, 200}, 70, 70, 0, 1.08), QStringLiteral("circle")},
  };
  for (const KindCase& c : cases) {
    const auto fit = ink_shapes::recognizeInkShape(c.points);
    if (!c.kind) {
      EXPECT_FALSE(fit) << c.why << ": got " << (fit ? fit->kind.toStdString() : "");
      continue;
    }
    // Ends the test if there is no figure, since the next line reads through fit.
    ASSERT_TRUE(fit) << c.why;
    EXPECT_EQ(fit->kind, *c.kind) << c.why;
  }
}

TEST(RecognizeInkShape, ABumpBeyondTheLineToleranceIsNoLine) {
  // The tolerance on a chord of 100 is 12.
  const auto fit = ink_shapes::recognizeInkShape(bumped(100, 13));
  // Either no figure or a figure of another kind will do. The message reads fit->kind, which holds
  // because it is built only on failure, and failure means there is a fit.
  EXPECT_TRUE(!fit || fit->kind != u"line") << fit->kind.toStdString();
}

TEST(RecognizeInkShape, ALineKeepsTheStrokesOwnEnds) {
  Points wobbly = along({{100, 100}, {150, 104}, {200, 100}});
  // The middle strays by 4 where 12 is allowed on this chord. The ends are expected to be the
  // pen's own points, not those of a line fitted through the wobble.
  const auto fit = ink_shapes::recognizeInkShape(wobbly);
  ASSERT_TRUE(fit);
  EXPECT_EQ(fit->kind, u"line");
  ASSERT_EQ(fit->points.size(), 2);
  EXPECT_EQ(fit->points[0], wobbly.first());
  EXPECT_EQ(fit->points[1], wobbly.last());
}

TEST(RecognizeInkShape, ClosedPolygonsStartAndEndMidwayAlongTheirFirstEdge) {
  for (int corners : {3, 4, 5}) {
    const auto fit = ink_shapes::recognizeInkShape(corners == 4 ? rectangle({200, 200}, 90, 45, 0)
                                                                : regularPolygon(corners, {200, 200}, 80));
    ASSERT_TRUE(fit) << corners;
    // Each corner takes three points, guard, corner, guard, and the seam stands at both ends: 11
    // points for a triangle, 14 for a rectangle, 17 for a pentagon.
    EXPECT_EQ(fit->points.size(), 3 * corners + 2) << corners;
    EXPECT_EQ(fit->points.first(), fit->points.last()) << corners;
    // The seam is the midpoint of the two corners after it and before it.
    const QPointF seam = fit->points.first();
    // Index 0 is the seam and 1 a guard, so 2 is the first corner; counted from the back, size - 3
    // is the last corner in the same way.
    const QPointF next = fit->points[2], previous = fit->points[fit->points.size() - 3];
    EXPECT_NEAR(seam.x(), (next.x() + previous.x()) / 2, 1e-9) << corners;
    EXPECT_NEAR(seam.y(), (next.y() + previous.y()) / 2, 1e-9) << corners;
  }
}

TEST(RecognizeInkShape, CornersGetGuardPointsAtMostOneAndAHalfPixelsAway) {
  const auto fit = ink_shapes::recognizeInkShape(along({{100, 100}, {100, 200}, {180, 200}}));
  ASSERT_TRUE(fit);
  // The two ends have no guards and the inner corner has two, so 1 + 3 + 1 = 5 points.
  ASSERT_EQ(fit->points.size(), 3 * 3 - 4);
  const QPointF corner = fit->points[2];
  EXPECT_NEAR(std::hypot(fit->points[1].x() - corner.x(), fit->points[1].y() - corner.y()), 1.5, 1e-9);
  EXPECT_NEAR(std::hypot(fit->points[3].x() - corner.x(), fit->points[3].y() - corner.y()), 1.5, 1e-9);
  // The corner is worked out from the samples, so it may be off by up to a pixel.
  EXPECT_NEAR(corner.x(), 100, 1.0);
  EXPECT_NEAR(corner.y(), 200, 1.0);
}

TEST(RecognizeInkShape, ANearRectangleIsSquaredToTheAxesOnlyWhenSlightlyTurned) {
  // 0.1 radians is just under 6 degrees and gets straightened; the 0.2 used below is about 11.5
  // degrees and must keep its tilt.
  const auto slight = ink_shapes::recognizeInkShape(rectangle({200, 200}, 90, 45, 0.1));
  ASSERT_TRUE(slight);
  EXPECT_EQ(slight->kind, u"rectangle");
  // Points 1..3 are the guard, the corner and the guard of corner 1.
  const QPointF c1 = slight->points[2], c2 = slight->points[5];
  EXPECT_NEAR(c1.x(), c2.x(), 1e-9);  // an upright side

  const auto tilted = ink_shapes::recognizeInkShape(rectangle({200, 200}, 90, 45, 0.2));
  ASSERT_TRUE(tilted);
  EXPECT_EQ(tilted->kind, u"rectangle");
  const QPointF t1 = tilted->points[2], t2 = tilted->points[5];
  // The side's direction, either way along it.
  const double side = std::remainder(std::atan2(t2.y() - t1.y(), t2.x() - t1.x()) - (kPi / 2 + 0.2), kPi);
  EXPECT_NEAR(side, 0, 0.03);
}

TEST(RecognizeInkShape, CirclesAreSeventyThreePointsThatCloseExactly) {
  const auto fit = ink_shapes::recognizeInkShape(ellipse({200, 200}, 70, 66));
  ASSERT_TRUE(fit);
  EXPECT_EQ(fit->kind, u"circle");
  ASSERT_EQ(fit->points.size(), 73);
  EXPECT_EQ(fit->points.first(), fit->points.last());
  // Both half-axes become their mean.
  const double r0 = std::hypot(fit->points[0].x() - 200, fit->points[0].y() - 200);
  // 72 steps make a full turn, so point 18 is a quarter turn from point 0 and would show the other
  // half-axis. Half-axes of 70 and 66 give a mean of 68.
  const double r18 = std::hypot(fit->points[18].x() - 200, fit->points[18].y() - 200);
  EXPECT_NEAR(r0, r18, 1e-6);
  EXPECT_NEAR(r0, 68, 1.0);
}

TEST(RecognizeInkShape, LeavesTheInputAsItWas) {
  const Points input = ellipse({200, 200}, 70, 70);
  const Points copy = input;
  ink_shapes::recognizeInkShape(input);
  EXPECT_EQ(input, copy);
}

}  // namespace
