// The schedule dialog's state: opening from stored fields, the when and
// birthday edits, repeat choices, reminders, the refusals of Save, and the
// model halves of its small dialogs.
#include "deadline_test.h"
#include "qt_printers.h"
#include "screens/deadline_dialog/sub_dialog_state.h"
#include "tasks/time_zones.h"

namespace {

// A day in March 2026, the month the fixture's clock stands in.
QDate mar(int d) { return QDate(2026, 3, d); }

}  // namespace

// Each block opens a dialog of its own and reads the state without an edit, so these are the
// values the user meets first.
TEST_F(DeadlineStateTest, OpeningReadsTheStoredSchedule) {
  {
    const DeadlineDialogState s = open({});
    EXPECT_FALSE(s._sched0);
    EXPECT_EQ(s._startDate, mar(2));
    // The clock stands between 10:00 and 11:00, so a task without a schedule is offered the next
    // whole hour.
    EXPECT_EQ(s._startTime, QTime(11, 0));
    EXPECT_FALSE(s._hasEnd);
    EXPECT_EQ(s._end(), s._start());
  }
  {
    const DeadlineDialogState s = open({{"deadline", "2026-03-03"}, {"allDay", "1"}, {"dur", "2880"}});
    EXPECT_TRUE(s._allDay);
    // An all-day event still carries clock times, 9:00 to 10:00, ready for when all-day is
    // switched off.
    EXPECT_EQ(s._startTime, QTime(9, 0));
    EXPECT_EQ(s._endTime, QTime(10, 0));
    // The length counts the first day: 2880 / 1440 = 2 days, so the last day is the 4th and not
    // the 5th.
    EXPECT_EQ(s._endDate, mar(4));
    EXPECT_TRUE(s._hasEnd);
  }
  {
    // 22:45 plus 90 minutes is 0:15, so the end has to move to the next date as well.
    const DeadlineDialogState s = open({{"deadline", "2026-03-03T22:45"}, {"dur", "90"}});
    EXPECT_EQ(s._endDate, mar(4));
    EXPECT_EQ(s._endTime, QTime(0, 15));
  }
  {
    // Shown in the zone's wall clock: 14:00 in Berlin is 9:00 in New York after its change.
    const DeadlineDialogState s =
        open({{"deadline", "2026-03-09T14:00"}, {"dur", "60"}, {"tz", " America/New_York "}});
    // The spaces around the stored name are trimmed; otherwise the lookup of the zone would depend
    // on them.
    EXPECT_EQ(s._tz, "America/New_York");
    EXPECT_EQ(s._startTime, QTime(9, 0));
    EXPECT_EQ(s._endTime, QTime(10, 0));
    // The offset belongs to the event's date. On 2 March, where the clock stands, New York is
    // still at GMT−5; on the 9th it is at GMT−4.
    EXPECT_EQ(s.timeZoneRowText(), "New York (GMT−4)");
  }
  {
    // A zone the database lacks leaves device time.
    const DeadlineDialogState s = open({{"deadline", "2026-03-09T14:00"}, {"tz", "Mars/Olympus"}});
    EXPECT_EQ(s._startTime, QTime(14, 0));
  }
}

TEST_F(DeadlineStateTest, DefaultStartAtLateEveningIsMidnight) {
  // Half past eleven at night: the next whole hour is 24:00, which has to become 0:00 of the
  // following date and not of the same one. The clock is set before open, which works out the
  // start.
  clock.setWallMs(QDateTime(mar(2), QTime(23, 30)).toMSecsSinceEpoch());
  const DeadlineDialogState s = open({});
  EXPECT_EQ(s._start(), QDateTime(mar(3), QTime(0, 0)));
}

// For an event, each switch to a birthday takes the current start date; a birthday that was stored
// as one keeps its own date through the same switches.
TEST_F(DeadlineStateTest, KindSwitchTakesTheStartAsBirthdayOnlyForANewBirthday) {
  DeadlineDialogState event = open({{"deadline", "2026-03-05T09:00"}, {"dur", "30"}});
  event._setKind("bday");
  EXPECT_EQ(event._bday, mar(5));
  event._setKind("");
  // Moves the start between two switches, so the second one has to copy again instead of keeping
  // the 5th.
  event._setStart(mar(7), QTime(9, 0));
  event._setKind("bday");
  EXPECT_EQ(event._bday, mar(7));
  event._setKind("");
  // The 30 minutes survive the trips to the other kind and back.
  EXPECT_EQ(event._endTime, QTime(9, 30));

  DeadlineDialogState birthday = open({{"deadline", "2026-06-12"},
                                       {"allDay", "1"},
                                       {"repeat", "yearly"},
                                       {"rstart", "1990-06-12"},
                                       {"gkind", "bday"}});
  birthday._setKind("");
  // The deadline of this task is its 2026 occurrence. Copying the start here would replace the
  // year of birth, 1990, which comes from rstart.
  birthday._setKind("bday");
  EXPECT_EQ(birthday._bday, QDate(1990, 6, 12));
}

