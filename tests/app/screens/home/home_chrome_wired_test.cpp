// The chrome inside the real home screen: its app bar opens the drawer, the
// drawer switches the theme, and the home's search shows the results view,
// whose hit opens with the place to reveal.
#include "bridge/qen.h"
#include "calendar/notification_center.h"
#include "home_fixture.h"
#include "kit/escape_stack.h"
#include "repo/repo_internal.h"
#include "screens/home/home_app_bar.h"
#include "screens/home/home_chrome.h"
#include "screens/home/home_drawer.h"
#include "screens/home/quick_add_pickers.h"
#include "screens/home/search_field.h"
#include "screens/home/search_results_view.h"
#include "tasks/schedule.h"
#include "theme/theme_controller.h"
#include "ui/text_field.h"

namespace {

// A note screen that records what it was made from.
class RecordedNote : public ui::View {
 public:
  explicit RecordedNote(const DocScreenArgs& args) : args(args) {}
  DocScreenArgs args;
};

class WiredChromeTest : public HomeTest {
 protected:
  WiredChromeTest() {
    ThemeController::resetForTests();
    NotificationCenter::resetForTests();
    home_chrome::install();
    open_doc::registerScreen("note", [](const DocScreenArgs& args) { return new RecordedNote(args); });
    startRepo();
  }
  ~WiredChromeTest() override {
    window.reset();
    HomeScreen::parts() = HomeScreenParts{};
    quick_launch_ui::setTreePicker({});
    quick_launch_ui::setFolderMaker({});
    ThemeController::resetForTests();
    NotificationCenter::resetForTests();
  }
};

TEST_F(WiredChromeTest, TheHomesSearchShowsTheResultsViewAndAHitOpensWithItsReveal) {
  const QString id = makeDoc("note", "Shopping");
  ASSERT_TRUE(settle(Repo::noteSetText(id, "eggs, flour and sugar"))->succeeded());
  makeShell();
  HomeScreen* screen = home();
  ASSERT_TRUE(screen);
  click(screen->searchField());
  window->type("flour");
  run();
  pump(SearchResultsView::kDebounceMs + 50);
  auto* results = findOn<SearchResultsView>(screen);
  ASSERT_TRUE(results);
  // One view for the whole typing: each letter changed its query, none made a new one.
  EXPECT_EQ(results->query(), "flour");
  ASSERT_EQ(results->rows().size(), 1);
  click(results->rows().front());
  pump(400);
  auto* opened = findOn<RecordedNote>(topPage());
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->args.doc.id, id);
  ASSERT_TRUE(opened->args.reveal.has_value());
  EXPECT_EQ(opened->args.reveal->query, "flour");
  EXPECT_EQ(opened->args.reveal->noteOffset, 6);
}

TEST_F(WiredChromeTest, TheAppBarOpensTheDrawerWhichSwitchesTheThemeAndEscapeClosesIt) {
  makeShell();
  HomeScreen* screen = home();
  auto* bar = findOn<HomeAppBar>(screen);
  ASSERT_TRUE(bar) << "the chrome's app bar stands in the home's bar slot";
  click(bar->menuButton());
  pump(300);
  auto* drawer = findOn<HomeDrawer>(screen);
  ASSERT_TRUE(drawer);
  EXPECT_TRUE(drawer->isOpen());
  EXPECT_TRUE(screen->drawerOpen());
  DrawerThemePicker* picker = drawer->themePicker();
  window->click(QPointF(picker->mapTo(window->widget(), picker->swatchRect(2).center().toPoint())));
  run();
  EXPECT_EQ(ThemeController::choice().value(), AppThemeKey::cyberObsidian);
  EXPECT_EQ(KV::get("qen:theme"), "cyberObsidian");
  window->key(Qt::Key_Escape);
  pump(300);
  EXPECT_FALSE(drawer->isOpen());
  EXPECT_FALSE(screen->drawerOpen()) << "the home hears that the drawer closed";
  // And opens again from the bar.
  click(bar->menuButton());
  pump(300);
  EXPECT_TRUE(drawer->isOpen());
}

TEST_F(WiredChromeTest, TheNotificationsBadgeCountsTheUnreadFeed) {
  const QString list = makeDoc("tasklist", "Home");
  const QString task = repo::newId();
  qen::taskAdd(list, task, "Call", repo::nowMs());
  const QString now = schedule::isoMinute(QDateTime::fromMSecsSinceEpoch(Clock::nowMs()));
  qen::taskSetField(list, task, "deadline", now, repo::nowMs());
  makeShell();
  auto* bar = findOn<HomeAppBar>(home());
  ASSERT_TRUE(bar);
  EXPECT_EQ(bar->notificationsButton()->badge(), HomeBarButton::Badge::none);

  Repo::_markTilePrefsChecked();
  NotificationCenter::scan();
  run();
  ASSERT_EQ(NotificationCenter::unreadCount(), 1);
  EXPECT_EQ(bar->notificationsButton()->badge(), HomeBarButton::Badge::count);
  EXPECT_EQ(bar->notificationsButton()->badgeText(), "1");

  NotificationCenter::markAllRead();
  run();
  EXPECT_EQ(bar->notificationsButton()->badge(), HomeBarButton::Badge::none);
}

}  // namespace
