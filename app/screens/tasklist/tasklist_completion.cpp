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

const QString kCompletedDate = QStringLiteral("completed_date");
const QString kDeadline = QStringLiteral("deadline");

// Sub-tasks are positional: the sub-task rows right after a row are its own when it is no sub-task or
// is the first row, so a sub-task's parent is the nearest such row above it; -1 when it has none.
qsizetype headAbove(const QList<TaskRow>& rows, qsizetype at) {
  for (qsizetype k = at - 1; k >= 0; --k)
    if (k == 0 || rows[k].fields.value(QStringLiteral("st")) != u"1") return k;
  return -1;
}

struct Companion {
  QString id;
  QString oldDate;
};

QCoro::Task<> writeFields(std::shared_ptr<TaskStore> store, QString docId, QString taskId, FieldList values) {
  for (const auto& [key, value] : values) co_await store->taskSetField(docId, taskId, key, value);
}

// The task, then each companion: the date first, the flag second.
QCoro::Task<> writeCompletion(std::shared_ptr<TaskStore> store, QString docId, QString taskId, QString date,
                              bool completed, QList<Companion> companions, bool useOldDates) {
  co_await store->taskSetField(docId, taskId, kCompletedDate, date);
  co_await store->taskSetCompleted(docId, taskId, completed);
  for (const Companion& companion : companions) {
    co_await store->taskSetField(docId, companion.id, kCompletedDate, useOldDates ? companion.oldDate : date);
    co_await store->taskSetCompleted(docId, companion.id, completed);
  }
}

// Local date and time with milliseconds, no zone.
QString completionStamp(const QDateTime& now) {
  return now.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

QString dateTimeText(const QDateTime& time) {
  return schedule_format::fmtDayShort(time) + u' ' + clock_format::fmtClock(time.time());
}

}  // namespace

QCoro::Task<> TaskListScreenState::_toggle(TaskRow row) {
  const auto keep = shared_from_this();
  if (store_->isViewOnly(docId_) || _busyRows.contains(row.id)) co_return;
  co_await _flushCells();
  const qsizetype at = qsizetype(std::ranges::find(rows_.all(), row.id, &TaskRow::id) - rows_.all().begin());

  if (!row.completed) {
    const bool birthday = SchedKind::of(row.fields) == u"bday";
    if (const std::optional<FieldList> updates = schedule::rollFields(row.fields, Clock::now(), birthday)) {
      std::optional<QDateTime> newDeadline;
      FieldList olds;
      QHash<QString, QString> rolled = row.fields;
      for (const auto& [key, value] : *updates) {
        if (key == kDeadline) newDeadline = schedule::readIso(value);
        olds.push_back({key, row.fields.value(key)});
        rolled.insert(key, value);
      }
      auto entry = std::make_shared<TaskEdit>();
      entry->undo = [store = store_, doc = docId_, id = row.id, olds] {
        return writeFields(store, doc, id, olds);
      };
      entry->redo = [store = store_, doc = docId_, id = row.id, news = *updates] {
        return writeFields(store, doc, id, news);
      };
      entry->rows = {row.id};
      history_.push(entry);
      co_await entry->redo();
      auto reading = _loadRows(QStringList{row.id});
      co_await reading;
      if (!_mounted) co_return;
      const std::optional<TaskSchedule> schedule = TaskSchedule::fromFields(rolled);
      const QString when = schedule      ? schedule_format::scheduleLabel(*schedule)
                           : newDeadline ? dateTimeText(*newDeadline)
                                         : QString();
      TaskNotice rolledNotice;
      rolledNotice.text = QStringLiteral("Recurring task rolled to ") + when +
                          QStringLiteral(" — check again to complete it");
      notice(rolledNotice);
      co_return;
    }
  }

  const bool wasDone = row.completed;
  const QString oldDate = row.fields.value(kCompletedDate);
  const QString newDate = wasDone ? QString() : completionStamp(Clock::now());
  QList<Companion> companions;
  const qsizetype head = at < rows_.all().size() ? headAbove(rows_.all(), at) : -1;
  if (!wasDone) {
    if (at < rows_.all().size() && (at == 0 || !TaskRows::isSub(row))) {
      for (qsizetype k = at + 1; k < rows_.all().size() && TaskRows::isSub(rows_.all()[k]); ++k)
        if (!rows_.all()[k].completed)
          companions.push_back({rows_.all()[k].id, rows_.all()[k].fields.value(kCompletedDate)});
    }
  } else if (TaskRows::isSub(row) && head >= 0) {
    if (const TaskRow& parent = rows_.all()[head]; parent.completed)
      companions.push_back({parent.id, parent.fields.value(kCompletedDate)});
  } else {
    rows_.deriveCompleted();
    for (const TaskRow& kid : rows_.completed().kids.value(row.id))
      companions.push_back({kid.id, kid.fields.value(kCompletedDate)});
  }

  QSet<QString> busy{row.id};
  for (const Companion& companion : companions) busy.insert(companion.id);
  _busyRows += busy;
  rowsRestyled(busy);

  co_await Clock::delay(kCompleteDelayMs);

  // A check made just before the screen closed is still written; only the
  // steps that need the screen are skipped.
  auto entry = std::make_shared<TaskEdit>();
  entry->undo = [store = store_, doc = docId_, id = row.id, oldDate, wasDone, companions] {
    return writeCompletion(store, doc, id, oldDate, wasDone, companions, true);
  };
  entry->redo = [store = store_, doc = docId_, id = row.id, newDate, wasDone, companions] {
    return writeCompletion(store, doc, id, newDate, !wasDone, companions, false);
  };
  entry->rows = busy.values();
  if (_mounted) history_.push(entry);
  co_await entry->redo();
  if (!_mounted) co_return;
  // Only these rows changed: the table takes them in place, in one update with the end of the animation.
  auto reading = _loadRows(busy.values());
  co_await reading;
  if (!_mounted) co_return;
  _busyRows -= busy;
  rowsRestyled(busy);
  if (wasDone) co_return;
  const qsizetype n = companions.size();
  QString text = _toastName(row);
  if (n >= 1)
    text +=
        QStringLiteral(" and its ") + QString::number(n) + QStringLiteral(" sub-task") + (n == 1 ? "" : "s");
  _undoToast(text + QStringLiteral(" marked completed"), entry, row.id);
}
