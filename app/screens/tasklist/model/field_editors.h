#pragma once
// The steps that change one field of one task through a dialog rather than by typing in its cell: the
// number entries of priority and count cells, the amount entry of accounting cells (which may make its
// column), the choice menu of status and effort, the location picker, the completion date and the
// one-field prompt of text columns; and why a task's Notification and Repeat cannot be edited yet.
#include <QCoro/QCoroTask>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <optional>

#include "screens/tasklist/model/column_def.h"
#include "screens/tasklist/model/column_formats.h"
#include "screens/tasklist/model/field_asks.h"
#include "screens/tasklist/model/list_view_settings.h"
#include "screens/tasklist/model/task_amounts.h"
#include "screens/tasklist/model/task_rows.h"
#include "screens/tasklist/model/task_writes.h"
#include "tasks/deadline_result.h"
#include "tasks/schedule.h"

// What the field editors need of the rest of the list: its columns and the cells that show the values.
class FieldEditorHost {
 public:
  virtual ~FieldEditorHost() = default;
  // Whether the list is still shown; a step whose dialog closed after it went does nothing.
  virtual bool listShown() const = 0;
  virtual const ColDef* column(const QString& key) const = 0;
  // The column's name as its header shows it.
  virtual QString columnName(const ColDef& column) const = 0;
  virtual ColumnNames existingNames() const = 0;
  virtual bool scheduleShown() const = 0;
  // Shows a column that the user has not hidden.
  virtual void showColumn(const QString& key) = 0;
  // A new accounting column; its key, empty when none was made.
  virtual QCoro::Task<QString> createAmountColumn(AmountSpec spec) = 0;
  // The accounting dialog of an existing column.
  virtual QCoro::Task<> openAmountSettings(QString key) = 0;
  // The schedule dialog of the task, opened at a section.
  virtual QCoro::Task<> editSchedule(TaskRow row, DeadlineFocus focus) = 0;
  // A value put into a cell: shown in its editor and committed as if typed, its column shown.
  virtual void putCellValue(const QString& taskId, const QString& key, const QString& text) = 0;
  // Shows a value in the task's cell of the column, without writing it.
  virtual void showInCell(const QString& taskId, const QString& key, const QString& value) = 0;
  // A field set with its undo step, shown in its cell.
  virtual void setField(const TaskRow& row, const QString& key, const QString& value) = 0;
};

class FieldEditors {
 public:
  FieldEditors(FieldEditorHost& host, const FieldDialogs& dialogs, const TaskRows& rows,
               const TaskWrites& writes, const TaskAmounts& amounts, const ColumnFormats& formats,
               const ListViewSettings& listView);

  // The number entry of the priority cell; only digits and points are kept.
  QCoro::Task<> enterPriority(TaskRow row);
  // The number entry of a count column; the number is cleaned as a decimal.
  QCoro::Task<> enterCount(TaskRow row, QString key);
  // The amount entry of an accounting column, with the total it goes into; without a column, a new one
  // is made for the first amount typed.
  QCoro::Task<> enterAmount(TaskRow row, std::optional<QString> key);
  // The choice menu of "status" or "effort".
  QCoro::Task<> pickChoice(TaskRow row, QString key);
  // The location picker, offering the list's other locations; a task on the calendar syncs.
  QCoro::Task<> pickLocation(TaskRow row);
  // The completion date and time; the schedule dialog for the deadline.
  QCoro::Task<> pickDate(TaskRow row, QString key);
  // The one-field prompt of a text column.
  QCoro::Task<> promptValue(TaskRow row, QString key);

  // The values of "status" or "effort" without the empty one, with their colours.
  static QList<ChoiceTileSpec> choiceValues(const QString& key);
  // The distinct non-empty locations of the list's tasks, in list order.
  QStringList locationSuggestions() const;
  // Why Notification and Repeat cannot be edited on their own; none when they can.
  std::optional<QString> scheduleBlocker(const TaskRow& row,
                                         const std::optional<TaskSchedule>& sched = std::nullopt) const;

 private:
  FieldEditorHost& host_;
  const FieldDialogs& dialogs_;
  const TaskRows& rows_;
  const TaskWrites& writes_;
  const TaskAmounts& amounts_;
  const ColumnFormats& formats_;
  const ListViewSettings& listView_;
};
