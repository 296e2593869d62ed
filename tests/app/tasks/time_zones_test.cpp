// Zone list, labels and wall-clock conversion, with the device in Europe/Berlin.
#include <gtest/gtest.h>

#include <QtCore/QTimeZone>
#include <algorithm>

#include "qt_printers.h"
#include "tasks/schedule.h"
#include "tasks/time_zones.h"

namespace {

QDateTime utc(int y, int m, int d, int h, int mi) { return QDateTime(QDate(y, m, d), QTime(h, mi), Qt::UTC); }

TEST(TimeZones, ListHoldsRegionZonesOnlySorted) {
  const QStringList zones = time_zones::allTimeZones();
  EXPECT_TRUE(zones.contains("Europe/Berlin"));
  EXPECT_TRUE(zones.contains("America/Argentina/Buenos_Aires"));
  EXPECT_FALSE(zones.contains("UTC"));
  EXPECT_FALSE(zones.contains("Etc/GMT+5"));
  EXPECT_TRUE(
      std::ranges::none_of(zones, [](const QString& z) { return z.startsWith("Etc/") || !z.contains('/'); }));
  EXPECT_TRUE(std::ranges::is_sorted(zones));
}

TEST(TimeZones, Lookup) {
  EXPECT_TRUE(time_zones::_loc("Asia/Kolkata"));
  EXPECT_FALSE(time_zones::_loc(""));
  EXPECT_FALSE(time_zones::_loc("Mars/Olympus_Mons"));
  EXPECT_TRUE(time_zones::_loc("UTC"));
  // An older name of Asia/Kolkata is a zone only where the database lists it
  // (Debian's lists only the new one).
  EXPECT_EQ(time_zones::_loc("Asia/Calcutta").has_value(),
            QTimeZone::availableTimeZoneIds().contains("Asia/Calcutta"));
  // Qt reads these as fixed offsets or POSIX rules; the database has no such names.
  EXPECT_FALSE(time_zones::_loc("UTC+05:00"));
  EXPECT_FALSE(time_zones::_loc("ABC3"));
}

TEST(TimeZones, OnlyTheDatabasesOwnIds) {
  // Names from other devices and calendar sync: a path below the zone
  // folder is no zone, even when it leads to a zone file.
  for (const char* name :
       {"../../../etc/localtime", "Europe/../Europe/Berlin", "./Europe/Berlin", "Europe/Berlin/",
        "/usr/share/zoneinfo/Europe/Berlin", "Europe\\Berlin", "Europe/Berlin\n"})
    EXPECT_FALSE(time_zones::_loc(QString::fromLatin1(name))) << name;
  EXPECT_TRUE(time_zones::_loc("Europe/Berlin"));
}

TEST(TimeZones, City) {
  EXPECT_EQ(time_zones::zoneCity("America/Argentina/Buenos_Aires"), "Buenos Aires");
  EXPECT_EQ(time_zones::zoneCity("Europe/Berlin"), "Berlin");
  EXPECT_EQ(time_zones::zoneCity("UTC"), "UTC");
}

TEST(TimeZones, OffsetLabel) {
  const QDateTime winter = utc(2025, 1, 10, 12, 0);
  const QDateTime summer = utc(2025, 7, 10, 12, 0);
  EXPECT_EQ(time_zones::gmtLabel("Asia/Kolkata", winter), "GMT+5:30");
  EXPECT_EQ(time_zones::gmtLabel("America/St_Johns", winter), "GMT\u22123:30");
  EXPECT_EQ(time_zones::gmtLabel("America/New_York", summer), "GMT\u22124");
  EXPECT_EQ(time_zones::gmtLabel("Europe/London", winter), "GMT+0");
  EXPECT_EQ(time_zones::gmtLabel("Asia/Kathmandu", winter), "GMT+5:45");
  // The device's own offset for an unknown zone.
  EXPECT_EQ(time_zones::gmtLabel("Nowhere/Else", winter), "GMT+1");
  EXPECT_EQ(time_zones::gmtLabel("", summer), "GMT+2");
}

TEST(TimeZones, WallClockOfAnInstant) {
  // 15:00 in Berlin is 09:00 in New York in March before Europe changes its clocks.
  const QDateTime berlin = schedule::localDateTime(QDate(2025, 3, 20), 15, 0);
  EXPECT_EQ(schedule::minuteKey(time_zones::wallClockIn("America/New_York", berlin)), "2025-03-20T10:00");
  EXPECT_EQ(schedule::minuteKey(time_zones::wallClockIn("Asia/Tokyo", berlin)), "2025-03-20T23:00");
  EXPECT_EQ(time_zones::wallClockIn("", berlin), berlin);
  EXPECT_EQ(time_zones::wallClockIn("Bad/Zone", berlin), berlin);
}

TEST(TimeZones, InstantOfAWallClock) {
  const QDateTime nine = schedule::localDateTime(QDate(2025, 7, 1), 9, 0);
  EXPECT_EQ(schedule::minuteKey(time_zones::instantOfWallClock("America/New_York", nine)),
            "2025-07-01T15:00");
  EXPECT_EQ(time_zones::instantOfWallClock("", nine), nine);
  // 02:30 on 9 March 2025 does not exist in New York; it resolves to a valid instant.
  const QDateTime skipped = schedule::localDateTime(QDate(2025, 3, 9), 2, 30);
  const QDateTime resolved = time_zones::instantOfWallClock("America/New_York", skipped);
  ASSERT_TRUE(resolved.isValid());
  EXPECT_EQ(schedule::minuteKey(time_zones::wallClockIn("America/New_York", resolved)), "2025-03-09T03:30");
}

TEST(TimeZones, WallClockRoundTrips) {
  const char* zones[] = {"America/New_York", "Asia/Kolkata", "Australia/Lord_Howe", "Europe/Berlin"};
  for (const char* zone : zones) {
    for (int day = 0; day < 365; day += 7) {
      const QDateTime wall = schedule::localDateTime(QDate(2025, 1, 3).addDays(day), 13, 45);
      const QDateTime back = time_zones::wallClockIn(zone, time_zones::instantOfWallClock(zone, wall));
      EXPECT_EQ(schedule::minuteKey(back), schedule::minuteKey(wall)) << zone;
    }
  }
}

}  // namespace
