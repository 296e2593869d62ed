// The idle scheduler against frames and pointers driven on the manual clock.
#include "ui/ui_idle.h"

#include <gtest/gtest.h>

#include "task_outcome.h"

#include "ui/animation.h"
#include "ui/frame_scheduler.h"
#include "ui/test_kit/ui_test_kit.h"

namespace {

using ui::test_kit::TestWindow;
using ui::test_kit::UiEnvironment;

// UiIdle keeps its state in statics shared by all tests, so the fixture resets it before and after
// each one. Otherwise a pointer or frame from one test could make the next start busy.
class UiIdleTest : public ::testing::Test {
 protected:
  UiIdleTest() {
    UiIdle::resetForTests();
    UiIdle::busy();  // its observers, as a running program has them
  }
  // The destructor body runs before the members go, so the reset happens while the window and the
  // environment still exist.
  ~UiIdleTest() override { UiIdle::resetForTests(); }

  qint64 nowMs() { return env.clock().monotonicMs(); }
  // A fling-like animation that keeps frames coming without any input.
  void animateFor(qint64 ms) {
    animation.setDurationMs(ms);
    animation.forward(0);
  }
  // Advances by whole frames until `done` or `limitMs`; the time it took.
  qint64 pumpUntil(const bool& done, qint64 limitMs) {
    // `done` is a reference because a callback or coroutine sets it during a pump. Time moves in
    // steps of 16 ms, so the result can be up to a frame late, and the callers' upper bounds leave
    // room for that.
    const qint64 start = nowMs();
    while (!done && nowMs() - start < limitMs) env.pump(16);
    return nowMs() - start;
  }

