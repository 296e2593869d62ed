// A folder's screen through the real event path: opened from its home tile
// with its breadcrumb, creating inside it, duplicating into it, filing a
// tile into a sub-folder by drag, and the crumbs that pop back.
#include "home_fixture.h"
#include "kit/escape_stack.h"
#include "platform/resume_state.h"
#include "screens/home/doc_tile.h"
#include "screens/home/tile_grid.h"

namespace {

class FolderScreenTest : public HomeTest {
 protected:
  FolderScreenTest() { startRepo(); }

  FolderScreen* openFolder(const QString& id) {
    click(home()->grid()->tileOf(id));
    pump(500);
    return findOn<FolderScreen>(topPage());
  }
  QStringList children(const QString& folder) { return value(Repo::folderChildren(folder)); }
};

TEST_F(FolderScreenTest, AFolderOpensWithItsCrumbsAndShowsItsChildrenOnly) {
  const QString folder = makeDoc("folder", "Trips");
  const QString inside = makeDoc("note", "Packing");
  const QString loose = makeDoc("note", "Loose");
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
  EXPECT_EQ(topPage(), shell->navigator(0)->routes().front()->page());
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

  hold(screen->grid()->tileOf(note));
  ASSERT_TRUE(screen->selecting());
  press("Duplicate");
  pump(400);
  EXPECT_EQ(children(folder).size(), 3) << "the copy lies in this folder";
  EXPECT_FALSE(screen->selecting());

  DocTile* from = screen->grid()->tileOf(note);
  DocTile* to = screen->grid()->tileOf(sub);
  ASSERT_TRUE(from && to);
  const QPointF a = centre(from);
  const QPointF b = centre(to);
  auto mouse = window->mouse();
  mouse.down(a);
  pump(600);
  for (int i = 1; i <= 12; ++i) {
    mouse.moveTo(a + (b - a) * (i / 12.0));
    pump(16);
  }
  pump(600);
  mouse.up();
  pump(600);
  EXPECT_EQ(children(sub), QStringList{note});
  EXPECT_FALSE(children(folder).contains(note)) << "it left this folder";
  EXPECT_TRUE(toasted("Moved \"Plan\" into \"Archive box\""));
}

class RecordingScreen : public ui::View {
 public:
  explicit RecordingScreen(const DocScreenArgs& args) : args(args) {}
  DocScreenArgs args;
};

struct ResumeCase {
  const char* why;
  bool trashNote;
  bool missingFolder;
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
    ResumeState::notePush(above, "folder", {}, 0);
    ResumeState::notePush(note, "note", {TrailFolder{above, "Projects"}}, 0);
    ResumeState::_persist();
    ResumeState::resetForTests();  // the next run: the record is read back from the settings
    if (c.trashNote) {
      ASSERT_TRUE(settle(Repo::trashDoc(note))->succeeded());
    }
    window.reset();
    makeShell();
    pump(500);
    ASSERT_EQ(int(shell->navigator(0)->routes().size()), c.routes);
    if (!c.trashNote) {
      auto* screen = findOn<RecordingScreen>(topPage());
      ASSERT_TRUE(screen);
      EXPECT_EQ(screen->args.doc.id, note);
      EXPECT_EQ(screen->args.folderTrail.size(), c.missingFolder ? 0 : 1);
    } else {
      auto* screen = findOn<FolderScreen>(topPage());
      ASSERT_TRUE(screen);
      EXPECT_EQ(screen->folderId(), folder);
    }
  }
}

}  // namespace