TEST_F(DeadlineStateTest, MovingTheStartKeepsTheSpan) {
  // 9:00 to 10:30. Both moves below, first of the date and then of the time, have to carry the 90
  // minutes along.
  DeadlineDialogState timed = open({{"deadline", "2026-03-03T09:00"}, {"dur", "90"}});
  timed._setStart(mar(5), QTime(9, 0));
  EXPECT_EQ(timed._end(), QDateTime(mar(5), QTime(10, 30)));
  timed._setStart(mar(5), QTime(11, 0));
  EXPECT_EQ(timed._end(), QDateTime(mar(5), QTime(12, 30)));

  // 4320 minutes are three days, the 3rd to the 5th. With the start on the 10th the last day is
  // the 12th, and the note counts both ends: 10, 11, 12.
  DeadlineDialogState allDay = open({{"deadline", "2026-03-03"}, {"allDay", "1"}, {"dur", "4320"}});
  allDay._setStart(mar(10), QTime(9, 0));
  EXPECT_EQ(allDay._endDate, mar(12));
  EXPECT_EQ(allDay.whenNote(), "3 days");
}

TEST_F(DeadlineStateTest, EndAndAllDaySwitch) {
  DeadlineDialogState late = open({{"deadline", "2026-03-03T23:30"}});
  // Proposes an end one hour after the start. From 23:30 that is 0:30 on the next date.
  late._setHasEnd(true);
  EXPECT_EQ(late._end(), QDateTime(mar(4), QTime(0, 30)));
  EXPECT_EQ(late.whenNote(), "1 hr");
  // Switching the end off makes it equal the start again, and a span of nothing gets no note.
  late._setHasEnd(false);
  EXPECT_EQ(late._end(), late._start());
  EXPECT_EQ(late.whenNote(), "");

  DeadlineDialogState range = open({{"deadline", "2026-03-03"}, {"allDay", "1"}, {"dur", "2880"}});
  // The two all-day dates stay and the default times come back, so the 3rd to the 4th becomes 9:00
  // on the 3rd to 10:00 on the 4th.
  range._toggleAllDay(false);
  EXPECT_EQ(range._start(), QDateTime(mar(3), QTime(9, 0)));
  EXPECT_EQ(range._end(), QDateTime(mar(4), QTime(10, 0)));

  DeadlineDialogState backwards = open({{"deadline", "2026-03-05T09:00"}, {"dur", "30"}});
  // An end date before the start is accepted and not corrected: the end is now 9:30 on the 3rd.
  // The note tells the user and Save stays blocked.
  backwards._setEndDate(mar(3));
  EXPECT_TRUE(backwards._endBeforeStart());
  EXPECT_EQ(backwards.whenNote(), "Ends before it starts");
  EXPECT_FALSE(backwards.canSave());
  // Making the event all-day pulls the last day up to the start, so the range is valid again.
  backwards._toggleAllDay(true);
  EXPECT_EQ(backwards._endDate, mar(5));
  EXPECT_TRUE(backwards.canSave());
}

TEST_F(DeadlineStateTest, PresetFollowsTheStart) {
  // The first Thursday of April 2026, then the second Friday of May.
  DeadlineDialogState s = open({{"deadline", "2026-04-02T09:00"}});
  // A preset is written out for the start's date: 2 April is the first Thursday, hence 1TH. It is
  // worked out anew when the start moves, and 8 May, the second Friday, gives 2FR.
  s._pickRepeatPreset("monthlyNth");
  EXPECT_EQ(s._repeat, "RRULE:FREQ=MONTHLY;BYDAY=1TH");
  s._setStart(QDate(2026, 5, 8), QTime(9, 0));
  EXPECT_EQ(s._repeat, "RRULE:FREQ=MONTHLY;BYDAY=2FR");
  // A rule from the custom editor is the user's own. Moving the start to Monday 11 May must leave
  // it as it is, where a preset would be rewritten.
  s._applyCustom("RRULE:FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,WE");
  EXPECT_EQ(s._presetId, "custom");
  s._setStart(QDate(2026, 5, 11), QTime(9, 0));
  EXPECT_EQ(s._repeat, "RRULE:FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,WE");
  // A custom rule is listed as the current one, while the entry that opens the editor stays last
  // in the list.
  EXPECT_EQ(s.repeatSelected(), "current");
  EXPECT_EQ(s.repeatItems().last().second, "Custom…");
}

