// The home screen through the real event path on the offscreen platform,
// with the real repository and core: tiles shown, created from the create
// menu, opened, selected and acted on, filed into folders by drag and by
// the picker, archived, trashed and restored.
#include <QtCore/QFile>
#include <QtWidgets/QLineEdit>

#include "audio/audio_tools_io.h"
#include "bridge/qen.h"
#include "built_paths.h"
#include "home_fixture.h"
#include "kit/backdrop.h"
#include "kit/escape_stack.h"
#include "kit/glass_buttons.h"
#include "kit/page_search.h"
#include "kit/scroll_room.h"
#include "kit/tile_buttons.h"
#include "main/doc_screens.h"
#include "pdf_maker.h"
#include "platform/prefs_io.h"
#include "platform/resume_state.h"
#include "program_end.h"
#include "reorderable_grid/reorderable_grid_view.h"
#include "repo/repo_internal.h"
#include "screens/home/archive_screen.h"
#include "screens/home/create_sheet.h"
#include "screens/home/doc_tile.h"
#include "screens/home/search_field.h"
#include "screens/home/tile_dialogs.h"
#include "screens/home/tile_grid.h"
#include "screens/home/tile_tree_picker.h"
#include "screens/home/trash_screen.h"
#include "screens/note/note_tile_preview_view.h"
#include "screens/tasklist/task_bottom_bar.h"
#include "screens/tasklist/tasklist_screen_view.h"
#include "ui/frame_scheduler.h"
#include "ui/scroll_view.h"
#include "ui/text_field.h"

namespace {

// A bare page that keeps the arguments it was opened with. Tests register it for a kind, tap a
// tile, and read from args which document the home asked to open, without building that kind's
// real screen.
class TestDocScreen : public ui::View {
 public:
  explicit TestDocScreen(const DocScreenArgs& args) : args(args) {}
  DocScreenArgs args;
};

class HomeScreenTest : public HomeTest {
 protected:
  // The repository starts before the test body, so a test can make documents first and call
  // makeShell() when the home should load them.
  HomeScreenTest() { startRepo(); }

