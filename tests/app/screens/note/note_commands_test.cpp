// The note screen opened into a pane: the search hit it opens on, its
// header's history buttons, the note settings menu (conversion to a task
// list, deletion) and a conversion that arrives from elsewhere.
#include "bridge/qen.h"
#include "kit/escape_stack.h"
#include "kit/glass.h"
#include "panes_fixture.h"
#include "repo/repo_internal.h"
#include "screens/note/note_screen.h"
#include "screens/panes/doc_header.h"
#include "ui/controls.h"
#include "ui/popups.h"
#include "ui/toast.h"

namespace {

// Opens notes in a pane of the shell and works them as a user would, by clicks and keys, then
// checks both the screen and what the repository holds. Each test makes a note, opens it through
// open_doc and finds the screen in the pane. Task lists open as a test screen that keeps its
// arguments, which shows what a conversion hands on. Clicks and openings start tasks and
// animations, so the helpers run pending work and pump time before anything is read.
class NoteCommandsTest : public PanesTest {
 protected:
  NoteCommandsTest() {
    startRepo();
    open_doc::registerScreen("note", [](const DocScreenArgs& args) { return new NoteScreen(args); });
    open_doc::registerScreen("tasklist", [](const DocScreenArgs& args) { return new TestDocScreen(args); });
    makeShell({900, 700});
  }
  QString makeNote(const QString& title, const QString& text) {
    const QString id = makeDoc("note", title);
    EXPECT_TRUE(settle(Repo::noteSetText(id, text))->succeeded());
    return id;
  }
  // Opens from the pane's home unless `from` names a widget to open from, such as another note
  // screen. Returns the note screen found in the pane, or null, so callers assert it first.
  NoteScreen* openNote(const QString& id, std::optional<RevealTarget> reveal = {}, QWidget* from = nullptr) {
    OpenDocOptions options;
    options.reveal = std::move(reveal);
    openings.push_back(watch(open_doc::openDoc(from ? from : home(0), {id, "note", Repo::docTitleOf(id)},
                                               AppThemeKey::standardLight, std::move(options))));
    run();
    env.pump(600);  // the slide-in
    run();
    return find<NoteScreen>(0);
  }
  // The widget of the top route (a menu, a dialog) or of the screen whose accessible name or tooltip is
  // `name`.
  QWidget* named(QWidget* root, const QString& name) const {
    // Hidden widgets are passed over, and the first visible match wins; the root itself is not
    // looked at.
    for (QWidget* w : root->findChildren<QWidget*>())
      if (w->isVisible() && (w->accessibleName() == name || w->toolTip() == name)) return w;
    return nullptr;
  }
  // Looks only in the top route, so with a menu open it finds the menu's entries and not the
  // screen beneath.
  QWidget* topNamed(const QString& name) const {
    return named(shell->pane(0)->navigator()->top()->page(), name);
  }
  void tap(QWidget* w) {
    // A failed assertion here leaves only this helper: the test is marked failed and goes on
    // without the click.
    ASSERT_TRUE(w);
    window->click(centre(w));
    run();
    env.pump(400);
    run();
  }
  // The dialog's confirming (filled) or cancelling (text) button.
  ui::Button* dialogButton(bool confirm) const {
    const ui::Button::Variant variant = confirm ? ui::Button::Variant::Filled : ui::Button::Variant::Text;
    // Not a QObject of its own: findChildren would give every widget.
    for (QWidget* w : window->widget()->findChildren<QWidget*>()) {
      auto* b = dynamic_cast<ui::Button*>(w);
      // The direct parent must be a popup card, which keeps out buttons of the screen behind. With
      // no dialog open the result is null, and the deletion test uses that to see it closed.
      if (b && b->isVisible() && dynamic_cast<ui::PopupCard*>(b->parentWidget()) && b->variant() == variant)
        return b;
    }
    return nullptr;
  }
  bool trashed(const QString& id) { return settle(Repo::isTrashed(id))->value.value_or(false); }
  // Empty both when there is no toast and when the toast has no text.
  QString toastText() const {
    const ui::Toast* toast = shell->pane(0)->messenger()->current();
    return toast ? toast->content.text.value_or("") : QString();
  }

