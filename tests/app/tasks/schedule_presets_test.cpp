// Repeat presets, repeat descriptions and the schedule, duration and day
// labels, in the zone Europe/Berlin with the clock in 2026.
#include <gtest/gtest.h>

#include "base/clock.h"
#include "platform/prefs_io.h"
#include "qt_printers.h"
#include "tasks/schedule.h"
#include "tasks/schedule_format.h"

namespace {

// Builds a local date and time through the schedule code's own helper; without a time it is
// midnight.
QDateTime at(int y, int m, int d, int h = 0, int mi = 0) {
  return schedule::localDateTime(QDate(y, m, d), h, mi);
}

// The wall clock stands at the manual clock's start, 1 January 2026, and the
// 24-hour clock is on.
class ScheduleTextTest : public ::testing::Test {
 protected:
  // The member clock exists before this body runs, so its address can be installed here. Both the
  // clock and the preference are global, and tests that depend on today's year or on the time
  // format need this fixture.
  ScheduleTextTest() {
    Clock::install(&clock);
    Prefs::is24Hour().set(true);
  }
  // The body runs before the member clock is destroyed, so clearing the pointer here keeps the
  // global clock from pointing at a dead object. Resetting the preferences stops a changed time
  // format from reaching the next test.
  ~ScheduleTextTest() override {
    Clock::install(nullptr);
    Prefs::resetForTests();
  }

