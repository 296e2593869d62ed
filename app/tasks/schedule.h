#pragma once
// The schedule of a task: the time model and keys shared by every schedule
// function, repeat rules (a subset of RFC 5545 RRULE) and the occurrences
// they generate. Every time is a local date-time of the device's zone;
// calendar arithmetic works on the calendar fields.
#include <QtCore/QDateTime>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QStringView>
#include <functional>
#include <optional>
#include <utility>

// ---- time model and keys ----

namespace schedule {

// The local date-time at that date and time of day. A time that a
// daylight-saving change skips moves forward by the gap (02:30 on the day
// clocks jump from 02:00 to 03:00 gives 03:30), where Qt would give an
// invalid value.
QDateTime localDateTime(QDate date, int hour = 0, int minute = 0, int second = 0);

// Year without leading zeros, "-", two-digit month, "-", two-digit day.
QString dateKey(const QDateTime& time);
// The date key, "T", two-digit hour, ":", two-digit minute.
QString minuteKey(const QDateTime& time);
QString occKey(const QDateTime& time, bool allDay);

// Same year and month, the day plus n (carried), the same hour and minute.
QDateTime addDays(const QDateTime& time, int n);
// Whole calendar days from a's date to b's date.
int daysBetween(const QDateTime& a, const QDateTime& b);
int daysInMonth(int year, int month);
// The date with its day lowered to the month's last day where needed.
QDateTime _clampedDay(int year, int month, int day, const QDateTime& timeOfDay);

// A decimal integer, surrounding blanks allowed; none for anything else.
std::optional<int> readInt(QStringView text);
// An ISO-8601 date ("2025-03-05") or date-time ("2025-03-05T09:30",
// seconds and fractions optional); a zone designator ("Z", "+01:00") is
// converted to local time. None for text that does not read or names a
// date that does not exist.
std::optional<QDateTime> readIso(QStringView text);

struct IcalDate {
  QDateTime time;
  bool isDate = false;
};
// "20250305" (a date, local midnight) or "20250305T093000" (local) or
// "20250305T093000Z" (UTC, converted to local). Out-of-range fields carry
// into the next ones.
std::optional<IcalDate> parseIcalDate(QStringView text);
// The time in UTC as "20250305T083000Z".
QString icalUtc(const QDateTime& time);

}  // namespace schedule

// ---- repeat rules ----

// One BYDAY item: ordinal 0 is every such weekday, n > 0 the n-th, n < 0 the
// n-th from the end. Weekday 1 is Monday, 7 Sunday.
struct RRuleDay {
  int ordinal = 0;
  int weekday = 1;
  bool operator==(const RRuleDay&) const = default;
};

struct RRuleChanges;

class RRule {
 public:
  QString freq;  // DAILY, WEEKLY, MONTHLY or YEARLY
  int interval = 1;
  QList<RRuleDay> byDay;
  QList<int> byMonthDay;
  QList<int> byMonth;
  QList<int> bySetPos;
  std::optional<int> count;
  std::optional<QDateTime> until;
  bool untilIsDate = true;
  int wkst = 1;
  QList<std::pair<QString, QString>> extra;  // other parts, in order

  static std::optional<RRule> parse(QStringView line);
  QString toText(bool gcal = false, bool allDay = false) const;
  static QString _dayCode(const RRuleDay& day);
  RRule copyWith(const RRuleChanges& changes) const;
  bool withinUntil(const QDateTime& time) const;
};

// The parts that RRule::copyWith replaces; count and until are functions so
// that they can give none and clear the value.
struct RRuleChanges {
  std::optional<QList<RRuleDay>> byDay = {};
  std::optional<QList<int>> byMonth = {};
  std::optional<QList<int>> byMonthDay = {};
  std::function<std::optional<int>()> count = {};
  std::function<std::optional<QDateTime>()> until = {};
  std::optional<bool> untilIsDate = {};
};

class OccurrenceWalk;

class Recurrence {
 public:
  RRule rule;
  std::optional<QString> legacy;  // "daily", "weekly", "monthly" or "yearly"
  QSet<QString> exMinutes;
  QSet<QString> exDates;
  QStringList lines;  // the other lines, EXDATE lines among them

  static std::optional<Recurrence> parse(const std::optional<QString>& text);
  QStringList gcalLines(bool allDay) const;
  QString canonical(const QDateTime& due) const;
  OccurrenceWalk occurrences(const QDateTime& seriesStart, std::optional<QDateTime> from = {}) const;
  bool matchesAt(const QDateTime& seriesStart, const QDateTime& time) const;

