// The model of one task list: its parts and its read.
#include "screens/tasklist/model/task_list_model.h"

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
