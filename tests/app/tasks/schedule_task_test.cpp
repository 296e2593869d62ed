// A task's schedule read from its fields, and the operations on those fields,
// in the zone Europe/Berlin (the test main fixes it).
#include <gtest/gtest.h>

#include <ostream>

#include "qt_printers.h"
#include "tasks/schedule.h"

namespace {

using Fields = QHash<QString, QString>;

// Without a time this is midnight, the form in which an all-day due is expected.
QDateTime taskAt(int y, int m, int d, int h = 0, int mi = 0) {
  return schedule::localDateTime(QDate(y, m, d), h, mi);
}

// Uses EXPECT because ASSERT needs a function returning void. A failed read is reported and the
// test goes on with a default schedule instead of dereferencing an empty optional.
TaskSchedule readOf(const Fields& fields) {
  const auto schedule = TaskSchedule::fromFields(fields);
  EXPECT_TRUE(schedule);
  return schedule.value_or(TaskSchedule{});
}

// Text keys let the expected lists be written as literals and make a failure readable.
QStringList keysOf(const QList<QDateTime>& times) {
  QStringList out;
  for (const QDateTime& t : times) out.push_back(schedule::minuteKey(t));
  return out;
}

// The first n occurrences as "at@grid" minute keys ("at" alone when equal).
QStringList firstOccurrences(ScheduleWalk walk, int n) {
  // The walk is a copy, so counting here does not advance the caller's.
  QStringList out;
  while (out.size() < n) {
    const auto next = walk.next();
    // A series that ends gives a list shorter than n; for an endless one n is the only bound.
    if (!next) break;
    const QString at = schedule::minuteKey(next->at);
    // "at" is when the occurrence takes place, "grid" the slot the rule gave it. One moved from
    // 09:30 to 07:00 on 8 March reads "2025-03-08T07:00@2025-03-08T09:30".
    out.push_back(next->at == next->grid ? at : at + u'@' + schedule::minuteKey(next->grid));
  }
  return out;
}

// The marker for a missing key keeps a field that was not written apart from one written as empty,
// which is how a field is cleared.
QString valueOf(const FieldList& fields, const char* key) {
  for (const auto& [k, v] : fields) {
    if (k == QLatin1String(key)) return v;
  }
  return QStringLiteral("(absent)");
}

// ---- reading ----

TEST(TaskScheduleRead, NoScheduleWithoutAReadableDeadline) {
  EXPECT_FALSE(TaskSchedule::fromFields({{"repeat", "daily"}}));
  EXPECT_FALSE(TaskSchedule::fromFields({{"deadline", ""}, {"repeat", "daily"}}));
  EXPECT_FALSE(TaskSchedule::fromFields({{"deadline", "next Monday"}}));
  // read takes a lookup from field name to optional value; one that finds nothing behaves like an
  // empty set of fields.
  EXPECT_FALSE(TaskSchedule::read([](const QString&) { return std::nullopt; }));
}

TEST(TaskScheduleRead, Fields) {
  const TaskSchedule timed = readOf({{"deadline", "2025-03-05T09:30:00.000"},
                                     {"allDay", "true"},  // only "1" is all-day
                                     {"dur", "90"},
                                     {"reminder", "e15,0,15"}});
  EXPECT_FALSE(timed.allDay);
  EXPECT_EQ(schedule::minuteKey(timed.due), "2025-03-05T09:30");
  EXPECT_EQ(timed.dur, 90);
  EXPECT_FALSE(timed.recurrence);
  // Without a repeat the series start is the due itself.
  EXPECT_EQ(timed.seriesStart, timed.due);
  // The "e" prefix becomes the second member of the spec, and the list comes out sorted rather
  // than as written: "e15,0,15" reads as 0, 15, e15.
  EXPECT_EQ(timed.reminders, (QList<ReminderSpec>{{0, false}, {15, false}, {15, true}}));
  EXPECT_FALSE(timed.remindersNone);

  const TaskSchedule allDay =
      readOf({{"deadline", "2025-03-05T09:30:00.000"}, {"allDay", "1"}, {"reminder", " - "}});
  EXPECT_TRUE(allDay.allDay);
  EXPECT_EQ(schedule::minuteKey(allDay.due), "2025-03-05T00:00");  // cut to its date
  // A dash, with blanks around it ignored, is an explicit "no reminders": the flag is set and the
  // list stays empty.
  EXPECT_TRUE(allDay.remindersNone);
  EXPECT_TRUE(allDay.reminders.isEmpty());

  // An empty, negative, non-numeric or fractional length reads as no length at all, and the rest
  // of the schedule is still read.
  for (const char* dur : {"", "-5", "abc", "1.5"}) {
    EXPECT_FALSE(readOf({{"deadline", "2025-03-05T09:30:00.000"}, {"dur", dur}}).dur) << dur;
  }
  // dur is an optional, so a stored zero is a value and differs from no length.
  EXPECT_EQ(readOf({{"deadline", "2025-03-05T09:30:00.000"}, {"dur", "0"}}).dur, 0);
}

// rstart counts only when the task repeats, the text can be read and it lies no later than the
// deadline; otherwise the series starts at the deadline. Its time of day may differ from the
// deadline's, as after a single occurrence was moved.
TEST(TaskScheduleRead, SeriesStart) {
  struct Row {
    const char* name;
    Fields fields;
    const char* seriesStart;
  };
  const Row rows[] = {
      {"without repeat rstart is not read",
       {{"deadline", "2025-03-05T09:30:00.000"}, {"rstart", "2025-03-01T09:30:00.000"}},
       "2025-03-05T09:30"},
      {"earlier rstart keeps its time of day",
       {{"deadline", "2025-03-05T09:30:00.000"}, {"repeat", "daily"}, {"rstart", "2025-03-01T08:00:00.000"}},
       "2025-03-01T08:00"},
      {"later rstart is ignored",
       {{"deadline", "2025-03-05T09:30:00.000"}, {"repeat", "daily"}, {"rstart", "2025-03-06T09:30:00.000"}},
       "2025-03-05T09:30"},
      {"unreadable rstart",
       {{"deadline", "2025-03-05T09:30:00.000"}, {"repeat", "daily"}, {"rstart", "soon"}},
       "2025-03-05T09:30"},
      {"all-day rstart is cut to its date",
       {{"deadline", "2025-03-05T00:00:00.000"},
        {"allDay", "1"},
        {"repeat", "daily"},
        {"rstart", "2025-03-01T08:00:00.000"}},
       "2025-03-01T00:00"},
  };
  for (const Row& row : rows) {
    // The rows share one EXPECT line, so the trace is what tells which of them failed.
    SCOPED_TRACE(row.name);
    EXPECT_EQ(schedule::minuteKey(readOf(row.fields).seriesStart), row.seriesStart);
  }
}

// "rexc" is a JSON object from a slot's minute key to the new time of its occurrence, or to an
// empty text when that occurrence is deleted.
TEST(TaskScheduleRead, Exceptions) {
  const Fields base{{"deadline", "2025-03-05T09:30:00.000"}, {"repeat", "daily"}};
  auto exceptionsOf = [&base](const char* rexc) {
    Fields fields = base;
    fields.insert("rexc", rexc);
    return readOf(fields).exceptions;
  };
  // An array, or an object cut off in the middle, yields no exceptions; the schedule itself is
  // still read, as readOf checks.
  EXPECT_TRUE(exceptionsOf(R"(["2025-03-06T09:30"])").isEmpty());
  EXPECT_TRUE(exceptionsOf(R"({"2025-03-06T09:30": )").isEmpty());
  // The entries keep the order of the text, 8 March before 6 March, which a QJsonObject would have
  // sorted. The entry with the number 5 is dropped alone and its neighbours stay.
  const FieldList kept{{"2025-03-08T09:30", ""}, {"2025-03-06T09:30", "2025-03-06T11:00"}};
  EXPECT_EQ(
      exceptionsOf(R"({"2025-03-08T09:30":"","2025-03-07T09:30":5,"2025-03-06T09:30":"2025-03-06T11:00"})"),
      kept);
  // Without a repeat the field is not read.
  Fields once = base;
  once.remove("repeat");
  once.insert("rexc", R"({"2025-03-08T09:30":""})");
  EXPECT_TRUE(readOf(once).exceptions.isEmpty());
}

// ---- end and overdue ----

TEST(TaskScheduleEnd, EndHasEndAndOverdue) {
  // A timed end is the due plus its length in real time. An all-day end is the midnight after its
  // last day, counted in calendar days: two days from 29 March end at 31 March 00:00, although the
  // clock change leaves them 47 hours, and 1000 minutes still make one day.
  struct Row {
    const char* name;
    Fields fields;
    const char* end;
    // False when the end says nothing beyond the due: a timed task without a length, or an all-day
    // task of a single day.
    bool hasEnd;
  };
  const Row rows[] = {
      {"timed without length", {{"deadline", "2025-03-05T09:30:00.000"}}, "2025-03-05T09:30", false},
      {"timed negative length",
       {{"deadline", "2025-03-05T09:30:00.000"}, {"dur", "-30"}},
       "2025-03-05T09:30",
       false},
      {"timed 90 minutes",
       {{"deadline", "2025-03-05T09:30:00.000"}, {"dur", "90"}},
       "2025-03-05T11:00",
       true},
      // 01:30 CET plus two hours of real time is 04:30 CEST.
      {"timed across spring forward",
       {{"deadline", "2025-03-30T01:30:00.000"}, {"dur", "120"}},
       "2025-03-30T04:30",
       true},
      {"all-day one day",
       {{"deadline", "2025-03-05T00:00:00.000"}, {"allDay", "1"}},
       "2025-03-06T00:00",
       false},
      {"all-day under two days",
       {{"deadline", "2025-03-05T00:00:00.000"}, {"allDay", "1"}, {"dur", "1000"}},
       "2025-03-06T00:00",
       false},
      {"all-day two days",
       {{"deadline", "2025-03-05T00:00:00.000"}, {"allDay", "1"}, {"dur", "2880"}},
       "2025-03-07T00:00",
       true},
      {"all-day over the change",
       {{"deadline", "2025-03-29T00:00:00.000"}, {"allDay", "1"}, {"dur", "2880"}},
       "2025-03-31T00:00",
       true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const TaskSchedule s = readOf(row.fields);
    EXPECT_EQ(schedule::minuteKey(s.end()), row.end);
    EXPECT_EQ(s.hasEnd(), row.hasEnd);
    // The limit is strict: at the end itself the task is not yet overdue, one millisecond later it
    // is.
    EXPECT_FALSE(s.overdue(s.end()));
    EXPECT_TRUE(s.overdue(s.end().addMSecs(1)));
  }
}

// ---- slots and occurrences ----

// A daily 09:30 series from 1 March whose 5 March occurrence was moved to
// 6 March 10:00 and is the current one, and whose 7 March one was deleted.
Fields movedSeries() {
  // The deadline holds the moved time, 10:00, which is no slot of the 09:30 series; only the
  // "rexc" entry leads back to 5 March. The 8 March occurrence is moved as well, to 07:00 of the
  // same day, ahead of its own slot.
  return {
      {"deadline", "2025-03-06T10:00:00.000"},
      {"repeat", "daily"},
      {"rstart", "2025-03-01T09:30:00.000"},
      {"rexc",
       R"({"2025-03-05T09:30":"2025-03-06T10:00","2025-03-07T09:30":"","2025-03-08T09:30":"2025-03-08T07:00"})"}};
}

TEST(TaskScheduleSlots, CurrentGridOfAMovedOccurrence) {
  const TaskSchedule s = readOf(movedSeries());
  // The walk has to start from this slot and not from the due: counted from 6 March 10:00, the
  // regular occurrence of 6 March 09:30 would be passed over.
  EXPECT_EQ(schedule::minuteKey(s.currentGrid()), "2025-03-05T09:30");
  // Slot order; the moved 8 March occurrence lies before its slot.
  EXPECT_EQ(firstOccurrences(s.occurrencesAfter(s.currentGrid()), 3),
            (QStringList{"2025-03-06T09:30", "2025-03-08T07:00@2025-03-08T09:30", "2025-03-09T09:30"}));
  // The time given is compared with when an occurrence takes place. At noon on 6 March the 09:30
  // one has passed and 7 March is deleted, which leaves 8 March 07:00.
  EXPECT_EQ(s.nextAfterCurrent(taskAt(2025, 3, 6, 12)), taskAt(2025, 3, 8, 7));
  // At 08:00 the moved occurrence of 07:00 is over although its slot, 09:30, is still ahead, so
  // the answer is 9 March.
  EXPECT_EQ(s.nextAfterCurrent(taskAt(2025, 3, 8, 8)), taskAt(2025, 3, 9, 9, 30));
  // An unmoved due is its own slot.
  EXPECT_EQ(readOf({{"deadline", "2025-03-06T09:30:00.000"}, {"repeat", "daily"}}).currentGrid(),
            taskAt(2025, 3, 6, 9, 30));
}

TEST(TaskScheduleSlots, OccurrenceForSlot) {
  // Slots are asked for by their original time; the answer is the time at which that occurrence
  // now takes place.
  const TaskSchedule s = readOf(movedSeries());
  EXPECT_EQ(s.occurrenceForSlot(taskAt(2025, 3, 4, 9, 30)), taskAt(2025, 3, 4, 9, 30));
  EXPECT_EQ(s.occurrenceForSlot(taskAt(2025, 3, 5, 9, 30)), taskAt(2025, 3, 6, 10));
  EXPECT_EQ(s.occurrenceForSlot(taskAt(2025, 3, 7, 9, 30)), taskAt(2025, 3, 8, 7));  // deleted: the next one
  // A deleted slot with nothing after it.
  const TaskSchedule last = readOf({{"deadline", "2025-03-01T09:30:00.000"},
                                    {"repeat", "FREQ=DAILY;COUNT=2"},
                                    {"rexc", R"({"2025-03-02T09:30":""})"}});
  EXPECT_FALSE(last.occurrenceForSlot(taskAt(2025, 3, 2, 9, 30)));
}

// hasSlot asks the repeat rule and not the exceptions in "rexc". The time must match a slot
// exactly, none lies before the series start, and an endless series still has them a year on.
TEST(TaskScheduleSlots, HasSlot) {
  const TaskSchedule s = readOf(movedSeries());
  EXPECT_TRUE(s.hasSlot(taskAt(2025, 3, 1, 9, 30)));
  EXPECT_TRUE(s.hasSlot(taskAt(2025, 3, 7, 9, 30)));  // deleted in "rexc", still a slot
  EXPECT_FALSE(s.hasSlot(taskAt(2025, 3, 7, 10)));
  EXPECT_FALSE(s.hasSlot(taskAt(2025, 2, 28, 9, 30)));
  EXPECT_TRUE(s.hasSlot(taskAt(2026, 3, 7, 9, 30)));
  const TaskSchedule excluded =
      readOf({{"deadline", "2025-03-01T09:30:00.000"}, {"repeat", "FREQ=DAILY\nEXDATE:20250303T093000"}});
  // An EXDATE belongs to the rule itself, so unlike a deletion in "rexc" it removes the slot.
  EXPECT_FALSE(excluded.hasSlot(taskAt(2025, 3, 3, 9, 30)));
  // Without a repeat there are no slots, not even at the due.
  EXPECT_FALSE(readOf({{"deadline", "2025-03-01T09:30:00.000"}}).hasSlot(taskAt(2025, 3, 1, 9, 30)));
}

// Expected are the due, the last occurrence before "from", and five after it. With "from" at noon
// on 3 March that is 1 March, 3 March and 4 to 8 March; 2 March is left out. When the due is also
// the last one before "from", as in the ending series, it is listed once.
TEST(TaskScheduleNotify, Anchors) {
  const Fields daily{{"deadline", "2025-03-01T09:00:00.000"}, {"repeat", "daily"}};
  struct Row {
    const char* name;
    Fields fields;
    QDateTime from;
    // When set, the list goes on past the five until an occurrence reaches it: 8, 9 and 10 March
    // lie before 11 March 00:00, and 11 March 09:00 is the first that does not, so it ends the
    // list.
    std::optional<QDateTime> horizon;
    QStringList anchors;
  };
  const Row rows[] = {
      {"no repeat: the due alone",
       {{"deadline", "2025-03-01T09:00:00.000"}},
       taskAt(2025, 3, 5),
       {},
       {"2025-03-01T09:00"}},
      // The due, the last one skipped before from, then five after from.
      {"due in the past",
       daily,
       taskAt(2025, 3, 3, 12),
       {},
       {"2025-03-01T09:00", "2025-03-03T09:00", "2025-03-04T09:00", "2025-03-05T09:00", "2025-03-06T09:00",
        "2025-03-07T09:00", "2025-03-08T09:00"}},
      {"due ahead counts as one of the five",
       daily,
       taskAt(2025, 2, 20),
       {},
       {"2025-03-01T09:00", "2025-03-02T09:00", "2025-03-03T09:00", "2025-03-04T09:00", "2025-03-05T09:00"}},
      {"horizon runs on while the last one seen is before it",
       daily,
       taskAt(2025, 3, 3, 12),
       taskAt(2025, 3, 11),
       {"2025-03-01T09:00", "2025-03-03T09:00", "2025-03-04T09:00", "2025-03-05T09:00", "2025-03-06T09:00",
        "2025-03-07T09:00", "2025-03-08T09:00", "2025-03-09T09:00", "2025-03-10T09:00", "2025-03-11T09:00"}},
      {"series that ends",
       {{"deadline", "2025-03-01T09:00:00.000"}, {"repeat", "FREQ=DAILY;COUNT=3"}},
       taskAt(2025, 3, 1, 12),
       {},
       {"2025-03-01T09:00", "2025-03-02T09:00", "2025-03-03T09:00"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(keysOf(readOf(row.fields).notifyOccurrences(row.from, row.horizon)), row.anchors);
  }
}

// selfOverlap compares the length with the shortest gap between occurrences and answers only when
// the length is greater. A one-day all-day task repeated daily fills its gap exactly and does not
// overlap.
TEST(TaskScheduleOverlap, ShortestGapAgainstLength) {
  struct Row {
    const char* name;
    Fields fields;
    // The gap and the length, both in minutes.
    std::optional<std::pair<int, int>> overlap;
  };
  // The rows around the clock changes use lengths between the real gap and the one on the clock.
  // On 30 March the real gap is 1380 minutes, yet 1420 is no overlap; on 26 October it is 1500,
  // yet 1460 is one, because both are held against 1440.
  const Row rows[] = {
      {"daily timed longer than a day",
       {{"deadline", "2025-06-01T09:00:00.000"}, {"repeat", "daily"}, {"dur", "1500"}},
       std::pair(1440, 1500)},
      // Gaps are counted on the clock: in Berlin 30 March 2025 has 23 hours and
      // 26 October 25, yet a daily 09:00 series is a day apart on both.
      {"daily timed over the change to summer time",
       {{"deadline", "2025-03-01T09:00:00.000"}, {"repeat", "daily"}, {"dur", "1500"}},
       std::pair(1440, 1500)},
      {"23 hours long, one gap over the change to summer time",
       {{"deadline", "2025-03-29T09:00:00.000"}, {"repeat", "FREQ=DAILY;COUNT=2"}, {"dur", "1420"}},
       std::nullopt},
      {"23 hours long, daily over the change to summer time",
       {{"deadline", "2025-03-20T09:00:00.000"}, {"repeat", "daily"}, {"dur", "1420"}},
       std::nullopt},
      {"a day and 20 minutes long, one gap over the change to winter time",
       {{"deadline", "2025-10-25T09:00:00.000"}, {"repeat", "FREQ=DAILY;COUNT=2"}, {"dur", "1460"}},
       std::pair(1440, 1460)},
      {"daily timed over the change to winter time",
       {{"deadline", "2025-10-20T09:00:00.000"}, {"repeat", "daily"}, {"dur", "1500"}},
       std::pair(1440, 1500)},
      {"weekly timed over the change to summer time",
       {{"deadline", "2025-03-27T09:00:00.000"}, {"repeat", "FREQ=WEEKLY;COUNT=2"}, {"dur", "10060"}},
       std::nullopt},
      {"23 hours long on normal days",
       {{"deadline", "2025-06-01T09:00:00.000"}, {"repeat", "daily"}, {"dur", "1420"}},
       std::nullopt},
      {"weekly all-day of eight days",
       {{"deadline", "2025-03-01T00:00:00.000"}, {"allDay", "1"}, {"repeat", "weekly"}, {"dur", "11520"}},
       std::pair(10080, 11520)},
      {"daily all-day of one day",
       {{"deadline", "2025-03-01T00:00:00.000"}, {"allDay", "1"}, {"repeat", "daily"}},
       std::nullopt},
      {"timed without length", {{"deadline", "2025-03-01T09:00:00.000"}, {"repeat", "daily"}}, std::nullopt},
      {"no repeat", {{"deadline", "2025-03-01T09:00:00.000"}, {"dur", "5000"}}, std::nullopt},
      // Monday start, then Wednesdays: the short first gap does not count.
      {"first gap from an off-pattern start",
       {{"deadline", "2025-03-03T09:00:00.000"}, {"repeat", "FREQ=WEEKLY;BYDAY=WE"}, {"dur", "4000"}},
       std::nullopt},
      // With only two occurrences their one gap is measured.
      {"two occurrences",
       {{"deadline", "2025-03-03T09:00:00.000"}, {"repeat", "FREQ=WEEKLY;BYDAY=WE;COUNT=2"}, {"dur", "4000"}},
       std::pair(2880, 4000)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // For the Monday start the first gap is 2880 minutes and the later ones 10080, so a length of
    // 4000 overlaps only when COUNT=2 leaves nothing but the first gap.
    EXPECT_EQ(readOf(row.fields).selfOverlap(), row.overlap);
  }
}

// ---- rolling and done slots ----

TEST(ScheduleRoll, DailySeriesDueYesterday) {
  // The title is there to show that rollFields returns just the fields it changes and not the
  // whole task.
  const Fields fields{{"deadline", "2025-03-04T09:00:00.000"}, {"repeat", "daily"}, {"title", "Water"}};
  const auto early = schedule::rollFields(fields, taskAt(2025, 3, 5, 8), false);
  ASSERT_TRUE(early);
  EXPECT_EQ(valueOf(*early, "deadline"), "2025-03-05T09:00:00.000");
  // Once the deadline moves on, the beginning of the series would be lost, so the old deadline is
  // stored as its start.
  EXPECT_EQ(valueOf(*early, "rstart"), "2025-03-04T09:00:00.000");
  EXPECT_EQ(valueOf(*early, "rdone"), R"(["2025-03-04T09:00"])");
  // Deadline, series start and done slots, nothing else.
  EXPECT_EQ(early->size(), 3);

  const auto late = schedule::rollFields(fields, taskAt(2025, 3, 5, 10), false);
  ASSERT_TRUE(late);
  EXPECT_EQ(valueOf(*late, "deadline"), "2025-03-06T09:00:00.000");
  // The roll passes over 5 March 09:00, but only the slot that was due is recorded as done.
  EXPECT_EQ(valueOf(*late, "rdone"), R"(["2025-03-04T09:00"])");

  // A series start already stored is left alone.
  Fields started = fields;
  started.insert("rstart", "2025-03-01T09:00:00.000");
  started.insert("rdone", R"(["2025-03-03T09:00"])");
  const auto again = schedule::rollFields(started, taskAt(2025, 3, 5, 8), false);
  ASSERT_TRUE(again);
  // An absent key means the stored value stays; writing it again would move the start to 4 March.
  EXPECT_EQ(valueOf(*again, "rstart"), "(absent)");
  EXPECT_EQ(valueOf(*again, "rdone"), R"(["2025-03-03T09:00","2025-03-04T09:00"])");
}

TEST(ScheduleRoll, DueAheadOnlyWithAlways) {
  // Due on 1 June, seen from 5 March: still ahead, so nothing rolls unless the last argument,
  // "always", is true.
  const Fields birthday{{"deadline", "2025-06-01T00:00:00.000"}, {"allDay", "1"}, {"repeat", "yearly"}};
  EXPECT_FALSE(schedule::rollFields(birthday, taskAt(2025, 3, 5), false));
  const auto moved = schedule::rollFields(birthday, taskAt(2025, 3, 5), true);
  ASSERT_TRUE(moved);
  EXPECT_EQ(valueOf(*moved, "deadline"), "2026-06-01T00:00:00.000");
  // An all-day slot is recorded by its date alone, a timed one with hour and minute.
  EXPECT_EQ(valueOf(*moved, "rdone"), R"(["2025-06-01"])");
  // "always" does not help a task without a repeat, nor one without a deadline.
  EXPECT_FALSE(schedule::rollFields({{"deadline", "2025-03-01T09:00:00.000"}}, taskAt(2025, 3, 5), true));
  EXPECT_FALSE(schedule::rollFields({{"repeat", "daily"}}, taskAt(2025, 3, 5), true));
  // A finished series has nowhere to go.
  EXPECT_FALSE(
      schedule::rollFields({{"deadline", "2025-03-01T09:00:00.000"}, {"repeat", "FREQ=DAILY;COUNT=1"}},
                           taskAt(2025, 3, 5), false));
}

TEST(ScheduleDoneSlots, Reading) {
  EXPECT_EQ(schedule::doneSlots(std::nullopt), QStringList());
  EXPECT_EQ(schedule::doneSlots(""), QStringList());
  // Entries that are not strings are skipped and a repeated one counts once, at its first place;
  // the order is that of the text and is not sorted.
  EXPECT_EQ(schedule::doneSlots(R"(["b",1,"a","b",null])"), (QStringList{"b", "a"}));
  EXPECT_EQ(schedule::doneSlots(R"({"a":"b"})"), QStringList());
  // Text cut off before its closing bracket reads as no done slots.
  EXPECT_EQ(schedule::doneSlots("[\"a\""), QStringList());
}

TEST(ScheduleDoneSlots, AddingKeepsTheLast60DaysAndAtMost100) {
  const QDateTime now = taskAt(2025, 3, 5, 12);  // 60 days before is 4 January
  // The limit counts whole days: 4 January 09:00 is kept although it lies more than 60 times 24
  // hours before noon on 5 March.
  EXPECT_EQ(schedule::addDoneSlot(R"(["2025-01-03T09:00","2025-01-04T09:00"])", "2025-03-05T09:00", now),
            R"(["2025-01-04T09:00","2025-03-05T09:00"])");
  // A slot that is itself too old is not added, and an empty list is written as empty text, not as
  // "[]".
  EXPECT_EQ(schedule::addDoneSlot("", "2024-12-01", now), "");
  // 100 slots ten minutes apart on 1 March, and one more on 4 March.
  QStringList keys;
  QString text = "[";
  for (int i = 0; i < 100; ++i) {
    // Steps of 600 seconds put the last key at 16:30, so all hundred stay on 1 March and well
    // inside the 60 days; only the limit on their number can drop one.
    keys.push_back(schedule::minuteKey(taskAt(2025, 3, 1).addSecs(i * 600)));
    text += (i ? "," : "") + QString("\"%1\"").arg(keys.last());
  }
  text += "]";
  const QStringList after = schedule::doneSlots(schedule::addDoneSlot(text, "2025-03-04T09:00", now));
  // ASSERT, because first and last below must not run on an empty list.
  ASSERT_EQ(after.size(), 100);
  // The 101st slot pushes out the oldest, keys[0].
  EXPECT_EQ(after.first(), keys[1]);
  EXPECT_EQ(after.last(), "2025-03-04T09:00");
}

TEST(ScheduleDoneSlots, Retiming) {
  // A key that is only a date has no time to change and stays as it is.
  EXPECT_EQ(schedule::retimeDoneSlots(R"(["2025-03-01","2025-03-02T09:00"])", 10, 30),
            R"(["2025-03-01","2025-03-02T10:30"])");
  // Both slots of 2 March become 07:05 and merge into one; an unreadable key is dropped.
  EXPECT_EQ(schedule::retimeDoneSlots(R"(["2025-03-02T08:00","2025-03-02T09:00","junk"])", 7, 5),
            R"(["2025-03-02T07:05"])");
  // A time that the change to summer time skips moves as the clock moves it.
  EXPECT_EQ(schedule::retimeDoneSlots(R"(["2025-03-30T09:00"])", 2, 30), R"(["2025-03-30T03:30"])");
  // When no key is left the result is empty text, as with addDoneSlot.
  EXPECT_EQ(schedule::retimeDoneSlots(R"(["junk"])", 7, 5), "");
}

// Only the day of the given time matters: 15:00 on 4 March finds the 09:30 occurrence of that day
// although it is already past. A day outside the series goes to its nearest end.
TEST(ScheduleResnap, OccurrenceOfTheDay) {
  const TaskSchedule s = readOf(movedSeries());
  EXPECT_EQ(schedule::resnapOccurrence(s, taskAt(2025, 3, 4, 15)), taskAt(2025, 3, 4, 9, 30));
  EXPECT_EQ(schedule::resnapOccurrence(s, taskAt(2025, 3, 5, 15)), taskAt(2025, 3, 6, 10));  // the moved one
  EXPECT_EQ(schedule::resnapOccurrence(s, taskAt(2025, 3, 7, 15)),
            taskAt(2025, 3, 8, 7));  // deleted: the next
  EXPECT_EQ(schedule::resnapOccurrence(s, taskAt(2025, 1, 1)),
            taskAt(2025, 3, 1, 9, 30));  // before the start
  const TaskSchedule ending =
      readOf({{"deadline", "2025-03-01T09:30:00.000"}, {"repeat", "FREQ=DAILY;COUNT=3"}});
  EXPECT_EQ(schedule::resnapOccurrence(ending, taskAt(2025, 4, 1)),
            taskAt(2025, 3, 3, 9, 30));  // the last one
  // Without a repeat the due is the answer for whatever day is asked.
  const TaskSchedule once = readOf({{"deadline", "2025-03-01T09:30:00.000"}});
  EXPECT_EQ(schedule::resnapOccurrence(once, taskAt(2025, 4, 1)), taskAt(2025, 3, 1, 9, 30));
}

TEST(ScheduleBirthday, Fields) {
  // Born on 29 February: in 2025 the deadline falls on 28 February, while "rstart" keeps the 29th
  // so that a leap year can return to it. The hour of birth is cut off, and the empty "dur" clears
  // a length.
  const FieldList leapDay = schedule::birthdayFields(taskAt(2000, 2, 29, 15), taskAt(2025, 1, 10, 8));
  const FieldList expected{{"deadline", "2025-02-28T00:00:00.000"},
                           {"allDay", "1"},
                           {"dur", ""},
                           {"repeat", "yearly"},
                           {"rstart", "2000-02-29T00:00:00.000"}};
  EXPECT_EQ(leapDay, expected);
  // The comparison is by date: at 20:00 the midnight deadline is past, but the birthday is still
  // today's.
  EXPECT_EQ(valueOf(schedule::birthdayFields(taskAt(2000, 2, 29), taskAt(2028, 2, 29, 20)), "deadline"),
            "2028-02-29T00:00:00.000");  // today counts
  // On 10 January the birthday of 5 January is over for this year.
  EXPECT_EQ(valueOf(schedule::birthdayFields(taskAt(1990, 1, 5), taskAt(2025, 1, 10)), "deadline"),
            "2026-01-05T00:00:00.000");
  // A date of birth still ahead is itself the first deadline.
  EXPECT_EQ(valueOf(schedule::birthdayFields(taskAt(2025, 6, 1), taskAt(2025, 1, 10)), "deadline"),
            "2025-06-01T00:00:00.000");
}

// ---- repeat until and lead-up ----

TEST(ScheduleLeadUp, RepeatUntilAndLeadUpRule) {
  const QDateTime wednesday = taskAt(2025, 3, 5, 9);
  // A short form such as "weekly" is written out as a full rule, and the end is the date without
  // its time.
  EXPECT_EQ(schedule::repeatUntil("weekly", wednesday), "RRULE:FREQ=WEEKLY;UNTIL=20250305");
  // A rule may not hold both COUNT and UNTIL, so the count goes and the old end is replaced; the
  // EXDATE line stays.
  EXPECT_EQ(
      schedule::repeatUntil("RRULE:FREQ=DAILY;COUNT=5;UNTIL=20990101\nEXDATE:20250303T090000", wednesday),
      "RRULE:FREQ=DAILY;UNTIL=20250305\nEXDATE:20250303T090000");
  // Text that is no rule comes back unchanged.
  EXPECT_EQ(schedule::repeatUntil("nonsense", wednesday), "nonsense");
  // A rule without BY parts takes its day from its start. The start of a lead-up is found later,
  // so the day of the due, here Wednesday the 5th of March, is written into the rule.
  EXPECT_EQ(schedule::leadUpRule("weekly", wednesday), "RRULE:FREQ=WEEKLY;BYDAY=WE;UNTIL=20250305");
  EXPECT_EQ(schedule::leadUpRule("monthly", wednesday), "RRULE:FREQ=MONTHLY;BYMONTHDAY=5;UNTIL=20250305");
  EXPECT_EQ(schedule::leadUpRule("yearly", wednesday),
            "RRULE:FREQ=YEARLY;BYMONTHDAY=5;BYMONTH=3;UNTIL=20250305");
  // A daily rule has no day to fix; only its end changes.
  EXPECT_EQ(schedule::leadUpRule("RRULE:FREQ=DAILY;COUNT=4", wednesday), "RRULE:FREQ=DAILY;UNTIL=20250305");
  // A weekday the rule already names is kept, even when the due falls on another one.
  EXPECT_EQ(schedule::leadUpRule("RRULE:FREQ=WEEKLY;BYDAY=MO", wednesday),
            "RRULE:FREQ=WEEKLY;BYDAY=MO;UNTIL=20250305");
  EXPECT_EQ(schedule::leadUpRule("", wednesday), "");
}

TEST(ScheduleLeadUp, StartAndDue) {
  // leadUpStart looks for the first start from the given time on, at the due's time of day, whose
  // series reaches the due. With every third day from 1 March, a start on 1 March would give 1, 4
  // and 7 March and miss the 5th, so the answer is 2 March.
  const QDateTime due = taskAt(2025, 3, 5, 9);
  const QString weekly = "RRULE:FREQ=WEEKLY;BYDAY=WE;UNTIL=20250305";
  // 1 February at 09:00 lies before from; the first Wednesday after it is 5 February.
  EXPECT_EQ(schedule::leadUpStart(weekly, due, taskAt(2025, 2, 1, 12), false), taskAt(2025, 2, 5, 9));
  EXPECT_EQ(schedule::leadUpStart(weekly, taskAt(2025, 3, 5), taskAt(2025, 2, 1), true), taskAt(2025, 2, 5));
  // Every third day: the start must land exactly on the due.
  EXPECT_EQ(
      schedule::leadUpStart("RRULE:FREQ=DAILY;INTERVAL=3;UNTIL=20250305", due, taskAt(2025, 3, 1), false),
      taskAt(2025, 3, 2, 9));
  // No start is given for a rule that ends by COUNT instead of UNTIL, for a Tuesday rule whose due
  // is a Wednesday, or for text that is no rule.
  EXPECT_FALSE(schedule::leadUpStart("RRULE:FREQ=WEEKLY;BYDAY=WE;COUNT=4", due, taskAt(2025, 2, 1), false));
  EXPECT_FALSE(
      schedule::leadUpStart("RRULE:FREQ=WEEKLY;BYDAY=TU;UNTIL=20250305", due, taskAt(2025, 2, 1), false));
  EXPECT_FALSE(schedule::leadUpStart("nonsense", due, taskAt(2025, 2, 1), false));

  // The way back from leadUpStart: the day comes from UNTIL and the time of day from the start, so
  // 5 February 09:00 leads to 5 March 09:00.
  EXPECT_EQ(schedule::leadUpDue(weekly, taskAt(2025, 2, 5, 9), false), due);
  EXPECT_EQ(schedule::leadUpDue(weekly, taskAt(2025, 2, 5), true), taskAt(2025, 3, 5));
  // Without UNTIL there is no day to read the due from, and a rule with COUNT is refused even when
  // it has UNTIL too. In the last case below the series has its final Tuesday on 4 March and never
  // falls on the UNTIL day.
  EXPECT_FALSE(schedule::leadUpDue("RRULE:FREQ=WEEKLY;BYDAY=WE", taskAt(2025, 2, 5, 9), false));
  EXPECT_FALSE(
      schedule::leadUpDue("RRULE:FREQ=WEEKLY;BYDAY=WE;COUNT=3;UNTIL=20250305", taskAt(2025, 2, 5, 9), false));
  EXPECT_FALSE(schedule::leadUpDue(weekly, taskAt(2025, 3, 5, 9), false));  // not after the start
  EXPECT_FALSE(
      schedule::leadUpDue("RRULE:FREQ=WEEKLY;BYDAY=TU;UNTIL=20250305", taskAt(2025, 2, 4, 9), false));
}

TEST(ScheduleIsoMinute, DeadlineForm) {
  EXPECT_EQ(schedule::isoMinute(taskAt(2025, 3, 5, 9, 30)), "2025-03-05T09:30:00.000");
  // Seconds are cut, not rounded: 42 of them do not make it 09:31.
  EXPECT_EQ(schedule::isoMinute(taskAt(2025, 3, 5, 9, 30).addSecs(42)), "2025-03-05T09:30:00.000");
}

}  // namespace
