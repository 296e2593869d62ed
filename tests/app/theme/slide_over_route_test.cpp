// The slide-over page route on a navigator, frames pumped on the manual
// clock: its transition, its frame stepping and the entrance hold.
#include "theme/slide_over_route.h"

#include <gtest/gtest.h>

#include "task_outcome.h"

#include <cmath>

#include "ui/curves.h"
#include "ui/frame_scheduler.h"
#include "ui/navigator.h"
#include "ui/test_kit/ui_test_kit.h"
#include "ui/ui_idle.h"

namespace {

using ui::Navigator;
using ui::test_kit::TestWindow;
using ui::test_kit::UiEnvironment;

// The page's width is also its starting offset: at animation value 0 a screen stands at x = 400,
// and at 1 it stands at 0.
constexpr int kWidth = 400;

// A screen that takes its route's entrance hold when it is first shown.
class HoldingScreen : public QWidget {
 public:
  EntranceHold hold;

 protected:
  // The hold is taken on being shown, which happens during the push, so a route already counts one
  // hold when push() returns.
  void showEvent(QShowEvent*) override { hold.didChangeDependencies(this); }
};

// Every test starts with one finished instant route on the navigator, so the route under test
// always has a page beneath it to cover or to return to.
class SlideOverRouteTest : public ::testing::Test {
 protected:
  SlideOverRouteTest() {
    UiIdle::resetForTests();
    UiIdle::busy();  // its observers, as a running program has them
    navigator->resize(kWidth, 300);
    navigator->show();
    navigator->push(std::make_unique<SlideOverRoute>([] { return new QWidget; }, true));
  }
  ~SlideOverRouteTest() override { UiIdle::resetForTests(); }

  // The navigator owns the route after the push, so the returned reference is good only as long as
  // the route lives. The builder also points screen at the newest page, replacing the earlier
  // pointer.
  SlideOverRoute& push(bool instant = false) {
    auto route = std::make_unique<SlideOverRoute>(
        [this] {
          screen = new HoldingScreen;
          return screen;
        },
        instant);
    // The reference is taken before the move, which leaves the local unique_ptr empty.
    SlideOverRoute& r = *route;
    navigator->push(std::move(route));
    return r;
  }
  void frames(int n) { env.pump(16 * qint64(n)); }

