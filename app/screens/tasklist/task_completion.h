#pragma once
// Checking a task off and back on: a recurring task whose occurrence is overdue, and any birthday, rolls
// on to its next occurrence instead; a completion takes the open sub-tasks along, a reopening the parent
// or the sub-tasks completed under it.
#include <QCoro/QCoroTask>
#include <functional>
#include <memory>

#include "screens/tasklist/cell_editors.h"
#include "screens/tasklist/model/task_list_model.h"
#include "screens/tasklist/task_edits.h"
#include "screens/tasklist/task_list_view.h"
#include "screens/tasklist/task_loads.h"

class TaskCompletion {
 public:
  // Waits before a completion is written, for the row's animation.
  static constexpr qint64 kDelayMs = 260;

  TaskCompletion(TaskListModel& model, CellEditors& cells, TaskLoads& loads, TaskEdits& edits,
                 const TaskListView& view, std::function<std::shared_ptr<const void>()> keep);
  TaskCompletion(const TaskCompletion&) = delete;
  TaskCompletion& operator=(const TaskCompletion&) = delete;

  // Completes or reopens the task with its companions, or rolls a due recurring task on.
  QCoro::Task<> toggle(TaskRow row);

 private:
  TaskListModel& model_;
  CellEditors& cells_;
  TaskLoads& loads_;
  TaskEdits& edits_;
  const TaskListView& view_;
  std::function<std::shared_ptr<const void>()> keep_;
};
