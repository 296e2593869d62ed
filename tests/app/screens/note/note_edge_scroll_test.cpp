// Scrolling the body while a dragged item is held near an edge, on a manual
// clock: the step by the pointer's place, the ticks that scroll, and where
// they stop.
#include <gtest/gtest.h>

#include <algorithm>

#include "base/clock.h"
#include "screens/note/note_edge_scroll.h"

namespace {

TEST(NoteEdgeScroll, TheStepGrowsTowardsAnEdgeAndIsNoneBetweenTheBands) {
  const double top = 50, bottom = 450;  // bands of 64 px inside both
  struct Case {
    double y;
    double step;
  };
  const Case cases[] = {{-20, -16}, {50, -16}, {82, -8},  {114, 0}, {300, 0},
                        {386, 0},   {418, 8},  {450, 16}, {520, 16}};
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(NoteEdgeScroll::stepAt(c.y, top, bottom), c.step) << c.y;
}

class NoteEdgeScrollTicks : public ::testing::Test {
 protected:
  NoteEdgeScrollTicks() { Clock::install(&clock); }
  ~NoteEdgeScrollTicks() override { Clock::install(nullptr); }
  ManualClock clock;
  double offset = 0;
  // The content scrolls between 0 and 140; a drag's delta moves it the other way.
  NoteEdgeScroll edge{[this] { return offset; },
                      [this](double delta) { offset = std::clamp(offset - delta, 0.0, 140.0); }};
  int ticks = 0;
  double lastStep = 0;
  void follow(double y) {
    edge.follow(y, 50, 450, [this](double step) {
      ++ticks;
      lastStep = step;
    });
  }
};

TEST_F(NoteEdgeScrollTicks, TicksScrollUntilTheContentHasStoodStillForThreeOfThem) {
  struct Case {
    const char* why;
    double startOffset;
    double y;
    int ticksRun;
    int ticksFollowed;
    double endOffset;
  };
  const Case cases[] = {
      // 100, 116, 132, 140, then three more ticks at 140 while it counts them as still
      {"down to the end of the content", 100, 520, 8, 6, 140},
      // 20, 4, 0: at the top it stops at once
      {"up to the top", 20, 0, 5, 2, 0},
      {"half the step halfway into the band", 100, 418, 2, 2, 116},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    offset = c.startOffset;
    ticks = 0;
    follow(c.y);
    EXPECT_TRUE(edge.active());
    clock.advance(NoteEdgeScroll::kTickMs * c.ticksRun);
    EXPECT_EQ(ticks, c.ticksFollowed);
    EXPECT_DOUBLE_EQ(offset, c.endOffset);
    edge.stop();
  }
}

TEST_F(NoteEdgeScrollTicks, LeavingTheBandsOrStoppingEndsTheTicks) {
  offset = 60;
  follow(500);
  clock.advance(NoteEdgeScroll::kTickMs);
  ASSERT_EQ(ticks, 1);
  EXPECT_EQ(lastStep, 16.0);
  follow(300);  // back between the bands
  EXPECT_FALSE(edge.active());
  clock.advance(NoteEdgeScroll::kTickMs * 4);
  EXPECT_EQ(ticks, 1);
  EXPECT_EQ(offset, 76.0);

  follow(0);
  EXPECT_TRUE(edge.active());
  edge.stop();
  EXPECT_FALSE(edge.active());
  clock.advance(NoteEdgeScroll::kTickMs * 4);
  EXPECT_EQ(ticks, 1);
  EXPECT_EQ(offset, 76.0);
}

}  // namespace
