// A row's sideways slide: the rubber band's numbers, what a slide may do,
// and the sub-task it makes or lifts out, stored with one undo step; the
// fold and its delayed save.
#include "screens/tasklist/row_swipe.h"
#include "tasklist_test.h"

namespace {

// The expected shifts fit a damped pull. Up to the threshold the shift equals raw; past it, it is
// threshold + r * (1 - 1 / (0.55 * over / r + 1)), with threshold 96 and r 56 for kSub, 44 and 28
// for kFold. Raw 150 on kSub is 54 over, so the divisor is 1.5304 and the shift 96 + 19.407 =
// 115.407.
TEST(RowSwipeBand, TheRowFollowsToTheThresholdThenSlowsTowardsTheBandsEnd) {
  struct Case {
    double raw;
    const row_swipe::Band* band;
    // The gain is the slope of the shift at that raw distance: 1 up to the threshold, then 0.55 /
    // 1.5304² = 0.2348 at raw 150.
    double shift, gain;
  };
  const Case cases[] = {
      {50, &row_swipe::kSub, 50, 1},
      {96, &row_swipe::kSub, 96, 1},
      {150, &row_swipe::kSub, 115.4072, 0.234843},
      {300, &row_swipe::kSub, 133.3555, 0.0609659},
      {2000, &row_swipe::kSub, 149.1574, 0.0014172},
      {44, &row_swipe::kFold, 44, 1},
      {100, &row_swipe::kFold, 58.6667, 0.124717},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(row_swipe::visible(c.raw, *c.band), c.shift, 1e-3) << c.raw;
    EXPECT_NEAR(row_swipe::gainAt(c.raw, *c.band), c.gain, 1e-5) << c.raw;
    // rawFor() has to undo visible() on both sides of the threshold, so a shift on screen can be
    // turned back into the finger's distance.
    EXPECT_NEAR(row_swipe::rawFor(row_swipe::visible(c.raw, *c.band), *c.band), c.raw, 1e-6) << c.raw;
  }
  // However far the pull goes, the row stays short of 152, the end of the band.
  EXPECT_LT(row_swipe::visible(1e9, row_swipe::kSub), 96 + 56);
  // The threshold is enough without any speed. Below it both a distance of at least half, 48, and
  // a fast enough fling are needed: 95 fails at speed 999, and 47 fails even at 5000.
  EXPECT_TRUE(row_swipe::due(96, 0, row_swipe::kSub));
  EXPECT_FALSE(row_swipe::due(95, 999, row_swipe::kSub));
  EXPECT_TRUE(row_swipe::due(48, 1000, row_swipe::kSub)) << "a fling from half the threshold";
  EXPECT_FALSE(row_swipe::due(47, 5000, row_swipe::kSub));
}

class TaskListSwipeTest : public TaskListTest {};

TEST_F(TaskListSwipeTest, WhatASlideMayDo) {
  const QString first = task("first", 60000);
  const QString parent = task("parent", 120000);
  task("kid", 180000, true);
  const QString plain = task("plain", 240000);
  TaskListParts& s = open();
  // The kids map read further down belongs to the derived open view, so the view is derived before
  // the first question.
  s.model().rows().deriveOpen();
  EXPECT_FALSE(s.slide().action(*s.model().rows().byId(first)).allowed);
  EXPECT_EQ(s.slide().blockedWhy(*s.model().rows().byId(first)),
            "There's no task above for this one to go under");
  EXPECT_FALSE(s.slide().action(*s.model().rows().byId(parent)).allowed);
  EXPECT_EQ(s.slide().blockedWhy(*s.model().rows().byId(parent)),
            "A task with its own sub-tasks can't become a sub-task");
  EXPECT_TRUE(s.slide().isHead(*s.model().rows().byId(parent), false));
  // The sub-task's id comes from the derived kids of its parent. Its slide is allowed with makeSub
  // false, which means it is lifted out.
  const auto lift =
      s.slide().action(*s.model().rows().byId(s.model().rows().open().kids.value(parent).first().id));
  EXPECT_TRUE(lift.allowed);
  EXPECT_FALSE(lift.makeSub);
  // The row right above is a sub-task, yet the slide is allowed: the new sub-task joins that row's
  // block.
  EXPECT_TRUE(s.slide().action(*s.model().rows().byId(plain)).makeSub);
  EXPECT_EQ(s.slide().blockedWhy(*s.model().rows().byId(plain)), std::nullopt);
}

TEST_F(TaskListSwipeTest, ASlideMakesASubTaskOfTheTaskAboveAndUndoRedoTakeItBackAndAgain) {
  const QString a = task("a", 60000);
  const QString b = task("b", 120000);
  TaskListParts& s = open();
  s.model().rows().deriveOpen();
  // commit() gives the parent's id when the parent had no sub-task before, and nullopt otherwise,
  // also for a lift.
  EXPECT_EQ(get(s.slide().commit(*s.model().rows().byId(b))), a) << "a got its first sub-task";
  EXPECT_EQ(stored(), QStringList({"a", "b (sub)"}));
  // The two tasks were written through the core, so the slide is the one step in the history.
  EXPECT_EQ(s.model().history().undoCount(), 1);
  await(s.edits().undo());
  EXPECT_EQ(stored(), QStringList({"a", "b"}));
  await(s.edits().redo());
  EXPECT_EQ(stored(), QStringList({"a", "b (sub)"}));
  // Sliding the sub-task again lifts it out.
  s.model().rows().deriveOpen();
  EXPECT_EQ(get(s.slide().commit(*s.model().rows().byId(b))), std::nullopt);
  EXPECT_EQ(stored(), QStringList({"a", "b"}));
}

TEST_F(TaskListSwipeTest, ANewSubTaskMovesToTheEndOfItsParentsBlockAndALiftedOneLeavesIt) {
  task("p", 60000);
  const QString k1 = task("k1", 120000, true);
  task("k2", 180000, true);
  task("q", 240000);
  TaskListParts& s = open();
  // Lifting the first of two sub-tasks moves it after the block.
  s.model().rows().deriveOpen();
  get(s.slide().commit(*s.model().rows().byId(k1)));
  // Parentage follows from position: a sub-task belongs to the nearest top-level row above it.
  // Left in its old place, k1 would have taken k2 as its own sub-task.
  EXPECT_EQ(stored(), QStringList({"p", "k2 (sub)", "k1", "q"}));
  // Under a column sort the row shown above decides the parent.
  s.model().sort().setColumn(ColumnSort{"title", false});
  s.model().rows().deriveOpen();
  ASSERT_EQ(titles(s.model().rows().open().shown), QStringList({"q", "p", "k2", "k1"}));
  EXPECT_EQ(get(s.slide().commit(*s.model().rows().byId(k1))), std::nullopt) << "p had a sub-task already";
  // stored() reads the manual order, which the column sort leaves alone; there k1 comes after k2,
  // the end of p's block.
  EXPECT_EQ(stored(), QStringList({"p", "k2 (sub)", "k1 (sub)", "q"})) << "k1 went under p, k2's parent";
}

// A task slid under a folded parent unfolds it: the parent's block is taken again in place, the table
// not built again, and the unfold is saved.
TEST_F(TaskListSwipeTest, ASlideUnderAFoldedParentUnfoldsItInPlace) {
  const QString p = task("p", 60000);
  task("k", 120000, true);
  const QString q = task("q", 180000);
  TaskListParts& s = open();
  s.slide().toggleFold(p, false);
  advance(RowSlide::kFoldSaveMs);
  RepoTaskStore store;
  ASSERT_TRUE(get(store.taskListSettings(list)).contains(p));
  s.model().rows().deriveOpen();
  // Both counters are taken just before the slide, so a rebuild of the table or a whole load
  // during commit() would show as a higher number.
  const int builds = s.model().revision().value();
  const int loads = s.loads().revision().value();
  EXPECT_EQ(get(s.slide().commit(row(q))), std::nullopt) << "p had a sub-task already";
  EXPECT_EQ(stored(), QStringList({"p", "k (sub)", "q (sub)"}));
  EXPECT_FALSE(s.model().folds().isFolded(p));
  EXPECT_EQ(s.model().revision().value(), builds) << "no whole-table rebuild";
  EXPECT_EQ(s.loads().revision().value(), loads) << "the row was read again in place";
  s.model().rows().deriveOpen();
  EXPECT_EQ(titles(s.model().rows().open().kids.value(p)), QStringList({"k", "q"}));
  // The model is unfolded at once, but the stored settings are looked at after the writes have
  // settled.
  settleWrites();
  EXPECT_FALSE(get(store.taskListSettings(list)).contains(p)) << "the unfold was saved";
}

TEST_F(TaskListSwipeTest, AFoldIsSavedOnceAfterItsPause) {
  const QString p = task("p", 60000);
  task("k", 120000, true);
  TaskListParts& s = open();
  RepoTaskStore store;
  const auto saved = [&] { return get(store.taskListSettings(list)).contains(p); };
  // Three toggles without any time between them end folded, so one save of the last state is
  // enough.
  s.slide().toggleFold(p, false);
  s.slide().toggleFold(p, false);
  s.slide().toggleFold(p, false);
  EXPECT_TRUE(s.model().folds().isFolded(p));
  // One millisecond short of the pause nothing may be stored yet; the next one completes it.
  advance(RowSlide::kFoldSaveMs - 1);
  EXPECT_FALSE(saved());
  advance(1);
  EXPECT_TRUE(saved());
  // With the old model gone, the new one can know the fold from the stored settings alone.
  state->dispose();
  state.reset();
  EXPECT_TRUE(open().model().folds().isFolded(p));
}

}  // namespace
