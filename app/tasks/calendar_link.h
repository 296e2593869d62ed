#pragma once
// Whether a task mirrors to the calendar.
#include <QtCore/QString>
#include <optional>

namespace calendar_link {

// The task's own switch ("1" on, anything else off) when it has one, else the list's.
bool taskLinkEnabled(const std::optional<QString>& gcalOn, bool listDefault);

}  // namespace calendar_link
