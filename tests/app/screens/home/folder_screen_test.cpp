// A folder's screen through the real event path: opened from its home tile
// with its breadcrumb, creating inside it, duplicating into it, filing a
// tile into a sub-folder by drag, and the crumbs that pop back.
#include "home_fixture.h"
#include "kit/escape_stack.h"
#include "kit/glass_edges.h"
#include "kit/tile_buttons.h"
#include "kit/tile_window.h"
#include "platform/resume_state.h"
#include "screens/home/doc_tile.h"
#include "screens/home/tile_grid.h"
#include "screens/panes/doc_header.h"
#include "screens/panes/scroll_away.h"
#include "theme/app_theme.h"
#include "theme/slide_over_route.h"
#include "ui/glass_pane.h"
#include "ui/theme.h"

namespace {

// Drives the folder screen as a user would, over a real repository and shell. Tests store
// documents and link them to their folder first, then build the shell, then tap the folder's tile
// on the home to reach its screen. What a tap or drag did is read back from the screen's widgets,
// from the pane's route stack or from the repository. Time moves by pump(), run() and
// settleTurn(), so a check made before the matching wait would see the state before the change.
class FolderScreenTest : public HomeTest {
 protected:
  FolderScreenTest() { startRepo(); }

  // Needs makeShell() to have run with the folder already on the home grid. The 500 ms let the
  // route open and slide in, and the screen is then looked up in the pane's top page. The result
  // is null if no folder screen came up, so callers assert it before use.
  FolderScreen* openFolder(const QString& id) {
    click(home()->grid()->tileOf(id));
    pump(500);
    return findOn<FolderScreen>(topPage());
  }
  // Reads the links from the repository and not from the grid, so it shows what was stored even
  // when the screen has not reloaded.
  QStringList children(const QString& folder) { return value(Repo::folderChildren(folder)); }
};

TEST_F(FolderScreenTest, AFolderOpensWithItsCrumbsAndShowsItsChildrenOnly) {
  const QString folder = makeDoc("folder", "Trips");
  const QString inside = makeDoc("note", "Packing");
  const QString loose = makeDoc("note", "Loose");
  // The link is made before the shell exists, so the folder's first load already finds the child.
  ASSERT_TRUE(settle(Repo::folderAddChild(folder, inside))->succeeded());
  makeShell();
  FolderScreen* screen = openFolder(folder);
  ASSERT_TRUE(screen);
  QStringList labels;
  for (const FolderBreadcrumb::Crumb& c : screen->breadcrumb()->crumbs()) labels.append(c.label);
  EXPECT_EQ(labels, (QStringList{"Home", "Trips"}));
  ASSERT_TRUE(screen->children());
  ASSERT_EQ(screen->children()->size(), 1);
  EXPECT_EQ(screen->children()->first().summary.id, inside);
  EXPECT_TRUE(screen->grid()->tileOf(inside));
  EXPECT_FALSE(screen->grid()->tileOf(loose));

  // "Home" pops every route of the pane.
  screen->crumbTapped(0);
  pump(500);
  // The front route is the pane's first one, the home. Being the top page again means that nothing
  // is left above it.
  EXPECT_EQ(topPage(), shell->pane(0)->navigator()->routes().front()->page());
}

// A folder's route holds its slide until the first tiles are shown, and lets it go after.
TEST_F(FolderScreenTest, AFolderSlidesInOnlyOnceItsTilesAreShown) {
  const QString folder = makeDoc("folder", "Trips");
  const QString inside = makeDoc("note", "Packing");
  ASSERT_TRUE(settle(Repo::folderAddChild(folder, inside))->succeeded());
  makeShell();
  ASSERT_TRUE(home()->grid()->tileOf(folder));
  // The tile is clicked directly and not through openFolder(), whose 500 ms wait would run past
  // the held phase this test looks at.
  window->click(centre(home()->grid()->tileOf(folder)));
  SlideOverRoute* route = nullptr;
  // Looks for the route before letting time pass, and pumps a 16 ms frame only while it is
  // missing. The route is thus caught in the turn it appears, before its animation could have
  // moved. The cast gives null as long as the home's own route is on top, and 40 frames bound the
  // wait.
  for (int frame = 0; frame < 40 && !route; ++frame) {
    settleTurn();
    route = dynamic_cast<SlideOverRoute*>(shell->pane(0)->navigator()->top());
    if (!route) env.pump(16);
  }
  FolderScreen* screen = findOn<FolderScreen>(topPage());
  ASSERT_TRUE(route && screen);
  ASSERT_FALSE(screen->children()) << "opened before its first load";
  EXPECT_EQ(route->entranceHoldCount(), 1) << "held from the screen's first show";
  // Steps frame by frame until the first load lands, for at most 20 frames. The animation is
  // checked only if the children are still absent after the turn settled, because the hold may be
  // released as soon as they are there.
  for (int frame = 0; frame < 20 && !screen->children(); ++frame) {
    env.pump(16);
    settleTurn();
    if (!screen->children()) {
      EXPECT_EQ(route->animation().value(), 0) << "still in place before the tiles";
    }
  }
  ASSERT_TRUE(screen->children());
  EXPECT_TRUE(screen->grid()->tileOf(inside));
  pump(600);
  EXPECT_EQ(route->entranceHoldCount(), 0) << "released once the tiles are shown";
  EXPECT_TRUE(route->animation().isCompleted());
}

// The body's top fade gives way to the bar's shadow while a query shows its results, and the band that keeps
// presses around the search row off the tiles goes with the row while selecting.
TEST_F(FolderScreenTest, TheBodysFadesAndTheBarShadowFollowTheSearchAndTheSelection) {
  const QString folder = makeDoc("folder", "Trips");
  const QString inside = makeDoc("note", "Packing");
  ASSERT_TRUE(settle(Repo::folderAddChild(folder, inside))->succeeded());
  makeShell();
  FolderScreen* screen = openFolder(folder);
  ASSERT_TRUE(screen);
  const glass::EdgeFades& fades = screen->edgeFades();
  ASSERT_TRUE(fades.top && fades.bottom && fades.blocker && screen->barShadow());
  // Gathers the three looks into one value, so that each step below compares them together and a
  // change in one cannot slip by unnoticed. The defaulted equality compares the shadow strength
  // exactly, which suits the end values 0 and 1.
  struct Seen {
    bool top, blocker;
    double shadow;
    bool operator==(const Seen&) const = default;
  };
  const auto seen = [&] {
    return Seen{fades.top->isVisible(), fades.blocker->isVisible(), screen->barShadow()->strength()};
  };
  EXPECT_EQ(seen(), (Seen{true, true, 0})) << "closed search";
  EXPECT_EQ(fades.blocker->height(), int(glass::bottomSearchReach(0, true)));
  EXPECT_EQ(screen->barShadow()->geometry().top(), screen->grid()->geometry().top()) << "over the body's top";

  click(screen->searchField());
  window->type("pack");
  run();
  EXPECT_EQ(seen(), (Seen{false, true, 1})) << "a query shows its results";
  // Selecting while the query is still typed takes away the band and the bar's shadow, yet the top
  // fade stays off because the query is still open. Search and selection are then ended one at a
  // time, to show which of them governs which look.
  screen->toggleSelect(screen->children()->first());
  run();
  EXPECT_EQ(seen(), (Seen{false, false, 0})) << "a query while selecting";
  // Ending the search brings the top fade back but not the band, which waits for the selection to
  // end.
  screen->closeSearch();
  run();
  EXPECT_EQ(seen(), (Seen{true, false, 0})) << "selecting";
  screen->clearSelect();
  run();
  EXPECT_EQ(seen(), (Seen{true, true, 0}));
}

// The breadcrumb sits in a folder-tab anchor bound to the screen's link, which hears of every layout of it.
TEST_F(FolderScreenTest, TheBreadcrumbsAnchorTellsTheLinkOfEachLayout) {
  const QString folder = makeDoc("folder", "Trips");
  makeShell();
  FolderScreen* screen = openFolder(folder);
  ASSERT_TRUE(screen);
  FolderTabAnchor* anchor = screen->breadcrumbAnchor();
  ASSERT_TRUE(anchor);
  EXPECT_EQ(screen->tabLink()->anchor(), anchor);
  EXPECT_EQ(screen->breadcrumb()->parentWidget(), anchor);
  // The breadcrumb's geometry is in its parent's coordinates, so equality with the anchor's rect
  // means it fills the anchor from corner to corner.
  EXPECT_EQ(screen->breadcrumb()->geometry(), anchor->rect());
  int heard = 0;
  const Subscription listening = screen->tabLink()->changed().listen([&] { ++heard; });
  const int before = anchor->width();
  // The actions keep their width, so the whole 120 px come off the anchor. One resize may lay the
  // anchor out more than once, hence the check for at least one notice and not for an exact count.
  screen->resize(screen->width() - 120, screen->height());
  pump(50);
  EXPECT_EQ(anchor->width(), before - 120) << "the room left of the actions shrank";
  EXPECT_GE(heard, 1);
  EXPECT_EQ(screen->breadcrumb()->width(), anchor->width());
}

// The folder's bar leads with the document header's back button, which leaves the folder; its create
// button takes its colours from the theme of the window the folder is shown in.
TEST_F(FolderScreenTest, TheBackButtonLeavesTheFolderAndTheCreateButtonWearsTheWindowsTheme) {
  const QString folder = makeDoc("folder", "Trips");
  makeShell();
  // The theme is provided on the shell before the folder opens, so the screen is built beneath it.
  // The expected colour comes from the same theme data, not from a fixed value.
  ui::Theme::provide(shell, AppTheme::data(AppThemeKey::cyberObsidian));
  FolderScreen* screen = openFolder(folder);
  ASSERT_TRUE(screen);
  const QImage shot = window->grab().convertToFormat(QImage::Format_ARGB32);
  TileIconButton* create = screen->createButton();
  // Samples 8 px below the button's top edge, midway across, and not at its centre. The point is
  // mapped to the window because the capture covers the whole window.
  const QPoint disc = create->mapTo(window->widget(), QPoint(create->width() / 2, 8));
  EXPECT_EQ(ui::test_kit::hex(shot.pixelColor(disc)),
            ui::test_kit::hex(AppTheme::data(AppThemeKey::cyberObsidian)->colors.primaryContainer));
  auto* back = findOn<DocBackButton>(screen);
  ASSERT_TRUE(back && back->isVisible());
  click(back);
  pump(500);
  EXPECT_EQ(topPage(), shell->pane(0)->navigator()->routes().front()->page()) << "the home is on top again";
}

TEST_F(FolderScreenTest, AnEmptyFolderHintsAndCreatesItsTilesInside) {
  const QString folder = makeDoc("folder", "");
  makeShell();
  FolderScreen* screen = openFolder(folder);
  ASSERT_TRUE(screen);
  EXPECT_EQ(screen->breadcrumb()->crumbs().last().label, "Folder") << "an untitled folder's crumb";
  EXPECT_TRUE(screen->emptyHint()->isVisible());
  EXPECT_EQ(screen->emptyHint()->title(), "This folder is empty");

  click(screen->createButton());
  press("New folder");
  pump(500);
  const QStringList made = children(folder);
  ASSERT_EQ(made.size(), 1);
  EXPECT_EQ(value(Repo::docKind(made.first())), std::optional<QString>("folder"));
  // The new folder opened over this one; close it and the folder reloads with it.
  auto* boundary = findOn<EscapeBoundary>(topPage());
  // Creating the folder opened it, so the top page is now the new folder and its boundary is the
  // one to leave. The first screen stays in the route stack beneath, which is why its pointer is
  // still used afterwards.
  ASSERT_TRUE(boundary);
  EscapeBoundary::leave(boundary);
  pump(700);
  EXPECT_TRUE(screen->grid()->tileOf(made.first()));
  EXPECT_FALSE(screen->emptyHint()->isVisible());
}

TEST_F(FolderScreenTest, DuplicatesStayInTheFolderAndADragFilesATileIntoASubFolder) {
  const QString folder = makeDoc("folder", "Work");
  const QString note = makeDoc("note", "Plan");
  const QString sub = makeDoc("folder", "Archive box");
  ASSERT_TRUE(settle(Repo::folderAddChild(folder, note))->succeeded());
  ASSERT_TRUE(settle(Repo::folderAddChild(folder, sub))->succeeded());
  makeShell();
  FolderScreen* screen = openFolder(folder);
  ASSERT_TRUE(screen);

  // A long press starts the selection, and the button pressed next acts on the selected note.
  hold(screen->grid()->tileOf(note));
  ASSERT_TRUE(screen->selecting());
  press("Duplicate");
  pump(400);
  // The note, the sub-folder and the copy make three.
  EXPECT_EQ(children(folder).size(), 3) << "the copy lies in this folder";
  EXPECT_FALSE(screen->selecting());

  // The tiles are looked up after the duplication, since the third tile may have changed the grid.
  DocTile* from = screen->grid()->tileOf(note);
  DocTile* to = screen->grid()->tileOf(sub);
  ASSERT_TRUE(from && to);
  const QPointF a = centre(from);
  const QPointF b = centre(to);
  auto mouse = window->mouse();
  mouse.down(a);
  // The button is held still for 600 ms before the first move, so the gesture counts as picking
  // the tile up.
  pump(600);
  // Twelve even steps of 16 ms: step 3 is a quarter of the way and step 12 lands exactly on the
  // sub-folder's centre. The pointer then rests there before the release, so the drop target has
  // time to react.
  for (int i = 1; i <= 12; ++i) {
    mouse.moveTo(a + (b - a) * (i / 12.0));
    pump(16);
  }
  pump(600);
  mouse.up();
  pump(600);
  // Checks both ends, as a move must add the note to the sub-folder and also take it out of this
  // one. The copy made earlier stays behind.
  EXPECT_EQ(children(sub), QStringList{note});
  EXPECT_FALSE(children(folder).contains(note)) << "it left this folder";
  EXPECT_TRUE(toasted("Moved \"Plan\" into \"Archive box\""));
}

// Takes the place of the note screen and keeps the arguments it was opened with, so a test can
// read which document and which folder trail the pane passed on.
class RecordingScreen : public ui::View {
 public:
  explicit RecordingScreen(const DocScreenArgs& args) : args(args) {}
  DocScreenArgs args;
};

struct ResumeCase {
  const char* why;
  bool trashNote;
  bool missingFolder;
  // Counts the home plus whatever reopened: home, folder and note make 3, and losing either the
  // folder or the note leaves 2.
  int routes;  // home included
};

TEST_F(FolderScreenTest, AtStartThePaneReopensItsFoldersAndLastDocumentSkippingWhatIsGone) {
  open_doc::registerScreen("note", [](const DocScreenArgs& args) { return new RecordingScreen(args); });
  const ResumeCase cases[] = {
      {"the folder, then the note on top, knowing its folder", false, false, 3},
      {"a trashed note is skipped while its folder still opens", true, false, 2},
      {"a folder that no longer exists is skipped and the note opens without it", false, true, 2},
  };
  for (const ResumeCase& c : cases) {
    SCOPED_TRACE(c.why);
    const QString folder = makeDoc("folder", "Projects");
    const QString note = makeDoc("note", "Minutes");
    ASSERT_TRUE(settle(Repo::folderAddChild(folder, note))->succeeded());
    const QString above = c.missingFolder ? QStringLiteral("404") : folder;
    ResumeState::resetForTests();
    // The order matters: the folder is recorded first and the note above it, with the folder in
    // the note's trail. In the missing-folder case both records name the id "404", so the gap
    // shows in the route and in the trail.
    ResumeState::notePush(above, "folder", {}, 0);
    ResumeState::notePush(note, "note", {TrailFolder{above, "Projects"}}, 0);
    // Must come before the reset, which would otherwise drop a record not yet written.
    ResumeState::_persist();
    ResumeState::resetForTests();  // the next run: the record is read back from the settings
    // Trashed only after the record was written, so the record still names the note and the
    // skipping has to happen on reopening.
    if (c.trashNote) {
      ASSERT_TRUE(settle(Repo::trashDoc(note))->succeeded());
    }
    // Drops the previous case's window first, so that makeShell() starts a new pane which has to
    // restore itself from the record.
    window.reset();
    makeShell();
    pump(500);
    ASSERT_EQ(int(shell->pane(0)->navigator()->routes().size()), c.routes);
    if (!c.trashNote) {
      auto* screen = findOn<RecordingScreen>(topPage());
      ASSERT_TRUE(screen);
      EXPECT_EQ(screen->args.doc.id, note);
      // A folder that is gone is also left out of the note's trail, so the trail is empty and does
      // not hold a dead crumb.
      EXPECT_EQ(screen->args.folderTrail.size(), c.missingFolder ? 0 : 1);
    } else {
      auto* screen = findOn<FolderScreen>(topPage());
      ASSERT_TRUE(screen);
      EXPECT_EQ(screen->folderId(), folder);
    }
  }
}

}  // namespace

