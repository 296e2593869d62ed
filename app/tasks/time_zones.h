#pragma once
// The time-zone database (IANA names) as the schedule editor and calendar
// sync need it: the zone list, a zone's city and offset labels, and the
// conversion between an instant and a zone's wall clock. The empty name is
// the device's own zone.
#include <QtCore/QDateTime>
#include <QtCore/QStringList>
#include <QtCore/QTimeZone>
#include <optional>

namespace time_zones {

// Loads the list of zone names the first time; later calls do nothing.
void _init();
// None for the empty name and for a name the database does not hold.
std::optional<QTimeZone> _loc(const QString& name);

// Every name with a "/" that is not an "Etc/" zone, sorted.
QStringList allTimeZones();
// The last part of the name with blanks for "_": "Buenos Aires".
QString zoneCity(const QString& name);
// "GMT+1", "GMT+5:30", "GMT−3:30" (U+2212) at the instant, now by default;
// the device's offset for an unknown zone.
QString gmtLabel(const QString& name, const std::optional<QDateTime>& instant = std::nullopt);
// The date, hour and minute the zone's clock shows at the instant, as a local
// date-time value; the instant itself for an unknown zone.
QDateTime wallClockIn(const QString& name, const QDateTime& instant);
// The instant at which the zone's clock shows the wall clock's date, hour and
// minute, as a local date-time; the value itself for an unknown zone.
QDateTime instantOfWallClock(const QString& name, const QDateTime& wallClock);

}  // namespace time_zones
