// Opening documents into a pane: the screen of each kind inside its surface,
// the resume entry while open, and the steps after closing: a demo document
// reset, an untouched new document discarded, everything else kept.
#include "kit/escape_stack.h"
#include "kit/glass.h"
#include "panes_fixture.h"
#include "screens/panes/doc_surface.h"
#include "sketch_model/sketch_model.h"
#include "ui/theme.h"
#include "ui/toast.h"

namespace {

// Opens documents in pane 0 and checks what is shown, what the resume record holds and what
// happens once the document is left. open() returns while the opening is still running, and its
// outcome succeeds after back() has left the screen and let the closing steps finish. Toasts, open
// entries and the repository are therefore read after back(). A test that needs a real screen
// registers one for the kind first; otherwise the page saying that it is missing appears.
class OpenDocTest : public PanesTest {
 protected:
  OpenDocTest() {
    startRepo();
    makeShell();
  }
  // Opens the document from pane 0's home and leaves the opening running.
  std::shared_ptr<TaskOutcome<void>> open(const DocSummary& doc, OpenDocOptions options = {}) {
    auto outcome = watch(open_doc::openDoc(home(0), doc, AppThemeKey::standardLight, std::move(options)));
    run();
    return outcome;
  }
  // Leaves by the pane's escape boundary and waits out the transition and the steps after it. A
  // failed ASSERT here ends just this helper, so the calling test goes on to its own checks.
  void back(int pane = 0) {
    EscapeBoundary* boundary = find<EscapeBoundary>(pane);
    ASSERT_TRUE(boundary);
    EscapeBoundary::leave(boundary);
    run();
    env.pump(600);
    run();
  }
  // Looks at the toast now showing, so the list has one entry at most; a toast without text counts
  // as an empty string.
  QStringList toasts() const {
    QStringList shown;
    if (const ui::Toast* toast = shell->pane(0)->messenger()->current())
      shown.append(toast->content.text.value_or(""));
    return shown;
  }
  // The ids in the record's own order.
  QStringList openIds() const {
    QStringList ids;
    for (const ResumeEntry& entry : ResumeState::_openEntries()) ids.append(entry.id);
    return ids;
  }
};

TEST_F(OpenDocTest, EachKindOpensItsRegisteredScreenOrThePageThatSaysItIsMissing) {
  open_doc::registerScreen("tasklist", [](const DocScreenArgs& args) { return new TestDocScreen(args); });
  const QString list = makeDoc("tasklist", "Chores");
  auto opening = open({list, "tasklist", "Chores"});
  TestDocScreen* screen = find<TestDocScreen>(0);
  ASSERT_TRUE(screen);
  EXPECT_EQ(screen->args.doc.id, list);
  // The screen stands in its escape boundary on the document's surface.
  EXPECT_TRUE(dynamic_cast<DocSurface*>(topPage(0)));
  EXPECT_TRUE(find<EscapeBoundary>(0));
  EXPECT_EQ(openIds(), QStringList{list}) << "the resume record holds it while open";
  back();
  EXPECT_TRUE(opening->succeeded());
  EXPECT_TRUE(openIds().isEmpty());

  for (const QString kind : {"note", "sketchpad", "flashcards", "whatever"}) {
    // The unknown kind is given to the opening alone; the document behind it is stored as an
    // ordinary note.
    const QString id = makeDoc(kind == u"whatever" ? QStringLiteral("note") : kind, "Doc");
    auto shown = open({id, kind, "Doc"});
    MissingScreenPage* missing = find<MissingScreenPage>(0);
    ASSERT_TRUE(missing) << kind.toStdString();
    // Kinds outside the table fall back to the note screen.
    EXPECT_TRUE(missing->message().contains(kind)) << kind.toStdString();
    // Its header's back control leaves it, as a document's would.
    ASSERT_TRUE(missing->backButton()->isVisible()) << kind.toStdString();
    window->click(centre(missing->backButton()));
    run();
    env.pump(600);
    run();
    EXPECT_TRUE(shown->succeeded()) << kind.toStdString();
    // The page must be gone, or the next round could find this one instead of its own.
    EXPECT_FALSE(find<MissingScreenPage>(0));
  }
}

TEST_F(OpenDocTest, UnknownKindsTakeTheNoteScreenAndTheExplicitSketchPageWins) {
  open_doc::registerScreen("note", [](const DocScreenArgs& args) { return new TestDocScreen(args); });
  // Called without a navigator, so the screen belongs to the test, which deletes it. It keeps the
  // kind it was asked for, "mystery", although the note factory made it.
  QWidget* made = open_doc::_screenOf({{"1", "mystery", ""}, AppThemeKey::lucid, {}, {}, {}, {}});
  EXPECT_EQ(dynamic_cast<TestDocScreen*>(made)->args.doc.kind, "mystery");
  delete made;

  open_doc::registerScreen("sketchpad", [](const DocScreenArgs& args) { return new TestDocScreen(args); });
  RevealTarget reveal;
  reveal.sketchPage = 4;
  // Both pages are given, 4 by the reveal and 1 explicitly, so the result tells which one was
  // used.
  DocScreenArgs args{{"2", "sketchpad", ""}, AppThemeKey::lucid, {}, {}, reveal, 1};
  // screenForDoc() wraps the screen in other widgets, so it is searched for among the page's
  // children, while _screenOf() above returns it directly.
  auto screenIn = [](QWidget* page) -> TestDocScreen* {
    for (QWidget* w : page->findChildren<QWidget*>())
      if (auto* screen = dynamic_cast<TestDocScreen*>(w)) return screen;
    return nullptr;
  };
  QWidget* page = open_doc::screenForDoc(args);
  ASSERT_TRUE(screenIn(page));
  EXPECT_EQ(screenIn(page)->args.sketchPage, 1) << "the explicit page wins";
  delete page;
  // With the explicit page cleared, the same arguments fall back to page 4 of the reveal.
  args.sketchPage.reset();
  page = open_doc::screenForDoc(args);
  ASSERT_TRUE(screenIn(page));
  EXPECT_EQ(screenIn(page)->args.sketchPage, 4) << "else the reveal's page";
  delete page;
}

TEST_F(OpenDocTest, UntouchedNewDocumentsAreDiscardedWithTheSingularLabel) {
  struct Case {
    const char* kind;
    const char* toast;
  };
  // The toast uses a label of its own for the kind, not the stored name: "flashcards" becomes
  // "Flashcard" and "tasklist" becomes "Task list".
  for (const Case c :
       {Case{"note", "Empty Note discarded"}, Case{"flashcards", "Empty Flashcard discarded"},
        Case{"tasklist", "Empty Task list discarded"}, Case{"sketchpad", "Empty Sketchpad discarded"}}) {
    const QString id = makeDoc(c.kind);
    OpenDocOptions options;
    options.justCreated = true;
    auto opening = open({id, c.kind, ""}, options);
    // The mark lasts as long as the document is open, and is gone once it has been left.
    EXPECT_TRUE(open_doc::_isJustCreated(id));
    back();
    EXPECT_TRUE(opening->succeeded()) << c.kind;
    EXPECT_FALSE(open_doc::_isJustCreated(id)) << "the mark ends with the route";
    EXPECT_EQ(toasts(), QStringList{c.toast});
    EXPECT_FALSE(exists(id)) << c.kind;
    env.pump(3000);  // the toast times out before the next case
  }
}

TEST_F(OpenDocTest, NewDocumentsWithContentOrAnAttachmentStay) {
  const QString titled = makeDoc("note", "Groceries");
  const QString attached = makeDoc("note");
  // This note has neither title nor text, so the attachment by itself has to count as content.
  ASSERT_TRUE(settle(Repo::noteSetProp(attached, "atts",
                                       R"([{"id":"att-1","name":"plan.pdf","mime":"application/pdf"}])"))
                  ->succeeded());
  for (const QString& id : {titled, attached}) {
    OpenDocOptions options;
    options.justCreated = true;
    auto opening = open({id, "note", ""}, options);
    back();
    EXPECT_TRUE(opening->succeeded());
    EXPECT_TRUE(exists(id));
    EXPECT_TRUE(toasts().isEmpty());
  }
  // Not created for this opening: never discarded, even when blank.
  const QString blank = makeDoc("note");
  // The default options leave justCreated unset, and that alone separates this blank note from the
  // discarded ones above.
  auto opening = open({blank, "note", ""});
  back();
  EXPECT_TRUE(exists(blank));
}

TEST_F(OpenDocTest, FoldersAreNeverDiscardedAndDemoDocumentsAreReset) {
  const QString folder = makeDoc("folder");
  OpenDocOptions fresh;
  fresh.justCreated = true;
  // Empty and marked as just created, which would get a note discarded; the kind is what saves the
  // folder.
  auto folderOpening = open({folder, "folder", ""}, fresh);
  EXPECT_TRUE(dynamic_cast<FolderSurface*>(topPage(0)));
  back();
  EXPECT_TRUE(folderOpening->succeeded());
  EXPECT_TRUE(exists(folder));

  // A demo document comes back to its pristine bytes, even when opened as just created.
  const QString demo = makeDoc("note", "Tour");
  auto bytes = settle(Repo::docExportBytes(demo));
  // Two things are checked: the task gave a value, and that value holds bytes. Both must be there
  // before the double dereference below.
  ASSERT_TRUE(bytes->value && *bytes->value);
  // The bytes were exported while the title was "Tour" and are held before the rename, so a reset
  // has to turn "Scribbled" back into "Tour".
  Repo::holdDemoDoc(demo, **bytes->value);
  ASSERT_TRUE(settle(Repo::setDocTitle(demo, "Scribbled"))->succeeded());
  // Opened with the just-created option as well, so the demo rule has to win: the document is
  // reset with its own toast instead of being discarded.
  auto demoOpening = open({demo, "note", "Tour"}, fresh);
  EXPECT_TRUE(openIds().isEmpty()) << "demo documents are never resumed";
  back();
  EXPECT_TRUE(demoOpening->succeeded());
  EXPECT_EQ(toasts(), QStringList{"Demo file not saved"});
  EXPECT_TRUE(exists(demo));
  EXPECT_EQ(Repo::docTitleOf(demo), "Tour");
}

// Marking twice leaves one mark, and taking it removes it, so the second take finds nothing.
TEST_F(OpenDocTest, MarksAreSetsAndTakingTellsWhetherItWasMarked) {
  open_doc::markJustCreated("a");
  open_doc::markJustCreated("a");
  EXPECT_TRUE(open_doc::takeJustCreated("a"));
  EXPECT_FALSE(open_doc::takeJustCreated("a")) << "one mark, taken once";
  EXPECT_FALSE(open_doc::takeJustCreated("never"));
}

TEST_F(OpenDocTest, InstantOpeningsShowAndLeaveWithoutTheSlide) {
  open_doc::registerScreen("note", [](const DocScreenArgs& args) { return new TestDocScreen(args); });
  const QString id = makeDoc("note", "Quick");
  OpenDocOptions options;
  options.instant = true;
  int closing = 0;
  options.onClosing = [&] { ++closing; };
  // Calls openDoc() directly and then moves time by a single frame, where open() would go through
  // run().
  auto opening =
      watch(open_doc::openDoc(home(0), {id, "note", "Quick"}, AppThemeKey::standardLight, options));
  settleTurn();
  // One 16 ms frame is far too short for a slide, so a page still moving would not yet fill the
  // navigator's rectangle.
  env.pump(16);
  ASSERT_TRUE(find<TestDocScreen>(0));
  EXPECT_EQ(topPage(0)->geometry(), shell->pane(0)->navigator()->rect()) << "in place at once";
  shell->pane(0)->navigator()->pop();
  settleTurn();
  env.pump(16);
  run();
  EXPECT_TRUE(opening->succeeded());
  // The closing callback runs once for the whole opening, not again when the route is gone.
  EXPECT_EQ(closing, 1);
}

TEST_F(OpenDocTest, SeedingGivesANewSketchpadItsFirstPage) {
  const QString light = makeDoc("sketchpad");
  ASSERT_TRUE(
      settle(open_doc::seedNewDocDefaults(light, "sketchpad", AppThemeKey::standardLight))->succeeded());
  EXPECT_EQ(settle(Repo::sketchPageCount(light))->value, 1);
  // The task's value is itself optional. value_or() folds a failed task and a page without
  // settings into one empty value, which fromJson() takes.
  auto settings = settle(Repo::sketchPageSettings(light, 0))->value.value_or(std::nullopt);
  EXPECT_EQ(PageSettings::fromJson(settings).bg, "#FFFFFF");

  const QString dark = makeDoc("sketchpad");
  ASSERT_TRUE(
      settle(open_doc::seedNewDocDefaults(dark, "sketchpad", AppThemeKey::standardDark))->succeeded());
  settings = settle(Repo::sketchPageSettings(dark, 0))->value.value_or(std::nullopt);
  // The same seeding under a dark theme gives a dark page, so the colour comes from the theme key
  // passed in.
  EXPECT_EQ(PageSettings::fromJson(settings).bg, "#2E2E36");

  // Saved defaults replace the built-in ones, colour included: the dark key is passed below, yet
  // the page comes out as #fdf6e3 and not #2E2E36.
  KV::set("qen:sketch:gridDefaults",
          R"({"bg":"#fdf6e3","graph":true,"graphGap":30,"gstyle":"dots","size":"letter","landscape":true})");
  const QString saved = makeDoc("sketchpad");
  ASSERT_TRUE(
      settle(open_doc::seedNewDocDefaults(saved, "sketchpad", AppThemeKey::standardDark))->succeeded());
  const PageSettings page =
      PageSettings::fromJson(settle(Repo::sketchPageSettings(saved, 0))->value.value_or(std::nullopt));
  EXPECT_EQ(page.bg, "#fdf6e3");
  EXPECT_TRUE(page.graph);
  EXPECT_EQ(page.graphGap, 30);
  EXPECT_EQ(page.graphStyle, "dots");
  EXPECT_EQ(page.size, "letter");
  EXPECT_TRUE(page.landscape);

  const QString note = makeDoc("note");
  ASSERT_TRUE(settle(open_doc::seedNewDocDefaults(note, "note", AppThemeKey::standardDark))->succeeded());
  EXPECT_EQ(settle(Repo::sketchPageCount(note))->value, 0) << "other kinds are left alone";
}

TEST_F(OpenDocTest, SurfaceFollowsItsOwnDocumentsColour) {
  const QString id = makeDoc("note", "Tinted");
  const QString other = makeDoc("note", "Other");
  auto* child = new QWidget;
  auto* surface = new DocSurface(id, AppThemeKey::standardLight, child);
  EXPECT_EQ(surface->colour(), std::nullopt);
  ASSERT_TRUE(settle(Repo::setDocColor(other, "#aa0000"))->succeeded());
  // Flushed before looking, so that an unchanged colour means the change was passed over and not
  // that it was still waiting.
  Repo::changes.flush();
  EXPECT_EQ(surface->colour(), std::nullopt) << "another document's change leaves it alone";
  ASSERT_TRUE(settle(Repo::setDocColor(id, "#336699"))->succeeded());
  Repo::changes.flush();
  EXPECT_EQ(surface->colour(), QColor(0x33, 0x66, 0x99));
  // Compares addresses, not contents: under a coloured surface the child resolves to a theme
  // object other than the surface's own.
  EXPECT_NE(&ui::Theme::of(child), &ui::Theme::of(surface)) << "the tinted window's theme";

  // Cleared: the document shows the app's theme again.
  ASSERT_TRUE(settle(Repo::setDocColor(id, ""))->succeeded());
  Repo::changes.flush();
  EXPECT_EQ(surface->colour(), std::nullopt);
  // With the colour cleared, both resolve to the very same theme object again, not to a copy with
  // equal colours.
  EXPECT_EQ(&ui::Theme::of(child), &ui::Theme::of(surface));
  delete surface;
}

}  // namespace