TEST_F(DeadlineStateTest, RepeatOverARangeEndsOnItsLastDayAndNoneRestoresIt) {
  DeadlineDialogState s =
      open({{"deadline", "2026-03-02T09:00"}, {"dur", "6240"}});  // Monday 9:00 to Friday 17:00
  // The range is folded into one working day that repeats: 9:00 to 17:00 on Monday, each day up to
  // Friday the 6th. Without the folding each occurrence would last four days and overlap the next.
  s._pickRepeatPreset("daily");
  EXPECT_EQ(s._end(), QDateTime(mar(2), QTime(17, 0)));
  EXPECT_EQ(s._repeat, "RRULE:FREQ=DAILY;UNTIL=20260306");
  // The UNTIL added from the range makes the rule more than the plain daily preset, so it counts
  // as custom.
  EXPECT_EQ(s._presetId, "custom");
  // The range is remembered across the repeat, so choosing none brings back the end on Friday at
  // 17:00.
  s._pickRepeatPreset("none");
  EXPECT_EQ(s._end(), QDateTime(mar(6), QTime(17, 0)));
  EXPECT_EQ(s._repeat, "");

  // Nine to nine the next day becomes a one-hour occurrence.
  DeadlineDialogState day = open({{"deadline", "2026-03-02T09:00"}, {"dur", "1440"}});
  // Folding the end onto the first day would give 9:00 to 9:00, a length of zero, so one hour is
  // used instead.
  day._pickRepeatPreset("weekly");
  EXPECT_EQ(day._end(), QDateTime(mar(2), QTime(10, 0)));
}

TEST_F(DeadlineStateTest, PresetKeepsTheUntilOfTheRule) {
  DeadlineDialogState s =
      open({{"deadline", "2026-03-02T09:00"}, {"repeat", "RRULE:FREQ=DAILY;UNTIL=20260630"}});
  // Only the frequency changes; the end date of 30 June is carried over into the new weekly rule.
  s._pickRepeatPreset("weekly");
  EXPECT_EQ(Recurrence::parse(s._repeat)->rule.until->date(), QDate(2026, 6, 30));
  EXPECT_EQ(Recurrence::parse(s._repeat)->rule.freq, "WEEKLY");
}

TEST_F(DeadlineStateTest, CustomEditorStartsFromAnOpenRuleEndedOnTheLastDay) {
  const DeadlineDialogState one = open({{"deadline", "2026-03-04T09:00"}});
  // The editor gets the proposed rule and the start together, as when it is opened from the
  // dialog.
  const CustomRecurrenceState editor(one.customStartRule(), one._start());
  EXPECT_EQ(editor._freq, "WEEKLY");
  // Weekdays are numbered from Monday as 1, so 3 is Wednesday, the day of 4 March 2026.
  EXPECT_EQ(editor._weekdays, QSet<int>{3});
  EXPECT_EQ(editor._ends, "on");
  EXPECT_EQ(editor._until, mar(4));

  const DeadlineDialogState range = open({{"deadline", "2026-03-04T09:00"}, {"dur", "2880"}});
  // 2880 minutes from 9:00 on the 4th reach the 6th, so the proposed rule ends on the range's last
  // day. Without a range it ends on the start's own day.
  EXPECT_EQ(Recurrence::parse(range.customStartRule())->rule.until->date(), mar(6));
}

TEST_F(DeadlineStateTest, OverlapNoticeBlocksSaveUntilRepaired) {
  // Monday 9:00 to Tuesday 11:00, repeating daily without end (in May: no change of clocks in the sample).
  DeadlineDialogState s = open({{"deadline", "2026-05-04T09:00"}, {"dur", "1560"}});
  // A rule from the editor is applied without folding the range, unlike a preset, so the overlap
  // can arise: 26 hours long, every 24 hours.
  s._applyCustom("daily");
  ASSERT_TRUE(s._overlap());
  // The time between two occurrences first, then the length of one, both in minutes.
  EXPECT_EQ(*s._overlap(), std::pair(1440, 1560));
  EXPECT_EQ(s._overlapNotice(*s._overlap()),
            "Each occurrence lasts 1 day 2 hr, but a new one starts every day — they would overlap, and your "
            "calendar would show another copy every day.");
  EXPECT_EQ(s.overlapRepairLabel(), "Repeat until Tue 5 May, 09:00 – 11:00");
  EXPECT_FALSE(s.canSave());
  // The repair folds the range as a preset does: the rule ends on Tuesday and each occurrence runs
  // from 9:00 to 11:00, two hours, which fits within a day.
  s._repeatUntilEnd();
  EXPECT_FALSE(s._overlap());
  EXPECT_TRUE(s.canSave());
  EXPECT_EQ(s._end(), QDateTime(QDate(2026, 5, 4), QTime(11, 0)));

  // The label uses the largest unit that divides the minutes evenly: 10080 is one week and 20160
  // two, 2880 is two days, and 90 falls back to hours and minutes. A count of one is left out.
  EXPECT_EQ(DeadlineDialogState::_everyLabel(10080), "every week");
  EXPECT_EQ(DeadlineDialogState::_everyLabel(20160), "every 2 weeks");
  EXPECT_EQ(DeadlineDialogState::_everyLabel(2880), "every 2 days");
  EXPECT_EQ(DeadlineDialogState::_everyLabel(90), "every 1 hr 30 min");
}

