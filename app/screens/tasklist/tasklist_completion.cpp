// Checking a task off and back on: a recurring task whose occurrence is
// overdue, and any birthday, rolls on to its next occurrence instead; a
// completion takes the open sub-tasks along, a reopening the parent or the
// sub-tasks completed under it.
#include <algorithm>

#include "base/clock.h"
#include "base/uncaught.h"
#include "screens/tasklist/tasklist_screen.h"
#include "tasks/clock_format.h"
#include "tasks/schedule_format.h"

namespace {

QString dateTimeText(const QDateTime& time) {
  return schedule_format::fmtDayShort(time) + u' ' + clock_format::fmtClock(time.time());
}

}  // namespace

QCoro::Task<> TaskListScreenState::_toggle(TaskRow row) {
  const auto keep = shared_from_this();
  if (store_->isViewOnly(docId_) || model_.rows().busy().contains(row.id)) co_return;
  cells_.flush();

  if (const std::optional<RolledTask> rolled = co_await model_.writes().rollIfDue(row, Clock::now())) {
    auto reading = _loadRows(QStringList{row.id});
    co_await reading;
    if (!_mounted) co_return;
    const std::optional<TaskSchedule> schedule = TaskSchedule::fromFields(rolled->fields);
    const QString when = schedule           ? schedule_format::scheduleLabel(*schedule)
                         : rolled->deadline ? dateTimeText(*rolled->deadline)
                                            : QString();
    TaskNotice rolledNotice;
    rolledNotice.text =
        QStringLiteral("Recurring task rolled to ") + when + QStringLiteral(" — check again to complete it");
    notice(rolledNotice);
    co_return;
  }

  const bool wasDone = row.completed;
  const QDateTime checkedAt = Clock::now();
  const QList<Companion> companions = model_.writes().companionsOf(row);
  QSet<QString> busy{row.id};
  for (const Companion& companion : companions) busy.insert(companion.id);
  model_.rows().setBusy(busy, true);

  co_await Clock::delay(kCompleteDelayMs);

  // A check made just before the screen closed is still written; only the
  // steps that need the screen are skipped.
  const TaskEditPtr entry = model_.writes().completion(row, companions, checkedAt);
  if (_mounted) model_.history().push(entry);
  co_await entry->redo();
  if (!_mounted) co_return;
  // Only these rows changed: the table takes them in place, in one update with the end of the animation.
  auto reading = _loadRows(busy.values());
  co_await reading;
  if (!_mounted) co_return;
  model_.rows().setBusy(busy, false);
  if (wasDone) co_return;
  const qsizetype n = companions.size();
  QString text = model_.rows().noticeName(row);
  if (n >= 1)
    text +=
        QStringLiteral(" and its ") + QString::number(n) + QStringLiteral(" sub-task") + (n == 1 ? "" : "s");
  _undoToast(text + QStringLiteral(" marked completed"), entry, row.id);
}
