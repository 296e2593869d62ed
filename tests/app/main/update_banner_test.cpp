// The update banner: release labels and stage keys, when the host shows the
// banner, its texts, its two layouts and its slide.
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtWidgets/QWidget>

#include "main/update_banner.h"
#include "platform/kv_io.h"
#include "platform/update_service.h"
#include "service_test.h"
#include "ui/controls.h"
#include "ui/test_kit/ui_test_kit.h"

namespace {

// 2026-06-15 12:00 UTC: the same year in every time zone.
constexpr qint64 kMidJune2026 = 1'781'524'800'000;

class UpdateBannerTest : public ServiceTest {
 protected:
  // Labels leave out the year when it is the current one, so the wall clock is fixed for the
  // expected texts to hold in any year.
  UpdateBannerTest() {
    env.clock().setWallMs(kMidJune2026);
    EXPECT_TRUE(watch(KV::init())->succeeded());
  }
  // The host goes first, while its window still exists and before the state it shows is reset.
  // Tests that have already deleted it leave a null pointer, for which delete does nothing.
  ~UpdateBannerTest() override {
    delete host;
    UpdateService::resetForTests();
    UpdateBannerHost::resetForTests();
  }

  // Builds a window of its own for each call. A test that needs a second host deletes the first
  // and clears the pointer beforehand. The one frame pumped here gives the new host its layout.
  UpdateBannerHost* makeHost(int width = 800) {
    window = std::make_unique<ui::test_kit::TestWindow>(QSize(width, 600));
    host = new UpdateBannerHost(window->widget());
    host->setGeometry(0, 0, width, 600);
    env.pump(16);
    return host;
  }
  static void offer(const QString& version) { UpdateService::available.set(UpdateInfo{version}); }

