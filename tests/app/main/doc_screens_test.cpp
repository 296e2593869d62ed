// The document screens registered at start, opened into a pane: a note opens
// its own screen, what is typed into it is stored when it closes, and
// opening it again shows that text; a sketchpad and a task list open their own screens.
#include "main/doc_screens.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>

#include "bridge/qen.h"
#include "kit/escape_stack.h"
#include "kit/glass.h"
#include "kit/mouse_back_button.h"
#include "panes_fixture.h"
#include "program_end.h"
#include "screens/ai_ui/ai_prompt_dialog.h"
#include "screens/cards/flashcards_screen.h"
#include "screens/home/tile_dialogs.h"
#include "screens/note/note_screen.h"
#include "screens/panes/attachments/attachments_window.h"
#include "screens/panes/doc_header.h"
#include "screens/panes/text_prompt.h"
#include "screens/sketch/sketchpad_screen.h"
#include "screens/tasklist/tasklist_screen_view.h"
#include "theme/slide_over_route.h"
#include "ui/controls.h"
#include "ui/overlay.h"
#include "ui/popups.h"
#include "ui/pressable.h"
#include "ui/toast.h"

namespace {

// Each test gets a repository, the registered screens and a shell in a 900 by 700 window, and
// works in pane 0. A test opens a document with `openNote` or `openDoc`, acts on it through the
// window's mouse and keys, and leaves it with `closeTop`; what was stored is then read back from
// the repository, not from the screen.
class DocScreensTest : public PanesTest {
 protected:
  DocScreensTest() {
    startRepo();
    doc_screens::install();
    makeShell({900, 700});
  }
  // Opens the note and waits out its slide, so the returned screen stands in its final place and
  // clicks land where its widgets are. A test that must see the slide itself, or pass options, has
  // to call `openDoc` on its own.
  NoteScreen* openNote(const QString& id) {
    openings.push_back(watch(open_doc::openDoc(home(0), {id, "note", ""}, AppThemeKey::standardLight)));
    run();
    env.pump(600);  // the slide-in
    run();
    return find<NoteScreen>(0);
  }
  // At the end of the body, on a new line when `newLine`.
  void typeInto(NoteScreen* screen, const QString& text, bool newLine = false) {
    // The click gives the editor the focus but puts the caret wherever the centre falls, so
    // Ctrl+End has to follow before any text goes in. With "Milk" in the body and `newLine` set,
    // typing "Eggs" gives "Milk\nEggs".
    window->click(centre(screen->bodyEditor()));
    run();
    window->key(Qt::Key_End, Qt::ControlModifier);
    if (newLine) window->key(Qt::Key_Return);
    window->type(text);
    run();
  }
  // Leaves the document through its escape boundary, then lets the slide-out end, so that the page
  // is gone when the caller looks for it. A failed ASSERT here only returns from this helper; the
  // calling test goes on.
  void closeTop() {
    EscapeBoundary* boundary = find<EscapeBoundary>(0);
    ASSERT_TRUE(boundary);
    EscapeBoundary::leave(boundary);
    run();
    env.pump(600);  // the slide-out
    run();
  }

  // Time passes frame by frame, with the event loop and the writer between frames.
  void pump(qint64 ms) {
    // Time goes in whole frames of 16 ms, so a wait is rounded up: `pump(600)` runs 38 frames, 608
    // ms, while `pump(400)` runs exactly 25. Small steps let work that finishes between two frames
    // take effect in the next one, which a single `env.pump(600)` does not.
    for (qint64 t = 0; t < ms; t += 16) {
      env.pump(16);
      settleTurn();
    }
    run();
  }
  void press(const QString& name) {
    // The name is looked up in the whole window, since menus and their rows lie over the pane
    // rather than in it. The wait after the click lets what it opened appear, so that a second
    // `press` can find a row of the menu opened by the first.
    ui::Pressable* p = ui::test_kit::lastNamed<ui::Pressable>(window->widget(), name);
    ASSERT_TRUE(p) << name.toStdString();
    window->click(centre(p));
    pump(400);
  }
  // The action of that label of the dialog over the window.
  ui::Button* dialogButton(const QString& label) const {
    // Only visible dialogs count, so a dialog that is closed but not yet deleted gives no button.
    // Null therefore also serves the tests as the sign that the question has gone. The label must
    // match exactly.
    for (QWidget* w : window->widget()->findChildren<QWidget*>())
      if (auto* d = dynamic_cast<ui::DialogScaffold*>(w); d && d->isVisible())
        for (ui::Button* action : d->actions())
          if (action->text() == label) return action;
    return nullptr;
  }
  // The words of the dialog over the window; empty when none.
  QString dialogText() const {
    // The text is taken from the accessible name of the first visible dialog's body, so it can be
    // compared without knowing which widgets draw it.
    for (QWidget* w : window->widget()->findChildren<QWidget*>())
      if (auto* d = dynamic_cast<ui::DialogScaffold*>(w); d && d->isVisible() && d->body())
        return d->body()->accessibleName();
    return {};
  }
  // Ends the program's work and drops the window before the repository is reset, so no screen is
  // left using it. Without the resets, later answers could come from memory instead of the disk.
  // No new window is made: after this call a test can only ask the repository.
  void restartRepo() {
    endProgram();
    window.reset();
    run();
    Repo::resetForTests();
    KV::resetForTests();
    ASSERT_TRUE(watch(KV::init())->succeeded());
    startRepo();
  }

