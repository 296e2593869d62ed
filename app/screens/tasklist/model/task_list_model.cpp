// The model of one task list: its parts and its read.
#include "screens/tasklist/model/task_list_model.h"

#include <algorithm>

#include "tasks/schedule.h"
#include "tasks/task_media.h"

TaskListModel::TaskListModel(QString docId, std::shared_ptr<TaskStore> store, const LiveCellTexts& cells)
    : docId_(std::move(docId)), store_(std::move(store)), amounts_(rows_.all(), cells, &TaskRows::isSub) {}

QCoro::Task<ReadTaskList> TaskListModel::read() {
  ReadTaskList out;
  out.columnNames = co_await store_->taskColumns(docId_);
  LoadedTaskRows loaded = co_await store_->loadTaskRows(docId_);
  out.rows = std::move(loaded.rows);
  out.held = std::move(loaded.held);
  auto repairing = rows_.repair(out.rows);
  co_await repairing;
  out.settings = co_await store_->taskListSettings(docId_);
  co_return out;
}

bool TaskListModel::widthsMayChange(const TaskRow& before, const TaskRow& after) const {
  // Find measures the matching rows only, and a hidden completed section measures none of its rows.
  if (!rows_.findQuery().isEmpty() || (!listView_.showCompleted() && before.completed != after.completed))
    return true;
  const auto differs = [&](const QString& key) {
    return before.fields.value(key) != after.fields.value(key);
  };
  // The schedule's three cells show what these fields make of it; the schedule cell marks an open
  // task whose occurrences overlap.
  static const QStringList kScheduleFields = {"deadline", "allDay",   "dur", "repeat", "rstart", "rexc",
                                              "rdone",    "reminder", "tz",  "gkind",  "gcalOn"};
  const bool scheduleChanged = std::ranges::any_of(kScheduleFields, differs);
  for (const ColDef& col : columns_.all()) {
    if (!col.shown || col.userWidth || col.key == u"title" || col.key == u"created" ||
        task_media::isMediaType(col.type))
      continue;
    if (col.key == u"deadline" || col.key == u"reminder" || col.key == u"repeat") {
      if (scheduleChanged) return true;
      if (col.key == u"deadline" && before.completed != after.completed &&
          (TaskSchedule::fromFields(before.fields) || TaskSchedule::fromFields(after.fields)))
        return true;
    } else if (differs(col.key)) {
      return true;
    }
  }
  return false;
}
