// The fields the dialog hands back on Save or Remove date, what refuses a
// Save, the guests typed in and the list's known locations.
#include <QtCore/QRegularExpression>
#include <algorithm>

#include "base/clock.h"
#include "screens/deadline_dialog/deadline_state.h"
#include "tasks/time_zones.h"

namespace {

// baseFields creates these entries in this order and setField then overwrites them in place. The
// "tz" field is not among them; _result appends it.
const QStringList kResultKeys = {"deadline", "dur",      "allDay", "repeat", "rstart", "rexc", "rdone",
                                 "reminder", "location", "gkind",  "tdl",    "gcalOn", "gcalX"};

// Replaces the first entry with this key or appends a new one, so repeated calls never add a
// duplicate.
void setField(FieldList& fields, const QString& key, const QString& value) {
  for (auto& [name, text] : fields) {
    if (name == key) {
      text = value;
      return;
    }
  }
  fields.push_back({key, value});
}

QString isoDate(QDate date) { return schedule::isoMinute(schedule::localDateTime(date)); }

}  // namespace

namespace deadline_dialog {

const QRegularExpression& _emailRe() {
  // A check of shape only: one @ with text before it, and a dot after it with text on both sides.
  // Spaces, commas, semicolons and angle brackets are refused.
  static const QRegularExpression re(QStringLiteral("^[^\\s@,;<>]+@[^\\s@,;<>]+\\.[^\\s@,;<>]+$"));
  return re;
}

}  // namespace deadline_dialog

// Starts from the stored values, so a field that no later step sets comes back as it was.
FieldList DeadlineDialogState::baseFields() const {
  FieldList fields;
  for (const QString& key : kResultKeys) fields.push_back({key, stored(key)});
  return fields;
}

// Builds the fields for both answers. Remove date empties the schedule, reminder and zone but
// still writes the kind, location and calendar fields from the state; a birthday being cleared
// takes this path too.
DeadlineResult DeadlineDialogState::_result(bool clear) const {
  FieldList fields = baseFields();
  setField(fields, QStringLiteral("gkind"), _kind);
  if (_kind == u"bday" && !clear) return _birthdayResult(fields);

  const QString zone = _allDay ? QString() : _tz;
  // Both ends are converted from the zone's wall clock before they are subtracted, so the duration
  // counts elapsed minutes: 01:00 to 04:00 on a night when clocks skip an hour is 120.
  const QDateTime start = time_zones::instantOfWallClock(zone, _start());
  const QDateTime end = time_zones::instantOfWallClock(zone, _end());
  if (clear) {
    for (const char* key : {"deadline", "dur", "allDay", "repeat", "rstart", "rexc", "rdone"})
      setField(fields, QString::fromLatin1(key), QString());
  } else {
    const QString deadline = _allDay ? isoDate(_startDate) : schedule::isoMinute(start);
    setField(fields, QStringLiteral("deadline"), deadline);
    setField(fields, QStringLiteral("allDay"), _allDay ? QStringLiteral("1") : QString());
    QString dur;
    if (_allDay) {
      // Both end days count: 3 to 5 March is 3 days, stored as 4320. A single day leaves the
      // duration empty.
      const qint64 days = _startDate.daysTo(_endDate) + 1;
      if (days >= 2) dur = QString::number(days * 1440);
    } else {
      const qint64 minutes = start.secsTo(end) / 60;
      if (minutes >= 1)
        dur = QString::number(minutes);
      else if (stored(QStringLiteral("dur")) == u"0")
        dur = QStringLiteral("0");
    }
    setField(fields, QStringLiteral("dur"), dur);
    setField(fields, QStringLiteral("repeat"), _repeat);
    if (!_repeat.isEmpty()) {
      // A changed rule, date or all-day choice starts a new series, which drops the old exceptions
      // and done marks. If only the time differs, the series keeps its first date: one begun on 3
      // March at 09:00 and moved to 10:30 starts on 3 March at 10:30, with its done slots retimed.
      // If nothing differs, the stored rstart, rexc and rdone remain from baseFields.
      const bool newSeries = !_sched0 || !_sched0->recurrence || _sched0->allDay != _allDay ||
                             _sched0->repeat != _repeat || _sched0->due.date() != _startDate;
      if (newSeries) {
        setField(fields, QStringLiteral("rstart"), deadline);
        setField(fields, QStringLiteral("rexc"), QString());
        setField(fields, QStringLiteral("rdone"), QString());
      } else if (!_allDay && (start.time().hour() != _sched0->due.time().hour() ||
                              start.time().minute() != _sched0->due.time().minute())) {
        const int hour = start.time().hour();
        const int minute = start.time().minute();
        setField(fields, QStringLiteral("rstart"),
                 schedule::isoMinute(schedule::localDateTime(_sched0->seriesStart.date(), hour, minute)));
        setField(fields, QStringLiteral("rexc"), QString());
        setField(fields, QStringLiteral("rdone"),
                 schedule::retimeDoneSlots(stored(QStringLiteral("rdone")), hour, minute));
      }
    } else {
      for (const char* key : {"rstart", "rexc", "rdone"})
        setField(fields, QString::fromLatin1(key), QString());
    }
  }
  setField(fields, QStringLiteral("gcalOn"), _gcalOut());
  // Without a link the e-mail flags are dropped, and an explicit none is written only for a linked
  // task.
  const QList<ReminderSpec> reminders = _linked() ? _reminders : _asPopups(_reminders);
  setField(fields, QStringLiteral("reminder"),
           clear ? QString() : schedule::formatReminders(reminders, _remindersNone && _linked()));
  setField(fields, QStringLiteral("location"), _location.trimmed());
  GcalExtras extras = _gx;
  if (_linked()) {
    // Applies only when the event has just become all-day and has no busy value, so an existing
    // choice is kept.
    if (_allDay && !_wasAllDay && extras.busy.isEmpty())
      extras = extras.copyWith({.busy = QStringLiteral("free")});
    // An organizer is filled in only where the content needs one and none is set; an existing one
    // is never replaced.
    if (extras.hasOrgContent() && extras.org.isEmpty() && !_me().isEmpty())
      extras = extras.copyWith({.org = _me()});
  }
  setField(fields, QStringLiteral("gcalX"), extras.encode());
  fields.push_back({QStringLiteral("tz"), clear ? QString() : zone});
  return {fields};
}

