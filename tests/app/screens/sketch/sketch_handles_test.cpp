/*
 * Checks the geometry of an object's corner handles and of its bar as plain calculations, without
 * a window. The grab squares come first, since picking a corner means finding the square that
 * holds the point. The bar's usual place is worked out next, and the last test moves it aside when
 * obstacles cover that place. The cases are tables of rectangles with exact expected results, so a
 * change to a margin or a size shows up here as changed numbers.
 */
#include <gtest/gtest.h>

#include "screens/sketch/canvas/sketch_handles.h"

namespace {

using sketch_handles::sketchBarOrigin;
using sketch_handles::sketchBarOriginClear;
using sketch_handles::sketchCornerAt;

// Corners count clockwise from the top left. A 48 square reaches 34 outwards and 14 inwards: for
// corner 0 at (100, 100) it runs from 66 to 114 both ways.
TEST(SketchHandles, GrabSquaresReachOutwardFromEachCorner) {
  const QRectF box(100, 100, 200, 100);
  EXPECT_EQ(sketch_handles::sketchHandleGrab(box, 0), QRectF(66, 66, 48, 48));
  EXPECT_EQ(sketch_handles::sketchHandleGrab(box, 1), QRectF(286, 66, 48, 48));
  EXPECT_EQ(sketch_handles::sketchHandleGrab(box, 2), QRectF(286, 186, 48, 48));
  EXPECT_EQ(sketch_handles::sketchHandleGrab(box, 3), QRectF(66, 186, 48, 48));
}

TEST(SketchHandles, PicksTheCornerUnderThePointer) {
  const QRectF box(100, 100, 200, 100);
  const QRectF small(100, 100, 20, 20);  // its grab squares overlap
  struct Case {
    const char* why;
    QRectF rect;
    QPointF point;
    std::optional<int> corner;
  };
  // In the small object (117, 104) lies in several squares at once; it is 5 from corner 1 and
  // about 17.5 from corner 0, so corner 1 wins. (110, 110) is equally far from all four.
  const Case cases[] = {
      {"outside the object, within reach", box, {70, 70}, 0},
      {"the grab square's left and top edges count", box, {66, 66}, 0},
      {"its right edge does not", box, {114, 120}, std::nullopt},
      {"inside near the bottom right", box, {290, 190}, 2},
      {"the middle of the object", box, {200, 150}, std::nullopt},
      {"a small object: the nearer corner", small, {117, 104}, 1},
      {"a small object: a tie goes to the lower number", small, {110, 110}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(sketchCornerAt(c.rect, c.point), c.corner) << c.why;
}

TEST(SketchHandles, PlacesTheBarAboveBelowOrInside) {
  const QSizeF page(794, 1123);
  struct Case {
    const char* why;
    QRectF rect;
    QSizeF view;
    double width;
    QPointF origin;
  };
  // Centred means 400 - 193 / 2 = 303.5. The bar starts 63 above the object, or 15 below it when
  // that leaves the page: 130 + 15 = 145. The right limit is 794 - 193 - 4 = 597, and in a view
  // too narrow for both margins the left one wins.
  const Case cases[] = {
      {"above the object, centred", {300, 400, 200, 100}, page, 193, {303.5, 337}},
      {"near the top: below it", {300, 30, 200, 100}, page, 193, {303.5, 145}},
      {"filling the page: inside its top", {0, 10, 794, 1110}, page, 237, {278.5, 25}},
      {"kept 4 from the left", {0, 400, 50, 50}, page, 193, {4, 337}},
      {"kept 4 from the right", {740, 400, 50, 50}, page, 193, {597, 337}},
      {"a view narrower than the bar", {0, 400, 50, 50}, {150, 1123}, 193, {4, 337}},
  };
  for (const Case& c : cases) EXPECT_EQ(sketchBarOrigin(c.rect, c.view, c.width), c.origin) << c.why;
}

// The object at (300, 400, 200, 100) has its bar of 193 at (303.5, 337) above it, and an object near the
// right edge at (560, 400, 200, 100) at (563.5, 337).
TEST(SketchHandles, TheBarMovesToTheFirstSideClearOfTheObstacles) {
  const QSizeF page(794, 1123);
  const QRectF middle(300, 400, 200, 100);
  const QRectF nearRight(560, 400, 200, 100);
  struct Case {
    const char* why;
    QRectF rect;
    QList<QRectF> obstacles;
    QPointF origin;
  };
  // The sides are tried in the order above, below, right, left. To the right the bar starts at 500
  // + 15 = 515; for the object near the edge that would be 775 and overrun the page, so it ends 15
  // before the object: 560 - 15 - 193 = 352.
  const Case cases[] = {
      {"nothing in the way: above", middle, {}, {303.5, 337}},
      {"an obstacle elsewhere: above", middle, {{0, 0, 100, 100}}, {303.5, 337}},
      {"an obstacle touching the bar's corner only overlaps", middle, {{496, 384, 10, 10}}, {303.5, 515}},
      {"the dock above: below", middle, {{250, 300, 300, 60}}, {303.5, 515}},
      {"above and below taken: to the right, centred on the object",
       middle,
       {{250, 300, 300, 60}, {250, 500, 300, 80}},
       {515, 426}},
      {"no room on the right: to the left",
       nearRight,
       {{500, 300, 294, 60}, {500, 500, 294, 80}},
       {352, 426}},
      {"covered everywhere: the usual place", middle, {{0, 0, 794, 1123}}, {303.5, 337}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(sketchBarOriginClear(c.rect, page, 193, c.obstacles), c.origin) << c.why;
}

}  // namespace
