// The home chrome on the offscreen platform with the real repository and
// core: searching and opening a hit, the sync button and the prompts that
// follow the repository's values, the preparing strip, the drawer's theme
// and zoom controls, the update card, and the account header and menu.
#include <QtCore/QUrlQuery>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QPaintEvent>
#include <stdexcept>

#include "base/off_thread.h"
#include "base/worker_handoff.h"
#include "give_way_turn.h"
#include "home_chrome_fixture.h"
#include "kit/backdrop.h"
#include "kit/escape_stack.h"
#include "kit/tile_buttons.h"
#include "platform/kv_io.h"
#include "platform/prefs_io.h"
#include "platform/update_service.h"
#include "screens/home/demo_screen.h"
#include "screens/home/drawer_rows.h"
#include "screens/home/search.h"
#include "screens/home/search_field.h"
#include "screens/panes/split_shell.h"
#include "ui/controls.h"
#include "ui/overlay.h"
#include "ui/popups.h"
#include "ui/scroll_view.h"
#include "until.h"

namespace {

// One turn of the event loop once the search's worker has ended the piece of a pass it was reading: the
// turn takes in that piece, its news and the next piece's start, however slowly the worker ran.
void searchTurn() {
  off_thread::searchPool().waitForDone();
  QCoreApplication::processEvents();
}

class SearchChromeTest : public HomeChromeTest {
 protected:
  SearchChromeTest() { startRepo(); }
  // Types into the home's search field through the window and lets the debounce run out.
  void search(const QString& text) {
    ChromeHome* home = chrome();
    window->click(centre(home->field));
    run();
    home->field->editor()->selectAll();
    window->key(Qt::Key_Backspace);
    window->type(text);
    run();
    env.pump(SearchResultsView::kDebounceMs + 10);
    if (home->results) {
      EXPECT_TRUE(untilSettled(home->results));
    }
    run(60);
  }
  QString note(const QString& title, const QString& text) {
    const QString id = makeDoc("note", title);
    EXPECT_TRUE(settle(Repo::noteSetText(id, text))->succeeded());
    return id;
  }
  // `count` notes holding "a ripe quince" and the home's results open on another query, so that no list
  // of them is on screen; null when the results did not open.
  SearchResultsView* resultsOfNothingOverQuinces(int count) {
    for (int i = 0; i < count; ++i) note(QStringLiteral("Doc %1").arg(i), "a ripe quince");
    makeShell();
    window->click(centre(chrome()->field));
    run();
    window->type("quince");
    run();
    SearchResultsView* results = chrome()->results;
    if (!results) return nullptr;
    results->setQuery("nothing like it", std::nullopt);
    env.pump(SearchResultsView::kDebounceMs + 16);
    if (!untilSettled(results)) return nullptr;
    return results->hits().isEmpty() ? results : nullptr;
  }
  // Frames until the view's pass has ended and its rows in view are made, each frame's turns waiting for
  // the search's worker; whether they were. The frames move the clock, which the debounce needs.
  bool untilSettled(SearchResultsView* results) {
    return until([&] {
      env.pump(16);
      run(1);
      return results->settled();
    });
  }
};

TEST_F(SearchChromeTest, AHitOpensItsDocumentWithThePlaceToRevealAndTheListFollowsEditsMadeThere) {
  const QString id = note("Groceries", "buy milk\nand bread");
  makeShell();
  // The spaces and the capital are there on purpose: the spaces must be trimmed, and the capital
  // must not keep the query from matching "bread".
  search("  Bread ");
  SearchResultsView* results = chrome()->results;
  ASSERT_TRUE(results);
  ASSERT_EQ(results->rows().size(), 1);
  SearchHitRow* row = results->rows().front();
  EXPECT_EQ(row->hit().label, "Note");
  // The note is in no folder, so its path is Home alone.
  EXPECT_EQ(row->pathLine(), "Home");

  click(row);
  TestDocScreen* screen = find<TestDocScreen>(0);
  ASSERT_TRUE(screen);
  EXPECT_EQ(screen->args.doc.id, id);
  ASSERT_TRUE(screen->args.reveal.has_value());
  // The query as the host gave it, trimmed, not lower-cased; the offset in the stored text.
  EXPECT_EQ(screen->args.reveal->query, "Bread");
  // "buy milk" takes offsets 0 to 7, the line break 8 and "and " 9 to 12, so "bread" starts at 13.
  EXPECT_EQ(screen->args.reveal->noteOffset, 13);
  EXPECT_FALSE(screen->args.reveal->taskId.has_value());

  // The text changes while the document lies over the list, so the hit on screen is out of date
  // until the document closes.
  ASSERT_TRUE(settle(Repo::noteSetText(id, "nothing here now"))->succeeded());
  back();
  env.pump(10);
  run(60);
  EXPECT_EQ(chrome()->opened, 1) << "the host hears that the document closed";
  // The same view as before, not a new one: closing the document made it search again by itself.
  EXPECT_TRUE(results->rows().isEmpty());
  EXPECT_EQ(results->emptyText(), "No matches for \"Bread\".");
}

// What the view showed at each turn that a running pass gave the event loop (its hits and the rows made
// of them): a zero timer on the manual clock takes in the pass's next piece and runs the posted events
// (layouts) as a turn of the loop would, notes what is shown, and arms itself again, so that it takes
// its turns between the pass's own while the clock moves by ms.
struct Shown {
  qsizetype hits = 0;
  qsizetype rows = 0;
};
QList<Shown> shownAtEachTurn(ui::test_kit::UiEnvironment& env, SearchResultsView* results, qint64 ms) {
  QList<Shown> shown;
  Timer turn;
  turn.setCallback([&] {
    searchTurn();
    if (!results->loading()) return;
    shown.append({results->hits().size(), results->rows().size()});
    if (shown.size() < 1000) turn.start(0);
  });
  turn.start(ms);
  env.pump(ms);
  return shown;
}

TEST_F(SearchChromeTest, RowsShowWhileThePassRunsAndANewerQueryDropsTheOlderPass) {
  // Another query first, so that no earlier list of these notes is on screen; it starts the debounce
  // now, and the first turn noted follows the pass's start.
  SearchResultsView* results = resultsOfNothingOverQuinces(40);
  ASSERT_TRUE(results);
  results->setQuery("quince", std::nullopt);
  const QList<Shown> shown = shownAtEachTurn(env, results, SearchResultsView::kDebounceMs);
  ASSERT_FALSE(results->loading());
  ASSERT_EQ(results->hits().size(), 40);
  EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [](const Shown& at) {
    return at.hits > 0 && at.hits < 40 && at.rows > 0;
  })) << "rows show before the pass ends";
  auto onePass = watch(GlobalSearch::run("quince", std::nullopt));
  for (int turn = 0; turn < 200 && !onePass->done; ++turn) giveWayTurn(env.clock());
  ASSERT_TRUE(onePass->done && onePass->value);
  EXPECT_EQ(results->hits(), *onePass->value);

  // Mid-pass, another query: the older pass's later finds never show, and the newer pass's hits replace
  // the ones shown.
  results->setQuery("ripe", std::nullopt);
  QList<SearchHit> midway;
  Timer midPass;
  midPass.setCallback([&] {
    searchTurn();
    const QList<SearchHit>& hits = results->hits();
    if (hits.isEmpty() || hits.front().snippet.mid(hits.front().matchStart, 4) != "ripe") {
      midPass.start(0);
      return;
    }
    midway = hits;
    results->setQuery("quince", std::nullopt);
  });
  midPass.start(SearchResultsView::kDebounceMs);
  env.pump(SearchResultsView::kDebounceMs);
  ASSERT_FALSE(midway.isEmpty());
  EXPECT_LT(midway.size(), 40) << "taken while the ripe pass ran";
  EXPECT_EQ(results->hits(), midway) << "the older pass adds nothing while the newer one waits";
  EXPECT_TRUE(results->loading());
  env.pump(SearchResultsView::kDebounceMs);
  EXPECT_TRUE(untilSettled(results));
  EXPECT_EQ(results->hits(), *onePass->value);
}

