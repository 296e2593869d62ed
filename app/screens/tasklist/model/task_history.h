#pragma once
// The undo and redo stacks of a task list. The writes push one entry per step the user can take back;
// undo moves the newest entry to the redo stack and redo moves it back. Listeners hear every change of
// either stack.
#include <QCoro/QCoroTask>
#include <QtCore/QList>
#include <QtCore/QStringList>
#include <functional>
#include <memory>

#include "base/observable.h"

// One undo entry; each action captures what it needs when the entry is made.
struct TaskEdit {
  std::function<QCoro::Task<>()> undo;
  std::function<QCoro::Task<>()> redo;
  // The rows its steps write, read again after either; empty: the whole list is loaded again.
  QStringList rows;
};
using TaskEditPtr = std::shared_ptr<TaskEdit>;

class TaskHistory {
 public:
  static constexpr qsizetype kMaxUndo = 200;

  // A new step: the redo stack empties, and past kMaxUndo entries the oldest goes.
  void push(TaskEditPtr entry);
  // The newest entry, moved to the redo stack; null when there is nothing to undo.
  TaskEditPtr takeUndo();
  // The newest undone entry, moved back to the undo stack; null when there is nothing to redo.
  TaskEditPtr takeRedo();
  // Takes the entry out of the undo stack, as when it was undone another way; false when it was not there.
  bool forget(const TaskEditPtr& entry);
  // The newest entry of the undo stack; null when it is empty.
  TaskEditPtr newest() const;
  bool canUndo() const { return !undo_.isEmpty(); }
  bool canRedo() const { return !redo_.isEmpty(); }
  qsizetype undoCount() const { return undo_.size(); }
  qsizetype redoCount() const { return redo_.size(); }
  Subscription listen(std::function<void()> listener) { return changed_.listen(std::move(listener)); }

 private:
  QList<TaskEditPtr> undo_;
  QList<TaskEditPtr> redo_;
  Notifier changed_;
};
