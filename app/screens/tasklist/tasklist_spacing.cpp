// The row line spacing chosen for this list on this device, and whether the
// calendar strip shows: a calendar problem while the list or one of its
// tasks syncs to the calendar.
#include <algorithm>

#include "base/stored_json.h"
#include "calendar/gcal.h"
#include "platform/kv_io.h"
#include "screens/tasklist/tasklist_screen.h"

const QList<TaskListScreenState::SpacingChoice>& TaskListScreenState::_spacingChoices() {
  static const QList<SpacingChoice> choices{{QStringLiteral("Minimal"), 1},
                                            {QStringLiteral("Compact"), 4},
                                            {QStringLiteral("Normal"), 8},
                                            {QStringLiteral("Comfortable"), 14}};
  return choices;
}

void TaskListScreenState::_setLineSpacing(double spacing) {
  model_.listView().setLineSpacing(spacing);
  model_.rebuild();
  KV::set(QStringLiteral("qen:ls:") + docId_, stored_json::numberPointZero(spacing));
}

bool TaskListScreenState::_calendarStripShown() const {
  const bool problem = CalendarSync::needsReconnect.value() || CalendarSync::setupIssue.value().has_value();
  if (!problem) return false;
  return model_.listView().calendarSync() || std::ranges::any_of(model_.rows().all(), [](const TaskRow& row) {
           return row.fields.value(QStringLiteral("gcalOn")) == u"1";
         });
}