// Where the made rows stand against a list laid out at once from the view's hits: each row in list order,
// as tall as its hit's row, at the heights and gaps of the rows above it below the list's top. Empty when
// they agree, else the first row that does not; `top` is where the first row stands.
QString misplacedRow(SearchResultsView* results, int& top) {
  const QList<SearchHit>& hits = results->hits();
  QList<int> above{0};
  for (const SearchHit& hit : hits)
    above.append(above.back() + SearchHitRow::heightOf(hit, true) + SearchResultsView::kRowGap);
  const QList<SearchHitRow*> rows = results->rows();
  qsizetype last = -1;
  for (SearchHitRow* row : rows) {
    const qsizetype at = hits.indexOf(row->hit());
    const QRect box = row->parentWidget()->geometry();
    if (at <= last) return QStringLiteral("a row out of list order: %1 after %2").arg(at).arg(last);
    if (last < 0) top = box.y() - above[at];
    last = at;
    if (box.height() != SearchHitRow::heightOf(row->hit(), true))
      return QStringLiteral("row %1 is %2 px tall").arg(at).arg(box.height());
    if (box.y() != top + above[at])
      return QStringLiteral("row %1 stands at %2, not %3").arg(at).arg(box.y()).arg(top + above[at]);
  }
  return {};
}

TEST_F(SearchChromeTest, RowsMadeAsBatchesArriveStandWhereAListLaidOutAtOnceHasThem) {
  // Title hits lead the list, so the later news put hits above rows already made, which must move down.
  SearchResultsView* results = resultsOfNothingOverQuinces(30);
  ASSERT_TRUE(results);
  for (int i = 0; i < 10; ++i) note(QStringLiteral("Quince %1").arg(i), "a ripe quince");
  results->setQuery("quince", std::nullopt);
  QList<int> tops;
  QStringList misplaced;
  bool scrolled = false;
  Timer turn;
  turn.setCallback([&] {
    // What the turn shows once its layout ran.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    if (!results->rows().isEmpty()) {
      int top = 0;
      if (QString wrong = misplacedRow(results, top); !wrong.isEmpty())
        misplaced.append(QStringLiteral("%1 hits: %2").arg(results->hits().size()).arg(wrong));
      tops.append(top);
    }
    // A scroll while the news still come.
    if (!scrolled && results->rows().size() >= 4) {
      results->scrollView()->jumpTo(300);
      scrolled = true;
    }
    searchTurn();
    if (results->loading() && tops.size() < 1000) turn.start(0);
  });
  turn.start(SearchResultsView::kDebounceMs);
  env.pump(SearchResultsView::kDebounceMs);
  ASSERT_TRUE(untilSettled(results));
  ASSERT_EQ(results->hits().size(), 50);
  EXPECT_TRUE(scrolled);
  EXPECT_GT(tops.size(), 1) << "rows were checked while the pass ran";
  EXPECT_EQ(misplaced, QStringList());

  // At rest, over the top of the list and after a scroll down it, the rows are the final list's.
  int top = 0;
  EXPECT_EQ(misplacedRow(results, top), QString());
  tops.append(top);
  results->scrollView()->jumpTo(0);
  ASSERT_TRUE(untilSettled(results));
  ASSERT_FALSE(results->rows().isEmpty());
  EXPECT_EQ(results->rows().front()->hit(), results->hits().front());
  EXPECT_EQ(misplacedRow(results, top), QString());
  EXPECT_EQ(std::count(tops.begin(), tops.end(), top), tops.size()) << "the list's top stays put";
}

// The parts of the results view painted, in its own coordinates, while it is installed.
class PaintedInResults : public QObject {
 public:
  explicit PaintedInResults(SearchResultsView* results) : results_(results) {
    QCoreApplication::instance()->installEventFilter(this);
  }
  ~PaintedInResults() override { QCoreApplication::instance()->removeEventFilter(this); }
  // What was painted since the last call.
  QRegion take() { return std::exchange(painted_, {}); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Paint || !watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (widget != results_ && !results_->isAncestorOf(widget)) return false;
    const QPoint offset = widget->mapTo(results_, QPoint(0, 0));
    painted_ |= static_cast<QPaintEvent*>(event)->region().translated(offset) & results_->rect();
    return false;
  }

 private:
  SearchResultsView* results_;
  QRegion painted_;
};

qint64 areaOf(const QRegion& region) {
  qint64 area = 0;
  for (const QRect& r : region) area += qint64(r.width()) * r.height();
  return area;
}

TEST_F(SearchChromeTest, NewsOfAPassBelowAFullViewRepaintOnlyAStripNotTheWholeList) {
  SearchResultsView* results = resultsOfNothingOverQuinces(60);
  ASSERT_TRUE(results);
  run();

  // Each news of the pass (the hits it grew to), whether rows filled the view before it came, and what
  // was painted from its turn until the next news.
  struct News {
    qsizetype hits;
    bool viewFullBefore;
    QRegion painted;
  };
  QList<News> news;
  PaintedInResults spy(results);
  results->setQuery("quince", std::nullopt);
  const auto viewFull = [&] {
    const QList<SearchHitRow*> rows = results->rows();
    return !rows.isEmpty() && rows.back()->mapTo(results, QPoint(0, 0)).y() >= results->height();
  };
  int turnsAfterPass = 0;
  // The pass's next piece comes in only once the rows in reach are made, as it does when reading takes
  // longer than making rows; the pieces wait for that at the worker's hand-off.
  WorkerHandoff::hold();
  Timer turn;
  turn.setCallback([&] {
    const bool full = viewFull();
    spy.take();
    if (results->rowsInReach()) {
      searchTurn();
      WorkerHandoff::release();
      WorkerHandoff::hold();
    } else {
      QCoreApplication::processEvents();
    }
    if (news.isEmpty() || results->hits().size() != news.back().hits)
      news.append({results->hits().size(), full, {}});
    news.back().painted |= spy.take();
    if (!results->loading()) ++turnsAfterPass;
    if (turnsAfterPass < 4 && news.size() < 1000) turn.start(0);
  });
  turn.start(SearchResultsView::kDebounceMs);
  env.pump(2 * SearchResultsView::kDebounceMs);
  WorkerHandoff::release();
  ASSERT_FALSE(results->loading());
  ASSERT_EQ(results->hits().size(), 60);

  const qint64 whole = qint64(results->width()) * results->height();
  int belowAFullView = 0;
  for (const News& at : news) {
    if (!at.viewFullBefore || at.hits == 0) continue;
    ++belowAFullView;
    EXPECT_LT(areaOf(at.painted), whole / 4) << "the news of " << at.hits << " hits";
  }
  EXPECT_GT(belowAFullView, 1) << "news came in while rows filled the view";
}

TEST_F(SearchChromeTest, TitleHitsOpenWithoutARevealAndTaskHitsCarryTheirTrail) {
  const QString folder = makeDoc("folder", "Weekend");
  const QString list = makeDoc("tasklist", "Chores");
  ASSERT_TRUE(settle(Repo::folderAddChild(folder, list))->succeeded());
  auto added = settle(Repo::taskAdd(list, std::nullopt, false));
  ASSERT_TRUE(added->succeeded());
  const QString task = *added->value;
  // The task is found through its notes field, which the label of the hit names below.
  ASSERT_TRUE(settle(Repo::taskSetField(list, task, "notes", "rake the leaves"))->succeeded());
  makeShell();

  search("chores");
  ASSERT_EQ(chrome()->results->rows().size(), 1);
  click(chrome()->results->rows().front());
  TestDocScreen* screen = find<TestDocScreen>(0);
  ASSERT_TRUE(screen);
  EXPECT_FALSE(screen->args.reveal.has_value()) << "a title hit reveals nothing";
  // The document covers the home, so it must close before the search field can be clicked again.
  back();

  // Typed in capitals against stored small letters; the reveal further down still carries the
  // query as typed.
  search("LEAVES");
  ASSERT_EQ(chrome()->results->rows().size(), 1);
  SearchHitRow* row = chrome()->results->rows().front();
  EXPECT_EQ(row->hit().label, "Task • notes");
  // The path ends at the folder and leaves out the list that holds the task.
  EXPECT_EQ(row->pathLine(), "Home › Weekend");
  click(row);
  screen = find<TestDocScreen>(0);
  ASSERT_TRUE(screen);
  ASSERT_TRUE(screen->args.reveal.has_value());
  EXPECT_EQ(screen->args.reveal->taskId, task);
  EXPECT_EQ(screen->args.reveal->query, "LEAVES");
  // The trail holds folders only: Home is in the path line but not here, so its size is 1.
  ASSERT_EQ(screen->args.folderTrail.size(), 1);
  EXPECT_EQ(screen->args.folderTrail.front().id, folder);
  back();
}

