/*
 * Turns reminders, schedules, durations and days into short English labels. Reminder texts split
 * on whether the task is all-day: such reminders are worded as a day and a clock time, timed ones
 * as an amount before the start. The summary of a reminder field parses it and reuses the label of
 * its first entry, and schedule labels are put together from the short day text and the shared
 * clock format. Nothing is stored here; the long day label also depends on the current year.
 */
#include "tasks/schedule_format.h"

#include <QtCore/QTime>

#include "base/clock.h"
#include "tasks/clock_format.h"

namespace schedule_format {

namespace {

constexpr int kMinutesPerDay = 1440;
constexpr int kMinutesPerWeek = 10080;

// Minutes count back from midnight at the start of the day, so a negative value falls on the day
// itself: -540 gives "On the day at 09:00".
QString allDayReminderLabel(const ReminderSpec& reminder) {
  const qint64 minutes = reminder.minutes;
  // Whole days before the day, rounded up: 900 minutes is 09:00 the day before.
  const int daysBefore = minutes > 0 ? int((minutes + kMinutesPerDay - 1) / kMinutesPerDay) : 0;
  // What remains after stepping back whole days is the time of day. At exactly 1440 minutes it is
  // 0, which reads as 00:00 one day before.
  const qint64 ofDay = daysBefore * qint64(kMinutesPerDay) - minutes;
  const QString clock = clock_format::fmtClock(QTime(int(ofDay / 60 % 24), int(ofDay % 60)));
  QString head;
  // Zero is tested first because it would also pass the test for whole weeks.
  if (daysBefore == 0)
    head = QStringLiteral("On the day");
  else if (daysBefore % 7 == 0)
    head = QString::number(daysBefore / 7) + u' ' + _unit(daysBefore / 7, QStringLiteral("weeks")) +
           QStringLiteral(" before");
  else
    head = QString::number(daysBefore) + u' ' + _unit(daysBefore, QStringLiteral("days")) +
           QStringLiteral(" before");
  return head + QStringLiteral(" at ") + clock;
}

QString timedReminderLabel(int minutes, bool isShort) {
  // Zero divides evenly by every unit and would otherwise read as "0 weeks before".
  if (minutes == 0) return isShort ? QStringLiteral("At start") : QStringLiteral("At time of event");
  int amount = minutes;
  QString unit;
  QString shortUnit;
  // Picks the largest unit that divides the amount evenly, so the tests run from weeks down. 10080
  // gives 1 week, 2880 gives 2 days and 120 gives 2 hours, while 90 stays "90 minutes".
  if (minutes % kMinutesPerWeek == 0) {
    amount = minutes / kMinutesPerWeek;
    unit = QStringLiteral("weeks");
    shortUnit = amount == 1 ? QStringLiteral("wk") : QStringLiteral("wks");
  } else if (minutes % kMinutesPerDay == 0) {
    amount = minutes / kMinutesPerDay;
    unit = QStringLiteral("days");
    shortUnit = amount == 1 ? QStringLiteral("day") : QStringLiteral("days");
  } else if (minutes % 60 != 0) {
    unit = QStringLiteral("minutes");
    shortUnit = QStringLiteral("min");
  } else {
    amount = minutes / 60;
    unit = QStringLiteral("hours");
    shortUnit = QStringLiteral("hr");
  }
  return QString::number(amount) + u' ' + (isShort ? shortUnit : _unit(amount, unit)) +
         QStringLiteral(" before");
}

}  // namespace

// Suits plurals made with a bare "s", such as the units passed here. Zero keeps the plural.
QString _unit(int n, const QString& plural) { return n == 1 ? plural.chopped(1) : plural; }

QString reminderLabel(const ReminderSpec& reminder, bool allDay, bool isShort) {
  const QString suffix = !reminder.email ? QString()
                         : isShort       ? QStringLiteral(" ✉")
                                         : QStringLiteral(" · email");
  // For an all-day task the short form changes just the email suffix; the label itself has one
  // wording.
  return (allDay ? allDayReminderLabel(reminder) : timedReminderLabel(reminder.minutes, isShort)) + suffix;
}

QString remindersSummary(const std::optional<QString>& field, bool allDay) {
  const QList<ReminderSpec> reminders = schedule::parseReminders(field);
  if (reminders.isEmpty()) return {};
  // Three reminders give the first one's label followed by " +2".
  QString out = reminderLabel(reminders.first(), allDay, true);
  if (reminders.size() > 1) out += QStringLiteral(" +") + QString::number(reminders.size() - 1);
  return out;
}

QString scheduleLabel(const TaskSchedule& schedule) {
  const QDateTime& due = schedule.due;
  if (schedule.allDay) {
    // A missing duration counts as one day. The last day shown is inclusive: 4320 minutes are 3
    // days, so a task due on Monday the 3rd runs to Wednesday the 5th.
    const int days = schedule.dur.value_or(kMinutesPerDay) / kMinutesPerDay;
    if (days <= 1) return fmtDayShort(due);
    const QDateTime last = schedule::addDays(due, days - 1);
    // Within one month the month name appears once, after the last day.
    if (last.date().year() == due.date().year() && last.date().month() == due.date().month())
      return schedule::shortWeekdayName(due.date().dayOfWeek()) + u' ' + QString::number(due.date().day()) +
             QStringLiteral(" – ") + fmtDayShort(last);
    return fmtDayShort(due) + QStringLiteral(" – ") + fmtDayShort(last);
  }
  QString out = fmtDayShort(due) + u' ' + clock_format::fmtClock(due.time());
  if (!schedule.hasEnd()) return out;
  const QDateTime end = schedule.end();
  out += QStringLiteral(" – ");
  // The end carries its own day when it falls on another date: 22:00 plus 180 minutes ends at
  // 01:00 on the next day.
  if (end.date() != due.date()) out += fmtDayShort(end) + u' ';
  return out + clock_format::fmtClock(end.time());
}

QString durationLabel(int minutes, bool allDay) {
  // Whole days only; an all-day label drops the remainder.
  const int days = minutes / kMinutesPerDay;
  if (allDay) return QString::number(days) + (days == 1 ? QStringLiteral(" day") : QStringLiteral(" days"));
  // This also covers zero, which reads "0 min". Longer durations leave out parts that are zero, so
  // 1560 minutes give "1 day 2 hr".
  if (minutes < 60) return QString::number(minutes) + QStringLiteral(" min");
  QStringList parts;
  if (days > 0)
    parts.push_back(QString::number(days) + (days == 1 ? QStringLiteral(" day") : QStringLiteral(" days")));
  const int hours = minutes % kMinutesPerDay / 60;
  if (hours > 0) parts.push_back(QString::number(hours) + QStringLiteral(" hr"));
  if (minutes % 60 > 0) parts.push_back(QString::number(minutes % 60) + QStringLiteral(" min"));
  return parts.join(u' ');
}

QString fmtDayShort(const QDateTime& date) {
  const QDate d = date.date();
  return schedule::shortWeekdayName(d.dayOfWeek()) + u' ' + QString::number(d.day()) + u' ' +
         schedule::shortMonthName(d.month());
}

QString fmtDayLong(const QDateTime& date) {
  const QDate d = date.date();
  QString out = schedule::shortWeekdayName(d.dayOfWeek()) + QStringLiteral(", ") + QString::number(d.day()) +
                u' ' + schedule::shortMonthName(d.month());
  // The year is taken from the clock at each call, so the same date can gain or lose its year once
  // the calendar year changes.
  if (d.year() != Clock::now().date().year()) out += u' ' + QString::number(d.year());
  return out;
}

}  // namespace schedule_format
