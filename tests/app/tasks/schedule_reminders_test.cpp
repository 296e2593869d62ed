// The "reminder" field and the labels of reminders.
#include <gtest/gtest.h>

#include "platform/prefs_io.h"
#include "qt_printers.h"
#include "tasks/schedule.h"
#include "tasks/schedule_format.h"

namespace {

// Joins the tokens in list order, so one string comparison checks sorting, dropped duplicates and
// the e-mail mark at once. An empty list gives an empty string.
QString tokens(const QList<ReminderSpec>& reminders) {
  QStringList out;
  for (const ReminderSpec& r : reminders) out.push_back(r.token());
  return out.join(u',');
}

TEST(ReminderField, Reading) {
  struct Row {
    const char* field;
    const char* tokens;
    bool explicitNone;
  };
  // The list comes out sorted by minutes, a pop-up before an e-mail of the same minute, without
  // duplicates. A bad entry is dropped alone: in "e,x5,1.5,,15" the first four fail and 15 stays.
  const Row rows[] = {
      {"", "", false},
      {"P15, 15", "15", false},  // "p" marks a pop-up too
      {"e15,15", "15,e15", false},
      {"-", "", true},
      {"  -  ", "", true},
      {"e,x5,1.5,,15", "15", false},
      {"1440,E60,0,-540,60", "-540,0,60,e60,1440", false},
      {"-,30", "30", false},  // only the whole field "-" is explicit none
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.field);
    EXPECT_EQ(tokens(schedule::parseReminders(QString::fromUtf8(row.field))), row.tokens);
    EXPECT_EQ(schedule::remindersExplicitNone(QString::fromUtf8(row.field)), row.explicitNone);
  }
  // A missing field gives no reminders but is not an explicit none; only "-" says that.
  EXPECT_TRUE(schedule::parseReminders(std::nullopt).isEmpty());
  EXPECT_FALSE(schedule::remindersExplicitNone(std::nullopt));
}

TEST(ReminderField, Writing) {
  // The flag matters only while the list is empty. The last case below passes true with four
  // reminders and still gets a plain list.
  EXPECT_EQ(schedule::formatReminders({}, true), "-");
  EXPECT_EQ(schedule::formatReminders({}, false), "");
  EXPECT_EQ(schedule::formatReminders({{30, true}, {15, false}, {15, false}}, false), "15,e30");
  EXPECT_EQ(schedule::formatReminders({{15, true}, {1440, false}, {15, false}, {0, false}}, true),
            "0,15,e15,1440");
}

TEST(ReminderSpecValue, EqualityAndHashCoverBothMembers) {
  // Equality that ignored the e-mail flag would leave one element here, and a set that kept the
  // repeated pair would hold three.
  const QSet<ReminderSpec> set{{15, false}, {15, true}, {15, false}};
  EXPECT_EQ(set.size(), 2);
  EXPECT_NE((ReminderSpec{15, false}), (ReminderSpec{15, true}));
  EXPECT_EQ((ReminderSpec{15, true}).token(), "e15");
  EXPECT_EQ((ReminderSpec{-540, false}).token(), "-540");
}

class ReminderLabelTest : public ::testing::Test {
 protected:
  // The labels contain clock times, so the 24-hour setting is fixed before each test and reset
  // after it; otherwise the 12-hour test would leak into the next one.
  ReminderLabelTest() { Prefs::is24Hour().set(true); }
  ~ReminderLabelTest() override { Prefs::resetForTests(); }
};

TEST_F(ReminderLabelTest, AllDay) {
  struct Row {
    int minutes;
    bool email;
    const char* label;
  };
  // Minutes count back from midnight at the start of the day, and negative ones lie after it. 900
  // leaves 1440 - 900 = 540 minutes of the day before, so 09:00. 19620 is 14 * 1440 - 540, so two
  // weeks before at 09:00.
  const Row rows[] = {
      {0, false, "On the day at 00:00"},
      {-540, false, "On the day at 09:00"},
      {900, false, "1 day before at 09:00"},
      {360, false, "1 day before at 18:00"},
      {10080, false, "1 week before at 00:00"},
      {19620, false, "2 weeks before at 09:00"},
      {2880, true, "2 days before at 00:00 · email"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.minutes);
    EXPECT_EQ(schedule_format::reminderLabel({row.minutes, row.email}, true), row.label);
  }
  // The short form differs only in the e-mail mark.
  EXPECT_EQ(schedule_format::reminderLabel({900, true}, true, true), "1 day before at 09:00 ✉");
}

TEST_F(ReminderLabelTest, AllDayFollowsThe12HourClock) {
  // Replaces the value set by the fixture. Midnight must read 12:00 AM, not 0:00.
  Prefs::is24Hour().set(false);
  EXPECT_EQ(schedule_format::reminderLabel({-540, false}, true), "On the day at 9:00 AM");
  EXPECT_EQ(schedule_format::reminderLabel({0, false}, true), "On the day at 12:00 AM");
  EXPECT_EQ(schedule_format::reminderLabel({360, false}, true), "1 day before at 6:00 PM");
}

TEST_F(ReminderLabelTest, Timed) {
  struct Row {
    int minutes;
    bool email;
    const char* label;
    const char* shortLabel;
  };
  // A larger unit is used only when it divides evenly: 120 becomes 2 hours, but 90 stays in
  // minutes. 10080 is 7 * 1440, one week. The short form leaves "day" unabbreviated.
  const Row rows[] = {
      {0, false, "At time of event", "At start"},
      {0, true, "At time of event · email", "At start ✉"},
      {1, false, "1 minute before", "1 min before"},
      {30, false, "30 minutes before", "30 min before"},
      {60, false, "1 hour before", "1 hr before"},
      {90, false, "90 minutes before", "90 min before"},
      {120, false, "2 hours before", "2 hr before"},
      {1440, true, "1 day before · email", "1 day before ✉"},
      {2880, false, "2 days before", "2 days before"},
      {10080, false, "1 week before", "1 wk before"},
      {20160, false, "2 weeks before", "2 wks before"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.minutes);
    EXPECT_EQ(schedule_format::reminderLabel({row.minutes, row.email}, false), row.label);
    EXPECT_EQ(schedule_format::reminderLabel({row.minutes, row.email}, false, true), row.shortLabel);
  }
}

TEST_F(ReminderLabelTest, Summary) {
  // The summary is the short label of the first reminder after sorting, plus the number of the
  // others. For "900,-540" the first is therefore -540.
  EXPECT_EQ(schedule_format::remindersSummary(QStringLiteral("15,60,e1440"), false), "15 min before +2");
  EXPECT_EQ(schedule_format::remindersSummary(QStringLiteral("e1440"), false), "1 day before ✉");
  EXPECT_EQ(schedule_format::remindersSummary(QStringLiteral("900,-540"), true), "On the day at 09:00 +1");
  // An explicit none and a missing field look the same here, so the summary cannot tell them
  // apart.
  EXPECT_EQ(schedule_format::remindersSummary(QStringLiteral("-"), false), "");
  EXPECT_EQ(schedule_format::remindersSummary(std::nullopt, false), "");
}

}  // namespace
