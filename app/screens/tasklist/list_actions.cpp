// The actions on a task list as a whole: its plain-text checklist, its calendar switch with the notices
// that follow, its line spacing on this device and the calendar strip.
#include "screens/tasklist/list_actions.h"

#include <algorithm>

#include "base/stored_json.h"
#include "calendar/gcal.h"
#include "platform/kv_io.h"

// The model, editors and view are kept as references, so they must outlive this object; only the
// steps are owned.
ListActions::ListActions(TaskListModel& model, CellEditors& cells, const TaskListView& view, Steps steps)
    : model_(model), cells_(cells), view_(view), steps_(std::move(steps)) {}

void ListActions::notice(const QString& text) const {
  if (view_.showNotice)
    view_.showNotice(
        TaskNotice{.text = text, .actionLabel = {}, .action = {}, .durationMs = 0, .aboveBottomBar = false});
}

// Built on the first call and kept for the whole run, so the returned reference stays valid.
const QList<ListActions::SpacingChoice>& ListActions::spacingChoices() {
  static const QList<SpacingChoice> choices{{QStringLiteral("Minimal"), 1},
                                            {QStringLiteral("Compact"), 4},
                                            {QStringLiteral("Normal"), 8},
                                            {QStringLiteral("Comfortable"), 14}};
  return choices;
}

// The view takes the spacing before the rebuild, so the rebuilt list has the new value. It is then
// stored under a key made from the document id, apart from saveSettings.
void ListActions::setLineSpacing(double spacing) {
  model_.listView().setLineSpacing(spacing);
  model_.rebuild();
  KV::set(ListViewSettings::spacingKey(model_.docId()), stored_json::numberPointZero(spacing));
}

bool ListActions::calendarStripShown() const {
  const bool problem = CalendarSync::needsReconnect.value() || CalendarSync::setupIssue.value().has_value();
  if (!problem) return false;
  // The list's own switch is enough; otherwise one row with gcalOn equal to "1" is. A row without
  // the field yields an empty string and doesn't count.
  return model_.listView().calendarSync() || std::ranges::any_of(model_.rows().all(), [](const TaskRow& row) {
           return row.fields.value(QStringLiteral("gcalOn")) == u"1";
         });
}

QString ListActions::exportText(const QString& title) const {
  QString text = (title.isEmpty() ? QStringLiteral("Task List") : title) + QStringLiteral("\n\n");
  // A sub-task is indented only below a task that is not one, in the stored order.
  QSet<QString> underTop;
  bool topSeen = false;
  for (const TaskRow& row : model_.rows().all()) {
    if (!TaskRows::isSub(row))
      topSeen = true;
    else if (topSeen)
      underTop.insert(row.id);
  }
  // Open tasks come first, then completed ones. Indents were settled from the stored order above,
  // so a completed sub-task keeps its indent even in the second group.
  QList<TaskRow> lines = model_.rows().deriveOpen();
  lines += model_.rows().deriveCompleted();
  for (const TaskRow& row : lines) {
    if (underTop.contains(row.id)) text += QStringLiteral("    ");
    text += row.completed ? QStringLiteral("[x] ") : QStringLiteral("[ ] ");
    text += row.fields.value(QStringLiteral("title")) + u'\n';
  }
  return text;
}

QCoro::Task<> ListActions::exportTxt() {
  // The hold must be taken before the first wait and lives in the coroutine until it ends, so the
  // members stay usable after each co_await.
  const auto keep = steps_.keep();
  // Flushed before the rows are read, so that edits still held by the cell editors can reach the
  // text.
  cells_.flush();
  if (!model_.open() || !view_.saveText) co_return;
  const QString title = view_.docTitle ? view_.docTitle() : QString();
  const QString name = (title.isEmpty() ? QStringLiteral("tasks") : title) + QStringLiteral(".txt");
  auto saving = view_.saveText(name, exportText(title).toUtf8());
  const std::optional<QString> failure = co_await saving;
  // The list may have closed during the save, so it is checked again; without a failure text
  // nothing is shown.
  if (failure && model_.open()) notice(*failure);
}

QCoro::Task<> ListActions::toggleCalendarSync() {
  const auto keep = steps_.keep();
  // Without a connection the switch stays as it was and nothing is saved.
  if (!view_.driveConnected || !view_.driveConnected()) {
    notice(QStringLiteral("Connect your Google account first (menu → Google Drive)."));
    co_return;
  }
  // The new setting is applied and saved before the sync runs, and the sync runs for switching off
  // as well as on.
  model_.listView().setCalendarSync(!model_.listView().calendarSync());
  model_.rebuild();
  co_await steps_.saveSettings();
  if (model_.listView().calendarSync()) notice(QStringLiteral("Syncing scheduled tasks to Google Calendar…"));
  if (view_.syncCalendarNow) {
    auto syncing = view_.syncCalendarNow();
    co_await syncing;
  }
  if (!model_.open()) co_return;
  // Read afresh after the waits, so the setting as it stands now decides which notices follow.
  if (model_.listView().calendarSync()) {
    bool problem = false;
    if (view_.surfaceCalendarIssues) {
      auto surfacing = view_.surfaceCalendarIssues();
      problem = co_await surfacing;
    }
    if (!model_.open()) co_return;
    // A reported problem takes the switch back: off, rebuilt and saved a second time, with no
    // success notice.
    if (problem) {
      model_.listView().setCalendarSync(false);
      model_.rebuild();
      co_await steps_.saveSettings();
    } else {
      notice(QStringLiteral("Scheduled tasks now appear in your Google Calendar."));
    }
    co_return;
  }
  // Tasks with their own gcalOn link are not governed by the list's switch, so the notice mentions
  // them when there are any.
  const bool ownLinks = std::ranges::any_of(model_.rows().all(), [](const TaskRow& row) {
    return row.fields.value(QStringLiteral("gcalOn")) == u"1";
  });
  notice(ownLinks ? QStringLiteral("Removed this list's events from Google Calendar — tasks linked "
                                   "individually keep theirs.")
                  : QStringLiteral("Removed this list's events from Google Calendar."));
}
