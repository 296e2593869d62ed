#pragma once
// Every row of a task list in manual order, and the two views derived from them: the open rows, each
// open sub-task under its parent (a completed parent heading them as a ghost), sorted by a column with
// the pinned and frozen rows kept in place; and the completed section, by completion date, an open
// parent of completed sub-tasks heading them as a ghost. Under find both views are the matching rows,
// flat. Sub-tasks are positional: a row marked "st" belongs to the task above it. Order repair spreads
// colliding orders and puts stray sub-tasks back under their parent, writing the repairs back.
#include <QCoro/QCoroTask>
#include <QtCore/QDateTime>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "base/observable.h"

#include "screens/tasklist/model/column_formats.h"
#include "screens/tasklist/model/sort_pins.h"
#include "screens/tasklist/model/task_sort_choice.h"
#include "tasks/task_sort.h"
#include "tasks/task_store.h"

// The open rows as the table shows them.
struct OpenRows {
  QList<TaskRow> shown;
  QHash<QString, QList<TaskRow>> kids;  // a task's open sub-tasks, as shown
  QHash<QString, QString> parentOf;     // an open sub-task's task
  QSet<QString> ghosts;                 // completed tasks shown as heads of open sub-tasks
};

// The completed section as the table shows it.
struct CompletedRows {
  QList<TaskRow> shown;
  QHash<QString, QList<TaskRow>> kids;  // the completed sub-tasks under an entry, as shown
  QHash<QString, QString> parentOf;     // a completed sub-task's entry
  QSet<QString> ghosts;                 // open tasks shown as heads of completed sub-tasks
  QSet<QString> subIds;                 // the completed sub-tasks shown under an entry
};

// One step of a derivation in place: the row `id` taken out of a section's shown rows at `at`, or put in
// there.
struct ShownStep {
  bool done = false;  // the completed section's rows; else the open ones
  bool insert = false;
  qsizetype at = 0;
  QString id;
};

// What order repair changed in a list's rows.
struct RowRepairs {
  QHash<QString, double> orders;  // colliding or broken orders spread
  ParentRepairs parents;          // sub-tasks put back under their parent, links and marks mended
  bool isEmpty() const { return orders.isEmpty() && parents.isEmpty(); }
  QSet<QString> ids() const;
};

class TaskRows {
 public:
  // The repairs of the list `docId` are written to the store; the open rows follow the sort, with the
  // pins held, by the column types of the formats.
  TaskRows(std::shared_ptr<TaskStore> store, QString docId, const ColumnFormats& formats,
           const TaskSortChoice& sort, SortPins& pins);

  // Whether the row is marked as a sub-task of the task above it.
  static bool isSub(const TaskRow& row);
  // When the task was made, as its id (microseconds since the epoch) tells; none for an id that is no
  // time from 2000 to 2100.
  static std::optional<QDateTime> created(const QString& taskId);

  // ---- the rows ----
  const QList<TaskRow>& all() const { return rows_; }
  bool isEmpty() const { return rows_.isEmpty(); }
  const TaskRow* byId(const QString& id) const;
  // The row to change in place; none when the list holds no such row.
  TaskRow* edit(const QString& id);
  // Visits every row in manual order, to change it in place.
  void editEach(const std::function<void(TaskRow&)>& visit);
  // Takes the rows, in manual order, in place of the ones held.
  void replace(QList<TaskRow> rows) {
    rows_ = std::move(rows);
    changedAll();
  }
  // A count that every change to the rows' content moves on (an edit, a visit, a replacement).
  quint64 revision() const { return revision_; }
  // Whether every change since `revision` was to the row `id` alone.
  bool othersUnchangedSince(quint64 revision, const QString& id) const {
    return revision == revision_ || (!soleId_.isEmpty() && soleId_ == id && soleSince_ <= revision);
  }
  // The sub-tasks after a task that is no sub-task itself.
  QStringList blockSubs(const TaskRow& row) const;
  // The positional parent of each row as its index in all(), -1 for none.
  std::vector<qsizetype> parentIndexes() const;
  // Each sub-task's task, whether open or completed.
  QHash<QString, QString> fullParentMap() const;
  // The task as a notice names it: its title's first line as held now (the row's own when the list no
  // longer holds it) in quotes, cut after 32 characters; "Untitled task" without one.
  QString noticeName(const TaskRow& row) const;

  // ---- order repair ----
  // Repairs the rows' orders and sub-task links in memory and sorts them again when an order changed.
  static RowRepairs repairInMemory(QList<TaskRow>& rows);
  // The same, with the repairs written back unless the list is view-only; the ids of the rows repaired.
  QCoro::Task<QSet<QString>> repair(QList<TaskRow>& rows);