TEST_F(SearchChromeTest, OnlyTheNewestQueryIsShownAndAnEmptyFieldRemovesTheList) {
  note("One", "apple pie");
  note("Two", "banana split");
  makeShell();
  search("apple");
  SearchResultsView* results = chrome()->results;
  ASSERT_TRUE(results);
  ASSERT_EQ(results->rows().size(), 1);
  // Two changes within the debounce: the earlier never shows.
  results->setQuery("banana", std::nullopt);
  // Must stay shorter than the debounce; otherwise "banana" would run and its hit would replace
  // the old one.
  env.pump(100);
  run();
  // Starts the wait again, so 100 ms later neither of the two queries has run.
  results->setQuery("split", std::nullopt);
  env.pump(100);
  run();
  EXPECT_EQ(results->rows().front()->hit().snippet, "apple pie")
      << "the previous hits stay while a run waits";
  env.pump(SearchResultsView::kDebounceMs);
  run(60);
  ASSERT_EQ(results->rows().size(), 1);
  EXPECT_EQ(results->rows().front()->hit().snippet, "banana split");
  // The marked place must lie on the new query: in "banana split" the five characters from
  // matchStart are "split".
  EXPECT_TRUE(results->rows().front()->hit().snippet.mid(results->rows().front()->hit().matchStart, 5) ==
              "split");

  // The clear control empties the field; the host then drops the list.
  ASSERT_TRUE(chrome()->field->clearButton()->isVisible());
  click(chrome()->field->clearButton());
  EXPECT_EQ(chrome()->query.text(), "");
  // The host deletes the results view when the text is empty, so the local pointer results must
  // not be used from here on.
  EXPECT_FALSE(chrome()->results);
  EXPECT_FALSE(chrome()->field->clearButton()->isVisible());
}

// Makes the shell in the constructor, since these tests need no documents. The button is looked up
// through the chrome at each use, not kept.
class SyncChromeTest : public HomeChromeTest {
 protected:
  SyncChromeTest() {
    startRepo();
    makeShell();
  }
  HomeSyncButton* button() { return chrome()->bar->syncButton(); }
};

// One state and what the button makes of it. No progress means that no sync runs, while a progress
// of 0 of 0 is a sync whose size is not known. enabled stands for the button having a press
// handler.
struct SyncRow {
  const char* name;
  std::optional<ProgressCount> progress;
  bool held;
  bool disconnectedFlag;
  HomeSyncButton::Look look;
  QString tooltip;
  bool enabled;
};

TEST_F(SyncChromeTest, TheSyncButtonFollowsProgressHoldsAndTheDisconnectedFlag) {
  const SyncRow rows[] = {
      {"idle, not connected", std::nullopt, false, false, HomeSyncButton::Look::plain, "Refresh", true},
      {"documents held back", std::nullopt, true, false, HomeSyncButton::Look::held, "Refresh", true},
      {"a sync without a count", ProgressCount{0, 0}, false, false, HomeSyncButton::Look::spinner, "Syncing…",
       false},
      {"a download count", ProgressCount{3, 12}, false, false, HomeSyncButton::Look::spinner,
       "Downloading 3 of 12…", false},
      {"disconnected", std::nullopt, false, true, HomeSyncButton::Look::disconnected,
       "Drive disconnected — click to reconnect", true},
      // The tooltip says disconnected, but the running sync keeps the spinner and the button disabled.
      {"disconnected while a sync runs", ProgressCount{1, 2}, false, true, HomeSyncButton::Look::spinner,
       "Drive disconnected — click to reconnect", false},
  };
  // All three inputs are written for each row, so nothing carries over from the row before.
  for (const SyncRow& row : rows) {
    chrome()->sync->driveDisconnected = row.disconnectedFlag;
    Repo::heldForSync.set(row.held ? QSet<QString>{"held"} : QSet<QString>{});
    Repo::syncProgress.set(row.progress);
    run();
    EXPECT_EQ(button()->look(), row.look) << row.name;
    EXPECT_EQ(button()->toolTip(), row.tooltip) << row.name;
    // An empty handler is what disables the button, so the test looks at the handler itself.
    EXPECT_EQ(bool(button()->onPressed), row.enabled) << row.name;
  }
}

TEST_F(SyncChromeTest, ATapRefreshesOnceWhileNotConnectedAndDoesNothingWhileBusy) {
  ChromeHome* home = chrome();
  // Taken before the tap, so that reloads made while the home started do not count.
  const int before = home->reloads;
  click(button());
  EXPECT_EQ(home->reloads, before + 1) << "without a connection the button only reloads the tiles";
  EXPECT_FALSE(home->sync->refreshing);

  // Any progress counts as a running sync and takes the button's action away.
  Repo::syncProgress.set(ProgressCount{1, 4});
  run();
  click(button());
  EXPECT_EQ(home->reloads, before + 1) << "a tap while a sync runs does nothing";
  Repo::syncProgress.set(std::nullopt);
}

// Goes through two sign-ins in a row. The recording browser notes each address and answers false,
// so both end there and the drawer can be opened again.
TEST_F(SyncChromeTest, SignedOutAndReconnectHeadersAndWhatATapStarts) {
  ChromeHome* home = chrome();
  // Signed out, nothing saved.
  click(home->bar->menuButton());
  ASSERT_TRUE(home->drawer->isOpen());
  AccountHeader* header = home->drawer->accountHeader();
  EXPECT_EQ(header->values().title(), "Sign in with Google");
  EXPECT_EQ(header->values().subtitle(), "Sync your tiles across devices");
  EXPECT_TRUE(header->avatar()->signedOut());
  click(header);
  EXPECT_FALSE(home->drawer->isOpen()) << "the tap closes the drawer first";
  EXPECT_EQ(storage_io::loadClientId(), HomeSyncState::clientIdForSignIn())
      << "sign-in stores the client id it uses";
  EXPECT_FALSE(HomeSyncState::clientIdForSignIn().isEmpty());
  settleFrames();
  ASSERT_EQ(browserOpened->size(), 1) << "the sign-in went to the browser";
  // Looks at the query of the address last handed to the browser.
  EXPECT_FALSE(QUrlQuery(browserOpened->back()).hasQueryItem("login_hint")) << "no saved account, no hint";

  // A saved account that is not connected: reconnect.
  storage_io::saveDriveAccount("team@example.com", "", "");
  click(home->bar->menuButton());
  ASSERT_TRUE(home->drawer->isOpen()) << "a closed drawer leaves the bar's buttons free";
  // Fetched again after the drawer was reopened, since the header may have been rebuilt for the
  // saved account.
  header = home->drawer->accountHeader();
  EXPECT_EQ(header->values().title(), "Reconnect Google Drive");
  EXPECT_EQ(header->values().subtitle(), "team@example.com");
  // The account was saved without a name, so the letter comes from the e-mail, in upper case.
  EXPECT_EQ(header->avatar()->letter(), "T");
  click(header);
  EXPECT_FALSE(home->drawer->isOpen());
  settleFrames();
  EXPECT_FALSE(home->sync->reconnecting)
      << "the reconnect without a refresh token ends at the browser sign-in";
  ASSERT_EQ(browserOpened->size(), 2);
  // Fully decoded, because the @ of the address may be percent-encoded in the query.
  EXPECT_EQ(QUrlQuery(browserOpened->back()).queryItemValue("login_hint", QUrl::FullyDecoded),
            "team@example.com")
      << "the saved e-mail is the hint";
}

TEST_F(SyncChromeTest, ThePreparingStripFollowsTheCountOfArrivingShares) {
  PreparingSharesStrip* strip = chrome()->strip;
  EXPECT_EQ(strip->shownHeight(), 0);
  Repo::preparingShares.set(1);
  // The strip's height is animated, so the clock has to move before it is measured.
  settleFrames(300);
  EXPECT_EQ(strip->text(), "Preparing shared tile…");
  EXPECT_GT(strip->shownHeight(), 0);
  // From 1 to 3 the strip stays open and only its text changes, so delivering the notice is
  // enough.
  Repo::preparingShares.set(3);
  run();
  EXPECT_EQ(strip->text(), "Preparing 3 shared tiles…");
  Repo::preparingShares.set(0);
  settleFrames(300);
  EXPECT_EQ(strip->shownHeight(), 0);
  EXPECT_EQ(strip->text(), "");
}

