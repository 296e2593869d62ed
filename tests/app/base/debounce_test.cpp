#include <gtest/gtest.h>

#include "base/debounce.h"

namespace {

class DebounceTest : public ::testing::Test {
 protected:
  DebounceTest() { Clock::install(&clock); }
  ~DebounceTest() override { Clock::install(nullptr); }

  ManualClock clock;
};

struct DebounceCase {
  const char* name;
  qint64 pauseMs;
  qint64 longestWaitMs;
  std::vector<qint64> inputsMs;  // monotonic times of the inputs, in order
  std::vector<qint64> firedMs;   // expected times of the callback up to the end
  qint64 endMs;
};
void PrintTo(const DebounceCase& c, std::ostream* out) { *out << c.name; }

class DebounceRuleTest : public DebounceTest, public ::testing::WithParamInterface<DebounceCase> {};

TEST_P(DebounceRuleTest, FiresAfterAPauseOrTheLongestWaitWhicheverComesFirst) {
  const DebounceCase& c = GetParam();
  std::vector<qint64> fired;
  Debounce debounce(c.pauseMs, c.longestWaitMs, [&] { fired.push_back(Clock::monotonicMs()); });
  for (const qint64 at : c.inputsMs) {
    clock.advance(at - Clock::monotonicMs());
    debounce.poke();
  }
  clock.advance(c.endMs - Clock::monotonicMs());
  EXPECT_EQ(fired, c.firedMs);
  EXPECT_FALSE(debounce.isActive());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DebounceRuleTest,
    ::testing::Values(
        // One input waits for the pause.
        DebounceCase{"single", 400, 1000, {0}, {400}, 3000},
        // Inputs closer than the pause move it on until they stop.
        DebounceCase{"burst", 400, 1000, {0, 100, 300, 500}, {900}, 3000},
        // Steady input never pauses: it fires at each longest wait, counted from the first
        // input after the last firing.
        DebounceCase{"steady", 400, 1000, {0, 300, 600, 900, 1200, 1500, 1800, 2100}, {1000, 2200}, 3000},
        // A longest wait shorter than the pause fires that long after the first input.
        DebounceCase{"longestFirst", 600, 300, {0, 100, 200, 400}, {300, 700}, 3000},
        // Input right at the end of the longest wait starts the next one.
        DebounceCase{"atTheLimit", 400, 500, {0, 250, 500}, {500, 900}, 3000}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DebounceTest, StopDropsWhatItHoldsAndTheNextInputStartsAFreshLongestWait) {
  int fired = 0;
  Debounce debounce(400, 1000, [&] { ++fired; });
  for (int input = 0; input < 4; ++input) {  // at 0, 0.3, 0.6 and 0.9 s
    if (input > 0) clock.advance(300);
    debounce.poke();
  }
  debounce.stop();
  EXPECT_FALSE(debounce.isActive());
  clock.advance(200);  // 1.1 s: the dropped longest wait would have ended at 1 s
  EXPECT_EQ(fired, 0);
  debounce.poke();
  clock.advance(399);
  EXPECT_EQ(fired, 0) << "a new run waits its own pause";
  clock.advance(1);
  EXPECT_EQ(fired, 1);
}

TEST_F(DebounceTest, AnInputMadeByTheCallbackStartsTheNextRun) {
  std::vector<qint64> fired;
  Debounce debounce(400, 600);
  debounce.setCallback([&] {
    fired.push_back(Clock::monotonicMs());
    if (fired.size() < 3) debounce.poke();
  });
  debounce.poke();
  clock.advance(2000);
  EXPECT_EQ(fired, (std::vector<qint64>{400, 800, 1200}));
}

}  // namespace
