#include "tasks/time_zones.h"

#include <QtCore/QSet>
#include <algorithm>

#include "base/ascii.h"
#include "base/clock.h"
#include "tasks/schedule.h"

namespace time_zones {

namespace {

bool loaded = false;
QSet<QByteArray> knownIds;
QStringList offeredNames;

}  // namespace

void _init() {
  if (loaded) return;
  loaded = true;
  for (const QByteArray& id : QTimeZone::availableTimeZoneIds()) {
    // Qt lists fixed offsets such as "UTC+05:00" beside the database's names.
    if (id.startsWith("UTC+") || id.startsWith("UTC-")) continue;
    knownIds.insert(id);
    const QString name = QString::fromLatin1(id);
    if (name.contains(u'/') && !name.startsWith(QStringLiteral("Etc/"))) offeredNames.push_back(name);
  }
  std::ranges::sort(offeredNames);
}

std::optional<QTimeZone> _loc(const QString& name) {
  if (name.isEmpty()) return std::nullopt;
  _init();
  // Only the database's own ids: Qt reads other text as a POSIX zone rule
  // ("ABC3") or as a path below the zone folder ("../../x"), and the names
  // arrive from other devices and calendar sync.
  const QByteArray id = name.toLatin1();
  if (!knownIds.contains(id)) return std::nullopt;
  QTimeZone zone(id);
  if (!zone.isValid()) return std::nullopt;
  return zone;
}

QStringList allTimeZones() {
  _init();
  return offeredNames;
}

QString zoneCity(const QString& name) { return name.mid(name.lastIndexOf(u'/') + 1).replace(u'_', u' '); }

QString gmtLabel(const QString& name, const std::optional<QDateTime>& instant) {
  const QDateTime when = instant.value_or(Clock::now());
  const auto zone = _loc(name);
  const int offset = zone ? zone->offsetFromUtc(when) : when.toLocalTime().offsetFromUtc();
  const int minutes = std::abs(offset) / 60;
  QString label = QStringLiteral("GMT") + (offset < 0 ? QStringLiteral("\u2212") : QStringLiteral("+")) +
                  QString::number(minutes / 60);
  if (minutes % 60 != 0) label += u':' + ascii::twoDigits(minutes % 60);
  return label;
}

QDateTime wallClockIn(const QString& name, const QDateTime& instant) {
  const auto zone = _loc(name);
  if (!zone) return instant;
  const QDateTime there = instant.toTimeZone(*zone);
  return schedule::localDateTime(there.date(), there.time().hour(), there.time().minute());
}

QDateTime instantOfWallClock(const QString& name, const QDateTime& wallClock) {
  const auto zone = _loc(name);
  if (!zone) return wallClock;
  const QDate date = wallClock.date();
  const QTime time(wallClock.time().hour(), wallClock.time().minute());
  QDateTime there(date, time, *zone);
  if (!there.isValid()) {
    // A skipped wall-clock time: read it with the offset in force before the
    // change, which moves it forward by the gap.
    const QDateTime naive(date, time, Qt::UTC);
    there = naive.addSecs(-zone->offsetFromUtc(naive.addDays(-1)));
  }
  return there.toLocalTime();
}

}  // namespace time_zones