namespace {

TEST(FolderBarRules, TheDarkGlassDarkensThePageByAThirdAtHalfOpacityAndTheCrumbsStayReadable) {
  struct Case {
    const char* name;
    QColor page;
    QColor glass;
  };
  // Each channel is multiplied by 0.65 and the alpha is set to 0.5. For the last page, red 200
  // becomes 200 / 255 × 0.65, about 0.51, green 100 about 0.255 and blue 20 about 0.051. Unequal
  // channels would show a mix-up that the white and black pages cannot.
  const Case cases[] = {
      {"white page", QColor(255, 255, 255), QColor::fromRgbF(0.65f, 0.65f, 0.65f, 0.5f)},
      {"black page stays black", QColor(0, 0, 0), QColor::fromRgbF(0, 0, 0, 0.5f)},
      {"each channel alone", QColor(200, 100, 20),
       QColor::fromRgbF(200 / 255.f * 0.65f, 100 / 255.f * 0.65f, 20 / 255.f * 0.65f, 0.5f)},
  };
  for (const Case& c : cases) {
    const QColor got = folder_bar::tintOver(c.page);
    // The tolerance allows for QColor storing its channels as integers, which rounds the fractions
    // slightly.
    EXPECT_NEAR(got.redF(), c.glass.redF(), 1e-3) << c.name;
    EXPECT_NEAR(got.greenF(), c.glass.greenF(), 1e-3) << c.name;
    EXPECT_NEAR(got.blueF(), c.glass.blueF(), 1e-3) << c.name;
    EXPECT_NEAR(got.alphaF(), 0.5, 1e-3) << c.name;
  }
  // Dark ink on a white page: the glass makes it mid grey, where black still reads.
  EXPECT_EQ(folder_bar::inkOnDarkGlass(QColor(0x1c1b1f), QColor(Qt::white)), QColor(0x1c1b1f));
  // Dark ink on a dark page does not read: it is replaced.
  EXPECT_NE(folder_bar::inkOnDarkGlass(QColor(0x1c1b1f), QColor(0x202020)), QColor(0x1c1b1f));
  EXPECT_NEAR(folder_bar::kShoulderRun, 32.478, 1e-3);
}

TEST_F(FolderScreenTest, TheBreadcrumbIsCutWhenCrumbsHideAtTheStartOrTheStripLeavesItsEnd) {
  const QList<TrailFolder> trail{{"a", "Projects and archives"}, {"b", "Twenty twenty six"}};
  FolderBreadcrumb crumbs(trail, "Receipts", false);
  crumbs.resize(2000, 56);
  // Offset 0 shows the end of the strip, with the current folder, and maxScroll() shows its start,
  // with Home. With room for everything the two are the same.
  crumbs.scrollTo(0);
  EXPECT_EQ(crumbs.maxScroll(), 0);
  EXPECT_FALSE(crumbs.cut()) << "everything fits";

  crumbs.resize(200, 56);
  crumbs.scrollTo(0);
  // The overflow at a width of 200 depends on the font, so it is measured here and the later
  // widths are derived from it.
  const double over = crumbs.maxScroll();
  ASSERT_GT(over, 10);
  EXPECT_TRUE(crumbs.cut()) << "crumbs hidden at the start";
  crumbs.scrollTo(over);
  EXPECT_EQ(crumbs.scrollOffset(), over);
  EXPECT_TRUE(crumbs.cut()) << "scrolled to the start, away from the end";
  EXPECT_EQ(crumbs.crumbs().front().rect.left(), 4) << "Home shows at the start";
  crumbs.scrollTo(over + 50);
  EXPECT_EQ(crumbs.scrollOffset(), over) << "clamped";

  // Overflowing by 3 px and scrolled to the start: within the 4 px allowance, but not for a view-only folder.
  crumbs.resize(int(200 + over - 3), 56);
  // Adding all but 3 px of the overflow to the width leaves about 3 px to scroll. With an overflow
  // of 150 the width becomes 347. Cutting a fraction off the width can add up to 1 px, which the
  // tolerance below allows. Asking for 10 is clamped to that small rest.
  crumbs.scrollTo(10);
  ASSERT_NEAR(crumbs.maxScroll(), 3, 1);
  EXPECT_FALSE(crumbs.cut());
  FolderBreadcrumb viewOnly(trail, "Receipts", true);
  viewOnly.resize(2000, 56);
  viewOnly.scrollTo(0);
  // The view-only strip needs 84 px more width to reach the same 3 px overflow. Only then do the
  // two strips differ in nothing but the allowance.
  viewOnly.resize(int(200 + over - 3 + 84), 56);
  viewOnly.scrollTo(10);
  ASSERT_NEAR(viewOnly.maxScroll(), 3, 1);
  EXPECT_TRUE(viewOnly.cut());
}

TEST_F(FolderScreenTest, TheBarStandsOnDarkGlassAndItsSplitButtonSplitsThePane) {
  const QString folder = makeDoc("folder", "Trips");
  makeShell();
  FolderScreen* screen = openFolder(folder);
  ASSERT_TRUE(screen);
  ui::GlassPane* glass = screen->darkGlass();
  ASSERT_TRUE(glass && glass->isVisible());
  EXPECT_EQ(glass->geometry(), QRect(0, 0, screen->width(), 56));
  EXPECT_EQ(glass->style().blurSigma, 18);
  // The fill follows the page colour behind this screen, so the expected value is computed from it
  // by the same tint function.
  EXPECT_EQ(glass->style().fill, folder_bar::tintOver(glass::pageColorOf(screen)));

  ASSERT_TRUE(screen->splitButton()->isVisible()) << "inside the split shell";
  EXPECT_EQ(screen->splitButton()->toolTip(), "Split side by side");
  EXPECT_LT(screen->splitButton()->geometry().right(), screen->width());
  EXPECT_LT(screen->sortButton()->geometry().right(), screen->splitButton()->geometry().left());
  click(screen->splitButton());
  pump(500);
  EXPECT_TRUE(shell->axis().has_value());

  // Being offline is reached here with a ready sign-in gate together with a network that is down,
  // and the assertion makes sure of it before the glass is checked.
  Repo::authState.set(AuthGateState::ready);
  Repo::networkDown.set(true);
  run();
  ASSERT_TRUE(Repo::isOffline());
  EXPECT_FALSE(glass->isVisible()) << "no glass on the red bar";
  Repo::networkDown.set(false);
  Repo::authState.set(AuthGateState::needsSignIn);
  run();
  EXPECT_TRUE(glass->isVisible());
}

// The bar's actions stand on an island that fades and folds away while a hand drags the grid, but only
// when the breadcrumb is cut; the crumbs take the room they leave, and they come back once the hand lifts.
TEST_F(FolderScreenTest, DraggingTheGridSendsTheActionsAwayOnlyWhileTheBreadcrumbIsCut) {
  struct Row {
    const char* name;
    QString title;
    bool cut;
  };
  const Row rows[] = {
      {"a title that fits", "Trips", false},
      {"a title cut at the start",
       QStringLiteral("Receipts and invoices of every trip we took together ").repeated(4), true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const QString folder = makeDoc("folder", row.title);
    // Forty notes make the grid long enough for the finger to scroll it.
    for (int i = 0; i < 40; ++i)
      ASSERT_TRUE(
          settle(Repo::folderAddChild(folder, makeDoc("note", QString("Note %1").arg(i))))->succeeded());
    makeShell();
    FolderScreen* screen = openFolder(folder);
    ASSERT_TRUE(screen);
    ScrollAwayActions* actions = screen->headerActions();
    ASSERT_TRUE(actions && actions->isVisible());
    EXPECT_FALSE(screen->actionIsland()->hasGlass()) << "the island is no floating glass";
    EXPECT_EQ(screen->sortButton()->parentWidget(), screen->actionIsland());
    EXPECT_EQ(screen->splitButton()->parentWidget(), screen->actionIsland());
    ASSERT_EQ(screen->breadcrumb()->cut(), row.cut);
    // Both widths are taken before the drag, as the measure for folding away and for coming back
    // exactly.
    const int natural = actions->width();
    const int crumbs = screen->breadcrumb()->width();
    ASSERT_GT(natural, 0);
    // QRect::right() is x + width - 1. On a screen 400 px wide the last column of the actions is
    // 395, which leaves columns 396 to 399, or 4 px, free.
    EXPECT_EQ(actions->geometry().right(), screen->width() - 5) << "4 px in from the right";

    // A finger drags the grid up, and stays on it.
    auto finger = window->finger(1);
    // Starts 150 px below the grid's centre and moves up in six steps of 50 px, ending 150 px
    // above it. The finger is not lifted, so the wait that follows sees the state during the drag.
    const QPointF from = centre(screen->grid()) + QPointF(0, 150);
    finger.down(from);
    for (int i = 1; i <= 6; ++i) {
      finger.moveTo(from + QPointF(0, -300 * i / 6.0));
      env.pump(16);
    }
    pump(200);
    if (row.cut) {
      EXPECT_DOUBLE_EQ(actions->fade(), 0) << "gone while the hand is on the grid";
      EXPECT_EQ(actions->width(), 0) << "folded away";
      EXPECT_GT(screen->breadcrumb()->width(), crumbs) << "the crumbs take the room";
      // The faded island must let presses through, or it would take them while it cannot be seen.
      // The flag has to be cleared again once the actions are back.
      EXPECT_TRUE(screen->actionIsland()->testAttribute(Qt::WA_TransparentForMouseEvents));
    } else {
      EXPECT_DOUBLE_EQ(actions->fade(), 1) << "nothing is cut: the actions stay";
      EXPECT_EQ(actions->width(), natural);
    }
    finger.up();
    pump(300);
    EXPECT_DOUBLE_EQ(actions->fade(), 1) << "back once the hand lifts";
    EXPECT_EQ(actions->width(), natural);
    EXPECT_EQ(screen->breadcrumb()->width(), crumbs);
    EXPECT_FALSE(screen->actionIsland()->testAttribute(Qt::WA_TransparentForMouseEvents));
  }
}

}  // namespace
