// The update service's state and decisions: the check throttle, applying,
// watching, and the build tag's stamp.
#include <gtest/gtest.h>

#include "platform/kv_io.h"
#include "platform/update_service.h"
#include "service_test.h"

namespace {

class UpdateServiceTest : public ServiceTest {
 protected:
  UpdateServiceTest() { EXPECT_TRUE(watch(KV::init())->succeeded()); }
  // The service keeps its state in static members, so an update or a timer left behind would reach
  // the next test.
  ~UpdateServiceTest() override { UpdateService::resetForTests(); }
};

TEST_F(UpdateServiceTest, ChecksAtMostOnceInTwoMinutesOfStoredCheckTime) {
  // Read once: the manual clock stands still during the loop, so the offsets stay exact to the
  // millisecond at the limit of 120 000.
  const qint64 now = Clock::nowMs();
  struct Case {
    const char* name;
    std::optional<QString> stored;
    bool due;
  };
  const Case cases[] = {
      {"never checked", std::nullopt, true},
      {"unreadable counts as never", QStringLiteral("soon"), true},
      {"119 999 ms ago", QString::number(now - 119'999), false},
      {"120 000 ms ago", QString::number(now - 120'000), true},
      {"a check time ahead of the clock", QString::number(now + 5'000), false},
  };
  for (const Case& c : cases) {
    if (c.stored)
      KV::set(UpdateService::kCheckedAtKey, *c.stored);
    else
      KV::remove(UpdateService::kCheckedAtKey);
    EXPECT_EQ(UpdateService::_checkDue(), c.due) << c.name;
  }
  // The last case left a check time ahead of the clock, so no check is due here and the call has
  // to end without an error.
  EXPECT_TRUE(settle(UpdateService::checkThrottled())->succeeded());
}

TEST_F(UpdateServiceTest, ApplyingWithoutAnUpdateDoesNothingAndAFailureIsKeptAsTheError) {
  UpdateService::lastError.set(QStringLiteral("earlier"));
  // With nothing to apply, the call returns early and leaves even the earlier error alone.
  EXPECT_TRUE(settle(UpdateService::applyNow())->succeeded());
  EXPECT_EQ(UpdateService::lastError.value(), QStringLiteral("earlier"));

  UpdateService::available.set(UpdateInfo{QStringLiteral("20260320.01")});
  // The task itself succeeds although applying fails; callers learn of the failure only through
  // lastError.
  EXPECT_TRUE(settle(UpdateService::applyNow())->succeeded());
  EXPECT_EQ(UpdateService::lastError.value(),
            QStringLiteral("Update failed: updates are not applied from within the application"));
}

TEST_F(UpdateServiceTest, TheDownloadCountsOnlyWhileAnUpdateIsAvailable) {
  UpdateService::download.set(UpdateDownload{UpdateStage::ready});
  // The download stays stored but is not reported. It counts as soon as an update is available,
  // without being set again.
  EXPECT_EQ(UpdateService::currentDownload(), std::nullopt);
  UpdateService::available.set(UpdateInfo{QStringLiteral("20260320.01")});
  EXPECT_EQ(UpdateService::currentDownload(), UpdateDownload{UpdateStage::ready});
}

TEST_F(UpdateServiceTest, WatchingStartsOnceAndOnlyWhenEnabled) {
  // The service is disabled by default, so this call must not create a timer.
  UpdateService::startWatching();
  EXPECT_EQ(UpdateService::_watchTimer, nullptr);
  EXPECT_EQ(UpdateService::_manifestUrls().size(), 1);
  EXPECT_TRUE(UpdateService::_manifestUrls()[0].endsWith(QStringLiteral("/api/app/version")));

  UpdateService::enabled = true;
  UpdateService::startWatching();
  const Timer* timer = UpdateService::_watchTimer.get();
  ASSERT_NE(timer, nullptr);
  EXPECT_TRUE(timer->isActive());
  // A second start keeps the same timer object; a new one would restart the interval.
  UpdateService::startWatching();
  EXPECT_EQ(UpdateService::_watchTimer.get(), timer);
  clock.advance(UpdateService::kWatchIntervalMs);
  // Still active after a full interval, so the watch repeats and does not end with its first run.
  EXPECT_TRUE(UpdateService::_watchTimer->isActive());
}

TEST(UpdateStamp, ALocalTagBecomesItsDateAndAnyOtherTagIsKept) {
  struct Case {
    const char* tag;
    const char* stamp;
  };
  // 29566800 minutes: 2026-03-20 12:00 UTC, the same date in every time zone.
  const Case cases[] = {
      {"local-29566800", "20260320.00"},
      {"20260320.02", "20260320.02"},
      {"local-", "local-"},
      {"local-12a", "local-12a"},
      {"local-99999999999999999999", "local-99999999999999999999"},
      {"local-9223372036854775807", "local-9223372036854775807"},
  };
  // The number after "local-" is minutes since 1970. One too long for 64 bits, or one that fits
  // but would overflow when turned into milliseconds, leaves the tag as it is.
  for (const Case& c : cases)
    EXPECT_EQ(UpdateService::_stampOf(c.tag), QString::fromLatin1(c.stamp)) << c.tag;
  // The stamp differs from build to build, so only its presence can be checked.
  EXPECT_FALSE(UpdateService::_ownStamp().isEmpty());
}

}  // namespace