  // Members are built in this order and the order matters: the window needs the environment, and
  // the navigator's initialiser uses the window.
  UiEnvironment env;
  TestWindow window{QSize(kWidth, 300)};
  Navigator* navigator = new Navigator(window.widget());
  HoldingScreen* screen = nullptr;
};

TEST_F(SlideOverRouteTest, TheEntranceWaitsForTheFirstContent) {
  SlideOverRoute& route = push();
  EXPECT_EQ(route.entranceHoldCount(), 1);
  // 12 frames are 192 ms, well short of the 350 ms limit on waiting, so only the hold can explain
  // an animation still at 0.
  frames(12);
  EXPECT_EQ(route.animation().value(), 0);
  EXPECT_EQ(screen->x(), kWidth) << "held just off the right edge";

  screen->hold.entranceReady();
  frames(1);
  EXPECT_EQ(route.entranceHoldCount(), 0) << "released after the frame that shows the content";
  EXPECT_EQ(route.animation().value(), 0);
  frames(1);
  EXPECT_GT(route.animation().value(), 0) << "moving on the frame after";

  env.settle();
  EXPECT_TRUE(route.animation().isCompleted());
  EXPECT_EQ(screen->x(), 0);
}

TEST_F(SlideOverRouteTest, AnEntranceNeverMadeReadyWaitsAtMostAThirdOfASecond) {
  SlideOverRoute& route = push();
  // 336 ms is just under the limit, and the 48 ms that follow bring the total to 384, just past
  // it.
  env.pump(336);
  EXPECT_EQ(route.animation().value(), 0);
  env.pump(48);
  EXPECT_GT(route.animation().value(), 0) << "0.35 s of held frame time is the limit";
  EXPECT_EQ(route.entranceHoldCount(), 1) << "still held, but no longer waited for";
  env.settle();
  EXPECT_TRUE(route.animation().isCompleted());
}

TEST_F(SlideOverRouteTest, WhileHeldTheIdleSchedulerHoldsStill) {
  push();
  frames(6);
  ASSERT_TRUE(UiIdle::busy()) << "frames are being drawn";
  const auto slice = watch(UiIdle::yieldSlice());
  const quint64 before = ui::FrameScheduler::frameCount();
  // The clock is advanced by nothing, which gives pending work a chance to run without letting a
  // frame fall due. The frame count is compared to prove that none was drawn.
  env.clock().advance(0);
  ASSERT_EQ(ui::FrameScheduler::frameCount(), before);
  EXPECT_TRUE(slice->done) << "a slice goes without waiting for a frame";
}

TEST_F(SlideOverRouteTest, ReleasingOneHoldTwiceCountsOnce) {
  SlideOverRoute& route = push();
  // This is a second hold beside the one the screen took when shown. The returned function
  // releases it, and only its first call may lower the count.
  const auto extra = SlideOverRoute::holdEntrance(screen);
  EXPECT_EQ(route.entranceHoldCount(), 2);
  extra();
  extra();
  EXPECT_EQ(route.entranceHoldCount(), 1);

  screen->hold.dispose();
  EXPECT_EQ(route.entranceHoldCount(), 0);
  // Making a disposed hold ready, and then deleting its screen, must not release anything again or
  // bring the count below zero.
  screen->hold.entranceReady();
  frames(1);
  delete screen;
  EXPECT_EQ(route.entranceHoldCount(), 0);
}

TEST_F(SlideOverRouteTest, AScreenDisposedWhileHoldingLetsTheEntranceGo) {
  SlideOverRoute& route = push();
  frames(3);
  screen->hold.dispose();
  EXPECT_EQ(route.entranceHoldCount(), 0);
  frames(2);
  EXPECT_GT(route.animation().value(), 0);
}

TEST_F(SlideOverRouteTest, AnInstantRouteOpensAtOnceAndIgnoresHolds) {
  SlideOverRoute& route = push(true);
  EXPECT_TRUE(route.animation().isCompleted()) << "no frame needed";
  EXPECT_EQ(screen->x(), 0);
  EXPECT_EQ(route.entranceHoldCount(), 0);
  // No hold is taken on a finished route, yet the returned function must still be callable.
  SlideOverRoute::holdEntrance(screen)();
  EXPECT_EQ(route.entranceHoldCount(), 0);
}

TEST_F(SlideOverRouteTest, ARouteThatHasStartedToMoveIgnoresHolds) {
  SlideOverRoute& route = push();
  // Dropping the screen's own hold lets the entrance start, so the hold asked for below arrives
  // when the value is already above 0.
  screen->hold.dispose();
  frames(3);
  ASSERT_GT(route.animation().value(), 0);
  SlideOverRoute::holdEntrance(screen);
  EXPECT_EQ(route.entranceHoldCount(), 0);
}

TEST_F(SlideOverRouteTest, FramesStepAtMostTwentyFiveMillisecondsOfTheTransition) {
  SlideOverRoute route([] { return new QWidget; });
  // The simulation is stepped by hand on a route that was never pushed, so the times given to x()
  // are the test's own and no frames are involved.
  auto clock = route.createSimulation(true);
  ASSERT_TRUE(clock);
  const double duration = 0.26;
  EXPECT_EQ(clock->x(0.0), 0) << "the first time seen only sets the start";
  // 16 ms have passed but only 1/120 s, about 8.3 ms, is counted, which gives a value near 0.032.
  EXPECT_DOUBLE_EQ(clock->x(0.016), (1.0 / 120) / duration) << "the first step is at most half a frame";
  EXPECT_DOUBLE_EQ(clock->x(1.016), (1.0 / 120 + 0.025) / duration) << "a one second gap moves 25 ms";
  EXPECT_DOUBLE_EQ(clock->x(0.5), (1.0 / 120 + 0.025) / duration) << "earlier times change nothing";
  EXPECT_DOUBLE_EQ(clock->dx(2.0), 1 / duration);
  EXPECT_FALSE(clock->isDone(2.0));
  double t = 2.0;
  // About 33 of the 260 ms are used up by now. 20 steps of at least 16 ms add 320 ms or more,
  // which is past the end, and the value must stop at exactly 1.
  for (int i = 0; i < 20; ++i) clock->x(t += 0.016);
  EXPECT_TRUE(clock->isDone(t));
  EXPECT_EQ(clock->x(t), 1);
}

TEST_F(SlideOverRouteTest, PoppingRunsBackFromTheCurrentValueWithoutAHold) {
  SlideOverRoute& route = push();
  screen->hold.entranceReady();
  frames(10);
  const double value = route.animation().value();
  ASSERT_GT(value, 0.3);
  ASSERT_LT(value, 1);
  SlideOverRoute::holdEntrance(screen);  // too late to matter

  // This separate simulation shows the steps of the way back: the first call sets the start, the
  // second moves half a frame and the third a full 16 ms, all counted down from the current value.
  const auto back = route.createSimulation(false);
  back->x(0);
  back->x(0.016);
  EXPECT_DOUBLE_EQ(back->x(0.032), value - (1.0 / 120 + 0.016) / 0.26);
  // The future is taken before the pop, so the end of the route can be watched without touching
  // the route afterwards.
  const auto gone = route.discarded();
  navigator->pop();
  frames(2);
  EXPECT_LT(route.animation().value(), value) << "no hold on the way out";
  int count = 2;
  // The bound of 100 frames makes a route that never finishes fail the test instead of hanging it.
  while (!gone.isDone() && count < 100) {
    frames(1);
    ++count;
  }
  // |0 - value| x 260 ms: a frame to start, a half-frame step, then 16 ms a frame.
  const double expected = 2 + (value * 0.26 - 1.0 / 120) / 0.016;
  // With a value of 0.5, for example, expected is 2 + (0.13 - 0.0083) / 0.016, about 9.6. Frames
  // come whole, so the count may differ by one.
  EXPECT_NEAR(count, expected, 1.01);
}

TEST_F(SlideOverRouteTest, TheCoveredPageShiftsLeftByUpTo96Pixels) {
  SlideOverRoute& below = push(true);
  // The next push points screen at the upper page, so the lower one is remembered here.
  QWidget* belowPage = screen;
  SlideOverRoute& above = push();
  screen->hold.entranceReady();
  frames(6);
  const double v = above.animation().value();
  ASSERT_GT(v, 0);
  ASSERT_LT(v, 1);
  // At v = 0.5 easeOutCubic gives about 0.875, so the lower page would stand at -84 and the upper
  // one at 50.
  EXPECT_EQ(belowPage->x(), -std::lround(96 * ui::curves::easeOutCubic(v)));
  EXPECT_EQ(screen->x(), std::lround(kWidth * (1 - ui::curves::easeOutCubic(v))));
  EXPECT_TRUE(below.animation().isCompleted());

  env.settle();
  navigator->pop();
  frames(6);
  const double w = above.animation().value();
  ASSERT_GT(w, 0);
  ASSERT_LT(w, 1);
  // The other curve changes the positions for the same value: at w = 0.5 easeInCubic gives about
  // 0.145, which puts the upper page at 342 and the lower one at -14.
  EXPECT_EQ(screen->x(), std::lround(kWidth * (1 - ui::curves::easeInCubic(w)))) << "ease-in on the way out";
  EXPECT_EQ(belowPage->x(), -std::lround(96 * ui::curves::easeInCubic(w)));
}

}  // namespace
