// The root view: its layers, the storage-error banner, the text scale and
// the minimised window and the keyboard insets the pages see, on the offscreen
// platform with the manual clock.
#include <gtest/gtest.h>

#include <QtWidgets/QWidget>

#include "kit/app_media.h"
#include "kit/keyboard_settle.h"
#include "main/qen_app.h"
#include "main/update_banner.h"
#include "platform/kv_io.h"
#include "platform/prefs_io.h"
#include "repo/repo.h"
#include "screens/overlays/playback_overlay.h"
#include "screens/overlays/recording_overlay.h"
#include "screens/panes/hscroll_hint.h"
#include "screens/sign_in/auth_gate.h"
#include "service_test.h"
#include "theme/theme_controller.h"
#include "ui/navigator.h"
#include "ui/scroll_view.h"
#include "ui/test_kit/ui_test_kit.h"
#include "ui/theme.h"

namespace {

// env is declared before window and so outlives it. root is a plain pointer that the fixture does
// not delete itself.
class QenAppTest : public ServiceTest {
 protected:
  // The store is initialised before the root view is built. The 900 by 600 window is the basis for
  // the widths tested below, and the lambda supplies an empty widget as the home page.
  QenAppTest() {
    EXPECT_TRUE(watch(KV::init())->succeeded());
    window = std::make_unique<ui::test_kit::TestWindow>(QSize(900, 600));
    root = new QenApp(window->widget(), [] { return new QWidget; });
    root->show();
    env.settle();
  }
  // Both resets clear state shared between tests. They run while window and env still exist, since
  // members are destroyed after this body.
  ~QenAppTest() override {
    UpdateBannerHost::resetForTests();
    KeyboardSettle::resetForTests();
  }

