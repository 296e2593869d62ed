#pragma once
// The English texts of schedules: reminder labels and summaries, schedule,
// duration and day labels.
#include <QtCore/QString>
#include <optional>

#include "tasks/schedule.h"

namespace schedule_format {

// "1 hour before", "On the day at 09:00", "30 min before ✉" (short form).
QString reminderLabel(const ReminderSpec& reminder, bool allDay, bool isShort = false);
// The short label of the first reminder of a field, with " +" and the number
// of the others; empty when the field has none.
QString remindersSummary(const std::optional<QString>& field, bool allDay);
// The word without its last letter when n is 1.
QString _unit(int n, const QString& plural);

// "Mon 3 Mar 09:00 – 10:30", "Mon 3 – Wed 5 Mar", "Fri 28 Feb – Sun 2 Mar".
QString scheduleLabel(const TaskSchedule& schedule);
// "45 min", "1 hr 30 min", "1 day 2 hr"; all-day "2 days".
QString durationLabel(int minutes, bool allDay = false);
// "Mon 3 Jan".
QString fmtDayShort(const QDateTime& date);
// "Mon, 3 Jan", with the year when it is not the current one.
QString fmtDayLong(const QDateTime& date);

}  // namespace schedule_format
