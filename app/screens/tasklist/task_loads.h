#pragma once
// Loading a task list into its model: the whole list, or named rows read again and taken in place; the
// first load after the first frame; the list's changes from elsewhere, which wait while a cell is typed
// in. The cells' controllers are kept or let go as the rows are taken.
#include <QCoro/QCoroTask>
#include <QtCore/QStringList>
#include <functional>
#include <memory>

#include "base/observable.h"
#include "screens/tasklist/active_row.h"
#include "screens/tasklist/cell_editors.h"
#include "screens/tasklist/cell_unfolds.h"
#include "screens/tasklist/model/task_list_model.h"
#include "screens/tasklist/task_list_view.h"

class TaskLoads {
 public:
  // What the loads need of the rest of the list.
  struct Steps {
    // A hold on the list, and so on these loads, while a step waits.
    std::function<std::shared_ptr<const void>()> keep;
    // The list was just created and is empty: its first task is added.
    std::function<QCoro::Task<>()> addFirst;
  };

  TaskLoads(TaskListModel& model, CellEditors& cells, CellUnfolds& unfolds, const ActiveRow& active,
            const TaskListView& view, Steps steps);
  TaskLoads(const TaskLoads&) = delete;
  TaskLoads& operator=(const TaskLoads&) = delete;

  // Reads the whole list and takes its rows.
  QCoro::Task<> load();
  // Reads the named rows again and takes them in place of the ones held, without loading the whole
  // list: a row the list no longer holds goes, a new or moved one goes to its place in manual order,
  // orders and sub-task links are repaired as a whole load repairs them, and the columns that show by
  // their values show or hide. Before the first load, or while a change waits, it loads the whole list.
  QCoro::Task<> loadRows(QStringList ids);
  // The first load, after the first frame; a just-created empty list that may be written gets a task.
  QCoro::Task<> firstLoad();
  // The list changed from elsewhere: it is loaded again, after the typing in a focused cell.
  void onDocUpdates();
  // Raised by one with each whole load taken.
  Observable<int>& revision() { return revision_; }
  const Observable<int>& revision() const { return revision_; }

 private:
  TaskListModel& model_;
  CellEditors& cells_;
  CellUnfolds& unfolds_;
  const ActiveRow& active_;
  const TaskListView& view_;
  Steps steps_;
  // A change from elsewhere came while a cell had focus and waits for the next whole load.
  bool updatesWaiting_ = false;
  Observable<int> revision_{0};
};
