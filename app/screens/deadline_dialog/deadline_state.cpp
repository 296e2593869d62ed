/*
 * Opens the schedule dialog's model from a task's stored fields and answers the questions the
 * views derive from it. The constructor parses the schedule, then fills dates, repeat, reminders,
 * time zone and kind in an order where later steps read earlier ones. Dates and times are kept as
 * separate wall-clock parts, and _start() and _end() join them on demand. Outside services are
 * reached through the DeadlineEnv callbacks, most of which are tested for being set before a call.
 * The kind decides between event and birthday behaviour, with an empty kind meaning an event.
 */
#include "screens/deadline_dialog/deadline_state.h"

#include "base/clock.h"
#include "calendar/gcal.h"
#include "repo/repo_docs.h"
#include "repo/repo_tasks.h"
#include "tasks/time_zones.h"

namespace {

// Always moves forward: 14:20 and 14:00 both give 15:00. Adding seconds to the start of the day
// lets 23:10 roll over to the next date, where an hour of 24 would not be a valid time.
QDateTime nextWholeHour() {
  const QDateTime now = Clock::now();
  return schedule::localDateTime(now.date(), 0).addSecs(3600 * (now.time().hour() + 1));
}

}  // namespace

// The lambdas look up the account and connection when called, so a sign-in while the dialog is
// open is noticed. Without an account the e-mail setting is read and written under an empty
// account name.
DeadlineEnv DeadlineEnv::live() {
  DeadlineEnv env;
  env.connected = [] { return Repo::driveConnected(); };
  env.account = [] { return CalendarSync::account(); };
  env.noEmailFor = [](const QString& docId, const QString& taskId) {
    return Repo::gcalNoEmailFor(docId, taskId, CalendarSync::account().value_or(QString()));
  };
  env.setNoEmailFor = [](const QString& docId, const QString& taskId) {
    Repo::setGcalNoEmailFor(docId, taskId, CalendarSync::account().value_or(QString()));
  };
  env.calendarDefaults = [] { return CalendarSync::_calendarReminders; };
  env.calendarLink = [](const QString& docId, const QString& taskId, bool birthday) {
    return birthday ? CalendarSync::itemUrl(docId, taskId) : CalendarSync::eventUrl(docId, taskId);
  };
  return env;
}

