// The schedule of a task: the schedule dialog opens on it, and what it hands
// back is stored with one undo entry, followed by a calendar sync when the
// task was or is linked to the calendar.
#include "repo/repo_docs.h"
#include "screens/tasklist/tasklist_screen.h"
#include "tasks/calendar_link.h"

QCoro::Task<bool> TaskListScreenState::_editDeadline(TaskRow row, std::optional<DeadlineFocus> focus) {
  const auto keep = shared_from_this();
  if (store_->isViewOnly(docId_)) co_return false;
  cells_.flush();
  if (!_mounted || !view_.editSchedule) co_return false;
  if (const TaskRow* current = model_.rows().byId(row.id)) row = *current;
  auto editing = view_.editSchedule(docId_, row.fields, focus, !Repo::isDemoDoc(docId_), row.id);
  const std::optional<DeadlineResult> result = co_await editing;
  if (!result || !_mounted) co_return false;
  const bool linkedBefore = calendar_link::taskLinkEnabled(row.fields.value(QStringLiteral("gcalOn")),
                                                           model_.listView().calendarSync());
  _setFields(row, result->fields);
  // The columns that show by their values (Notification, Repeat) show at once, as the next load shows them.
  if (model_.columns().showHeld(model_.rows().all())) model_.rebuild();
  if (!result->value(QStringLiteral("deadline")).trimmed().isEmpty()) _showCol(QStringLiteral("deadline"));
  if (!result->value(QStringLiteral("location")).trimmed().isEmpty()) _showCol(QStringLiteral("location"));
  const bool linkedAfter =
      calendar_link::taskLinkEnabled(result->gcalFlag(), model_.listView().calendarSync());
  if ((linkedBefore || linkedAfter) && view_.syncCalendar) view_.syncCalendar();
  co_return true;
}

void TaskListScreenState::_showCol(const QString& key) {
  if (model_.columns().showUnlessHidden(key)) model_.rebuild();
}