TEST_F(DeadlineStateTest, LeadUpDueGoesBackOnDoesNotRepeat) {
  // A daily lead-up to Friday 6 March at 9:00, seen from its start on Monday.
  DeadlineDialogState s =
      open({{"deadline", "2026-03-02T09:00"}, {"repeat", "RRULE:FREQ=DAILY;UNTIL=20260306"}});
  // The due time is the last day of the rule at the start's time. ASSERT stops the test here,
  // since the next line dereferences the optional.
  ASSERT_TRUE(s._leadDue);
  EXPECT_EQ(*s._leadDue, QDateTime(mar(6), QTime(9, 0)));
  // Giving up the lead-up must not leave the task on its first day: the start jumps to the due
  // time, and the due time is then used up.
  s._pickRepeatPreset("none");
  EXPECT_EQ(s._start(), QDateTime(mar(6), QTime(9, 0)));
  EXPECT_FALSE(s._leadDue);

  DeadlineDialogState moved =
      open({{"deadline", "2026-03-02T09:00"}, {"repeat", "RRULE:FREQ=DAILY;UNTIL=20260306"}});
  // The 9th lies after the rule's end on the 6th. Keeping that UNTIL would leave a rule without a
  // single date, so it is dropped together with the due time.
  moved._setStart(mar(9), QTime(9, 0));
  EXPECT_FALSE(moved._leadDue);
  EXPECT_FALSE(Recurrence::parse(moved._repeat)->rule.until);
}

TEST_F(DeadlineStateTest, RemindersOfALinkedEventStartFromTheCalendarDefaults) {
  connected = true;
  // Set before open. The task stores no reminders, so its rows show these two.
  defaults = QList<ReminderSpec>{{30, false}, {10, true}};
  DeadlineDialogState s = open({{"deadline", "2026-03-04T09:00"}});
  EXPECT_EQ(s.reminderRows(), (QList<ReminderSpec>{{30, false}, {10, true}}));
  EXPECT_EQ(s._reminderText({10, true}), "10 minutes before as email");
  // Removing one default turns the rest into the task's own list, so only the e-mail one is left,
  // now stored in _reminders.
  s.removeReminder(0);
  EXPECT_EQ(s._reminders, (QList<ReminderSpec>{{10, true}}));
  // Removing the last one is kept as an explicit choice of none. An empty list alone would bring
  // the calendar's defaults back.
  s.removeReminder(0);
  EXPECT_TRUE(s._remindersNone);
  EXPECT_TRUE(s.reminderRows().isEmpty());
  s.addReminder({15, false});
  EXPECT_FALSE(s._remindersNone);
  // The same reminder a second time changes nothing.
  s.addReminder({15, false});
  EXPECT_EQ(s._reminders, (QList<ReminderSpec>{{15, false}}));

  // The no-e-mail choice shows the defaults as notifications, merged.
  noEmail = true;
  // With e-mail ruled out both entries turn into a notification 10 minutes before, and the pair is
  // shown as one row.
  defaults = QList<ReminderSpec>{{10, false}, {10, true}};
  const DeadlineDialogState quiet = open({{"deadline", "2026-03-04T09:00"}});
  EXPECT_EQ(quiet.reminderRows(), (QList<ReminderSpec>{{10, false}}));

  // A linked birthday without reminders offers to turn the calendar's defaults off.
  DeadlineDialogState birthday = open({{"deadline", "2026-06-12"},
                                       {"allDay", "1"},
                                       {"repeat", "yearly"},
                                       {"rstart", "1990-06-12"},
                                       {"gkind", "bday"}});
  EXPECT_TRUE(birthday.showsCalendarDefaultsRow());
  // Choosing no reminders is the answer to the row's offer, so the row goes away.
  birthday.chooseNoReminders();
  EXPECT_FALSE(birthday.showsCalendarDefaultsRow());
}

