// The fields the schedule dialog hands back, for events, birthdays and Remove
// date, as one table: the stored fields, the edits made in the dialog, and the
// fields expected in the result.
#include <functional>

#include "deadline_test.h"
#include "qt_printers.h"

namespace {

using Fields = QHash<QString, QString>;
using Edit = std::function<void(DeadlineDialogState&)>;

// One row of the table. Rows are filled by position, so a new member belongs at the end with a
// default, or the existing rows shift. expect is a partial list: a key left out of it is not
// checked, while a key in absent must be missing from the result altogether, which differs from
// being there with an empty value.
struct ResultCase {
  const char* name;
  Fields stored;
  Edit edit;
  Fields expect;
  // Copied to the fixture's connected before the dialog opens; a row that leaves it out runs
  // unlinked.
  bool linked = false;
  // Passed on to _result: true asks for the fields of Remove date, false for those of a normal
  // save.
  bool clear = false;
  QStringList absent = {};
  std::optional<GcalExtras> extras = std::nullopt;  // compared parsed, not as text
};

// Month and year default to March 2026, the month of both clock changes the zone rows depend on,
// so day(8) is the night of New York's change and day(29) that of Berlin's.
QDate day(int d, int m = 3, int y = 2026) { return QDate(y, m, d); }

// Builds an edit that chooses the zone first and then sets the start, so date and time are meant
// as wall clock in that zone: 9:00 on 6 March in New York is stored as 15:00. The closure copies
// the pointer and not the text, and it lives on in the static table, so zone has to be a string
// literal.
Edit timedIn(const char* zone, QDate date, QTime time) {
  return [=](DeadlineDialogState& s) {
    s.setTimeZone(QString::fromLatin1(zone));
    s._setStart(date, time);
  };
}

// The default extras with a single guest and no organiser set. The linked row expects the account
// to be filled in as organiser, the unlinked row expects exactly this value back.
GcalExtras withGuest() {
  return GcalExtras::defaults().copyWith(
      {.guests = QList<GcalGuest>{GcalGuest{QStringLiteral("ann@example.com")}}});
}

// For rows that open and save without touching anything. It has to be a real callable: the test
// calls edit for each row, and an empty std::function would throw there.
const Edit kNothing = [](DeadlineDialogState&) {};

// The table is built on the first call and kept for the rest of the run. Expected times are device
// time, which is Berlin: New York is six hours behind while both are on the same side of their
// changes and five between 8 and 29 March. Lengths are minutes, and an all-day length counts both
// its first and last day. A stored deadline may be short, such as 2026-03-04T09:00, while one the
// dialog writes anew carries seconds and milliseconds.
const QList<ResultCase>& cases() {
  static const QList<ResultCase> list = {
      // ---- times ----
      {"no schedule, saved unchanged: the next whole hour",
       {},
       kNothing,
       {{"deadline", "2026-03-02T11:00:00.000"}, {"allDay", ""}, {"dur", ""}, {"tz", ""}, {"gkind", ""}}},
      {"all-day from the 3rd to the 5th",
       {},
       [](DeadlineDialogState& s) {
         s._toggleAllDay(true);
         // The 9:00 leaves no trace in the result: an all-day deadline is written as midnight of
         // its date.
         s._setStart(day(3), QTime(9, 0));
         // The end is switched on before its date is set, because without an end _end() is simply
         // the start.
         s._setHasEnd(true);
         // The end date is the last day included: the 3rd, 4th and 5th are three days, 3 * 1440 =
         // 4320 minutes.
         s._setEndDate(day(5));
       },
       {{"deadline", "2026-03-03T00:00:00.000"}, {"allDay", "1"}, {"dur", "4320"}, {"tz", ""}}},
      {"one-day all-day event has no length",
       {{"deadline", "2026-03-03"}, {"allDay", "1"}},
       kNothing,
       {{"deadline", "2026-03-03T00:00:00.000"}, {"allDay", "1"}, {"dur", ""}}},
      {"timed, end at its start: no length",
       {{"deadline", "2026-03-04T09:00"}, {"dur", "45"}},
       [](DeadlineDialogState& s) { s._setEndTime(QTime(9, 0)); },
       {{"deadline", "2026-03-04T09:00:00.000"}, {"dur", ""}}},
      {"timed, a stored length of 0 is written again",
       {{"deadline", "2026-03-04T09:00"}, {"dur", "0"}},
       kNothing,
       {{"dur", "0"}}},
      {"timed 90 minutes",
       {{"deadline", "2026-03-04T09:00"}, {"dur", "90"}},
       kNothing,
       {{"deadline", "2026-03-04T09:00:00.000"}, {"dur", "90"}}},
      // ---- zones, with the daylight-saving changes of New York (8 March) and Berlin (29 March) ----
      {"9:00 in New York, both on winter time: six hours behind",
       {},
       timedIn("America/New_York", day(6), QTime(9, 0)),
       {{"deadline", "2026-03-06T15:00:00.000"}, {"tz", "America/New_York"}}},
      {"9:00 in New York after its change, Berlin not yet: five hours",
       {},
       timedIn("America/New_York", day(9), QTime(9, 0)),
       {{"deadline", "2026-03-09T14:00:00.000"}, {"tz", "America/New_York"}}},
      {"9:00 in New York after both changes: six hours again",
       {},
       timedIn("America/New_York", day(30), QTime(9, 0)),
       {{"deadline", "2026-03-30T15:00:00.000"}, {"tz", "America/New_York"}}},
      {"a range across Berlin's change keeps its real length",
       {},
       [](DeadlineDialogState& s) {
         // From here on the times are New York wall clock. 18:00 on the 28th is 22:00 UTC, which
         // is 23:00 in Berlin, still on winter time.
         s.setTimeZone("America/New_York");
         s._setStart(day(28), QTime(18, 0));
         // Proposes an end one hour after the start; the next two calls move it to 6:00 on the
         // following day.
         s._setHasEnd(true);
         s._setEndDate(day(29));
         // 6:00 in New York is 10:00 UTC, or 12:00 in Berlin, now on summer time. Berlin's clocks
         // show 13 hours between 23:00 and 12:00, but only 12 pass, so the length has to be 720
         // and not 780.
         s._setEndTime(QTime(6, 0));
       },
       {{"deadline", "2026-03-28T23:00:00.000"}, {"dur", "720"}, {"tz", "America/New_York"}}},
      // A time the change skips is read with the offset before the change.
      {"2:30 in New York on the night of its change does not exist: 3:30 summer time",
       {},
       timedIn("America/New_York", day(8), QTime(2, 30)),
       {{"deadline", "2026-03-08T08:30:00.000"}, {"tz", "America/New_York"}}},
      {"2:30 in Berlin on the night of its change does not exist: 3:30 summer time",
       {},
       [](DeadlineDialogState& s) { s._setStart(day(29), QTime(2, 30)); },
       {{"deadline", "2026-03-29T03:30:00.000"}, {"tz", ""}}},
      {"half-hour zone: 9:00 in Kolkata",
       {},
       timedIn("Asia/Kolkata", day(6), QTime(9, 0)),
       {{"deadline", "2026-03-06T04:30:00.000"}, {"tz", "Asia/Kolkata"}}},
      {"the New York event made all-day: midnight of its date, no zone",
       {},
       [](DeadlineDialogState& s) {
         // Calls the edit that timedIn returns at once, so the event stands at 15:00 device time
         // with a zone before it is made all-day. The date kept is the one in New York, and the
         // zone is emptied.
         timedIn("America/New_York", day(6), QTime(9, 0))(s);
         s._toggleAllDay(true);
       },
       {{"deadline", "2026-03-06T00:00:00.000"}, {"allDay", "1"}, {"tz", ""}}},
      {"a stored zone reads back to the same fields",
       {{"deadline", "2026-03-09T14:00"}, {"dur", "30"}, {"tz", "America/New_York"}},
       kNothing,
       {{"deadline", "2026-03-09T14:00:00.000"}, {"dur", "30"}, {"tz", "America/New_York"}}},
      // ---- series ----
      {"only the time of a weekly task: series day kept, time moved, marks retimed",
       {{"deadline", "2026-03-02T09:00"},
        {"repeat", "weekly"},
        {"rstart", "2026-02-23T09:00"},
        {"rexc", "{\"2026-02-23T09:00\":\"\"}"},
        {"rdone", "[\"2026-02-23T09:00\"]"}},
       [](DeadlineDialogState& s) { s._setStart(day(2), QTime(10, 15)); },
       {{"deadline", "2026-03-02T10:15:00.000"},
        {"repeat", "weekly"},
        {"rstart", "2026-02-23T10:15:00.000"},
        {"rexc", ""},
        {"rdone", "[\"2026-02-23T10:15\"]"}}},
      {"another start day of a weekly task starts a new series",
       {{"deadline", "2026-03-02T09:00"},
        {"repeat", "weekly"},
        {"rstart", "2026-02-23T09:00"},
        {"rexc", "x"},
        {"rdone", "[\"2026-02-23T09:00\"]"}},
       [](DeadlineDialogState& s) { s._setStart(day(3), QTime(9, 0)); },
       {{"deadline", "2026-03-03T09:00:00.000"},
        {"rstart", "2026-03-03T09:00:00.000"},
        {"rexc", ""},
        {"rdone", ""}}},
      {"another rule starts a new series",
       {{"deadline", "2026-03-02T09:00"},
        {"repeat", "weekly"},
        {"rstart", "2026-02-23T09:00"},
        {"rdone", "[\"x\"]"}},
       [](DeadlineDialogState& s) { s._pickRepeatPreset("daily"); },
       {{"repeat", "daily"}, {"rstart", "2026-03-02T09:00:00.000"}, {"rdone", ""}}},
      {"unchanged repeating all-day task keeps its series fields",
       {{"deadline", "2026-03-02"},
        {"allDay", "1"},
        {"repeat", "daily"},
        {"rstart", "2026-02-20"},
        {"rexc", "r"},
        {"rdone", "d"}},
       kNothing,
       {{"rstart", "2026-02-20"}, {"rexc", "r"}, {"rdone", "d"}, {"repeat", "daily"}}},
      {"no repeat empties the series fields",
       {{"deadline", "2026-03-02T09:00"},
        {"repeat", "weekly"},
        {"rstart", "2026-02-23T09:00"},
        {"rdone", "[]"}},
       [](DeadlineDialogState& s) { s._pickRepeatPreset("none"); },
       {{"repeat", ""}, {"rstart", ""}, {"rexc", ""}, {"rdone", ""}}},
      // ---- calendar extras ----
      {"linked, timed at opening, made all-day: busy becomes free",
       {{"deadline", "2026-03-04T09:00"}},
       [](DeadlineDialogState& s) { s._toggleAllDay(true); },
       {},
       true,
       false,
       {},
       GcalExtras::defaults().copyWith({.busy = QStringLiteral("free")})},
      {"linked, all-day at opening: busy kept",
       {{"deadline", "2026-03-04"}, {"allDay", "1"}},
       kNothing,
       {{"gcalX", ""}},
       true},
      {"linked with guests and no organiser: the account organises",
       {{"deadline", "2026-03-04T09:00"}, {"gcalX", withGuest().encode()}},
       kNothing,
       {},
       true,
       false,
       {},
       withGuest().copyWith({.org = QStringLiteral("me@example.com")})},
      {"not linked: guests kept as they are",
       {{"deadline", "2026-03-04T09:00"}, {"gcalX", withGuest().encode()}},
       kNothing,
       {{"gcalX", withGuest().encode()}, {"gcalOn", "1"}}},
      {"switched off: gcalOn 0",
       {{"deadline", "2026-03-04T09:00"}},
       [](DeadlineDialogState& s) { s._linkOn = false; },
       {{"gcalOn", "0"}},
       true},
      // ---- reminders ----
      {"not linked: e-mail reminders become pop-ups",
       {{"deadline", "2026-03-04T09:00"}, {"reminder", "e10,10,e30"}},
       kNothing,
       {{"reminder", "10,30"}}},
      {"linked: e-mail reminders kept",
       {{"deadline", "2026-03-04T09:00"}, {"reminder", "e10,10,e30"}},
       kNothing,
       {{"reminder", "10,e10,e30"}},
       true},
      {"explicit none, linked: -",
       {{"deadline", "2026-03-04T09:00"}, {"reminder", "-"}},
       kNothing,
       {{"reminder", "-"}},
       true},
      {"explicit none, not linked: empty",
       {{"deadline", "2026-03-04T09:00"}, {"reminder", "-"}},
       kNothing,
       {{"reminder", ""}}},
      {"location trimmed",
       {{"deadline", "2026-03-04T09:00"}},
       [](DeadlineDialogState& s) { s.setLocation("  Hall 3, Berlin \n"); },
       {{"location", "Hall 3, Berlin"}, {"tdl", ""}}},
      // ---- birthdays ----
      {"unchanged birthday keeps its occurrence and marks",
       {{"deadline", "2026-06-12"},
        {"allDay", "1"},
        {"repeat", "yearly"},
        {"rstart", "1990-06-12"},
        {"gkind", "bday"},
        {"rexc", "a"},
        {"rdone", "b"},
        {"tz", "Europe/Paris"},
        {"tdl", "keep"}},
       kNothing,
       {{"deadline", "2026-06-12"},
        {"rstart", "1990-06-12T00:00:00.000"},
        {"repeat", "yearly"},
        {"allDay", "1"},
        {"dur", ""},
        {"rexc", "a"},
        {"rdone", "b"},
        {"gkind", "bday"},
        {"tdl", "keep"}},
       false,
       false,
       {"tz"}},
      {"another birthday date: next occurrence, marks cleared",
       {{"deadline", "2026-06-12"},
        {"allDay", "1"},
        {"repeat", "yearly"},
        {"rstart", "1990-06-12"},
        {"gkind", "bday"},
        {"rexc", "a"},
        {"rdone", "b"}},
       [](DeadlineDialogState& s) { s._bday = QDate(1990, 2, 13); },
       {{"deadline", "2027-02-13T00:00:00.000"},
        {"rstart", "1990-02-13T00:00:00.000"},
        {"rexc", ""},
        {"rdone", ""}},
       false,
       false,
       {"tz"}},
      {"a birthday on 29 February falls on 28 February in a common year",
       {},
       [](DeadlineDialogState& s) {
         // The kind goes first: for a new birthday the switch copies the start date into _bday and
         // would overwrite a date set earlier.
         s._setKind("bday");
         // The fixture's clock stands on 2 March 2026, so this year's 28 February has passed and
         // the next one is in 2027, a common year. Only the deadline is moved to the 28th; rstart
         // keeps the real date of birth.
         s._bday = QDate(2000, 2, 29);
       },
       {{"deadline", "2027-02-28T00:00:00.000"}, {"rstart", "2000-02-29T00:00:00.000"}, {"gkind", "bday"}},
       false,
       false,
       {"tz"}},
      {"a birthday keeps the stored location, not one typed as an event",
       {{"location", "Home"}},
       [](DeadlineDialogState& s) {
         // Typed while the dialog still shows an event. After the switch the result goes back to
         // the stored Home, so the text typed here must not leak into the birthday.
         s.setLocation("Office");
         s._setKind("bday");
       },
       {{"location", "Home"}}},
      {"birthday reminders become pop-ups",
       {{"gkind", "bday"},
        {"deadline", "2026-06-12"},
        {"allDay", "1"},
        {"rstart", "1990-06-12"},
        {"reminder", "e900"}},
       kNothing,
       {{"reminder", "900"}},
       true},
      // ---- Remove date ----
      {"remove date on an event",
       {{"deadline", "2026-03-04T09:00"},
        {"dur", "30"},
        {"repeat", "daily"},
        {"rstart", "2026-03-01T09:00"},
        {"reminder", "10"},
        {"tz", "America/New_York"},
        {"location", " Park "},
        {"gcalOn", "1"}},
       kNothing,
       {{"deadline", ""},
        {"dur", ""},
        {"allDay", ""},
        {"repeat", ""},
        {"rstart", ""},
        {"rexc", ""},
        {"rdone", ""},
        {"reminder", ""},
        {"tz", ""},
        {"location", "Park"},
        {"gcalOn", "1"},
        {"gkind", ""}},
       false,
       true},
      {"remove date on a birthday keeps its kind",
       {{"deadline", "2026-06-12"},
        {"allDay", "1"},
        {"repeat", "yearly"},
        {"rstart", "1990-06-12"},
        {"gkind", "bday"}},
       kNothing,
       {{"deadline", ""}, {"repeat", ""}, {"rstart", ""}, {"allDay", ""}, {"gkind", "bday"}, {"tz", ""}},
       false,
       true},
  };
  // Returning a reference is fine because the list is static and outlives the callers.
  return list;
}

}  // namespace