  int _periodIndexNear(const QDateTime& seriesStart, const QDateTime& time) const;
  QList<QDateTime> _periodCandidates(const QDateTime& seriesStart, int period) const;
  QList<int> _daysInMonth(int year, int month, const QDateTime& seriesStart) const;
  static bool _monthDayMatches(int value, const QDateTime& day);
};

// A lazy walk over the occurrences of a series, in time order.
class OccurrenceWalk {
 public:
  // The next occurrence; none once the walk has ended.
  std::optional<QDateTime> next();

 private:
  friend class Recurrence;
  OccurrenceWalk(const Recurrence& recurrence, const QDateTime& start, std::optional<QDateTime> from);
  std::optional<QDateTime> nextRaw();

  Recurrence recurrence_;
  QDateTime start_;
  std::optional<QDateTime> from_;
  bool started_ = false;
  bool done_ = false;
  int period_ = 0;
  int scanned_ = 0;
  int emptyRun_ = 0;
  int produced_ = 0;
  QList<QDateTime> candidates_;
  qsizetype next_ = 0;
};

namespace schedule {

// The canonical form of a repeat text; empty when it does not parse.
QString canonicalRepeat(const QString& repeat, const QDateTime& due);

}  // namespace schedule

// ---- reminders ----

// One reminder: minutes before the start of an occurrence (for an all-day
// schedule, before local midnight at the start of the day, so -540 is 09:00
// on the day), in-app or by e-mail through the calendar.
struct ReminderSpec {
  int minutes = 0;
  bool email = false;

  // The minutes, with "e" in front for an e-mail reminder.
  QString token() const;
  bool operator==(const ReminderSpec&) const = default;
};

size_t qHash(const ReminderSpec& reminder, size_t seed = 0);

namespace schedule {

// The reminders of a "reminder" field, sorted by minutes (pop-up before
// e-mail) and without duplicates; unreadable items are skipped.
QList<ReminderSpec> parseReminders(const std::optional<QString>& text);
// Whether the field says "explicitly none" ("-").
bool remindersExplicitNone(const std::optional<QString>& text);
QString formatReminders(const QList<ReminderSpec>& reminders, bool explicitNone);

}  // namespace schedule

// ---- the schedule of a task ----

// One occurrence: its actual time (moved by an exception) and its grid slot.
struct Occurrence {
  QDateTime at;
  QDateTime grid;
  bool operator==(const Occurrence&) const = default;
};

// Field updates or field values, in the order they are to be written.
using FieldList = QList<std::pair<QString, QString>>;

class ScheduleWalk;

// A task's schedule as read from its fields "deadline", "allDay", "dur",
// "repeat", "rstart", "rexc" and "reminder". A plain value, read afresh
// wherever it is needed.
class TaskSchedule {
 public:
  using FieldGetter = std::function<std::optional<QString>(const QString& key)>;

  QDateTime due;  // local midnight when all-day
  bool allDay = false;
  std::optional<int> dur;  // minutes, never negative
  QString repeat;
  std::optional<Recurrence> recurrence;
  QDateTime seriesStart;
  FieldList exceptions;  // grid key -> key of the moved time, or "" (deleted)
  QList<ReminderSpec> reminders;
  bool remindersNone = false;

  // None when "deadline" is empty or does not read.
  static std::optional<TaskSchedule> read(const FieldGetter& field);
  static std::optional<TaskSchedule> fromFields(const QHash<QString, QString>& fields);

  QDateTime end() const;
  QDateTime endOf(const QDateTime& start) const;
  bool hasEnd() const;
  bool overdue(const QDateTime& now) const;
  QString keyOf(const QDateTime& time) const;
  // The time a key names; the due for a key that does not read.
  QDateTime _parseKey(const QString& key) const;
  QDateTime currentGrid() const;
  // The occurrences of the slots after the time, in slot order; a moved
  // occurrence may lie before the time.
  ScheduleWalk occurrencesAfter(const QDateTime& time) const;
  std::optional<QDateTime> nextAfterCurrent(const QDateTime& now) const;
  std::optional<QDateTime> occurrenceForSlot(const QDateTime& slot) const;
  bool hasSlot(const QDateTime& time) const;
  // The anchors of reminder, start and due triggers: the due, then the
  // occurrences after from, each preceded by the latest one skipped just
  // before it; five after from, or with a horizon as long as the last seen
  // lies before it.
  QList<QDateTime> notifyOccurrences(const QDateTime& from,
                                     const std::optional<QDateTime>& horizon = {}) const;
  // (shortest gap, length) in minutes when occurrences overlap each other.
  std::optional<std::pair<int, int>> selfOverlap() const;