TEST_F(DeadlineStateTest, ReminderPresetsByKindAndLink) {
  // Joins the tokens, not bare minutes: an e-mail reminder comes out with an e in front, as in
  // e10.
  const auto minutes = [](const QList<ReminderSpec>& list) {
    QStringList out;
    for (const ReminderSpec& r : list) out.push_back(r.token());
    return out.join(',');
  };
  EXPECT_EQ(minutes(open({{"deadline", "2026-03-04T09:00"}})._reminderPresets()), "5,10,15,30,60");
  // All-day reminders count minutes back from midnight of the day. -540 is 9:00 on the day itself,
  // 420 is 17:00 the day before, 2340 is 9:00 two days before (2880 - 540) and 9540 is 9:00 a week
  // before (10080 - 540).
  EXPECT_EQ(minutes(open({{"deadline", "2026-03-04"}, {"allDay", "1"}})._reminderPresets()),
            "-540,420,2340,9540");
  connected = true;
  EXPECT_EQ(minutes(open({{"deadline", "2026-03-04T09:00"}})._reminderPresets()), "5,e10,10,15,30,60");
  // With a link, the reminder after midnight is no longer offered; appOnly below marks the same
  // value when a task already stores it.
  EXPECT_EQ(minutes(open({{"deadline", "2026-03-04"}, {"allDay", "1"}})._reminderPresets()), "420,2340,9540");
  const DeadlineDialogState allDay =
      open({{"deadline", "2026-03-04"}, {"allDay", "1"}, {"reminder", "-540"}});
  EXPECT_TRUE(allDay.appOnly({-540, false}));
  EXPECT_EQ(allDay._reminderText({-540, false}), "On the day at 09:00");
  // A value that is not a preset is put in front so the chooser can show it. 420 is a preset
  // already and must not appear twice.
  EXPECT_EQ(minutes(allDay.chooserEntries(ReminderSpec{1000, false})), "1000,420,2340,9540");
  EXPECT_EQ(minutes(allDay.chooserEntries(ReminderSpec{420, false})), "420,2340,9540");
}

TEST_F(DeadlineStateTest, FiveRowsHideAddAndTheNoEmailChoiceIsCommittedPerTask) {
  noEmail = true;
  // Four stored reminders, the first by e-mail. The no-e-mail choice turns it into a notification
  // on opening.
  DeadlineDialogState s = open({{"deadline", "2026-03-04T09:00"}, {"reminder", "e5,10,15,30"}});
  EXPECT_EQ(s._reminders.first(), (ReminderSpec{5, false}));
  EXPECT_TRUE(s.canAddReminder());
  // The fifth row reaches the limit, so adding is no longer offered.
  s.addReminder({60, false});
  EXPECT_FALSE(s.canAddReminder());
  ASSERT_TRUE(s.prepareSave());
  // Saving reports the task whose e-mail reminder was changed, and reports it once.
  EXPECT_EQ(noEmailCleared, QStringList{"doc/t1"});

  // The fixture collects these across dialogs, so the list is emptied before the second one. That
  // task stores no reminders, so saving it has nothing to report.
  noEmailCleared.clear();
  DeadlineDialogState none = open({{"deadline", "2026-03-04T09:00"}});
  ASSERT_TRUE(none.prepareSave());
  EXPECT_TRUE(noEmailCleared.isEmpty());
}

TEST_F(DeadlineStateTest, SaveIsRefusedWithATextForWhatCannotBeStored) {
  // A zone the database does not know.
  DeadlineDialogState zone = open({{"deadline", "2026-03-04T09:00"}, {"tz", "Mars/Olympus"}});
  ASSERT_TRUE(zone.saveRefusal());
  EXPECT_TRUE(zone.saveRefusal()->contains("Mars/Olympus"));
  zone.setTimeZone("Europe/Paris");
  EXPECT_FALSE(zone.saveRefusal());
  // The refusal is worked out from the current state on each call, so it comes back with the bad
  // zone and goes again once the event is all-day.
  zone.setTimeZone("Mars/Olympus");
  zone._toggleAllDay(true);  // an all-day event is saved without a zone
  EXPECT_FALSE(zone.saveRefusal());

  // A repeat whose end lies before its first date.
  DeadlineDialogState never = open({{"deadline", "2026-03-04T09:00"}});
  // The rule ends on 1 March, before the start on the 4th, so no Monday is left for it.
  never._applyCustom("RRULE:FREQ=WEEKLY;BYDAY=MO;UNTIL=20260301");
  ASSERT_TRUE(never.saveRefusal());
  EXPECT_TRUE(never.saveRefusal()->startsWith("This repeat never happens"));
  EXPECT_FALSE(never.canSave());

  // A notification before 1970.
  DeadlineDialogState early = open({{"deadline", "1970-01-01T01:05"}, {"reminder", "10"}});
  ASSERT_TRUE(early.saveRefusal());
  EXPECT_TRUE(early.saveRefusal()->contains("1970"));
  // Five minutes before is 0:00 UTC on 1 January 1970, exactly the epoch, which is still allowed.
  // The new reminder goes behind the old one, so index 0 below is the 10.
  early.addReminder({5, false});
  early.removeReminder(0);
  EXPECT_FALSE(early.saveRefusal());
}