  // The outcome of each opening, newest last. Tests read `openings.back()` after closing the
  // document, to see that the opening ended without an error.
  std::vector<std::shared_ptr<TaskOutcome<void>>> openings;
};

// Each kind of document trashed from its own settings: the question names the kind, the pane says it went
// to the Trash with Undo, and Undo puts it back in its folder, where it still is when the repository is
// read again from disk.
TEST_F(DocScreensTest, ATrashedOpenDocumentShowsTheTrashedToastAndUndoPutsItBackInItsFolder) {
  // `menu` and `row` are the names pressed to reach the question; `label` is the kind as the user
  // reads it. For "flashcards" the title becomes "My flashcard deck", the question must begin
  // "Move this flashcard deck to the Trash?" and the toast must contain `My flashcard deck" moved
  // to Trash`.
  struct Case {
    QString kind;
    QString menu;
    QString row;
    QString label;
  };
  const Case cases[] = {
      {"note", "Note settings", "Delete Note", "note"},
      {"tasklist", "List settings", "Delete Task List", "task list"},
      {"sketchpad", "Sketchpad settings", "Delete Sketchpad", "sketchpad"},
      {"flashcards", "Deck settings", "Delete Flashcards", "flashcard deck"},
  };
  auto folder = settle(Repo::createFolder("Box"));
  ASSERT_TRUE(folder->succeeded() && folder->value);
  QStringList ids;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind.toStdString());
    auto made = settle(Repo::createDocInFolder(c.kind, *folder->value));
    ASSERT_TRUE(made->succeeded() && made->value);
    const QString id = *made->value;
    ids << id;
    ASSERT_TRUE(settle(Repo::setDocTitle(id, "My " + c.label))->succeeded());
    openings.push_back(watch(open_doc::openDoc(home(0), {id, c.kind, ""}, AppThemeKey::standardLight)));
    run();
    pump(600);

    press(c.menu);
    press(c.row);
    EXPECT_TRUE(dialogText().startsWith("Move this " + c.label + " to the Trash?"))
        << dialogText().toStdString();
    ui::Button* trash = dialogButton("Trash");
    ASSERT_TRUE(trash) << "it asks first";
    window->click(centre(trash));
    pump(700);
    // The fallback is chosen so that a missing answer fails the check: false here, where the
    // document must be in the Trash, and true further down, where it must be out of it.
    ASSERT_TRUE(settle(Repo::isTrashed(id))->value.value_or(false)) << "in the trash";
    EXPECT_EQ(topPage(0), home(0)) << "the screen left";

    ui::ToastMessenger* messenger = shell->pane(0)->messenger();
    const ui::Toast* toast = messenger->current();
    ASSERT_TRUE(toast) << "the trashed toast";
    ASSERT_TRUE(toast->content.text);
    EXPECT_TRUE(toast->content.text->contains("My " + c.label + "\" moved to Trash"))
        << toast->content.text->toStdString();
    ASSERT_TRUE(toast->action);
    EXPECT_EQ(toast->action->label, "Undo");
    ui::ToastView* view = messenger->currentView();
    ASSERT_TRUE(view);
    // The action is clicked at the centre of its rectangle within the toast, mapped to window
    // coordinates. The click has to come while this toast is still the messenger's current one.
    window->click(view->mapTo(window->widget(), view->actionRect().center().toPoint()));
    pump(400);
    EXPECT_FALSE(settle(Repo::isTrashed(id))->value.value_or(true)) << "back from the trash";
    // `folder->value` was asserted to be set, so a document that came back without a folder cannot
    // pass as equal.
    EXPECT_EQ(Repo::parentFolderOf(id), folder->value) << "in its folder";
  }

  restartRepo();
  auto children = settle(Repo::folderChildren(*folder->value));
  ASSERT_TRUE(children->succeeded() && children->value);
  // `ids` got one entry per case in the same order, so index `i` names the same document in both
  // lists. Every kind is checked again here because the checks in the loop ran before the restart.
  for (int i = 0; i < ids.size(); ++i) {
    EXPECT_FALSE(settle(Repo::isTrashed(ids[i]))->value.value_or(true)) << cases[i].kind.toStdString();
    EXPECT_TRUE(children->value->contains(ids[i])) << cases[i].kind.toStdString();
  }
}

