// The progress model of a long AI job: its fraction, a cancel that fires
// once, and the silence after disposal.
#include "ai/ai_progress.h"

#include <gtest/gtest.h>

namespace {

// The fraction is held within 0 and 1: 7 of 5 gives 1.0 and -1 of 4 gives 0.0, while a total of 0
// gives none. One model serves all rows, so an update with a missing count must also clear the
// count of the row before.
TEST(AiProgressTest, TheFractionIsKnownOnlyWithBothCountsAndARealTotal) {
  struct Case {
    std::optional<int> done, total;
    std::optional<double> fraction;
  } cases[] = {
      {3, 0, std::nullopt},
      {std::nullopt, 5, std::nullopt},
      {3, std::nullopt, std::nullopt},
      {7, 5, 1.0},
      {2, 8, 0.25},
      {-1, 4, 0.0},
  };
  AiProgress progress(QStringLiteral("Job"), QStringLiteral("Sub"));
  for (const Case& c : cases) {
    progress.update(QStringLiteral("Job"), QStringLiteral("Sub"), c.done, c.total);
    // In a failure message -99 stands for a missing count.
    EXPECT_EQ(progress.fraction(), c.fraction) << c.done.value_or(-99) << "/" << c.total.value_or(-99);
  }
}

TEST(AiProgressTest, CancelFiresOnceAndADisposedModelTellsNoOne) {
  AiProgress progress(QStringLiteral("Job"), QStringLiteral("Sub"));
  int changes = 0;
  int cancels = 0;
  const Subscription changed = progress.listen([&changes] { ++changes; });
  const Subscription cancelled = progress.onCancel([&cancels] { ++cancels; });
  progress.cancel();
  progress.cancel();
  EXPECT_TRUE(progress.cancelled());
  EXPECT_EQ(cancels, 1);
  // The first cancel also counts as one change; the second adds neither a change nor a cancel.
  EXPECT_EQ(changes, 1);
  progress.setNote(QStringLiteral("Slow"));
  // A cancelled model still reports changes until it is disposed.
  EXPECT_EQ(changes, 2);
  progress.dispose();
  progress.setNote(QStringLiteral("Later"));
  progress.update(QStringLiteral("A"), QStringLiteral("B"), 1, 2);
  EXPECT_EQ(changes, 2);
  EXPECT_TRUE(progress.disposed());
  EXPECT_EQ(progress.note, u"Later") << "values still change; only the notices stop";
}

}  // namespace
