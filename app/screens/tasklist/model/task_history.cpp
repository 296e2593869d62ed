/*
 * Moves shared edit entries between two lists whose newest entry is last, and notifies the
 * listeners after both lists are settled; running an entry's undo or redo is left to the caller.
 */
#include "screens/tasklist/model/task_history.h"

void TaskHistory::push(TaskEditPtr entry) {
  undo_.push_back(std::move(entry));
  redo_.clear();
  if (undo_.size() > kMaxUndo) undo_.removeFirst();
  changed_.notify();
}

TaskEditPtr TaskHistory::takeUndo() {
  if (undo_.isEmpty()) return nullptr;
  TaskEditPtr entry = undo_.takeLast();
  redo_.push_back(entry);
  changed_.notify();
  return entry;
}

TaskEditPtr TaskHistory::takeRedo() {
  if (redo_.isEmpty()) return nullptr;
  TaskEditPtr entry = redo_.takeLast();
  undo_.push_back(entry);
  changed_.notify();
  return entry;
}

bool TaskHistory::forget(const TaskEditPtr& entry) {
  // Compares shared pointers, so only this very entry goes, not another one with the same rows.
  if (undo_.removeAll(entry) == 0) return false;
  changed_.notify();
  return true;
}

TaskEditPtr TaskHistory::newest() const { return undo_.isEmpty() ? nullptr : undo_.last(); }
