// The undo and redo stacks: newest first out, a new step empties the redo stack, the oldest entry goes
// past the limit, and every change is heard.
#include "screens/tasklist/model/task_history.h"

#include <gtest/gtest.h>

namespace {

TaskEditPtr entry(const char* row) {
  auto made = std::make_shared<TaskEdit>();
  made->rows = {QString::fromLatin1(row)};
  return made;
}

TEST(TaskHistory, UndoAndRedoTakeTheNewestAndANewStepEmptiesRedo) {
  TaskHistory history;
  EXPECT_EQ(history.takeUndo(), nullptr);
  EXPECT_EQ(history.takeRedo(), nullptr);
  const TaskEditPtr a = entry("a"), b = entry("b"), c = entry("c");
  history.push(a);
  history.push(b);
  EXPECT_EQ(history.newest(), b);
  EXPECT_EQ(history.takeUndo(), b);
  EXPECT_EQ(history.takeUndo(), a);
  EXPECT_FALSE(history.canUndo());
  EXPECT_EQ(history.newest(), nullptr);
  EXPECT_EQ(history.redoCount(), 2);
  EXPECT_EQ(history.takeRedo(), a);
  EXPECT_EQ(history.newest(), a);
  history.push(c);
  EXPECT_FALSE(history.canRedo());
  EXPECT_EQ(history.takeRedo(), nullptr);
  EXPECT_EQ(history.takeUndo(), c);
  EXPECT_EQ(history.takeUndo(), a);
}

TEST(TaskHistory, PastTheLimitTheOldestEntryGoes) {
  TaskHistory history;
  QList<TaskEditPtr> pushed;
  for (qsizetype i = 0; i <= TaskHistory::kMaxUndo; ++i) {
    pushed.push_back(entry("x"));
    history.push(pushed.back());
  }
  EXPECT_EQ(history.undoCount(), TaskHistory::kMaxUndo);
  TaskEditPtr last;
  while (TaskEditPtr taken = history.takeUndo()) last = taken;
  EXPECT_EQ(last, pushed[1]) << "the first entry was dropped, the second is the oldest kept";
}

TEST(TaskHistory, AnEntryForgottenLeavesTheOthersAndEveryChangeIsHeard) {
  TaskHistory history;
  int heard = 0;
  const Subscription listening = history.listen([&] { ++heard; });
  const TaskEditPtr a = entry("a"), b = entry("b");
  history.push(a);
  history.push(b);
  EXPECT_TRUE(history.forget(a));
  EXPECT_FALSE(history.forget(a)) << "already gone";
  EXPECT_EQ(history.undoCount(), 1);
  EXPECT_EQ(history.newest(), b);
  history.takeUndo();
  EXPECT_FALSE(history.forget(b)) << "an undone entry is on the redo stack, not the undo stack";
  history.takeRedo();
  // Two pushes, one forget, one undo, one redo; the refused forgets and takes tell nothing.
  EXPECT_EQ(heard, 5);
  history.takeRedo();
  EXPECT_EQ(heard, 5);
}

}  // namespace