DeadlineDialogState::DeadlineDialogState(Args args, DeadlineEnv env)
    : args_(std::move(args)), env_(std::move(env)) {
  _sched0 = TaskSchedule::fromFields(args_.fields);
  _allDay = _sched0 && _sched0->allDay;
  _wasAllDay = _allDay;
  const QDateTime start = _sched0 ? _sched0->due : nextWholeHour();
  _startDate = start.date();
  // An all-day schedule carries no useful clock time, so 9:00 here and 10:00 for the end below are
  // starting values.
  _startTime = _allDay ? QTime(9, 0) : deadline_dialog::timeOf(start);
  if (!_sched0 || !_sched0->hasEnd()) {
    _endDate = start.date();
    _endTime = _startTime;
  } else if (_sched0->allDay) {
    // The stored duration is in minutes, while _endDate is the last day included: 4320 minutes are
    // 3 days, so the end is the start plus 2. A duration under one day would give the day before,
    // hence the max.
    const int days = _sched0->dur.value_or(1440) / 1440;
    _endDate = std::max(start.date().addDays(days - 1), start.date());
    _endTime = QTime(10, 0);
  } else {
    const QDateTime end = _sched0->endOf(_sched0->due);
    _endDate = end.date();
    _endTime = deadline_dialog::timeOf(end);
  }
  _repeat = stored(QStringLiteral("repeat"));
  _presetId = schedule::repeatPresetId(_repeat, _start());
  // Recognises a repeat that leads up to a later due date. The candidate date is accepted only if
  // some preset, turned into a lead-up rule for it, has the same canonical form as the stored
  // rule. Both are made canonical against the stored due date, as otherwise equal rules could
  // differ. Without a match _leadDue stays empty.
  if (_sched0 && !_sched0->hasEnd() && _sched0->recurrence) {
    if (const auto leadDue = schedule::leadUpDue(_repeat, _sched0->due, _sched0->allDay)) {
      const QString storedRule = schedule::canonicalRepeat(_repeat, _sched0->due);
      for (const RepeatPreset& preset : schedule::repeatPresets(*leadDue)) {
        if (preset.rule.isEmpty()) continue;
        if (schedule::canonicalRepeat(schedule::leadUpRule(preset.rule, *leadDue), _sched0->due) ==
            storedRule) {
          _leadDue = leadDue;
          break;
        }
      }
    }
  }
  const QString reminder = stored(QStringLiteral("reminder"));
  _reminders = schedule::parseReminders(reminder);
  _remindersNone = schedule::remindersExplicitNone(reminder);
  _location = stored(QStringLiteral("location"));
  // Only a stored "0" turns the link off; a task without the field opens with it on.
  _linkOn = stored(QStringLiteral("gcalOn")) != u"0";
  _noEmail0 = _sched0 && env_.noEmailFor && env_.noEmailFor(args_.docId, args_.taskId);
  if (_noEmail0) _reminders = _asPopups(_reminders);
  _hasEnd = _sched0 && _sched0->hasEnd();
  _tz = stored(QStringLiteral("tz")).trimmed();
  // From here the date and time parts hold the wall clock of _tz, not of the device. All-day dates
  // have no clock to convert, and an unknown zone leaves the device's values in place. The preset
  // id above was found with the unconverted start.
  if (!_tz.isEmpty() && !_allDay && time_zones::_loc(_tz)) {
    const QDateTime start2 = time_zones::wallClockIn(_tz, _start());
    const QDateTime end2 = time_zones::wallClockIn(_tz, _end());
    _startDate = start2.date();
    _startTime = deadline_dialog::timeOf(start2);
    _endDate = end2.date();
    _endTime = deadline_dialog::timeOf(end2);
  }
  _gx = GcalExtras::parse(stored(QStringLiteral("gcalX")));
  _kind = SchedKind::of(args_.fields);
  // The opening kind is kept so that _setKind and openInGoogleUrl can tell whether the user has
  // switched.
  _kind0 = _kind;
  _bday = _sched0 ? _sched0->seriesStart.date() : Clock::now().date();
}

// ---- derived values ----

QDateTime DeadlineDialogState::_start() const {
  return _allDay ? schedule::localDateTime(_startDate)
                 : schedule::localDateTime(_startDate, _startTime.hour(), _startTime.minute());
}

QDateTime DeadlineDialogState::_end() const {
  return _allDay ? schedule::localDateTime(_endDate)
                 : schedule::localDateTime(_endDate, _endTime.hour(), _endTime.minute());
}

// All-day ends are inclusive, so the same date is valid there; a timed end equal to the start is
// accepted as well. Birthdays have no end to check.
bool DeadlineDialogState::_endBeforeStart() const {
  if (!isEvent()) return false;
  if (_allDay) return _endDate < _startDate;
  return _end() < _start();
}

// Builds the fields a save would produce and parses them back, so the check runs on the schedule
// as it would be stored. An end before the start is left to its own check.
std::optional<std::pair<int, int>> DeadlineDialogState::_overlap() const {
  if (!isEvent() || _repeat.isEmpty() || _endBeforeStart()) return std::nullopt;
  QHash<QString, QString> fields;
  for (const auto& [key, value] : _result(false).fields) fields.insert(key, value);
  const std::optional<TaskSchedule> schedule = TaskSchedule::fromFields(fields);
  return schedule ? schedule->selfOverlap() : std::nullopt;
}

bool DeadlineDialogState::_connected() const { return env_.connected && env_.connected(); }

// Needs a live connection as well as the switch, whereas _gcalOut ignores the connection, so being
// offline does not store the link as off.
bool DeadlineDialogState::_linked() const { return args_.calendarCapable && _linkOn && _connected(); }