// Takes the fields computed by birthdayFields and then settles three of them. If the birthday is
// the stored one, deadline, rexc and rdone go back to their stored values, so saving does not
// reset the series. Otherwise the computed deadline stays and the other two are cleared.
DeadlineResult DeadlineDialogState::_birthdayResult(FieldList fields) const {
  for (const auto& [key, value] : schedule::birthdayFields(schedule::localDateTime(_bday), Clock::now()))
    setField(fields, key, value);
  const bool unchanged = _sched0 && _kind0 == u"bday" && _sched0->seriesStart.date() == _bday;
  for (const char* name : {"deadline", "rexc", "rdone"}) {
    const QString key = QString::fromLatin1(name);
    if (unchanged)
      setField(fields, key, stored(key));
    else if (key != u"deadline")
      setField(fields, key, QString());
  }
  setField(fields, QStringLiteral("reminder"),
           schedule::formatReminders(_asPopups(_reminders), _remindersNone && _linked()));
  setField(fields, QStringLiteral("gcalOn"), _gcalOut());
  setField(fields, QStringLiteral("gcalX"), _gx.encode());
  return {fields};
}

// Returns the first reason that applies, or none. It checks the very fields that Save would hand
// back, so these rules cannot drift from _result.
std::optional<QString> DeadlineDialogState::saveRefusal() const {
  // Checked before _result, which converts the times through this zone.
  if (isEvent() && !_allDay && !_tz.isEmpty() && !time_zones::_loc(_tz))
    return QStringLiteral(
               "The time zone \"%1\" is not one this computer knows. Choose a time zone from the list.")
        .arg(_tz);
  const DeadlineResult result = _result(false);
  QHash<QString, QString> fields;
  for (const auto& [key, value] : result.fields) fields.insert(key, value);
  const std::optional<TaskSchedule> schedule = TaskSchedule::fromFields(fields);
  // Fields that make no schedule have nothing further to check, so they are not refused here.
  if (!schedule) return std::nullopt;
  if (isEvent() && !_repeat.isEmpty()) {
    // Asks for just the first occurrence: a rule until 1 March on a series starting 10 March has
    // none.
    if (!schedule->recurrence || !schedule->recurrence->occurrences(schedule->seriesStart).next())
      return QStringLiteral(
          "This repeat never happens: its end comes before its first date. Change the end or "
          "the days.");
  }
  const QList<ReminderSpec> reminders = schedule::parseReminders(result.value(QStringLiteral("reminder")));
  // All-day reminders count back from midnight of the day, timed ones from the due time.
  const QDateTime anchor = schedule->allDay ? schedule::localDateTime(schedule->due.date()) : schedule->due;
  for (const ReminderSpec& reminder : reminders) {
    // The product is taken in 64 bits: 40320 minutes are 2419200000 milliseconds, more than a
    // 32-bit int holds.
    if (anchor.toMSecsSinceEpoch() - qint64(reminder.minutes) * 60000 < 0)
      return QStringLiteral(
          "A notification would come before 1 January 1970. Choose a later date or notification.");
  }
  return std::nullopt;
}

