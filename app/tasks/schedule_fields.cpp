// Operations on a task's schedule fields: the roll of a recurring task, the
// done-slot list, re-snapping, birthdays and the lead-up repeat.
#include <algorithm>

#include "base/ascii.h"
#include "base/stored_json.h"
#include "tasks/schedule.h"

namespace {

// Done slots older than this before now are dropped (60 days).
constexpr qint64 kDoneSlotAgeSeconds = 5'184'000;
// This cap applies after the age limit, and the smallest keys go first.
constexpr qsizetype kMaxDoneSlots = 100;
// Days tried when looking for the start of a lead-up repeat.
constexpr int kLeadUpSearchDays = 4000;

// The "deadline" form; an all-day time is written as midnight even where
// midnight is skipped by a daylight-saving change.
QString deadlineText(const QDateTime& time, bool allDay) {
  // A timed value keeps its local hour and minute; the all-day branch below reads the date alone.
  if (!allDay) return schedule::isoMinute(time);
  const QDate date = time.date();
  return QStringLiteral("%1-%2-%3T00:00:00.000")
      .arg(date.year(), 4, 10, QLatin1Char('0'))
      .arg(ascii::twoDigits(date.month()), ascii::twoDigits(date.day()));
}

// An empty list gives an empty string instead of "[]", so a field whose last key is dropped
// becomes empty.
QString jsonArray(const QStringList& keys) {
  if (keys.isEmpty()) return {};
  stored_json::Writer writer;
  writer.beginArray();
  for (const QString& key : keys) writer.string(key);
  writer.endArray();
  return writer.text();
}

// std::unique removes equal neighbours only, so the sort has to come first. The order is plain
// text order.
QStringList sortedUnique(QStringList keys) {
  std::ranges::sort(keys);
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  return keys;
}

// Puts the rule text on the first line and the recurrence's other lines after it, the form in
// which leadUpRule hands a changed rule on to repeatUntil.
QString withLines(const RRule& rule, const Recurrence& recurrence) {
  return (QStringList{rule.toText()} + recurrence.lines).join(u'\n');
}

// Whether a walk meets the time exactly before it passes it.
bool meets(OccurrenceWalk walk, const QDateTime& time) {
  // Relies on the walk giving times in rising order: the first later time shows that the sought
  // one is not coming, and it also ends the loop for a rule without an end.
  while (const auto next = walk.next()) {
    if (*next == time) return true;
    if (*next > time) return false;
  }
  return false;
}

// copyWith takes a callable for this member, and the empty result clears the count.
std::optional<int> noCount() { return std::nullopt; }

}  // namespace