QString DeadlineDialogState::_gcalOut() const {
  // With no calendar support the stored value is passed through untouched.
  if (!args_.calendarCapable) return _f0Gcal();
  return _linkOn ? QStringLiteral("1") : QStringLiteral("0");
}

QString DeadlineDialogState::_me() const {
  return env_.account ? env_.account().value_or(QString()) : QString();
}

// An empty list that is not an explicit "none" stands for the calendar's defaults, which are then
// needed for display. A cached but empty list counts as already read.
bool DeadlineDialogState::needsCalendarDefaults() const {
  return _reminders.isEmpty() && !_remindersNone && args_.calendarCapable &&
         !(env_.calendarDefaults && env_.calendarDefaults());
}

// ---- kind ----

void DeadlineDialogState::_setKind(const QString& kind) {
  if (kind == _kind) return;
  // Carries the chosen start date over to the birthday, but not for a task opened as a birthday,
  // whose own date must survive switching back and forth.
  if (kind == u"bday" && _kind0 != u"bday") _bday = _startDate;
  _kind = kind;
  _openPicker.reset();
}

void DeadlineDialogState::togglePicker(const QString& name) {
  // A single optional name holds the state, so opening one picker closes the other.
  if (_openPicker == name)
    _openPicker.reset();
  else
    _openPicker = name;
}

// ---- time zone ----

QString DeadlineDialogState::timeZoneRowText() const {
  if (_tz.isEmpty()) return QStringLiteral("Device time zone (") + time_zones::gmtLabel({}, _start()) + u')';
  // The offset depends on the date, so the zone's wall-clock start is first turned into a real
  // instant. With no zone set, _start() is already device time.
  return time_zones::zoneCity(_tz) + QStringLiteral(" (") +
         time_zones::gmtLabel(_tz, time_zones::instantOfWallClock(_tz, _start())) + u')';
}

// ---- event colour ----

namespace deadline_dialog {

// The list order is the display order, not the id order. The values include an opaque alpha byte,
// which calendarColor relies on when it calls fromRgba.
const QList<EventColor>& eventColors() {
  static const QList<EventColor> colors = {
      {"11", "Tomato", 0xFFD50000}, {"4", "Flamingo", 0xFFE67C73},  {"6", "Tangerine", 0xFFF4511E},
      {"5", "Banana", 0xFFF6BF26},  {"2", "Sage", 0xFF33B679},      {"10", "Basil", 0xFF0B8043},
      {"7", "Peacock", 0xFF039BE5}, {"9", "Blueberry", 0xFF3F51B5}, {"1", "Lavender", 0xFF7986CB},
      {"3", "Grape", 0xFF8E24AA},   {"8", "Graphite", 0xFF616161},
  };
  return colors;
}

std::optional<EventColor> eventColor(const QString& id) {
  for (const EventColor& color : eventColors())
    if (color.id == id) return color;
  return std::nullopt;
}

}  // namespace deadline_dialog

QString DeadlineDialogState::colorLabel() const {
  const std::optional<EventColor> color = deadline_dialog::eventColor(_gx.color);
  return color ? color->name : QStringLiteral("Calendar colour");
}

std::optional<QString> DeadlineDialogState::openInGoogleUrl() const {
  // The link belongs to the kind the dialog opened with, so a switched kind hides it until the
  // user switches back.
  if (!_linked() || _kind != _kind0 || !env_.calendarLink) return std::nullopt;
  std::optional<QString> url = env_.calendarLink(args_.docId, args_.taskId, !isEvent());
  if (url && url->isEmpty()) url.reset();
  return url;
}

// An empty or unknown colour id falls back to the same shade as Lavender. The plain hex values are
// opaque because this QColor constructor ignores alpha.
QColor DeadlineDialogState::calendarColor() const {
  if (!isEvent()) return QColor(0x33B679);
  const std::optional<EventColor> color = deadline_dialog::eventColor(_gx.color);
  return color ? QColor::fromRgba(color->argb) : QColor(0x7986CB);
}
