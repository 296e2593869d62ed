#include <gtest/gtest.h>

#include "qt_printers.h"

#include "base/give_way.h"
#include "task_outcome.h"

namespace {

class GiveWayTest : public ::testing::Test {
 protected:
  GiveWayTest() { Clock::install(&clock); }
  ~GiveWayTest() override { Clock::install(nullptr); }

  ManualClock clock;
  QStringList pieces;

  // A loop of three pieces that gives way after each.
  QCoro::Task<> loop(QString name) {
    Stopwatch slice;
    for (int piece = 1; piece <= 3; ++piece) {
      co_await giveWayAfter(slice, 0);
      pieces.append(name + QString::number(piece));
    }
  }
};

// Loops giving way at once wait on one zero delay between them, so that one
// slice runs per turn of the event loop; they resume first come first.
TEST_F(GiveWayTest, LoopsThatGiveWayAtOnceTakeTurns) {
  const auto a = watch(loop("a"));
  const auto b = watch(loop("b"));
  EXPECT_EQ(clock.pendingTimers(), 1);
  EXPECT_TRUE(pieces.isEmpty());

  clock.advance(0);
  EXPECT_TRUE(a->succeeded());
  EXPECT_TRUE(b->succeeded());
  EXPECT_EQ(pieces, QStringList({"a1", "b1", "a2", "b2", "a3", "b3"}));
  EXPECT_EQ(clock.pendingTimers(), 0);
}

// A loop left waiting under a clock that is replaced (a test's reset) does
// not hold back the loops that give way under the next one.
TEST_F(GiveWayTest, ALoopLeftUnderAnEarlierClockHoldsNoLaterOne) {
  const auto stale = watch(loop("stale"));
  ManualClock next;
  Clock::install(&next);
  const auto b = watch(loop("b"));
  next.advance(0);
  EXPECT_TRUE(b->succeeded());
  EXPECT_EQ(pieces, QStringList({"b1", "b2", "b3"}));
  Clock::install(&clock);
}

}  // namespace
