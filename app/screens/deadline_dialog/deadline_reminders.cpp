// The reminders card: the calendar's defaults on show, the presets of each
// kind of schedule, list edits and the task's no-e-mail choice.
#include "screens/deadline_dialog/deadline_state.h"
#include "tasks/schedule_format.h"

namespace {

// 28 days of 1440 minutes, the largest lead that appOnly still accepts for a linked task.
constexpr int kFourWeeks = 40320;

}  // namespace

// Clears the e-mail flag and then drops duplicates in first-seen order, so a 10-minute popup and a
// 10-minute e-mail become one row.
QList<ReminderSpec> DeadlineDialogState::_asPopups(const QList<ReminderSpec>& reminders) {
  QList<ReminderSpec> out;
  for (const ReminderSpec& reminder : reminders) {
    const ReminderSpec popup{reminder.minutes, false};
    if (!out.contains(popup)) out.push_back(popup);
  }
  return out;
}

// None for a birthday, or for a timed event when no calendarDefaults callback is set. The all-day
// default is fixed at 420 minutes before midnight, which is 17:00 the day before.
std::optional<QList<ReminderSpec>> DeadlineDialogState::_calendarDefaults() const {
  if (_kind == u"bday") return std::nullopt;
  std::optional<QList<ReminderSpec>> list;
  if (_allDay)
    list = QList<ReminderSpec>{{420, false}};
  else if (env_.calendarDefaults)
    list = env_.calendarDefaults();
  if (_noEmail0 && list) list = _asPopups(*list);
  return list;
}

std::optional<QList<ReminderSpec>> DeadlineDialogState::_defaultRows() const {
  if (!_reminders.isEmpty()) return std::nullopt;
  if (_linked() && !_remindersNone) return _calendarDefaults();
  return std::nullopt;
}

// All-day minutes count back from midnight of the day: -540 is 09:00 on the day, 900 is 09:00 the
// day before, 2340 two days before and 9540 seven days before. The negative one is left out for a
// linked task, where appOnly would flag it.
QList<ReminderSpec> DeadlineDialogState::_reminderPresets() const {
  if (_allDayRows()) {
    const bool birthday = _kind == u"bday";
    QList<ReminderSpec> out;
    if (!_linked()) out.push_back({-540, false});
    out.push_back({birthday ? 900 : 420, false});
    if (!birthday) out.push_back({2340, false});
    out.push_back({9540, false});
    return out;
  }
  QList<ReminderSpec> out{{5, false}};
  if (_emailChoice()) out.push_back({10, true});
  out += QList<ReminderSpec>{{10, false}, {15, false}, {30, false}, {60, false}};
  return out;
}

QList<ReminderSpec> DeadlineDialogState::reminderRows() const { return _defaultRows().value_or(_reminders); }

QString DeadlineDialogState::_reminderText(const ReminderSpec& reminder) const {
  QString text = schedule_format::reminderLabel({reminder.minutes, false}, _allDayRows());
  if (reminder.email) text += QStringLiteral(" as email");
  return text;
}

bool DeadlineDialogState::appOnly(const ReminderSpec& reminder) const {
  return _linked() && (reminder.minutes < 0 || reminder.minutes > kFourWeeks);
}

// The remaining case of a linked task without own reminders: no default list is known, so there
// are no rows to show.
bool DeadlineDialogState::showsCalendarDefaultsRow() const {
  return _reminders.isEmpty() && _linked() && !_remindersNone && !_defaultRows();
}

// Turns the defaults on show into the task's own list. Each edit calls it first, so that an index
// refers to the row on screen.
void DeadlineDialogState::_ownDefaults() {
  if (const auto rows = _defaultRows()) _reminders = *rows;
}

void DeadlineDialogState::addReminder(const ReminderSpec& reminder) {
  _ownDefaults();
  // Cleared only after _ownDefaults; the other way round, adding to an emptied list would bring
  // the defaults back.
  _remindersNone = false;
  if (!_reminders.contains(reminder)) _reminders = _reminders + QList<ReminderSpec>{reminder};
}

void DeadlineDialogState::_replaceReminder(qsizetype index, const ReminderSpec& reminder) {
  _ownDefaults();
  if (index < 0 || index >= _reminders.size()) return;
  QList<ReminderSpec> copy = _reminders;
  copy[index] = reminder;
  _reminders = copy;
}

void DeadlineDialogState::removeReminder(qsizetype index) {
  _ownDefaults();
  if (index < 0 || index >= _reminders.size()) return;
  QList<ReminderSpec> copy = _reminders;
  copy.removeAt(index);
  _reminders = copy;
  // Records that the list was emptied on purpose; otherwise _defaultRows would show the calendar's
  // defaults again.
  if (copy.isEmpty() && _linked()) _remindersNone = true;
}

QList<ReminderSpec> DeadlineDialogState::chooserEntries(const std::optional<ReminderSpec>& current) const {
  QList<ReminderSpec> list = _reminderPresets();
  if (current && !list.contains(*current)) list.prepend(*current);
  return list;
}

void DeadlineDialogState::_commitEmailSetting() {
  // Stored only when the task has its own list or an explicit none; defaults merely on show write
  // nothing.
  if (_noEmail0 && (!_reminders.isEmpty() || _remindersNone) && env_.setNoEmailFor)
    env_.setNoEmailFor(args_.docId, args_.taskId);
}
