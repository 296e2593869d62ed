// The document screens registered at start, opened into a pane: a note opens
// its own screen, what is typed into it is stored when it closes, and
// opening it again shows that text; a sketchpad and a task list open their own screens.
#include "main/doc_screens.h"
#include "bridge/qen.h"
#include "kit/escape_stack.h"
#include "panes_fixture.h"
#include "screens/cards/flashcards_screen.h"
#include "screens/note/note_screen.h"
#include "screens/sketch/sketchpad_screen.h"
#include "screens/tasklist/tasklist_screen_view.h"

namespace {

class DocScreensTest : public PanesTest {
 protected:
  DocScreensTest() {
    startRepo();
    doc_screens::install();
    makeShell({900, 700});
  }
  NoteScreen* openNote(const QString& id) {
    openings.push_back(watch(open_doc::openDoc(home(0), {id, "note", ""}, AppThemeKey::standardLight)));
    run();
    env.pump(600);  // the slide-in
    run();
    return find<NoteScreen>(0);
  }
  // At the end of the body, on a new line when `newLine`.
  void typeInto(NoteScreen* screen, const QString& text, bool newLine = false) {
    window->click(centre(screen->bodyEditor()));
    run();
    window->key(Qt::Key_End, Qt::ControlModifier);
    if (newLine) window->key(Qt::Key_Return);
    window->type(text);
    run();
  }
  void closeTop() {
    EscapeBoundary* boundary = find<EscapeBoundary>(0);
    ASSERT_TRUE(boundary);
    EscapeBoundary::leave(boundary);
    run();
    env.pump(600);  // the slide-out
    run();
  }

  std::vector<std::shared_ptr<TaskOutcome<void>>> openings;
};

TEST_F(DocScreensTest, ANoteOpensItsScreenAndWhatIsTypedIsThereAfterCloseAndReopen) {
  const QString id = makeDoc("note", "Groceries");
  ASSERT_TRUE(settle(Repo::noteSetText(id, "Milk"))->succeeded());

  NoteScreen* screen = openNote(id);
  ASSERT_TRUE(screen) << "the note screen, not the page of a missing screen";
  EXPECT_FALSE(find<MissingScreenPage>(0));
  EXPECT_EQ(screen->docId(), id);
  ASSERT_TRUE(screen->isLoaded());
  EXPECT_EQ(screen->controller().text(), "Milk");

  typeInto(screen, "Eggs", true);
  EXPECT_EQ(screen->controller().text(), "Milk\nEggs");
  // Closed well inside the save pause: the close writes it.
  closeTop();
  EXPECT_TRUE(openings.back()->succeeded());
  EXPECT_FALSE(find<NoteScreen>(0));
  EXPECT_EQ(qen::noteText(id), "Milk\nEggs");

  screen = openNote(id);
  ASSERT_TRUE(screen);
  ASSERT_TRUE(screen->isLoaded());
  EXPECT_EQ(screen->controller().text(), "Milk\nEggs");
  closeTop();
  EXPECT_TRUE(openings.back()->succeeded());
}

TEST_F(DocScreensTest, ANewNoteClosedInItsSavePauseIsKeptWithWhatWasTyped) {
  const QString id = makeDoc("note");
  OpenDocOptions options;
  options.justCreated = true;
  openings.push_back(
      watch(open_doc::openDoc(home(0), {id, "note", ""}, AppThemeKey::standardLight, options)));
  run();
  env.pump(600);  // the slide-in
  run();
  NoteScreen* screen = find<NoteScreen>(0);
  ASSERT_TRUE(screen && screen->isLoaded());
  typeInto(screen, "Eggs");
  ASSERT_TRUE(screen->savePending());
  closeTop();
  EXPECT_TRUE(openings.back()->succeeded());
  ASSERT_TRUE(exists(id)) << "a note with typed text is no empty note";
  EXPECT_EQ(qen::noteText(id), "Eggs");
}

TEST_F(DocScreensTest, ASketchpadOpensItsOwnScreenWithItsPages) {
  const QString id = makeDoc("sketchpad", "Sketches");
  ASSERT_TRUE(settle(Repo::sketchAddPage(id))->succeeded());
  ASSERT_TRUE(settle(Repo::sketchAddPage(id))->succeeded());
  openings.push_back(
      watch(open_doc::openDoc(home(0), {id, "sketchpad", "Sketches"}, AppThemeKey::standardLight)));
  run();
  env.pump(600);  // the slide-in
  run();
  SketchpadScreen* screen = find<SketchpadScreen>(0);
  ASSERT_TRUE(screen) << "the sketchpad screen, not the note screen it fell back to";
  EXPECT_FALSE(find<NoteScreen>(0));
  EXPECT_EQ(screen->docId(), id);
  ASSERT_TRUE(screen->isLoaded());
  EXPECT_EQ(screen->pageCount(), 2);
  EXPECT_TRUE(screen->pageCanvas(1));
  closeTop();
  EXPECT_TRUE(openings.back()->succeeded());
}

TEST_F(DocScreensTest, ATaskListOpensItsOwnScreen) {
  const QString id = makeDoc("tasklist", "Chores");
  openings.push_back(
      watch(open_doc::openDoc(home(0), {id, "tasklist", "Chores"}, AppThemeKey::standardLight)));
  run();
  env.pump(600);  // the slide-in
  run();
  TaskListScreen* screen = find<TaskListScreen>(0);
  ASSERT_TRUE(screen) << "the task list screen, not the page of a missing screen";
  EXPECT_FALSE(find<MissingScreenPage>(0));
  EXPECT_EQ(screen->docId(), id);
  EXPECT_TRUE(screen->isLoaded());
  closeTop();
  EXPECT_TRUE(openings.back()->succeeded());
}

TEST_F(DocScreensTest, AFlashcardDeckOpensTheDeckScreen) {
  const QString id = makeDoc("flashcards", "Words");
  openings.push_back(
      watch(open_doc::openDoc(home(0), {id, "flashcards", "Words"}, AppThemeKey::standardLight)));
  run();
  FlashcardsScreen* screen = find<FlashcardsScreen>(0);
  ASSERT_TRUE(screen) << "the deck screen, not the page of a missing screen";
  EXPECT_FALSE(find<MissingScreenPage>(0));
  EXPECT_FALSE(find<NoteScreen>(0));
  closeTop();
  EXPECT_TRUE(openings.back()->succeeded());
}

}  // namespace
