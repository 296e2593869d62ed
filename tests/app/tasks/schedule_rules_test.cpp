// Repeat rules and the time model, in the zone Europe/Berlin (the test main
// fixes it): CET (+1) in winter, CEST (+2) from the last Sunday of March.
#include <gtest/gtest.h>

#include <ostream>

#include "qt_printers.h"
#include "tasks/schedule.h"

namespace {

// Builds times through the function under test, so a wall-clock time that the zone skips is
// resolved by the same rule as in the schedule code.
QDateTime ruleAt(int y, int m, int d, int h = 0, int mi = 0) {
  return schedule::localDateTime(QDate(y, m, d), h, mi);
}

// The minute keys of the first n occurrences (fewer when the walk ends).
QStringList firstKeys(OccurrenceWalk walk, int n) {
  // The walk is taken by value, so the caller's copy does not advance. The size is checked before
  // each step, which bounds endless rules. A result shorter than n means that the walk ended.
  QStringList out;
  while (out.size() < n) {
    const auto next = walk.next();
    if (!next) break;
    out.push_back(schedule::minuteKey(*next));
  }
  return out;
}

// ASSERT macros need a void function, so a failed parse is recorded with EXPECT and the test goes
// on with a default Recurrence instead of reading an empty optional.
Recurrence parsed(const char* text) {
  const auto recurrence = Recurrence::parse(QString::fromUtf8(text));
  EXPECT_TRUE(recurrence) << text;
  return recurrence.value_or(Recurrence{});
}

// ---- time model ----

TEST(ScheduleKeys, DateAndMinuteKeys) {
  EXPECT_EQ(schedule::dateKey(ruleAt(2025, 3, 5, 9, 30)), "2025-03-05");
  EXPECT_EQ(schedule::minuteKey(ruleAt(2025, 3, 5, 9, 30)), "2025-03-05T09:30");
  // The flag means all-day: such an occurrence is identified by its date alone, a timed one by its
  // date and minute.
  EXPECT_EQ(schedule::occKey(ruleAt(2025, 3, 5, 9, 30), true), "2025-03-05");
  EXPECT_EQ(schedule::occKey(ruleAt(2025, 3, 5, 9, 30), false), "2025-03-05T09:30");
  // No leading zeros in a short year.
  EXPECT_EQ(schedule::dateKey(ruleAt(987, 3, 5)), "987-03-05");
}

TEST(ScheduleCalendar, DayArithmeticKeepsTheWallClockAcrossDaylightSaving) {
  // 29 March 2025 09:00 CET plus one day is 30 March 09:00 CEST, 23 hours later.
  const QDateTime before = ruleAt(2025, 3, 29, 9, 0);
  const QDateTime after = schedule::addDays(before, 1);
  EXPECT_EQ(schedule::minuteKey(after), "2025-03-30T09:00");
  EXPECT_EQ(before.secsTo(after), 23 * 3600);
  EXPECT_EQ(schedule::daysBetween(before, after), 1);
  // Days are counted by calendar date, not by elapsed hours: two minutes across midnight make one
  // day. The result is negative when the second time is earlier.
  EXPECT_EQ(schedule::daysBetween(ruleAt(2025, 3, 30, 23, 59), ruleAt(2025, 3, 31, 0, 1)), 1);
  EXPECT_EQ(schedule::daysBetween(ruleAt(2025, 3, 5), ruleAt(2025, 3, 1)), -4);
  // 31 days reach the end of January, 28 more the end of February, and the sixtieth is 1 March.
  EXPECT_EQ(schedule::minuteKey(schedule::addDays(ruleAt(2024, 12, 31, 8, 15), 60)), "2025-03-01T08:15");
}

TEST(ScheduleCalendar, SkippedWallClockTimeMovesForward) {
  // 02:30 does not exist on 30 March 2025 in Berlin.
  const QDateTime skipped = schedule::localDateTime(QDate(2025, 3, 30), 2, 30);
  ASSERT_TRUE(skipped.isValid());
  // The skipped hour runs from 02:00 to 03:00, so the time moves on by its length of 60 minutes
  // and stays on the same date.
  EXPECT_EQ(schedule::minuteKey(skipped), "2025-03-30T03:30");
}

TEST(ScheduleCalendar, DaysInMonthAndClampedDay) {
  // The century years check the full leap rule: 1900 divides by 100 but not by 400 and has 28
  // days, while 2000 divides by 400 and has 29.
  EXPECT_EQ(schedule::daysInMonth(2024, 2), 29);
  EXPECT_EQ(schedule::daysInMonth(2025, 2), 28);
  EXPECT_EQ(schedule::daysInMonth(1900, 2), 28);
  EXPECT_EQ(schedule::daysInMonth(2000, 2), 29);
  // Only the time of day is taken from the last argument; its date plays no part. Day 31 is cut to
  // 30, the length of April.
  EXPECT_EQ(schedule::minuteKey(schedule::_clampedDay(2025, 4, 31, ruleAt(2000, 1, 1, 7, 45))),
            "2025-04-30T07:45");
}

TEST(ScheduleIcalDate, Forms) {
  struct Row {
    const char* text;
    const char* minuteKey;  // nullptr: does not read
    bool isDate;
  };
  // Digits out of range carry over instead of failing. In "20251301T250000" month 13 is January
  // 2026 and hour 25 is 01:00 of the next day. The shape itself is strict: dashes or a time
  // without seconds do not read.
  const Row rows[] = {
      {"20250305", "2025-03-05T00:00", true},
      {" 20250305T093000 ", "2025-03-05T09:30", false},
      {"20250305T080000Z", "2025-03-05T09:00", false},  // UTC, one hour behind in winter
      {"20250705T080000Z", "2025-07-05T10:00", false},  // two hours in summer
      {"20250230", "2025-03-02T00:00", true},           // carried over by the calendar
      {"20251301T250000", "2026-01-02T01:00", false},
      {"2025-03-05", nullptr, false},
      {"20250305T0930", nullptr, false},
      {"", nullptr, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    const auto date = schedule::parseIcalDate(QString::fromUtf8(row.text));
    if (!row.minuteKey) {
      EXPECT_FALSE(date);
      // An unreadable row ends here, because the checks below look into the optional. For the
      // readable rows ASSERT_TRUE guards the same access.
      continue;
    }
    ASSERT_TRUE(date);
    EXPECT_EQ(schedule::minuteKey(date->time), row.minuteKey);
    EXPECT_EQ(date->isDate, row.isDate);
  }
  // 23:59 CET is one hour ahead of UTC, so 22:59 is written, with the seconds filled in.
  EXPECT_EQ(schedule::icalUtc(ruleAt(2025, 3, 5, 23, 59)), "20250305T225900Z");
}

TEST(ScheduleIso, ReadsWrittenFormsAndCommonVariants) {
  struct Row {
    const char* text;
    const char* minuteKey;  // nullptr: does not read
  };
  // Unlike the iCalendar reader, this one rejects values out of range: 30 February and 24:00 give
  // nothing. An offset is converted to local time: 09:30 at +02:00 is 07:30 UTC, which is 08:30
  // CET.
  const Row rows[] = {
      {"2025-03-05T09:30:00.000", "2025-03-05T09:30"},
      {"2025-03-05", "2025-03-05T00:00"},
      {"2025-03-05T09:30", "2025-03-05T09:30"},
      {"2025-03-05 09:30:15", "2025-03-05T09:30"},
      {"2025-03-05T08:30:00Z", "2025-03-05T09:30"},
      {"2025-03-05T09:30:00+02:00", "2025-03-05T08:30"},
      {"987-03-05", "987-03-05T00:00"},  // a date key of a short year reads back
      {"2025-02-30", nullptr},
      {"2025-03-05T24:00", nullptr},
      {"tomorrow", nullptr},
      {"", nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    const auto time = schedule::readIso(QString::fromUtf8(row.text));
    if (!row.minuteKey) {
      EXPECT_FALSE(time);
      continue;
    }
    ASSERT_TRUE(time);
    EXPECT_EQ(schedule::minuteKey(*time), row.minuteKey);
  }
}

// ---- parsing ----

TEST(RecurrenceParse, FieldsWithoutARule) {
  // A legacy word counts only as the whole field, so "weekly" followed by an EXDATE line is no
  // rule. Lines without a rule line that parses give nothing either, and HOURLY is not an accepted
  // frequency.
  for (const char* text : {"", "  ", "once", " once ", "weekly\nEXDATE:20250305", "RRULE:FREQ=HOURLY",
                           "EXDATE:20250305", "X-NOTE:hello", "every day"}) {
    EXPECT_FALSE(Recurrence::parse(QString::fromUtf8(text))) << text;
  }
  EXPECT_FALSE(Recurrence::parse(std::nullopt));
}

TEST(RecurrenceParse, LegacyWordsInAnyCaseAndWithBlanks) {
  for (const char* text : {"weekly", "Weekly", " weekly ", "WEEKLY"}) {
    const Recurrence weekly = parsed(text);
    // The word is kept in lower case beside the rule built from it. It must survive, because a
    // legacy "monthly" and FREQ=MONTHLY walk differently from the 31st: the first clamps to short
    // months, the second skips them.
    EXPECT_EQ(weekly.legacy, "weekly");
    EXPECT_EQ(weekly.rule.freq, "WEEKLY");
    EXPECT_EQ(weekly.rule.interval, 1);
    EXPECT_TRUE(weekly.rule.untilIsDate);
    EXPECT_TRUE(weekly.lines.isEmpty());
  }
}

TEST(RecurrenceParse, RuleLineParts) {
  // An interval of 0 is raised to 1; with a step of zero a walk could not move forward.
  const Recurrence zero = parsed("FREQ=WEEKLY;INTERVAL=0");
  EXPECT_EQ(zero.rule.interval, 1);
  EXPECT_FALSE(zero.legacy);

  const Recurrence days = parsed("FREQ=WEEKLY;BYDAY=MO,XX,2TU");
  // The unknown code XX is dropped without losing its neighbours. Each pair holds the ordinal, 0
  // when none is given, and the weekday from Monday as 1 to Sunday as 7.
  EXPECT_EQ(days.rule.byDay, (QList<RRuleDay>{{0, 1}, {2, 2}}));
  EXPECT_EQ(parsed("freq=weekly").rule.freq, "WEEKLY");

  // One line with everything irregular that is tolerated: blanks and a plus sign in a list,
  // lower-case codes, an entry that is no number, a negative count, repeated unknown names, and
  // INTERVAL far from its usual place.
  const Recurrence full = parsed(
      "RRULE:FREQ=MONTHLY;BYDAY=-1FR, +2mo;BYMONTHDAY=1,x,-1;BYMONTH=3;BYSETPOS=-1;COUNT=-2;WKST=su;"
      "X-A=1;INTERVAL=3;X-B=2;X-A=3");
  EXPECT_EQ(full.rule.byDay, (QList<RRuleDay>{{-1, 5}, {2, 1}}));
  EXPECT_EQ(full.rule.byMonthDay, (QList<int>{1, -1}));
  EXPECT_EQ(full.rule.byMonth, (QList<int>{3}));
  EXPECT_EQ(full.rule.bySetPos, (QList<int>{-1}));
  // The parser does not judge the count; a negative one is stored and written back as it came.
  EXPECT_EQ(full.rule.count, -2);
  EXPECT_EQ(full.rule.wkst, 7);
  EXPECT_EQ(full.rule.interval, 3);
  // A repeated name takes the later value in the earlier place.
  const QList<std::pair<QString, QString>> extra{{"X-A", "3"}, {"X-B", "2"}};
  EXPECT_EQ(full.rule.extra, extra);
  // The output order is fixed and does not follow the input: INTERVAL moves up to second place and
  // the unknown parts go last. Normalised values are written, so "+2mo" becomes 2MO and the entry
  // x is gone.
  EXPECT_EQ(full.rule.toText(),
            "RRULE:FREQ=MONTHLY;INTERVAL=3;BYDAY=-1FR,2MO;BYMONTHDAY=1,-1;BYMONTH=3;BYSETPOS=-1;COUNT=-2;"
            "WKST=SU;X-A=3;X-B=2");
}

TEST(RecurrenceParse, UntilForms) {
  const RRule date = parsed("FREQ=DAILY;UNTIL=20250305").rule;
  ASSERT_TRUE(date.until);
  EXPECT_TRUE(date.untilIsDate);
  const RRule utc = parsed("FREQ=DAILY;UNTIL=20250305T080000Z").rule;
  ASSERT_TRUE(utc.until);
  EXPECT_FALSE(utc.untilIsDate);
  EXPECT_EQ(schedule::minuteKey(*utc.until), "2025-03-05T09:00");
  // An unreadable UNTIL costs only the UNTIL. The rule still parses, as one without an end, and
  // the flag keeps its default of true.
  const RRule bad = parsed("FREQ=DAILY;UNTIL=soon").rule;
  EXPECT_FALSE(bad.until);
  EXPECT_TRUE(bad.untilIsDate);
}

TEST(RecurrenceParse, FirstRuleLineThatParsesWinsAndOtherLinesStay) {
  // HOURLY does not parse, so the DAILY line wins. The later WEEKLY line is dropped as a second
  // rule, and "EXDATE 20250305" because it has no colon. The remaining lines keep their order and
  // lose only the blanks at their ends.
  const Recurrence r = parsed(
      "DTSTART:20250303T090000\r\nRRULE:FREQ=HOURLY\r\n\r\nRRULE:FREQ=DAILY;COUNT=4\nFREQ=WEEKLY\n"
      "EXDATE;TZID=Europe/Berlin:20250304T090000, bad ,20250306\nEXDATE 20250305\n  X-KEEP:a  ");
  EXPECT_EQ(r.rule.freq, "DAILY");
  EXPECT_EQ(r.rule.count, 4);
  EXPECT_EQ(r.lines, (QStringList{"DTSTART:20250303T090000",
                                  "EXDATE;TZID=Europe/Berlin:20250304T090000, bad ,20250306", "X-KEEP:a"}));
  // The values of one EXDATE line are sorted by form: one with a time excludes that minute, a bare
  // date the whole day. The unreadable entry reaches neither set, although the stored line keeps
  // its text.
  EXPECT_EQ(r.exMinutes, (QSet<QString>{"2025-03-04T09:00"}));
  EXPECT_EQ(r.exDates, (QSet<QString>{"2025-03-06"}));
  // The chosen rule is written first, wherever it stood, followed by the kept lines unchanged.
  EXPECT_EQ(r.gcalLines(false),
            (QStringList{"RRULE:FREQ=DAILY;COUNT=4", "DTSTART:20250303T090000",
                         "EXDATE;TZID=Europe/Berlin:20250304T090000, bad ,20250306", "X-KEEP:a"}));
}

// ---- writing ----

TEST(RRuleToText, UntilInEachForm) {
  struct Row {
    const char* name;
    const char* repeat;
    bool gcal;
    bool allDay;
    const char* text;
  };
  // A date-time is written in UTC, so 09:30 becomes 08:30 in March but 07:30 in July. In the
  // calendar form the event decides how UNTIL looks: an all-day one gets a date, a timed one an
  // instant, whichever was read.
  const Row rows[] = {
      {"legacy word", "weekly", false, false, "RRULE:FREQ=WEEKLY"},
      {"plain date", "FREQ=DAILY;UNTIL=20250305", false, false, "RRULE:FREQ=DAILY;UNTIL=20250305"},
      {"plain date-time", "FREQ=DAILY;UNTIL=20250305T093000", false, false,
       "RRULE:FREQ=DAILY;UNTIL=20250305T083000Z"},
      // The end of the local day, 23:59:59 CET, in UTC.
      {"calendar timed from date", "FREQ=DAILY;UNTIL=20250305", true, false,
       "RRULE:FREQ=DAILY;UNTIL=20250305T225959Z"},
      {"calendar all-day from date-time", "FREQ=DAILY;UNTIL=20250305T093000", true, true,
       "RRULE:FREQ=DAILY;UNTIL=20250305"},
      {"calendar timed from date-time", "FREQ=DAILY;UNTIL=20250705T093000", true, false,
       "RRULE:FREQ=DAILY;UNTIL=20250705T073000Z"},
      {"week start other than Monday", "FREQ=WEEKLY;INTERVAL=2;WKST=SU", false, false,
       "RRULE:FREQ=WEEKLY;INTERVAL=2;WKST=SU"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(parsed(row.repeat).rule.toText(row.gcal, row.allDay), row.text);
  }
  // An ordinal of 0 means every such weekday and is left out of the code.
  EXPECT_EQ(RRule::_dayCode({0, 1}), "MO");
  EXPECT_EQ(RRule::_dayCode({2, 2}), "2TU");
  EXPECT_EQ(RRule::_dayCode({-1, 5}), "-1FR");
}

TEST(RRuleCopyWith, ReplacesAndClearsOnlyWhatIsGiven) {
  const RRule rule = parsed("FREQ=WEEKLY;INTERVAL=2;BYDAY=MO;COUNT=5;BYSETPOS=1;X-A=1").rule;
  // Count and until are passed as functions, so that leaving them out (keep the value) differs
  // from a function that returns nothing (clear it). Here COUNT=5 disappears, while INTERVAL,
  // BYDAY, BYSETPOS and X-A stay. The date flag makes the new end print as 20250601 without a
  // time.
  const RRule copy = rule.copyWith({.byMonth = QList<int>{4},
                                    .count = [] { return std::optional<int>(); },
                                    .until = [] { return std::optional(ruleAt(2025, 6, 1)); },
                                    .untilIsDate = true});
  EXPECT_EQ(copy.toText(), "RRULE:FREQ=WEEKLY;INTERVAL=2;BYDAY=MO;BYMONTH=4;BYSETPOS=1;UNTIL=20250601;X-A=1");
  EXPECT_EQ(rule.copyWith({}).toText(), rule.toText());
}

// ---- canonical form ----

TEST(RecurrenceCanonical, EqualMeaningsGiveEqualForms) {
  const QDateTime wednesday = ruleAt(2025, 3, 5, 9, 0);
  // Parts that the rule leaves open are filled in from the due date. 5 March 2025 is a Wednesday,
  // which gives BYDAY=WE for a weekly rule, day 5 for a monthly one, and day 5 with month 3 for a
  // yearly one.
  EXPECT_EQ(schedule::canonicalRepeat("weekly", wednesday), "FREQ=WEEKLY;BYDAY=WE");
  EXPECT_EQ(schedule::canonicalRepeat("RRULE:FREQ=WEEKLY;BYDAY=WE", wednesday), "FREQ=WEEKLY;BYDAY=WE");
  EXPECT_EQ(schedule::canonicalRepeat("monthly", wednesday),
            schedule::canonicalRepeat("RRULE:FREQ=MONTHLY;BYMONTHDAY=5", wednesday));
  EXPECT_EQ(schedule::canonicalRepeat("yearly", wednesday), "FREQ=YEARLY;BYMONTHDAY=5;BYMONTH=3");
  // An ordinal has no meaning in a weekly rule, so 2MO falls together with MO. The weekdays are
  // then sorted, which makes the order of the text irrelevant.
  EXPECT_EQ(schedule::canonicalRepeat("FREQ=WEEKLY;BYDAY=FR,MO,2MO", wednesday),
            schedule::canonicalRepeat("FREQ=WEEKLY;BYDAY=MO,FR", wednesday));
  EXPECT_EQ(schedule::canonicalRepeat("FREQ=MONTHLY;BYDAY=-1FR,2TU", wednesday),
            schedule::canonicalRepeat("FREQ=MONTHLY;BYDAY=2TU,-1FR", wednesday));
  EXPECT_EQ(schedule::canonicalRepeat("nonsense", wednesday), "");
}

TEST(RecurrenceCanonical, EveryPartInItsPlace) {
  const QDateTime due = ruleAt(2025, 3, 5, 9, 0);
  // Lists, unknown parts and exclusions are all sorted, and the two EXDATE lines are merged: 9
  // March comes first although it was written last. Excluded minutes go under EX, excluded days
  // under EXD. UNTIL keeps only its date, so the 12:00 is not seen.
  EXPECT_EQ(
      schedule::canonicalRepeat("RRULE:FREQ=WEEKLY;X-Z=1;WKST=SU;UNTIL=20250401T120000;COUNT=3;BYDAY=TU,"
                                "MO;INTERVAL=2;X-A=2;BYSETPOS=2,-1\nEXDATE:20250310T090000,20250311\n"
                                "EXDATE:20250309T090000",
                                due),
      "FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,TU;BYSETPOS=-1,2;COUNT=3;UNTIL=2025-04-01;WKST=SU;X-A=2;X-Z=1;"
      "EX=2025-03-09T09:00,2025-03-10T09:00;EXD=2025-03-11");
  // The week start only matters for a multi-week rule with several weekdays.
  EXPECT_EQ(schedule::canonicalRepeat("FREQ=WEEKLY;INTERVAL=2;WKST=SU", due),
            "FREQ=WEEKLY;INTERVAL=2;BYDAY=WE");
  // With an interval of one week there are no skipped weeks, so where a week begins changes
  // nothing and WKST is left out.
  EXPECT_EQ(schedule::canonicalRepeat("FREQ=WEEKLY;BYDAY=MO,TU;WKST=SU", due), "FREQ=WEEKLY;BYDAY=MO,TU");
}

// ---- occurrences ----

struct WalkCase {
  // Also the suffix of the test name, so it must be unique and consist of letters, digits or
  // underscores.
  const char* name;
  const char* repeat;
  QDateTime start;
  // Without a value the walk begins at the series start.
  std::optional<QDateTime> from;
  QStringList keys;  // the first occurrences
};

// GoogleTest finds this by argument lookup, so it must stay in the namespace of WalkCase. Without
// it a failing case would be printed as raw bytes.
void PrintTo(const WalkCase& c, std::ostream* out) { *out << c.name; }

class RecurrenceWalkTest : public ::testing::TestWithParam<WalkCase> {};

TEST_P(RecurrenceWalkTest, FirstOccurrences) {
  const WalkCase& c = GetParam();
  const Recurrence r = parsed(c.repeat);
  // A trailing "end" says that the walk ends there: one more is asked for.
  const bool ends = !c.keys.isEmpty() && c.keys.last() == u"end";
  const QStringList expected = ends ? c.keys.mid(0, c.keys.size() - 1) : c.keys;
  // When the list is marked as ending, one key more is requested, and a walk that runs on fails
  // the comparison. A list of only "end" requests one and expects none. Without the mark nothing
  // is claimed about what follows.
  EXPECT_EQ(firstKeys(r.occurrences(c.start, c.from), int(expected.size()) + (ends ? 1 : 0)), expected);
}

// In the week start pair, Tuesday 5 August 1997 lies in the week of 4 to 10 August when weeks
// begin on Monday, so Sunday the 10th counts. When they begin on Sunday, the week is 3 to 9
// August; its Sunday lies before the start, and the next one is the 17th, two weeks on. The legacy
// month and year cases clamp from the original day each time, so 29 February is followed by 31
// March, not by 29 March.
INSTANTIATE_TEST_SUITE_P(
    Cases, RecurrenceWalkTest,
    ::testing::Values(
        // The start counts although it is not on the pattern; COUNT includes it.
        WalkCase{"CountWithStartOffPattern",
                 "FREQ=WEEKLY;COUNT=3;BYDAY=WE",
                 ruleAt(2025, 3, 3, 9),
                 {},
                 {"2025-03-03T09:00", "2025-03-05T09:00", "2025-03-12T09:00", "end"}},
        WalkCase{"CountOneIsTheStartAlone",
                 "FREQ=DAILY;COUNT=1",
                 ruleAt(2025, 3, 3, 9),
                 {},
                 {"2025-03-03T09:00", "end"}},
        WalkCase{"DateUntilKeepsItsDay",
                 "FREQ=DAILY;UNTIL=20250305",
                 ruleAt(2025, 3, 3, 9),
                 {},
                 {"2025-03-03T09:00", "2025-03-04T09:00", "2025-03-05T09:00", "end"}},
        // 20250305T075900Z is 08:59 in Berlin, one minute before the third.
        WalkCase{"DateTimeUntilEndsAtItsInstant",
                 "FREQ=DAILY;UNTIL=20250305T075900Z",
                 ruleAt(2025, 3, 3, 9),
                 {},
                 {"2025-03-03T09:00", "2025-03-04T09:00", "end"}},
        WalkCase{"StartBeyondUntilHasNone", "FREQ=DAILY;UNTIL=20250301", ruleAt(2025, 3, 3, 9), {}, {"end"}},
        WalkCase{"RuleMonthlyOn31stSkipsShortMonths",
                 "FREQ=MONTHLY",
                 ruleAt(2025, 1, 31, 9),
                 {},
                 {"2025-01-31T09:00", "2025-03-31T09:00", "2025-05-31T09:00", "2025-07-31T09:00",
                  "2025-08-31T09:00", "2025-10-31T09:00", "2025-12-31T09:00"}},
        WalkCase{"LegacyMonthlyOn31stClampsToMonthEnd",
                 "monthly",
                 ruleAt(2024, 1, 31, 9),
                 {},
                 {"2024-01-31T09:00", "2024-02-29T09:00", "2024-03-31T09:00", "2024-04-30T09:00"}},
        WalkCase{"LegacyYearlyOnLeapDay",
                 "yearly",
                 ruleAt(2024, 2, 29),
                 {},
                 {"2024-02-29T00:00", "2025-02-28T00:00", "2026-02-28T00:00", "2027-02-28T00:00",
                  "2028-02-29T00:00"}},
        WalkCase{"RuleYearlyOnLeapDaySkipsCommonYears",
                 "FREQ=YEARLY;COUNT=3",
                 ruleAt(2024, 2, 29),
                 {},
                 {"2024-02-29T00:00", "2028-02-29T00:00", "2032-02-29T00:00", "end"}},
        WalkCase{"LastWeekdayOfEachMonth",
                 "FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1;COUNT=5",
                 ruleAt(2025, 1, 31, 17),
                 {},
                 {"2025-01-31T17:00", "2025-02-28T17:00", "2025-03-31T17:00", "2025-04-30T17:00",
                  "2025-05-30T17:00", "end"}},
        WalkCase{"SecondTuesday",
                 "FREQ=MONTHLY;BYDAY=2TU;COUNT=4",
                 ruleAt(2025, 1, 14, 8),
                 {},
                 {"2025-01-14T08:00", "2025-02-11T08:00", "2025-03-11T08:00", "2025-04-08T08:00", "end"}},
        WalkCase{"LastSundayOfTheYear",
                 "FREQ=YEARLY;BYDAY=-1SU;COUNT=3",
                 ruleAt(2024, 12, 29, 10),
                 {},
                 {"2024-12-29T10:00", "2025-12-28T10:00", "2026-12-27T10:00", "end"}},
        WalkCase{"LastSundayOfMarch",
                 "FREQ=YEARLY;BYDAY=-1SU;BYMONTH=3;COUNT=3",
                 ruleAt(2025, 3, 30, 10),
                 {},
                 {"2025-03-30T10:00", "2026-03-29T10:00", "2027-03-28T10:00", "end"}},
        WalkCase{"MonthDayZeroNeverMatches",
                 "FREQ=MONTHLY;BYMONTHDAY=0",
                 ruleAt(2025, 1, 15, 9),
                 {},
                 {"2025-01-15T09:00", "end"}},
        WalkCase{"MonthDayMinusOneIsTheLastDay",
                 "FREQ=MONTHLY;BYMONTHDAY=-1;COUNT=4",
                 ruleAt(2025, 1, 31, 9),
                 {},
                 {"2025-01-31T09:00", "2025-02-28T09:00", "2025-03-31T09:00", "2025-04-30T09:00", "end"}},
        WalkCase{"ImpossibleDateEndsTheWalk",
                 "FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=30",
                 ruleAt(2025, 1, 10, 9),
                 {},
                 {"2025-01-10T09:00", "end"}},
        WalkCase{"ImpossibleMonthlyDateEndsTheWalk",
                 "FREQ=MONTHLY;BYMONTH=2;BYMONTHDAY=30",
                 ruleAt(2025, 1, 10, 9),
                 {},
                 {"2025-01-10T09:00", "end"}},
        // Rules from another device whose numbers overflow the calendar.
        WalkCase{"HugeIntervalEndsTheWalk",
                 "FREQ=DAILY;INTERVAL=2147483647",
                 ruleAt(2025, 1, 10, 9),
                 {},
                 {"2025-01-10T09:00", "end"}},
        WalkCase{"SmallestSetPositionPicksNothing",
                 "FREQ=MONTHLY;BYSETPOS=-2147483648",
                 ruleAt(2025, 1, 10, 9),
                 {},
                 {"2025-01-10T09:00", "end"}},
        WalkCase{"DailyFilteredByWeekday",
                 "FREQ=DAILY;BYDAY=MO,FR;COUNT=4",
                 ruleAt(2025, 3, 3, 9),
                 {},
                 {"2025-03-03T09:00", "2025-03-07T09:00", "2025-03-10T09:00", "2025-03-14T09:00", "end"}},
        WalkCase{"EveryOtherWeekOnTwoDays",
                 "FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,TH;COUNT=5",
                 ruleAt(2025, 3, 3, 9),
                 {},
                 {"2025-03-03T09:00", "2025-03-06T09:00", "2025-03-17T09:00", "2025-03-20T09:00",
                  "2025-03-31T09:00", "end"}},
        // The pair of examples of RFC 5545 on WKST.
        WalkCase{"WeekStartMonday",
                 "FREQ=WEEKLY;INTERVAL=2;COUNT=4;BYDAY=TU,SU;WKST=MO",
                 ruleAt(1997, 8, 5, 9),
                 {},
                 {"1997-08-05T09:00", "1997-08-10T09:00", "1997-08-19T09:00", "1997-08-24T09:00", "end"}},
        WalkCase{"WeekStartSunday",
                 "FREQ=WEEKLY;INTERVAL=2;COUNT=4;BYDAY=TU,SU;WKST=SU",
                 ruleAt(1997, 8, 5, 9),
                 {},
                 {"1997-08-05T09:00", "1997-08-17T09:00", "1997-08-19T09:00", "1997-08-31T09:00", "end"}},
        // An excluded occurrence still uses up its place in the count.
        WalkCase{"ExcludedDateUsesItsCountPlace",
                 "FREQ=DAILY;COUNT=3\nEXDATE;VALUE=DATE:20250304",
                 ruleAt(2025, 3, 3, 9),
                 {},
                 {"2025-03-03T09:00", "2025-03-05T09:00", "end"}},
        WalkCase{"ExcludedUtcTime",
                 "FREQ=DAILY;COUNT=3\nEXDATE:20250304T080000Z",
                 ruleAt(2025, 3, 3, 9),
                 {},
                 {"2025-03-03T09:00", "2025-03-05T09:00", "end"}},
        WalkCase{"ExcludedOtherTimeStays",
                 "FREQ=DAILY;COUNT=3\nEXDATE:20250304T100000",
                 ruleAt(2025, 3, 3, 9),
                 {},
                 {"2025-03-03T09:00", "2025-03-04T09:00", "2025-03-05T09:00", "end"}},
        // The wall clock stays at 09:00 on both sides of the change.
        WalkCase{"DailyAcrossSpringForward",
                 "FREQ=DAILY;COUNT=3",
                 ruleAt(2025, 3, 29, 9),
                 {},
                 {"2025-03-29T09:00", "2025-03-30T09:00", "2025-03-31T09:00", "end"}},
        WalkCase{"DailyInTheSkippedHour",
                 "FREQ=DAILY;COUNT=3",
                 ruleAt(2025, 3, 29, 2, 30),
                 {},
                 {"2025-03-29T02:30", "2025-03-30T03:30", "2025-03-31T02:30", "end"}},
        WalkCase{"WeeklyAcrossFallBack",
                 "weekly",
                 ruleAt(2025, 10, 20, 9),
                 {},
                 {"2025-10-20T09:00", "2025-10-27T09:00", "2025-11-03T09:00"}},
        // A late walk starts one period before from; the start is left out.
        WalkCase{"FromLateStartsOnePeriodBefore",
                 "FREQ=DAILY",
                 ruleAt(2025, 1, 1, 9),
                 ruleAt(2025, 6, 10, 10),
                 {"2025-06-09T09:00", "2025-06-10T09:00", "2025-06-11T09:00"}},
        WalkCase{"FromLateMonthly",
                 "monthly",
                 ruleAt(2020, 1, 31, 9),
                 ruleAt(2025, 6, 10),
                 {"2025-05-31T09:00", "2025-06-30T09:00"}},
        WalkCase{"FromBeforeStartKeepsStart",
                 "FREQ=DAILY",
                 ruleAt(2025, 1, 1, 9),
                 ruleAt(2024, 1, 1),
                 {"2025-01-01T09:00", "2025-01-02T09:00"}},
        // With COUNT the walk starts at the series start, whatever from is.
        WalkCase{"FromWithCountStartsAtTheStart",
                 "FREQ=DAILY;COUNT=3",
                 ruleAt(2025, 1, 1, 9),
                 ruleAt(2025, 6, 10),
                 {"2025-01-01T09:00", "2025-01-02T09:00", "2025-01-03T09:00", "end"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RecurrenceWalk, IntervalsBeyondTheCalendarGiveOnlyTheStart) {
  // Rules reach us from other devices: seven times the largest INTERVAL
  // overflows 32 bits.
  const QDateTime start = ruleAt(2025, 3, 3, 9);
  // 306783379 is the smallest weekly interval whose length in days, 2147483653, no longer fits 32
  // signed bits. The other rules use the largest 32-bit value for each frequency.
  for (const char* rule : {"FREQ=DAILY;INTERVAL=2147483647", "FREQ=WEEKLY;INTERVAL=306783379",
                           "FREQ=WEEKLY;INTERVAL=2147483647;BYDAY=MO", "FREQ=MONTHLY;INTERVAL=2147483647",
                           "FREQ=YEARLY;INTERVAL=2147483647"}) {
    const Recurrence r = parsed(rule);
    EXPECT_EQ(firstKeys(r.occurrences(start), 2), QStringList{"2025-03-03T09:00"}) << rule;
    // A late walk leaves out the start, and no other occurrence is in reach, so nothing at all
    // remains.
    EXPECT_TRUE(firstKeys(r.occurrences(start, ruleAt(2035, 1, 1)), 1).isEmpty()) << rule;
    // The pattern test must cope with the same numbers: the start itself matches, a day shortly
    // after it does not.
    EXPECT_TRUE(r.matchesAt(start, start)) << rule;
    EXPECT_FALSE(r.matchesAt(start, ruleAt(2025, 3, 7, 9))) << rule;
  }
}

TEST(RecurrenceWalk, MatchesAt) {
  const QDateTime monday = ruleAt(2025, 3, 3, 9);
  // A walk from this Monday would give the start and 5 March and then end. The pattern test judges
  // a single time instead, so neither the place of honour of the start nor the count applies.
  const Recurrence wednesdays = parsed("FREQ=WEEKLY;BYDAY=WE;COUNT=2");
  EXPECT_FALSE(wednesdays.matchesAt(monday, monday));  // the start is not on the pattern
  EXPECT_TRUE(wednesdays.matchesAt(monday, ruleAt(2025, 3, 5, 9)));
  EXPECT_TRUE(wednesdays.matchesAt(monday, ruleAt(2026, 3, 4, 9)));  // COUNT plays no part
  // The time of day must equal that of the start; the right weekday alone is not enough.
  EXPECT_FALSE(wednesdays.matchesAt(monday, ruleAt(2025, 3, 5, 10)));
  EXPECT_FALSE(wednesdays.matchesAt(monday, ruleAt(2025, 2, 26, 9)));  // before the start
  const Recurrence monthly = parsed("FREQ=MONTHLY");
  // The 31st shows the two readings side by side: the rule has nothing on 28 February, while the
  // legacy word clamps to it.
  EXPECT_TRUE(monthly.matchesAt(ruleAt(2025, 1, 31), ruleAt(2025, 1, 31)));
  EXPECT_FALSE(monthly.matchesAt(ruleAt(2025, 1, 31), ruleAt(2025, 2, 28)));
  EXPECT_TRUE(parsed("monthly").matchesAt(ruleAt(2025, 1, 31), ruleAt(2025, 2, 28)));
}

}  // namespace