  ManualClock clock;
};

QStringList idsOf(const QList<RepeatPreset>& presets) {
  QStringList out;
  for (const RepeatPreset& p : presets) out.push_back(p.id);
  return out;
}

TEST(RepeatPresets, FourthAndLastMonday) {
  // The Mondays of February 2025 are 3, 10, 17 and 24, so the 24th is both the fourth and the
  // last. That is why two monthly weekday choices appear, each with its own rule: they differ in
  // months with five Mondays.
  const QList<RepeatPreset> expected{
      {"none", "Does not repeat", ""},
      {"daily", "Daily", "daily"},
      {"weekly", "Weekly on Monday", "weekly"},
      {"monthlyNth", "Monthly on the fourth Monday", "RRULE:FREQ=MONTHLY;BYDAY=4MO"},
      {"monthlyLast", "Monthly on the last Monday", "RRULE:FREQ=MONTHLY;BYDAY=-1MO"},
      {"monthlyDay", "Monthly on day 24", "monthly"},
      {"yearly", "Annually on February 24", "yearly"},
      {"weekdays", "Every weekday (Monday to Friday)", "RRULE:FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR"},
  };
  EXPECT_EQ(schedule::repeatPresets(at(2025, 2, 24, 9)), expected);
}

TEST(RepeatPresets, LastChoiceOnlyForAFourthWeekdayThatIsTheLast) {
  // A fifth Monday follows 24 March 2025.
  EXPECT_EQ(idsOf(schedule::repeatPresets(at(2025, 3, 24))),
            (QStringList{"none", "daily", "weekly", "monthlyNth", "monthlyDay", "yearly", "weekdays"}));
  // 31 March 2025 is the fifth Monday: the nth choice already reads "last".
  const QList<RepeatPreset> fifth = schedule::repeatPresets(at(2025, 3, 31));
  EXPECT_EQ(idsOf(fifth),
            (QStringList{"none", "daily", "weekly", "monthlyNth", "monthlyDay", "yearly", "weekdays"}));
  // Index 3 is the monthlyNth entry of the list compared just above. Its id stays the same
  // although the label and the rule now speak of the last Monday.
  EXPECT_EQ(fifth[3].label, "Monthly on the last Monday");
  EXPECT_EQ(fifth[3].rule, "RRULE:FREQ=MONTHLY;BYDAY=-1MO");
  EXPECT_EQ(schedule::repeatPresets(at(2025, 3, 5))[3].label, "Monthly on the first Wednesday");
}

TEST(RepeatPresets, WeekdayPositionInTheMonth) {
  struct Row {
    QDateTime date;
    int nth;
    bool last;
  };
  // The position changes every seven days: the 7th is still a first, the 8th a second. A day is
  // the last of its weekday when seven days later falls outside the month: 25 + 7 = 32 is past 31
  // March, but 24 + 7 = 31 is not. A fifth occurrence is reported as -1, not 5.
  const Row rows[] = {
      {at(2025, 3, 1), 1, false},  {at(2025, 3, 7), 1, false},  {at(2025, 3, 8), 2, false},
      {at(2025, 3, 24), 4, false}, {at(2025, 3, 25), 4, true},  {at(2025, 3, 29), -1, true},
      {at(2025, 2, 22), 4, true},  {at(2024, 2, 22), 4, false},  // 29 February follows in 2024
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(schedule::dateKey(row.date).toStdString());
    EXPECT_EQ(schedule::nthWeekdayOfMonth(row.date), row.nth);
    EXPECT_EQ(schedule::isLastWeekdayOfMonth(row.date), row.last);
  }
}

TEST(RepeatPresets, PresetOfAStoredRepeat) {
  const QDateTime wednesday = at(2025, 3, 5, 9);  // the first Wednesday of March
  // Rules are matched by meaning against the start date, not by their text: a weekday, month day
  // or month that only repeats what the date says still gives the plain preset. The order of the
  // weekdays and the "RRULE:" prefix make no difference. An extra weekday or a COUNT goes beyond
  // every preset and gives "custom", while text that cannot be read counts as no repeat.
  const std::pair<const char*, const char*> rows[] = {
      {"", "none"},
      {"nonsense", "none"},
      {"weekly", "weekly"},
      {"RRULE:FREQ=WEEKLY;BYDAY=WE", "weekly"},
      {"RRULE:FREQ=WEEKLY;BYDAY=WE,FR", "custom"},
      {"RRULE:FREQ=WEEKLY;COUNT=4", "custom"},
      {"RRULE:FREQ=WEEKLY;BYDAY=FR,MO,TU,WE,TH", "weekdays"},
      {"RRULE:FREQ=MONTHLY;BYDAY=1WE", "monthlyNth"},
      {"RRULE:FREQ=MONTHLY;BYMONTHDAY=5", "monthlyDay"},
      {"RRULE:FREQ=YEARLY;BYMONTH=3;BYMONTHDAY=5", "yearly"},
      {"FREQ=DAILY", "daily"},
  };
  for (const auto& [repeat, id] : rows) EXPECT_EQ(schedule::repeatPresetId(repeat, wednesday), id) << repeat;
}

TEST_F(ScheduleTextTest, DescribeRepeat) {
  const QDateTime wednesday = at(2025, 3, 5, 9);
  // What a rule leaves out is taken from the start date, Wednesday 5 March: "monthly" becomes day
  // 5. Weekdays are put in week order and doubles removed, so TH,MO,TH reads "Mon, Thu". Text that
  // cannot be read gives an empty description.
  const std::pair<const char*, const char*> rows[] = {
      {"", ""},
      {"nonsense", ""},
      {"daily", "Daily"},
      {"monthly", "Monthly on day 5"},
      {"yearly", "Annually on March 5"},
      {"RRULE:FREQ=WEEKLY;COUNT=1", "Weekly on Wednesday, 1 time"},
      {"weekly\n", "Weekly on Wednesday"},
      {"RRULE:FREQ=WEEKLY;COUNT=5", "Weekly on Wednesday, 5 times"},
      {"RRULE:FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR;COUNT=10", "Every weekday, 10 times"},
      {"RRULE:FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR,SA,SU", "Weekly on every day"},
      {"RRULE:FREQ=WEEKLY;INTERVAL=2;BYDAY=TH,MO,TH", "Every 2 weeks on Mon, Thu"},
      {"RRULE:FREQ=WEEKLY;INTERVAL=2", "Every 2 weeks on Wed"},
      {"RRULE:FREQ=DAILY;INTERVAL=3", "Every 3 days"},
      {"RRULE:FREQ=MONTHLY;BYMONTHDAY=-1", "Monthly on the last day"},
      {"RRULE:FREQ=MONTHLY;INTERVAL=3;BYDAY=5FR", "Every 3 months on Fridays"},
      {"RRULE:FREQ=MONTHLY;BYDAY=2TU", "Monthly on the second Tuesday"},
      {"RRULE:FREQ=MONTHLY;BYMONTHDAY=1,15", "Monthly on day 1, 15"},
      {"RRULE:FREQ=MONTHLY;INTERVAL=2", "Every 2 months on day 5"},
      {"RRULE:FREQ=YEARLY;INTERVAL=2", "Every 2 years on March 5"},
      {"RRULE:FREQ=YEARLY;BYMONTH=7;BYMONTHDAY=4", "Annually on July 4"},
      // The year is left out for the clock's own year, 2026.
      {"RRULE:FREQ=DAILY;UNTIL=20260305", "Daily, ending 5 Mar"},
      {"RRULE:FREQ=MONTHLY;BYMONTHDAY=31;UNTIL=20270131", "Monthly on day 31, ending 31 Jan 2027"},
      {"RRULE:FREQ=WEEKLY;UNTIL=20250401T120000Z", "Weekly on Wednesday, ending 1 Apr 2025"},
  };
  for (const auto& [repeat, text] : rows)
    EXPECT_EQ(schedule::describeRepeat(repeat, wednesday), text) << repeat;
}

TEST(RepeatBuild, FromCustomChoices) {
  const QDateTime wednesday = at(2025, 3, 5, 9);
  struct Row {
    std::optional<int> count;
    const char* freq;
    int interval;
    const char* mode;
    std::optional<QDateTime> end;
    QList<int> weekdays;
    const char* repeat;
  };
  // The plain word is used whenever nothing but the start date is needed to describe the repeat;
  // otherwise a full rule is written. Weekdays count from 1 for Monday, so {3} and the empty list
  // both mean the start's Wednesday, and {5, 1, 1} is sorted and loses its double to give MO,FR.
  // An interval of 0 is written like 1, with no INTERVAL part. The end keeps its date but not its
  // time of 18:00.
  const Row rows[] = {
      {{}, "WEEKLY", 1, "", {}, {3}, "weekly"},
      {{}, "WEEKLY", 1, "", {}, {}, "weekly"},
      {{}, "WEEKLY", 2, "", {}, {3}, "RRULE:FREQ=WEEKLY;INTERVAL=2;BYDAY=WE"},
      {{}, "WEEKLY", 1, "", {}, {5, 1, 1}, "RRULE:FREQ=WEEKLY;BYDAY=MO,FR"},
      {{}, "DAILY", 1, "", {}, {}, "daily"},
      {{}, "MONTHLY", 1, "day", {}, {}, "monthly"},
      {{}, "MONTHLY", 1, "nth", {}, {}, "RRULE:FREQ=MONTHLY;BYDAY=1WE"},
      {{}, "MONTHLY", 1, "last", {}, {}, "RRULE:FREQ=MONTHLY;BYDAY=-1WE"},
      {{}, "YEARLY", 1, "", {}, {}, "yearly"},
      {3, "DAILY", 0, "", {}, {}, "RRULE:FREQ=DAILY;COUNT=3"},
      {{}, "YEARLY", 1, "", at(2025, 12, 31, 18), {}, "RRULE:FREQ=YEARLY;UNTIL=20251231"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(
        schedule::buildRepeat(row.count, row.freq, row.interval, row.mode, wednesday, row.end, row.weekdays),
        row.repeat)
        << row.repeat;
  }
}

TEST_F(ScheduleTextTest, ScheduleLabel) {
  struct Row {
    QHash<QString, QString> fields;
    const char* label;
  };
  // Durations are in minutes and the last all-day date is included: 4320 is three days, so 30
  // January runs to 1 February. An all-day duration of 1000, less than a day, shows one date. The
  // month is written once when both ends share it. Timed entries repeat the date only when the end
  // falls on another day, as 23:00 plus 120 minutes does.
  const Row rows[] = {
      {{{"deadline", "2025-01-30"}, {"allDay", "1"}, {"dur", "4320"}}, "Thu 30 Jan – Sat 1 Feb"},
      {{{"deadline", "2025-03-03"}, {"allDay", "1"}, {"dur", "4320"}}, "Mon 3 – Wed 5 Mar"},
      {{{"deadline", "2025-12-31"}, {"allDay", "1"}, {"dur", "2880"}}, "Wed 31 Dec – Thu 1 Jan"},
      {{{"deadline", "2025-03-03"}, {"allDay", "1"}}, "Mon 3 Mar"},
      {{{"deadline", "2025-03-03"}, {"allDay", "1"}, {"dur", "1000"}}, "Mon 3 Mar"},
      {{{"deadline", "2025-03-05T09:30:00.000"}}, "Wed 5 Mar 09:30"},
      {{{"deadline", "2025-03-05T09:30:00.000"}, {"dur", "90"}}, "Wed 5 Mar 09:30 – 11:00"},
      {{{"deadline", "2025-03-05T23:00:00.000"}, {"dur", "120"}}, "Wed 5 Mar 23:00 – Thu 6 Mar 01:00"},
  };
  for (const Row& row : rows) {
    const auto schedule = TaskSchedule::fromFields(row.fields);
    ASSERT_TRUE(schedule);
    EXPECT_EQ(schedule_format::scheduleLabel(*schedule), row.label);
  }
  Prefs::is24Hour().set(false);
  // Half past twelve has to stay 12 PM on the 12-hour clock, and 45 minutes later the hour wraps
  // to 1.
  const auto afternoon = TaskSchedule::fromFields({{"deadline", "2025-03-05T12:30:00.000"}, {"dur", "45"}});
  ASSERT_TRUE(afternoon);
  EXPECT_EQ(schedule_format::scheduleLabel(*afternoon), "Wed 5 Mar 12:30 PM – 1:15 PM");
}

TEST(DurationLabel, Forms) {
  // Parts that are zero are left out: 2885 is 2880 + 5, so it reads "2 days 5 min" without hours.
  // Only when nothing is left is a zero written, in minutes or, for all-day entries, in days.
  const std::tuple<int, bool, const char*> rows[] = {
      {45, false, "45 min"},         {0, false, "0 min"},         {60, false, "1 hr"},
      {90, false, "1 hr 30 min"},    {1500, false, "1 day 1 hr"}, {1560, false, "1 day 2 hr"},
      {2885, false, "2 days 5 min"}, {2880, true, "2 days"},      {1440, true, "1 day"},
      {0, true, "0 days"},
  };
  for (const auto& [minutes, allDay, label] : rows)
    EXPECT_EQ(schedule_format::durationLabel(minutes, allDay), label) << minutes;
}

TEST_F(ScheduleTextTest, DayLabels) {
  // The short form shows no year even for 2028. The long form drops it only for the clock's own
  // year, 2026.
  EXPECT_EQ(schedule_format::fmtDayShort(at(2028, 1, 3)), "Mon 3 Jan");
  EXPECT_EQ(schedule_format::fmtDayLong(at(2026, 1, 3)), "Sat, 3 Jan");
  EXPECT_EQ(schedule_format::fmtDayLong(at(2028, 1, 3)), "Mon, 3 Jan 2028");
}

}  // namespace
