/*
 * Forwards the field editors' requests to the list's cells, columns and edits. The steps that wait
 * first take a hold from keep_ and keep it in the coroutine's frame until the awaited work ends.
 */
#include "screens/tasklist/list_field_host.h"

ListFieldHost::ListFieldHost(const TaskListModel& model, CellEditors& cells, ColumnOps& ops, TaskEdits& edits,
                             std::function<std::shared_ptr<const void>()> keep)
    : model_(model), cells_(cells), ops_(ops), edits_(edits), keep_(std::move(keep)) {}

void ListFieldHost::putCellValue(const QString& taskId, const QString& key, const QString& text) {
  // The commit takes the row in place; a column shown for the value rebuilds the table.
  cells_.show(taskId, key, text);
  // An empty text is committed too, but brings in no column.
  cells_.commit(taskId, key, text);
  if (!text.isEmpty()) ops_.show(key);
}

QCoro::Task<QString> ListFieldHost::createAmountColumn(AmountSpec spec) {
  // Held across the co_await, since ops_ is only a reference and does not keep its target alive.
  const auto keep = keep_();
  co_return co_await ops_.createAmount(spec);
}

QCoro::Task<> ListFieldHost::openAmountSettings(QString key) {
  const auto keep = keep_();
  co_await ops_.openAmountSettings(key);
}

QCoro::Task<> ListFieldHost::editSchedule(TaskRow row, DeadlineFocus focus) {
  const auto keep = keep_();
  co_await edits_.editSchedule(row, focus);
}
