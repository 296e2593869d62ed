/*
 * Builds local times, writes them as text keys and reads dates back from ISO and iCalendar text.
 * Texts without a zone pass through localDateTime, which resolves times that a clock change skips;
 * zoned texts are converted from their offset. Keys hold only calendar fields, so the two passes
 * of an hour repeated in autumn share the same keys.
 */
#include "tasks/schedule.h"

#include <QtCore/QRegularExpression>
#include <algorithm>

#include "base/ascii.h"

namespace schedule {

QDateTime localDateTime(QDate date, int hour, int minute, int second) {
  const QTime time(hour, minute, second);
  QDateTime local(date, time);
  if (local.isValid()) return local;
  // In a gap: read the wall clock with the offset in force before the change.
  const int offsetBefore = QDateTime(date.addDays(-1), time).offsetFromUtc();
  // With an offset of +1 h before the change, 02:30 is 01:30 UTC, which reads as 03:30 at the new
  // offset of +2 h.
  return QDateTime(date, time, Qt::UTC).addSecs(-offsetBefore).toLocalTime();
}

QString dateKey(const QDateTime& time) {
  const QDate date = time.date();
  return QString::number(date.year()) + u'-' + ascii::twoDigits(date.month()) + u'-' +
         ascii::twoDigits(date.day());
}

QString minuteKey(const QDateTime& time) {
  return dateKey(time) + u'T' + ascii::twoDigits(time.time().hour()) + u':' +
         ascii::twoDigits(time.time().minute());
}

QString occKey(const QDateTime& time, bool allDay) { return allDay ? dateKey(time) : minuteKey(time); }

QDateTime addDays(const QDateTime& time, int n) {
  // Works on the date instead of adding 24-hour steps, so 09:00 stays 09:00 across a clock change.
  // Seconds are dropped.
  return localDateTime(time.date().addDays(n), time.time().hour(), time.time().minute());
}

// The time of day plays no part: 23:59 to 00:01 on the next day is 1.
int daysBetween(const QDateTime& a, const QDateTime& b) { return int(a.date().daysTo(b.date())); }

int daysInMonth(int year, int month) { return QDate(year, month, 1).daysInMonth(); }

QDateTime _clampedDay(int year, int month, int day, const QDateTime& timeOfDay) {
  const int last = daysInMonth(year, month);
  // Day 31 in February 2025 becomes day 28.
  return localDateTime(QDate(year, month, std::min(day, last)), timeOfDay.time().hour(),
                       timeOfDay.time().minute());
}

std::optional<int> readInt(QStringView text) {
  const QStringView trimmed = text.trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  bool ok = false;
  const int value = trimmed.toInt(&ok, 10);
  // Also reached for a number beyond int, such as 3000000000.
  if (!ok) return std::nullopt;
  return value;
}

namespace {

// Year, month, day; then optionally hour and minute with optional seconds and
// fraction; then an optional zone designator.
const QRegularExpression& isoRe() {
  // Groups 1 to 3 hold the date, 4 to 7 the time and 8 the zone; readIso depends on this
  // numbering.
  static const QRegularExpression re(
      QStringLiteral("^([0-9]{1,6})-([0-9]{2})-([0-9]{2})"
                     "(?:[T ]([0-9]{2}):([0-9]{2})(?::([0-9]{2})(?:[.,]([0-9]{1,9}))?)?)?"
                     "(Z|[+-][0-9]{2}(?::?[0-9]{2})?)?$"));
  return re;
}

// Needs a sign and two hour digits, as isoRe ensures. Taking minutes from the right skips an
// optional colon: "-05:30" gives -(18000 + 1800) = -19800.
int offsetSeconds(QStringView zone) {
  const int sign = zone[0] == u'-' ? -1 : 1;
  const QStringView digits = zone.mid(1);
  const int hours = digits.left(2).toInt();
  const int minutes = digits.size() > 2 ? digits.right(2).toInt() : 0;
  return sign * (hours * 3600 + minutes * 60);
}

}  // namespace

std::optional<QDateTime> readIso(QStringView text) {
  const auto match = isoRe().match(text.trimmed());
  if (!match.hasMatch()) return std::nullopt;
  const QDate date(match.capturedView(1).toInt(), match.capturedView(2).toInt(),
                   match.capturedView(3).toInt());
  if (!date.isValid()) return std::nullopt;
  const bool hasTime = match.hasCaptured(4);
  const int hour = hasTime ? match.capturedView(4).toInt() : 0;
  const int minute = hasTime ? match.capturedView(5).toInt() : 0;
  const int second = match.hasCaptured(6) ? match.capturedView(6).toInt() : 0;
  // Padding before the cut makes a fraction of "5" 500 ms and "123456" 123 ms.
  const int ms = match.hasCaptured(7) ? (match.captured(7) + QStringLiteral("00")).left(3).toInt() : 0;
  // Hour 24 and second 60 are refused here, whereas parseIcalDate carries them over.
  if (hour > 23 || minute > 59 || second > 59) return std::nullopt;
  const QTime time(hour, minute, second, ms);
  if (!match.hasCaptured(8)) {
    // localDateTime takes no milliseconds, so they are added afterwards.
    const QDateTime local = localDateTime(date, hour, minute, second);
    // Moving a local time costs two conversions through the time zone.
    return ms ? local.addMSecs(ms) : local;
  }
  const QStringView zone = match.capturedView(8);
  const int offset = zone == u"Z" ? 0 : offsetSeconds(zone);
  return QDateTime(date, time, Qt::OffsetFromUTC, offset).toLocalTime();
}

std::optional<IcalDate> parseIcalDate(QStringView text) {
  static const QRegularExpression re(
      QStringLiteral("^([0-9]{4})([0-9]{2})([0-9]{2})(?:T([0-9]{2})([0-9]{2})([0-9]{2})(Z?))?$"));
  const auto match = re.match(text.trimmed());
  if (!match.hasMatch()) return std::nullopt;
  const int year = match.capturedView(1).toInt();
  if (year < 1) return std::nullopt;  // the calendar has no year 0
  // Carried as a calendar does: month 13 is January of the next year, day 0
  // the last day of the month before, hour 24 the next day.
  QDate date = QDate(year, 1, 1)
                   .addMonths(match.capturedView(2).toInt() - 1)
                   .addDays(match.capturedView(3).toInt() - 1);
  if (!match.hasCaptured(4)) return IcalDate{localDateTime(date), true};
  const int seconds = match.capturedView(4).toInt() * 3600 + match.capturedView(5).toInt() * 60 +
                      match.capturedView(6).toInt();
  // "T240000" is 86400 seconds, which carries one day and leaves 0; "T126000" stays within the day
  // and becomes 13:00.
  date = date.addDays(seconds / 86400);
  const int inDay = seconds % 86400;
  if (match.capturedView(7) == u"Z") {
    // UTC has no skipped times, so this needs no localDateTime.
    const QDateTime utc(date, QTime::fromMSecsSinceStartOfDay(inDay * 1000), Qt::UTC);
    return IcalDate{utc.toLocalTime(), false};
  }
  return IcalDate{localDateTime(date, inDay / 3600, inDay / 60 % 60, inDay % 60), false};
}

QString icalUtc(const QDateTime& time) {
  const QDateTime utc = time.toUTC();
  const QDate d = utc.date();
  const QTime t = utc.time();
  return QString::number(d.year()) + ascii::twoDigits(d.month()) + ascii::twoDigits(d.day()) + u'T' +
         ascii::twoDigits(t.hour()) + ascii::twoDigits(t.minute()) + ascii::twoDigits(t.second()) + u'Z';
}

}  // namespace schedule
