// The switches a list's settings hold, each with its default when absent or of another kind.
#include "screens/tasklist/model/list_view_settings.h"

#include <gtest/gtest.h>

namespace {

TEST(ListViewSettings, SwitchesComeFromTheSettingsOrTheirDefaults) {
  struct Case {
    const char* settings;
    bool completed, dates, calendar;
  };
  const Case cases[] = {
      {"{}", true, true, false},
      {R"({"showCompleted": false, "showCompletedDate": false, "gcalSync": true})", false, false, true},
      {R"({"showCompleted": 0, "showCompletedDate": "false", "gcalSync": "true"})", true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings);
    const std::optional<stored_json::Value> parsed = stored_json::parse(QString::fromUtf8(c.settings));
    ASSERT_TRUE(parsed && parsed->asObject());
    ListViewSettings view;
    // What was set before the read does not stay.
    view.setShowCompleted(!c.completed);
    view.setShowCompletedDate(!c.dates);
    view.setCalendarSync(!c.calendar);
    view.readSwitches(*parsed->asObject());
    EXPECT_EQ(view.showCompleted(), c.completed);
    EXPECT_EQ(view.showCompletedDate(), c.dates);
    EXPECT_EQ(view.calendarSync(), c.calendar);
  }
}

}  // namespace
