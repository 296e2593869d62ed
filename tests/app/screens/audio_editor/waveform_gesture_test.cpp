// The waveform's pointer gestures without a window: taps, selections, edge
// drags, edge scrolling, pinches and the wheel.
#include "screens/audio_editor/waveform_gesture.h"

#include <gtest/gtest.h>

namespace {

constexpr double kWidth = 1000;

class WaveformGestureTest : public ::testing::Test {
 protected:
  WaveformGestureTest() {
    gesture.onSelect = [this](double a, double b) { selections.push_back({a, b}); };
    gesture.onTap = [this](double t) { taps.push_back(t); };
    gesture.onView = [this](double start, double span) { views.push_back({start, span}); };
    gesture.onInteracting = [this](bool on) { interacting.push_back(on); };
  }
  // A 100 s recording, 10 s shown from 20 s: 100 px per second.
  WaveformWindow window{100, 20, 10, std::nullopt, std::nullopt};
  WaveformGesture gesture;
  std::vector<std::pair<double, double>> selections;
  std::vector<double> taps;
  std::vector<std::pair<double, double>> views;
  std::vector<bool> interacting;
};

TEST_F(WaveformGestureTest, AShortPressIsATapOnReleaseAndSelectsNothing) {
  gesture.down(1, {300, 80}, kWidth, window);
  gesture.move(1, {303, 80}, kWidth, window);
  EXPECT_TRUE(taps.empty());
  gesture.up(1, false, kWidth, window);
  EXPECT_EQ(taps, (std::vector<double>{23}));
  EXPECT_TRUE(selections.empty());
  EXPECT_EQ(interacting, (std::vector<bool>{true, false}));
}

TEST_F(WaveformGestureTest, ADragSelectsAndScrollsTheViewPastItsEdge) {
  gesture.down(1, {300, 80}, kWidth, window);
  gesture.move(1, {500, 80}, kWidth, window);
  gesture.move(1, {1010, 80}, kWidth, window);
  gesture.move(1, {1020, 80}, kWidth, window);
  gesture.up(1, false, kWidth, window);
  ASSERT_EQ(selections.size(), 3u);
  EXPECT_EQ(selections[0], (std::pair<double, double>{23, 25}));
  EXPECT_DOUBLE_EQ(selections[2].second, 30.2);  // past the view, within the recording
  ASSERT_EQ(views.size(), 2u);                   // 2 % of the span per move outside
  for (const auto& [start, span] : views) {
    EXPECT_NEAR(start, 20.2, 1e-9);
    EXPECT_EQ(span, 10);
  }
  EXPECT_TRUE(taps.empty());
}

TEST_F(WaveformGestureTest, EdgesAreGrabbedWithinTwentyTwoPixels) {
  window.selStart = 22;
  window.selEnd = 25;
  // 20 px right of the end edge, the start edge farther: the end follows, stopping 0.05 s after the start.
  gesture.down(1, {520, 150}, kWidth, window);
  gesture.move(1, {100, 150}, kWidth, window);
  gesture.up(1, false, kWidth, window);
  ASSERT_EQ(selections.size(), 1u);
  EXPECT_DOUBLE_EQ(selections[0].first, 22);
  EXPECT_DOUBLE_EQ(selections[0].second, 22.05);

  // Exactly between edges 30 px apart: the start edge.
  selections.clear();
  window.selStart = 22;
  window.selEnd = 22.3;
  gesture.down(1, {215, 40}, kWidth, window);
  gesture.move(1, {150, 40}, kWidth, window);
  gesture.up(1, false, kWidth, window);
  ASSERT_EQ(selections.size(), 1u);
  EXPECT_DOUBLE_EQ(selections[0].first, 21.5);
  EXPECT_DOUBLE_EQ(selections[0].second, 22.3);
}

TEST_F(WaveformGestureTest, ASecondFingerPinchesAndNoTapFollows) {
  gesture.down(1, {400, 80}, kWidth, window);
  gesture.down(2, {410, 80}, kWidth, window);  // 10 px apart: counted as 24
  gesture.move(2, {448, 80}, kWidth, window);  // 48 px apart: twice as close in time
  ASSERT_EQ(views.size(), 1u);
  EXPECT_DOUBLE_EQ(views[0].second, 5);
  // The time under the first midpoint (405 px: 24.05 s) stays under the new one (424 px).
  EXPECT_NEAR(views[0].first + 424.0 / kWidth * 5, 24.05, 1e-9);
  gesture.up(2, false, kWidth, window);
  gesture.move(1, {300, 80}, kWidth, window);
  EXPECT_EQ(views.size(), 1u);
  gesture.up(1, false, kWidth, window);
  EXPECT_TRUE(taps.empty());
  EXPECT_TRUE(selections.empty());
}

TEST_F(WaveformGestureTest, TheWheelZoomsAboutThePointerAndASidewaysScrollPans) {
  gesture.scroll({250, 80}, {0, -120}, kWidth, window);
  gesture.scroll({250, 80}, {0, 120}, kWidth, window);
  gesture.scroll({250, 80}, {100, 10}, kWidth, window);
  ASSERT_EQ(views.size(), 3u);
  EXPECT_DOUBLE_EQ(views[0].second, 8);
  EXPECT_DOUBLE_EQ(views[0].first + 0.25 * 8, 22.5);
  EXPECT_DOUBLE_EQ(views[1].second, 12.5);
  EXPECT_DOUBLE_EQ(views[1].first + 0.25 * 12.5, 22.5);
  EXPECT_DOUBLE_EQ(views[2].first, 21);
  EXPECT_DOUBLE_EQ(views[2].second, 10);
}

}  // namespace
