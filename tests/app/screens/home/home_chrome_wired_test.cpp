// The chrome inside the real home screen: its app bar opens the drawer, the
// drawer switches the theme, and the home's search shows the results view,
// whose hit opens with the place to reveal.
#include <algorithm>

#include "bridge/qen.h"
#include "calendar/notification_center.h"
#include "drive/drive_storage.h"
#include "fake_http_server.h"
#include "home_fixture.h"
#include "kit/escape_stack.h"
#include "kit/page_card.h"
#include "kit/page_header_bar.h"
#include "kit/page_search.h"
#include "kit/tile_buttons.h"
#include "repo/demo.h"
#include "repo/repo_internal.h"
#include "screens/home/account_menu.h"
#include "screens/home/doc_tile.h"
#include "screens/home/home_app_bar.h"
#include "screens/home/home_chrome.h"
#include "screens/home/home_drawer.h"
#include "screens/home/notification_center_screen.h"
#include "screens/home/quick_add_pickers.h"
#include "screens/home/search_field.h"
#include "screens/home/search_results_view.h"
#include "screens/home/tile_grid.h"
#include "screens/panes/doc_header.h"
#include "tasks/schedule.h"
#include "text_runs.h"
#include "theme/theme_controller.h"
#include "ui/icons.h"
#include "ui/text_field.h"
#include "until.h"