  // Can give null: the grid builds tiles near the view only, so a document far down the list has
  // no tile yet. Tests assert the pointer before using it.
  DocTile* tile(const QString& id) const { return home()->grid()->tileOf(id); }
  // Lists the documents in the grid's order, including those whose tile is not built; use tile()
  // to ask for a widget.
  QStringList tileIds() const {
    QStringList ids;
    for (const DocPreview& p : home()->grid()->arranged()) ids.append(p.summary.id);
    return ids;
  }
  // The pressable of the open pop-up with that accessible name (a menu row, a dialog button, a bar action).
  // The newest visible view of the type: the prompt's field over the home's search field.
  template <typename T>
  T* newest() const {
    // The last visible match in findChildren order wins. The cast is done by hand because
    // findChildren<T*>() would need the Q_OBJECT macro in T, which a plain view class may lack.
    T* found = nullptr;
    for (QWidget* w : window->widget()->findChildren<QWidget*>())
      if (auto* t = dynamic_cast<T*>(w); t && w->isVisible()) found = t;
    return found;
  }
  // Presses the create menu's row and gives the one document it made, or "" when it made none or more.
  QString createFromMenu(const QString& row) {
    // The menu does not report the id it made, so the ids are compared before and after. Two new
    // documents count as a failure just like none, which catches a press that creates twice.
    const QStringList before = value(Repo::docIds());
    click(home()->createButton());
    press(row);
    // Gives the menu time to close and the new document's page time to open, so callers can look
    // at topPage() straight away.
    pump(400);
    QStringList made;
    for (const QString& id : value(Repo::docIds()))
      if (!before.contains(id)) made.append(id);
    return made.size() == 1 ? made.first() : QString();
  }
  void leaveTop() {
    // Closes the top page through its own boundary, so what a screen does on leaving, such as
    // discarding an untouched document, runs as well. An ASSERT that fails in this helper ends the
    // helper, not the test that called it.
    auto* boundary = findOn<EscapeBoundary>(topPage());
    ASSERT_TRUE(boundary);
    ASSERT_TRUE(EscapeBoundary::leave(boundary));
    run();
    pump(700);
  }
  void typeInto(ui::TextField* field, const QString& text) {
    field->editor()->setFocus();
    // With the old text selected the typed text replaces it; otherwise it would be inserted into
    // what the field already holds.
    field->editor()->selectAll();
    window->type(text);
    run();
  }
  // This and the next three helpers ask the repository, not the screens. A tile missing from the
  // grid may be trashed, archived, filed in a folder or deleted, and only the stored state tells
  // these apart.
  bool trashed(const QString& id) { return value(Repo::isTrashed(id)); }
  bool archived(const QString& id) { return value(Repo::isArchived(id)); }
  bool exists(const QString& id) { return value(Repo::docExists(id)); }
  QStringList children(const QString& folder) { return value(Repo::folderChildren(folder)); }
  void pushPage(QWidget* page) {
    // The route's builder hands back the page passed in, so the caller keeps a pointer to the very
    // screen that is shown and can inspect it.
    shell->pane(0)->navigator()->push(std::make_unique<ui::PageRoute>([page] { return page; }));
    run();
    pump(400);
  }
};

TEST_F(HomeScreenTest, ShowsTheTopLevelDocumentsAsTilesAndAHintWhenThereAreNone) {
  makeShell();
  ASSERT_TRUE(home());
  EXPECT_TRUE(home()->emptyHint()->isVisible());
  EXPECT_EQ(home()->emptyHint()->title(), "Your space is ready");

  const QString note = makeDoc("note", "Groceries");
  ASSERT_TRUE(settle(Repo::noteSetText(note, "Milk\nEggs\nBread and a long line of butter, cheese and more"))
                  ->succeeded());
  const QString folder = makeDoc("folder", "Trips");
  const QString inside = makeDoc("note", "Packing");
  pump(400);
  EXPECT_TRUE(tileIds().isEmpty()) << "local edits do not reload the home by themselves";
  // A move changes the repository's revision, which reloads the tiles after
  // its debounce, at an idle moment.
  ASSERT_TRUE(settle(Repo::moveDoc(inside, folder))->succeeded());
  // Must outlast both the debounce and the wait for an idle moment; with a shorter pump the old,
  // empty grid would still be showing.
  pump(3500);
  EXPECT_FALSE(home()->emptyHint()->isVisible());
  const QStringList shown = tileIds();
  // Compared as sets, because the order of the tiles is not what this test is about.
  EXPECT_EQ(QSet<QString>(shown.begin(), shown.end()), (QSet<QString>{note, folder}))
      << "a document in a folder is not a home tile";
  ASSERT_TRUE(tile(folder));
  EXPECT_EQ(tile(folder)->args().preview.childPreviews.size(), 1);
  // The folder counts as one tile and the note inside it as none, so three documents give a stored
  // count of 2.
  EXPECT_EQ(storage_io::loadTileCount(), 2) << "the count of the next start's skeletons";
  window->savePng(built_paths::of(QEN_CAPTURE_DIR) + QStringLiteral("/home_tiles.png"));
}

// A start over many documents reads the content of the tiles in and near the
// view only; the others come as heads, and a tile scrolled to reads its own.
TEST_F(HomeScreenTest, AStartReadsTheContentOfTheTilesNearTheViewOnly) {
  constexpr int kNotes = 400;
  QStringList notes;
  for (int i = 0; i < kNotes; ++i) {
    const QString id = repo::newId();
    // The core is called directly to fill the store. The added i gives each note a later time than
    // the one before, so notes.front() is the oldest and sorts last in the grid.
    qen::createDoc(id, QStringLiteral("note"), repo::nowMs() + i);
    qen::noteSetText(id, QStringLiteral("text %1").arg(i), repo::nowMs() + i);
    notes.push_back(id);
  }
  // Reset after the notes are made and before the home exists, so the count holds the home's own
  // reads.
  Repo::_state._previewContentReads = 0;
  makeShell();
  pump(2000);
  ASSERT_EQ(tileIds().size(), kNotes);
  const int built = int(home()->grid()->tiles().size());
  const int reads = Repo::_state._previewContentReads;
  EXPECT_GT(built, 0);
  EXPECT_GE(reads, built);
  // Bounds the reads by what is near the view, not by the number of notes. With 30 tiles built the
  // ceiling is 48 + 16 = 64, and with 60 built it is 60 + 16 = 76; both are far below 400.
  EXPECT_LE(reads, std::max(built, 48) + 2 * 8) << built << " tiles built";
  const QList<DocPreview>& arranged = home()->grid()->arranged();
  // Both ends of the list are present, but the first has its content and the last is still a head.
  EXPECT_TRUE(arranged.front().contentRead);
  EXPECT_FALSE(arranged.back().contentRead);
  // The oldest note is the last tile.
  EXPECT_EQ(arranged.back().summary.id, notes.front());

  // The offset lies far past the end, so the view lands on the last tiles whatever the height of
  // the grid.
  home()->grid()->grid()->scrollView()->jumpTo(1e9);
  pump(400);
  ASSERT_TRUE(tile(notes.front()));
  EXPECT_EQ(tile(notes.front())->args().preview.note, "text 0");
  // The jump must not read the tiles it passes over: even with both ends of the list shown, fewer
  // than 200 of the 400 notes have been read.
  EXPECT_LT(Repo::_state._previewContentReads, kNotes / 2);
}

// The first frame that shows tiles has read the content of the tiles it builds only (the first
// screenful's before any other's); their neighbours' content is read after that frame.
TEST_F(HomeScreenTest, TheNeighboursContentIsReadAfterTheFirstFrameThatShowsTheTiles) {
  for (int i = 0; i < 200; ++i) {
    const QString id = repo::newId();
    qen::createDoc(id, QStringLiteral("note"), repo::nowMs() + i);
    qen::noteSetText(id, QStringLiteral("text %1").arg(i), repo::nowMs() + i);
  }
  Repo::_state._previewContentReads = 0;
  int builtAtFirstTiles = 0;
  // -1 means that no frame with tiles has been seen yet. Zero could not serve, as it is a count
  // the test must be able to tell apart.
  int readsAtFirstTiles = -1;
  // Added before makeShell() so that the first frame with tiles cannot slip by. Frames may
  // therefore run while there is no shell or home yet, which is why the callback checks for both.
  const Subscription frames = ui::FrameScheduler::addPersistentFrameCallback([&](qint64) {
    if (readsAtFirstTiles >= 0 || !shell || !home()) return;
    builtAtFirstTiles = int(home()->grid()->tiles().size());
    if (builtAtFirstTiles > 0) readsAtFirstTiles = Repo::_state._previewContentReads;
  });
  makeShell();
  pump(1000);
  ASSERT_GT(builtAtFirstTiles, 0);
  // One read for each built tile and none besides: a neighbour read too early would make the first
  // count larger.
  EXPECT_EQ(readsAtFirstTiles, builtAtFirstTiles);
  EXPECT_GT(Repo::_state._previewContentReads, readsAtFirstTiles) << "the neighbours, after the frame";
  EXPECT_TRUE(home()->grid()->arranged().front().contentRead);
}

// The warm-up grows the cache extent step by step after the first tiles: a step builds the tiles it
// reaches and keeps those built, instead of building the whole grid again.
TEST_F(HomeScreenTest, AGrownCacheExtentKeepsTheTilesBuiltAndBuildsThoseItReaches) {
  QStringList notes;
  for (int i = 0; i < 200; ++i) {
    const QString id = repo::newId();
    qen::createDoc(id, QStringLiteral("note"), repo::nowMs() + i);
    notes.push_back(id);
  }
  makeShell();
  pump(400);
  // The last note made has the latest time, so its tile stands at the top and is built at the
  // start.
  const DocTile* newest = tile(notes.back());
  ASSERT_TRUE(newest);
  const qsizetype built = home()->grid()->tiles().size();
  home()->grid()->setCacheExtent(4000);
  run();
  // Compares the pointers: the same widget must still stand for the note. A grid built afresh
  // would show the same picture but with a new object here.
  EXPECT_EQ(tile(notes.back()), newest);
  EXPECT_GT(home()->grid()->tiles().size(), built);
}

// Before the repository is ready a load would deliver nothing: a change told meanwhile starts no
// load, so the boot grid stays (not the empty hint), and the tiles come with the ready start.
TEST_F(HomeScreenTest, AChangeBeforeTheRepositoryIsReadyLeavesTheBootGridUntilItIs) {
  const QString note = makeDoc("note", "Groceries");
  // Stored before the home is made, since the boot grid takes its number of skeletons from this
  // count.
  storage_io::saveTileCount(1);
  // The order matters: the note is made while the repository is up, then readiness is withdrawn
  // before the home exists, so the home starts in the waiting state.
  Repo::ready.set(false);
  makeShell();
  // Adding one makes the value differ from the last, which is what a change notice looks like to
  // the home.
  Repo::notices.contents.set(Repo::notices.contents.value() + 1);
  pump(1000);
  EXPECT_EQ(home()->loadsStarted(), 0);
  // Having no list differs from having an empty one: an empty list would bring up the hint "Your
  // space is ready" although a note is waiting.
  EXPECT_FALSE(home()->lastList().has_value());
  EXPECT_EQ(home()->bootSkeletons(), 1);
  EXPECT_FALSE(home()->emptyHint()->isVisible());

  Repo::ready.set(true);
  pump(400);
  EXPECT_EQ(tileIds(), QStringList{note});
  EXPECT_FALSE(home()->emptyHint()->isVisible());
}

// A task that is already finished when awaited. The co_return makes this a coroutine, which the
// hooks below need in order to return a task without showing a dialog.
QCoro::Task<> noticeGiven() { co_return; }

TEST_F(HomeScreenTest, AFullDriveIsToldAtStartAndAtEachChangeAndTheOrganizeOfferWaitsForAFlatDrive) {
  int told = 0;
  int offered = 0;
  HomeScreen::parts().driveFullNotice = [&told](QWidget*) {
    ++told;
    return noticeGiven();
  };
  HomeScreen::parts().organizeOffer = [&offered](QWidget*) {
    ++offered;
    return noticeGiven();
  };
  // The hooks are shared by all home screens and hold references to told and offered. Restore is
  // declared after those two and so runs before they go, even when a failed ASSERT leaves the test
  // early.
  struct Restore {
    ~Restore() {
      HomeScreen::parts().driveFullNotice = {};
      HomeScreen::parts().organizeOffer = {};
    }
  } restore;
  startRepo();
  Repo::driveFull.set(true);
  makeShell();
  EXPECT_EQ(told, 1) << "already full when the home starts";
  Repo::driveFull.set(false);
  Repo::driveFull.set(true);
  run();
  // One call at the start, one when the flag is cleared and one when it is set again make 3: the
  // home passes on each change and does not filter.
  EXPECT_EQ(told, 3) << "the notice decides itself whether the dialog is due";

  // Without a Drive in the old flat layout there is nothing to offer, and the offer stays unmade.
  Repo::organizeOffer.set(Repo::organizeOffer.value() + 1);
  run();
  EXPECT_EQ(offered, 0);
  // Nothing is stored under the offer's key either. Counting the calls alone would miss an offer
  // that was marked as made without being shown.
  EXPECT_FALSE(KV::get(Repo::_organizeOfferKey()).has_value());
}

TEST_F(HomeScreenTest, TheBootGridShowsTheStoredCountOfSkeletonsAtMost200) {
  for (const auto& [stored, shown] : {std::pair{0, 0}, std::pair{7, 7}, std::pair{350, 200}}) {
    storage_io::saveTileCount(stored);
    // The screen is made alone, without a shell, because the number of skeletons is already known
    // once it is constructed.
    HomeScreen screen(AppThemeKey::standardLight);
    EXPECT_EQ(screen.bootSkeletons(), shown) << stored;
  }
}

// One row of the create menu: the text to press, the kind the repository then reports, and the
// toast. The three wordings differ, as in "Flashcard deck", "flashcards" and "Empty Flashcard
// discarded".
struct CreateCase {
  const char* row;
  const char* kind;
  const char* discarded;  // the toast when closed untouched; none for folders
};

TEST_F(HomeScreenTest, EachKindIsCreatedFromTheCreateMenuOpenedAndAnUntouchedOneDiscarded) {
  makeShell();
  const CreateCase cases[] = {
      {"Note", "note", "Empty Note discarded"},
      {"Task list", "tasklist", "Empty Task list discarded"},
      {"Flashcard deck", "flashcards", "Empty Flashcard discarded"},
      {"Sketchpad", "sketchpad", "Empty Sketchpad discarded"},
      {"New folder", "folder", nullptr},
  };
  for (const CreateCase& c : cases) {
    // Adds the kind to any failure message from this round of the loop, the ones from helpers
    // included.
    SCOPED_TRACE(c.kind);
    const QString made = createFromMenu(c.row);
    ASSERT_FALSE(made.isEmpty()) << "one document made";
    EXPECT_EQ(value(Repo::docKind(made)), std::optional<QString>(c.kind));
    ASSERT_NE(topPage(), home()) << "the new document opens at once";
    if (QString(c.kind) == u"folder") {
      auto* folder = findOn<FolderScreen>(topPage());
      ASSERT_TRUE(folder);
      EXPECT_EQ(folder->folderId(), made);
    }
    // The document is closed without a single edit, which is what makes it count as untouched.
    leaveTop();
    if (c.discarded) {
      EXPECT_FALSE(exists(made)) << "untouched, it is deleted for good";
      EXPECT_TRUE(toasted(c.discarded)) << toast().toStdString();
      // Removes this round's toast so that the next round is judged by its own.
      shell->pane(0)->messenger()->clear();
    } else {
      EXPECT_TRUE(exists(made)) << "a new folder stays";
      EXPECT_TRUE(tileIds().contains(made));
    }
  }
}

TEST_F(HomeScreenTest, ATaskListMadeFromTheCreateMenuKeepsTheTasksTypedIntoItAfterARestart) {
  // Installs the real document screens, because this test types into the real task list and not
  // into a bare page.
  doc_screens::install();
  makeShell();
  const QString made = createFromMenu("Task list");
  ASSERT_FALSE(made.isEmpty());
  auto* screen = findOn<TaskListScreen>(topPage());
  ASSERT_TRUE(screen && screen->isLoaded()) << "the task list screen opens on the new list";
  // The new list's first task waits with its title ready for typing; the add button gives the next.
  window->type("Milk");
  run();
  for (const char* title : {"Eggs", "Bread"}) {
    click(screen->bottomBar()->addButton());
    window->type(title);
    run();
  }
  // The editors save with a delay. Waiting 50 ms past it lets the last title, "Bread", reach the
  // repository before the screen is closed.
  pump(CellEditors::kSaveMs + 50);
  leaveTop();
  EXPECT_TRUE(exists(made)) << "a list with tasks is kept";
  EXPECT_FALSE(toasted("Empty Task list discarded"));
  EXPECT_TRUE(tileIds().contains(made));

  // Simulates a restart: the program ends, the repository and the key-value store drop what they
  // hold in memory, and both start again, the store first. What is read afterwards can only come
  // from what was saved.
  endProgram();
  Repo::resetForTests();
  KV::resetForTests();
  ASSERT_TRUE(watch(KV::init())->succeeded());
  startRepo();
  QStringList titles;
  for (const TaskRow& row : value(Repo::loadTasks(made))) titles.append(row.fields.value("title"));
  // Checks the order as well as the titles, and that no blank fourth task was stored.
  EXPECT_EQ(titles, QStringList({"Milk", "Eggs", "Bread"}));
  EXPECT_EQ(value(Repo::docKind(made)), std::optional<QString>("tasklist"));
}

TEST_F(HomeScreenTest, TheOpenCreateMenuShowsOneTurnedCrossWhereTheCreateButtonWas) {
  makeShell();
  ui::Pressable* create = home()->createButton();
  // Measured before the menu opens, in window coordinates, so that it can be compared with a
  // button that belongs to another widget.
  const QPoint centre = create->mapTo(window->widget(), create->rect().center());
  click(create);
  pump(400);
  ui::Pressable* close = pressable("Close");
  ASSERT_TRUE(close);
  EXPECT_EQ(close->mapTo(window->widget(), close->rect().center()), centre) << "exactly over it";
  // Taken after the 400 ms pump, when the cross has finished turning; an earlier picture would
  // show it between plus and cross.
  const QImage shot = window->grab().convertToFormat(QImage::Format_ARGB32);
  window->savePng(built_paths::of(QEN_CAPTURE_DIR) + QStringLiteral("/home_create_menu.png"));
  // The glyph's own centre, between pixels.
  const QPointF middle =
      QPointF(close->mapTo(window->widget(), QPoint())) + QPointF(close->width(), close->height()) / 2;
  const ui::Theme& theme = ui::Theme::of(home());
  // The pixel `arm` away from the glyph's centre.
  const auto pixel = [&](QPoint arm) { return shot.pixelColor((middle + QPointF(arm)).toPoint()); };
  // The differences of the three channels are added up and must stay below 60, so 20 + 20 + 19
  // passes and 20 + 20 + 20 does not. This leaves room for smoothed edges but still tells the
  // glyph from the disc.
  const auto near = [&](QPoint arm, const QColor& colour) {
    const QColor seen = pixel(arm);
    return std::abs(seen.red() - colour.red()) + std::abs(seen.green() - colour.green()) +
               std::abs(seen.blue() - colour.blue()) <
           60;
  };
  // The cross's arms run along the diagonals; where a plus would have its arms is the bare disc.
  for (const QPoint arm : {QPoint(0, -5), QPoint(5, 0), QPoint(0, 5), QPoint(-5, 0)})
    EXPECT_TRUE(near(arm, theme.colors.primaryContainer))
        << "no upright arm at " << arm.x() << "," << arm.y() << ": " << ui::test_kit::hex(pixel(arm));
  // The glyph's centre lies between pixels: a turned arm's ink is within a pixel of the diagonal point.
  const auto inkNear = [&](QPoint arm) {
    // Looks at a block of nine pixels: for the arm (4, -4) these run from (3, -5) to (5, -3), and
    // one inked pixel among them is enough.
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        if (near(arm + QPoint(dx, dy), theme.colors.onPrimaryContainer)) return true;
    return false;
  };
  for (const QPoint arm : {QPoint(4, -4), QPoint(4, 4), QPoint(-4, 4), QPoint(-4, -4)})
    EXPECT_TRUE(inkNear(arm)) << "a turned arm at " << arm.x() << "," << arm.y() << ": "
                              << ui::test_kit::hex(pixel(arm));
  click(close);
  pump(400);
  EXPECT_FALSE(pressable("Close")) << "the close button closes the menu";
}

// As the menu opens, its cross turns by an eighth with an overshoot: a little past 45° and back.
TEST_F(HomeScreenTest, TheCreateMenusCrossTurnsAnEighthPastItsMarkAndBack) {
  makeShell();
  window->click(centre(home()->createButton()));
  // Handles the click without pumping any time, so the cross can be read before it has begun to
  // turn.
  QCoreApplication::processEvents();
  auto* close = dynamic_cast<TileIconButton*>(pressable("Close"));
  ASSERT_TRUE(close);
  EXPECT_LT(close->turn(), 1) << "upright as it appears";
  std::vector<double> turns;
  // Takes 20 samples, each after a further 16 ms. turns[0] is the angle at 16 ms, turns[3] the one
  // at 64 ms and the last the one at 320 ms.
  for (int ms = 0; ms < 320; ms += 16) {
    env.pump(16);
    turns.push_back(close->turn());
  }
  const double most = *std::max_element(turns.begin(), turns.end());
  EXPECT_GT(most, 47) << "past the eighth";
  // The two limits frame the overshoot: it must pass 45 by more than 2 degrees but stay below 10.
  EXPECT_LT(most, 55);
  EXPECT_GT(turns[3], 10) << "well on its way after 64 ms";
  // The peak must come later than 64 ms, so a cross that jumps to its highest angle at once fails
  // here.
  EXPECT_LT(turns[3], most);
  EXPECT_DOUBLE_EQ(turns.back(), 45) << "settled on the eighth";
  click(close);
}

// The menu's cards enter over its 240 ms opening: "New tile" from the start, fading in as it grows and rises
// into place, "Organize" only from the first quarter on.
TEST_F(HomeScreenTest, TheCreateMenusCardsEnterNewTileFirst) {
  makeShell();
  window->click(centre(home()->createButton()));
  QCoreApplication::processEvents();
  ui::Pressable* folder = pressable("New folder");
  ui::Pressable* note = pressable("Note");
  ui::Pressable* sketchpad = pressable("Sketchpad");
  ASSERT_TRUE(folder && note && sketchpad);
  // Where each card stands once it has entered: its rows with the card's padding and heading.
  const auto cardOf = [&](const QWidget* first, const QWidget* last) {
    // Widens the rows' rectangle by the card's padding: 8 px at the sides and below, 36 px above
    // for the heading. A single row at (100, 200) of 150 x 40 gives a card from (92, 164) to (257,
    // 247).
    const QRect top(first->mapTo(window->widget(), QPoint()), first->size());
    const QRect bottom(last->mapTo(window->widget(), QPoint()), last->size());
    return QRect(QPoint(top.left() - 8, top.top() - 36), QPoint(bottom.right() + 8, bottom.bottom() + 8));
  };
  const QRect organize = cardOf(folder, folder);
  const QRect tiles = cardOf(note, sketchpad);
  // Matched exactly, so a card that is still partly transparent, and thus mixed with what lies
  // behind it, does not count as present.
  const QColor card(0xFB, 0xFA, 0xF7);
  struct Count {
    int changed = 0, card = 0, all = 0;
  };
  const auto count = [&](const QImage& shot, const QImage& before, QRect area) {
    Count c;
    // Every third pixel in both directions is enough to judge an area and costs a ninth of the
    // reads.
    for (int y = area.top(); y <= area.bottom(); y += 3)
      for (int x = area.left(); x <= area.right(); x += 3) {
        ++c.all;
        c.changed += shot.pixel(x, y) != before.pixel(x, y);
        c.card += shot.pixelColor(x, y) == card;
      }
    return c;
  };
  // The reference picture: the menu is open, but no time has passed for its cards. Later pictures
  // are compared with this one, not with the home before the click.
  const QImage start = window->grab();
  // 48 ms is still inside the first quarter of the opening, which ends at 240 / 4 = 60 ms.
  env.pump(48);
  const QImage early = window->grab();
  EXPECT_EQ(count(early, start, organize).changed, 0) << "\"Organize\" waits for the first quarter";
  const Count entering = count(early, start, tiles);
  EXPECT_GT(entering.changed, 0) << "\"New tile\" is entering";
  EXPECT_EQ(entering.card, 0) << "still fading in";
  env.settle();
  const QImage shown = window->grab();
  for (const QRect area : {organize, tiles}) {
    const Count entered = count(shown, start, area);
    // Half is enough, because the rows' icons and texts cover part of the card with other colours.
    EXPECT_GT(entered.card, entered.all / 2) << "the card stands in its place";
  }
  click(pressable("Close"));
}

TEST_F(HomeScreenTest, TheCreateSheetListsTheKindsInOrderWithTheFolderLastAfterAGap) {
  makeShell();
  // The sheet is opened directly, not through the create button. Its task is watched while the
  // rows are examined, and it finishes once one of them is pressed.
  auto chosen = watch(create_sheet::showCreateTileSheet(home()));
  run();
  QStringList rows;
  QList<int> tops;
  for (const char* name : {"Note", "Task list", "Flashcard deck", "Sketchpad", "Folder"}) {
    ui::Pressable* row = pressable(name);
    ASSERT_TRUE(row) << name;
    rows.append(name);
    // y() is relative to the row's parent, so these numbers can be compared because the rows sit
    // in the same column.
    tops.append(row->y());
  }
  for (int i = 1; i < 4; ++i) EXPECT_GT(tops[i], tops[i - 1]);
  const int step = tops[1] - tops[0];
  // If the upper rows start 44 px apart, the folder row must start 52 px below "Sketchpad".
  EXPECT_EQ(tops[4] - tops[3], step + 8) << "the folder row keeps 8 px more";
  press("Task list");
  run();
  ASSERT_TRUE(chosen->succeeded());
  EXPECT_EQ(chosen->value.value(), std::optional<QString>("tasklist"));
}

// The create menu's PDF button keeps its size and tooltip and fills its stadium in the sketchpad's tint.
TEST_F(HomeScreenTest, ThePdfButtonIsAStadiumInTheSketchpadsTintThatKeepsItsSize) {
  makeShell();
  click(home()->createButton());
  pump(400);
  auto* pdf = dynamic_cast<ui::Button*>(pressable("PDF"));
  ASSERT_TRUE(pdf);
  // Builds the label's font anew from the theme, so the expected width follows whatever font the
  // machine provides and is not a fixed number.
  QFont label(ui::Theme::of(pdf).fontFamily);
  label.setPixelSize(13);
  label.setWeight(QFont::DemiBold);
  const int labelWidth = int(std::ceil(QFontMetricsF(label).horizontalAdvance(QStringLiteral("PDF"))));
  // The label's width is the one part that varies: a label of 24 px gives 16 + 16 + 4 + 24 + 12 =
  // 72 px by 30 px.
  EXPECT_EQ(pdf->size(), QSize(16 + 16 + 4 + labelWidth + 12, 30));
  EXPECT_EQ(pdf->toolTip(), "Import a PDF into a new sketchpad");
  const QImage shot = window->widget()->grab().toImage().convertToFormat(QImage::Format_ARGB32);
  // At half of the 30 px height the rounded end reaches furthest to the left. So 3 px further left
  // lies outside the button and 5 px to the right lies within its fill.
  const QPoint left = pdf->mapTo(window->widget(), QPoint(0, 15));
  const QColor behind = shot.pixelColor(left - QPoint(3, 0));
  const QColor fill = shot.pixelColor(left + QPoint(5, 0));
  QColor tint = create_sheet::kindTint(QStringLiteral("sketchpad"));
  tint.setAlphaF(tint.alphaF() * 0.14);
  // The fill is see-through, so the expected colour is the tint at 14 % of its own alpha laid over
  // the pixel measured just beside the button.
  const QColor expected = ui::alphaBlend(tint, behind);
  EXPECT_LE(std::abs(fill.red() - expected.red()) + std::abs(fill.green() - expected.green()) +
                std::abs(fill.blue() - expected.blue()),
            4)
      << ui::test_kit::hex(fill) << " for " << ui::test_kit::hex(expected);
}

TEST_F(HomeScreenTest, ThePdfButtonMakesASketchpadOfThePickedPdfAndOpensItOrToastsAFileThatIsNone) {
  open_doc::registerScreen("sketchpad", [](const DocScreenArgs& args) { return new TestDocScreen(args); });
  struct Restore {
    // The chooser set below refers to a local variable, so it must be reset before the test
    // returns, also when an ASSERT ends it early.
    ~Restore() { audio_tools_io::resetFileChooser(); }
  } restore;
  const QString dir = dirs.root();
  auto writeFile = [&](const QString& name, const QByteArray& bytes) {
    QFile file(dir + "/" + name);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    // The file closes as it goes out of scope on return, which writes out its bytes before anyone
    // opens the path.
    return file.fileName();
  };
  const QString pdf = writeFile("Week 3.notes.pdf", pdf_maker::makePdf({{595, 842}, {595, 842}}));
  const QString junk = writeFile("notes.txt", "plain text");
  QString picked = pdf;
  // Holds picked by reference, so assigning another path later changes what the next "PDF" press
  // receives.
  audio_tools_io::setFileChooser([&](const QString&) { return std::optional<QString>(picked); });
  makeShell();

  const QString made = createFromMenu("PDF");
  ASSERT_FALSE(made.isEmpty()) << "one document made";
  EXPECT_EQ(value(Repo::docKind(made)), std::optional<QString>("sketchpad"));
  EXPECT_EQ(value(Repo::docTitle(made)), "Week 3.notes") << "the name without its last extension";
  // Two pages, one for each page size given to makePdf().
  EXPECT_EQ(value(Repo::sketchPageCount(made)), 2);
  auto* screen = findOn<TestDocScreen>(topPage());
  ASSERT_TRUE(screen) << "the new sketchpad opens";
  EXPECT_EQ(screen->args.doc.id, made);
  leaveTop();
  EXPECT_TRUE(tileIds().contains(made));

  picked = junk;
  // The empty id means that the failed import left no half-made sketchpad behind in the
  // repository.
  EXPECT_EQ(createFromMenu("PDF"), "") << "nothing made";
  EXPECT_EQ(topPage(), home());
  EXPECT_TRUE(toasted("notes.txt couldn't be opened as a PDF: it is not a PDF file"))
      << toast().toStdString();
}

TEST_F(HomeScreenTest, ATapOpensTheTileAndItsCloseReloadsOnlyAfterAnEdit) {
  open_doc::registerScreen("note", [](const DocScreenArgs& args) { return new TestDocScreen(args); });
  const QString note = makeDoc("note", "Diary");
  makeShell();
  ASSERT_TRUE(tile(note));
  click(tile(note));
  pump(400);
  auto* screen = findOn<TestDocScreen>(topPage());
  ASSERT_TRUE(screen);
  EXPECT_EQ(screen->args.doc.id, note);
  // An open document is noted in the resume state together with its pane, and the entry goes away
  // when the document is closed.
  ASSERT_EQ(ResumeState::_openEntries().size(), 1);
  EXPECT_EQ(ResumeState::_openEntries().first().id, note);
  EXPECT_EQ(ResumeState::_openEntries().first().pane, 0);

  // Remembered so that both closes can be measured against it: the first must leave the number as
  // it is, the second must raise it.
  const int loads = home()->loadsStarted();
  leaveTop();
  EXPECT_EQ(home()->loadsStarted(), loads) << "nothing changed, nothing reloads";
  EXPECT_TRUE(ResumeState::_openEntries().isEmpty());

  click(tile(note));
  pump(400);
  // The edit is made through the repository while the document is open; the bare page on top has
  // no editor of its own.
  ASSERT_TRUE(settle(Repo::noteSetText(note, "Dear diary"))->succeeded());
  leaveTop();
  pump(400);
  EXPECT_GT(home()->loadsStarted(), loads) << "an edit reloads the tiles once the document closed";
  EXPECT_EQ(tile(note)->args().preview.note, std::optional<QString>("Dear diary"));
}

TEST_F(HomeScreenTest, AHeldTileIsSelectedAndRenamedThroughTheSelectionBar) {
  const QString a = makeDoc("note", "Old name");
  const QString b = makeDoc("note", "Other");
  makeShell();
  hold(tile(a));
  ASSERT_TRUE(home()->selecting());
  EXPECT_TRUE(tile(a)->args().selected);
  ASSERT_TRUE(pressable("Rename"));
  EXPECT_TRUE(pressable("Rename")->isEnabled());
  EXPECT_FALSE(pressable("Share")->isEnabled()) << "Share needs a Drive connection";

  // A second tile, tapped while selecting, joins; Rename needs exactly one.
  click(tile(b));
  // The selection keeps the order in which the tiles were picked.
  EXPECT_EQ(home()->selection().ids(), (QStringList{a, b}));
  EXPECT_FALSE(pressable("Rename")->isEnabled());
  click(tile(b));
  EXPECT_EQ(home()->selection().ids(), QStringList{a});

  press("Rename");
  auto* field = newest<ui::TextField>();
  ASSERT_TRUE(field);
  // The prompt starts with the present title, so typeInto() has to replace it and not add to it.
  EXPECT_EQ(field->text(), "Old name");
  typeInto(field, "  New name ");
  window->key(Qt::Key_Return);
  run();
  pump(400);
  EXPECT_EQ(value(Repo::docTitle(a)), "New name") << "trimmed";
  EXPECT_TRUE(home()->selecting()) << "rename keeps the selection";
  // The selection keeps titles of its own, so a rename has to update them too; otherwise a later
  // toast or prompt would show the old name.
  EXPECT_EQ(home()->selection().title(a), "New name");

  // A blank name changes nothing.
  press("Rename");
  // Looked up again because the first prompt, and its field with it, was closed by the rename.
  field = newest<ui::TextField>();
  ASSERT_TRUE(field);
  typeInto(field, "   ");
  press("Save");
  pump(400);
  EXPECT_EQ(value(Repo::docTitle(a)), "New name");

  // The key goes to the focused widget, so the focus is put on the home before Esc is sent.
  home()->setFocus();
  window->key(Qt::Key_Escape);
  run();
  EXPECT_FALSE(home()->selecting()) << "Esc clears the selection";
}

TEST_F(HomeScreenTest, ATapOnEmptyGridSpaceClearsTheSelectionWhileATapOnATileTogglesIt) {
  const QString a = makeDoc("note", "One");
  const QString b = makeDoc("note", "Two");
  makeShell();
  TileGrid* grid = home()->grid();
  // Below the single row of tiles, inside the grid.
  const QPointF empty(grid->mapTo(window->widget(), QPoint(grid->width() / 2, grid->height() - 160)));
  // Checks that the point really lies below the tile; in a layout with taller tiles the click
  // would otherwise hit one and test something else.
  ASSERT_LT(tile(a)->mapTo(window->widget(), QPoint(0, tile(a)->height())).y(), empty.y());
  window->click(empty);
  run();
  EXPECT_FALSE(home()->selecting()) << "nothing to clear";
  EXPECT_EQ(topPage(), home()) << "and nothing opened";

  hold(tile(a));
  click(tile(b));
  ASSERT_EQ(home()->selection().ids(), (QStringList{a, b}));
  window->click(empty);
  run();
  EXPECT_FALSE(home()->selecting());
  EXPECT_FALSE(tile(a)->args().selected);
  EXPECT_EQ(topPage(), home());
}

// A band as high as the floating search row's reach lies over the bottom of the grid: a press beside the row
// opens no tile under it. While selecting the row is gone, and so is the band.
TEST_F(HomeScreenTest, PressesAroundTheBottomSearchRowReachNoTile) {
  open_doc::registerScreen("note", [](const DocScreenArgs& args) { return new TestDocScreen(args); });
  QStringList ids;
  // Sixteen notes fill the grid far enough down for a tile to lie beneath the search row; the
  // ASSERT on under confirms it.
  for (int i = 0; i < 16; ++i) ids.append(makeDoc("note", QStringLiteral("Note %1").arg(i)));
  makeShell();
  HomeScreen* screen = home();
  auto* scroll = screen->grid()->findChild<ui::ScrollView*>();
  ASSERT_TRUE(scroll);
  EXPECT_TRUE(TouchScrollbarsOff::inScope(scroll)) << "the grid shows a scrollbar for the mouse only";
  // Below the row, inside its reach, over a tile.
  const double y = screen->mapTo(window->widget(), QPoint(0, screen->height() - 4)).y();
  DocTile* under = nullptr;
  DocTile* first = nullptr;
  for (const QString& id : ids) {
    // Null for a document whose tile is not built, so the rectangle stays empty and both tests
    // below begin with t.
    DocTile* t = tile(id);
    const QRectF at = t ? QRectF(t->mapTo(window->widget(), QPoint()), t->size()) : QRectF();
    // The tile must cross the height y from above to below. The next line looks for another one
    // near the top, which can be held without touching the band.
    if (t && t->isVisible() && at.top() < y && at.bottom() > y) under = t;
    if (t && t->isVisible() && at.top() < 100) first = t;
  }
  ASSERT_TRUE(first);
  ASSERT_TRUE(under) << "a tile lies under the row";
  // The tile's own middle column at the height of the band, so without the band this press would
  // land on the tile.
  const QPointF beside(centre(under).x(), y);
  window->click(beside);
  pump(400);
  EXPECT_EQ(topPage(), home()) << "nothing opened";

  hold(first);
  ASSERT_TRUE(home()->selecting());
  const QString underId = under->args().preview.summary.id;
  window->click(beside);
  run();
  EXPECT_TRUE(home()->selection().ids().contains(underId)) << "while selecting the press reaches the tile";
}

TEST_F(HomeScreenTest, TheBottomSearchFieldOpensOnTypingClearsInPlaceAndClosesOnEscape) {
  makeDoc("note", "Apples");
  makeShell();
  HomeScreen* screen = home();
  auto* row = findOn<doc_tile::BottomSearchRow>(screen);
  ASSERT_TRUE(row);
  EXPECT_EQ(row->field(), screen->searchField());
  EXPECT_EQ(row->action(), screen->createButton()) << "the create button sits beside the field";
  EXPECT_EQ(screen->searchField()->editor()->placeholderText(), "Search tiles…");
  EXPECT_FALSE(screen->searchField()->editor()->hasFocus()) << "not autofocused";

  click(screen->searchField());
  window->type("   ");
  run();
  // Typing opens the search even when the query stays empty. What hides the grid is the trimmed
  // query, not the open search.
  EXPECT_TRUE(screen->searchOpen());
  EXPECT_EQ(screen->query(), "");
  EXPECT_TRUE(screen->grid()->isVisible()) << "spaces only keep the grid";

  window->type("app ");
  run();
  // The field now holds three spaces, "app" and one more space; the query is that text without the
  // outer spaces.
  EXPECT_EQ(screen->query(), "app");
  EXPECT_FALSE(screen->grid()->isVisible());
  ASSERT_TRUE(screen->searchField()->clearButton()->isVisible());

  click(screen->searchField()->clearButton());
  pump(200);
  EXPECT_TRUE(screen->searchOpen()) << "clearing keeps the search open";
  EXPECT_EQ(screen->query(), "");
  EXPECT_EQ(screen->searchField()->editor()->text(), "");
  EXPECT_TRUE(screen->searchField()->editor()->hasFocus());
  EXPECT_TRUE(screen->grid()->isVisible());

  window->type("x");
  run();
  window->key(Qt::Key_Escape);
  run();
  EXPECT_FALSE(screen->searchOpen());
  EXPECT_EQ(screen->query(), "");
  // Esc empties the query, the field's text and its focus together, whereas the clear button above
  // left the search open and the field focused.
  EXPECT_EQ(screen->searchField()->editor()->text(), "");
  EXPECT_FALSE(screen->searchField()->editor()->hasFocus());
}

TEST_F(HomeScreenTest, NoteTilesWithMarkersLayTheNotePreviewOverTheirPictureAndLetTapsThrough) {
  // The factory is shared by all tiles, so it is set before the shell builds any and cleared again
  // at the end of the test.
  DocTile::setNotePreviewFactory(doc_screens::notePreview);
  const QString marked = makeDoc("note", "Marked");
  ASSERT_TRUE(settle(Repo::noteSetText(marked, "Plan\nSee the file"))->succeeded());
  ASSERT_TRUE(settle(Repo::noteSetProp(marked, "atts", R"([{"id":"f1","name":"Plan.docx"}])"))->succeeded());
  ASSERT_TRUE(settle(Repo::noteSetProp(marked, "attLines", R"({"f1":1})"))->succeeded());
  const QString plain = makeDoc("note", "Plain");
  ASSERT_TRUE(settle(Repo::noteSetText(plain, "Only words"))->succeeded());
  const QString folder = makeDoc("folder", "Box");
  const QString inner = makeDoc("note", "Inner");
  ASSERT_TRUE(settle(Repo::noteSetProp(inner, "atts", R"([{"id":"f2","name":"Inside.pdf"}])"))->succeeded());
  ASSERT_TRUE(settle(Repo::noteSetProp(inner, "attLines", R"({"f2":0})"))->succeeded());
  ASSERT_TRUE(settle(Repo::folderAddChild(folder, inner))->succeeded());
  makeShell();
  run();

  DocTile* tileOf = tile(marked);
  ASSERT_TRUE(tileOf);
  // One slot for each note picture with markers on the tile: one for a note's own tile, and in a
  // folder's tile one for the mini tile that needs it.
  ASSERT_EQ(tileOf->noteSlots().size(), 1);
  const NoteTileSlot& slot = tileOf->noteSlots().front();
  EXPECT_EQ(slot.text, "Plan\nSee the file");
  ASSERT_EQ(slot.atts.size(), 1);
  EXPECT_EQ(slot.atts.front().line, 1);
  EXPECT_EQ(slot.size, 15);
  ASSERT_EQ(tileOf->notePreviews().size(), 1);
  auto* preview = dynamic_cast<NoteTilePreview*>(tileOf->notePreviews().front());
  ASSERT_TRUE(preview);
  EXPECT_TRUE(tileOf->rect().contains(preview->geometry())) << "inside the tile's well";
  EXPECT_GT(preview->geometry().top(), 30) << "below the header";
  const bool chip = std::any_of(preview->pieces().begin(), preview->pieces().end(), [](const auto& piece) {
    return piece.kind == note_tile_preview::Piece::Kind::chip;
  });
  EXPECT_TRUE(chip) << "the pinned file is drawn as a chip";

  EXPECT_TRUE(tile(plain)->noteSlots().isEmpty());
  EXPECT_TRUE(tile(plain)->notePreviews().isEmpty());
  ASSERT_EQ(tile(folder)->noteSlots().size(), 1) << "a mini tile with markers";
  // The mini tile uses size 8 where a full tile uses 15, and its slot names the inner note, not
  // the folder.
  EXPECT_EQ(tile(folder)->noteSlots().front().size, 8);
  EXPECT_EQ(tile(folder)->noteSlots().front().docId, inner);

  // Presses over the preview reach the tile: a hold selects, a tap toggles.
  hold(preview);
  EXPECT_EQ(home()->selection().ids(), QStringList{marked});
  click(preview);
  EXPECT_FALSE(home()->selecting());
  DocTile::setNotePreviewFactory({});
}

TEST_F(HomeScreenTest, InGlassySeaWithAWallpaperATileLiesOnFrostUnderItsPictureAndMarks) {
  DocPreview preview;
  preview.summary = {"n1", "note", "Frosted"};
  preview.note = QStringLiteral("Some words");
  struct Case {
    const char* name;
    AppThemeKey key;
    bool wallpaper;
    bool frost;
  };
  const Case cases[] = {
      {"Glassy Sea with a wallpaper", AppThemeKey::lucid, true, true},
      {"Glassy Sea without one", AppThemeKey::lucid, false, false},
      {"another theme with a wallpaper", AppThemeKey::standardLight, true, false},
  };
  for (const Case& c : cases) {
    if (c.wallpaper)
      Prefs::setBgImage(QStringLiteral("data:image/png;base64,AAAA"));
    else
      Prefs::setBgImage(std::nullopt);
    DocTile::Args args;
    args.preview = preview;
    args.themeKey = c.key;
    int taps = 0;
    args.onTap = [&taps](Qt::KeyboardModifiers) { ++taps; };
    auto* tile = new DocTile(args);
    ui::test_kit::TestWindow lone({300, 300}, tile);
    run();
    // Frost needs both the theme and a wallpaper; the second and third cases take away one of the
    // two each.
    EXPECT_EQ(tile->frost() != nullptr, c.frost) << c.name;
    if (auto* frost = dynamic_cast<TileFrost*>(tile->frost())) {
      EXPECT_EQ(frost->sigma(), 4.5) << c.name;
      EXPECT_EQ(frost->geometry(), tile->rect()) << c.name;
      // The frost is the lowest child: the picture and the marks lie over it.
      EXPECT_EQ(tile->children().front(), frost) << c.name;
      tile->setSelected(true);
      run();
      const QImage shot = lone.grab();
      // Inside the disc, above its check.
      const QColor mark = shot.pixelColor(19, 10);
      EXPECT_EQ(ui::test_kit::hex(mark), ui::test_kit::hex(ui::Theme::of(tile).colors.primary))
          << c.name << ": the selection disc shows over the frost";
    }
    lone.click(QPointF(150, 150));
    run();
    // Runs for each case, so a tile with frost and one without must both report exactly one tap.
    EXPECT_EQ(taps, 1) << c.name << ": taps pass the frost";
  }
  // The wallpaper is a stored preference and is cleared here so that it does not outlive this
  // test.
  Prefs::setBgImage(std::nullopt);
}

// The first column where two pictures differ inside `band`, or -1.
int firstDifferentColumn(const QImage& a, const QImage& b, const QRect& band) {
  // Goes column by column from the left, so the first difference found is the leftmost one, at
  // whatever height it lies.
  for (int x = band.left(); x <= band.right(); ++x)
    for (int y = band.top(); y <= band.bottom(); ++y)
      if (a.pixel(x, y) != b.pixel(x, y)) return x;
  return -1;
}

TEST_F(HomeScreenTest, TheSelectionMarkLeavesATilesTitleClear) {
  struct Case {
    const char* name;
    const char* kind;
  };
  const Case cases[] = {{"a note", "note"}, {"a folder, whose title sits below its tab", "folder"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The title's own pixels: the tile drawn with a wide title against one with a dot for a title.
    const auto shot = [&](const char* title, bool selected) {
      // The two pictures of a pair differ in the title alone. The tile's outline, background and
      // selection disc cancel out, and the first differing column is where the title begins.
      DocTile::Args args;
      args.preview.summary = {"t1", c.kind, title};
      args.themeKey = AppThemeKey::standardLight;
      auto* tile = new DocTile(args);
      ui::test_kit::TestWindow lone({200, 200}, tile);
      run();
      tile->setSelected(selected);
      run();
      return lone.grab().convertToFormat(QImage::Format_ARGB32);
    };
    // The rows of the header and of the mark's disc (8 px in, radius 11).
    const QRect band(0, 8, 120, 32);
    const int plain = firstDifferentColumn(shot("MMMM", false), shot(".", false), band);
    const int marked = firstDifferentColumn(shot("MMMM", true), shot(".", true), band);
    // -1 would mean that the titles made no difference within the band, and it would also pass the
    // check that follows.
    ASSERT_GE(plain, 0);
    EXPECT_LT(plain, 30) << "unselected, the title starts at the tile's edge";
    // The disc covers 8 to 30 px from the left and 2 px of space follow, so the title may start at
    // 32 at the earliest.
    EXPECT_GE(marked, 8 + 22 + 2) << "selected, the title starts right of the disc";
  }
}

TEST_F(HomeScreenTest, ATileDraggedOntoAFolderTileIsFiledIntoIt) {
  const QString note = makeDoc("note", "Loose");
  const QString other = makeDoc("note", "Another");
  // A title of spaces, which the toast at the end has to show as "Untitled".
  const QString folder = makeDoc("folder", "  ");
  makeShell();
  ASSERT_TRUE(tile(note) && tile(folder));
  const QPointF from = centre(tile(note));
  auto mouse = window->mouse();
  mouse.down(from);
  // The button stays down without moving until the press counts as a hold; the small move after it
  // then starts a drag.
  pump(600);
  mouse.moveBy(QPointF(3, 3));
  pump(32);
  ASSERT_TRUE(home()->grid()->grid()->isDragging());
  // Over another note first: no drop target there.
  const QPointF overNote = centre(tile(other));
  // Travels in ten short steps with a frame after each, as a hand would, so the grid can follow
  // the pointer and make room on the way.
  for (int i = 1; i <= 10; ++i) {
    mouse.moveTo(from + (overNote - from) * (i / 10.0));
    pump(16);
  }
  pump(600);
  EXPECT_EQ(home()->dropTarget(), std::nullopt) << "only folders take a dropped tile";
  // Where the folder's tile stands now that the tiles made room for the dragged one.
  const QPointF to = centre(tile(folder));
  for (int i = 1; i <= 10; ++i) {
    mouse.moveTo(overNote + (to - overNote) * (i / 10.0));
    pump(16);
  }
  // The tile has to rest on the folder for a while before the folder becomes the drop target.
  pump(600);
  EXPECT_EQ(home()->dropTarget(), std::optional<QString>(folder));
  mouse.up();
  run();
  // Leaves time for the move to be stored and for the home to load its tiles again.
  pump(600);
  EXPECT_EQ(children(folder), QStringList{note});
  EXPECT_FALSE(tileIds().contains(note));
  EXPECT_EQ(toast(), "Moved \"Loose\" into \"Untitled\"");
}

TEST_F(HomeScreenTest, ThePickerMovesSelectedTilesAndAMoveToHomeIsRefused) {
  const QString note = makeDoc("note", "Report");
  const QString folder = makeDoc("folder", "Work");
  makeShell();
  hold(tile(note));
  press("Move / Copy");
  pump(200);
  auto* picker = find<TileTreePicker>();
  ASSERT_TRUE(picker);
  EXPECT_EQ(picker->confirmButton()->text(), "Move here");
  EXPECT_FALSE(picker->confirmButton()->isEnabled()) << "nothing picked yet";
  // Rows are addressed by their document's id, in the picker's own coordinates, so each click has
  // to be mapped to the window first.
  const QRect row = picker->rowRect(folder);
  ASSERT_FALSE(row.isEmpty());
  window->click(QPointF(picker->mapTo(window->widget(), row.center())));
  run();
  EXPECT_EQ(picker->state().picks(), QStringList{folder});
  EXPECT_EQ(picker->confirmButton()->text(), "Move here");
  click(picker->copySegment());
  EXPECT_EQ(picker->confirmButton()->text(), "Copy here");
  // Back to moving before confirming. A copy would leave the note on the home and fail the last
  // check of this part.
  click(picker->moveSegment());
  click(picker->confirmButton());
  pump(400);
  EXPECT_EQ(children(folder), QStringList{note});
  EXPECT_FALSE(home()->selecting()) << "a completed move clears the selection";
  EXPECT_FALSE(tileIds().contains(note));

  const QString loose = makeDoc("note", "Loose");
  pump(400);
  hold(tile(loose));
  press("Move / Copy");
  pump(200);
  picker = find<TileTreePicker>();
  ASSERT_TRUE(picker);
  // The empty id stands for the "Home" row, the top level, which is where the tile already is.
  window->click(QPointF(picker->mapTo(window->widget(), picker->rowRect(QString()).center())));
  run();
  click(picker->confirmButton());
  pump(200);
  EXPECT_EQ(toast(), "These tiles are already at the top level");
  EXPECT_TRUE(home()->selecting()) << "a refused move keeps the selection";
  EXPECT_TRUE(tileIds().contains(loose));
}

// A row's chevron turns a quarter while the row is open, over 140 ms; a row shows its state at once.
TEST_F(HomeScreenTest, APickerRowsChevronTurnsAQuarterOver140Ms) {
  const QString folder = makeDoc("folder", "Work");
  const QString inside = makeDoc("folder", "Inside");
  ASSERT_TRUE(settle(Repo::folderAddChild(folder, inside))->succeeded());
  makeShell();
  // The picker is opened directly. The note is made only to have something to move, and the
  // watched task ends when the picker closes.
  auto picked = watch(doc_tile::pickMoveCopy(home(), QString(), {makeDoc("note", "Loose")}));
  run();
  auto* picker = find<TileTreePicker>();
  ASSERT_TRUE(picker);
  EXPECT_EQ(picker->chevronTurn(QString()), 1) << "Home opens with the picker, turned at once";
  EXPECT_EQ(picker->chevronTurn(folder), 0);
  int depth = -1;
  // The chevron's place depends on how deep the row is indented, so the depth is read from the
  // shown rows.
  for (const TileTreeRow& row : picker->shownRows()) {
    if (row.node->id != folder) continue;
    EXPECT_TRUE(row.canOpen) << "a folder holding a folder opens";
    depth = row.depth;
  }
  ASSERT_GE(depth, 0);
  const QRect row = picker->rowRect(folder);
  // The chevron's middle lies 8 px in, plus 16 px for each level, plus 15 px: at depth 1 that is 8
  // + 16 + 15 = 39 px from the row's left edge.
  const QPointF chevron(
      picker->mapTo(window->widget(), QPoint(row.left() + 8 + depth * 16 + 15, row.center().y())));
  window->click(chevron);
  QCoreApplication::processEvents();
  EXPECT_LT(picker->chevronTurn(folder), 0.1) << "it starts where it was";
  env.pump(70);
  const double half = picker->chevronTurn(folder);
  EXPECT_GT(half, 0.25) << "on its way at 70 ms";
  EXPECT_LT(half, 0.75);
  // 70 + 100 = 170 ms in total, which is the 140 ms of the turn with more than one frame to spare.
  env.pump(100);
  EXPECT_EQ(picker->chevronTurn(folder), 1) << "a quarter turn once 140 ms and a frame passed";
  window->click(chevron);
  env.pump(170);
  EXPECT_EQ(picker->chevronTurn(folder), 0) << "and back";
  click(pressable("Close"));
  ASSERT_TRUE(picked->succeeded());
}

TEST_F(HomeScreenTest, TheMovePickerOffersNeitherTheMovedFolderNorAnythingInsideIt) {
  const QString outer = makeDoc("folder", "Outer");
  const QString inner = makeDoc("folder", "Inner");
  const QString other = makeDoc("folder", "Other");
  ASSERT_TRUE(settle(Repo::folderAddChild(outer, inner))->succeeded());
  makeShell();
  auto picked = watch(doc_tile::pickMoveCopy(home(), QString(), {outer}));
  run();
  auto* picker = find<TileTreePicker>();
  ASSERT_TRUE(picker);
  TileTreePickerState& state = picker->state();
  EXPECT_TRUE(state.passes(*state.node(QString()))) << "Home can always be picked";
  EXPECT_FALSE(state.passes(*state.node(outer)));
  // Moving a folder into something it holds would make a circle cut off from the home, so its
  // whole inside is refused along with the folder itself.
  EXPECT_FALSE(state.passes(*state.node(inner)));
  EXPECT_TRUE(state.passes(*state.node(other)));
  click(pressable("Close"));
  ASSERT_TRUE(picked->succeeded());
  // The task itself finished, and its result is empty: closing the picker is an answer meaning "no
  // choice", not an error.
  EXPECT_EQ(picked->value.value(), std::nullopt);
}

TEST_F(HomeScreenTest, ArchivedTilesLeaveTheHomeAndComeBackFromTheArchive) {
  const QString note = makeDoc("note", "Old stuff");
  makeShell();
  hold(tile(note));
  press("Archive");
  pump(400);
  EXPECT_TRUE(archived(note));
  EXPECT_FALSE(tileIds().contains(note));
  EXPECT_EQ(toast(), "\"Old stuff\" archived");

  // The archive is pushed over the home as a page of its own and loads the archived tiles from the
  // repository.
  auto* archive = new ArchiveScreen(AppThemeKey::standardLight);
  pushPage(archive);
  ASSERT_EQ(archive->shown().size(), 1);
  DocTile* archivedTile = archive->grid()->tileOf(note);
  ASSERT_TRUE(archivedTile);
  EXPECT_EQ(archivedTile->args().caption, std::optional<QString>("archived"));
  hold(archivedTile);
  ASSERT_EQ(archive->selected(), QStringList{note});
  press("Unarchive");
  pump(400);
  EXPECT_FALSE(archived(note));
  // This message appears when no tile is left, so it also shows that the screen dropped the tile
  // without being reopened.
  EXPECT_EQ(archive->message(), "No archived tiles.");
}

TEST_F(HomeScreenTest, TrashedTilesAreRestoredOrDeletedForGoodFromTheTrash) {
  const QString a = makeDoc("note", "First");
  const QString b = makeDoc("note", "Second");
  const QString c = makeDoc("note", "Third");
  makeShell();
  hold(tile(a));
  press("Delete");
  auto* question = find<ui::PopupCard>();
  ASSERT_TRUE(question);
  // Deleting asks first; nothing is moved until "Trash" is pressed in the dialog.
  press("Trash");
  pump(400);
  EXPECT_TRUE(trashed(a));
  EXPECT_EQ(toast(), "\"First\" moved to Trash — auto-deletes in 30 days");

  hold(tile(b));
  click(tile(c));
  press("Delete");
  press("Cancel");
  pump(200);
  EXPECT_FALSE(trashed(b)) << "a cancelled question keeps the tiles";
  EXPECT_TRUE(home()->selecting());
  // The cancelled question kept both tiles selected, so they need not be picked again.
  press("Delete");
  press("Trash");
  pump(400);
  EXPECT_TRUE(trashed(b) && trashed(c));
  EXPECT_EQ(toast(), "2 tiles moved to Trash — auto-deletes in 30 days");

  auto* trash = new TrashScreen(AppThemeKey::standardLight);
  pushPage(trash);
  ASSERT_EQ(trash->current().size(), 3);
  // A tap in the trash offers "Restore" and "Delete forever" for that tile instead of opening the
  // document.
  click(trash->grid()->tileOf(a));
  auto* deleting = dynamic_cast<ui::Button*>(pressable("Delete forever"));
  ASSERT_TRUE(deleting);
  EXPECT_EQ(deleting->look().foreground, ui::Theme::of(deleting).colors.error)
      << "the destructive row stands out";
  EXPECT_NE(dynamic_cast<ui::Button*>(pressable("Restore"))->look().foreground,
            ui::Theme::of(deleting).colors.error);
  press("Restore");
  pump(400);
  EXPECT_FALSE(trashed(a));
  EXPECT_EQ(trash->current().size(), 2);
  EXPECT_EQ(toast(), "“First” restored");

  press("Empty trash");
  press("Empty trash");  // the dialog's confirm button, now on top
  pump(400);
  EXPECT_FALSE(exists(b));
  EXPECT_FALSE(exists(c));
  // The first note was restored before, so emptying the trash must leave it alone.
  EXPECT_TRUE(exists(a));
  EXPECT_EQ(trash->message(), "Trash is empty.");
  EXPECT_EQ(toast(), "Trash emptied");
}

// A retention of 0 days synced from another device purges the trash at once; the screen says so
// instead of showing a choice the repository does not follow.
TEST_F(HomeScreenTest, TheTrashShowsASyncedRetentionOfNoDaysAsRightAway) {
  const QString doc = makeDoc("note", "Receipt");
  ASSERT_TRUE(settle(Repo::trashDoc(doc))->succeeded());
  // Set after the document went to the trash and before the screen opens, so it is the opening
  // that has to show the result.
  Repo::setTrashRetentionDays(0);
  makeShell();
  auto* trash = new TrashScreen(AppThemeKey::standardLight);
  pushPage(trash);
  EXPECT_FALSE(exists(doc)) << "purged at once";
  EXPECT_EQ(trash->message(), "Trash is empty.");
  EXPECT_EQ(trash->retention(), 0);
  ASSERT_EQ(trash->retentionChoice()->currentIndex(), 3);
  // Index 3 has to hold the value 0 itself, so the choice on show is the one in force and not the
  // nearest usual period.
  EXPECT_EQ(TrashScreen::retentionLabel(TrashScreen::retentionChoices(0)[3]), "Right away");
}

TEST_F(HomeScreenTest, TheTrashSearchesTitlesSelectsWhatIsShownAndPurgesByRetention) {
  const QString old = makeDoc("note", "Old receipt");
  const QString recent = makeDoc("note", "Recent receipt");
  const QString other = makeDoc("note", "Letter");
  ASSERT_TRUE(settle(Repo::trashDoc(old))->succeeded());
  // Eight days in milliseconds, 691,200,000. The first note is now eight days in the trash, while
  // the two trashed next have just arrived.
  env.clock().advance(8 * 86'400'000LL);
  ASSERT_TRUE(settle(Repo::trashDoc(recent))->succeeded());
  ASSERT_TRUE(settle(Repo::trashDoc(other))->succeeded());
  makeShell();
  auto* trash = new TrashScreen(AppThemeKey::standardLight);
  pushPage(trash);
  ASSERT_EQ(trash->current().size(), 3);
  EXPECT_EQ(trash->retentionChoice()->currentIndex(), 2) << "30 days unless set";

  trash->search().open();
  // Capitals on purpose: the titles contain "receipt" in small letters and must still be found.
  // The text is set on the controller, and notify() then tells the screen about it.
  trash->search().controller().setText(QStringLiteral("RECEIPT"));
  trash->search().notify();
  run();
  const QStringList visible = trash->visibleIds();
  EXPECT_EQ(QSet<QString>(visible.begin(), visible.end()), (QSet<QString>{old, recent}));
  trash->startSelect();
  press("Select all");
  const QStringList picked = trash->selected();
  EXPECT_EQ(QSet<QString>(picked.begin(), picked.end()), (QSet<QString>{old, recent}))
      << "only the matching tiles";
  // With the visible tiles all selected, the same place offers the opposite action.
  ASSERT_TRUE(pressable("Deselect all"));
  press("Deselect all");
  EXPECT_TRUE(trash->selected().isEmpty());
  trash->search().controller().setText(QStringLiteral("nothing like it"));
  trash->search().notify();
  run();
  EXPECT_EQ(trash->message(), "No matches.");
  EXPECT_FALSE(pressable("Select all")->isEnabled()) << "no tile is visible";
  // Selecting and searching are ended first, so the count further down covers the whole trash and
  // not a filtered part.
  trash->exitSelect();
  trash->search().close();
  run();

  // Seven days: what was trashed eight days ago goes at once.
  ASSERT_TRUE(settle(trash->setRetention(7))->succeeded());
  pump(200);
  EXPECT_FALSE(exists(old));
  EXPECT_TRUE(exists(recent));
  EXPECT_EQ(trash->current().size(), 2);
  EXPECT_EQ(Repo::trashRetentionDays(), std::optional<qint64>(7));
}

TEST_F(HomeScreenTest, TheLinkPickerOffersDocumentsButNotTheAskingOneAndPicksWithOneTap) {
  const QString asking = makeDoc("note", "Asking");
  const QString folder = makeDoc("folder", "Refs");
  const QString deck = makeDoc("flashcards", "Verbs");
  ASSERT_TRUE(settle(Repo::folderAddChild(folder, deck))->succeeded());
  makeShell();
  auto picked = watch(doc_tile::pickDocLink(home(), asking));
  run();
  auto* picker = find<TileTreePicker>();
  ASSERT_TRUE(picker);
  TileTreePickerState& state = picker->state();
  // The asking document is passed to the picker so that it cannot be offered as a link to itself.
  EXPECT_FALSE(state.passes(*state.node(asking)));
  EXPECT_FALSE(state.passes(*state.node(folder))) << "folders are only the way to what they hold";
  EXPECT_TRUE(state.passes(*state.node(deck)));
  // The folder row opens; the deck inside picks and closes at once.
  window->click(QPointF(picker->mapTo(window->widget(), picker->rowRect(folder).center())));
  run();
  // Measured after the folder was opened, because a row that is not shown has an empty rectangle.
  const QRect deckRow = picker->rowRect(deck);
  ASSERT_FALSE(deckRow.isEmpty()) << "the folder opened";
  window->click(QPointF(picker->mapTo(window->widget(), deckRow.center())));
  run();
  ASSERT_TRUE(picked->succeeded());
  // The first value() is the task's result and the check is on the optional inside it, which would
  // be empty had the picker been closed without a choice.
  ASSERT_TRUE(picked->value.value());
  EXPECT_EQ(picked->value.value()->id, deck);
  EXPECT_EQ(picked->value.value()->title, "Verbs");
}

}  // namespace
