// The split shell's geometry: slots, rest clamp, releases, squeeze and dim,
// the keyboard strip and the deploy, as plain numbers.
#include <gtest/gtest.h>

#include "screens/panes/split_layout.h"

namespace {

using split_layout::Axis;

TEST(SplitLayoutTest, AxisFollowsTheWindowShapeAndRotates) {
  EXPECT_EQ(split_layout::resolveSplitAxis(std::nullopt, {800, 800}), Axis::vertical) << "square: top/bottom";
  EXPECT_EQ(split_layout::resolveSplitAxis(std::nullopt, {600, 900}), Axis::vertical);
  EXPECT_EQ(split_layout::resolveSplitAxis(std::nullopt, {1280, 800}), Axis::horizontal);
  EXPECT_EQ(split_layout::resolveSplitAxis(Axis::horizontal, {1280, 800}), Axis::vertical);
  EXPECT_EQ(split_layout::resolveSplitAxis(Axis::vertical, {600, 900}), Axis::horizontal);
}

TEST(SplitLayoutTest, SlotsLineAndGripAlongEachAxis) {
  const auto h = split_layout::paneLayout(Axis::horizontal, 300, {1000, 600}, 0);
  EXPECT_EQ(h.first, QRectF(0, 0, 300, 600));
  EXPECT_EQ(h.line, QRectF(300, 0, 7, 600));
  EXPECT_EQ(h.second, QRectF(307, 0, 693, 600));
  EXPECT_EQ(h.grip, QRectF(289.5, 0, 28, 600)) << "the grip is centred on the line";

  // A vertical split leaves the keyboard's inset out of the axis extent.
  const auto v = split_layout::paneLayout(Axis::vertical, 200, {400, 700}, 100);
  EXPECT_EQ(v.first, QRectF(0, 0, 400, 200));
  EXPECT_EQ(v.second, QRectF(0, 207, 400, 393));

  // A horizontal split loses the inset from its cross extent.
  EXPECT_EQ(split_layout::paneLayout(Axis::horizontal, 100, {500, 400}, 50).first.height(), 350);

  // The first extent is held inside the travel.
  const auto over = split_layout::paneLayout(Axis::horizontal, 2000, {1000, 600}, 0);
  EXPECT_EQ(over.first.width(), 993);
  EXPECT_EQ(over.second.width(), 0);
  EXPECT_EQ(split_layout::paneLayout(Axis::horizontal, -5, {1000, 600}, 0).first.width(), 0);
}

struct ReleaseCase {
  const char* name;
  double travel;
  double ratio;
  double minFirst;
  split_layout::Release::Kind kind;
  double target;
};

class ReleaseTest : public ::testing::TestWithParam<ReleaseCase> {};

TEST_P(ReleaseTest, Decides) {
  const ReleaseCase& c = GetParam();
  const split_layout::Release release = split_layout::release(c.travel, c.ratio, c.minFirst);
  EXPECT_EQ(release.kind, c.kind);
  EXPECT_NEAR(release.target * (c.travel > 0 ? c.travel : 1), c.target, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReleaseTest,
    ::testing::Values(
        // The first slot at 31 px closes it; at 33 px it rests at the minimum of 52.
        ReleaseCase{"FirstAt31Closes", 993, 31.0 / 993, 52, split_layout::Release::closeFirst, 0},
        ReleaseCase{"FirstAt33RestsAtTheMinimum", 993, 33.0 / 993, 52, split_layout::Release::settle, 52},
        // A 300-px-tall top/bottom split: d = 293.
        ReleaseCase{"At085RestsAtDMinus52", 293, 0.85, 52, split_layout::Release::settle, 241},
        ReleaseCase{"At09ClosesTheSecond", 293, 0.9, 52, split_layout::Release::closeSecond, 293},
        // Too small for both minimums: rests at the middle.
        ReleaseCase{"CrossedMinimumsRestAtHalf", 103, 0.6, 52, split_layout::Release::settle, 51.5},
        ReleaseCase{"TopPaddingRaisesTheFirstMinimum", 793, 60.0 / 793, 76, split_layout::Release::settle,
                    76},
        // No travel: settles where it is.
        ReleaseCase{"NoTravelStays", 0, 0.3, 52, split_layout::Release::settle, 0.3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SplitLayoutTest, DimDeepensThroughTheClosingZone) {
  EXPECT_EQ(split_layout::dimOpacity(31.9, 52), 0.55);
  EXPECT_EQ(split_layout::dimOpacity(32, 52), 0.25);
  EXPECT_EQ(split_layout::dimOpacity(42, 52), 0.125);
  EXPECT_EQ(split_layout::dimOpacity(52, 52), 0);
  EXPECT_EQ(split_layout::dimOpacity(400, 52), 0);
}

TEST(SplitLayoutTest, KeyboardStripKeepsTheCaretPaneAtLeast140) {
  EXPECT_EQ(split_layout::peekExtent(64, 600), 64);
  EXPECT_EQ(split_layout::peekExtent(10, 600), 24) << "never below 24";
  EXPECT_EQ(split_layout::peekExtent(1000, 600), 600 - 7 - 140) << "at most the room left by the caret pane";
  EXPECT_EQ(split_layout::peekExtent(64, 160), 13) << "a short window gives the room there is";
  EXPECT_EQ(split_layout::peekExtent(64, 100), 0);
}

TEST(SplitLayoutTest, RestingSplitClampsAndLaysOutAtItsExtents) {
  split_layout::Inputs in;
  in.axis = Axis::horizontal;
  in.shell = {1007, 600};
  in.ratio = 0.01;
  const split_layout::Frame rest = split_layout::frame(in);
  EXPECT_EQ(rest.travel, 1000);
  EXPECT_EQ(rest.first, 52) << "rest clamp";
  EXPECT_EQ(rest.rects.second.width(), 948);
  EXPECT_EQ(rest.dimFirst, 0) << "no veil at rest";

  // The same ratio during a drag follows the pointer and lays the sliver out larger.
  in.dragging = true;
  const split_layout::Frame drag = split_layout::frame(in);
  EXPECT_EQ(drag.first, 10);
  EXPECT_EQ(drag.rects.first.width(), 10);
  EXPECT_EQ(drag.firstLaidOut, 150) << "15 % of the travel during a free drag";
  EXPECT_EQ(drag.dimFirst, 0.55);

  // A sliver at rest (a tiny shell) is laid out at half the travel.
  in.dragging = false;
  in.shell = {57, 600};
  const split_layout::Frame tiny = split_layout::frame(in);
  EXPECT_EQ(tiny.travel, 50);
  EXPECT_EQ(tiny.first, 25);
}

TEST(SplitLayoutTest, KeyboardLayoutGivesThePaneWithoutTheCaretTheStrip) {
  split_layout::Inputs in;
  in.axis = Axis::vertical;
  in.shell = {400, 800};
  in.inset = 300;
  in.caretPane = 1;  // the lower pane, not swapped
  const split_layout::Frame lower = split_layout::frame(in);
  EXPECT_TRUE(lower.keyboard);
  EXPECT_FALSE(lower.caretFirst);
  EXPECT_EQ(lower.first, 64);
  EXPECT_EQ(lower.rects.second.height(), 500 - 64 - 7);

  in.caretPane = 0;
  const split_layout::Frame upper = split_layout::frame(in);
  EXPECT_TRUE(upper.caretFirst);
  EXPECT_EQ(upper.first, 500 - 7 - 64);

  // Swapped panes put pane 0 in the second slot.
  in.swapped = true;
  EXPECT_FALSE(split_layout::frame(in).caretFirst);

  // A side-by-side split has no keyboard layout.
  in.axis = Axis::horizontal;
  EXPECT_FALSE(split_layout::frame(in).keyboard);
}

TEST(SplitLayoutTest, DeploySlidesTheDividerInWhileTheNewPaneKeepsItsFinalSize) {
  split_layout::Inputs in;
  in.axis = Axis::horizontal;
  in.shell = {1007, 600};
  in.deploy = 0;
  const split_layout::Frame start = split_layout::frame(in);
  EXPECT_EQ(start.first, 1000) << "the divider starts at the far edge";
  EXPECT_EQ(start.secondLaidOut, 500) << "the new pane is laid out at its final extent";
  in.deploy = 1;
  EXPECT_EQ(split_layout::frame(in).first, 500);
  in.deploy = 0.5;
  const double half = split_layout::frame(in).first;
  EXPECT_LT(half, 1000);
  EXPECT_GT(half, 500);
}

}  // namespace
