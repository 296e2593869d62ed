/*
 * Checks that the corner radius is 0.08 of the shorter side, capped at 10.
 */
#include <gtest/gtest.h>

#include "screens/sketch/canvas/sketch_images.h"

namespace {

TEST(SketchImageRadius, IsAFractionOfTheShorterSideUpToTen) {
  EXPECT_DOUBLE_EQ(sketch_images::sketchImageRadius({200, 100}), 8);
  EXPECT_DOUBLE_EQ(sketch_images::sketchImageRadius({1000, 500}), 10);
}

}  // namespace
