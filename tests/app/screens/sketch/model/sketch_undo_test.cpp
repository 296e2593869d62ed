// The undo and redo lists of a sketchpad: steps move between the lists, no
// step is taken while one runs, and an attachment step takes in the steps
// pushed inside it.
#include <gtest/gtest.h>

#include "screens/sketch/model/sketch_undo.h"

namespace {

QCoro::Task<> stepDone() { co_return; }

class SketchUndoTest : public ::testing::Test {
 protected:
  // A step whose actions name themselves in `ran` when they start.
  SketchEdit named(const QString& name) {
    SketchEdit edit;
    edit.undo = [this, name] {
      ran << QStringLiteral("undo ") + name;
      return stepDone();
    };
    edit.redo = [this, name] {
      ran << QStringLiteral("redo ") + name;
      return stepDone();
    };
    return edit;
  }
  void run(bool undo) {
    const std::optional<SketchEdit::Action> action = history.begin(undo);
    ASSERT_TRUE(action);
    QCoro::Task<> started = (*action)();
    history.finish();
  }

  SketchUndo history;
  QStringList ran;
};

TEST_F(SketchUndoTest, StepsMoveBetweenTheListsAndNoneIsTakenWhileOneRuns) {
  history.push(named("a"));
  history.push(named("b"));
  const int revision = history.revision().value();
  run(true);
  EXPECT_EQ(ran, QStringList{"undo b"}) << "the newest step first";
  EXPECT_EQ(history.undoCount(), 1);
  EXPECT_EQ(history.redoCount(), 1);
  EXPECT_GT(history.revision().value(), revision);

  const std::optional<SketchEdit::Action> action = history.begin(false);
  ASSERT_TRUE(action);
  EXPECT_TRUE(history.running());
  history.push(named("written by the step"));
  EXPECT_FALSE(history.begin(true)) << "one step at a time";
  history.finish();
  EXPECT_EQ(history.undoCount(), 2) << "what the step wrote is no step of its own";
  EXPECT_EQ(history.redoCount(), 0);

  run(true);
  history.push(named("c"));
  EXPECT_EQ(history.redoCount(), 0) << "a new step ends what could be redone";
  EXPECT_FALSE(history.begin(false));
}

TEST_F(SketchUndoTest, StepsPushedInsideALargerStepAreTakenBackForIt) {
  history.push(named("before"));
  const qsizetype depth = history.undoCount();
  history.push(named("an image's page"));
  history.push(named("its pin"));
  history.truncate(depth);
  history.push(named("the attachment"));
  run(true);
  run(true);
  EXPECT_EQ(ran, QStringList({"undo the attachment", "undo before"}));
}

}  // namespace