TEST_F(DeadlineStateTest, GuestsAreAddressesAndABadOneKeepsTheDialogOpen) {
  connected = true;
  DeadlineDialogState s = open({{"deadline", "2026-03-04T09:00"}});
  // Semicolon, comma and space all separate addresses, the trailing comma adds no empty guest, and
  // the address is put in lower case. The text becomes guests only when prepareSave runs.
  s._guestText = "Ann@Example.com; bob@example.com,";
  EXPECT_TRUE(s.prepareSave());
  ASSERT_EQ(s._gx.guests.size(), 2);
  EXPECT_EQ(s._gx.guests[0].email, "ann@example.com");
  // One bad entry refuses the whole text: the valid address beside it is not added either, so the
  // count stays at two.
  s._guestText = "carol@example.com not-an-address";
  EXPECT_FALSE(s.prepareSave());
  EXPECT_TRUE(s._guestError);
  EXPECT_EQ(s._gx.guests.size(), 2);
}

TEST_F(DeadlineStateTest, TheCalendarRowsDotTakesTheKindsColour) {
  connected = true;
  // why is printed on failure, since a bare colour number would not tell which row went wrong.
  struct Case {
    QHash<QString, QString> fields;
    QRgb rgb;
    const char* why;
  };
  const QString basil = GcalExtras::defaults().copyWith({.color = QString("10")}).encode();
  const QString unknown = GcalExtras::defaults().copyWith({.color = QString("99")}).encode();
  // Each row names its type, because a list of bare braces gives the loop nothing to deduce an
  // element type from.
  for (const Case& row :
       {Case{{{"deadline", "2026-03-04T09:00"}}, 0x7986CB, "an event without its own colour"},
        Case{{{"deadline", "2026-03-04T09:00"}, {"gcalX", basil}}, 0x0B8043, "Basil"},
        Case{{{"deadline", "2026-03-04T09:00"}, {"gcalX", unknown}}, 0x7986CB, "an id the palette lacks"},
        Case{{{"gkind", "bday"}, {"gcalX", basil}}, 0x33B679, "birthdays keep theirs"}}) {
    const DeadlineDialogState s = open(row.fields);
    // QColor::rgb sets the alpha byte to FF; the mask removes it so that the plain six-digit
    // values can be compared.
    EXPECT_EQ(s.calendarColor().rgb() & 0xFFFFFF, row.rgb) << row.why;
  }
}

TEST_F(DeadlineStateTest, TheGuestsCountAndWhoOrganizes) {
  connected = true;
  // The third guest has no answer and so is counted among the guests but not among those going.
  const QList<GcalGuest> three{GcalGuest{"a@x.org", false, "accepted"},
                               GcalGuest{"b@x.org", false, "accepted"}, GcalGuest{"c@x.org"}};
  // Encodes the changed extras and opens a dialog from them, so each check also passes through
  // storing and reading back.
  const auto with = [&](const GcalExtras::Changes& changes) {
    return open(
        {{"deadline", "2026-03-04T09:00"}, {"gcalX", GcalExtras::defaults().copyWith(changes).encode()}});
  };
  EXPECT_EQ(with({}).guestCountLine(), "");
  EXPECT_EQ(with({.guests = QList<GcalGuest>{GcalGuest{"a@x.org"}}}).guestCountLine(), "1 guest");
  EXPECT_EQ(with({.guests = three}).guestCountLine(), "3 guests · 2 going");
  EXPECT_EQ(with({.guests = three, .org = QString("me@example.com")}).organizerNote(), "")
      << "organized here";
  EXPECT_EQ(with({.org = QString("boss@x.org")}).organizerNote(), "") << "nothing only the organizer runs";
  // The note needs both another organiser and something that organiser runs, here the video call.
  EXPECT_EQ(with({.meet = true, .org = QString("boss@x.org")}).organizerNote(),
            "Invitations and the video call are run from boss@x.org's Google Calendar.");
  DeadlineDialogState s = with({.guests = three});
  s.toggleGuestOptional(2);
  EXPECT_TRUE(s._gx.guests[2].optional);
  s.toggleGuestOptional(2);
  EXPECT_FALSE(s._gx.guests[2].optional);
  s.removeGuest(0);
  // Only two guests are left, so index 7 is out of range and has to be ignored.
  s.removeGuest(7);
  ASSERT_EQ(s._gx.guests.size(), 2);
  EXPECT_EQ(s._gx.guests[0].email, "b@x.org");
}

