// Frames and animations on the manual clock.
#include <gtest/gtest.h>

#include <QtCore/QObject>
#include <memory>
#include <vector>

#include "ui/after_frame.h"
#include "ui/animation.h"
#include "ui/frame_scheduler.h"
#include "ui/test_kit/ui_test_kit.h"

namespace ui {
namespace {

// Each test gets its own environment, whose clock moves only when the test pumps it, so frame
// times and counts are exact and do not depend on the machine.
class FrameTest : public ::testing::Test {
 protected:
  test_kit::UiEnvironment env;
};

TEST_F(FrameTest, FramesComeOnlyWhenScheduledAndRunTheirPhasesInOrder) {
  std::vector<std::string> log;
  // The returned handle is kept for the whole test. A persistent callback runs in every frame but
  // does not ask for one, which is why the first pump draws nothing.
  auto persistent = FrameScheduler::addPersistentFrameCallback([&](qint64) { log.push_back("persistent"); });
  env.pump(100);
  EXPECT_TRUE(log.empty()) << "no frame without a request";

  FrameScheduler::scheduleFrameCallback([&](qint64) {
    log.push_back("transient");
    // This is added while the frame is running and still belongs to that frame: it runs last,
    // after the persistent callbacks.
    FrameScheduler::addPostFrameCallback([&](qint64) { log.push_back("post"); });
  });
  FrameScheduler::scheduleFrameCallback([&](qint64) { log.push_back("transient2"); });
  env.pump(16);
  EXPECT_EQ(log, (std::vector<std::string>{"transient", "transient2", "persistent", "post"}));
  EXPECT_EQ(FrameScheduler::frameCount(), 1u);
  EXPECT_FALSE(FrameScheduler::hasScheduledFrame());
}

TEST_F(FrameTest, WorkAfterTheNextFrameRunsOnceAndNotForAnOwnerThatWent) {
  int kept = 0, dropped = 0;
  QObject owner;
  auto gone = std::make_unique<QObject>();
  afterNextFrame(&owner, [&] { ++kept; });
  afterNextFrame(gone.get(), [&] { ++dropped; });
  EXPECT_TRUE(FrameScheduler::hasScheduledFrame()) << "the wait asks for the frame";
  // The owner goes after the work is queued but before the frame, so its callback has to be
  // dropped and not run on a dead object.
  gone.reset();
  env.pump(16);
  // A second pump would raise the count to 2 if the callback stayed registered.
  env.pump(100);
  EXPECT_EQ(kept, 1);
  EXPECT_EQ(dropped, 0);
}

TEST_F(FrameTest, FramesArePacedByTheIntervalAndCarryTheClockTime) {
  std::vector<qint64> times;
  // The callback needs a name to schedule itself again, and it is captured by reference, so it
  // must outlive the frames. It stops asking after the fourth.
  std::function<void(qint64)> again = [&](qint64 t) {
    times.push_back(t);
    if (times.size() < 4) FrameScheduler::scheduleFrameCallback(again);
  };
  const qint64 start = Clock::monotonicMs();
  FrameScheduler::scheduleFrameCallback(again);
  env.pump(200);
  const qint64 interval = FrameScheduler::frameIntervalMs();
  ASSERT_EQ(times.size(), 4u);
  EXPECT_EQ(times[0], start) << "the first frame after a quiet spell comes at once";
  // Later frames must be exactly one interval apart, even though each is requested from inside the
  // one before.
  for (size_t i = 1; i < times.size(); ++i) EXPECT_EQ(times[i] - times[i - 1], interval);
}

TEST_F(FrameTest, CancelledCallbackDoesNotRunEvenWithinItsFrame) {
  int ran = 0;
  int second = 0;
  // The id is captured by reference because it is assigned only on the next statement. By the time
  // the frame runs it holds the second callback's id, and the first callback runs before the
  // second.
  FrameScheduler::scheduleFrameCallback([&](qint64) { FrameScheduler::cancelFrameCallback(second); });
  second = FrameScheduler::scheduleFrameCallback([&](qint64) { ++ran; });
  env.pump(32);
  EXPECT_EQ(ran, 0);
}

TEST_F(FrameTest, ForwardRunsOverItsDurationAndReportsStatuses) {
  AnimationController controller(160);
  std::vector<AnimationStatus> statuses;
  auto s = controller.listenStatus([&](AnimationStatus st) { statuses.push_back(st); });
  int ticks = 0;
  auto l = controller.listen([&] { ++ticks; });
  controller.forward();
  EXPECT_EQ(controller.status(), AnimationStatus::Forward);
  env.pump(80);  // frames at 0, 16, ..., 80 ms
  // The first frame, at 0 ms, sets the start, so at 80 ms half of the 160 ms has passed.
  EXPECT_NEAR(controller.value(), 0.5, 1e-9);
  env.pump(100);
  EXPECT_DOUBLE_EQ(controller.value(), 1.0);
  EXPECT_EQ(controller.status(), AnimationStatus::Completed);
  // Each status is reported once, on change, and not on every tick.
  EXPECT_EQ(statuses, (std::vector<AnimationStatus>{AnimationStatus::Forward, AnimationStatus::Completed}));
  EXPECT_FALSE(controller.isAnimating());
  EXPECT_FALSE(FrameScheduler::hasScheduledFrame()) << "a finished animation asks for no more frames";
  EXPECT_GT(ticks, 5);
}

TEST_F(FrameTest, ReverseFromMidwayTakesItsShareOfTheReverseDuration) {
  AnimationController controller(200);
  controller.setReverseDurationMs(100);
  controller.setValue(0.5);
  controller.reverse();
  env.pump(32);  // 32 of the 50 ms the half distance takes
  // Half the distance takes half the 100 ms, so the value falls by 0.01 per millisecond: after 32
  // ms it is 0.18.
  EXPECT_NEAR(controller.value(), 0.5 - 0.32, 1e-9);
  env.pump(32);
  // 64 ms is past the 50 ms the run needs, so the value must stop at exactly 0 and not go below
  // it.
  EXPECT_DOUBLE_EQ(controller.value(), 0.0);
  EXPECT_EQ(controller.status(), AnimationStatus::Dismissed);
}

TEST_F(FrameTest, ZeroDurationJumpsWithoutFrames) {
  AnimationController controller(0);
  controller.forward();
  EXPECT_DOUBLE_EQ(controller.value(), 1.0);
  EXPECT_EQ(controller.status(), AnimationStatus::Completed);
  // The jump happens inside forward() itself, so there is nothing left for a frame to do.
  EXPECT_FALSE(FrameScheduler::hasScheduledFrame());
}

TEST_F(FrameTest, RepeatWithReverseGoesBackAndForth) {
  AnimationController controller(100);
  controller.repeat(true);
  env.pump(16);  // start
  env.pump(48);
  // The value is kept from the first leg, for comparison after the turn at 100 ms.
  const double rising = controller.value();
  env.pump(96);  // 144 ms in: on the way back
  EXPECT_GT(rising, 0.3);
  EXPECT_LT(controller.value(), 0.7);
  EXPECT_TRUE(controller.isAnimating());
  controller.stop();
  EXPECT_FALSE(controller.isAnimating());
}

// The inner block destroys the controller in the middle of its run, when its ticker is still
// registered for the next frame.
TEST_F(FrameTest, DestroyedControllerUnregistersItsTicker) {
  {
    AnimationController controller(100);
    controller.forward();
    EXPECT_EQ(FrameScheduler::transientCallbackCount(), 1);
  }
  EXPECT_EQ(FrameScheduler::transientCallbackCount(), 0);
  env.pump(50);  // would crash on a dangling ticker
}

TEST_F(FrameTest, CurvedAnimationUsesTheReverseCurveUntilTheRunEnds) {
  AnimationController controller(100);
  CurvedAnimation curved(controller, curves::easeOutCubic, curves::easeInCubic);
  controller.forward();
  env.pump(16);
  env.pump(48);
  const double t = controller.value();
  EXPECT_NEAR(curved.value(), curves::easeOutCubic(t), 1e-12);
  // The forward run has to finish before reverse() is called, because a run keeps its curve until
  // it ends. Turning round midway would test something else.
  env.pump(100);
  controller.reverse();
  env.pump(16);
  env.pump(32);
  EXPECT_NEAR(curved.value(), curves::easeInCubic(controller.value()), 1e-12);
}

TEST(Curves, StandardCurvesHitTheirKnownValues) {
  struct Case {
    const char* name;
    const Curve& curve;
    double t, expected;
  };
  // Values of the cubic Béziers at t = 0.5, computed independently.
  const Case cases[] = {
      {"linear", curves::linear, 0.5, 0.5},
      {"easeInOut is symmetric", curves::easeInOut, 0.5, 0.5},
      {"easeOutCubic", curves::easeOutCubic, 0.5, 0.8751},
      {"easeInCubic", curves::easeInCubic, 0.5, 0.1453},
      {"fastOutSlowIn", curves::fastOutSlowIn, 0.5, 0.7755},
      {"decelerate", curves::decelerate, 0.5, 0.75},
  };
  for (const auto& c : cases) {
    // The expected values are given to four places at most, so the tolerance is set to match. The
    // end points below must be exact.
    EXPECT_NEAR(c.curve(c.t), c.expected, 5e-4) << c.name;
    EXPECT_DOUBLE_EQ(c.curve(0), 0.0) << c.name;
    EXPECT_DOUBLE_EQ(c.curve(1), 1.0) << c.name;
  }
}

TEST(Simulations, SpringSettlesAtItsEndForEveryDamping) {
  // The ratios cover an underdamped spring, a critically damped one and two overdamped ones, the
  // first of them only just past critical.
  for (double ratio : {0.5, 1.0, 1.05, 2.0}) {
    SpringSimulation s(SpringDescription::withDampingRatio(1, 400, ratio), 0, 100, 0);
    EXPECT_NEAR(s.x(0), 0, 1e-9) << ratio;
    EXPECT_NEAR(s.dx(0), 0, 1e-9) << ratio;
    EXPECT_NEAR(s.x(3), 100, 1e-3) << ratio;
    EXPECT_TRUE(s.isDone(5)) << ratio;
    EXPECT_FALSE(s.isDone(0.05)) << ratio;
  }
  // An underdamped spring overshoots its end; a critically damped one does not.
  SpringSimulation under(SpringDescription::withDampingRatio(1, 400, 0.3), 0, 100, 0);
  SpringSimulation critical(SpringDescription::withDampingRatio(1, 400, 1.0), 0, 100, 0);
  double maxUnder = 0, maxCritical = 0;
  // Sampling every 5 ms over 2 s is fine enough to catch the peak. At a ratio of 0.3 the overshoot
  // is about 37 per cent, so the limit of 110 is passed clearly.
  for (double t = 0; t < 2; t += 0.005) {
    maxUnder = std::max(maxUnder, under.x(t));
    maxCritical = std::max(maxCritical, critical.x(t));
  }
  EXPECT_GT(maxUnder, 110);
  // The small allowance is for rounding only.
  EXPECT_LE(maxCritical, 100 + 1e-9);
}

TEST(Simulations, SpringVelocityMatchesTheDerivativeOfItsPosition) {
  SpringSimulation s(SpringDescription::withDampingRatio(1, 400, 1.05), 10, 0, 3000);
  for (double t : {0.0, 0.02, 0.1, 0.3}) {
    const double h = 1e-6;
    // The slope is taken from two points 1e-6 s to either side. At t = 0 one of them is slightly
    // negative, so the position must continue smoothly there.
    EXPECT_NEAR(s.dx(t), (s.x(t + h) - s.x(t - h)) / (2 * h), 1e-3) << t;
  }
}

TEST(Simulations, FrictionComesToRestAtItsFinalPositionAndTimesItsPath) {
  FrictionSimulation f(0.135, 100, 1000);
  const double end = f.finalX();
  // The velocity falls to 0.135 of itself every second. The total path is 1000 / 2.0025, about
  // 499.4, so the motion ends near 599.4.
  EXPECT_NEAR(end, 100 - 1000 / std::log(0.135), 1e-9);
  EXPECT_NEAR(f.x(20), end, 1e-3);
  const double t = f.timeAtX(300);
  // Feeding the time back into x() checks that the two functions are inverses. The point 300 is
  // reached after roughly 0.26 s.
  EXPECT_NEAR(f.x(t), 300, 1e-9);
  EXPECT_EQ(f.timeAtX(end + 1), kInfinity) << "never reaches beyond its rest";
  EXPECT_EQ(f.timeAtX(50), kInfinity) << "never goes backwards";
  // After one second the velocity is 1000 x 0.135 = 135.
  EXPECT_NEAR(f.dx(1), 135, 1e-9);
}

}  // namespace
}  // namespace ui
