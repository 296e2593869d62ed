/*
 * Flips a task's completed state together with its companions, or rolls a due recurring task on
 * instead. The roll is tried first; when it happens, the row is read again, a notice tells the new
 * time and nothing is completed. Otherwise the rows are marked busy for a short delay, then the
 * change is written and the rows are read again before busy is lifted. Completing ends with an
 * undo notice, unchecking does not.
 */
#include "screens/tasklist/task_completion.h"

#include "base/clock.h"
#include "screens/tasklist/task_notices.h"
#include "tasks/clock_format.h"
#include "tasks/schedule_format.h"

namespace {

QString rolledToText(const QDateTime& time) {
  return schedule_format::fmtDayShort(time) + u' ' + clock_format::fmtClock(time.time());
}

}  // namespace

TaskCompletion::TaskCompletion(TaskListModel& model, CellEditors& cells, TaskLoads& loads, TaskEdits& edits,
                               const TaskListView& view, std::function<std::shared_ptr<const void>()> keep)
    : model_(model), cells_(cells), loads_(loads), edits_(edits), view_(view), keep_(std::move(keep)) {}

QCoro::Task<> TaskCompletion::toggle(TaskRow row) {
  const auto keep = keep_();
  // A row still busy from an earlier check ignores further ones until its rows have been read
  // again.
  if (model_.viewOnly() || model_.rows().busy().contains(row.id)) co_return;
  cells_.flush();

  if (const std::optional<RolledTask> rolled = co_await model_.writes().rollIfDue(row, Clock::now())) {
    auto reading = loads_.loadRows(QStringList{row.id});
    co_await reading;
    if (!model_.open()) co_return;
    const std::optional<TaskSchedule> schedule = TaskSchedule::fromFields(rolled->fields);
    const QString when = schedule           ? schedule_format::scheduleLabel(*schedule)
                         : rolled->deadline ? rolledToText(*rolled->deadline)
                                            : QString();
    TaskNotice rolledNotice;
    rolledNotice.text =
        QStringLiteral("Recurring task rolled to ") + when + QStringLiteral(" — check again to complete it");
    task_notices::show(view_, rolledNotice);
    co_return;
  }

  const bool wasDone = row.completed;
  // Taken before the delay, so the completion carries the time of the check and not of the write.
  const QDateTime checkedAt = Clock::now();
  const QList<Companion> companions = model_.writes().companionsOf(row);
  QSet<QString> busy{row.id};
  for (const Companion& companion : companions) busy.insert(companion.id);
  model_.rows().setBusy(busy, true);

  co_await Clock::delay(kDelayMs);

  // A check made just before the screen closed is still written; only the
  // steps that need the screen are skipped.
  const TaskEditPtr entry = model_.writes().completion(row, companions, checkedAt);
  if (model_.open()) model_.history().push(entry);
  // This redo is the first run of the entry: it does the actual write, whether or not the entry
  // went into the history.
  co_await entry->redo();
  if (!model_.open()) co_return;
  // Only these rows changed: the table takes them in place, in one update with the end of the animation.
  auto reading = loads_.loadRows(busy.values());
  co_await reading;
  if (!model_.open()) co_return;
  model_.rows().setBusy(busy, false);
  if (wasDone) co_return;
  const qsizetype n = companions.size();
  QString text = model_.rows().noticeName(row);
  // One companion gives " and its 1 sub-task", three give " and its 3 sub-tasks".
  if (n >= 1)
    text +=
        QStringLiteral(" and its ") + QString::number(n) + QStringLiteral(" sub-task") + (n == 1 ? "" : "s");
  edits_.undoNotice(text + QStringLiteral(" marked completed"), entry, row.id);
}