  // The exception entry of a slot key; nullptr when there is none.
  const QString* exceptionFor(const QString& key) const;
};

class ScheduleWalk {
 public:
  std::optional<Occurrence> next();

 private:
  friend class TaskSchedule;
  ScheduleWalk(const TaskSchedule& schedule, const QDateTime& after);

  TaskSchedule schedule_;
  QDateTime after_;
  std::optional<OccurrenceWalk> slots_;
};

namespace schedule {

// The "deadline" form of a time: its date, hour and minute with seconds and
// milliseconds zero and no zone, such as 2025-03-05T09:30:00.000.
QString isoMinute(const QDateTime& time);

// The updates that move a recurring task on to its next occurrence; none
// when it has no recurrence or no next occurrence, or when its due lies ahead
// (unless always, which birthdays pass).
std::optional<FieldList> rollFields(const QHash<QString, QString>& fields, const QDateTime& now, bool always);

// The done slots of an "rdone" field, in stored order.
QStringList doneSlots(const std::optional<QString>& text);
// Adds a slot key, keeps the newest 100 keys of the last 60 days.
QString addDoneSlot(const std::optional<QString>& text, const QString& slotKey, const QDateTime& now);
// Moves the timed done slots to a new time of day.
QString retimeDoneSlots(const std::optional<QString>& text, int hour, int minute);

// The occurrence of the first slot on or after the day.
QDateTime resnapOccurrence(const TaskSchedule& schedule, const QDateTime& day);

// The fields of a yearly all-day birthday whose due is its next occurrence
// from today on.
FieldList birthdayFields(const QDateTime& birthday, const QDateTime& today);

// The repeat ending on a date, COUNT dropped.
QString repeatUntil(const QString& repeat, const QDateTime& endDate);
// The repeat tied to the due's day and ending on it.
QString leadUpRule(const QString& repeat, const QDateTime& due);
// The earliest series start from which the repeat reaches the due exactly.
std::optional<QDateTime> leadUpStart(const QString& repeat, const QDateTime& due, const QDateTime& from,
                                     bool allDay);
// The due that a lead-up repeat started at the start implies.
std::optional<QDateTime> leadUpDue(const QString& repeat, const QDateTime& start, bool allDay);

}  // namespace schedule

// ---- repeat presets and descriptions ----

// One choice of the repeat list: the rule is the repeat text stored when it is
// taken, empty for no repeat.
struct RepeatPreset {
  QString id;
  QString label;
  QString rule;
  bool operator==(const RepeatPreset&) const = default;
};

namespace schedule {

// English names: weekday 1 is Monday, month 1 January.
QString weekdayName(int weekday);
QString shortWeekdayName(int weekday);
QString monthName(int month);
QString shortMonthName(int month);
// "first" to "fourth" for the ordinals 1 to 4 of a weekday in its month, "last" for -1; empty for others.
QString ordinalWord(int ordinal);

// "none", "daily", "weekly", "monthlyNth", "monthlyLast" (only on a fourth
// weekday that is the last of its month), "monthlyDay", "yearly", "weekdays".
QList<RepeatPreset> repeatPresets(const QDateTime& due);
// 1 to 4 for the first to fourth such weekday of the month, -1 for a fifth.
int nthWeekdayOfMonth(const QDateTime& date);
bool isLastWeekdayOfMonth(const QDateTime& date);
// The id of the preset with the same meaning, "none" or "custom".
QString repeatPresetId(const QString& repeat, const QDateTime& due);
// "Weekly on Wednesday, 5 times"; empty when the repeat does not parse.
QString describeRepeat(const QString& repeat, const QDateTime& due);
// The repeat text of the custom-repeat choices; a legacy word when it means
// the same. The monthly mode is "nth", "last" or anything else for the day of
// the month.
QString buildRepeat(std::optional<int> count, const QString& freq, int interval, const QString& monthlyMode,
                    const QDateTime& due, const std::optional<QDateTime>& endDate,
                    const QList<int>& weekdays);
// The word with "s" unless n is 1.
QString _plural(int n, const QString& word);

}  // namespace schedule

namespace SchedKind {
// "bday" for a birthday task, else the empty text.
QString of(const QHash<QString, QString>& fields);
}  // namespace SchedKind