// saveRefusal builds and parses a whole result, so it runs last, after the two shorter checks
// pass.
bool DeadlineDialogState::canSave() const { return !_endBeforeStart() && !_overlap() && !saveRefusal(); }

// All or nothing: it works on a copy of the list, so one bad entry sets the error and leaves both
// the guests and the typed text unchanged.
bool DeadlineDialogState::_addGuests(const QString& text) {
  QList<GcalGuest> guests = _gx.guests;
  static const QRegularExpression separators(QStringLiteral("[\\s,;]+"));
  for (const QString& part : text.split(separators, Qt::SkipEmptyParts)) {
    const QString email = part.trimmed().toLower();
    if (!deadline_dialog::_emailRe().match(email).hasMatch()) {
      _guestError = QStringLiteral("\"%1\" isn't an email address").arg(email);
      return false;
    }
    // Own address and repeats are skipped without an error. The comparison uses lower case on both
    // sides, so different capitals do not add a guest twice.
    if (email == _me()) continue;
    if (std::ranges::none_of(guests, [&](const GcalGuest& g) { return g.email.toLower() == email; }))
      guests.push_back(GcalGuest{email});
  }
  _gx = _gx.copyWith({.guests = guests});
  _guestText.clear();
  _guestError.reset();
  return true;
}

QString DeadlineDialogState::guestCountLine() const {
  const qsizetype count = _gx.guests.size();
  if (count == 0) return {};
  const auto going =
      std::ranges::count_if(_gx.guests, [](const GcalGuest& g) { return g.status == u"accepted"; });
  QString line = QString::number(count) + (count == 1 ? QStringLiteral(" guest") : QStringLiteral(" guests"));
  // The second part appears only once somebody has accepted, as in "3 guests · 2 going".
  if (going >= 1) line += QStringLiteral(" · ") + QString::number(going) + QStringLiteral(" going");
  return line;
}

QString DeadlineDialogState::organizerNote() const {
  // The note is needed only when someone else is the organizer and the event has content that
  // depends on one.
  if (_gx.org.isEmpty() || _gx.org == _me() || !_gx.hasOrgContent()) return {};
  return QStringLiteral("Invitations and the video call are run from ") + _gx.org +
         QStringLiteral("'s Google Calendar.");
}

void DeadlineDialogState::toggleGuestOptional(qsizetype index) {
  QList<GcalGuest> guests = _gx.guests;
  // A stale index is ignored, here and in removeGuest. Both change a copy and put it back through
  // copyWith, which leaves the other extras as they are.
  if (index < 0 || index >= guests.size()) return;
  guests[index] = guests[index].copyWith({.optional = !guests[index].optional});
  _gx = _gx.copyWith({.guests = guests});
}

void DeadlineDialogState::removeGuest(qsizetype index) {
  QList<GcalGuest> guests = _gx.guests;
  if (index < 0 || index >= guests.size()) return;
  guests.removeAt(index);
  _gx = _gx.copyWith({.guests = guests});
}

// Run before _result, so that an address still in the input box joins the guests. An invalid one
// returns before the e-mail setting is stored.
bool DeadlineDialogState::prepareSave() {
  if (_linked() && isEvent() && !_guestText.trimmed().isEmpty() && !_addGuests(_guestText)) return false;
  _commitEmailSetting();
  return true;
}

// Counts trimmed, non-empty locations, with capitals telling them apart. Home, Office, Office,
// Cafe gives Office, Home, Cafe: the stable sort keeps equal counts in first-seen order.
QStringList DeadlineDialogState::rankLocations(const QList<QHash<QString, QString>>& rows) {
  QStringList order;
  QHash<QString, int> counts;
  for (const auto& fields : rows) {
    const QString location = fields.value(QStringLiteral("location")).trimmed();
    if (location.isEmpty()) continue;
    if (!counts.contains(location)) order.push_back(location);
    ++counts[location];
  }
  std::ranges::stable_sort(order, [&](const QString& a, const QString& b) { return counts[a] > counts[b]; });
  return order;
}
