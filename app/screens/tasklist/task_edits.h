#pragma once
// The steps of a task list that write its tasks and take the rows in again: field sets and rewrites
// through a transform, each with its undo entry; undo and redo, and the notice with its "Undo" action;
// adding a task where the user works; the schedule dialog's result, stored with one undo entry.
#include <QCoro/QCoroTask>
#include <QtCore/QString>
#include <functional>
#include <memory>
#include <optional>

#include "screens/tasklist/active_row.h"
#include "screens/tasklist/cell_editors.h"
#include "screens/tasklist/model/task_list_model.h"
#include "screens/tasklist/task_list_view.h"
#include "screens/tasklist/task_loads.h"
#include "tasks/deadline_result.h"

class TaskEdits {
 public:
  // What the edits need of the rest of the list.
  struct Steps {
    // A hold on the list, and so on these edits, while a step waits.
    std::function<std::shared_ptr<const void>()> keep;
  };

  TaskEdits(TaskListModel& model, CellEditors& cells, ActiveRow& active, TaskLoads& loads,
            const TaskListView& view, Steps steps);
  TaskEdits(const TaskEdits&) = delete;
  TaskEdits& operator=(const TaskEdits&) = delete;

  void setField(const TaskRow& row, const QString& key, const QString& value);
  void setFields(const TaskRow& row, const FieldList& values);
  // Writes the cell's text through the transform, and reads the row again when it changed.
  QCoro::Task<> rewriteCell(QString taskId, QString key, std::function<QString(const QString&)> transform);
  QCoro::Task<> undo();
  QCoro::Task<> redo();
  // The notice of a step with its "Undo"; `follow`: the undo scrolls to the row when it moved it.
  void undoNotice(const QString& text, TaskEditPtr entry, const QString& taskId, bool follow = false);
  // The notice's "Undo": the entry is undone even when newer ones came after it.
  QCoro::Task<> undoFromNotice(TaskEditPtr entry, bool follow, QString taskId);

  // Adds a task below the active row (a sub-task below a sub-task), active once it is shown.
  QCoro::Task<> add();
  // The task just added, whose title cell takes the focus when it is built; cleared by the cell.
  std::optional<QString>& justAdded() { return justAdded_; }
  const std::optional<QString>& justAdded() const { return justAdded_; }

  // Opens the task's schedule and stores what it returns with one undo entry;
  // true when something came back.
  QCoro::Task<bool> editSchedule(TaskRow row, std::optional<DeadlineFocus> focus = std::nullopt);

 private:
  // Loads what an undo or redo step of the entry wrote.
  QCoro::Task<> reloadAfter(TaskEditPtr entry);
  // Shows a column that the user has not hidden.
  void showUnlessHidden(const QString& key);

  TaskListModel& model_;
  CellEditors& cells_;
  ActiveRow& active_;
  TaskLoads& loads_;
  const TaskListView& view_;
  Steps steps_;
  std::optional<QString> justAdded_;
};