TEST_F(SyncChromeTest, OutsideTheSplitShellThereIsNoSplitButtonInsideItThereIs) {
  // isVisibleTo asks whether the button would show if the bar did, so the answer does not depend
  // on the window.
  EXPECT_TRUE(chrome()->bar->splitButton()->isVisibleTo(chrome()->bar));
  EXPECT_EQ(chrome()->bar->splitButton()->toolTip(), "Split side by side");
  HomeSyncState* state = chrome()->sync;
  // Shares the sync state of the shell's home but stands in a window of its own, with no split
  // shell above it.
  auto* alone = new HomeAppBar(*state, AppThemeKey::standardLight, {});
  ui::test_kit::TestWindow lone({800, 100}, alone);
  run();
  EXPECT_FALSE(alone->splitButton()->isVisibleTo(alone));
}

TEST_F(SyncChromeTest, GoingOfflineTurnsTheBarRedAndToastsOnceInTheScreensLife) {
  HomeAppBar* bar = chrome()->bar;
  // Offline needs a ready session as well as a network that is down; setting either alone is not
  // enough.
  Repo::authState.set(AuthGateState::ready);
  Repo::networkDown.set(true);
  run();
  ASSERT_TRUE(Repo::isOffline());
  EXPECT_TRUE(bar->offline());
  // The bar starts at the window's top edge, so a pixel 2 px down at half the width belongs to it.
  // The first two hex digits are the alpha, and ff is opaque.
  const QImage shot = window->grab();
  EXPECT_EQ(ui::test_kit::hex(shot.pixelColor(window->widget()->width() / 2, 2)), "ffb3261e")
      << "the bar is opaque red while offline";
  EXPECT_EQ(toast(), "You're offline — the top bar will stay red.");
  // Taken away by hand, so that an empty toast further down proves that no second one came.
  shell->pane(0)->messenger()->removeCurrent();

  // Back online (no session to be offline from), then offline again.
  Repo::authState.set(AuthGateState::needsSignIn);
  run();
  EXPECT_FALSE(bar->offline());
  Repo::authState.set(AuthGateState::ready);
  run();
  EXPECT_TRUE(bar->offline());
  EXPECT_EQ(toast(), "") << "the second time offline shows no toast";
  Repo::networkDown.set(false);
}

TEST_F(SyncChromeTest, GoingOfflineDuringARefreshShowsNoOfflineToast) {
  Repo::authState.set(AuthGateState::ready);
  // Set before the network drops, because it must already hold when the bar learns that it is
  // offline.
  chrome()->sync->refreshing = true;
  Repo::networkDown.set(true);
  run();
  EXPECT_TRUE(chrome()->bar->offline());
  EXPECT_EQ(toast(), "");
  EXPECT_FALSE(chrome()->sync->offlineToastShown) << "the toast is still owed";
  Repo::networkDown.set(false);
}

TEST_F(SyncChromeTest, TheBadgesCountPendingItemsInFullAndUnreadUpTo99) {
  HomeAppBar* bar = chrome()->bar;
  struct Row {
    const char* name;
    int pending;
    bool newerDemo;
    HomeBarButton::Badge badge;
    QString text;
  };
  // The last row has both causes at once, which shows that a count is preferred to the dot. 150 is
  // written out in full, unlike the unread count below.
  const Row rows[] = {
      {"nothing", 0, false, HomeBarButton::Badge::none, ""},
      {"newer demo tiles", 0, true, HomeBarButton::Badge::dot, ""},
      {"pending items win over the dot", 150, true, HomeBarButton::Badge::count, "150"},
  };
  for (const Row& row : rows) {
    bar->setPendingInbox(row.pending);
    demo::demoUpdateAvailable().set(row.newerDemo);
    run();
    EXPECT_EQ(bar->menuButton()->badge(), row.badge) << row.name;
    EXPECT_EQ(bar->menuButton()->badgeText(), row.text) << row.name;
  }
  // The badge stops at 99+ while the tooltip still gives the true number, so 150 appears as both.
  const struct {
    int unread;
    HomeBarButton::Badge badge;
    QString text, tooltip;
  } unread[] = {
      {0, HomeBarButton::Badge::none, "", "Tasks Notification Center"},
      {7, HomeBarButton::Badge::count, "7", "Tasks Notification Center · 7 unread"},
      {150, HomeBarButton::Badge::count, "99+", "Tasks Notification Center · 150 unread"},
  };
  for (const auto& row : unread) {
    // No run() is needed: the badge and tooltip are updated within the call.
    bar->setUnreadCount(row.unread);
    EXPECT_EQ(bar->notificationsButton()->badge(), row.badge) << row.unread;
    EXPECT_EQ(bar->notificationsButton()->badgeText(), row.text) << row.unread;
    EXPECT_EQ(bar->notificationsButton()->toolTip(), row.tooltip) << row.unread;
  }
}

TEST_F(SyncChromeTest, TheSilentRetryRunsEvery90sOnlyWithAStoredClientIdAndNoSignOut) {
  HomeSyncState* sync = chrome()->sync;
  // No client id stored: a failed automatic connection arms nothing.
  settle(sync->autoConnect());
  run();
  // Set although the attempt failed: it records that one was made, not that it worked.
  EXPECT_TRUE(sync->autoConnectTried);
  EXPECT_FALSE(sync->silentRetryWanted);
  EXPECT_FALSE(sync->silentRetryArmed());

  // A stored client id is the one thing that differs from the first attempt, so it alone makes the
  // retry wanted.
  storage_io::saveClientId("client-1");
  settle(sync->autoConnect());
  run();
  EXPECT_TRUE(sync->silentRetryWanted);
  EXPECT_TRUE(sync->silentRetryArmed());
  // Each tick tries again quietly; without saved credentials it fails and the timer keeps running.
  env.pump(HomeSyncState::kSilentRetryMs);
  run();
  // The attempt started by the tick is over by now, so the next tick is free to start another.
  EXPECT_FALSE(sync->silentReconnectRunning);
  EXPECT_TRUE(sync->silentRetryArmed());
  EXPECT_TRUE(browserOpened->isEmpty()) << "a silent retry opens no browser";

  // Signing out stops it at the next notice of the account.
  storage_io::saveDriveSignedOut(true);
  // The notice is a counter: adding one makes its value differ, so listeners are told.
  Repo::notices.account.set(Repo::notices.account.value() + 1);
  run();
  EXPECT_FALSE(sync->silentRetryArmed());
}

// Opens the drawer and lets it slide fully in before the test body runs, since clicks go to
// positions in the window and would miss rows that are still moving.
class DrawerChromeTest : public HomeChromeTest {
 protected:
  DrawerChromeTest() {
    startRepo();
    makeShell();
    click(chrome()->bar->menuButton());
    settleFrames();
  }
  HomeDrawer* drawer() { return chrome()->drawer; }
  // Presses one half of a stepper through the window.
  void step(DrawerStepper* stepper, bool up) {
    // 10 px in from the right edge is the increasing half, 10 px in from the left edge the
    // decreasing one, both at mid height.
    const QPoint at =
        up ? QPoint(stepper->width() - 10, stepper->height() / 2) : QPoint(10, stepper->height() / 2);
    window->click(QPointF(stepper->mapTo(window->widget(), at)));
    run();
  }
};

TEST_F(DrawerChromeTest, ThemeSwitchesFromTheDrawerAndTheDrawerStaysOpen) {
  ASSERT_TRUE(drawer()->isOpen());
  // While this layer is active, Escape goes to the drawer, which the end of the test relies on.
  EXPECT_TRUE(drawer()->escapeLayer()->active());
  DrawerThemePicker* picker = drawer()->themePicker();
  ASSERT_TRUE(picker);
  // Glassy Sea is the second swatch.
  const QPointF swatch = picker->swatchRect(1).center();
  window->click(QPointF(picker->mapTo(window->widget(), swatch.toPoint())));
  run();
  // choice() is what the user picked and may be empty; notifier() carries the theme in force.
  EXPECT_EQ(ThemeController::choice().value(), AppThemeKey::lucid);
  EXPECT_EQ(ThemeController::notifier().value(), AppThemeKey::lucid);
  EXPECT_EQ(KV::get("qen:theme"), "lucid");
  EXPECT_TRUE(drawer()->isOpen());
  EXPECT_EQ(drawer()->themePicker()->selectedIndex(ThemeController::notifier().value()), 1);

  // Standard is stored by its name; Escape then closes the drawer.
  picker = drawer()->themePicker();
  // The picker was looked up again just above because changing the theme may rebuild the drawer's
  // content.
  window->click(QPointF(picker->mapTo(window->widget(), picker->swatchRect(0).center().toPoint())));
  run();
  // Standard counts as no choice in memory, yet its name is written to storage.
  EXPECT_EQ(ThemeController::choice().value(), std::nullopt);
  EXPECT_EQ(KV::get("qen:theme"), "standard");
  window->key(Qt::Key_Escape);
  run();
  EXPECT_FALSE(drawer()->isOpen());
}