  UiEnvironment env;
  TestWindow window{QSize(300, 200)};
  ui::AnimationController animation;
};

TEST_F(UiIdleTest, QuietAHundredMillisecondsAfterTheLastFrame) {
  EXPECT_FALSE(UiIdle::busy()) << "nothing has happened yet";
  env.pump(16);
  // Nothing is animating here, so the frame has to be asked for.
  ui::FrameScheduler::scheduleFrame();
  env.pump(16);
  EXPECT_TRUE(UiIdle::busy()) << "a frame was just drawn";
  env.pump(100);
  EXPECT_FALSE(UiIdle::busy());
}

TEST_F(UiIdleTest, ARestingFingerKeepsItBusyUntilItsReleaseCountsAsLost) {
  auto finger = window.finger(1);
  finger.down({50, 50});
  env.pump(29'000);
  EXPECT_TRUE(UiIdle::busy()) << "no events, but the finger is still down";
  // 30.1 s after the press, just over the 30 s limit; the check before it stood at 29 s.
  env.pump(1'100);
  EXPECT_FALSE(UiIdle::busy()) << "30 s without an event: the pointer is forgotten";
}

TEST_F(UiIdleTest, ReleaseEndsTouchingAfterHalfASecond) {
  auto mouse = window.mouse();
  mouse.down({50, 50});
  mouse.up();
  env.pump(400);
  EXPECT_TRUE(UiIdle::busy());
  // 520 ms after the release, where the check before stood at 400: the two enclose the half
  // second.
  env.pump(120);
  EXPECT_FALSE(UiIdle::busy());
}

TEST_F(UiIdleTest, HoverDoesNotCount) {
  window.mouse().hover({40, 40});
  EXPECT_FALSE(UiIdle::busy());
}

TEST_F(UiIdleTest, AnAnimationWithoutInputIsBusyForThreeSecondsOfItsBurst) {
  // The animation outlasts the 3.1 s pumped here, so its own end cannot be what makes the UI idle.
  animateFor(10'000);
  env.pump(2'900);
  EXPECT_TRUE(UiIdle::busy());
  env.pump(200);
  EXPECT_FALSE(UiIdle::busy()) << "running for over 3 s without input";
  ASSERT_TRUE(animation.isAnimating());
}

TEST_F(UiIdleTest, RunWhenIdleRunsBeforeItReturns) {
  bool ran = false;
  // Nothing has happened yet, so the UI is idle and the callback runs inside the call, without a
  // pump.
  UiIdle::run([&] { ran = true; });
  EXPECT_TRUE(ran);
}

TEST_F(UiIdleTest, RunDuringAFlingRunsAfterTheMaximumWait) {
  animateFor(10'000);
  env.pump(32);
  bool ran = false;
  UiIdle::run([&] { ran = true; });
  EXPECT_FALSE(ran);
  // The burst is already 32 ms old, so about 3000 - 32 = 2968 ms remain. The limit of 12 s only
  // keeps a failure from looping on.
  const qint64 waited = pumpUntil(ran, 12'000);
  EXPECT_TRUE(ran);
  EXPECT_GE(waited, 2'900) << "the burst started 32 ms before the run";
  EXPECT_LE(waited, 3'150) << "the maximum wait of 3 s, then one retry step";
}

TEST_F(UiIdleTest, RunWaitsUpToThirtyThreeSecondsWhileAFingerKeepsMoving) {
  auto finger = window.finger(1);
  finger.down({50, 50});
  bool ran = false;
  UiIdle::run([&] { ran = true; });
  const qint64 start = nowMs();
  for (int i = 0; !ran && nowMs() - start < 40'000; ++i) {
    // The moves come 96 ms apart, far below the 30 s after which a silent pointer is forgotten, so
    // the finger keeps the UI busy throughout.
    env.pump(96);
    // x alternates between 50 and 51, so each move after the first changes the position.
    finger.moveTo({50.0 + i % 2, 50});
  }
  const qint64 waited = nowMs() - start;
  EXPECT_TRUE(ran);
  EXPECT_GE(waited, 33'000);
  EXPECT_LE(waited, 33'250);
}

TEST_F(UiIdleTest, RunGoesAsSoonAsTheUiTurnsIdle) {
  auto mouse = window.mouse();
  mouse.down({50, 50});
  bool ran = false;
  // The longer maximum wait of 10 s keeps it out of play: the callback is due about 1.5 s in, when
  // touching ends.
  UiIdle::run([&] { ran = true; }, 10'000);
  env.pump(1'000);
  EXPECT_FALSE(ran);
  mouse.up();
  const qint64 waited = pumpUntil(ran, 10'000);
  EXPECT_TRUE(ran);
  EXPECT_GE(waited, 500) << "touching lingers half a second after the release";
  EXPECT_LE(waited, 650);
}

TEST_F(UiIdleTest, YieldSliceWhileBusyLetsOneSlicePerFrameThrough) {
  animateFor(10'000);
  env.pump(32);
  int slices = 0;
  // The counter is passed as an argument and not captured: a coroutine keeps its parameters in its
  // own frame, while captures stay in the lambda object.
  auto loop = [](int* slices) -> QCoro::Task<> {
    for (int i = 0; i < 100; ++i) {
      co_await UiIdle::yieldSlice();
      ++*slices;
    }
  };
  loop(&slices);
  const quint64 framesBefore = ui::FrameScheduler::frameCount();
  env.pump(16 * 10);
  // Counted from the scheduler, so the limit follows the frames really drawn and not the ten asked
  // for.
  const int frames = int(ui::FrameScheduler::frameCount() - framesBefore);
  EXPECT_GT(slices, 0);
  EXPECT_LE(slices, frames);
}

TEST_F(UiIdleTest, YieldSliceWhileHoldingStillDoesNotWaitForAFrame) {
  animateFor(10'000);
  env.pump(32);
  ASSERT_TRUE(UiIdle::busy());
  for (const bool holding : {false, true}) {
    SCOPED_TRACE(holding ? "holding still" : "not holding");
    env.pump(16);
    // Set before the slice is requested, as this state decides whether the slice waits for a
    // frame.
    UiIdle::holdingStill(holding);
    const auto slice = watch(UiIdle::yieldSlice());
    const quint64 frames = ui::FrameScheduler::frameCount();
    env.clock().advance(0);  // due zero-length timers, no frame
    QCoreApplication::processEvents();
    ASSERT_EQ(ui::FrameScheduler::frameCount(), frames);
    // With no frame drawn since the request, only the holding pass may be through; the other still
    // waits.
    EXPECT_EQ(slice->done, holding);
    env.pump(16);
    EXPECT_TRUE(slice->done) << "the next frame lets the slice go";
  }
}

TEST_F(UiIdleTest, HoldingStillLastsFiftyMilliseconds) {
  // The result is a deadline on UiIdle's clock, where 50 ms are 50'000 units. The exact comparison
  // works because the manual clock stands still between the calls.
  const qint64 until = UiIdle::holdingStill(true);
  EXPECT_EQ(until, UiIdle::clock() + 50'000);
  EXPECT_EQ(UiIdle::holdingStill(false), 0);
}

TEST_F(UiIdleTest, ABreatherStopsWaitingOnceItsTenSecondBudgetIsSpent) {
  auto finger = window.finger(1);
  finger.down({50, 50});  // busy for the next 30 s
  // The budget belongs to the returned object, so both calls of `pause` below draw on the same ten
  // seconds.
  const UiIdle::Pause pause = UiIdle::breather();

  const auto first = watch(pause());
  const qint64 waited = pumpUntil(first->done, 20'000);
  EXPECT_TRUE(first->done);
  EXPECT_GE(waited, 10'000);
  EXPECT_LE(waited, 10'100);

  // The finger went down only about 10 s ago, so the UI is still busy and the second pause cannot
  // end through idleness.
  ASSERT_TRUE(UiIdle::busy());
  const auto second = watch(pause());
  env.pump(16);
  EXPECT_TRUE(second->done) << "the budget is spent: only a yield";

  const auto other = watch(UiIdle::breather()());
  env.pump(1'000);
  EXPECT_FALSE(other->done) << "a new pass has its own budget";
}

TEST_F(UiIdleTest, ABreatherWaitsOnlyWhileBusy) {
  const UiIdle::Pause pause = UiIdle::breather();
  // The UI is idle here, yet the pause does not finish inside the call; it needs one turn of the
  // event loop.
  const auto paused = watch(pause());
  EXPECT_FALSE(paused->done) << "it always yields once";
  env.pump(16);
  EXPECT_TRUE(paused->done);
}

}  // namespace