// Runs each row through the same steps: set the link, open from the stored fields, apply the edit,
// take the result and compare. _result is called directly, without prepareSave, so a row tests the
// fields handed back and not whether Save would be allowed.
TEST_F(DeadlineStateTest, ResultTable) {
  for (const ResultCase& c : cases()) {
    // Adds the row's name to each failure message inside the loop; without it a failed key could
    // not be matched to its row.
    SCOPED_TRACE(c.name);
    // Set before open, and for each row, so that a linked row does not carry over into the next
    // one.
    connected = c.linked;
    DeadlineDialogState state = open(c.stored);
    c.edit(state);
    const DeadlineResult result = state._result(c.clear);
    const Fields got = fieldsOf(result);
    for (auto it = c.expect.cbegin(); it != c.expect.cend(); ++it) {
      // Checked apart from the value, since QHash::value gives an empty string for a missing key
      // and a row expecting "" would pass without the field being there.
      EXPECT_TRUE(got.contains(it.key())) << it.key().toStdString();
      EXPECT_EQ(got.value(it.key()), it.value()) << it.key().toStdString();
    }
    // A birthday leaves tz out completely, whereas an all-day event writes it empty.
    for (const QString& key : c.absent) EXPECT_FALSE(got.contains(key)) << key.toStdString();
    // Only rows that set extras come here. The linked rows with an empty expect depend on this
    // comparison alone.
    if (c.extras) {
      EXPECT_EQ(GcalExtras::parse(got.value("gcalX")), *c.extras);
    }
  }
}

