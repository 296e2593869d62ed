#pragma once
// Typing in a task list's cells: the row typed in becomes active and its cell is written 350 ms after
// the last change; Enter goes on with a list line or breaks the line, and the cell unfolds; the row is
// kept lit while an action of its cells runs.
#include <QCoro/QCoroTask>
#include <QtCore/QString>
#include <functional>
#include <memory>

#include "screens/tasklist/active_row.h"
#include "screens/tasklist/cell_editors.h"
#include "screens/tasklist/cell_unfolds.h"
#include "screens/tasklist/model/task_list_model.h"

class CellTyping {
 public:
  CellTyping(TaskListModel& model, CellEditors& cells, CellUnfolds& unfolds, ActiveRow& active,
             std::function<std::shared_ptr<const void>()> keep);
  CellTyping(const CellTyping&) = delete;
  CellTyping& operator=(const CellTyping&) = delete;

  // A cell's text changed.
  void typed(const QString& taskId, const QString& columnKey);
  // Enter in a text or title cell: a list line goes on, else a line break; the cell unfolds.
  void newline(const QString& taskId, const QString& columnKey);
  // Keeps the row active and lit while an action of its cells (a dialog, a sheet) runs, and lets go
  // when it ends, also when it fails; the failure passes on.
  QCoro::Task<> holdLit(QString id, std::function<QCoro::Task<>()> action);

 private:
  TaskListModel& model_;
  CellEditors& cells_;
  CellUnfolds& unfolds_;
  ActiveRow& active_;
  std::function<std::shared_ptr<const void>()> keep_;
};
