/*
 * Checks how handwriting is tidied: a word is levelled, smoothed and moved onto a ruled line or
 * the previous word's baseline, and strokes are grouped into lines. Synthetic words with a known
 * baseline and slope go through neatenWord, which returns the strokes together with a baseline and
 * size. That returned reference has the same type as the optional previous-word argument, so one
 * word's result can guide the next. Coordinates are page fractions with y growing downwards.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "ink/ink_neaten.h"

namespace {

constexpr double kPiNeaten = std::numbers::pi;

InkStrokePtr strokeOf(QList<QPointF> pts, std::optional<QString> shape = std::nullopt) {
  auto s = std::make_shared<InkStroke>();
  s->pts = std::move(pts);
  s->color = QColor(0xFF0047AB);
  s->width = 0.003;
  s->shape = std::move(shape);
  return s;
}

// A handwritten-looking word: four letter humps of height 0.01 standing on a
// baseline through (0.1, base) that rises or falls by slope; it starts and
// ends on the baseline.
InkStrokePtr word(double base, double slope = 0, double x0 = 0.1, double width = 0.2) {
  // The sine passes through four half waves, so humps peak at i = 25, 75, 125 and 175 and touch
  // the baseline at every multiple of 50. Subtracting its absolute value puts the humps above the
  // baseline, because smaller y is higher.
  QList<QPointF> pts;
  for (int i = 0; i <= 200; ++i) {
    const double x = x0 + width * i / 200;
    pts.append({x, base + slope * (x - x0) - 0.01 * std::abs(std::sin(4 * kPiNeaten * i / 200))});
  }
  return strokeOf(pts);
}

// Both ends of a word lie on its baseline, so this difference shows the slope alone, free of the
// humps. A positive value means the writing falls to the right.
double rise(const InkStroke& s) { return s.pts.last().y() - s.pts.first().y(); }

TEST(NeatenWord, OnlyShapesOrTooFewPointsComeBackAsGiven) {
  const InkStrokeList shapes{strokeOf({{0.1, 0.2}, {0.3, 0.25}}, QStringLiteral("rect"))};
  const NeatResult a = ink_neaten::neatenWord(shapes, std::nullopt);
  // Comparing pointers proves that the stroke was passed through, not copied. The reference then
  // comes from the bounding box: its bottom, 0.25, is the baseline and its height, 0.05, the size.
  EXPECT_EQ(a.strokes.first().get(), shapes.first().get());
  EXPECT_DOUBLE_EQ(a.ref.baseline, 0.25);
  EXPECT_NEAR(a.ref.size, 0.05, 1e-12);

  const InkStrokeList few{strokeOf({{0.1, 0.2}, {0.2, 0.21}, {0.3, 0.2}})};
  const NeatResult b = ink_neaten::neatenWord(few, NeatRules{0.03, 0}, NeatRef{0.5, 0.01});
  EXPECT_EQ(b.strokes.first().get(), few.first().get());
  // The lowest point sets the baseline here; the previous word's 0.5 has no effect on so short an
  // input.
  EXPECT_DOUBLE_EQ(b.ref.baseline, 0.21);
}

TEST(NeatenWord, LevelsOnlyASlightWellSupportedSlope) {
  struct Case {
    const char* why;
    double angle;
    bool levelled;
  };
  const Case cases[] = {
      {"0.02 radians is level enough", 0.02, false},
      {"0.1 radians is levelled", 0.1, true},
      {"-0.1 radians is levelled", -0.1, true},
      {"0.3 radians is meant", 0.3, false},
  };
  for (const Case& c : cases) {
    // Over the word's width of 0.2, an angle of 0.1 radians gives a rise of about 0.02, far above
    // the 1e-9 allowed once it is levelled.
    const auto written = word(0.5, std::tan(c.angle));
    const NeatResult result = ink_neaten::neatenWord({written}, std::nullopt);
    ASSERT_EQ(result.strokes.size(), 1);
    if (c.levelled)
      EXPECT_NEAR(rise(*result.strokes[0]), 0, 1e-9) << c.why;
    else
      EXPECT_NEAR(rise(*result.strokes[0]), rise(*written), 1e-9) << c.why;
  }
}

TEST(NeatenWord, SnapsToARuledLineFromTheFirstOneOn) {
  // Lines every 0.03 from 0: the word's baseline 0.512 lies 0.002 from line 17.
  const NeatResult ruled = ink_neaten::neatenWord({word(0.512)}, NeatRules{0.03, 0}, NeatRef{0.52, 0.01});
  EXPECT_DOUBLE_EQ(ruled.ref.baseline, 0.51);  // the ruled line wins over the previous word
  EXPECT_NEAR(ruled.strokes[0]->pts.first().y(), 0.51, 1e-12);

  // The same baseline less than half a spacing below the lines' origin.
  const NeatResult above = ink_neaten::neatenWord({word(0.512)}, NeatRules{0.03, 0.5});
  EXPECT_DOUBLE_EQ(above.ref.baseline, 0.512);

  const NeatResult far = ink_neaten::neatenWord({word(0.525)}, NeatRules{0.03, 0});
  // 0.525 lies 0.015 from both 0.51 and 0.54, too far to snap to either.
  EXPECT_DOUBLE_EQ(far.ref.baseline, 0.525);  // halfway between two lines
}

TEST(NeatenWord, FollowsThePreviousWordsSizeWithinLimits) {
  const NeatResult own = ink_neaten::neatenWord({word(0.512)}, std::nullopt);
  const double size = own.ref.size;
  EXPECT_DOUBLE_EQ(own.ref.baseline, 0.512);  // a word that matched nothing keeps its own
  // The cases below multiply this size, so a value near zero would let them pass without showing
  // any scaling.
  ASSERT_GT(size, 0.005);
  struct Case {
    const char* why;
    double ratio;
    double scale;
  };
  // The scale goes 60% of the way to the previous size: 1 + 0.6 × 0.2 = 1.12. A ratio of 1.5 would
  // give 1.3 and is held to 1.18.
  const Case cases[] = {
      {"1.2 times the size", 1.2, 1.12},
      {"1.5 times, clamped", 1.5, 1.18},
      {"0.5 times is too different", 0.5, 1},
      {"1.8 times is too different", 1.8, 1},
  };
  for (const Case& c : cases) {
    const NeatResult next =
        ink_neaten::neatenWord({word(0.512)}, std::nullopt, NeatRef{0.515, size * c.ratio});
    EXPECT_NEAR(next.ref.size, size * c.scale, 1e-12) << c.why;
    // Baseline and size are matched separately: even where the size is rejected, the word still
    // moves from 0.512 to 0.515.
    EXPECT_DOUBLE_EQ(next.ref.baseline, 0.515) << c.why;
  }
  const NeatResult apart = ink_neaten::neatenWord({word(0.512)}, std::nullopt, NeatRef{0.6, size});
  EXPECT_DOUBLE_EQ(apart.ref.baseline, 0.512);  // too far below to be the same line
}

TEST(NeatenWord, KeepsEveryFieldAndOnlyMovesShortStrokes) {
  auto stamped = std::make_shared<InkStroke>(*word(0.512));
  stamped->rec = QStringLiteral("rec-1");
  stamped->rt = 1520;
  stamped->pressures = QList<double>(stamped->pts.size(), 0.5);
  const auto tail = strokeOf({{0.31, 0.512}, {0.32, 0.512}, {0.33, 0.511}});
  const auto box = strokeOf({{0.35, 0.48}, {0.4, 0.512}}, QStringLiteral("rect"));
  const NeatResult result = ink_neaten::neatenWord({stamped, tail, box}, NeatRules{0.03, 0});
  ASSERT_EQ(result.strokes.size(), 3);

  const InkStroke& moved = *result.strokes[0];
  EXPECT_EQ(moved.rec, stamped->rec);
  EXPECT_EQ(moved.rt, stamped->rt);
  EXPECT_EQ(moved.color, stamped->color);
  EXPECT_EQ(moved.width, stamped->width);
  ASSERT_TRUE(moved.pressures);
  // Smoothing must keep one pressure per point, since painting falls back to a plain centre line
  // when the counts differ.
  EXPECT_EQ(moved.pressures->size(), moved.pts.size());
  // Smoothed: a hump top is flattened towards its neighbours.
  EXPECT_GT(moved.pts[25].y() - 0.51, stamped->pts[25].y() - 0.512);

  const InkStroke& shifted = *result.strokes[1];
  ASSERT_EQ(shifted.pts.size(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_DOUBLE_EQ(shifted.pts[i].x(), tail->pts[i].x());
    EXPECT_NEAR(shifted.pts[i].y(), tail->pts[i].y() - 0.002, 1e-12);
  }
  // A shape keeps its very object and place, even though its bottom edge lies on the word's old
  // baseline.
  EXPECT_EQ(result.strokes[2].get(), box.get());
}

TEST(InkBounds, HoldsEveryPointWithoutWidths) {
  EXPECT_TRUE(ink_neaten::inkBounds({}).isNull());
  const QRectF box = ink_neaten::inkBounds({strokeOf({{0.2, 0.3}}), strokeOf({{0.1, 0.5}, {0.4, 0.45}})});
  // Growing by the stroke width of 0.003 would put this edge at 0.097.
  EXPECT_DOUBLE_EQ(box.left(), 0.1);
  EXPECT_DOUBLE_EQ(box.top(), 0.3);
  EXPECT_DOUBLE_EQ(box.right(), 0.4);
  EXPECT_DOUBLE_EQ(box.bottom(), 0.5);
}

TEST(InkLines, GroupsStrokesIntoLinesTopToBottom) {
  const InkStrokeList strokes{
      strokeOf({{0.2, 0.49}, {0.201, 0.491}}),  // the dot of an i, a little above its line
      strokeOf({{0.1, 0.6}, {0.3, 0.64}}),      // the next line
      strokeOf({{0.1, 0.5}, {0.3, 0.54}}),      // the tall stroke of the first line
      strokeOf({{0.32, 0.51}, {0.4, 0.535}}),   // more of the first line
  };
  const QList<QList<qsizetype>> lines = ink_neaten::inkLines(strokes);
  ASSERT_EQ(lines.size(), 2);
  // The entries are positions in the input list. The dot ends at 0.491, above the tall stroke's
  // top at 0.5, so a line must accept a small gap and not only overlap.
  EXPECT_EQ(lines[0], (QList<qsizetype>{0, 2, 3}));
  EXPECT_EQ(lines[1], (QList<qsizetype>{1}));
  EXPECT_TRUE(ink_neaten::inkLines({}).isEmpty());
}

}  // namespace