// Reads the field list itself, because the hash used by the table loses the order. The task is an
// ordinary event, since a birthday's result has no tz.
TEST_F(DeadlineStateTest, ResultKeysInOrder) {
  DeadlineDialogState state = open({{"deadline", "2026-03-04T09:00"}});
  QStringList keys;
  for (const auto& field : state._result(false).fields) keys.push_back(field.first);
  EXPECT_EQ(keys, QStringList({"deadline", "dur", "allDay", "repeat", "rstart", "rexc", "rdone", "reminder",
                               "location", "gkind", "tdl", "gcalOn", "gcalX", "tz"}));
}

TEST_F(DeadlineStateTest, DemoDocumentWritesTheCalendarSwitchBackUnchanged) {
  // The three forms the stored flag can take here: missing in effect, off and on. An empty flag
  // must not turn into 0 or 1.
  for (const QString stored : {"", "0", "1"}) {
    DeadlineDialogState state = open({{"deadline", "2026-03-04T09:00"}, {"gcalOn", stored}}, false);
    // Flipped from whatever opening made of the flag, so the unchanged result cannot come from an
    // untouched switch.
    state._linkOn = !state._linkOn;
    EXPECT_EQ(state._result(false).gcalFlag(), stored);
  }
}

// Counterpart of the common-year row in the table: the move to 28 February must happen only when
// the year of the occurrence has no 29th.
TEST_F(DeadlineStateTest, ALeapDayBirthdayIsOnTheLeapDayWhenTheNextYearHasOne) {
  // On 1 March 2027 that year's 28 February is over, so the next occurrence falls in 2028, a leap
  // year.
  clock.setWallMs(QDateTime(QDate(2027, 3, 1), QTime(10, 30)).toMSecsSinceEpoch());
  DeadlineDialogState state = open({});
  // Again before _bday, because the switch fills _bday from the start date.
  state._setKind("bday");
  state._bday = QDate(2000, 2, 29);
  const Fields got = fieldsOf(state._result(false));
  EXPECT_EQ(got.value("deadline"), "2028-02-29T00:00:00.000");
  EXPECT_EQ(got.value("rstart"), "2000-02-29T00:00:00.000");
  EXPECT_EQ(got.value("repeat"), "yearly");
}
