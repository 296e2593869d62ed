// The follower of changes made elsewhere on a manual clock: at most one reload
// in its gap with one at the gap's end, and a change held back by work under
// way shown as soon as that work ends.
#include <gtest/gtest.h>

#include "base/clock.h"
#include "screens/sketch/model/remote_change_follower.h"

namespace {

class RemoteChangeFollowerTest : public ::testing::Test {
 protected:
  RemoteChangeFollowerTest() { Clock::install(&clock); }
  ~RemoteChangeFollowerTest() override { Clock::install(nullptr); }

  ManualClock clock;
  bool held = false;
  int reloads = 0;
  RemoteChangeFollower follower{[this] { return held; }, [this] { ++reloads; }};
};

TEST_F(RemoteChangeFollowerTest, ChangesCloseTogetherGiveOneReloadNowAndOneAtTheEndOfTheGap) {
  follower.changed();
  EXPECT_EQ(reloads, 1) << "the first change shows at once";
  clock.advance(1000);
  follower.changed();
  follower.changed();
  EXPECT_EQ(reloads, 1);
  EXPECT_TRUE(follower.waiting());
  clock.advance(RemoteChangeFollower::kMinGapMs - 1000 - 1);
  EXPECT_EQ(reloads, 1);
  clock.advance(1);
  EXPECT_EQ(reloads, 2) << "one trailing reload for both changes";
  EXPECT_FALSE(follower.waiting());
  clock.advance(10 * RemoteChangeFollower::kMinGapMs);
  EXPECT_EQ(reloads, 2) << "nothing more without a change";
}

TEST_F(RemoteChangeFollowerTest, AHeldChangeIsShownWhenTheHoldEnds) {
  struct Case {
    const char* name;
    qint64 sinceLastReloadMs;  // when the change comes
    qint64 holdMs;             // how long the work under way lasts after it
    qint64 shownAfterMs;       // when the change shows, after it came
  };
  const qint64 gap = RemoteChangeFollower::kMinGapMs;
  // Holds last whole steps of kHeldRetryMs, at which a held change is looked at again.
  const Case cases[] = {
      {"a hold long after the last reload", 2 * gap, 5000, 5000},
      {"a hold that ends within the gap", 500, 1000, gap - 500},
      {"a hold that outlasts the gap", 500, 4000, 4000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RemoteChangeFollower one{[this] { return held; }, [this] { ++reloads; }};
    held = false;
    one.changed();  // the last reload
    reloads = 0;
    clock.advance(c.sinceLastReloadMs);
    held = true;
    one.changed();
    clock.advance(c.holdMs - 1);
    EXPECT_EQ(reloads, 0) << "nothing is read again while the work lasts";
    held = false;
    clock.advance(c.shownAfterMs - c.holdMs);
    EXPECT_EQ(reloads, 0);
    clock.advance(1);
    EXPECT_EQ(reloads, 1);
    EXPECT_FALSE(one.waiting());
  }
}

}  // namespace
