#pragma once
// The English texts of schedules: reminder labels and summaries.
#include <QtCore/QString>
#include <optional>

#include "schedule.h"

namespace schedule_format {

// "1 hour before", "On the day at 09:00", "30 min before ✉" (short form).
QString reminderLabel(const ReminderSpec& reminder, bool allDay, bool isShort = false);
// The short label of the first reminder of a field, with " +" and the number
// of the others; empty when the field has none.
QString remindersSummary(const std::optional<QString>& field, bool allDay);
// The word without its last letter when n is 1.
QString _unit(int n, const QString& plural);

}  // namespace schedule_format