TEST_F(DeadlineStateTest, BirthdayChipAndNote) {
  clock.setWallMs(QDateTime(QDate(2025, 3, 1), QTime(12, 0)).toMSecsSinceEpoch());
  DeadlineDialogState s = open({{"gkind", "bday"}});
  s._bday = QDate(1990, 6, 12);
  EXPECT_EQ(s.birthdayChip(), "June 12, 1990");
  // 2025 - 1990 = 35. The date goes without a year as long as it falls in the current one.
  EXPECT_EQ(s.birthdayNote(), "Turns 35 on Thu, 12 Jun · every year");
  // One day after the birthday, on the same open dialog: the note reads the clock on each call, so
  // it moves on to 2026, now with the year and an age of 36.
  clock.setWallMs(QDateTime(QDate(2025, 6, 13), QTime(12, 0)).toMSecsSinceEpoch());
  EXPECT_EQ(s.birthdayNote(), "Turns 36 on Fri, 12 Jun 2026 · every year");
  // Born in the clock's current year: the chip drops the year and the note gives no age. The day
  // itself still counts as the next occurrence.
  s._bday = QDate(2025, 6, 13);
  EXPECT_EQ(s.birthdayChip(), "June 13");
  EXPECT_EQ(s.birthdayNote(), "Every year · next on Fri, 13 Jun");
}

// Names are trimmed before they are counted, so Office is used twice and passes Gym, which comes
// first in the input. Tasks with a missing or empty location add nothing.
TEST_F(DeadlineStateTest, KnownLocationsMostUsedFirst) {
  EXPECT_EQ(DeadlineDialogState::rankLocations({{{"location", "Gym"}},
                                                {{"location", " Office "}},
                                                {},
                                                {{"location", "Office"}},
                                                {{"location", ""}}}),
            QStringList({"Office", "Gym"}));
}

TEST(DeadlineSubDialogs, CustomRecurrenceOpensFromTheRuleAndBuildsItBack) {
  // A fifth Tuesday, which many months lack. The editor therefore offers the day of the month or
  // the last Tuesday, but no numbered one.
  const QDateTime fifthTuesday(QDate(2026, 3, 31), QTime(9, 0));
  CustomRecurrenceState monthly("RRULE:FREQ=MONTHLY;BYDAY=2TU;COUNT=4", fifthTuesday);
  EXPECT_EQ(monthly._monthly, "nth");
  EXPECT_EQ(monthly._ends, "after");
  EXPECT_EQ(monthly._count, 4);
  QStringList values;
  for (const auto& item : monthly.monthlyItems()) values.push_back(item.first);
  EXPECT_EQ(values, QStringList({"day", "last"}));
  // The rule's second Tuesday does not match the start, so it is written back as the last one,
  // -1TU, while the count of 4 is kept.
  EXPECT_EQ(monthly.done(), "RRULE:FREQ=MONTHLY;BYDAY=-1TU;COUNT=4");

  CustomRecurrenceState weekly("", QDateTime(QDate(2026, 3, 2), QTime(9, 0)));
  // The proposed end lies three months after the start.
  EXPECT_EQ(weekly._until, QDate(2026, 6, 2));
  EXPECT_EQ(weekly._count, 13);
  // 2 March is a Monday and the only day chosen. Switching it off is ignored, so a weekly rule is
  // never left without a day.
  weekly.toggleWeekday(1);
  EXPECT_EQ(weekly._weekdays, QSet<int>{1});
  weekly.toggleWeekday(4);
  // The interval is held between 1 and 99: 0 becomes 1 and 120 becomes 99.
  weekly.setInterval(0);
  EXPECT_EQ(weekly._interval, 1);
  weekly.setInterval(120);
  EXPECT_EQ(weekly._interval, 99);
  weekly.setInterval(1);
  weekly.setCount(1);
  EXPECT_EQ(weekly.countWord(), "occurrence");
  weekly._ends = "never";
  // An interval of 1 and an end of never are the defaults of a rule and are not written out; the
  // count set above is dropped as well.
  EXPECT_EQ(weekly.done(), "RRULE:FREQ=WEEKLY;BYDAY=MO,TH");
  EXPECT_EQ(weekly.unitItems()[1].second, "week");

  // Three months on from 30 November runs over into March.
  EXPECT_EQ(CustomRecurrenceState("", QDateTime(QDate(2025, 11, 30), QTime(9, 0)))._until, QDate(2026, 3, 2));
}