namespace {

// A screen that records what it was made from.
class RecordedNote : public ui::View {
 public:
  // The arguments are copied into the public member, so a test can still read them after the
  // opening call has returned. In the initialiser the outer args is the member and the inner one
  // the parameter.
  explicit RecordedNote(const DocScreenArgs& args) : args(args) {}
  DocScreenArgs args;
};

// Adds the real chrome to the home fixture. The base constructor has already opened the key-value
// store, emptied the screen registry and set the home factory, so what is registered here lands on
// a clean registry. A test makes its documents first and then calls makeShell(), which builds the
// home from the parts installed here.
class WiredChromeTest : public HomeTest {
 protected:
  // Theme and notification state are static and outlive a test, so both are reset before the
  // chrome is installed. The two kinds get recording screens in place of real editors. The
  // repository starts last, and no window exists until the test calls makeShell().
  WiredChromeTest() {
    ThemeController::resetForTests();
    NotificationCenter::resetForTests();
    home_chrome::install();
    open_doc::registerScreen("note", [](const DocScreenArgs& args) { return new RecordedNote(args); });
    open_doc::registerScreen("tasklist", [](const DocScreenArgs& args) { return new RecordedNote(args); });
    startRepo();
  }
  // The window goes first, so no living screen is left when the parts, the pickers and the static
  // state under it are emptied. The base destructor resets the window again, which does nothing on
  // an empty pointer.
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
  // Waits out the debounce with 50 ms to spare, because the results follow the typing only after
  // that pause. pump() also lets the event loop and the writer work between its 16 ms frames.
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
  // The offset counts characters from zero: "eggs, " takes places 0 to 5, so "flour" starts at 6.
  EXPECT_EQ(opened->args.reveal->noteOffset, 6);
}

TEST_F(WiredChromeTest, TheAppBarOpensTheDrawerWhichSwitchesTheThemeAndEscapeClosesIt) {
  makeShell();
  HomeScreen* screen = home();
  auto* bar = findOn<HomeAppBar>(screen);
  ASSERT_TRUE(bar) << "the chrome's app bar stands in the home's bar slot";
  click(bar->menuButton());
  pump(300);
  // findOn() does not ask whether a widget is visible, so finding the drawer proves only that it
  // exists. The isOpen() check below is what shows that the click opened it.
  auto* drawer = findOn<HomeDrawer>(screen);
  ASSERT_TRUE(drawer);
  EXPECT_TRUE(drawer->isOpen());
  EXPECT_TRUE(screen->drawerOpen());
  DrawerThemePicker* picker = drawer->themePicker();
  // A swatch is a rectangle inside the picker and not a widget of its own, so click() cannot aim
  // at it. Its centre is mapped from the picker's coordinates to the window's.
  window->click(QPointF(picker->mapTo(window->widget(), picker->swatchRect(2).center().toPoint())));
  run();
  EXPECT_EQ(ThemeController::choice().value(), AppThemeKey::cyberObsidian);
  // The choice is also stored, under the theme's name as text, so this checks the persisted value
  // beside the one in memory.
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

// A theme picked in the drawer reaches what the home made in the theme it started in: the bar's ground,
// the tiles, the create button's colours, and the home of a pane opened afterwards.
TEST_F(WiredChromeTest, AThemePickedInTheDrawerReachesTheHomesBarTilesAndCreateButton) {
  makeDoc("note", "Shopping");
  // The window's theme follows the choice, as the root view's does, before the screens hear of it.
  Subscription windowTheme = ThemeController::notifier().listen(
      [this](AppThemeKey key) { ui::Theme::provide(shell, AppTheme::data(key)); });
  makeShell();
  HomeScreen* screen = home();
  ASSERT_TRUE(screen && !screen->grid()->tiles().isEmpty());
  click(findOn<HomeAppBar>(screen)->menuButton());
  pump(300);
  DrawerThemePicker* picker = findOn<HomeDrawer>(screen)->themePicker();
  window->click(QPointF(picker->mapTo(window->widget(), picker->swatchRect(2).center().toPoint())));
  run();
  window->key(Qt::Key_Escape);
  pump(300);
  ASSERT_EQ(ThemeController::notifier().value(), AppThemeKey::cyberObsidian);

  // One picture serves both colour checks below. It is taken after Escape and 300 ms, when the
  // drawer has gone from over the bar and the button.
  const QImage shot = window->grab().convertToFormat(QImage::Format_ARGB32);
  EXPECT_EQ(ui::test_kit::hex(shot.pixelColor(640, 4)),
            ui::test_kit::hex(AppTheme::tileBarColor(AppThemeKey::cyberObsidian)))
      << "the bar's ground is the new theme's";
  for (DocTile* tile : screen->grid()->tiles()) EXPECT_EQ(tile->args().themeKey, AppThemeKey::cyberObsidian);
  TileIconButton* create = screen->createButton();
  // A point on the button's vertical middle line, 8 px below its top edge, in window coordinates
  // because the picture is of the whole window.
  const QPoint disc = create->mapTo(window->widget(), QPoint(create->width() / 2, 8));
  EXPECT_EQ(ui::test_kit::hex(shot.pixelColor(disc)),
            ui::test_kit::hex(AppTheme::data(AppThemeKey::cyberObsidian)->colors.primaryContainer));
  shell->_toggleSplit(QSizeF(1280, 800));
  run();
  // home(1) gives null while there is no second pane, so this also proves that the split took
  // place.
  ASSERT_TRUE(home(1));
  EXPECT_EQ(home(1)->themeKey(), AppThemeKey::cyberObsidian);
}

TEST_F(WiredChromeTest, PermissionsInTheAccountMenuOpensThePermissionsScreenOverTheHome) {
  // The part is a factory that the home calls when the screen is wanted. It is set before
  // makeShell(), and the fixture's destructor clears it with the other parts.
  HomeScreen::parts().permissions = [] { return new RecordedNote({}); };
  makeShell();
  HomeScreen* screen = home();
  click(findOn<HomeAppBar>(screen)->menuButton());
  pump(300);
  auto* drawer = findOn<HomeDrawer>(screen);
  ASSERT_TRUE(drawer && drawer->accountHeader());
  // pick() is a task that ends only after the menu's work is done, so it is watched while frames
  // pass and its outcome is read after the pump.
  auto picked = watch(drawer->accountHeader()->pick(QStringLiteral("permissions")));
  pump(400);
  EXPECT_TRUE(picked->succeeded());
  EXPECT_FALSE(drawer->isOpen());
  EXPECT_TRUE(findOn<RecordedNote>(topPage())) << "the permissions screen is the top page";
}

TEST_F(WiredChromeTest, AHomeReadsThePublishedDemoAndANewerOneLightsTheMenuDot) {
  DocPreview tile;
  tile.summary = {QStringLiteral("n1"), QStringLiteral("note"), QStringLiteral("Welcome")};
  // Declared before the server because the handler holds it by reference: locals are destroyed in
  // reverse order, so the counter outlives the server.
  int requests = 0;
  FakeHttpServer drive([&](const FakeRequest&) {
    ++requests;
    return FakeResponse::json(200, demo::demoTilesToJson({tile}, {}, {}, 5));
  });
  // Remembers the host as it is built, so it must stand before the line that replaces the host.
  // Its destructor puts the host back and clears the demo state even when an ASSERT leaves the
  // test early, and it runs before the server is destroyed.
  struct Restore {
    QString host = DriveStorage::apiHost();
    ~Restore() {
      DriveStorage::apiHost() = host;
      demo::resetForTests();
    }
  } restore;
  DriveStorage::apiHost() = drive.base();
  demo::resetForTests();
  KV::set("qen:demoFileId", "file-9");
  KV::set("qen:googleApiKey", "k-1");
  makeShell();
  // The reply comes from a server and not from the test clock, so the test waits for the flag
  // itself instead of pumping a fixed time. run() then lets the bar take up the change.
  until([] { return demo::demoUpdateAvailable().value(); });
  run();
  EXPECT_EQ(requests, 1);
  EXPECT_TRUE(demo::demoUpdateAvailable().value());
  EXPECT_EQ(findOn<HomeAppBar>(home())->menuButton()->badge(), HomeBarButton::Badge::dot);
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
  // The task is already due here, yet the badge is empty: the feed gains the entry from the scan
  // below and not from the edit.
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

// ---- the notification centre ----

// A card's chevron turns half a turn over 340 ms as the card expands, and back as it collapses.
TEST_F(WiredChromeTest, ANotificationCardsChevronTurnsHalfATurnOver340Ms) {
  makeShell();
  NotificationEntry entry;
  entry.id = QStringLiteral("d/t/reminder/1");
  // The sentence is 57 characters long with its closing space, so three of them make 171, too many
  // for one line of a card 360 px wide. Without that overflow canExpand() would be false and there
  // would be no chevron to turn.
  entry.name =
      QString(QStringLiteral("A reminder whose name runs far past one line of the card ")).repeated(3);
  entry.listTitle = QStringLiteral("Chores");
  entry.kind = QStringLiteral("reminder");
  entry.atMs = Clock::nowMs();
  const ui::Theme& theme = ui::Theme::of(home());
  const notification_center_screen::CardStyle style =
      notification_center_screen::_cardStyleFor(AppThemeKey::standardLight, theme);
  auto* card =
      new NotificationCard(entry, style, theme.colors.primary, QStringLiteral("now"), {}, window->widget());
  // No layout manages the card, so the test must give it its size, with the height the card itself
  // asks for at that width.
  card->setGeometry(20, 20, 360, card->heightForWidth(360));
  card->show();
  run();
  ASSERT_TRUE(card->canExpand());
  EXPECT_EQ(card->chevronTurn(), 0);
  // Clicks through the window and not with click(), whose run() would add twenty settling turns
  // before the timing starts.
  window->click(centre(card->expandButton()));
  QCoreApplication::processEvents();
  EXPECT_TRUE(card->expanded());
  env.pump(100);
  // 100 of 340 ms is about 29% of the time. The wide bounds leave room for an easing curve and
  // only ask that the turn is under way. After 300 ms more, 400 in all, the value must be exactly
  // 1.
  EXPECT_GT(card->chevronTurn(), 0.2) << "turning";
  EXPECT_LT(card->chevronTurn(), 0.9);
  env.pump(300);
  EXPECT_EQ(card->chevronTurn(), 1) << "half a turn once 340 ms passed";
  card->setExpanded(false);
  env.pump(100);
  EXPECT_GT(card->chevronTurn(), 0.1) << "turning back";
  env.pump(300);
  EXPECT_EQ(card->chevronTurn(), 0);
  // The window's widget is the card's parent. Deleting the card here takes it off the parent's
  // list of children, so it is not deleted again with the window.
  delete card;
}

// Adds the steps shared by the notification centre's tests. list_ and task_ hold the ids from the
// latest dueTask() call, or those the test set itself, for comparing with what a card or a tap
// opens.
class NotificationScreenTest : public WiredChromeTest {
 protected:
  // A task list with one task due now, scanned into the feed.
  void dueTask(const QString& name) {
    // Touches only the repository and the feed, so it works before makeShell() or with the centre
    // already open, as when a test watches the list fill. The deadline is the clock's present
    // minute, which makes the task due at the scan.
    list_ = makeDoc("tasklist", "Home");
    task_ = repo::newId();
    qen::taskAdd(list_, task_, name, repo::nowMs());
    const QString now = schedule::isoMinute(QDateTime::fromMSecsSinceEpoch(Clock::nowMs()));
    qen::taskSetField(list_, task_, "deadline", now, repo::nowMs());
    Repo::_markTilePrefsChecked();
    NotificationCenter::scan();
    run();
  }
  NotificationCenterScreen* openCentre() {
    // Needs makeShell() first. The result is null when the top page holds no centre, so callers
    // assert it before use.
    click(findOn<HomeAppBar>(home())->notificationsButton());
    pump(400);
    return findOn<NotificationCenterScreen>(topPage());
  }
  QString list_;
  QString task_;
};

TEST_F(NotificationScreenTest, TheBellOpensTheDueFeedAndACardOpensItsTask) {
  dueTask("Call Ada");
  makeShell();
  NotificationCenterScreen* page = openCentre();
  ASSERT_TRUE(page);
  EXPECT_EQ(page->tab(), 0);
  ASSERT_EQ(page->items().size(), 1);
  auto* swipe = dynamic_cast<SwipeToReveal*>(page->items().front());
  ASSERT_TRUE(swipe);
  EXPECT_EQ(swipe->card()->entry().name, "Call Ada");
  EXPECT_TRUE(swipe->card()->detailText(false).startsWith("Home \u2014 Due Today at "));
  EXPECT_EQ(swipe->dx(), 0) << "a card rests in place";
  EXPECT_FALSE(swipe->readButton()->isVisible());
  EXPECT_EQ(page->tabs()->labelOf(0).contains("1"), true) << page->tabs()->labelOf(0).toStdString();

  click(swipe->card());
  pump(400);
  auto* opened = findOn<RecordedNote>(topPage());
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->args.doc.id, list_);
  ASSERT_TRUE(opened->args.reveal.has_value());
  EXPECT_EQ(opened->args.reveal->taskId, task_);
  EXPECT_EQ(NotificationCenter::unreadCount(), 0) << "opening from Due marks it read";
}

// A task every Monday and Thursday at 10:00 in another zone with a notification 10 minutes before: on the
// manual clock the centre's Due tab shows the reminder of Monday's occurrence at 09:50, not a minute before.
TEST_F(NotificationScreenTest, AReminderShowsInTheCentreAtItsTimeAndNotAMinuteBefore) {
  // The expected moment is built as local wall time, 10:00 less 10 minutes, and not from the
  // task's tz field. 5 January 2026 is a Monday.
  const qint64 reminderMs = schedule::localDateTime(QDate(2026, 1, 5), 9, 50).toMSecsSinceEpoch();
  env.clock().setWallMs(reminderMs - 2 * 60'000);
  list_ = makeDoc("tasklist", "Team");
  task_ = repo::newId();
  qen::taskAdd(list_, task_, "Standup", repo::nowMs());
  // The series starts on Thursday 1 January 2026, a day the rule matches, but the deadline stands
  // at the next occurrence, Monday the 5th. The reminder looked for is therefore Monday's.
  const std::pair<const char*, const char*> fields[] = {{"deadline", "2026-01-05T10:00"},
                                                        {"rstart", "2026-01-01T10:00"},
                                                        {"repeat", "RRULE:FREQ=WEEKLY;BYDAY=MO,TH"},
                                                        {"reminder", "10"},
                                                        {"tz", "America/New_York"}};
  for (const auto& [name, value] : fields) qen::taskSetField(list_, task_, name, value, repo::nowMs());
  makeShell();
  Repo::_markTilePrefsChecked();
  NotificationCenter::start();
  run();
  NotificationCenterScreen* page = openCentre();
  ASSERT_TRUE(page);
  ASSERT_EQ(page->tab(), 0);
  // The cards of the Due tab for that reminder.
  const auto reminderCards = [&] {
    int count = 0;
    for (QWidget* item : page->items())
      if (auto* swipe = dynamic_cast<SwipeToReveal*>(item)) {
        const NotificationEntry& entry = swipe->card()->entry();
        // Both the kind and the exact time must match, so neither a deadline entry nor the
        // reminder of another occurrence is counted.
        if (entry.taskId == task_ && entry.kind == "reminder" && entry.atMs == reminderMs) ++count;
      }
    return count;
  };
  // The clock began at 09:48, and building the shell and opening the centre have used some of that
  // time. This makes sure the step below is still forward; being worked out from the present time,
  // it lands on 09:49 exactly.
  ASSERT_LT(Clock::nowMs(), reminderMs - 60'000);
  env.clock().advance(reminderMs - 60'000 - Clock::nowMs());
  run();
  EXPECT_EQ(reminderCards(), 0) << "a minute before";
  // The feed scans every half minute: the reminder is in by the first scan at or after its time.
  env.clock().advance(60'000 + NotificationCenter::kPeriodMs);
  run();
  EXPECT_EQ(reminderCards(), 1) << "at its time";
  // Kept in a local list because the search returns an iterator into it, which is used after the
  // call.
  const QList<NotificationEntry> entries = NotificationCenter::entries();
  const auto reminder = std::ranges::find_if(
      entries, [&](const NotificationEntry& e) { return e.kind == "reminder" && e.atMs == reminderMs; });
  ASSERT_NE(reminder, entries.end());
  EXPECT_EQ(reminder->name, "Standup");
  EXPECT_FALSE(reminder->read);
}

TEST_F(NotificationScreenTest, ASwipedCardRevealsReadAndClear) {
  dueTask("Water plants");
  makeShell();
  NotificationCenterScreen* page = openCentre();
  ASSERT_TRUE(page);
  // value(0) gives null for an empty list where front() would be undefined, so a missing card
  // fails the assertion below instead of crashing.
  auto* swipe = dynamic_cast<SwipeToReveal*>(page->items().value(0));
  ASSERT_TRUE(swipe);
  ASSERT_EQ(swipe->dx(), 0);
  auto finger = window->finger(1);
  const QPointF from = centre(swipe->card());
  window->drag(finger, from, from - QPointF(120, 0), 4, &env);
  pump(400);
  EXPECT_EQ(swipe->dx(), -SwipeToReveal::kPanel) << "a fast fling opens it fully";
  ASSERT_TRUE(swipe->readButton()->isVisible());
  click(swipe->readButton());
  pump(300);
  EXPECT_EQ(NotificationCenter::unreadCount(), 0);
  // Fetched again from the page, so that nothing below relies on the old card outliving the change
  // in the feed. Reading keeps the entry and only marks it; Clear, further down, removes it.
  swipe = dynamic_cast<SwipeToReveal*>(page->items().value(0));
  ASSERT_TRUE(swipe);
  EXPECT_TRUE(swipe->card()->entry().read);

  const QPointF again = centre(swipe->card());
  window->drag(finger, again, again - QPointF(120, 0), 4, &env);
  pump(400);
  click(swipe->clearButton());
  pump(300);
  EXPECT_TRUE(NotificationCenter::entries().isEmpty());
  EXPECT_EQ(page->message(), "No notifications yet.");
}

TEST_F(NotificationScreenTest, SearchEmptyFeedAndTabSwipes) {
  makeShell();
  NotificationCenterScreen* page = openCentre();
  ASSERT_TRUE(page);
  EXPECT_EQ(page->message(), "No notifications yet.");
  page->onSwipeEnd(-301);
  EXPECT_EQ(page->tab(), 1);
  EXPECT_EQ(page->message(), "Nothing coming up in the next 7 days.");
  page->setTab(0);
  dueTask("Call Ada");
  EXPECT_EQ(page->items().size(), 1);
  page->search().open();
  run();
  window->type("zzz");
  run();
  EXPECT_EQ(page->message(), "No matches.");
}

TEST_F(NotificationScreenTest, APendingOpenRequestOpensItsDocument) {
  dueTask("Call Ada");
  makeShell();
  ASSERT_EQ(NotificationCenter::unreadCount(), 1);
  // A tap for an unknown document must be used up too: the request returns to empty and no page
  // opens. Otherwise it would still be pending when the real tap comes.
  NotificationCenter::pendingTap.set(NotificationTap{"no-such-doc", std::nullopt});
  pump(400);
  EXPECT_EQ(NotificationCenter::pendingTap.value(), std::nullopt) << "dropped without a message";
  EXPECT_EQ(findOn<RecordedNote>(topPage()), nullptr);

  NotificationCenter::pendingTap.set(NotificationTap{list_, task_});
  pump(400);
  auto* opened = findOn<RecordedNote>(topPage());
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->args.doc.id, list_);
  // The tap carries only ids, so the kind had to be looked up from the document.
  EXPECT_EQ(opened->args.doc.kind, "tasklist");
  ASSERT_TRUE(opened->args.reveal.has_value());
  EXPECT_EQ(opened->args.reveal->taskId, task_);
  EXPECT_EQ(NotificationCenter::pendingTap.value(), std::nullopt);
  EXPECT_EQ(NotificationCenter::unreadCount(), 0) << "the task's visible entries are read";
}

// A list page's header bar in the shell stands on the document chrome: the back button on its disc, the
// split button, the magnifier that opens the home's search field, and the cross that closes it.
TEST_F(NotificationScreenTest, TheCentresHeaderBarLeadsBackSplitsAndSearches) {
  makeShell();
  NotificationCenterScreen* page = openCentre();
  ASSERT_TRUE(page);
  PageHeaderBar* header = findOn<PageHeaderBar>(page);
  ASSERT_TRUE(header);
  EXPECT_TRUE(dynamic_cast<DocBackButton*>(header->backButton()));
  EXPECT_TRUE(drawsGlyph(textRunsOf(header), icons::search));

  auto* split = findOn<DocSplitButton>(header);
  ASSERT_TRUE(split);
  ASSERT_TRUE(split->isVisible());
  EXPECT_EQ(split->toolTip(), "Split side by side");
  click(split);
  pump(600);
  EXPECT_EQ(shell->axis(), split_layout::Axis::horizontal);
  // The tooltip names what the next click will do: now that the panes stand side by side, it
  // offers the other axis.
  EXPECT_EQ(split->toolTip(), "Switch to top / bottom") << "the button follows the shell";

  // The page builds its bar again as its search changes.
  press("Search");
  pump(300);
  header = findOn<PageHeaderBar>(page);
  EXPECT_TRUE(dynamic_cast<doc_tile::SearchField*>(header->searchField()));
  EXPECT_TRUE(drawsGlyph(textRunsOf(header), icons::close));
  window->type(QStringLiteral("call"));
  pump(300);
  EXPECT_EQ(page->search().query(), "call") << "every key reaches the field";
  press("Close search");
  pump(300);

  header = findOn<PageHeaderBar>(page);
  click(header->backButton());
  pump(600);
  EXPECT_EQ(topPage(), home()) << "back leaves the centre";
}

TEST_F(NotificationScreenTest, TheLookAheadWindowIsChosenInItsDialog) {
  makeShell();
  NotificationCenterScreen* page = openCentre();
  ASSERT_TRUE(page);
  page->setTab(1);
  run();
  press("Upcoming settings");
  pump(400);
  auto* dialog = find<UpcomingWindowDialog>();
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->field()->text(), "7");
  EXPECT_TRUE(dialog->presetSelected(2)) << "1 week";
  EXPECT_TRUE(dialog->summary().startsWith("Shows everything due from now through "));
  // The summary strip leads with its date-range mark and names the last day in bold.
  std::vector<InkRun> runs = textRunsOf(dialog);
  EXPECT_TRUE(drawsGlyph(runs, icons::dateRange));
  const auto endDate = std::find_if(runs.begin(), runs.end(), [&](const InkRun& run) {
    // The strip may draw the date with no-break spaces while endDate() has plain ones, so they are
    // made alike first. The text is copied because replace() changes the string it is called on.
    return QString(run.text).replace(QChar(0x00A0), u' ') == dialog->endDate();
  });
  ASSERT_NE(endDate, runs.end()) << dialog->endDate().toStdString();
  EXPECT_GE(endDate->font.weight(), QFont::Bold);
  EXPECT_FALSE(drawsGlyph(runs, icons::error));
  click(dialog->preset(5));
  EXPECT_EQ(dialog->field()->text(), "3");
  EXPECT_EQ(dialog->unit(), "m");
  EXPECT_TRUE(dialog->presetSelected(5)) << "3 months";
  EXPECT_FALSE(dialog->presetSelected(4));

  // 300 is allowed in days, where the limit is 365, but not in months, where it is 24. Switching
  // to days and back therefore ends at 24.
  dialog->field()->setText("300");
  dialog->chooseUnit("d");
  dialog->chooseUnit("m");
  EXPECT_EQ(dialog->field()->text(), "24") << "kept within the months' limit";
  dialog->field()->clear();
  run();
  EXPECT_FALSE(dialog->save()->isEnabled());
  EXPECT_FALSE(dialog->fewer()->isEnabled());
  EXPECT_EQ(dialog->summary(), "Enter 1\u201324 months.");
  EXPECT_TRUE(drawsGlyph(textRunsOf(dialog), icons::error));
  // From an empty field the plus button goes to 1, the lowest amount, so the minus button stays
  // disabled while saving becomes possible.
  click(dialog->more());
  EXPECT_EQ(dialog->field()->text(), "1");
  EXPECT_FALSE(dialog->fewer()->isEnabled());
  click(dialog->save());
  pump(400);
  EXPECT_EQ(Repo::notifHorizon(), (NotifHorizon{1, "m"}));
  EXPECT_EQ(page->message(), "Nothing coming up in the next month.");
}

}  // namespace

// ---- the centre's texts ----

namespace {

using namespace notification_center_screen;

TEST(NotificationTexts, LookAheadAgesAndDays) {
  const QDateTime jan31 = schedule::localDateTime(QDate(2027, 1, 31), 10, 30);
  // February 2027 has 28 days, so a month from the 31st is cut to the month's last day instead of
  // running into March.
  EXPECT_EQ(upcomingUntil(jan31, {1, "m"}), schedule::localDateTime(QDate(2027, 2, 28), 10, 30));
  const QDateTime mar15 = schedule::localDateTime(QDate(2027, 3, 15), 8, 5);
  // Twelve months keep the calendar date although 29 February 2028 lies between, which makes the
  // span 366 days.
  EXPECT_EQ(upcomingUntil(mar15, {12, "m"}), schedule::localDateTime(QDate(2028, 3, 15), 8, 5));
  EXPECT_EQ(jan31.secsTo(upcomingUntil(jan31, {7, "d"})), 168 * 3600);

  const qint64 now = 10'000'000'000;
  const struct {
    qint64 ageS;
    const char* text;
  } ages[] = {{59, "just now"},
              {60, "1m ago"},
              {59 * 60, "59m ago"},
              {3600, "1h ago"},
              {24 * 3600 - 60, "23h ago"},
              {24 * 3600, "1d ago"},
              {-500, "just now"}};
  // Ages are rounded down to the largest whole unit: 24 * 3600 - 60 seconds is 23 h 59 min and
  // reads "23h ago". A negative age, an entry ahead of the clock, reads "just now".
  for (const auto& c : ages) EXPECT_EQ(_relTime(now - c.ageS * 1000, now), c.text) << c.ageS;
  EXPECT_EQ(_horizonLabel({7, "d"}), "next 7 days");
  EXPECT_EQ(_horizonLabel({1, "m"}), "next month");

  const QDateTime today = schedule::localDateTime(QDate(2026, 12, 16), 12);
  EXPECT_EQ(_dayLabel(today.addDays(-1), today), "Yesterday");
  EXPECT_EQ(_dayLabel(today.addDays(1), today), "Tomorrow");
  EXPECT_EQ(_dayLabel(today.addDays(2), today), "Fri, Dec 18");
  // The year is added only when it differs from today's: 20 days after 16 December 2026 is 5
  // January 2027.
  EXPECT_EQ(_dayLabel(today.addDays(20), today), "Tue, Jan 5, 2027");
}

TEST(NotificationTexts, TheWindowDialogsAmountsAndEndDates) {
  const struct {
    const char* text;
    const char* unit;
    std::optional<int> amount;
  } amounts[] = {{"7", "d", 7},
                 {" 365 ", "d", 365},
                 {"366", "d", std::nullopt},
                 {"0", "d", std::nullopt},
                 {"000", "d", std::nullopt},
                 {"", "m", std::nullopt},
                 {"24", "m", 24},
                 {"25", "m", std::nullopt}};
  // Spaces around the number are ignored and both limits are inclusive: 365 days and 24 months
  // pass, 366 and 25 do not. Zero in any spelling and empty text give no amount.
  for (const auto& c : amounts) EXPECT_EQ(upcoming_window::validAmount(c.text, c.unit), c.amount) << c.text;
  const QDateTime now = schedule::localDateTime(QDate(2026, 12, 16), 9);
  EXPECT_EQ(upcoming_window::endDateText(now.addDays(7), now), "Wed, 23 Dec");
  EXPECT_EQ(upcoming_window::endDateText(now.addDays(20), now), "Tue, 5 Jan 2027");
}

TEST(NotificationTexts, DueMomentsAllDayDatesAndSwipes) {
  NotificationEntry reminder;
  reminder.kind = "reminder";
  reminder.body = "Due in 2h";
  reminder.atMs = 1'000'000;
  // A reminder's own time is when it was shown, so the lead in its text is added: 1,000,000 +
  // 7,200,000 = 8,200,000 ms. A deadline's time is already the due moment, and the same text is
  // then ignored.
  EXPECT_EQ(_dueMs(reminder), 1'000'000 + 2 * 3'600'000);
  reminder.kind = "deadline";
  EXPECT_EQ(_dueMs(reminder), 1'000'000);

  NotificationEntry allDay;
  allDay.body = "All day \u00b7 2 Jan";
  allDay.atMs = schedule::localDateTime(QDate(2026, 12, 31), 9).toMSecsSinceEpoch();
  // The text has no year, so it is taken from the entry's time: 2 January seen from 31 December
  // 2026 falls in 2027. A month name that cannot be read gives no date.
  EXPECT_EQ(_allDayOf(allDay), QDate(2027, 1, 2));
  EXPECT_EQ(_dueText(allDay, QDateTime::currentDateTime()), allDay.body);
  allDay.body = "All day \u00b7 2 Foo";
  EXPECT_FALSE(_allDayOf(allDay));

  const struct {
    int tab;
    double velocity, distance;
    int after;
  } swipes[] = {{0, -10, -61, 1}, {0, -10, -60, 0}, {0, -301, -5, 1},  {0, 500, 100, 0},
                {1, 10, 61, 0},   {1, 301, 0, 0},   {1, -500, -100, 1}};
  // A slow swipe must cover more than 60: -61 changes the tab, -60 does not. A fast one counts
  // after any distance, as with -301 over only -5. The tabs do not wrap round, so a swipe past
  // either end stays put.
  for (const auto& c : swipes) EXPECT_EQ(_tabAfterSwipe(c.tab, c.velocity, c.distance), c.after);
  const struct {
    double dx, velocity, rest;
  } rests[] = {{0, -401, -156}, {-156, 401, 0}, {-78, 0, 0}, {-79, 0, -156}, {30, 600, 156}};
  // A slow release goes to the nearer rest, and exactly half of 156 falls back: -78 closes, -79
  // opens. A fast one follows its direction, but from an open side it stops at 0 and does not
  // cross to the other.
  for (const auto& c : rests) EXPECT_EQ(_revealRest(c.dx, c.velocity), c.rest) << c.dx << " " << c.velocity;
}

}  // namespace
