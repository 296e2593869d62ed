#pragma once
// The add-to-task sheet's side of the list: which tiles it shows for a task, what choosing one does (a
// field editor, the schedule, a new column filled in for this task, the attachments of the task) and,
// afterwards, the flash of the cell that changed. A column made here that ends up empty goes again,
// leaving no step in the undo history.
#include <QCoro/QCoroTask>
#include <QtCore/QHash>
#include <QtCore/QPointF>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "screens/tasklist/cell_editors.h"
#include "screens/tasklist/column_ops.h"
#include "screens/tasklist/model/field_editors.h"
#include "screens/tasklist/model/task_list_model.h"
#include "screens/tasklist/task_list_view.h"
#include "tasks/deadline_result.h"

class AddToTask {
 public:
  // Whether the sheet shows its "More" part: one flag for the whole program.
  static inline bool moreOpen = false;

  // What the sheet needs of the rest of the list.
  struct Steps {
    // A hold on the list, and so on this sheet, while a step waits.
    std::function<std::shared_ptr<const void>()> keep;
    // The task's schedule dialog, opened at a section; true when something came back.
    std::function<QCoro::Task<bool>(TaskRow row, std::optional<DeadlineFocus> focus)> editSchedule;
  };

  AddToTask(TaskListModel& model, CellEditors& cells, ColumnOps& columns, FieldEditors& fields,
            const TaskListView& view, Steps steps);
  AddToTask(const AddToTask&) = delete;
  AddToTask& operator=(const AddToTask&) = delete;

  // Shows the sheet for the task, popping out of the point `origin` gives, and carries out the choice.
  QCoro::Task<> open(TaskRow row, std::function<std::optional<QPointF>()> origin);
  // The sheet's tiles for the task, as they stand now.
  AddSheet sheetFor(const TaskRow& row) const;
  // Carries out the tile of the key for the task.
  QCoro::Task<> apply(TaskRow row, QString key);

 private:
  QCoro::Task<> addNewColumn(TaskRow row, QString type);
  QCoro::Task<> addFiles(TaskRow row);
  // Flashes the first shown cell of the task that changed, else the first column that appeared.
  void revealAdded(const QString& taskId, const QStringList& shownBefore,
                   const QHash<QString, QString>& fieldsBefore);

  TaskListModel& model_;
  CellEditors& cells_;
  ColumnOps& columns_;
  FieldEditors& fields_;
  const TaskListView& view_;
  Steps steps_;
};