TEST_F(DrawerChromeTest, NothingBehindTheDrawerShowsBetweenItsCards) {
  ASSERT_TRUE(drawer()->isOpen());
  QWidget* panel = drawer()->panel();
  const QRect box(panel->mapTo(window->widget(), QPoint()), panel->size());
  // Without this overlap the comparison below would pass whatever the drawer let through.
  ASSERT_TRUE(box.intersects(QRect(chrome()->bar->mapTo(window->widget(), QPoint()), chrome()->bar->size())));
  const QImage over = window->grab().copy(box);
  // The home's bar, with its title and buttons, goes from under the drawer: the drawer looks the same.
  chrome()->bar->hide();
  settleFrames();
  // Compares the images pixel by pixel: any trace of the bar's title or buttons under the panel
  // would differ.
  EXPECT_TRUE(window->grab().copy(box) == over);
}

TEST_F(DrawerChromeTest, TextAndTileZoomStepToTheirLimits) {
  QStringList text{drawer()->textZoomStepper() ? home_drawer::textZoomLabel(Prefs::textZoom().value()) : ""};
  // Four presses go from 100 % to 140 % in steps of 10; the fifth finds the limit and changes
  // nothing.
  for (int i = 0; i < 5; ++i) {
    step(drawer()->textZoomStepper(), true);
    text.append(home_drawer::textZoomLabel(Prefs::textZoom().value()));
  }
  EXPECT_EQ(text, QStringList({"100%", "110%", "120%", "130%", "140%", "140%"}));
  EXPECT_FALSE(drawer()->textZoomStepper()->onIncrease) << "increase is disabled at 140 %";
  EXPECT_TRUE(drawer()->textZoomStepper()->onDecrease);

  QStringList tiles;
  QList<double> extents;
  // The figures fit steps of 40 down from 339, the extent shown as 100 %: 299, 259, 219, then 179
  // raised to the lower limit of 180. The labels follow, as 219 / 339 is about 65 %.
  for (int i = 0; i < 5; ++i) {
    step(drawer()->tileZoomStepper(), false);
    extents.append(chrome()->extent);
    tiles.append(home_drawer::tileZoomLabel(chrome()->extent));
  }
  EXPECT_EQ(extents, QList<double>({299, 259, 219, 180, 180}));
  EXPECT_EQ(tiles, QStringList({"88%", "76%", "65%", "53%", "53%"}));
  EXPECT_FALSE(drawer()->tileZoomStepper()->onDecrease);
  EXPECT_EQ(storage_io::loadTileExtent(), 180) << "the extent is stored";
  // From 180, five steps of 40 reach 380; the last two presses check that it stays there.
  for (int i = 0; i < 7; ++i) step(drawer()->tileZoomStepper(), true);
  EXPECT_EQ(chrome()->extent, 380) << "clamped at the top";
  EXPECT_EQ(home_drawer::tileZoomLabel(380), "112%");
  EXPECT_FALSE(drawer()->tileZoomStepper()->onIncrease);
}

TEST_F(DrawerChromeTest, PlacesCloseTheDrawerAndOnlyPlacesThatOpenHaveARow) {
  // No backups page is registered for this fixture, so the drawer leaves the row out instead of
  // disabling it.
  EXPECT_FALSE(drawer()->row("Backups")) << "no row that leads nowhere";
  click(drawer()->row("Trash"));
  EXPECT_FALSE(drawer()->isOpen());
  EXPECT_EQ(chrome()->places, QList<DrawerPlace>{DrawerPlace::trash});
}

// Registers a backups page before the shell is made, because the home reads whether there is one
// while it is being built. The registration is shared by the process, so the destructor clears it
// for later tests.
class BackupsDrawerTest : public HomeChromeTest {
 protected:
  BackupsDrawerTest() {
    HomeScreen::parts().backups = [](AppThemeKey) { return new QWidget; };
    startRepo();
    makeShell();
    click(chrome()->bar->menuButton());
    settleFrames();
  }
  ~BackupsDrawerTest() override { HomeScreen::parts().backups = {}; }
};

// How dark the darkest pixel of a drawer row's title is (0 for black), over the row's left half.
int titleInk(const QImage& shot, QWidget* window, DrawerRow* row) {
  // Only the left half of the row, where the title stands; controls at the right end would
  // otherwise count as ink.
  const QRect box(row->mapTo(window, QPoint(0, 0)), QSize(row->width() / 2, row->height()));
  int darkest = 255;
  // The scan also skips the first 56 px, so what stands before the title does not count.
  // QRect::bottom() and right() are inside the rectangle, hence the <=.
  for (int y = box.top(); y <= box.bottom(); ++y)
    for (int x = box.left() + 56; x <= box.right(); ++x) darkest = std::min(darkest, qGray(shot.pixel(x, y)));
  return darkest;
}

// The backups need Drive: without a connection the row is disabled and says why; once connected it
// opens the page. Rows whose own controls do their work (the wallpaper's button, the zoom steppers) read as
// enabled as the places do.
TEST_F(BackupsDrawerTest, TheBackupsRowWaitsForDriveAndRowsWithTheirOwnControlsReadAsEnabled) {
  DrawerRow* backups = chrome()->drawer->row("Backups");
  ASSERT_TRUE(backups);
  EXPECT_EQ(backups->subtitle(), "Connect Google Drive to use backups");
  EXPECT_FALSE(backups->enabledRow());
  const QImage shot = window->grab().convertToFormat(QImage::Format_ARGB32);
  // The Trash row is known to be enabled, so its title is the measure for the others.
  const int trash = titleInk(shot, window->widget(), chrome()->drawer->row("Trash"));
  for (const char* title : {"Wallpaper", "Text Zoom", "Tile Zoom"}) {
    SCOPED_TRACE(title);
    // Different letters are smoothed differently at their edges, so a few grey levels of
    // difference are allowed.
    EXPECT_NEAR(titleInk(shot, window->widget(), chrome()->drawer->row(title)), trash, 8);
  }
  // The scale runs from 0 for black, so a faded title has the higher value.
  EXPECT_GT(titleInk(shot, window->widget(), backups), trash + 40) << "the disabled row is faded";
  click(backups);
  EXPECT_TRUE(chrome()->drawer->isOpen());
  EXPECT_TRUE(chrome()->places.isEmpty());

  connect();
  // Raised by hand, so that the open drawer reads the account again and rebuilds its rows.
  Repo::notices.account.set(Repo::notices.account.value() + 1);
  run();
  settleFrames();
  // The row from before the notice may be gone, so it is looked up anew.
  backups = chrome()->drawer->row("Backups");
  ASSERT_TRUE(backups);
  EXPECT_EQ(backups->subtitle(), "");
  click(backups);
  EXPECT_FALSE(chrome()->drawer->isOpen());
  EXPECT_EQ(chrome()->places, QList<DrawerPlace>{DrawerPlace::backups});
}

TEST_F(DrawerChromeTest, TheWallpaperButtonsFollowTheStoredPicture) {
  auto* choose = named<DrawerButton>(drawer(), "wallpaperChoose");
  ASSERT_TRUE(choose);
  EXPECT_EQ(choose->text(), "Choose");
  EXPECT_FALSE(named<DrawerButton>(drawer(), "wallpaperRemove"));
  Prefs::setBgImage(QStringLiteral("data:image/png;base64,AAAA"));
  run();
  // The stored picture rebuilds the row, so the earlier pointer must not be reused.
  choose = named<DrawerButton>(drawer(), "wallpaperChoose");
  EXPECT_EQ(choose->text(), "Change");
  auto* remove = named<DrawerButton>(drawer(), "wallpaperRemove");
  ASSERT_TRUE(remove);
  EXPECT_EQ(remove->toolTip(), "Remove wallpaper");
  click(remove);
  // Removing has to clear both the value in memory and the stored key; otherwise the picture would
  // be back at the next start.
  EXPECT_FALSE(Prefs::bgImage().value().has_value());
  EXPECT_FALSE(KV::get("qen:bgImage").has_value());
  EXPECT_EQ(named<DrawerButton>(drawer(), "wallpaperChoose")->text(), "Choose");
}

