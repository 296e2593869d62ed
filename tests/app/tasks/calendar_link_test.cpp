// Whether a task mirrors to the calendar: its own switch, else the list's.
#include "tasks/calendar_link.h"

#include <gtest/gtest.h>

namespace {

TEST(CalendarLink, TheTaskSwitchWinsOverTheList) {
  struct Case {
    std::optional<QString> gcalOn;
    bool listDefault;
    bool linked;
  };
  const Case cases[] = {
      {QStringLiteral("1"), false, true},
      {QStringLiteral("0"), true, false},
      {QString(), true, true},
      {std::nullopt, false, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(calendar_link::taskLinkEnabled(c.gcalOn, c.listDefault), c.linked)
        << c.gcalOn.value_or(QStringLiteral("<none>")).toStdString() << " list " << c.listDefault;
}

}  // namespace
