#pragma once
// The model of one task list: it owns the parts (the rows and their views, the writes and their undo
// history, the columns and their formats, the sort and its pins, the folds, the picked rows, how the list
// shows and the amounts), reads the list through the task store, and is disposed when its screen goes.
#include <QCoro/QCoroTask>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <memory>

#include "base/observable.h"
#include "screens/tasklist/model/column_formats.h"
#include "screens/tasklist/model/list_view_settings.h"
#include "screens/tasklist/model/sort_pins.h"
#include "screens/tasklist/model/task_amounts.h"
#include "screens/tasklist/model/task_columns.h"
#include "screens/tasklist/model/task_folds.h"
#include "screens/tasklist/model/task_history.h"
#include "screens/tasklist/model/task_rows.h"
#include "screens/tasklist/model/task_selection.h"
#include "screens/tasklist/model/task_sort_choice.h"
#include "screens/tasklist/model/task_writes.h"
#include "tasks/task_store.h"

// A task list as one read finds it: every row in manual order, repaired.
struct ReadTaskList {
  QStringList columnNames;  // the list's own columns
  QList<TaskRow> rows;
  QSet<QString> held;  // the fields some row holds a text in
  QString settings;    // the list's settings as stored
};

class TaskListModel {
 public:
  // cells: the texts typed into the cells' editors and not stored yet, which the amounts read.
  TaskListModel(QString docId, std::shared_ptr<TaskStore> store, const LiveCellTexts& cells);
  TaskListModel(const TaskListModel&) = delete;
  TaskListModel& operator=(const TaskListModel&) = delete;

  const QString& docId() const { return docId_; }
  TaskStore& store() const { return *store_; }
  // Until disposed.
  bool open() const { return open_; }
  bool viewOnly() const { return store_->isViewOnly(docId_); }

  TaskHistory& history() { return history_; }
  const TaskHistory& history() const { return history_; }
  ColumnFormats& formats() { return formats_; }
  const ColumnFormats& formats() const { return formats_; }
  TaskColumns& columns() { return columns_; }
  const TaskColumns& columns() const { return columns_; }
  TaskSelection& selection() { return selection_; }
  const TaskSelection& selection() const { return selection_; }
  TaskSortChoice& sort() { return sort_; }
  const TaskSortChoice& sort() const { return sort_; }
  SortPins& pins() { return pins_; }
  const SortPins& pins() const { return pins_; }
  TaskFolds& folds() { return folds_; }
  const TaskFolds& folds() const { return folds_; }
  ListViewSettings& listView() { return listView_; }
  const ListViewSettings& listView() const { return listView_; }
  TaskRows& rows() { return rows_; }
  const TaskRows& rows() const { return rows_; }
  TaskWrites& writes() { return writes_; }
  const TaskWrites& writes() const { return writes_; }
  TaskAmounts& amounts() { return amounts_; }
  const TaskAmounts& amounts() const { return amounts_; }

  // Reads the whole list, its rows repaired (and the repairs written back unless it is view-only); the
  // rows are not taken yet.
  QCoro::Task<ReadTaskList> read();
  // Reads the list's settings and this device's preferences, then builds the columns from them; held: the
  // names of the fields some row holds a text in, as the read found them; none: the rows are read for
  // them. The folds are read before the first rows are taken only.
  void reconcile(const QStringList& columnNames, const QList<TaskRow>& rows, const QString& settingsText,
                 const QSet<QString>* held = nullptr);
  // Takes the rows of a whole read in place of the ones held.
  void take(QList<TaskRow> rows) {
    rows_.replace(std::move(rows));
    loaded_ = true;
    rebuild();
  }
  // Whether rows of a whole read were taken.
  bool loaded() const { return loaded_; }
  // Writes the list's settings and this device's preferences; nothing before the first rows are taken
  // or in a view-only list.
  QCoro::Task<> saveSettings();
  // The list goes; nothing is read or written for it after this.
  void dispose() { open_ = false; }

  // Raised by one whenever the table has to rebuild.
  Observable<int>& revision() { return revision_; }
  const Observable<int>& revision() const { return revision_; }
  // The rows may have changed in any way: the table is built again.
  void rebuild() {
    amounts_.forgetAll();
    revision_.set(revision_.value() + 1);
  }
  // Rows changed in place; `refit`: a fitted width may have changed with them.
  void rowsChanged(const QStringList& ids, bool refit) {
    amounts_.forgetRows(ids);
    rows_.changed(ids, refit);
  }
  // Whether open rows may be moved by hand: not in a view-only list, in selection mode or under find.
  bool canMoveRows() const { return !viewOnly() && !selection_.active() && rows_.findQuery().isEmpty(); }
  // The column's total of the completed tasks in its format.
  QString completedTotal(const QString& key) const {
    return formats_.amountText(key, amounts_.sum(key, true));
  }
  // The sort as notices name it: the mode, or the sorting column's label in quotes ("that column"
  // without one).
  QString sortLabel() const;
  // Whether a row changed from `before` to `after` can change the fitted width of a shown column.
  bool widthsMayChange(const TaskRow& before, const TaskRow& after) const;

 private:
  QString docId_;
  std::shared_ptr<TaskStore> store_;
  bool open_ = true;
  bool loaded_ = false;
  Observable<int> revision_{0};
  TaskHistory history_;
  ColumnFormats formats_;
  TaskSelection selection_;
  TaskSortChoice sort_;
  SortPins pins_;
  TaskFolds folds_;
  ListViewSettings listView_;
  TaskColumns columns_{formats_, sort_};
  TaskRows rows_{store_, docId_, formats_, sort_, pins_};
  TaskWrites writes_{store_, docId_, rows_, history_};
  TaskAmounts amounts_;
};