TEST_F(DrawerChromeTest, AnAvailableUpdateShowsItsCardAndMenuDotAndAppliesOnlyOnceConfirmed) {
  // A destructor runs even when a failed ASSERT leaves the test early, so the shared update state
  // is reset in either case.
  struct Restore {
    ~Restore() { UpdateService::resetForTests(); }
  } restore;
  EXPECT_FALSE(drawer()->updateCard());
  EXPECT_EQ(chrome()->bar->menuButton()->badge(), HomeBarButton::Badge::none);

  // A tag without a date says what an update keeps; one with a date gives it.
  UpdateService::available.set(UpdateInfo{QStringLiteral("nightly-build")});
  run();
  ASSERT_TRUE(drawer()->updateCard());
  EXPECT_EQ(drawer()->updateCard()->subtitle(), "Keeps your place");
  EXPECT_EQ(chrome()->bar->menuButton()->badge(), HomeBarButton::Badge::dot);
  // The first eight digits are read as year, month and day, 1999-03-20; what follows the point is
  // not shown.
  UpdateService::available.set(UpdateInfo{QStringLiteral("19990320.4")});
  run();
  DrawerUpdateCard* card = drawer()->updateCard();
  ASSERT_TRUE(card);
  EXPECT_EQ(card->subtitle(), "Released Mar 20, 1999");
  EXPECT_EQ(home_drawer::updateQuestion("19990320.4"),
            "A new version of Marrowleaf, released Mar 20, 1999, is ready.");
  EXPECT_EQ(home_drawer::updateQuestion("nightly-build"), "A new version of Marrowleaf is ready.");

  // "Later" applies nothing; "Update now" applies, and the failure shows as a toast.
  auto answer = [this](const QString& label) {
    // The card ends the drawer: wheel down to it first.
    for (int i = 0; i < 6; ++i) window->wheel(QPointF(100, 400), QPoint(0, -480));
    // The button moves with the scrolled content, so the wheel's motion must end before its
    // position is used.
    settleFrames();
    click(drawer()->updateCard()->updateButton());
    auto* dialog = named<ui::PopupCard>(window->widget(), "updateConfirm");
    EXPECT_TRUE(dialog) << "the confirmation is open";
    // EXPECT does not stop the lambda, so a missing dialog has to be left by hand before it is
    // used.
    if (!dialog) return;
    for (auto* button : ui::test_kit::childrenOfType<TileTextButton>(dialog))
      if (button->text() == label) click(button);
    run();
  };
  answer("Later");
  EXPECT_FALSE(named<ui::PopupCard>(window->widget(), "updateConfirm"));
  // Applying always fails here with an error, so no error and no toast mean that "Later" never
  // tried.
  EXPECT_EQ(UpdateService::lastError.value(), std::nullopt);
  EXPECT_EQ(toast(), "");
  answer("Update now");
  // This error is the proof that the confirmed update reached the service.
  EXPECT_EQ(UpdateService::lastError.value(),
            "Update failed: updates are not applied from within the application");
  EXPECT_EQ(toast(), "Update failed: updates are not applied from within the application");

  // Gone again: no card, no dot.
  UpdateService::available.set(std::nullopt);
  run();
  EXPECT_FALSE(drawer()->updateCard());
  EXPECT_EQ(chrome()->bar->menuButton()->badge(), HomeBarButton::Badge::none);
}

// Connects before the shell is made, so the header shows the session from the start. Two accounts
// are remembered, one of them the connected one, which lets a test see that the menu leaves the
// current account out.
class AccountChromeTest : public HomeChromeTest {
 protected:
  AccountChromeTest() {
    startRepo();
    connect();
    storage_io::rememberKnownAccount("bob@example.com", "Bob", "");
    storage_io::rememberKnownAccount(kEmail, "Ada", "");
    makeShell();
    click(chrome()->bar->menuButton());
    settleFrames();
  }
  AccountHeader* header() { return chrome()->drawer->accountHeader(); }
};

