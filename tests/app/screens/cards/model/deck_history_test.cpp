// The deck's undo and redo: the newest first out, a new step empties redo, the oldest goes past the limit,
// a dropped step is not undone, and every move counts and is heard.
#include "screens/cards/model/deck_history.h"

#include <gtest/gtest.h>

#include <QtCore/QStringList>

namespace {

// A step that writes its name to the log when it runs; the coroutine runs to its end when called.
struct Log {
  QStringList ran;
  CardEdit edit(const QString& name) {
    return {[this, name]() -> QCoro::Task<> {
              ran.append(QStringLiteral("undo ") + name);
              co_return;
            },
            [this, name]() -> QCoro::Task<> {
              ran.append(QStringLiteral("redo ") + name);
              co_return;
            }};
  }
};

void undo(DeckHistory& history) {
  std::optional<CardEdit> edit = history.takeUndo();
  ASSERT_TRUE(edit);
  edit->undo();
}

void redo(DeckHistory& history) {
  std::optional<CardEdit> edit = history.takeRedo();
  ASSERT_TRUE(edit);
  edit->redo();
}

TEST(DeckHistory, UndoAndRedoTakeTheNewestAndANewStepEmptiesRedo) {
  Log log;
  DeckHistory history;
  EXPECT_FALSE(history.takeUndo());
  EXPECT_FALSE(history.takeRedo());
  history.record(log.edit(QStringLiteral("a")));
  history.record(log.edit(QStringLiteral("b")));
  undo(history);
  undo(history);
  EXPECT_FALSE(history.canUndo());
  EXPECT_EQ(history.redoCount(), 2);
  redo(history);
  history.record(log.edit(QStringLiteral("c")));
  EXPECT_FALSE(history.canRedo()) << "b's redo went with the new step";
  undo(history);
  undo(history);
  EXPECT_EQ(log.ran, QStringList({"undo b", "undo a", "redo a", "undo c", "undo a"}));
}

TEST(DeckHistory, PastTheLimitTheOldestEntryGoes) {
  Log log;
  DeckHistory history;
  for (qsizetype i = 0; i <= DeckHistory::kMaxUndo; ++i) history.record(log.edit(QString::number(i)));
  EXPECT_EQ(history.undoCount(), DeckHistory::kMaxUndo);
  while (history.canUndo()) undo(history);
  EXPECT_EQ(log.ran.last(), "undo 1") << "the first step was dropped, the second is the oldest kept";
}

TEST(DeckHistory, ADroppedStepIsNotUndoneAndEveryMoveCountsAndIsHeard) {
  Log log;
  DeckHistory history;
  int heard = 0;
  const Subscription listening = history.listen([&] { ++heard; });
  history.record(log.edit(QStringLiteral("a")));
  history.record(log.edit(QStringLiteral("b")));
  history.dropNewest();
  EXPECT_EQ(history.undoCount(), 1);
  undo(history);
  redo(history);
  EXPECT_EQ(log.ran, QStringList({"undo a", "redo a"})) << "b was dropped, not undone";
  EXPECT_EQ(history.moves(), 5);
  EXPECT_EQ(heard, 5);
  EXPECT_FALSE(history.takeRedo());
  history.takeUndo();
  history.takeUndo();
  history.dropNewest();
  EXPECT_EQ(history.moves(), 6) << "a move that found nothing to take is not a move";
}

}  // namespace
