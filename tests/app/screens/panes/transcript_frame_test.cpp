// Where the transcript window may stand: its bounds under the header and
// above the player bar, the smallest size, and the default placement.
#include <gtest/gtest.h>

#include "screens/panes/players/transcript_route.h"

namespace {

using namespace transcript_frame;

// The gap to the header and to the anchor is 8: with a header of 44 the top is 52, and an anchor
// at 700 puts the bottom at 692, so 640 high. Without an anchor the bottom stays 64 above the
// window's edge.
TEST(TranscriptFrameTest, BoundsKeepBelowTheHeaderAndAboveTheAnchor) {
  EXPECT_EQ(bounds(QSizeF(1000, 800), 44, 700.0), QRectF(8, 52, 984, 640));
  EXPECT_EQ(bounds(QSizeF(1000, 800), 44, std::nullopt), QRectF(8, 52, 984, 684));
  // An anchor at 100 would leave only 40, from 52 to 92, so the height is raised to 200 and the
  // bounds reach past the anchor.
  EXPECT_EQ(bounds(QSizeF(1000, 800), 44, 100.0), QRectF(8, 52, 984, 200)) << "never under 200 high";
}

TEST(TranscriptFrameTest, ARectangleIsClampedToTheSmallestSizeAndIntoTheBounds) {
  const QRectF wide(8, 52, 984, 640);
  const struct {
    const char* why;
    QRectF rect;
    QRectF bounds;
    QRectF clamped;
  } rows[] = {
      {"fits", QRectF(100, 100, 500, 400), wide, QRectF(100, 100, 500, 400)},
      {"too small", QRectF(100, 100, 100, 50), wide, QRectF(100, 100, 320, 260)},
      {"dragged past the right and bottom", QRectF(900, 600, 500, 400), wide, QRectF(492, 292, 500, 400)},
      {"dragged past the left and top", QRectF(-50, 0, 500, 400), wide, QRectF(8, 52, 500, 400)},
      {"bigger than the bounds", QRectF(0, 0, 2000, 2000), wide, wide},
      {"bounds smaller than the least size", QRectF(0, 0, 100, 100), QRectF(8, 52, 300, 200),
       QRectF(8, 52, 300, 200)},
  };
  // Size is settled before position: 100 x 50 grows to 320 x 260, and a 500-wide window at 900
  // moves back to 492, since the bounds end at 992. In the last row the bounds beat the least
  // size.
  for (const auto& row : rows) EXPECT_EQ(clamp(row.rect, row.bounds), row.clamped) << row.why;
}

TEST(TranscriptFrameTest, NarrowScreensFillTheBoundsWiderOnesCentreOrKeepTheChoice) {
  const QRectF b599 = bounds(QSizeF(599, 1200), 44, std::nullopt);
  EXPECT_TRUE(narrow(QSizeF(599, 1200)));
  // At 599 a chosen rectangle is ignored and the bounds are filled; one pixel more and it counts.
  EXPECT_EQ(placement(QSizeF(599, 1200), b599, QRectF(20, 60, 320, 260)), b599);
  const QSizeF area(600, 1200);
  const QRectF b600 = bounds(area, 44, std::nullopt);
  EXPECT_FALSE(narrow(area));
  const QRectF centred = placement(area, b600, std::nullopt);
  EXPECT_EQ(centred.width(), 584);
  EXPECT_EQ(centred.height(), 900);
  EXPECT_DOUBLE_EQ(centred.center().x(), b600.center().x());
  EXPECT_DOUBLE_EQ(centred.center().y(), b600.center().y());
  const QSizeF big(1600, 1200);
  EXPECT_EQ(placement(big, bounds(big, 44, std::nullopt), std::nullopt).width(), 680);
  EXPECT_EQ(placement(big, bounds(big, 44, std::nullopt), QRectF(1500, 60, 400, 300)),
            QRectF(1192, 60, 400, 300))
      << "a chosen place is clamped to the new bounds";
}

}  // namespace