  ui::test_kit::UiEnvironment env;
  std::unique_ptr<ui::test_kit::TestWindow> window;
  QenApp* root = nullptr;
};

TEST_F(QenAppTest, TheHomePageSitsAtTheBottomOfTheNavigatorUnderTheBanners) {
  EXPECT_EQ(window->widget()->windowTitle(), "Marrowleaf");
  EXPECT_EQ(root->geometry(), window->widget()->rect());
  ASSERT_NE(root->home(), nullptr);
  EXPECT_EQ(root->navigator()->routes().size(), 1u);
  EXPECT_EQ(root->updateBanner()->geometry().width(), 900);
  // Without an error there is no banner object at all, so callers must check for null rather than
  // for visibility.
  EXPECT_EQ(root->storageBanner(), nullptr);
}

TEST_F(QenAppTest, TheRecordingOverlayLiesAbovePlaybackAndBothUnderTheBanners) {
  // The storage banner exists only while an error is set, and its place in the stack is compared
  // below.
  Repo::storageError.set(QStringLiteral("e"));
  env.settle();
  // Qt keeps child widgets in stacking order, later ones on top, so a larger index means a higher
  // layer.
  const QObjectList& layers = root->playbackOverlay()->parentWidget()->children();
  const auto at = [&](const QObject* layer) { return layers.indexOf(layer); };
  EXPECT_LT(at(root->playbackOverlay()), at(root->recordingOverlay()));
  EXPECT_LT(at(root->recordingOverlay()), at(root->updateBanner()));
  EXPECT_LT(at(root->updateBanner()), at(root->storageBanner()));
}

// The furthest a scroll view goes past `edge` (signed: the way `towards` points) while time runs on, and
// where it comes to rest.
struct Bounce {
  double peak = 0;
  double rest = 0;
};
// Runs 120 frames of 16 ms, 1920 ms in all, so the spring can come to rest. The sign makes
// overshoot positive both ways: at -50 pixels with edge 0 and a negative velocity, (-50 - 0) * -1
// gives 50. A view that never passes its edge reports 0.
Bounce flingAndStep(ui::test_kit::UiEnvironment& env, ui::ScrollView* view, double velocity, double edge) {
  Bounce bounce;
  view->goBallistic(velocity, true);
  for (int frame = 0; frame < 120; ++frame) {
    env.pump(16);
    bounce.peak = std::max(bounce.peak, (view->pixels() - edge) * (velocity > 0 ? 1 : -1));
  }
  bounce.rest = view->pixels();
  return bounce;
}

TEST_F(QenAppTest, ScrollViewsOfTheScreensTakeThePagePhysicsFromTheRootsBehaviour) {
  // A page's own vertical list (the sign-in screen) and a horizontal strip (the toolbar's strip), neither
  // of which chooses its physics.
  auto* signIn = new SignInScreen(false, root->home());
  signIn->setGeometry(0, 0, 400, 500);
  auto* wide = new QWidget;
  wide->resize(900, 40);
  auto* strip = new HScrollHint(wide, root->home());
  strip->setGeometry(0, 520, 300, 40);
  signIn->show();
  strip->show();
  env.settle();
  ui::ScrollView* page = nullptr;
  // Keeps the first scroll view in the search and skips the rest.
  for (QWidget* child : signIn->findChildren<QWidget*>())
    if (!page) page = dynamic_cast<ui::ScrollView*>(child);
  ui::ScrollView* row = strip->scrollView();
  ASSERT_NE(page, nullptr);
  // Content 900 wide in a strip of 300 leaves 600 to scroll, which is the edge used for the strip
  // below.
  ASSERT_EQ(row->metrics().maxExtent, 600);

  struct Case {
    const char* name;
    ui::ScrollView* view;
    // The peak has a lower bound as well, so a view that simply stops at its edge fails; the upper
    // bounds sit just above the expected overshoot.
    double from, velocity, edge, minPeak, maxPeak;
  } cases[] = {
      // 3000 px/s out of the top: the base spring, about 53 px past the edge.
      {"the page pulled past its top", page, 0, -3000, 0, 45, 54},
      // 16000 px/s past the strip's end: the stiffer spring that stops at 140 px.
      {"the strip flung past its end", row, 600, 16000, 600, 120, 140.5},
  };
  for (const Case& c : cases) {
    // Starts right on the edge, so the whole velocity goes into the overshoot.
    c.view->jumpTo(c.from);
    const Bounce bounce = flingAndStep(env, c.view, c.velocity, c.edge);
    EXPECT_GE(bounce.peak, c.minPeak) << c.name;
    EXPECT_LE(bounce.peak, c.maxPeak) << c.name;
    EXPECT_EQ(bounce.rest, c.edge) << c.name << ": back at rest on the edge";
  }
}

TEST_F(QenAppTest, AStorageErrorShowsTheBannerUntilItsCloseButtonIsTapped) {
  Repo::storageError.set(QStringLiteral("The app engine failed to load (x). Please restart Marrowleaf."));
  env.settle();
  StorageErrorBanner* banner = root->storageBanner();
  ASSERT_NE(banner, nullptr);
  EXPECT_EQ(banner->message(), "The app engine failed to load (x). Please restart Marrowleaf.");
  EXPECT_EQ(banner->geometry().topLeft(), QPoint(8, 8));
  // The window's 900 less a margin of 8 on either side.
  EXPECT_EQ(banner->width(), 900 - 16);
  EXPECT_TRUE(banner->isVisible());
  // Above every other layer.
  EXPECT_EQ(banner->parentWidget()->children().back(), banner);

  // The button's rectangle is in the banner's own coordinates, while the click takes the window's,
  // hence the mapping.
  window->click(banner->mapTo(window->widget(), banner->closeButtonRect().center()));
  env.settle();
  // Closing clears the shared error itself and does not just hide the banner, so a later error can
  // bring up a new one.
  EXPECT_EQ(Repo::storageError.value(), std::nullopt);
  EXPECT_EQ(root->storageBanner(), nullptr);

  Repo::storageError.set(QStringLiteral("again"));
  env.settle();
  // Asks the root again instead of using the earlier pointer, because that banner was dropped when
  // the error was cleared.
  ASSERT_NE(root->storageBanner(), nullptr);
  EXPECT_EQ(root->storageBanner()->message(), "again");
}

TEST_F(QenAppTest, ATapOnTheBannerBesideItsCloseButtonKeepsIt) {
  Repo::storageError.set(QStringLiteral("kept"));
  env.settle();
  StorageErrorBanner* banner = root->storageBanner();
  ASSERT_NE(banner, nullptr);
  window->click(banner->mapTo(window->widget(), QPoint(40, banner->height() / 2)));
  env.settle();
  EXPECT_EQ(Repo::storageError.value(), QStringLiteral("kept"));
}

TEST_F(QenAppTest, TheTextZoomScalesTheThemesTextAndTheMedia) {
  // Read before the zoom changes, so the check is a ratio and does not depend on the theme's
  // actual font size.
  const double base = ui::Theme::of(root->home()).text.bodyMedium.pixelSize;
  Prefs::setTextZoom(1.2);
  env.settle();
  EXPECT_DOUBLE_EQ(root->media().textScale, 1.2);
  EXPECT_DOUBLE_EQ(AppMedia::of(root->home()).textScale, 1.2);
  EXPECT_DOUBLE_EQ(ui::Theme::of(root->home()).text.bodyMedium.pixelSize, base * 1.2);
  // The first argument counts relative to 16: 16 / 16 with a zoom of 1.2 gives 1.2, and 20 / 16
  // with no zoom gives 1.25.
  EXPECT_DOUBLE_EQ(app_media::textScale(16, 1.0, 1.2), 1.2);
  EXPECT_DOUBLE_EQ(app_media::textScale(20, 1.0, 1.0), 1.25);
}

TEST_F(QenAppTest, EachOfItsFiveInputsRebuildsIt) {
  const int before = root->rebuilds();
  ThemeController::set(AppThemeKey::cyberObsidian);
  Prefs::setTextZoom(1.1);
  Prefs::setIs24Hour(true);
  Prefs::setBgImage(QStringLiteral("data:image/png;base64,AAAA"));
  Repo::storageError.set(QStringLiteral("e"));
  // Nothing is settled between the five changes, so each must rebuild the root at once and they
  // may not be merged into one.
  EXPECT_EQ(root->rebuilds(), before + 5);
  EXPECT_TRUE(root->media().alwaysUse24HourFormat);
  EXPECT_TRUE(ui::Theme::of(root->home()).dark);
}

TEST_F(QenAppTest, AMinimisedWindowBuildsNothingBelowTheViewAndRestoringBringsItBack) {
  EXPECT_TRUE(root->built());
  window->widget()->showMinimized();
  env.settle();
  // built() turns false while minimised, yet the home page must still be there after restoring.
  EXPECT_FALSE(root->built());
  window->widget()->showNormal();
  env.settle();
  EXPECT_TRUE(root->built());
  EXPECT_NE(root->home(), nullptr) << "the pages keep their state";
}

TEST_F(QenAppTest, AThemeChangeBlendsThePagesOver200MsAndTheOverlaysAtOnce) {
  // Settles on a known theme first, so the blend starts from a finished colour and not from the
  // middle of another change.
  ThemeController::set(AppThemeKey::playfulCorporate);
  env.settle();
  const QColor from = AppTheme::data(AppThemeKey::playfulCorporate)->colors.surface;
  const QColor to = AppTheme::data(AppThemeKey::cyberObsidian)->colors.surface;
  // With equal colours the checks below could not tell a blend from a jump.
  ASSERT_NE(from, to);
  const auto surfaceOf = [](const QWidget* w) { return ui::Theme::of(w).colors.surface; };
  ASSERT_EQ(surfaceOf(root->home()), from);

  ThemeController::set(AppThemeKey::cyberObsidian);
  // Checked before any time passes, so the overlays must take the new colours within the set()
  // call.
  EXPECT_EQ(surfaceOf(root->playbackOverlay()), to);
  EXPECT_EQ(surfaceOf(root->recordingOverlay()), to);
  EXPECT_EQ(surfaceOf(root->updateBanner()), to);
  EXPECT_EQ(surfaceOf(root->home()), from) << "the pages have not started blending";
  EXPECT_TRUE(ui::Theme::of(root->home()).dark) << "what does not blend is the new theme's";

  // 100 of the 200 ms, so the red channel should be near the mean of both ends, within 0.1 on its
  // scale of 0 to 1.
  env.pump(100);
  const QColor halfway = surfaceOf(root->home());
  EXPECT_NE(halfway, from);
  EXPECT_NE(halfway, to);
  EXPECT_NEAR(halfway.redF(), (from.redF() + to.redF()) / 2, 0.1);
  EXPECT_EQ(surfaceOf(window->widget()), halfway) << "the window's overlay blends with the pages";

  // Another full duration brings the total to 300 ms, past the end, so the colour must now equal
  // the target exactly.
  env.pump(QenApp::kThemeAnimationMs);
  EXPECT_EQ(surfaceOf(root->home()), to);
}

TEST_F(QenAppTest, PagesSeeTheKeyboardsSettledHeightAsTheirBottomInset) {
  const auto insetsOf = [](const QWidget* page) {
    // The fallback of -1 cannot be mistaken for a real inset, so a page that finds no scope fails
    // instead of passing as zero.
    return ui::Scope<MediaInsets>::valueOr(page, {-1, -1, -1});
  };
  EXPECT_EQ(insetsOf(root->home()), (MediaInsets{0, 0, 0}));
  int heard = 0;
  // The subscription is kept in a local so that it stays in place while the height changes below.
  Subscription s =
      ui::Scope<MediaInsets>::maybeOf(root->home())->listen([&](const MediaInsets&) { ++heard; });
  // No settle follows, so the new height must reach the page's scope, the root and the listener
  // during this call, and the listener exactly once.
  KeyboardSettle::settled().set(240);
  EXPECT_EQ(insetsOf(root->home()), (MediaInsets{240, 0, 0}));
  EXPECT_EQ(root->insets(), (MediaInsets{240, 0, 0}));
  EXPECT_EQ(heard, 1) << "the pages hear the change";
  KeyboardSettle::settled().set(0);
  EXPECT_EQ(insetsOf(root->home()).bottomViewInset, 0);
}

}  // namespace