namespace schedule {

// Seconds are cut, not rounded, so 09:30:45 is written as T09:30:00.000. No time zone or offset is
// written.
QString isoMinute(const QDateTime& time) {
  const QDate date = time.date();
  return QStringLiteral("%1-%2-%3T%4:%5:00.000")
      .arg(date.year(), 4, 10, QLatin1Char('0'))
      .arg(ascii::twoDigits(date.month()), ascii::twoDigits(date.day()), ascii::twoDigits(time.time().hour()),
           ascii::twoDigits(time.time().minute()));
}

// Returns the changed fields without applying them. An empty result means no roll: the fields hold
// no recurring schedule, no occurrence follows, or the due is not yet past and the caller did not
// ask with always.
std::optional<FieldList> rollFields(const QHash<QString, QString>& fields, const QDateTime& now,
                                    bool always) {
  const auto schedule = TaskSchedule::fromFields(fields);
  if (!schedule || !schedule->recurrence) return std::nullopt;
  std::optional<QDateTime> next;
  if (schedule->due < now) {
    // Occurrences missed in the meantime are skipped.
    next = schedule->nextAfterCurrent(now);
  } else if (always) {
    // A due that is not past moves by one occurrence. The walk starts from the current grid slot,
    // which can differ from the due when that occurrence was moved.
    ScheduleWalk walk = schedule->occurrencesAfter(schedule->currentGrid());
    if (const auto first = walk.next()) next = first->at;
  }
  if (!next) return std::nullopt;
  FieldList updates{{QStringLiteral("deadline"), deadlineText(*next, schedule->allDay)}};
  // Fixes the grid before the due leaves the series start.
  if (fields.value(QStringLiteral("rstart")).isEmpty())
    updates.push_back({QStringLiteral("rstart"), deadlineText(schedule->seriesStart, schedule->allDay)});
  // The slot marked done is the one being left, so its key comes from the schedule as parsed
  // before the update.
  updates.push_back({QStringLiteral("rdone"), addDoneSlot(fields.value(QStringLiteral("rdone")),
                                                          schedule->keyOf(schedule->currentGrid()), now)});
  return updates;
}

// Keeps the first of equal keys in stored order and skips entries that are not strings. Text that
// does not hold an array reads as an empty list.
QStringList doneSlots(const std::optional<QString>& text) {
  QStringList out;
  const auto json = stored_json::parse(text.value_or(QString()));
  const stored_json::Array* array = json ? json->asArray() : nullptr;
  if (!array) return out;
  for (const stored_json::Value& value : *array) {
    const QString* key = value.asString();
    if (key && !out.contains(*key)) out.push_back(*key);
  }
  return out;
}

QString addDoneSlot(const std::optional<QString>& text, const QString& slotKey, const QDateTime& now) {
  // Keys are compared as text, which matches time order only while they begin with the date at a
  // fixed width. A key made of the cutoff date plus a time sorts after the bare date and stays.
  const QString cutoff = dateKey(now.addSecs(-kDoneSlotAgeSeconds));
  QStringList keys = doneSlots(text);
  keys.push_back(slotKey);
  // Pruning runs after the new key is added, so it applies to that key too: a slot 70 days old is
  // not recorded.
  keys.removeIf([&cutoff](const QString& key) { return key < cutoff; });
  keys = sortedUnique(keys);
  // The list is sorted by now, so the tail holds the latest slots: with 103 keys, mid(3) drops the
  // three earliest.
  if (keys.size() > kMaxDoneSlots) keys = keys.mid(keys.size() - kMaxDoneSlots);
  return jsonArray(keys);
}

// Gives timed keys a new hour and minute on their own date, so that done marks still match after
// the task's time changes. Keys without a "T" are kept as they are, and unreadable ones are
// dropped. Two keys of one date become equal here, hence the final removal of duplicates.
QString retimeDoneSlots(const std::optional<QString>& text, int hour, int minute) {
  QStringList keys;
  for (const QString& key : doneSlots(text)) {
    const auto time = readIso(key);
    if (!time) continue;
    keys.push_back(key.contains(u'T') ? minuteKey(localDateTime(time->date(), hour, minute)) : key);
  }
  return jsonArray(sortedUnique(keys));
}

// Finds the first occurrence whose grid slot lies on or after the given day and returns its actual
// time, which an exception may have moved. When the series ends earlier, the last occurrence is
// returned, or the series start if there is none.
QDateTime resnapOccurrence(const TaskSchedule& schedule, const QDateTime& day) {
  const QDateTime dayStart = localDateTime(day.date());
  std::optional<QDateTime> last;
  // The series start is handled apart because the walk below begins after it. No entry means it
  // stands, an empty entry means it was removed, and other text is the key of the time it was
  // moved to.
  const QString* startEntry = schedule.exceptionFor(schedule.keyOf(schedule.seriesStart));
  if (!startEntry || !startEntry->isEmpty()) {
    const QDateTime at = startEntry ? schedule._parseKey(*startEntry) : schedule.seriesStart;
    if (schedule.seriesStart >= dayStart) return at;
    last = at;
  }
  ScheduleWalk walk = schedule.occurrencesAfter(schedule.seriesStart);
  while (const auto occurrence = walk.next()) {
    // The slot is compared but the moved time is returned, so moving an occurrence does not change
    // which day it answers for.
    if (occurrence->grid >= dayStart) return occurrence->at;
    last = occurrence->at;
  }
  return last.value_or(schedule.seriesStart);
}

FieldList birthdayFields(const QDateTime& birthday, const QDateTime& today) {
  const QDateTime day = localDateTime(birthday.date());
  // The deadline must stay the first entry, since it is overwritten by index below, while "rstart"
  // keeps the birth date.
  FieldList fields{{QStringLiteral("deadline"), deadlineText(day, true)},
                   {QStringLiteral("allDay"), QStringLiteral("1")},
                   {QStringLiteral("dur"), QString()},
                   {QStringLiteral("repeat"), QStringLiteral("yearly")},
                   {QStringLiteral("rstart"), deadlineText(day, true)}};
  if (day.date() >= today.date()) return fields;
  QHash<QString, QString> map;
  for (const auto& [key, value] : fields) map.insert(key, value);
  const auto schedule = TaskSchedule::fromFields(map);
  if (!schedule) return fields;
  std::optional<QDateTime> due;
  ScheduleWalk walk = schedule->occurrencesAfter(day);
  // Stops at the first birthday that is today or later: for 10 May 1990 seen on 3 March 2025, the
  // deadline becomes 10 May 2025.
  while (const auto occurrence = walk.next()) {
    due = occurrence->at;
    if (occurrence->at.date() >= today.date()) break;
  }
  if (due) fields[0].second = deadlineText(*due, true);
  return fields;
}

// Replaces any count with an end date, as an iCalendar rule may not carry both. A repeat that does
// not parse comes back unchanged.
QString repeatUntil(const QString& repeat, const QDateTime& endDate) {
  const auto recurrence = Recurrence::parse(repeat);
  if (!recurrence) return repeat;
  const QDateTime end = localDateTime(endDate.date());
  const RRule rule = recurrence->rule.copyWith(
      {.count = noCount, .until = [&end] { return std::optional(end); }, .untilIsDate = true});
  return withLines(rule, *recurrence);
}

// Writes the due's day into a rule that leaves it open. Otherwise the day would come from the
// series start, and a weekly lead-up to a Friday that starts on a Tuesday would repeat on
// Tuesdays.
QString leadUpRule(const QString& repeat, const QDateTime& due) {
  auto recurrence = Recurrence::parse(repeat);
  if (!recurrence) return repeat;
  RRule& rule = recurrence->rule;
  const QDate date = due.date();
  if (rule.byDay.isEmpty() && rule.byMonthDay.isEmpty()) {
    if (rule.freq == u"WEEKLY") {
      rule.byDay = {{0, date.dayOfWeek()}};
    } else if (rule.freq == u"MONTHLY") {
      rule.byMonthDay = {date.day()};
    } else if (rule.freq == u"YEARLY") {
      rule.byMonthDay = {date.day()};
      // The month is needed as well, because a yearly rule with just a month day matches that day
      // in every month.
      if (rule.byMonth.isEmpty()) rule.byMonth = {date.month()};
    }
  }
  return repeatUntil(withLines(rule, *recurrence), due);
}

// Tries each day from the given time up to the day before the due, and returns the first from
// which the rule lands exactly on the due. A rule with a count is refused, since its end would
// shift with each start tried.
std::optional<QDateTime> leadUpStart(const QString& repeat, const QDateTime& due, const QDateTime& from,
                                     bool allDay) {
  const auto recurrence = Recurrence::parse(repeat);
  if (!recurrence || recurrence->rule.count) return std::nullopt;
  QDate day = from.date();
  for (int tried = 0; tried < kLeadUpSearchDays && day < due.date(); ++tried, day = day.addDays(1)) {
    const QDateTime candidate =
        allDay ? localDateTime(day) : localDateTime(day, due.time().hour(), due.time().minute());
    // On the first day the due's time of day may already have passed.
    if (candidate < from) continue;
    // Matching the rule is not enough when the interval exceeds 1. Every second Friday to 28 March
    // 2025: a start on 7 March gives 21 March and 4 April and misses, while 14 March hits.
    if (recurrence->matchesAt(candidate, candidate) && meets(recurrence->occurrences(candidate, due), due))
      return candidate;
  }
  return std::nullopt;
}

// Works the other way round from leadUpStart: the due is the rule's end date at the start's time
// of day. The result is empty unless that moment is after the start and is itself an occurrence.
std::optional<QDateTime> leadUpDue(const QString& repeat, const QDateTime& start, bool allDay) {
  const auto recurrence = Recurrence::parse(repeat);
  if (!recurrence || recurrence->rule.count || !recurrence->rule.until) return std::nullopt;
  const QDate date = recurrence->rule.until->date();
  const QDateTime candidate =
      allDay ? localDateTime(date) : localDateTime(date, start.time().hour(), start.time().minute());
  if (candidate <= start || !meets(recurrence->occurrences(start, candidate), candidate)) return std::nullopt;
  return candidate;
}

}  // namespace schedule
