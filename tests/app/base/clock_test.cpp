/*
 * Checks timers and awaited delays, first on a clock that moves only when a test advances it, then
 * on the system clock with the Qt event loop. Timers put their name and the monotonic time into
 * `fired`, so a test compares the order and the moment of firing together. The clock in use is a
 * global set by `Clock::install`: tests on a manual clock install their own and put nullptr back,
 * which the system clock tests depend on.
 */
#include <gtest/gtest.h>

#include "qt_printers.h"

#include <QtCore/QCoreApplication>

#include "base/clock.h"
#include "task_outcome.h"

namespace {

class ManualClockTest : public ::testing::Test {
 protected:
  ManualClockTest() { Clock::install(&clock); }
  // Without this the global would still point at `clock` after the fixture is destroyed.
  ~ManualClockTest() override { Clock::install(nullptr); }

  ManualClock clock;
  std::vector<std::pair<QString, qint64>> fired;  // (name, monotonic time at firing)

  std::function<void()> record(const QString& name) {
    return [this, name] { fired.emplace_back(name, Clock::monotonicMs()); };
  }
};

using Fired = std::vector<std::pair<QString, qint64>>;

TEST_F(ManualClockTest, FiresDueTimersInDueOrderThenStartOrder) {
  Timer late(record("late")), early(record("early")), tieA(record("tieA")), tieB(record("tieB"));
  late.start(300);
  early.start(100);
  tieA.start(200);
  tieB.start(200);

  // At 199 only `early` has come due. The next step ends exactly at 300 and takes in `late` as
  // well. A callback reads its own due time from the clock, not the end of the advance.
  clock.advance(199);
  EXPECT_EQ(fired, (Fired{{"early", 100}}));
  EXPECT_EQ(Clock::monotonicMs(), 199);

  clock.advance(101);
  EXPECT_EQ(fired, (Fired{{"early", 100}, {"tieA", 200}, {"tieB", 200}, {"late", 300}}));
  EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST_F(ManualClockTest, TimersStartedByCallbacksFireWithinTheSameAdvanceWhenDue) {
  Timer second(record("second")), beyond(record("beyond"));
  Timer first([&] {
    record("first")();
    second.start(50);   // due at 150, inside the advance
    beyond.start(500);  // due at 600, outside it
  });
  first.start(100);

  // While `first` runs the time reads 100, so the delays it starts count from 100 and not from
  // 200.
  clock.advance(200);
  EXPECT_EQ(fired, (Fired{{"first", 100}, {"second", 150}}));
  EXPECT_TRUE(beyond.isActive());
  clock.advance(400);
  EXPECT_EQ(fired.back(), (std::pair<QString, qint64>{"beyond", 600}));
}

TEST_F(ManualClockTest, ZeroDelayFiresOnAdvanceOfZero) {
  Timer now(record("now"));
  now.start(0);
  // Starting a timer with no delay does not run the callback in place; it waits for the next
  // advance, even one of 0.
  EXPECT_TRUE(fired.empty());
  clock.advance(0);
  EXPECT_EQ(fired, (Fired{{"now", 0}}));
}

TEST_F(ManualClockTest, RestartMovesTheDueTimeAndStopCancels) {
  Timer timer(record("t"));
  timer.start(100);
  clock.advance(80);
  timer.start(100);  // now due at 180
  // The clock is now at 170, past the first due time of 100 but short of 180: the restart replaced
  // the old due time and did not add a second one.
  clock.advance(90);
  EXPECT_TRUE(fired.empty());
  clock.advance(10);
  EXPECT_EQ(fired, (Fired{{"t", 180}}));
  EXPECT_FALSE(timer.isActive());

  timer.start(10);
  timer.stop();
  clock.advance(100);
  EXPECT_EQ(fired.size(), 1u);
}

TEST_F(ManualClockTest, PeriodicTimerFiresEveryIntervalUntilStopped) {
  Timer tick;
  tick.setCallback([&] {
    record("tick")();
    // A stop from inside the callback must also prevent the next round. Without it, 1000 ms would
    // hold 25 firings.
    if (fired.size() == 3) tick.stop();
  });
  tick.startPeriodic(40);
  clock.advance(1000);
  EXPECT_EQ(fired, (Fired{{"tick", 40}, {"tick", 80}, {"tick", 120}}));
  EXPECT_FALSE(tick.isActive());
}

TEST_F(ManualClockTest, TimerDestroyedInsideItsOwnCallbackIsSafe) {
  auto owned = std::make_unique<Timer>();
  // The callback destroys the timer that is running it. Being periodic, the timer would be due
  // again at 20, together with `after`; only `after` may fire then, and nothing may stay pending.
  owned->setCallback([&] { owned.reset(); });
  owned->startPeriodic(10);
  Timer after(record("after"));
  after.start(20);
  clock.advance(30);
  EXPECT_EQ(owned, nullptr);
  EXPECT_EQ(fired, (Fired{{"after", 20}}));
  EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST_F(ManualClockTest, DestroyedTimerNeverFires) {
  {
    Timer gone(record("gone"));
    gone.start(10);
  }
  clock.advance(100);
  EXPECT_TRUE(fired.empty());
}

TEST_F(ManualClockTest, WallTimeMovesWithTheClockAndCanBeSet) {
  const qint64 start = Clock::nowMs();
  EXPECT_EQ(start, ManualClock::kDefaultWallStartMs);
  clock.advance(1500);
  EXPECT_EQ(Clock::nowMs(), start + 1500);
  // Setting the wall time leaves the monotonic time, on which timers run, untouched.
  clock.setWallMs(42);
  EXPECT_EQ(Clock::nowMs(), 42);
  EXPECT_EQ(Clock::monotonicMs(), 1500);
}

QCoro::Task<qint64> waitTwice() {
  // The second delay begins when the first has ended, so the task finishes at 100 + 50 = 150.
  co_await Clock::delay(100);
  co_await Clock::delay(50);
  co_return Clock::monotonicMs();
}

TEST_F(ManualClockTest, DelayCompletesWhenItsTimeHasPassed) {
  auto outcome = watch(waitTwice());
  clock.advance(99);
  EXPECT_FALSE(outcome->done);
  clock.advance(1);
  EXPECT_FALSE(outcome->done);
  // The clock goes from 100 to 200, yet the task reads 150, because it resumes at the moment its
  // delay ends, within the advance.
  clock.advance(100);
  ASSERT_TRUE(outcome->succeeded());
  EXPECT_EQ(*outcome->value, 150);
}

TEST(ClockInstall, TimerFollowsANewlyInstalledClock) {
  Timer timer;
  int count = 0;
  timer.setCallback([&] { ++count; });
  {
    ManualClock first;
    Clock::install(&first);
    timer.start(10);
    // The clock goes away while `timer` is still armed. The timer must then count as inactive and
    // keep no tie to the old clock, so that it can start on `second`. The final count of 1 shows
    // that the first start never fired.
    Clock::install(nullptr);
  }  // the timer outlives the clock it was armed with
  EXPECT_FALSE(timer.isActive());
  ManualClock second;
  Clock::install(&second);
  timer.start(10);
  second.advance(10);
  EXPECT_EQ(count, 1);
  Clock::install(nullptr);
}

// The system clock on the real event loop; only zero-delay timers, so
// nothing waits on real time.
void pumpUntil(const std::function<bool()>& done) {
  // `processEvents` does not wait for events, and the limit of 1000 rounds lets a condition that
  // never comes true end in a failed check instead of a hang.
  for (int i = 0; i < 1000 && !done(); ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

TEST(SystemClock, ZeroDelayTimersAndDelaysRunOnTheEventLoopInOrder) {
  std::vector<int> order;
  Timer a([&] { order.push_back(1); });
  Timer b([&] { order.push_back(2); });
  a.start(0);
  b.start(0);
  auto delayed = watch(Clock::delay(0));
  pumpUntil([&] { return order.size() == 2 && delayed->done; });
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  EXPECT_TRUE(delayed->succeeded());
}

TEST(SystemClock, TimerDestroyedInsideItsOwnCallbackIsSafe) {
  auto owned = std::make_unique<Timer>();
  owned->setCallback([&] { owned.reset(); });
  owned->start(0);
  pumpUntil([&] { return owned == nullptr; });
  EXPECT_EQ(owned, nullptr);
}

TEST(SystemClock, WallTimeIsInMillisecondsSinceTheEpoch) {
  EXPECT_GT(Clock::nowMs(), 1'600'000'000'000);  // after 2020
}

}  // namespace