TEST_F(AccountChromeTest, TheMenuListsOtherAccountsEscapeClosesItFirstAndSignOutSignsOut) {
  ASSERT_TRUE(Repo::driveConnected());
  EXPECT_FALSE(chrome()->drawer->row("Backups")) << "connected or not";
  EXPECT_EQ(header()->values().title(), "Ada");
  EXPECT_EQ(header()->values().subtitle(), kEmail);
  click(header());
  settleFrames(300);
  ASSERT_TRUE(header()->menuOpen());
  AccountMenu* menu = header()->menu();
  ASSERT_TRUE(menu && menu->isVisible());
  // The current account is never a switch entry.
  EXPECT_EQ(menu->keys(), QStringList({"switch:bob@example.com", "add", "permissions", "signout"}));
  EXPECT_GT(menu->panelRect().height(), 0);
  // The hole in the scrim starts at the header's top edge, so the header stays uncovered while the
  // menu is open.
  EXPECT_EQ(menu->scrim().hole.top(), header()->mapTo(chrome()->drawer, QPoint(0, 0)).y());

  window->key(Qt::Key_Escape);
  run();
  // The menu counts as closed at once, while its panel stays visible until its closing motion has
  // run.
  EXPECT_FALSE(header()->menuOpen()) << "Escape closes the menu before the drawer";
  EXPECT_TRUE(chrome()->drawer->isOpen());
  settleFrames(300);
  EXPECT_FALSE(menu->isVisible());

  click(header());
  settleFrames(300);
  // Sign out is the last entry, after the other accounts and actions.
  DrawerRow* signOut = header()->menu()->entries().back();
  ASSERT_EQ(signOut->title(), "Sign out");
  click(signOut);
  // Signing out ends with a request to the loopback server; the notice follows its answer.
  const QString signedOut = QStringLiteral("Signed out — your data stays on this device");
  // Waits for both signs, since the connection ends and the toast appears at different moments.
  until([&] { return !Repo::driveConnected() && toast() == signedOut; }, 10'000, writesAndEventsTurn);
  run();
  EXPECT_FALSE(chrome()->drawer->isOpen());
  EXPECT_FALSE(Repo::driveConnected());
  EXPECT_TRUE(storage_io::loadDriveSignedOut());
  EXPECT_EQ(Repo::authState.value(), AuthGateState::needsSignIn);
  EXPECT_EQ(toast(), signedOut);
}

// A switch that fails tells why in a toast, in the reason alone: no file path, no trace lines.
TEST_F(AccountChromeTest, ASwitchThatFailsShowsItsReasonWithoutPathOrTrace) {
  ASSERT_FALSE(HomeSyncState::clientIdForSignIn().isEmpty());
  // The first notice of the switch fails as a settings store might.
  Subscription failing = Repo::notices.account.listen([](const int&) {
    throw std::runtime_error(
        "cannot write /home/ada/.config/Marrowleaf/qen_kv.json: Permission denied\n#0 0x7f12 KV::save");
  });
  click(header());
  settleFrames(300);
  ASSERT_TRUE(header()->menuOpen());
  DrawerRow* bob = header()->menu()->entries().front();
  click(bob);
  settleFrames(300);
  ui::Button* confirm = nullptr;
  for (auto* button : ui::test_kit::childrenOfType<ui::Button>(window->widget()))
    if (button->text() == "Switch" && button->isVisible()) confirm = button;
  ASSERT_TRUE(confirm) << "the switch asks first";
  EXPECT_EQ(toast(), "");
  click(confirm);
  settleFrames();
  failing.cancel();
  EXPECT_EQ(toast(), "Switch failed: Permission denied");
}

TEST_F(AccountChromeTest, InGlassySeaTheMenuPanelStandsOnFrostAndElsewhereOnTheSurface) {
  struct Case {
    AppThemeKey key;
    bool glass;
  };
  // Each round builds a header of its own in a separate window, so the theme can be chosen through
  // the host without touching the shell.
  for (const Case c : {Case{AppThemeKey::lucid, true}, Case{AppThemeKey::standardLight, false}}) {
    auto* frame = new ui::View;
    AccountHeader::Host host;
    host.themeKey = c.key;
    // The return type is written out because the lambda returns a View pointer where the host
    // expects a QWidget pointer.
    host.overlayParent = [frame]() -> QWidget* { return frame; };
    host.drawerCardRect = [] { return std::optional<QRectF>(QRectF(10, 8, 300, 500)); };
    auto* header = new AccountHeader(*chrome()->sync, host, frame);
    header->setGeometry(20, 8, 300, 64);
    ui::test_kit::TestWindow lone({340, 600}, frame);
    run();
    header->openMenu();
    settleFrames(300);
    ASSERT_TRUE(header->menu());
    QWidget* panel = header->menu()->panelView();
    ASSERT_TRUE(panel && panel->isVisible());
    TileFrost* frost = nullptr;
    // Found by dynamic_cast, since findChildren can select by type only for classes with a
    // meta-object of their own.
    for (QWidget* w : panel->findChildren<QWidget*>())
      if (auto* f = dynamic_cast<TileFrost*>(w)) frost = f;
    EXPECT_EQ(frost != nullptr, c.glass);
    // On the plain surface there is no frost to measure, so the round ends here.
    if (!frost) continue;
    EXPECT_EQ(frost->sigma(), 22);
    EXPECT_EQ(frost->geometry(), panel->rect());
  }
}

TEST_F(AccountChromeTest, ConnectedWithoutAnySavedAccountTheHeaderSaysSignedIn) {
  storage_io::clearDriveAccount();
  // The remembered accounts are stored apart from the current one, so both have to go.
  KV::remove("qen:driveAccounts");
  // Writing to storage does not tell the header, so it is asked to read again.
  header()->refresh();
  EXPECT_EQ(header()->values().title(), "Signed in");
  EXPECT_EQ(header()->values().subtitle(), "");
  EXPECT_EQ(header()->avatar()->letter(), "?");
  click(header());
  settleFrames(300);
  ASSERT_TRUE(header()->menu());
  // With no remembered accounts the menu has no switch entries, but the three actions stay.
  EXPECT_EQ(header()->menu()->keys(), QStringList({"add", "permissions", "signout"}));
}

TEST_F(DrawerChromeTest, TheDemoPageOpensSandboxTilesResetsThemAndMarksTheDemoSeen) {
  DocPreview note;
  note.summary = {"demo-note", "note", "Try me"};
  note.note = QStringLiteral("Published text");
  DocPreview list;
  list.summary = {"demo-list", "tasklist", "Groceries"};
  TaskLine milk;
  milk.text = QStringLiteral("milk");
  list.tasks = {milk};
  // The demo page takes its two tiles from this cache entry, so it has to be stored before the
  // page opens.
  KV::set("qen:demoCache", demo::demoTilesToJson({note, list}, {}, {}, 1000));

  click(drawer()->row("Demo page"));
  EXPECT_FALSE(drawer()->isOpen());
  // Covers the route's opening; the turns that follow let the tiles load and the welcome dialog
  // appear.
  env.pump(600);
  run(60);
  DemoScreen* screen = find<DemoScreen>(0);
  ASSERT_TRUE(screen);
  EXPECT_FALSE(screen->loading());
  EXPECT_TRUE(screen->sandboxReady());
  EXPECT_TRUE(screen->introShown()) << "the welcome dialog follows the load";
  EXPECT_TRUE(Repo::isDemoDoc("demo-note"));
  // The welcome dialog goes with a tap on its barrier.
  window->click(QPointF(4, 4));
  run();

  // Search narrows the tiles by title.
  screen->search().open();
  screen->search().controller().setText("groc");
  // The text is set from code, not typed, so the screen is told by hand that the query changed.
  screen->search().notify();
  run();
  // "groc" is written small and still matches "Groceries".
  ASSERT_EQ(screen->shownTiles().size(), 1);
  EXPECT_EQ(screen->shownTiles().front().summary.id, "demo-list");
  screen->search().controller().setText("zzz");
  screen->search().notify();
  run();
  EXPECT_EQ(screen->emptyText(), "No matches.");
  screen->search().controller().setText("");
  screen->search().notify();
  run();
  ASSERT_EQ(screen->tileViews().size(), 2);

  // A tap opens the sandbox document; its edits are gone once it closes.
  click(screen->tileViews().front());
  TestDocScreen* doc = find<TestDocScreen>(0);
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->args.doc.id, "demo-note");
  // The edit itself must succeed, otherwise the restored text checked below would prove nothing.
  ASSERT_TRUE(settle(Repo::noteSetText("demo-note", "scribbled"))->succeeded());
  back();
  EXPECT_EQ(settle(Repo::noteText("demo-note"))->value.value_or(""), "Published text");
  EXPECT_EQ(toast(), "Demo file not saved");

  // Leaving the demo removes the sandbox and marks the demo seen.
  EXPECT_FALSE(KV::get("qen:seenDemo").has_value());
  // The second call to back(): the first closed the document, this one leaves the demo page.
  back();
  EXPECT_FALSE(find<DemoScreen>(0));
  EXPECT_FALSE(Repo::isDemoDoc("demo-note"));
  // value_or(true) makes a failed lookup count as "still there", so it cannot pass for a removal.
  EXPECT_FALSE(settle(Repo::docExists("demo-note"))->value.value_or(true));
  EXPECT_EQ(KV::get("qen:seenDemo"), "1");
}

// The demo page of the publisher's account, on the loopback Drive.
class DemoPublisherTest : public DrawerChromeTest {
 protected:
  // The base constructor has already made the shell and opened the drawer, so the connection comes
  // afterwards here. The publisher is shared by the process, and the destructor sets it back.
  DemoPublisherTest() {
    connect();
    DemoScreen::publisher() = kEmail;
  }
  ~DemoPublisherTest() override { DemoScreen::publisher() = QString(); }

  // Returns null when the demo page did not open; callers assert the result.
  DemoScreen* openDemo() {
    click(drawer()->row("Demo page"));
    env.pump(600);
    run(60);
    return find<DemoScreen>(0);
  }
  // The buttons of the alert on top, in order.
  std::vector<ui::Button*> alertButtons() const {
    // Empty when no overlay is open. Otherwise it takes the buttons of the newest one in tree
    // order, so callers wait until there are two and then use index 0 for Cancel and 1 for
    // Publish.
    std::vector<ui::Button*> buttons;
    const auto entries = ui::Overlay::of(window->widget()).entries();
    if (entries.empty()) return buttons;
    for (QWidget* w : entries.back()->widget()->findChildren<QWidget*>())
      if (auto* b = dynamic_cast<ui::Button*>(w)) buttons.push_back(b);
    return buttons;
  }
  // Hides the global until and calls it as ::until; without the colons it would call itself. Each
  // check first gives the events two turns, so replies from the loopback Drive can arrive.
  bool until(const std::function<bool()>& done) {
    return ::until([&] {
      run(2);
      return done();
    });
  }
};

TEST_F(DemoPublisherTest, TheDemoFolderIsPublishedAfterConsentAndItsFileIdOffered) {
  const QString folder = *settle(Repo::createFolder("Demo"))->value;
  const QString note = *settle(Repo::createDocInFolder("note", folder))->value;
  ASSERT_TRUE(settle(Repo::setDocTitle(note, "Welcome"))->succeeded());
  // The page finds its folder through this saved id, so it is stored before the page opens.
  demo::saveDemoFolderId(folder);

  DemoScreen* screen = openDemo();
  ASSERT_TRUE(screen);
  ASSERT_TRUE(screen->folderMode());
  EXPECT_FALSE(screen->setupCard()->isVisible());
  EXPECT_FALSE(screen->introShown()) << "the publisher gets no welcome";
  ASSERT_EQ(screen->tiles().size(), 1);
  EXPECT_EQ(screen->tiles().front().summary.title, "Welcome");
  EXPECT_TRUE(screen->leadText().startsWith("These are your live demo tiles."));

  // Cancelling the consent publishes nothing.
  click(named<ui::Button>(screen, "publishDemo"));
  ASSERT_TRUE(until([&] { return alertButtons().size() == 2; })) << "Cancel, Publish";
  click(alertButtons()[0]);
  // Waits for publishing to be over, so the two checks below see the final state after Cancel.
  ASSERT_TRUE(until([&] { return !screen->publishing(); }));
  EXPECT_TRUE(drive.idsNamed("demo.json").isEmpty());
  EXPECT_EQ(toast(), "");

  click(named<ui::Button>(screen, "publishDemo"));
  ASSERT_TRUE(until([&] { return alertButtons().size() == 2; }));
  click(alertButtons()[1]);
  // publishing() may still be false just after the click, so the toast is awaited as well.
  ASSERT_TRUE(until([&] { return !screen->publishing() && !toast().isEmpty(); }));
  EXPECT_EQ(toast(), "Demo published to all users — 0 media files shared");
  const QStringList published = drive.idsNamed("demo.json");
  ASSERT_EQ(published.size(), 1);
  EXPECT_EQ(demo::demoFileId(), published.front());

  // The build names no demo file, so the new id is offered for the deploy.
  ASSERT_TRUE(until([&] { return named<ui::PopupCard>(window->widget(), "demoFileId") != nullptr; }));
  // Emptied first, so that the id found afterwards can only come from the Copy button.
  QGuiApplication::clipboard()->clear();
  click(named<ui::Button>(window->widget(), "copyDemoFileId"));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), published.front());
  EXPECT_TRUE(named<ui::PopupCard>(window->widget(), "demoFileId")) << "copying leaves it open";
  click(named<ui::Button>(window->widget(), "demoFileIdDone"));
  ASSERT_TRUE(until([&] { return !named<ui::PopupCard>(window->widget(), "demoFileId"); }));
}