// The mouse's back button over a dialog of an open document: the first click closes the dialog, as Esc
// would, and leaves the document open; the second leaves the document.
TEST_F(DocScreensTest, MouseBackClosesTheDialogOverADocumentBeforeTheDocument) {
  struct Case {
    QString kind;
    QString menu;
    QString row;
  };
  const Case cases[] = {
      {"note", "Note settings", "Delete Note"},
      {"tasklist", "List settings", "Delete Task List"},
      {"flashcards", "Deck settings", "Delete Flashcards"},
      {"sketchpad", "Sketchpad settings", "Delete Sketchpad"},
  };
  MouseBackButton::install();
  // The click goes to the middle of the pane, whether a dialog is open or not, so what it closes
  // is decided by what is on top. The wait lets the closing finish, as a dialog still visible
  // would count as open in `dialogButton`.
  auto clickBack = [this] {
    auto mouse = window->mouse();
    mouse.down(centre(shell->pane(0)), Qt::BackButton);
    mouse.up();
    pump(700);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind.toStdString());
    const QString id = makeDoc(c.kind, "Mine");
    openings.push_back(watch(open_doc::openDoc(home(0), {id, c.kind, ""}, AppThemeKey::standardLight)));
    run();
    pump(600);
    // Kept to compare after the first back: the very same page must still be on top, not merely
    // some page other than the home.
    QWidget* screen = topPage(0);
    ASSERT_NE(screen, home(0));

    press(c.menu);
    press(c.row);
    ASSERT_TRUE(dialogButton("Trash")) << "the question is open";
    clickBack();
    EXPECT_FALSE(dialogButton("Trash")) << "back closed the dialog";
    EXPECT_EQ(topPage(0), screen) << "the document stays open";
    EXPECT_FALSE(settle(Repo::isTrashed(id))->value.value_or(true)) << "closing the question trashes nothing";

    // The same click in the same place, now with no dialog over the document.
    clickBack();
    EXPECT_EQ(topPage(0), home(0)) << "the second back leaves the document";
  }
}

// A note's route holds its slide until the first load has shown the note, and lets it go after.
TEST_F(DocScreensTest, ANoteSlidesInOnlyOnceItsFirstLoadIsShown) {
  const QString id = makeDoc("note", "Held");
  // Opened by hand and with no turn of the event loop before the first checks, because `openNote`
  // would return only after the slide is over.
  openings.push_back(watch(open_doc::openDoc(home(0), {id, "note", ""}, AppThemeKey::standardLight)));
  auto* route = dynamic_cast<SlideOverRoute*>(shell->pane(0)->navigator()->top());
  NoteScreen* screen = find<NoteScreen>(0);
  ASSERT_TRUE(route && screen);
  EXPECT_EQ(route->entranceHoldCount(), 1) << "held from the screen's first show";
  // At most 20 frames, 320 ms, are given to the load. It may finish within the frame just run, and
  // from then on the slide is free to move, so the position is checked only if the note is still
  // not loaded.
  for (int frame = 0; frame < 20 && !screen->isLoaded(); ++frame) {
    env.pump(16);
    settleTurn();
    if (!screen->isLoaded()) {
      EXPECT_EQ(route->animation().value(), 0) << "still in place before the load";
    }
  }
  ASSERT_TRUE(screen->isLoaded());
  // The slide starts only when the hold is let go, so its full time is waited out from the load
  // on, however many frames the load took.
  pump(600);
  EXPECT_EQ(route->entranceHoldCount(), 0) << "released once the note is shown";
  EXPECT_TRUE(route->animation().isCompleted());
  closeTop();
}

