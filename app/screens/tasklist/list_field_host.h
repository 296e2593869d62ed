/*
 * Adapts the task list to the interface the field editors work against, so they reach its cells,
 * columns and edits through one object. Short requests are passed straight on, while those that
 * wait are coroutines holding the list meanwhile.
 */
#pragma once
// The list's side of the field editors: a value put into its cell, a field set with its undo step, and
// the column and schedule steps the editors call.
#include <QCoro/QCoroTask>
#include <QtCore/QString>
#include <functional>
#include <memory>

#include "screens/tasklist/cell_editors.h"
#include "screens/tasklist/column_ops.h"
#include "screens/tasklist/model/field_editors.h"
#include "screens/tasklist/model/task_list_model.h"
#include "screens/tasklist/task_edits.h"

class ListFieldHost final : public FieldEditorHost {
 public:
  ListFieldHost(const TaskListModel& model, CellEditors& cells, ColumnOps& ops, TaskEdits& edits,
                std::function<std::shared_ptr<const void>()> keep);
  ListFieldHost(const ListFieldHost&) = delete;
  ListFieldHost& operator=(const ListFieldHost&) = delete;

  bool listShown() const override { return model_.open(); }
  void showColumn(const QString& key) override { ops_.show(key); }
  // The coroutines take their arguments by value, so each frame owns its copies and a caller's
  // temporaries may go while it is suspended.
  QCoro::Task<QString> createAmountColumn(AmountSpec spec) override;
  QCoro::Task<> openAmountSettings(QString key) override;
  QCoro::Task<> editSchedule(TaskRow row, DeadlineFocus focus) override;
  void putCellValue(const QString& taskId, const QString& key, const QString& text) override;
  // Only shows the value in the cell; unlike putCellValue, it commits nothing and leaves the
  // columns alone.
  void showInCell(const QString& taskId, const QString& key, const QString& value) override {
    cells_.show(taskId, key, value);
  }
  void setField(const TaskRow& row, const QString& key, const QString& value) override {
    edits_.setField(row, key, value);
  }

 private:
  // Held by reference, so these four must outlive the host.
  const TaskListModel& model_;
  CellEditors& cells_;
  ColumnOps& ops_;
  TaskEdits& edits_;
  std::function<std::shared_ptr<const void>()> keep_;
};