TEST_F(DemoPublisherTest, AGoneDemoFolderShowsTheSetUpCardAndANewFolderStartsEmpty) {
  const QString old = *settle(Repo::createFolder("Old demo"))->value;
  // The saved id now points to a folder in the trash, which the page must treat as having no
  // folder at all.
  ASSERT_TRUE(settle(Repo::trashDoc(old))->succeeded());
  demo::saveDemoFolderId(old);

  DemoScreen* screen = openDemo();
  ASSERT_TRUE(screen);
  EXPECT_FALSE(screen->folderMode());
  ASSERT_TRUE(screen->setupCard()->isVisible());
  EXPECT_FALSE(named<ui::Button>(screen, "publishDemo"));

  click(named<ui::Button>(screen->setupCard(), "createDemoFolder"));
  run();
  TileTextButton* save = nullptr;
  // The prompt has no handle in the screen, so its button is found by its text among the whole
  // window's widgets.
  for (QWidget* w : window->widget()->findChildren<QWidget*>())
    if (auto* button = dynamic_cast<TileTextButton*>(w); button && button->text() == "Save") save = button;
  ASSERT_TRUE(save) << "the folder name prompt";
  // Saves the name the prompt suggests, which is why the new folder is called "Demo" below.
  click(save);
  ASSERT_TRUE(until([&] { return screen->folderMode(); }));
  const std::optional<QString> made = demo::loadDemoFolderId();
  ASSERT_TRUE(made);
  EXPECT_NE(*made, old);
  EXPECT_EQ(Repo::docTitleOf(*made), "Demo");
  EXPECT_FALSE(screen->setupCard()->isVisible());
  EXPECT_EQ(screen->emptyText(), "No tiles yet — click ＋ to add a sample.");
  EXPECT_TRUE(named<ui::Button>(screen, "publishDemo"));
}

TEST(HomeChromeRules, DrawerWidthCountsAndTheCreateButtonsRing) {
  EXPECT_EQ(home_drawer::drawerWidth(300), 255);
  EXPECT_EQ(home_drawer::drawerWidth(1000), 360);
  EXPECT_EQ(DrawerCountBlob(0).text(), "");
  EXPECT_EQ(DrawerCountBlob(7).text(), "7");
  EXPECT_EQ(DrawerCountBlob(120).text(), "99+");
  EXPECT_EQ(home_drawer::textZoomLabel(1.15), "115%") << "halves away from zero";
  EXPECT_EQ(home_drawer::tileZoomLabel(219), "65%");
  // The ring: within 0.22 of the primary container in red, green and blue.
  const QColor container(200, 100, 50);
  EXPECT_TRUE(doc_tile::actionNeedsRing(QColor(200, 100, 50), container));
  EXPECT_TRUE(doc_tile::actionNeedsRing(QColor(230, 120, 70), container)) << "about 0.16 away";
  EXPECT_FALSE(doc_tile::actionNeedsRing(QColor(250, 140, 90), container)) << "about 0.29 away";
}

}  // namespace

namespace {

TEST(HomeButtons, ADrawerButtonWithoutAnActionKeepsItsSizeAndAFainterFill) {
  ui::test_kit::UiEnvironment env;
  ui::test_kit::TestWindow window{QSize(300, 100)};
  auto* live = new DrawerButton(
      QStringLiteral("Remove"), [] {}, {}, window.widget());
  // A null action is what makes the button idle; text and parent are the same as for the live one.
  auto* idle = new DrawerButton(QStringLiteral("Remove"), nullptr, {}, window.widget());
  live->setGeometry(QRect(QPoint(10, 10), live->sizeHint()));
  idle->setGeometry(QRect(QPoint(10, 60), idle->sizeHint()));
  live->show();
  idle->show();
  env.settle();
  // Equal sizes mean that a row does not shift when its button gains or loses its action.
  EXPECT_EQ(live->size(), idle->size());
  EXPECT_EQ(live->height(), 32);
  const QImage shot = window.grab().convertToFormat(QImage::Format_ARGB32);
  // The ground is taken at (5, 5), outside both buttons. The fills are taken at mid width, 3 px
  // below each top edge, above the label's letters.
  const QColor ground = shot.pixelColor(5, 5), lit = shot.pixelColor(10 + live->width() / 2, 10 + 3),
               dim = shot.pixelColor(10 + idle->width() / 2, 60 + 3);
  EXPECT_NE(dim, ground) << "a fill without an action too";
  EXPECT_NE(dim, lit) << "a fainter one";
}

TEST(HomeButtons, TheSearchClearDiscStandsInTheMiddleOfItsHitArea) {
  ui::test_kit::UiEnvironment env;
  ui::test_kit::TestWindow window{QSize(100, 100)};
  auto* clear = new doc_tile::SearchClearButton(window.widget());
  clear->color = QColor(0xFFE53935);
  clear->setGeometry(QRect(QPoint(10, 10), clear->sizeHint()));
  clear->show();
  env.settle();
  // This is the whole area that takes clicks; the painted disc inside it is smaller.
  EXPECT_EQ(clear->size(), QSize(28, 28));
  const QImage shot = window.grab().convertToFormat(QImage::Format_ARGB32);
  // The two samples bracket the disc's top edge at mid width: 6 px down is already disc, 2 px down
  // is still the window's ground. A disc drawn too low or too high would fail one of them.
  EXPECT_EQ(shot.pixelColor(10 + 14, 10 + 6), clear->color) << "the disc's top";
  EXPECT_EQ(shot.pixelColor(10 + 14, 10 + 2), shot.pixelColor(5, 5)) << "hit area only above it";
}

// A row keeps its painted text until its size or its theme changes; either change shows as a row made
// afresh with the new width and theme paints.
TEST(SearchHitRowPicture, ARowPaintsAnewAfterItsWidthOrItsThemeChanged) {
  SearchHit hit;
  hit.docId = QStringLiteral("doc");
  hit.kind = QStringLiteral("note");
  hit.title = QStringLiteral("Groceries");
  hit.label = QStringLiteral("Note");
  hit.snippet = QStringLiteral("buy milk and bread");
  hit.matchStart = 13;
  hit.matchLength = 5;
  struct Change {
    const char* name;
    int width;
    AppThemeKey theme;
  };
  const Change changes[] = {{"width", 600, AppThemeKey::standardLight},
                            {"theme", 400, AppThemeKey::standardDark}};
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    ui::test_kit::TestWindow window(QSize(700, 300));
    ui::Theme::provide(window.widget(), AppTheme::data(AppThemeKey::standardLight));
    const int height = SearchHitRow::heightOf(hit, true);
    auto* row = new SearchHitRow(hit, true, window.widget());
    row->setGeometry(0, 0, 400, height);
    row->show();
    const QImage before = row->grab().toImage();
    ui::Theme::provide(window.widget(), AppTheme::data(change.theme));
    row->resize(change.width, height);
    auto* fresh = new SearchHitRow(hit, true, window.widget());
    fresh->setGeometry(0, 150, change.width, height);
    fresh->show();
    const QImage after = row->grab().toImage();
    EXPECT_NE(after, before);
    EXPECT_EQ(after, fresh->grab().toImage());
  }
}

}  // namespace
