// The divider's glide to where a release rests it: eased from one ratio to the
// other over its time, resting once before what follows, at once for a move of
// under half a pixel, and dropped with what follows when stopped.
#include "screens/panes/divider_settle.h"

#include "panes_fixture.h"

namespace {

class DividerSettleTest : public PanesTest {
 protected:
  DividerSettleTest()
      : settle([this](double ratio) { ratios.push_back(ratio); },
               [this](double ratio) {
                 rested.push_back(ratio);
                 calls.append("rested");
               }) {}
  std::function<void()> follow() {
    return [this] { calls.append("done"); };
  }

  std::vector<double> ratios;
  std::vector<double> rested;
  QStringList calls;
  DividerSettle settle;
};

TEST_F(DividerSettleTest, ItGlidesEasedToItsTargetAndRestsOnceBeforeWhatFollows) {
  settle.start(0.3, 0.6, 1000, follow());
  env.pump(DividerSettle::kSettleMs / 2);
  ASSERT_FALSE(ratios.empty());
  EXPECT_TRUE(calls.isEmpty()) << "not before the glide's end";
  EXPECT_GT(ratios.back(), 0.3 + 0.3 / 2) << "eased: more than half the way at half the time";
  EXPECT_LT(ratios.back(), 0.6);
  env.pump(DividerSettle::kSettleMs);
  EXPECT_TRUE(std::is_sorted(ratios.begin(), ratios.end()));
  EXPECT_EQ(rested, std::vector<double>{0.6});
  EXPECT_EQ(calls, (QStringList{"rested", "done"}));
}

TEST_F(DividerSettleTest, AMoveOfUnderHalfAPixelRestsAtOnce) {
  settle.start(0.5, 0.5004, 1000, follow());
  EXPECT_EQ(rested, std::vector<double>{0.5004});
  EXPECT_EQ(calls, (QStringList{"rested", "done"}));
  EXPECT_TRUE(ratios.empty());
}

TEST_F(DividerSettleTest, StoppedItStaysWhereItIsAndWhatWasToFollowIsDropped) {
  settle.start(0.3, 0.6, 1000, follow());
  env.pump(DividerSettle::kSettleMs / 2);
  settle.stop();
  const size_t moves = ratios.size();
  env.pump(DividerSettle::kSettleMs * 2);
  EXPECT_EQ(ratios.size(), moves);
  EXPECT_TRUE(rested.empty());
  EXPECT_TRUE(calls.isEmpty());
}

}  // namespace
