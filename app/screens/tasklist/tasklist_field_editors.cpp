// The screen's side of the field editors: a value put into its cell, and the
// column and schedule steps they call.
#include "base/clock.h"
#include "screens/tasklist/column_dialogs_model.h"
#include "screens/tasklist/tasklist_screen.h"
#include "tasks/amount_formula.h"
#include "tasks/calendar_link.h"
#include "text/typing_rules.h"

void TaskListScreenState::_putCellValue(const QString& taskId, const QString& key, const QString& text) {
  // The commit takes the row in place; a column shown for the value rebuilds the table.
  cells_.show(taskId, key, text);
  cells_.commit(taskId, key, text);
  if (!text.isEmpty()) ops_.show(key);
}

QCoro::Task<QString> TaskListScreenState::createAmountColumn(AmountSpec spec) {
  const auto keep = shared_from_this();
  co_return co_await ops_.createAmount(spec);
}

QCoro::Task<> TaskListScreenState::openAmountSettings(QString key) {
  const auto keep = shared_from_this();
  co_await ops_.openAmountSettings(key);
}

QCoro::Task<> TaskListScreenState::editSchedule(TaskRow row, DeadlineFocus focus) {
  const auto keep = shared_from_this();
  co_await _editDeadline(row, focus);
}