  // ---- find ----
  const QString& findQuery() const { return findQuery_; }
  bool finding() const { return !findQuery_.isEmpty(); }
  void setFindQuery(const QString& query) { findQuery_ = query; }
  // Whether one of the row's searched fields holds the query, without case.
  bool matches(const TaskRow& row) const;

  // ---- the views ----
  const OpenRows& open() const { return open_; }
  const CompletedRows& completed() const { return completed_; }
  // Each view derived again from the rows; the view's rows.
  QList<TaskRow> deriveOpen();
  QList<TaskRow> deriveCompleted();
  // Both views from one walk of the sub-task marks.
  void derive();

  // ---- changes in place ----
  // Rows changed in place (their fields, completion or busy state) and nothing else did: their views
  // are derived again from them (deriveTouched). `refit`: a fitted width may have changed with them.
  // The listeners are told.
  void changed(const QStringList& ids, bool refit);
  // Rows whose look changed while their content and place did not, as while a completion animates.
  void restyled(const QSet<QString>& ids);
  // The rows whose completion is being written: they show the other state and take no second check.
  const QSet<QString>& busy() const { return busy_; }
  void setBusy(const QSet<QString>& ids, bool busy);
  Subscription listenChanges(std::function<void()> listener) { return changes_.listen(std::move(listener)); }
  // Whether rows changed in place since the mark was last taken; the mark is taken.
  bool takeMoved() { return std::exchange(moved_, false); }
  // Whether a fitted width may have changed with the rows since the widths were last fitted.
  bool refitDue() const { return refit_; }
  void refitDone() { refit_ = false; }
  QSet<QString> takeRestyled() { return std::exchange(restyled_, {}); }
  // The rows changed in place are derived with all the others.
  void clearTouched() { touched_.clear(); }
  // Both views were derived whole: every change since is taken.
  void forgetChanges();
  // Derives both views again after rows changed in place: each block (a task with its sub-tasks)
  // holding a touched row is taken out of the views and put back where it goes now, without walking
  // the other rows. Under find or a column sort, for many rows, or for a block part done and part open,
  // both are derived whole. The ids of the rows put back; none after a whole derivation.
  std::optional<QSet<QString>> deriveTouched();
  // The steps the derivations in place took on the shown rows since the steps were last taken, in
  // order; none when a section was derived whole since. The steps are taken.
  std::optional<QList<ShownStep>> takeSteps();

  // ---- the column sort over the open rows ----
  TaskSorter sorter() const { return TaskSorter(formats_.types()); }
  int cmpValues(const QString& key, const TaskRow& a, const TaskRow& b) const;
  // The rows against each other in the active sort; 0 in manual order.
  int sortCmp(const TaskRow& a, const TaskRow& b) const;
  // The row whose value stands for a task in the sort: its own, else a sub-task's (the shown ones, or
  // `subs`).
  const TaskRow& sortProxy(const TaskRow& row,
                           const std::optional<QList<TaskRow>>& subs = std::nullopt) const;
  // The nearest shown row that is no sub-task, from `index` by `step`.
  std::optional<TaskRow> primaryBeside(qsizetype index, int step) const;
  // Whether the shown row sorts equal to a neighbour it could trade places with.
  bool hasSortTwin(qsizetype index) const;

 private:
  void changedOne(const QString& id);
  void changedAll();
  quint64 revision_ = 0;
  // The row that the latest changes were to, alone, and the revision before the first of them.
  QString soleId_;
  quint64 soleSince_ = 0;
  QList<TaskRow> deriveOpen(const std::vector<qsizetype>& parents);
  // parents: as parentIndexes gives them; none: walked when the section needs them.
  QList<TaskRow> deriveCompleted(const std::vector<qsizetype>* parents);
  // Takes the rows in `ids` out of a section's shown rows, keeping the steps.
  void takeOut(QList<TaskRow>& shown, const QSet<QString>& ids, bool done);
  void putIn(QList<TaskRow>& shown, qsizetype at, const TaskRow& row, bool done);

  std::shared_ptr<TaskStore> store_;
  QString docId_;
  const ColumnFormats& formats_;
  const TaskSortChoice& sort_;
  SortPins& pins_;
  QList<TaskRow> rows_;
  QString findQuery_;
  QSet<QString> touched_;
  QSet<QString> restyled_;
  QSet<QString> busy_;
  bool moved_ = false;
  bool refit_ = false;
  Notifier changes_;
  OpenRows open_;
  CompletedRows completed_;
  QList<ShownStep> steps_;
  bool derivedWhole_ = true;  // since the steps were last taken
};
