// TaskSchedule: reading a task's schedule fields and the questions asked of
// one schedule.
#include <algorithm>

#include "base/stored_json.h"
#include "tasks/schedule.h"

namespace {

constexpr int kMinutesPerDay = 1440;
// Anchors after the from time that are enough without a horizon.
constexpr int kAnchorsAfterFrom = 5;
// Occurrences looked at for overlap.
constexpr int kOverlapSample = 61;

// Maps the key of a slot to the key of its new time, where an empty value marks a deleted slot.
// Text that is not a JSON object gives no exceptions, values that are not strings are skipped, and
// a repeated key keeps its last value.
FieldList readExceptions(const std::optional<QString>& text) {
  FieldList out;
  const auto json = stored_json::parse(text.value_or(QString()));
  const stored_json::Object* object = json ? json->asObject() : nullptr;
  if (!object) return out;
  for (const auto& [key, value] : *object) {
    const QString* moved = value.asString();
    if (!moved) continue;
    const auto same = std::ranges::find(out, key, &std::pair<QString, QString>::first);
    if (same != out.end())
      same->second = *moved;
    else
      out.push_back({key, *moved});
  }
  return out;
}

// Whole days of an all-day schedule, one at least.
int allDayDays(const std::optional<int>& dur) {
  // Part days are cut off: 1500 minutes is 1 day and 2880 is 2. Zero or a missing duration also
  // counts as 1.
  return std::max(1, dur.value_or(kMinutesPerDay) / kMinutesPerDay);
}

// Minutes between the clock readings of a and b, counted on their dates and
// times of day, so that a daily 09:00 series is a day apart also across a
// daylight-saving change.
int wallClockMinutes(const QDateTime& a, const QDateTime& b) {
  const QTime from = a.time();
  const QTime to = b.time();
  return schedule::daysBetween(a, b) * kMinutesPerDay + (to.hour() - from.hour()) * 60 +
         (to.minute() - from.minute());
}

}  // namespace

// Only a readable deadline is required; without one there is no schedule. The series start and the
// exceptions are read only when the repeat field gives a recurrence.
std::optional<TaskSchedule> TaskSchedule::read(const FieldGetter& field) {
  const auto due = schedule::readIso(field(QStringLiteral("deadline")).value_or(QString()));
  if (!due) return std::nullopt;
  TaskSchedule s;
  s.allDay = field(QStringLiteral("allDay")) == u"1";
  s.due = s.allDay ? schedule::localDateTime(due->date()) : *due;
  const auto dur = schedule::readInt(field(QStringLiteral("dur")).value_or(QString()));
  if (dur && *dur >= 0) s.dur = dur;
  s.repeat = field(QStringLiteral("repeat")).value_or(QString());
  s.recurrence = Recurrence::parse(s.repeat);
  s.seriesStart = s.due;
  if (s.recurrence) {
    const auto start = schedule::readIso(field(QStringLiteral("rstart")).value_or(QString()));
    // A start later than the due date is ignored and the series then begins at the due date, so
    // seriesStart is not after due.
    if (start && *start <= s.due) s.seriesStart = s.allDay ? schedule::localDateTime(start->date()) : *start;
    s.exceptions = readExceptions(field(QStringLiteral("rexc")));
  }
  const auto reminder = field(QStringLiteral("reminder"));
  s.reminders = schedule::parseReminders(reminder);
  s.remindersNone = schedule::remindersExplicitNone(reminder);
  return s;
}

std::optional<TaskSchedule> TaskSchedule::fromFields(const QHash<QString, QString>& fields) {
  return read([&fields](const QString& key) -> std::optional<QString> {
    const auto it = fields.constFind(key);
    if (it == fields.cend()) return std::nullopt;
    return *it;
  });
}

QDateTime TaskSchedule::end() const { return endOf(due); }

// An all-day end is exclusive, the day after the last one: two days from 3 May end on 5 May.
// overdue therefore turns true only after the last day is over.
QDateTime TaskSchedule::endOf(const QDateTime& start) const {
  if (allDay) return schedule::localDateTime(start.date().addDays(allDayDays(dur)));
  return start.addSecs(qint64(dur.value_or(0)) * 60);
}

// A single all-day date counts as having no end of its own, although end() still gives the
// following day.
bool TaskSchedule::hasEnd() const {
  if (allDay) return dur.value_or(kMinutesPerDay) / kMinutesPerDay >= 2;
  return dur.value_or(0) >= 1;
}

bool TaskSchedule::overdue(const QDateTime& now) const { return now > end(); }

QString TaskSchedule::keyOf(const QDateTime& time) const { return schedule::occKey(time, allDay); }

// A key that cannot be read falls back to the due date.
QDateTime TaskSchedule::_parseKey(const QString& key) const {
  const auto time = schedule::readIso(key);
  if (!time) return due;
  return allDay ? schedule::localDateTime(time->date()) : *time;
}

const QString* TaskSchedule::exceptionFor(const QString& key) const {
  const auto it = std::ranges::find(exceptions, key, &std::pair<QString, QString>::first);
  return it == exceptions.end() ? nullptr : &it->second;
}

