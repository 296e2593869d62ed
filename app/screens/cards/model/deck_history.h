#pragma once
// The deck's undo and redo. Each entry replays what it captured when it was made; undo moves the newest
// entry to the redo stack and redo moves it back. Every step recorded, undone, redone or dropped counts as
// a move, so that a job that waited can tell whether anything else became a step meanwhile.
#include <QCoro/QCoroTask>
#include <QtCore/QList>
#include <functional>
#include <optional>

#include "base/observable.h"

struct CardEdit {
  std::function<QCoro::Task<>()> undo;
  std::function<QCoro::Task<>()> redo;
};

class DeckHistory {
 public:
  static constexpr qsizetype kMaxUndo = 100;

  // A new step: the redo stack empties, and past kMaxUndo entries the oldest goes.
  void record(CardEdit edit);
  // The newest entry, moved to the redo stack; none when there is nothing to undo.
  std::optional<CardEdit> takeUndo();
  // The newest undone entry, moved back to the undo stack; none when there is nothing to redo.
  std::optional<CardEdit> takeRedo();
  // Drops the newest entry without undoing it, as when a fuller step takes its place.
  void dropNewest();
  int moves() const { return moves_; }
  bool canUndo() const { return !undo_.isEmpty(); }
  bool canRedo() const { return !redo_.isEmpty(); }
  qsizetype undoCount() const { return undo_.size(); }
  qsizetype redoCount() const { return redo_.size(); }
  Subscription listen(std::function<void()> listener) { return changed_.listen(std::move(listener)); }

 private:
  QList<CardEdit> undo_;
  QList<CardEdit> redo_;
  int moves_ = 0;
  Notifier changed_;
};
