#pragma once
// The rows kept in their place under a column sort while a row is edited or was just added, let go
// 700 ms after the list is idle (no edit, nothing held or pressed); a row that moves when they go is
// followed.
#include <QtCore/QString>
#include <functional>
#include <memory>

#include "base/clock.h"
#include "screens/tasklist/active_row.h"
#include "screens/tasklist/model/task_list_model.h"

class PinSettle {
 public:
  static constexpr qint64 kSettleMs = 700;

  struct Steps {
    std::function<bool()> idle;                       // nothing on the screen holds the rows; empty: idle
    std::function<void(const QString& rowId)> moved;  // the pins went and this row moved with them
  };

  PinSettle(TaskListModel& model, ActiveRow& active, Steps steps);
  PinSettle(const PinSettle&) = delete;
  PinSettle& operator=(const PinSettle&) = delete;

  // The row's editing started: under a column sort the shown order is kept.
  void freeze(const QString& rowId);
  // The pins go 700 ms from now, or later while the list is not idle.
  void settleSoon();
  // The pins go now.
  void release();
  // The pins were dropped: nothing settles.
  void cancel() { timer_.reset(); }
  // A click on a column's header: ascending, descending, then no column sort; the pins go.
  void sortBy(const QString& key);

 private:
  TaskListModel& model_;
  ActiveRow& active_;
  Steps steps_;
  std::unique_ptr<Timer> timer_;
};