// Finds the slot that the current occurrence was moved from by looking the exceptions up by value.
// If the slot of 10 May was moved to 12 May and due is 12 May, this gives 10 May. Walks must
// continue from there, or a slot on 11 May would be passed over.
QDateTime TaskSchedule::currentGrid() const {
  const QString dueKey = keyOf(due);
  const auto it = std::ranges::find(exceptions, dueKey, &std::pair<QString, QString>::second);
  return it == exceptions.end() ? due : _parseKey(it->first);
}

ScheduleWalk TaskSchedule::occurrencesAfter(const QDateTime& time) const { return ScheduleWalk(*this, time); }

// Slots up to the current one are left out, and the comparison with now uses the moved time, not
// the slot.
std::optional<QDateTime> TaskSchedule::nextAfterCurrent(const QDateTime& now) const {
  ScheduleWalk walk = occurrencesAfter(currentGrid());
  while (const auto occurrence = walk.next()) {
    if (occurrence->at >= now) return occurrence->at;
  }
  return std::nullopt;
}

// An untouched slot stands for itself and a moved one gives its new time. For a deleted slot the
// next occurrence that is not deleted takes over, if the series has one.
std::optional<QDateTime> TaskSchedule::occurrenceForSlot(const QDateTime& slot) const {
  const QString* entry = exceptionFor(keyOf(slot));
  if (!entry) return slot;
  if (!entry->isEmpty()) return _parseKey(*entry);
  ScheduleWalk walk = occurrencesAfter(slot);
  if (const auto next = walk.next()) return next->at;
  return std::nullopt;
}

// Unlike matchesAt, this goes through the walk and so respects COUNT, UNTIL and excluded dates.
// The walk may begin before the wanted time, so earlier slots are passed over until one is equal
// or later.
bool TaskSchedule::hasSlot(const QDateTime& time) const {
  if (!recurrence || time < seriesStart) return false;
  OccurrenceWalk walk = recurrence->occurrences(seriesStart, time);
  while (const auto slot = walk.next()) {
    if (*slot == time) return true;
    if (*slot > time) return false;
  }
  return false;
}

// The due date comes first, whatever its time. Walking goes on until at least five anchors lie
// after from and, when a horizon is given, an occurrence has reached it.
QList<QDateTime> TaskSchedule::notifyOccurrences(const QDateTime& from,
                                                 const std::optional<QDateTime>& horizon) const {
  QList<QDateTime> out{due};
  if (!recurrence) return out;
  int count = due > from ? 1 : 0;
  QDateTime lastSeen = due;
  std::optional<QDateTime> held;
  ScheduleWalk walk = occurrencesAfter(currentGrid());
  while (const auto occurrence = walk.next()) {
    if (count >= kAnchorsAfterFrom && !(horizon && lastSeen < *horizon)) break;
    lastSeen = occurrence->at;
    if (occurrence->at > from) {
      // Of the occurrences not after from, only the latest is kept, and it is added just before
      // the first later one. Daily at 9:00, due Monday, with from at Wednesday noon: the list is
      // Monday, Wednesday, Thursday and on, without Tuesday.
      if (held) out.push_back(*held);
      out.push_back(occurrence->at);
      ++count;
      held.reset();
    } else {
      held = occurrence->at;
    }
  }
  return out;
}

std::optional<std::pair<int, int>> TaskSchedule::selfOverlap() const {
  if (!recurrence) return std::nullopt;
  const int length = allDay ? allDayDays(dur) * kMinutesPerDay : dur.value_or(0);
  if (length == 0) return std::nullopt;
  QList<QDateTime> sample;
  OccurrenceWalk walk = recurrence->occurrences(seriesStart);
  while (sample.size() < kOverlapSample) {
    const auto next = walk.next();
    if (!next) break;
    sample.push_back(*next);
  }
  // With a longer sample the first gap, from a start that need not lie on
  // the pattern, says nothing about the series.
  const qsizetype firstGap = sample.size() >= 3 ? 2 : 1;
  std::optional<int> smallest;
  for (qsizetype i = firstGap; i < sample.size(); ++i) {
    const int gap = allDay ? schedule::daysBetween(sample[i - 1], sample[i]) * kMinutesPerDay
                           : wallClockMinutes(sample[i - 1], sample[i]);
    if (gap > 0 && (!smallest || gap < *smallest)) smallest = gap;
  }
  if (!smallest || *smallest >= length) return std::nullopt;
  return std::pair(*smallest, length);
}

ScheduleWalk::ScheduleWalk(const TaskSchedule& schedule, const QDateTime& after)
    : schedule_(schedule), after_(after) {
  // Without a recurrence slots_ stays empty, and next() returns nothing from the first call.
  if (schedule_.recurrence) slots_ = schedule_.recurrence->occurrences(schedule_.seriesStart, after_);
}

std::optional<Occurrence> ScheduleWalk::next() {
  if (!slots_) return std::nullopt;
  while (const auto slot = slots_->next()) {
    // The limit applies to the slot, not to the moved time, so an occurrence moved to an earlier
    // date can be returned with a time before after_.
    if (*slot <= after_) continue;
    const QString* entry = schedule_.exceptionFor(schedule_.keyOf(*slot));
    if (!entry) return Occurrence{*slot, *slot};
    if (entry->isEmpty()) continue;  // deleted
    return Occurrence{schedule_._parseKey(*entry), *slot};
  }
  return std::nullopt;
}

QString SchedKind::of(const QHash<QString, QString>& fields) {
  return fields.value(QStringLiteral("gkind")) == u"bday" ? QStringLiteral("bday") : QString();
}
