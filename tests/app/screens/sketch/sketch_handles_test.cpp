#include <gtest/gtest.h>

#include "screens/sketch/sketch_handles.h"

namespace {

using sketch_handles::sketchBarOrigin;
using sketch_handles::sketchCornerAt;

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

}  // namespace