  std::vector<std::shared_ptr<TaskOutcome<void>>> openings;
};

TEST_F(NoteCommandsTest, ASearchHitMarksTheOccurrenceNearestItsOffsetUntilItClears) {
  struct Case {
    const char* why;
    qint64 offset;
    int start;
  };
  // "cat" starts at 0, 8 and 16.
  const Case cases[] = {
      {"nearest is the middle one", 9, 8},
      {"a tie takes the earlier one", 4, 0},
      {"past the end takes the last", 400, 16},
  };
  // Offset 9 lies 9, 1 and 7 away from the three starts, so 8 wins; offset 4 lies 4 from both 0
  // and 8, so 0 wins.
  for (const Case& c : cases) {
    const QString id = makeNote("Pets", "cat and cat and CAT");
    NoteScreen* screen = openNote(id, RevealTarget{"cat", c.offset, {}, {}, {}});
    ASSERT_TRUE(screen) << c.why;
    ASSERT_EQ(screen->controller().findRanges().size(), 1u) << c.why;
    EXPECT_EQ(screen->controller().findRanges()[0].start, c.start) << c.why;
    EXPECT_EQ(screen->controller().findCurrent(), 0) << c.why;
    EXPECT_FALSE(screen->editorHandle()->hasFocus()) << "a note opened on a hit does not take the keyboard";
    env.pump(2600);
    run();
    EXPECT_TRUE(screen->controller().findRanges().empty()) << c.why << ": cleared after 2.5 s";
    // Closed before the next case, so that the pane's search for a note screen finds the new one.
    EscapeBoundary::leave(screen);
    run();
    env.pump(600);
    run();
  }

  // A find started meanwhile keeps its own marks; a query not in the text marks nothing.
  const QString id = makeNote("Pets", "cat and cat");
  NoteScreen* screen = openNote(id, RevealTarget{"cat", 0, {}, {}, {}});
  ASSERT_TRUE(screen);
  // Replaces the hit's mark before its 2.5 s are over. The wait then passes that time, and the
  // mark at 4, the start of "and", must still be there.
  screen->search().onSearchChanged("and");
  env.pump(2600);
  run();
  ASSERT_EQ(screen->controller().findRanges().size(), 1u);
  EXPECT_EQ(screen->controller().findRanges()[0].start, 4);
  EscapeBoundary::leave(screen);
  run();
  env.pump(600);
  run();
  screen = openNote(id, RevealTarget{"dog", 3, {}, {}, {}});
  ASSERT_TRUE(screen);
  EXPECT_TRUE(screen->controller().findRanges().empty());
}

TEST_F(NoteCommandsTest, TheHeadersUndoAndFindWorkOnTheBody) {
  const QString id = makeNote("Plan", "alpha beta alpha");
  NoteScreen* screen = openNote(id);
  ASSERT_TRUE(screen && screen->header());
  window->click(centre(screen->bodyEditor()));
  run();
  // The click may put the caret anywhere in the text; Ctrl+End moves it to the end, so the typing
  // is appended.
  window->key(Qt::Key_End, Qt::ControlModifier);
  window->type(" gamma");
  run();
  EXPECT_EQ(screen->controller().text(), "alpha beta alpha gamma");
  tap(named(screen->header(), "Undo"));
  EXPECT_EQ(screen->controller().text(), "alpha beta alpha");
  tap(named(screen->header(), "Redo"));
  EXPECT_EQ(screen->controller().text(), "alpha beta alpha gamma");

  tap(screen->header()->searchButton());
  ASSERT_TRUE(screen->header()->searchOpen());
  window->type("alpha");
  run();
  EXPECT_EQ(screen->controller().findRanges().size(), 2u);
  tap(named(screen->header(), "Next match"));
  // The first press lands on 0, not 1: typing the query marks both matches without stepping to
  // either.
  EXPECT_EQ(screen->search().currentMatch(), 0);
  tap(named(screen->header(), "Next match"));
  EXPECT_EQ(screen->search().currentMatch(), 1);
}

TEST_F(NoteCommandsTest, ConvertingFromTheSettingsMenuWritesWhatWasTypedAndShowsTheTaskList) {
  const QString id = makeNote("Groceries", "Milk");
  NoteScreen* screen = openNote(id);
  ASSERT_TRUE(screen && screen->bottomBar() && screen->bottomBar()->settingsChip());
  window->click(centre(screen->bodyEditor()));
  run();
  window->key(Qt::Key_End, Qt::ControlModifier);
  window->key(Qt::Key_Return);
  window->type("Eggs");
  run();
  // The typed line must still be unsaved just before the menu is opened, or finding it in the list
  // later would prove little.
  ASSERT_TRUE(screen->savePending());
  tap(screen->bottomBar()->settingsChip());
  ASSERT_TRUE(topNamed("Convert to Task List"));
  EXPECT_TRUE(topNamed("Delete Note"));
  tap(topNamed("Convert to Task List"));

  ASSERT_TRUE(Repo::docIdentity(id));
  EXPECT_EQ(Repo::docIdentity(id)->kind, "tasklist");
  EXPECT_FALSE(find<NoteScreen>(0));
  TestDocScreen* list = find<TestDocScreen>(0);
  ASSERT_TRUE(list);
  EXPECT_EQ(list->args.doc.id, id);
  EXPECT_EQ(list->args.doc.kind, "tasklist");
  ASSERT_TRUE(list->args.convertedFrom);
  EXPECT_EQ(*list->args.convertedFrom, (DocSummary{id, "note", "Groceries"}));
  const QString rows = qen::taskRows(id).join('\n');
  EXPECT_TRUE(rows.contains("Milk")) << rows.toStdString();
  EXPECT_TRUE(rows.contains("Eggs")) << "the line typed just before is in the list: " << rows.toStdString();
}

TEST_F(NoteCommandsTest, DeletingFromTheSettingsMenuAsksThenTrashesAndCloses) {
  const QString id = makeNote("Old", "text");
  NoteScreen* screen = openNote(id);
  ASSERT_TRUE(screen);
  tap(screen->bottomBar()->settingsChip());
  tap(topNamed("Delete Note"));
  ASSERT_TRUE(dialogButton(false)) << "asks first";
  tap(dialogButton(false));
  EXPECT_FALSE(dialogButton(false)) << "the dialog closed";
  EXPECT_TRUE(find<NoteScreen>(0));
  EXPECT_FALSE(trashed(id));

  tap(screen->bottomBar()->settingsChip());
  tap(topNamed("Delete Note"));
  tap(dialogButton(true));
  env.pump(600);
  run();
  EXPECT_TRUE(trashed(id));
  EXPECT_FALSE(find<NoteScreen>(0));
}

TEST_F(NoteCommandsTest, AConversionFromElsewhereReplacesTheScreenOnlyWhileItIsOnTop) {
  const QString id = makeNote("Todo", "one\ntwo");
  NoteScreen* screen = openNote(id);
  ASSERT_TRUE(screen);
  // Converts in the repository and announces it by hand, without going through the screen's own
  // menu.
  ASSERT_TRUE(settle(Repo::convertNoteToTaskList(id))->succeeded());
  Repo::_notifyDocUpdates({id});
  run();
  env.pump(600);
  run();
  EXPECT_FALSE(find<NoteScreen>(0));
  TestDocScreen* list = find<TestDocScreen>(0);
  ASSERT_TRUE(list);
  EXPECT_EQ(list->args.doc, (DocSummary{id, "tasklist", "Todo"}));
  // Unlike the menu's conversion, this one hands on no former note, and a toast tells of it.
  EXPECT_FALSE(list->args.convertedFrom);
  EXPECT_EQ(toastText(), "This note was converted to a task list");

  // Under another open document the note screen stays and reloads instead.
  const QString under = makeNote("Under", "a\nb");
  const QString above = makeNote("Above", "c");
  NoteScreen* lower = openNote(under);
  ASSERT_TRUE(lower);
  // A guarded pointer turns null when the screen is deleted, so the last check never touches a
  // freed one.
  const QPointer<NoteScreen> kept(lower);
  ASSERT_TRUE(openNote(above, {}, lower));
  ASSERT_TRUE(settle(Repo::convertNoteToTaskList(under))->succeeded());
  Repo::_notifyDocUpdates({under});
  run();
  EXPECT_TRUE(kept) << "not replaced while covered";
}

}  // namespace