TEST(DeadlineSubDialogs, CustomReminderAmountsAndLimit) {
  struct Case {
    std::optional<ReminderSpec> initial;
    bool allDay;
    const char* amount;
    const char* unit;
    int atMinute;
  };
  // A timed reminder opens in the largest unit that fits evenly: 120 minutes are 2 hours, but 90
  // stay minutes. An all-day one is split into whole days and a time of day: 420 before midnight
  // is 1 day before at 1440 - 420 = 1020, which is 17:00.
  const Case opened[] = {
      {std::nullopt, false, "10", "minutes", 540},
      {std::nullopt, true, "1", "days", 540},
      {ReminderSpec{120, false}, false, "2", "hours", 540},
      {ReminderSpec{90, false}, false, "90", "minutes", 540},
      {ReminderSpec{2880, false}, false, "2", "days", 540},
      {ReminderSpec{20160, false}, false, "2", "weeks", 540},
      {ReminderSpec{0, false}, false, "0", "minutes", 540},
      {ReminderSpec{420, false}, true, "1", "days", 1020},
      {ReminderSpec{9540, false}, true, "1", "weeks", 540},
      {ReminderSpec{-540, false}, true, "0", "days", 540},
  };
  for (const Case& c : opened) {
    const CustomReminderState s(c.initial, c.allDay, false);
    EXPECT_EQ(s._amount, c.amount);
    EXPECT_EQ(s._unit, c.unit);
    EXPECT_EQ(s._atMinute, c.atMinute);
  }
  CustomReminderState allDay(std::nullopt, true, true);
  // Zero days before at 9:00 is nine hours after midnight, so the result is negative: 0 * 1440 -
  // 540.
  allDay._amount = "0";
  EXPECT_EQ(allDay._result(), (ReminderSpec{-540, false}));
  EXPECT_EQ(allDay.unitText(0), "Days before");
  CustomReminderState timed(std::nullopt, false, true);
  timed._unit = "weeks";
  // 4 * 10080 = 40320 minutes, exactly the limit and still accepted.
  timed._amount = "4";
  timed._email = true;
  EXPECT_EQ(timed._result(), (ReminderSpec{40320, true}));
  timed._unit = "hours";
  // 673 hours are 40380 minutes, one hour over the limit.
  timed._amount = "673";
  EXPECT_FALSE(timed._result());
  EXPECT_EQ(timed.error(), "Up to 4 weeks before");
  // An empty amount gives no result but no error text either, so nobody is scolded while still
  // typing.
  timed._amount = "";
  EXPECT_EQ(timed.error(), "");
  EXPECT_FALSE(timed._result());
  // With the last argument false there is no e-mail choice, so the flag is dropped even though the
  // reminder came in with it.
  CustomReminderState noChoice(ReminderSpec{10, true}, false, false);
  EXPECT_EQ(noChoice._result(), (ReminderSpec{10, false}));
}

TEST(DeadlineSubDialogs, TimeZoneSearch) {
  const QStringList zones = time_zones::allTimeZones();
  ASSERT_TRUE(zones.contains("America/New_York"));
  for (const QString& zone : zones) {
    EXPECT_TRUE(zone.contains('/')) << zone.toStdString();
    EXPECT_FALSE(zone.startsWith("Etc/")) << zone.toStdString();
  }
  // Upper and lower case, an underscore for the space, and spaces around the text must all find
  // the same zone.
  for (const char* query : {"new york", "NEW YORK", "new_york", " New York "}) {
    const QList<time_zone_list::Row> rows = time_zone_list::rows(zones, query, "");
    ASSERT_FALSE(rows.isEmpty()) << query;
    EXPECT_TRUE(std::ranges::any_of(rows, [](const auto& r) { return r.value == "America/New_York"; }))
        << query;
    // The row for the device's own zone appears only when the search is empty.
    EXPECT_NE(rows.front().title, "Device time zone");
  }
  const QList<time_zone_list::Row> all = time_zone_list::rows(zones, "", "Asia/Kolkata");
  // At most 200 zones are listed, plus the device row in front.
  ASSERT_EQ(all.size(), std::min<qsizetype>(zones.size(), 200) + 1);
  EXPECT_EQ(all.front().title, "Device time zone");
  EXPECT_FALSE(all.front().current);
  const QList<time_zone_list::Row> a = time_zone_list::rows(zones, "a", "");
  // More than 200 names contain an a, so this shows the limit on a search, where no device row is
  // added.
  EXPECT_EQ(a.size(), 200);
  EXPECT_TRUE(std::ranges::is_sorted(a, {}, &time_zone_list::Row::value));
  const QList<time_zone_list::Row> kolkata = time_zone_list::rows(zones, "kolkata", "Asia/Kolkata");
  ASSERT_EQ(kolkata.size(), 1);
  EXPECT_TRUE(kolkata.front().current);
  EXPECT_EQ(kolkata.front().subtitle, "Asia/Kolkata");
  // An empty zone stands for device time, so the first row is the one marked as current.
  EXPECT_EQ(time_zone_list::rows(zones, "", "").front().current, true);
}
