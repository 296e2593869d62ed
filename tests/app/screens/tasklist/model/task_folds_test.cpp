// Folds of the open rows and of the completed section are kept apart and go with their tasks.
#include "screens/tasklist/model/task_folds.h"

#include <gtest/gtest.h>

namespace {

TEST(TaskFolds, TheTwoSectionsFoldApartAndATaskThatWentTakesItsFoldsAlong) {
  TaskFolds folds;
  EXPECT_FALSE(folds.any());
  folds.read({"a", "b"}, {"a"});
  folds.toggle("c", true);
  EXPECT_EQ(folds.of(false), (QSet<QString>{"a", "b"}));
  EXPECT_EQ(folds.of(true), (QSet<QString>{"a", "c"}));
  folds.toggle("b", false);
  EXPECT_FALSE(folds.isFolded("b"));
  EXPECT_TRUE(folds.unfold("a"));
  EXPECT_FALSE(folds.unfold("a")) << "already unfolded";
  EXPECT_TRUE(folds.isFolded("a", true)) << "the completed section keeps its own fold";
  folds.fold("d");
  folds.forget("a");
  folds.forgetIf([](const QString& id) { return id == "c"; });
  EXPECT_EQ(folds.of(false), QSet<QString>{"d"});
  EXPECT_TRUE(folds.of(true).isEmpty());
  folds.forget("d");
  EXPECT_FALSE(folds.any());
}

}  // namespace
