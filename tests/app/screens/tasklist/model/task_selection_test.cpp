// Selection mode: it starts with a first row, keeps the rows in the order they were picked, and ends
// when the last one is let go or all at once.
#include "screens/tasklist/model/task_selection.h"

#include <gtest/gtest.h>

namespace {

TEST(TaskSelection, StartsWithARowAndEndsWithTheLastLetGo) {
  TaskSelection selection;
  EXPECT_FALSE(selection.active());
  selection.enter("b");
  selection.toggle("a");
  selection.toggle("c");
  EXPECT_TRUE(selection.active());
  EXPECT_EQ(selection.ids(), (QStringList{"b", "a", "c"}));
  selection.toggle("a");
  EXPECT_FALSE(selection.contains("a"));
  EXPECT_EQ(selection.ids(), (QStringList{"b", "c"}));
  selection.toggle("b");
  EXPECT_TRUE(selection.active()) << "one row is still picked";
  selection.toggle("c");
  EXPECT_FALSE(selection.active());
  EXPECT_EQ(selection.count(), 0);
}

TEST(TaskSelection, ExitLetsGoOfEveryRow) {
  TaskSelection selection;
  selection.enter("a");
  selection.enter("b");
  EXPECT_EQ(selection.count(), 2);
  selection.exit();
  EXPECT_FALSE(selection.active());
  EXPECT_FALSE(selection.contains("a"));
  EXPECT_TRUE(selection.ids().isEmpty());
}

}  // namespace
