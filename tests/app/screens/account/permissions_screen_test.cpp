// The permissions screen: the states of its rows and its one banner from
// the granted scopes, the microphone's answers, and the switch that stays.
#include <gtest/gtest.h>

#include "drive/drive_auth_io.h"
#include "kit/page_header_bar.h"
#include "platform/kv_io.h"
#include "platform/storage_io.h"
#include "screens/account/permissions_screen_io.h"
#include "service_test.h"
#include "text_runs.h"
#include "ui/controls.h"
#include "ui/navigator.h"
#include "ui/popups.h"
#include "ui/route.h"
#include "ui/test_kit/ui_test_kit.h"

namespace {

using permissions_screen::Banner;

// Read at use: the scopes are statics of another file, not yet made while this file's are.
const QString& kDrive = DriveAuth::kDriveFileScope;
const QString& kCalendar = DriveAuth::kCalendarEventsScope;

// Each row runs through googleState once per scope and through bannerFor once, with no screen
// involved. Absent scopes (nullopt) give unknown, while a string that lacks the scope gives
// missing.
TEST(PermissionStates, FollowTheGrantedScopes) {
  struct Case {
    const char* name;
    std::optional<QString> scopes;
    PermState drive, calendar;
    Banner banner;
  };
  // Built inside the test body, when the scope statics already exist; a table at namespace level
  // could join them too early. The last row puts Calendar before Drive, so the order of scopes in
  // the string must not matter.
  const Case cases[] = {
      {"unknown scopes: help marks, no banner", std::nullopt, PermState::unknown, PermState::unknown,
       Banner::none},
      {"both missing: only the Drive banner", QStringLiteral("openid email"), PermState::missing,
       PermState::missing, Banner::driveMissing},
      {"only Calendar missing", kDrive + " openid", PermState::granted, PermState::missing,
       Banner::calendarMissing},
      {"both granted", kCalendar + " " + kDrive, PermState::granted, PermState::granted, Banner::none},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(permissions_screen::googleState(c.scopes, kDrive), c.drive) << c.name;
    EXPECT_EQ(permissions_screen::googleState(c.scopes, kCalendar), c.calendar) << c.name;
    EXPECT_EQ(permissions_screen::bannerFor(c.scopes), c.banner) << c.name;
  }
  EXPECT_EQ(permissions_screen::microphoneState("granted"), PermState::granted);
  EXPECT_EQ(permissions_screen::microphoneState("denied"), PermState::missing);
  EXPECT_EQ(permissions_screen::microphoneState("prompt"), PermState::optional);
}

// Answers both calls at once from one flag. With it false, a freshly loaded row is still optional;
// only after the row's button is pressed does the answer count as denied.
class ScriptedMicrophone : public MicrophoneAccess {
 public:
  bool allowed = false;
  QCoro::Task<bool> query() override { co_return allowed; }
  QCoro::Task<bool> request() override { co_return allowed; }
};

class PermissionsScreenTest : public ServiceTest {
 protected:
  PermissionsScreenTest() {
    // The key-value store must be ready before a test saves scopes or a screen loads them. EXPECT
    // is used because GoogleTest's fatal assertions don't belong in a constructor.
    EXPECT_TRUE(watch(KV::init())->succeeded());
    window = std::make_unique<ui::test_kit::TestWindow>(QSize(700, 800));
  }
  // Scopes a test wants on the screen must be saved before this call. The window owns the screen
  // as its Qt parent, so the returned pointer is good only while the window lives.
  PermissionsScreen* open() {
    auto* screen = new PermissionsScreen(microphone, window->widget());
    screen->setGeometry(window->widget()->rect());
    screen->show();
    // Gives loading at most 10 turns and then returns regardless, so a screen that never finishes
    // fails the test's own checks instead of hanging it.
    for (int i = 0; i < 10 && screen->loading(); ++i) {
      settleTurn();
      env.settle();
    }
    return screen;
  }
  // The test window takes clicks in its own coordinates, hence the mapping of the button's centre.
  void press(QWidget* button) {
    window->click(button->mapTo(window->widget(), button->rect().center()));
    env.settle();
  }

