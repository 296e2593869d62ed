// The clock picker's rules without a window: the clock text, the dialog's
// layout choice and the plain picker's frame, the AM/PM rule, the dial's
// labels, hand and picking from a point, the drums' items and typed entry.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "clock/clock_rules.h"
#include "platform/prefs_io.h"
#include "service_test.h"
#include "tasks/clock_format.h"

namespace {

// Checks the picker's arithmetic as plain function calls: a time, a mode and an input go in, and a
// new time, label, hand or layout comes out. Most tests walk a table whose rows sit on or beside a
// boundary, with the reason printed on failure. Only the clock text reads a stored preference; the
// other rules take the 12 or 24-hour mode as an argument where it matters. Typed entry also
// carries state between calls, which typeAll() passes along as the dialog would.
constexpr double kDeg = std::numbers::pi / 180;

// The point of the dial square at `degrees` clockwise from 12 and `distance` from the centre.
QPointF dialPoint(double degrees, double distance) {
  // The centre is 128, 128 and y grows downwards, so 90 degrees at distance 83 is the point 211,
  // 128.
  return clock_rules::polar(QPointF(128, 128), degrees * kDeg, distance);
}

QString hm(QTime t) { return t.toString(QStringLiteral("HH:mm")); }

// The service fixture is needed because these tests write a preference.
class ClockTextTest : public ServiceTest {};

TEST_F(ClockTextTest, TheClockTextFollowsThe24HourPreferenceOnEveryCall) {
  struct Row {
    QTime time;
    const char* h24;
    const char* h12;
  };
  const Row rows[] = {
      {QTime(0, 0), "00:00", "12:00 AM"},   // midnight is 12 on the 12-hour clock
      {QTime(12, 0), "12:00", "12:00 PM"},  // noon is PM
      {QTime(0, 30), "00:30", "12:30 AM"},
      {QTime(9, 5), "09:05", "9:05 AM"},  // no padding of the 12-hour hour
      {QTime(23, 7), "23:07", "11:07 PM"},
      {QTime(23, 59, 59), "23:59", "11:59 PM"},  // seconds dropped, never rounded
  };
  for (const Row& row : rows) {
    // The preference flips twice for every row, so a format remembered from an earlier call would
    // show up as a wrong text.
    Prefs::is24Hour().set(true);
    EXPECT_EQ(clock_format::fmtClock(row.time), row.h24);
    Prefs::is24Hour().set(false);
    EXPECT_EQ(clock_format::fmtClock(row.time), row.h12);
  }
}

TEST(ClockDialogLayout, ThePortraitLayoutWinsUnlessTheLandscapeOneFitsClearlyBetter) {
  struct Row {
    const char* why;
    double w, h;
    bool landscape;
    double scale;
  };
  // The expected scales leave a margin of 32 in width and 48 in height and never exceed 1. For
  // 1000 x 420, landscape gets 372/380, about 0.98, against 372/504, about 0.74, for portrait. For
  // 200 x 300, portrait gets the smaller of 168/328 and 252/504, which is 0.5. At 10 x 10 the
  // margins exceed the window, so the room left counts as 1 and the scale stays positive.
  const Row rows[] = {
      {"a tall window", 400, 900, false, 1},
      {"a wide low window: landscape, scaled to the height", 1000, 420, true, (420.0 - 48) / 380},
      {"both fit at full size: the 0.01 bias keeps portrait", 2000, 2000, false, 1},
      {"a small window: portrait scaled down", 200, 300, false, std::min(168.0 / 328, 252.0 / 504)},
      {"no room at all: a scale above nothing", 10, 10, false, std::min(1.0 / 328, 1.0 / 504)},
  };
  for (const Row& row : rows) {
    const ClockDialogLayout layout = clock_rules::dialogLayout(row.w, row.h);
    EXPECT_EQ(layout.landscape, row.landscape) << row.why;
    EXPECT_NEAR(layout.scale, row.scale, 1e-9) << row.why;
    // The box is the unscaled design size, whatever the scale.
    EXPECT_EQ(layout.box, row.landscape ? QSizeF(608, 380) : QSizeF(328, 504)) << row.why;
  }
}

TEST(ClockDialogLayout, ThePlainPickersFrameGivesItAScreenAndScalesDown) {
  struct Row {
    const char* why;
    double w, h;
    bool landscape;
    QSizeF size;
    double scale;
  };
  // Unlike the dialog, this layout takes the window's own size and scales only when a side is
  // below its minimum. At 800 x 250 only the height is raised, to 296, and the width stays 800. At
  // 300 x 400 both sides are short: 300/342 is about 0.88 and 400/516 about 0.78, so the smaller
  // ratio wins and both fit.
  const Row rows[] = {
      {"wide: laid out at the window's size", 1000, 420, true, QSizeF(1000, 420), 1},
      {"landscape below 390 high: the picker handles it down to 296", 800, 300, true, QSizeF(800, 300), 1},
      {"below 296 high: laid out at 296 and scaled", 800, 250, true, QSizeF(800, 296), 250.0 / 296},
      {"narrow: portrait at least 342 x 516, scaled", 300, 400, false, QSizeF(342, 516), 400.0 / 516},
  };
  for (const Row& row : rows) {
    const FittedClockLayout fit = clock_rules::fittedLayout(row.w, row.h);
    EXPECT_EQ(fit.landscape, row.landscape) << row.why;
    EXPECT_EQ(fit.size, row.size) << row.why;
    EXPECT_NEAR(fit.scale, row.scale, 1e-9) << row.why;
  }
}

TEST(ClockReadout, HourTextsAndTheHalfDaySwitch) {
  EXPECT_EQ(clock_rules::hourText(QTime(9, 5), true), "09");
  EXPECT_EQ(clock_rules::hourText(QTime(0, 5), false), "12");
  EXPECT_EQ(clock_rules::hourText(QTime(13, 5), false), "1");
  EXPECT_EQ(clock_rules::minuteText(QTime(13, 5)), "05");
  // Switching halves keeps the hour modulo 12 and adds 12 for PM: 00:30 becomes 12:30, and 12:30
  // goes back to 00:30 rather than to 24:30 or 11:30.
  EXPECT_EQ(hm(clock_rules::withPm(QTime(0, 30), true)), "12:30");
  EXPECT_EQ(hm(clock_rules::withPm(QTime(12, 30), false)), "00:30");
  EXPECT_EQ(hm(clock_rules::withPm(QTime(23, 59), false)), "11:59");
  EXPECT_EQ(hm(clock_rules::withPm(QTime(14, 20), true)), "14:20") << "the half already set";
}

TEST(DialRules, LabelsAndHandFollowTheUnitAndMode) {
  const QList<DialLabel> minutes = clock_rules::dialLabels(ClockUnit::minute, true);
  ASSERT_EQ(minutes.size(), 12);
  EXPECT_EQ(minutes[1].text, "05");
  EXPECT_EQ(minutes[11].text, "55");
  const QList<DialLabel> twelve = clock_rules::dialLabels(ClockUnit::hour, false);
  ASSERT_EQ(twelve.size(), 12);
  EXPECT_EQ(twelve[0].text, "12");
  EXPECT_EQ(twelve[5].text, "5");
  // In 24-hour mode the list index is the hour. Hour 15 shares the angle of 3, 15 modulo 12 times
  // 30 degrees, so only the inner flag tells the two apart.
  const QList<DialLabel> day = clock_rules::dialLabels(ClockUnit::hour, true);
  ASSERT_EQ(day.size(), 24);
  EXPECT_EQ(day[0].text, "00");
  EXPECT_FALSE(day[0].inner);
  EXPECT_EQ(day[15].text, "15");
  EXPECT_TRUE(day[15].inner);
  EXPECT_NEAR(day[15].angle, 90 * kDeg, 1e-12);

  // An hour on the inner ring has a shorter hand, 64 against 100, and a smaller knob, 18 against
  // 22.
  const ClockHand afternoon = clock_rules::dialHand(QTime(15, 0), ClockUnit::hour, true);
  EXPECT_NEAR(afternoon.angle, 90 * kDeg, 1e-12);
  EXPECT_EQ(afternoon.radius, 64);
  EXPECT_EQ(afternoon.knob, 18);
  const ClockHand shared = clock_rules::dialHand(QTime(13, 0), ClockUnit::hour, false);
  EXPECT_NEAR(shared.angle, 30 * kDeg, 1e-12) << "13:00 points at 1 on the 12-hour dial";
  EXPECT_EQ(shared.radius, 100);
  const ClockHand minute = clock_rules::dialHand(QTime(15, 7), ClockUnit::minute, true);
  // A minute is 6 degrees, so 7 minutes stand at 42, between the numerals.
  EXPECT_NEAR(minute.angle, 42 * kDeg, 1e-12);
  EXPECT_EQ(minute.knob, 22);
}

TEST(DialRules, PickingFromAPoint) {
  struct Row {
    const char* why;
    QTime time;
    ClockUnit unit;
    bool h24;
    QPointF point;
    bool snap;
    QTime expected;
  };
  const QPointF centre(128, 128);
  // Distances 81 and 83 straddle 82, the midpoint of the ring radii 64 and 100. The angle gives
  // the step: 90/30 is 3, read as 15 inside and 3 outside. Rounding can reach a full turn, as
  // 359/30 rounds to 12, which must wrap to 0. The 12-hour dial has one ring, so distance does not
  // matter there and the half-day comes from the old time.
  const Row rows[] = {
      {"24-hour, 3 o'clock inside the ring boundary", QTime(9, 10), ClockUnit::hour, true, dialPoint(90, 81),
       true, QTime(15, 10)},
      {"24-hour, 3 o'clock outside it", QTime(9, 10), ClockUnit::hour, true, dialPoint(90, 83), true,
       QTime(3, 10)},
      {"12-hour keeps the afternoon", QTime(14, 20), ClockUnit::hour, false, dialPoint(150, 100), true,
       QTime(17, 20)},
      {"12-hour, 12 in the afternoon is noon", QTime(14, 20), ClockUnit::hour, false, dialPoint(0, 100), true,
       QTime(12, 20)},
      {"12-hour keeps the morning", QTime(9, 0), ClockUnit::hour, false, dialPoint(150, 30), true,
       QTime(5, 0)},
      {"just short of a full turn rounds to 12", QTime(9, 0), ClockUnit::hour, true, dialPoint(359, 100),
       true, QTime(0, 0)},
      {"a tap on the minutes snaps to five: 44/30 rounds to 1", QTime(9, 0), ClockUnit::minute, true,
       dialPoint(44, 100), true, QTime(9, 5)},
      {"a drag picks single minutes: 44/6 rounds to 7", QTime(9, 0), ClockUnit::minute, true,
       dialPoint(44, 100), false, QTime(9, 7)},
      {"a drag just short of a full turn is 00", QTime(9, 30), ClockUnit::minute, true, dialPoint(358, 100),
       false, QTime(9, 0)},
      {"a corner counts by its angle: 135/30 rounds half away to 5", QTime(9, 0), ClockUnit::minute, true,
       QPointF(256, 256), true, QTime(9, 25)},
      {"the centre reads as 6 o'clock (inner ring)", QTime(9, 0), ClockUnit::hour, true, centre, true,
       QTime(18, 0)},
      {"the centre on the minutes", QTime(9, 0), ClockUnit::minute, true, centre, false, QTime(9, 30)},
  };
  for (const Row& row : rows)
    EXPECT_EQ(hm(clock_rules::dialSelect(row.time, row.unit, row.h24, row.point, row.snap)), hm(row.expected))
        << row.why;
}

TEST(DialRules, TheHandSweepsTheShorterWayRound) {
  // The plain difference from 330 to 30 is -300 degrees; the short way is +60, so halfway is 360.
  // The result is not brought back into one turn, which is why the opposite sweep ends at -30 and
  // not at 330.
  const ClockHand eleven{330 * kDeg, 22, 100};
  const ClockHand one{30 * kDeg, 22, 100};
  EXPECT_NEAR(clock_rules::lerpHand(eleven, one, 0.5).angle, 360 * kDeg, 1e-9) << "from 11 to 1 it passes 12";
  EXPECT_NEAR(clock_rules::lerpHand(one, eleven, 0.5).angle, 0, 1e-9);
  EXPECT_NEAR(clock_rules::lerpHand(one, eleven, 1).angle, -30 * kDeg, 1e-9);
  const ClockHand inner{60 * kDeg, 18, 64};
  const ClockHand outer{60 * kDeg, 22, 100};
  const ClockHand mid = clock_rules::lerpHand(inner, outer, 0.5);
  EXPECT_DOUBLE_EQ(mid.knob, 20);
  EXPECT_DOUBLE_EQ(mid.radius, 82);
}

TEST(WheelRules, DrumItemsLoopAndKeepTheHalfDay) {
  EXPECT_EQ(clock_rules::reduceItem(-1, 12), 11);
  EXPECT_EQ(clock_rules::reduceItem(24, 24), 0);
  // The remainder operator in C++ keeps the sign, giving -1 for -25 and 24, so a negative index
  // needs the extra step that makes it 23.
  EXPECT_EQ(clock_rules::reduceItem(-25, 24), 23);
  // On the 12-hour drum the items run from 1 to 12, so item 0 is 1 and item 11 is 12. On the
  // 24-hour drum the item is the hour itself.
  EXPECT_EQ(clock_rules::hourItemLabel(11, false), "12");
  EXPECT_EQ(clock_rules::hourItemLabel(7, true), "07");
  EXPECT_EQ(clock_rules::hourItemOf(QTime(0, 15), false), 11) << "00:15 starts on 12";
  EXPECT_EQ(clock_rules::hourItemOf(QTime(13, 0), false), 0) << "13:00 starts on 1";
  EXPECT_EQ(clock_rules::hourItemOf(QTime(13, 0), true), 13);
  struct Row {
    const char* why;
    QTime time;
    int item;
    bool h24;
    QTime expected;
  };
  // Item 16 on the 12-hour drum reduces to 4, which is labelled 5, and the afternoon of 14:20
  // makes it 17:20. Passing 12 never changes the half-day; only the AM/PM rule does.
  const Row rows[] = {
      {"12-hour, 12 to 1 in the morning", QTime(0, 15), 0, false, QTime(1, 15)},
      {"12-hour, to 12 in the afternoon is noon", QTime(14, 20), 11, false, QTime(12, 20)},
      {"12-hour, an index past the end loops", QTime(14, 20), 12 + 4, false, QTime(17, 20)},
      {"24-hour, on past 23 is 00", QTime(23, 10), 24, true, QTime(0, 10)},
      {"24-hour, a negative index loops", QTime(1, 10), -1, true, QTime(23, 10)},
  };
  for (const Row& row : rows)
    EXPECT_EQ(hm(clock_rules::withHourItem(row.time, row.item, row.h24)), hm(row.expected)) << row.why;
  EXPECT_EQ(hm(clock_rules::withMinuteItem(QTime(10, 59), 60)), "10:00") << "past 59 is 00, the hour kept";
  EXPECT_EQ(hm(clock_rules::withMinuteItem(QTime(10, 0), -1)), "10:59");
}

// Types `keys` as the dialog does: the hour first, then the minute once the hour is complete.
QTime typeAll(QTime time, bool h24, const QString& keys) {
  ClockUnit unit = ClockUnit::hour;
  QString pending;
  for (QChar key : keys) {
    const TypedTime typed = clock_rules::typeDigit(time, unit, h24, pending, key.digitValue());
    // The time and the pending digit must both be carried over, since a second digit is judged
    // together with the first.
    time = typed.time;
    pending = typed.pending;
    // The unit moves on once only; a completed minute leaves typing on the minutes.
    if (typed.unitDone && unit == ClockUnit::hour) unit = ClockUnit::minute;
  }
  return time;
}

TEST(TypedEntry, DigitsFillTheHourThenTheMinute) {
  struct Row {
    const char* why;
    QTime start;
    bool h24;
    const char* keys;
    QTime expected;
  };
  // In 2545 the 2 waits for a second digit, 25 is no hour, so 5 starts afresh and is complete at
  // once, and 45 fills the minutes: 05:45. In 230 from 15:00 the 2 cannot begin a two-digit
  // 12-hour hour, so it is taken as 14 and 30 follows.
  const Row rows[] = {
      {"four digits", QTime(9, 0), true, "1435", QTime(14, 35)},
      {"a single-digit hour moves on at once", QTime(9, 0), true, "935", QTime(9, 35)},
      {"a leading zero", QTime(9, 0), true, "0705", QTime(7, 5)},
      {"a second digit that makes no hour starts a new one", QTime(9, 0), true, "2545", QTime(5, 45)},
      {"a minute digit above 5 is complete", QTime(9, 0), true, "147", QTime(14, 7)},
      {"12-hour keeps the afternoon", QTime(15, 0), false, "230", QTime(14, 30)},
      {"12-hour, 12 in the morning is midnight", QTime(9, 0), false, "1200", QTime(0, 0)},
      {"12-hour, a first digit above 1 is the whole hour", QTime(9, 0), false, "315", QTime(3, 15)},
      {"12-hour, 10 and 11", QTime(21, 0), false, "1105", QTime(23, 5)},
  };
  for (const Row& row : rows)
    EXPECT_EQ(hm(typeAll(row.start, row.h24, row.keys)), hm(row.expected)) << row.why;
}

TEST(TypedEntry, ArrowStepsWrapWithinTheUnit) {
  // A step never carries into the other unit, so 59 goes to 00 with the hour still 10.
  EXPECT_EQ(hm(clock_rules::stepUnit(QTime(10, 59), ClockUnit::minute, true, 1)), "10:00");
  EXPECT_EQ(hm(clock_rules::stepUnit(QTime(0, 5), ClockUnit::hour, true, -1)), "23:05");
  EXPECT_EQ(hm(clock_rules::stepUnit(QTime(11, 5), ClockUnit::hour, false, 1)), "00:05")
      << "the 12-hour clock keeps the half-day, as the drum does";
  // 12:05 is in the afternoon, so one hour back is 11 in that same half, 23:05, and not 11:05.
  EXPECT_EQ(hm(clock_rules::stepUnit(QTime(12, 5), ClockUnit::hour, false, -1)), "23:05");
}

}  // namespace
