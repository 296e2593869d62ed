#pragma once
// The writes of a task list, each a step the user can take back: fields set on a task, a task added,
// deleted with its sub-tasks, duplicated, moved or copied to another list, checked off or rolled to its
// next occurrence, and rows dropped at a new place. Each changes the held rows where it can, writes the
// store and pushes its undo entry; reading the rows back and telling the table is the caller's.
#include <QCoro/QCoroTask>
#include <QtCore/QDateTime>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QPair>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "base/ordered_map.h"
#include "screens/tasklist/model/task_history.h"
#include "screens/tasklist/model/task_rows.h"
#include "screens/tasklist/model/task_selection.h"
#include "tasks/schedule.h"
#include "tasks/task_store.h"

// Where a new task goes.
struct RowPlace {
  double order = 0;
  bool sub = false;
  QString parent;  // the task a new sub-task goes under
};

// The picked rows block by block: each picked task with the sub-tasks that go with it (the picked ones,
// else all of its block), and the picked sub-tasks whose task is not picked.
struct SelectionPlan {
  OrderedMap<QString, QStringList> plan;
  QStringList loose;
};

// A row checked off or back on along with a task, and the completion date it had.
struct Companion {
  QString id;
  QString oldDate;
};

// A recurring task rolled to its next occurrence.
struct RolledTask {
  QHash<QString, QString> fields;  // the task's fields after the roll
  std::optional<QDateTime> deadline;
};

// Rows dropped at a new place, with the orders they had and take, and the row that became a sub-task.
struct RowDrop {
  QStringList block;
  QList<QPair<QString, double>> oldOrders;
  QList<QPair<QString, double>> newOrders;
  std::optional<QString> subOf;  // the row marked a sub-task by the drop
  QString oldSub;                // its mark before
};

class TaskWrites {
 public:
  TaskWrites(std::shared_ptr<TaskStore> store, QString docId, TaskRows& rows, TaskHistory& history);

  bool viewOnly() const { return store_->isViewOnly(docId_); }

  // ---- fields ----
  // The undo entry of a field changed from old to new; none when they are alike.
  void recordField(const QString& taskId, const QString& key, const QString& oldValue,
                   const QString& newValue);
  struct FieldsWritten {
    FieldList values;               // the fields that changed, with their new values
    std::optional<TaskRow> before;  // the held row before; none when the list holds no such row
  };
  // Sets the fields that differ, on the held row and in the store, with one undo entry; none when no
  // field differs or the list is view-only.
  std::optional<FieldsWritten> setFields(const TaskRow& row, const FieldList& values);
  // Takes a cell's text into the row and the store with its undo entry; the row before, or none when
  // the text is what the row holds.
  std::optional<TaskRow> commitText(TaskRow& row, const QString& key, const QString& text);
  // Sets a field on the row and in the store that is no step of its own (a title's styles).
  void writeQuiet(TaskRow& row, const QString& key, const QString& value);
  // Rewrites the stored field through `transform` with its undo entry; true when it changed.
  QCoro::Task<bool> rewrite(QString taskId, QString key, std::function<QString(const QString&)> transform);

  // ---- adding and deleting ----
  // Right after the block of the anchor row, a sub-task when the anchor is one; none without an anchor or
  // after a completed one: on top.
  std::optional<RowPlace> placeAfter(const std::optional<QString>& anchorId) const;
  // A new empty task at the place, or on top; its id.
  QCoro::Task<QString> add(std::optional<RowPlace> place);
  // The undo entry of a task just added as it now stands.
  void recordAdd(const TaskRow& row);
  // Deletes the task; the sub-tasks of its block stay, as tasks of their own until the undo. The entry.
  QCoro::Task<TaskEditPtr> remove(TaskRow row);

  // ---- the picked rows ----
  SelectionPlan planOf(const TaskSelection& selection) const;
  // Duplicates the task with the sub-tasks (none: all of its block) right after it.
  QCoro::Task<> duplicate(QString id, std::optional<QStringList> subIds);
  // Moves or copies the task with the sub-tasks to the end of another list; no undo entry.
  QCoro::Task<> carry(QString targetId, QString id, QStringList subIds, bool copy);

  // ---- completion ----
  // A recurring task whose occurrence is due (any birthday) rolls to its next one instead of being
  // checked off: written with its entry; none when it does not roll.
  QCoro::Task<std::optional<RolledTask>> rollIfDue(TaskRow row, QDateTime now);
  // Who goes along when the row is checked off (its open sub-tasks) or back on (a completed parent, or
  // the sub-tasks completed under it).
  QList<Companion> companionsOf(const TaskRow& row);
  // The step that checks the row and its companions off (stamped `now`) or back on; not yet written nor
  // pushed.
  TaskEditPtr completion(const TaskRow& row, const QList<Companion>& companions, const QDateTime& now) const;

  // ---- columns ----
  // Adds the list's own column with its undo entry, which is given back.
  QCoro::Task<TaskEditPtr> addColumn(QString key);
  // Removes the list's own column with its undo entry; with `forget`, that entry (the column's creation)
  // goes from the history instead.
  QCoro::Task<> removeColumn(QString key, TaskEditPtr forget = nullptr);

  // ---- a row slid sideways ----
  // Sets the row's sub-task mark ("1" or empty) and, when it moves with it, its order: written with its
  // entry, which is given back.
  QCoro::Task<TaskEditPtr> slide(TaskRow row, QString sub, std::optional<double> order);

  // ---- dropping rows at a new place ----
  // Writes the drop with its entry.
  QCoro::Task<> drop(RowDrop drop);

 private:
  std::shared_ptr<TaskStore> store_;
  QString docId_;
  TaskRows& rows_;
  TaskHistory& history_;
};