  // Shared with the screen, so a test can change the answer after the screen is open.
  std::shared_ptr<ScriptedMicrophone> microphone = std::make_shared<ScriptedMicrophone>();
  ui::test_kit::UiEnvironment env;
  // Declared last and so destroyed first: the screens inside it go while the environment and the
  // microphone still exist.
  std::unique_ptr<ui::test_kit::TestWindow> window;
};

TEST_F(PermissionsScreenTest, SignedOutWithoutSavedScopesShowsHelpMarksAndNoBanner) {
  PermissionsScreen* screen = open();
  ASSERT_FALSE(screen->loading());
  // Nothing was saved, so the scopes are absent, not an empty string; that is what makes both
  // Google rows unknown instead of missing.
  EXPECT_EQ(screen->scopes(), std::nullopt);
  EXPECT_EQ(screen->driveRow()->state(), PermState::unknown);
  EXPECT_EQ(screen->calendarRow()->state(), PermState::unknown);
  EXPECT_TRUE(screen->bannerView()->isHidden());
  EXPECT_EQ(screen->microphoneRow()->state(), PermState::optional);
}

TEST_F(PermissionsScreenTest, OnlyCalendarMissingShowsTheAmberBannerWithGrant) {
  // Holds the Drive scope but not the Calendar one, so bannerFor picks calendarMissing, the banner
  // that is not critical.
  storage_io::saveDriveScopes(kDrive + " openid");
  PermissionsScreen* screen = open();
  EXPECT_EQ(screen->driveRow()->state(), PermState::granted);
  EXPECT_EQ(screen->calendarRow()->state(), PermState::missing);
  ASSERT_FALSE(screen->bannerView()->isHidden());
  EXPECT_FALSE(screen->bannerView()->critical());
  EXPECT_TRUE(screen->bannerView()->text().startsWith("Calendar access isn't granted"));
  EXPECT_TRUE(screen->calendarRow()->actionButton()->isVisible());
  EXPECT_FALSE(screen->driveRow()->actionButton()->isVisible());
}

TEST_F(PermissionsScreenTest, ARefusedMicrophoneTurnsRedAndALaterLoadThatFindsItGrantedTurnsGreen) {
  PermissionsScreen* screen = open();
  // The flag is still false, so the request that follows the press is refused.
  press(screen->microphoneRow()->actionButton());
  EXPECT_EQ(screen->mic(), "denied");
  EXPECT_EQ(screen->microphoneRow()->state(), PermState::missing);
  EXPECT_TRUE(screen->microphoneRow()->description().startsWith("Blocked by Windows"));
  EXPECT_FALSE(screen->microphoneRow()->description().contains("Android"));
  // A popup card has no meta-object of its own, so findChildren cannot pick it out.
  const auto widgets = window->widget()->findChildren<QWidget*>();
  // The refusal also opens a popup; counting only visible cards proves there is exactly one.
  EXPECT_EQ(std::count_if(widgets.begin(), widgets.end(),
                          [](QWidget* w) { return dynamic_cast<ui::PopupCard*>(w) && w->isVisible(); }),
            1);

  // Changing the flag alone doesn't touch the row. The load below asks again and replaces the
  // earlier "denied".
  microphone->allowed = true;
  settle(screen->load());
  EXPECT_EQ(screen->mic(), "granted");
  EXPECT_EQ(screen->microphoneRow()->state(), PermState::granted);
}

// Pushed over a page as the account menu pushes it: the page's header bar names it and leads with the way
// back, and each row shows the mark of its kind.
TEST_F(PermissionsScreenTest, ItsHeaderLeadsBackAndEachRowShowsItsKind) {
  auto* navigator = new ui::Navigator(window->widget());
  navigator->setGeometry(window->widget()->rect());
  navigator->show();
  // An empty page underneath gives the back button somewhere to return to.
  navigator->push(std::make_unique<ui::PageRoute>([] { return new QWidget; }));
  PermissionsScreen* screen = nullptr;
  navigator->push(
      std::make_unique<ui::PageRoute>([&] { return screen = new PermissionsScreen(microphone); }));
  // The route's builder sets the pointer when it runs, which may be after push returns, so the
  // loop also waits while it is null.
  for (int i = 0; i < 10 && (!screen || screen->loading()); ++i) {
    settleTurn();
    env.settle();
  }
  env.pump(600);  // the page has slid in
  ASSERT_TRUE(screen);
  ASSERT_TRUE(screen->header());
  EXPECT_EQ(screen->header()->shownTitle(), "Permissions");

  const std::vector<InkRun> runs = textRunsOf(screen);
  EXPECT_TRUE(drawsGlyph(runs, icons::cloud)) << "Google Drive";
  EXPECT_TRUE(drawsGlyph(runs, icons::calendar)) << "Google Calendar";
  EXPECT_TRUE(drawsGlyph(runs, icons::mic)) << "Microphone";
  EXPECT_TRUE(drawsGlyph(runs, icons::bell)) << "Notifications";

  QWidget* back = screen->header()->backButton();
  ASSERT_TRUE(back);
  ASSERT_TRUE(back->isVisible());
  press(back);
  env.pump(600);
  // Two routes were pushed; going back leaves the empty page alone.
  EXPECT_EQ(navigator->routes().size(), 1u) << "the page is left";
}

TEST_F(PermissionsScreenTest, AMissingGooglePermissionOffersItsGrantInRed) {
  // Neither Google scope is in this string, so Drive is missing while the unasked microphone is
  // optional: the two kinds of button to compare.
  storage_io::saveDriveScopes(QStringLiteral("openid email"));
  PermissionsScreen* screen = open();
  ASSERT_EQ(screen->driveRow()->state(), PermState::missing);
  ASSERT_EQ(screen->microphoneRow()->state(), PermState::optional);
  // The label's run, whole or cut short.
  const auto labelInk = [](PermTile* row, const QString& start) -> std::optional<QString> {
    // Matches on the first letters because a label without enough room may be drawn shortened. If
    // no run matches, the result is nullopt, which equals no colour and so fails the Drive check.
    for (const InkRun& run : textRunsOf(row->actionButton()))
      if (run.text.startsWith(start)) return run.ink.name();
    return std::nullopt;
  };
  // Both sides are compared as names without alpha: 0xFFB3261E becomes "#b3261e".
  EXPECT_EQ(labelInk(screen->driveRow(), QStringLiteral("Gra")), QColor(0xFFB3261E).name());
  const std::optional<QString> allow = labelInk(screen->microphoneRow(), QStringLiteral("All"));
  // Without this stop, a label that was not found would be dereferenced below.
  ASSERT_TRUE(allow);
  EXPECT_NE(*allow, QColor(0xFFB3261E).name()) << "an optional one is plain";
}

TEST_F(PermissionsScreenTest, TheNotificationsSwitchNeverChanges) {
  PermissionsScreen* screen = open();
  ui::Toggle* toggle = screen->notificationsSwitch();
  EXPECT_FALSE(toggle->isChecked());
  // The press settles the environment before returning, so a change that came slightly later would
  // be seen too.
  press(toggle);
  EXPECT_FALSE(toggle->isChecked());
}

}  // namespace