// Titles and prompts capitalise what opens a sentence as it is typed.
TEST_F(DocScreensTest, TitlesAndPromptsCapitaliseTheLettersThatOpenASentence) {
  const QString id = makeDoc("note", "Old");
  openNote(id);
  struct Case {
    const char* name;
    std::function<void()> open;  // leaves the field empty with the keys
  };
  // Holds the outcomes of prompts still waiting for an answer. It is declared before the cases
  // because the tile prompt's lambda captures it by reference.
  std::vector<std::shared_ptr<TaskOutcome<std::optional<QString>>>> prompts;
  const Case cases[] = {
      {"document title",
       [&] {
         QLineEdit* title = find<NoteScreen>(0)->header()->titleField();
         // The note already has the title "Old", and a letter typed after it would not open a
         // sentence, so the field is emptied through the keys first.
         title->setFocus(Qt::MouseFocusReason);
         title->selectAll();
         window->key(Qt::Key_Backspace);
       }},
      {"tile prompt",
       [&] {
         prompts.push_back(
             watch(doc_tile::promptText(home(0), QString(), "Folder name", "New folder", "Create")));
       }},
      {"text prompt",
       [&] { ui::openModalCard(home(0), new TextPrompt("Edit sentence", "Text", QString())); }},
      {"text prompt of several lines",
       [&] {
         TextPromptOptions options;
         options.title = "Edit sentence";
         options.multiline = true;
         ui::openModalCard(home(0), new TextPrompt(options));
       }},
      {"AI prompt box",
       [&] {
         // This box comes without a dialog, so it is placed and shown by hand. Nothing here gives
         // it the focus: it must take the keys itself, or the check of the focused field fails.
         auto* box = new AiPromptBox("Describe the cards", window->widget());
         box->setGeometry(20, 20, 400, 120);
         box->show();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.open();
    run();
    QWidget* field = QApplication::focusWidget();
    ASSERT_TRUE(qobject_cast<QLineEdit*>(field) || qobject_cast<QPlainTextEdit*>(field));
    auto text = [field] {
      // The assertion above let through only these two types, so what is not a line edit is a
      // plain text edit and the static cast holds.
      auto* line = qobject_cast<QLineEdit*>(field);
      return line ? line->text() : static_cast<QPlainTextEdit*>(field)->toPlainText();
    };
    // Also catches a case whose field did not take the focus: the field of the case before would
    // still hold "Word, then. So".
    ASSERT_EQ(text(), "");
    // The first letter goes in alone to show that it turns into a capital at once. The rest then
    // has a comma, after which "then" stays small, and a full stop with a space, after which "so"
    // becomes "So".
    window->type("w");
    EXPECT_EQ(text(), "W");
    window->type("ord, then. so");
    EXPECT_EQ(text(), "Word, then. So");
    field->clearFocus();
    ui::Overlay::of(window->widget()).escapeTopModal();  // the prompt's dialog
    run();
  }
}

// A file's name is kept as typed: the rename field of an attachment capitalises nothing.
TEST_F(DocScreensTest, AnAttachmentsNewNameKeepsTheLettersAsTyped) {
  openNote(makeDoc("note", "Old"));
  auto renaming = watch(attachments_window::promptAttachmentRename(home(0), QString()));
  run();
  auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
  ASSERT_TRUE(field);
  ASSERT_EQ(field->text(), "");
  // The name has both places where the prompts above would put a capital, its first letter and the
  // one after ". ", and both must stay small.
  window->type("scan. page two.pdf");
  EXPECT_EQ(field->text(), "scan. page two.pdf");
  window->key(Qt::Key_Return);
  run();
  ASSERT_TRUE(renaming->succeeded());
  // A prompt that ended without a name would give "none" here and fail.
  EXPECT_EQ(renaming->value->value_or("none"), "scan. page two.pdf");
}

TEST_F(DocScreensTest, ANoteOpensItsScreenAndWhatIsTypedIsThereAfterCloseAndReopen) {
  const QString id = makeDoc("note", "Groceries");
  // Stored before the opening, so the first load has text to show and the typing is added to it
  // rather than replacing it.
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

  // The first screen is gone by now, so the text seen here was loaded anew and not left over in an
  // editor.
  screen = openNote(id);
  ASSERT_TRUE(screen);
  ASSERT_TRUE(screen->isLoaded());
  EXPECT_EQ(screen->controller().text(), "Milk\nEggs");
  closeTop();
  EXPECT_TRUE(openings.back()->succeeded());
}

TEST_F(DocScreensTest, ANewNoteClosedInItsSavePauseIsKeptWithWhatWasTyped) {
  const QString id = makeDoc("note");
  // `openNote` passes no options, so the opening is written out here with the note marked as just
  // created.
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
  // The input must still be unwritten at this point. Had the pause already ended, the text would
  // be stored anyway and the test would say nothing about the close.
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
  // Pages count from 0, so this is the second of the two pages added above.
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
  // Looked for straight after the opening, without the 600 ms the other tests give the slide-in,
  // so the deck is also closed without that wait.
  FlashcardsScreen* screen = find<FlashcardsScreen>(0);
  ASSERT_TRUE(screen) << "the deck screen, not the page of a missing screen";
  EXPECT_FALSE(find<MissingScreenPage>(0));
  EXPECT_FALSE(find<NoteScreen>(0));
  closeTop();
  EXPECT_TRUE(openings.back()->succeeded());
}

}  // namespace