  ui::test_kit::UiEnvironment env;
  std::unique_ptr<ui::test_kit::TestWindow> window;
  UpdateBannerHost* host = nullptr;
};

TEST_F(UpdateBannerTest, ReleaseLabelsAndShortVersionsOfTags) {
  struct Case {
    const char* tag;
    std::optional<QString> label;
    const char* shortVersion;
  };
  const Case cases[] = {
      {"20260105.01", QStringLiteral("Jan 5"), "20260105.01"},
      {"20250105.01", QStringLiteral("Jan 5, 2025"), "20250105.01"},
      {"2026-01-05", QStringLiteral("Jan 5"), "2026.01.05"},
      {"2025-12-31T23:00:00Z", QStringLiteral("Dec 31, 2025"), "2025.12.31"},
      {"2026-03-20-beta", QStringLiteral("Mar 20"), "2026.03.20"},
      // Neither a dated build nor an ISO date.
      {"v2.4.1", std::nullopt, "v2.4.1"},
      {"2026-1-5", std::nullopt, "2026-1-5"},
      {"20261340.01", std::nullopt, "20261340.01"},
  };
  // With the clock in 2026, "20260105.01" gives "Jan 5" and the same day of 2025 gets its year.
  // ISO dates are cut after the day and written with dots. Month 13 or a month of one digit makes
  // a tag no date, and it is then kept whole.
  for (const Case& c : cases) {
    EXPECT_EQ(update_banner::releaseLabel(c.tag), c.label) << c.tag;
    EXPECT_EQ(update_banner::shortVersion(c.tag), QString::fromLatin1(c.shortVersion)) << c.tag;
  }
}

TEST_F(UpdateBannerTest, StageKeyFollowsTheDownload) {
  const UpdateInfo update{QStringLiteral("20260320.01")};
  // Without an update there is no key, even if a finished download is still recorded.
  EXPECT_EQ(update_banner::stageKey(std::nullopt, UpdateDownload{UpdateStage::ready}), std::nullopt);
  EXPECT_EQ(update_banner::stageKey(update, std::nullopt), QStringLiteral("20260320.01"));
  // A running download keeps the key of the plain offer, so an offer already dismissed stays
  // dismissed while it loads. A failed and an interrupted download share one key as well.
  EXPECT_EQ(update_banner::stageKey(update, UpdateDownload{UpdateStage::downloading}),
            QStringLiteral("20260320.01"));
  EXPECT_EQ(update_banner::stageKey(update, UpdateDownload{UpdateStage::ready}),
            QStringLiteral("20260320.01#ready"));
  EXPECT_EQ(update_banner::stageKey(update, UpdateDownload{UpdateStage::failed}),
            QStringLiteral("20260320.01#paused"));
  EXPECT_EQ(update_banner::stageKey(update, UpdateDownload{UpdateStage::interrupted}),
            QStringLiteral("20260320.01#paused"));
}

TEST_F(UpdateBannerTest, HiddenWithoutAnUpdateAndSlidesInWhenOneArrives) {
  makeHost();
  EXPECT_EQ(host->banner(), nullptr);
  EXPECT_FALSE(host->isVisible());

  offer(QStringLiteral("20260105.01"));
  // Checked before any time runs: the banner exists at once, and only its position is animated.
  ASSERT_NE(host->banner(), nullptr);
  EXPECT_TRUE(host->isVisible());
  env.pump(48);
  // After 48 ms the banner is still above its resting place of 10 px, which shows that it slides
  // and does not jump.
  const int midway = host->banner()->y();
  EXPECT_LT(midway, 10);
  env.pump(UpdateBannerHost::kSwitchMs);
  EXPECT_EQ(host->banner()->y(), 10);
  EXPECT_EQ(host->banner()->width(), UpdateBannerHost::kMaxWidth);
  EXPECT_EQ(host->banner()->x(), (800 - UpdateBannerHost::kMaxWidth) / 2);
  EXPECT_EQ(host->banner()->title(), QStringLiteral("Update available"));
  EXPECT_EQ(host->banner()->body(),
            QStringLiteral("Released Jan 5. Updating takes a moment and reopens right where you left off."));
}

TEST_F(UpdateBannerTest, WithoutAReleaseDateTheBodyStartsWithTheAdvice) {
  // The update is there before the host, so the host has to read the present state when it is
  // built and not only listen for changes.
  offer(QStringLiteral("v2.4.1"));
  makeHost();
  ASSERT_NE(host->banner(), nullptr);
  EXPECT_TRUE(host->banner()->body().startsWith(QStringLiteral("Updating takes a moment")));
}

TEST_F(UpdateBannerTest, LaterHidesTheBannerUntilAnotherStageComesUp) {
  offer(QStringLiteral("20260320.01"));
  makeHost();
  // Lets the slide finish, so that the button lies where the click will go.
  env.pump(400);
  ASSERT_NE(host->banner(), nullptr);

  // A click on "Later", through the window.
  ui::Button* later = host->banner()->laterButton();
  const QPoint at = later->mapTo(window->widget(), later->rect().center());
  auto mouse = window->mouse();
  mouse.down(at);
  mouse.up();
  env.pump(16);
  // banner() is null at once, although the old banner is still on its way out. leavingCount()
  // counts it until the slide ends, and the host stays visible that long.
  EXPECT_EQ(host->banner(), nullptr);
  EXPECT_EQ(KV::get(update_banner::kDismissedKey), QStringLiteral("20260320.01"));
  EXPECT_EQ(host->leavingCount(), 1);
  env.pump(UpdateBannerHost::kSwitchMs + 32);
  EXPECT_EQ(host->leavingCount(), 0);
  EXPECT_FALSE(host->isVisible());

  // The dismissed key is "20260320.01". Downloading gives the same key and stays hidden; ready
  // gives "20260320.01#ready", which was not dismissed.
  UpdateService::download.set(UpdateDownload{UpdateStage::downloading});
  EXPECT_EQ(host->banner(), nullptr);
  UpdateService::download.set(UpdateDownload{UpdateStage::ready});
  EXPECT_NE(host->banner(), nullptr);
}

TEST_F(UpdateBannerTest, AnErrorKeepsTheDismissedBannerUpUntilDismissedItself) {
  KV::set(update_banner::kDismissedKey, QStringLiteral("20260320.01"));
  offer(QStringLiteral("20260320.01"));
  makeHost();
  EXPECT_EQ(host->banner(), nullptr);

  // An error outranks a stored dismissal. Dismissing it clears the error, after which the earlier
  // dismissal hides the banner again.
  UpdateService::lastError.set(QStringLiteral("Update failed: no space left"));
  ASSERT_NE(host->banner(), nullptr);
  EXPECT_EQ(host->banner()->body(), QStringLiteral("Update failed: no space left"));
  host->dismiss();
  EXPECT_EQ(UpdateService::lastError.value(), std::nullopt);
  EXPECT_EQ(host->banner(), nullptr);
}

TEST_F(UpdateBannerTest, InstallingShowsProgressInsteadOfActions) {
  offer(QStringLiteral("20260320.01"));
  // Installing, an error and a dismissal hold at the same time here. The installation has to win
  // over both: the banner shows, and with its own text and not the error's.
  UpdateService::installing.set(true);
  UpdateService::lastError.set(QStringLiteral("Update failed: earlier"));
  KV::set(update_banner::kDismissedKey, QStringLiteral("20260320.01"));
  makeHost();
  env.pump(400);
  UpdateBanner* banner = host->banner();
  ASSERT_NE(banner, nullptr);
  EXPECT_EQ(banner->title(), QStringLiteral("Installing update\u2026"));
  EXPECT_EQ(banner->body(), QStringLiteral("Marrowleaf closes for a moment and comes back where you are."));
  EXPECT_FALSE(banner->laterButton()->isVisible());
  EXPECT_FALSE(banner->updateNowButton()->isVisible());
  EXPECT_TRUE(banner->progress()->isVisible());
  EXPECT_EQ(banner->progress()->height(), 6);
}

TEST_F(UpdateBannerTest, AWideBannerKeepsItsActionsInTheRowAndANarrowOneBelow) {
  offer(QStringLiteral("20260320.01"));
  for (int width : {800, 420}) {
    makeHost(width);
    env.pump(400);
    UpdateBanner* banner = host->banner();
    ASSERT_NE(banner, nullptr);
    const QRect later = banner->laterButton()->geometry();
    const QRect update = banner->updateNowButton()->geometry();
    // QRect::right() is left + width - 1, so the gap between two neighbours needs the extra - 1.
    EXPECT_EQ(update.left() - later.right() - 1, 8) << width;
    EXPECT_EQ(later.top(), update.top()) << width;
    // For a reviewer: the banner as drawn, beside the test program.
    EXPECT_TRUE(window->savePng(QCoreApplication::applicationDirPath() +
                                QStringLiteral("/update_banner_%1.png").arg(width)));
    // At 800 the buttons stand in the row, 14 px from the right edge. At 420 they go below the
    // text, with 12 px at the right and 8 px at the bottom, and start no higher than 16 + 40 + 8 =
    // 64 px.
    if (width >= UpdateBanner::kRowWidth + 24) {
      EXPECT_EQ(banner->width() - update.right() - 1, 14) << width;
      EXPECT_LT(later.bottom(), banner->height() - 14) << width;
    } else {
      EXPECT_EQ(banner->width() - update.right() - 1, 12) << width;
      EXPECT_EQ(banner->height() - update.bottom() - 1, 8) << width;
      EXPECT_GE(later.top(), 16 + 40 + 8) << width;
    }
    // Clears the pointer as it deletes, so neither the next round nor the fixture's destructor
    // meets a host that is gone.
    delete std::exchange(host, nullptr);
  }
}

TEST_F(UpdateBannerTest, OnlyTheFirstHostOfTheProcessStartsTheService) {
  UpdateService::enabled = true;
  makeHost();
  EXPECT_NE(UpdateService::_watchTimer, nullptr);
  delete std::exchange(host, nullptr);
  // Removing the timer by hand makes the last check meaningful: if the second host started the
  // service again, a new timer would be there. The host's own reset must not run in between, as it
  // could make the second host count as the first.
  UpdateService::_watchTimer.reset();
  makeHost();
  EXPECT_EQ(UpdateService::_watchTimer, nullptr);
}

}  // namespace
