// The actions on a task list as a whole that the model carries out: the
// plain-text checklist of its rows, and switching its calendar sync on or
// off with the notices that follow.
#include <algorithm>

#include "screens/tasklist/tasklist_screen.h"

namespace {

// Turns the list into a plain-text checklist and switches its calendar sync, reporting through
// notices. The export commits pending typing, builds the text from the model's rows and leaves the
// saving to the view. The sync switch changes and stores the setting first, then runs the sync and
// looks for problems, turning the setting off again if one was shown. Both check that the screen
// is still mounted after their longer waits, before they post a notice.
TaskNotice plainNotice(const QString& text) {
  TaskNotice n;
  n.text = text;
  return n;
}

}  // namespace

QString TaskListScreenState::_exportText(const QString& title) {
  QString text = (title.isEmpty() ? QStringLiteral("Task List") : title) + QStringLiteral("\n\n");
  // A sub-task is indented only below a task that is not one, in the stored order.
  QSet<QString> underTop;
  // Never goes back to false: for sub-task A, task B, sub-task C, only C is indented.
  bool topSeen = false;
  for (const TaskRow& row : model_.rows().all()) {
    if (!TaskRows::isSub(row))
      topSeen = true;
    else if (topSeen)
      underTop.insert(row.id);
  }
  // Open rows come before completed ones in the text, so the indent was settled above by id, while
  // the stored order was still at hand.
  QList<TaskRow> lines = model_.rows().deriveOpen();
  lines += model_.rows().deriveCompleted();
  for (const TaskRow& row : lines) {
    if (underTop.contains(row.id)) text += QStringLiteral("    ");
    text += row.completed ? QStringLiteral("[x] ") : QStringLiteral("[ ] ");
    text += row.fields.value(QStringLiteral("title")) + u'\n';
  }
  return text;
}

QCoro::Task<> TaskListScreenState::_exportTxt() {
  const auto keep = shared_from_this();
  // Text still being typed in a cell must reach the rows before they are exported.
  cells_.flush();
  if (!_mounted || !view_.saveText) co_return;
  const QString title = view_.docTitle ? view_.docTitle() : QString();
  const QString name = (title.isEmpty() ? QStringLiteral("tasks") : title) + QStringLiteral(".txt");
  auto saving = view_.saveText(name, _exportText(title).toUtf8());
  const std::optional<QString> failure = co_await saving;
  // No value means there is nothing to report, be it a finished save or a cancelled dialog.
  if (failure && _mounted) notice(plainNotice(*failure));
}

QCoro::Task<> TaskListScreenState::_toggleGcalSync() {
  const auto keep = shared_from_this();
  if (!view_.driveConnected || !view_.driveConnected()) {
    notice(plainNotice(QStringLiteral("Connect your Google account first (menu → Google Drive).")));
    co_return;
  }
  model_.listView().setCalendarSync(!model_.listView().calendarSync());
  model_.rebuild();
  co_await _saveSettings();
  if (model_.listView().calendarSync())
    notice(plainNotice(QStringLiteral("Syncing scheduled tasks to Google Calendar…")));
  // Runs after switching off as well, ahead of the notice that the list's events were removed.
  if (view_.syncCalendarNow) {
    auto syncing = view_.syncCalendarNow();
    co_await syncing;
  }
  if (!_mounted) co_return;
  if (model_.listView().calendarSync()) {
    bool problem = false;
    if (view_.surfaceCalendarIssues) {
      auto surfacing = view_.surfaceCalendarIssues();
      problem = co_await surfacing;
    }
    if (!_mounted) co_return;
    // A problem that was shown turns the switch back off and stores that, and the success notice
    // is left out.
    if (problem) {
      model_.listView().setCalendarSync(false);
      model_.rebuild();
      co_await _saveSettings();
    } else {
      notice(plainNotice(QStringLiteral("Scheduled tasks now appear in your Google Calendar.")));
    }
    co_return;
  }
  // A single task with its own link is enough to choose the longer wording.
  const bool ownLinks = std::ranges::any_of(model_.rows().all(), [](const TaskRow& row) {
    return row.fields.value(QStringLiteral("gcalOn")) == u"1";
  });
  notice(plainNotice(ownLinks
                         ? QStringLiteral("Removed this list's events from Google Calendar — tasks linked "
                                          "individually keep theirs.")
                         : QStringLiteral("Removed this list's events from Google Calendar.")));
}
