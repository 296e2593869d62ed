// The parts the note screen is composed of, each through the screen that
// wires them together: the document's flush and its reload of the items, the
// search's marks without a step, the text tools' open state and line size, an
// image renamed, an attachment entry added and removed, the panel opened and
// closed, a recording renamed and stored, and the conversion's state.
#include <QApplication>
#include <QMenu>
#include <memory>

#include "keyboard_inset_stand_in.h"
#include "kit/elastic_pull.h"
#include "kit/glass.h"
#include "kit/keyboard_settle.h"
#include "kit/selection_toolbar.h"
#include "note_screen_fixture.h"
#include "screens/note/note_screen.h"
#include "screens/panes/attachments/attachments_window.h"
#include "ui/test_kit/ui_test_kit.h"
#include "ui/toast.h"

namespace {

// Opens a real note screen for each test, works one of its parts through the screen's accessors
// and compares the screen's state with what the repository holds. Edits reach the repository late:
// they change the controller or the lines, leave a save pending and are written after a pause or
// by flushAll(), so a test flushes or settles before it reads stored values. Notes are written
// before open(), because the screen loads them then. The later tests send finger, pen and mouse
// input through the test window and step the clock in small frames, since delays, fades and flings
// depend on it.
const QString kPartsId = QStringLiteral("1700000000000031");

class NoteScreenPartsTest : public NoteScreenFixture {
 protected:
  NoteScreenPartsTest() : NoteScreenFixture(kPartsId) {
    start();
    messenger = new AppScaffoldMessenger;
    host = new QWidget;
    messenger->setChild(host);
    window = std::make_unique<ui::test_kit::TestWindow>(QSize(420, 620), messenger);
  }
  ~NoteScreenPartsTest() override {
    // Destroys the screen with the window before the repository under it is reset.
    window.reset();
    Repo::resetForTests();
  }
  // Reads the stored property, so an edit that is still pending does not show up here.
  static QString prop(const char* name) { return qen::noteProp(kPartsId, QString::fromUtf8(name)); }
  // The titles of the panel's rows, top to bottom; none while it is closed.
  QStringList rowTitles() const {
    // An open panel without rows gives the same empty list as a closed one.
    QStringList titles;
    if (AttachmentsWindow* w = screen->panel().window())
      for (const AttachmentCard* card : w->cards()) titles << card->item().title;
    return titles;
  }
  // A note with one image on line 1 and one recording pinned to line 3.
  void writeNoteWithImageAndRecording() {
    writeNote(kPartsId, QStringLiteral("Title\n\n\n\nEnd"));
    qen::noteSetProp(
        kPartsId, QStringLiteral("images"),
        QStringLiteral(R"([{"id":"img-a","line":1,"lines":2,"ar":0.5,"name":"A.png","mime":"image/png"}])"),
        repo::nowMs());
    SketchRecording r;
    r.id = QStringLiteral("rec-m");
    r.title = QStringLiteral("Meeting");
    r.dur = 4000;
    r.mime = QStringLiteral("audio/mp4");
    r.line = 3;
    qen::noteSetRecordings(kPartsId, SketchRecordings::encodeList({r}), repo::nowMs());
  }
};

TEST_F(NoteScreenPartsTest, TheDocumentFlushesAtOnceAndAReloadKeepsLocalImagesNotWrittenYet) {
  writeNoteWithImageAndRecording();
  open();
  // Sets the text on the controller directly, and save() below then puts the write on its delay.
  screen->controller().setValue({QStringLiteral("Title!\n\n\n\nEnd"), ui::TextSelection::collapsed(6), {}});
  screen->document().save();
  EXPECT_TRUE(screen->savePending());
  EXPECT_EQ(qen::noteText(kPartsId), QStringLiteral("Title\n\n\n\nEnd")) << "the write waits out the pause";
  ASSERT_TRUE(settle(screen->document().flushAll())->succeeded());
  EXPECT_FALSE(screen->savePending());
  EXPECT_EQ(qen::noteText(kPartsId), QStringLiteral("Title!\n\n\n\nEnd"));

  // An unwritten rename of the image stays when the items are read again; the stored entries are read.
  screen->lines().images[0].name = QStringLiteral("Local.png");
  // The flag marks the local images as newer than the store. With it set the reload keeps
  // "Local.png" although the store still says "A.png", while the link stored below is taken in.
  screen->lines().imagesDirty = true;
  const QString link = TaskCellMedia::encode({{DocLink{QStringLiteral("doc-x"), doc_kinds::kNote, "X"}}});
  qen::noteSetProp(kPartsId, QStringLiteral("atts"), link, repo::nowMs());
  ASSERT_TRUE(settle(screen->document().loadItems(true))->succeeded());
  ASSERT_EQ(screen->lines().images.size(), 1);
  EXPECT_EQ(screen->lines().images[0].name, QStringLiteral("Local.png"));
  EXPECT_EQ(screen->lines().atts.entries.size(), 1);
  // Writes the kept name out and clears the flag, so the local and the stored images agree again.
  screen->document().writeItems();
  run();
  EXPECT_TRUE(prop("images").contains(QStringLiteral("Local.png")));
  EXPECT_FALSE(screen->lines().imagesDirty);
}

TEST_F(NoteScreenPartsTest, TheSearchMarksEveryMatchBeforeAStepAndFollowsAnEditOnRefresh) {
  writeNote(kPartsId, QStringLiteral("cat dog cat"));
  open();
  // The matches start at offsets 0 and 8; they are marked at once, while the current match stays
  // at -1 until a step is made.
  screen->search().onSearchChanged(QStringLiteral("cat"));
  EXPECT_EQ(screen->search().matches().size(), 2u);
  EXPECT_EQ(screen->search().currentMatch(), -1) << "no match is stepped to yet";
  EXPECT_EQ(screen->controller().findRanges().size(), 2u);
  screen->controller().setValue({QStringLiteral("cat dog cat cat"), ui::TextSelection::collapsed(15), {}});
  // Runs the same query over the new text, which adds a third match at offset 12.
  screen->search().refresh();
  EXPECT_EQ(screen->search().matches().size(), 3u);
  EXPECT_EQ(screen->controller().findRanges().size(), 3u);
  EXPECT_FALSE(screen->search().reveal()) << "opened without a search hit";
}

TEST_F(NoteScreenPartsTest, TheTextToolsOpenTheBarsToolsAndSizeTheCaretsLine) {
  writeNote(kPartsId, QStringLiteral("first\nsecond"));
  open();
  ASSERT_NE(screen->bottomBar(), nullptr);
  EXPECT_FALSE(screen->tools().open());
  screen->tools().setOpen(true);
  run();
  EXPECT_TRUE(screen->tools().open());
  EXPECT_TRUE(screen->bottomBar()->toolbar()->isVisible());
  // "first" and its break take offsets 0 to 5, so 8 lies inside "second". The size goes to the
  // whole line, not to the caret: the stored style runs from 6 to 12, with the end exclusive.
  screen->controller().setSelection(ui::TextSelection::collapsed(8));
  screen->tools().headingLine(QStringLiteral("l"));
  ASSERT_TRUE(settle(screen->document().flushAll())->succeeded());
  EXPECT_EQ(qen::noteProp(kPartsId, QStringLiteral("styles")),
            QStringLiteral(R"([{"s":6,"e":12,"sz":"l"}])"));
  screen->tools().setOpen(false);
  run();
  EXPECT_FALSE(screen->bottomBar()->toolbar()->isVisible());
}

// A right click in the body shows the editor's own items in colours that stand out against the page,
// and the menu comes in late: unseen for its delay, then faded in.
TEST_F(NoteScreenPartsTest, ARightClickInTheBodyShowsTheContrastMenuFadingInLate) {
  writeNote(kPartsId, QStringLiteral("first\nsecond"));
  open();
  TextEditor* editor = screen->bodyEditor();
  ASSERT_NE(editor, nullptr);
  window->click(centreOf(editor->field()->viewport()).toPoint(), Qt::RightButton);
  // One frame is enough for the menu to open but is shorter than its delay, so it is there with an
  // opacity of 0.
  env.pump(16);
  auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  ASSERT_NE(menu, nullptr);
  const QColor ink = editor->field()->palette().color(QPalette::Text);
  // The expected colours come from the same function and the editor's own text colour, so the
  // check holds under any theme.
  const auto chrome = selection_toolbar::contrastChrome(editor, ink);
  EXPECT_EQ(ui::test_kit::hex(menu->palette().color(QPalette::Window)), ui::test_kit::hex(chrome.surface));
  EXPECT_EQ(ui::test_kit::hex(menu->palette().color(QPalette::WindowText)), ui::test_kit::hex(ink));
  QStringList items;
  for (QAction* a : menu->actions())
    if (!a->isSeparator()) items << a->objectName();
  EXPECT_TRUE(items.contains(QStringLiteral("select-all"))) << items.join(u',').toStdString();
  EXPECT_EQ(menu->windowOpacity(), 0);
  env.pump(selection_toolbar::kFadeDelayMs + selection_toolbar::kFadeMs);
  EXPECT_EQ(menu->windowOpacity(), 1);
  // An open popup would stay the application's active one, so it is closed before the test ends.
  menu->close();
  run();
}

// A tablet's on-screen keyboard rising under the note lifts the bottom bar with it until its height settles.
TEST_F(NoteScreenPartsTest, TheBottomBarRidesATabletsKeyboardUntilItSettles) {
  writeNote(kPartsId, QStringLiteral("first\nsecond"));
  // The settled height is static and would carry over between tests, so it is reset here and again
  // at the end.
  KeyboardSettle::resetForTests();
  KeyboardInsetStandIn keyboard(QSizeF(window->widget()->size()));
  open();
  NoteBottomBar* bar = screen->bottomBar();
  ASSERT_NE(bar, nullptr);
  // The resting position; each expected position below is measured from it.
  const int placed = bar->y();
  ASSERT_EQ(placed + bar->height(), window->widget()->height()) << "on the window's bottom edge";
  keyboard.set(150);
  EXPECT_EQ(bar->y(), placed - 150) << "it rides on the keyboard";
  // The inset is a total and not a step: after 150 and then 300 the bar stands 300 above its rest,
  // not 450. It is checked without a pump in between, so the bar has to move within the call.
  keyboard.set(300);
  EXPECT_EQ(bar->y(), placed - 300);
  run(100);
  EXPECT_EQ(KeyboardSettle::settled().value(), 300);
  EXPECT_EQ(bar->y(), placed) << "the settled height is the layout's to take";
  KeyboardSettle::resetForTests();
}

// A finger or a pen dragging a short note's body down past its top moves the body on a rubber band, and
// it springs back on release; the mouse never pulls.
TEST_F(NoteScreenPartsTest, TheBodyIsPulledOnARubberBandByAFingerOrAPenAndNeverByTheMouse) {
  writeNote(kPartsId, QStringLiteral("first\nsecond"));
  open();
  TextEditor* body = screen->bodyEditor();
  ASSERT_TRUE(screen->bodyPull());
  ASSERT_EQ(body->parentWidget(), static_cast<QWidget*>(screen->bodyPull())) << "the pull wraps the field";
  ASSERT_EQ(body->y(), 0);
  // Holds a function instead of a pointer, so each device is created when its row runs and not all
  // three at once.
  struct Row {
    const char* name;
    std::function<ui::test_kit::TestWindow::Pointer()> pointer;
    bool pulls;
  };
  const Row rows[] = {
      {"a finger", [&] { return window->finger(1); }, true},
      {"a pen", [&] { return window->stylus(); }, true},
      {"the mouse", [&] { return window->mouse(); }, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ui::test_kit::TestWindow::Pointer p = row.pointer();
    p.down(QPointF(200, 300));
    // Twelve steps of 10 make 120 pixels of travel. The body has to end between 20 and 110, so it
    // moves but lags behind the finger; the same path with the mouse leaves it at 0.
    for (int i = 0; i < 12; ++i) {
      p.moveBy(QPointF(0, 10));
      env.pump(16);
    }
    if (row.pulls) {
      EXPECT_GT(body->y(), 20) << "the body follows the pull";
      EXPECT_LT(body->y(), 110) << "with growing resistance";
    } else {
      EXPECT_EQ(body->y(), 0);
    }
    p.up();
    // Gives the spring time to come to rest, which also lets the next row start from 0.
    run(1000);
    EXPECT_EQ(body->y(), 0) << "it springs back";
  }
}

TEST_F(NoteScreenPartsTest, AnImageRenameIsTrimmedWrittenAndShownInTheOpenPanelAndABlankNameIsIgnored) {
  writeNoteWithImageAndRecording();
  open();
  screen->panel().toggle();
  run();
  EXPECT_TRUE(rowTitles().contains(QStringLiteral("A.png")));
  screen->imageEdits().renameImage(QStringLiteral("img-a"), QStringLiteral("  Beach  "));
  // Trims to nothing and is dropped. The name is checked after both calls, so a blank that got
  // through would have replaced "Beach".
  screen->imageEdits().renameImage(QStringLiteral("img-a"), QStringLiteral("   "));
  run();
  EXPECT_EQ(screen->lines().images[0].name, QStringLiteral("Beach"));
  EXPECT_TRUE(rowTitles().contains(QStringLiteral("Beach")));
  ASSERT_TRUE(settle(screen->document().flushAll())->succeeded());
  // The quotes are part of the search, so a name stored with its spaces would not match.
  EXPECT_TRUE(prop("images").contains(QStringLiteral("\"Beach\"")));
}

TEST_F(NoteScreenPartsTest, AnAttachmentEntryAddedAndRemovedIsWrittenAndFollowedByThePanel) {
  writeNote(kPartsId, QStringLiteral("Text"));
  open();
  screen->panel().toggle();
  run();
  EXPECT_TRUE(rowTitles().isEmpty());
  // Settled without a flush: the entry has to be in the store once the call has finished.
  ASSERT_TRUE(settle(screen->attachments().addTileLink(
                         DocLink{QStringLiteral("doc-x"), doc_kinds::kNote, QStringLiteral("Groceries")}))
                  ->succeeded());
  run();
  EXPECT_EQ(rowTitles(), QStringList{QStringLiteral("Groceries")});
  EXPECT_TRUE(prop("atts").contains(QStringLiteral("doc-x")));
  ASSERT_TRUE(settle(screen->attachments().removeAtt(QStringLiteral("doc-x")))->succeeded());
  run();
  EXPECT_TRUE(rowTitles().isEmpty());
  EXPECT_FALSE(prop("atts").contains(QStringLiteral("doc-x")));
  // Takes back the last step, the removal, and leaves the earlier addition in place.
  screen->undo();
  run();
  EXPECT_EQ(rowTitles(), QStringList{QStringLiteral("Groceries")}) << "the header's undo puts the entry back";
}

TEST_F(NoteScreenPartsTest, ThePanelOpensWithTheBarsChipActiveClosesAgainAndFadesWhileALineIsPointedOut) {
  writeNoteWithImageAndRecording();
  open();
  EXPECT_EQ(screen->panel().window(), nullptr);
  screen->panel().toggle();
  run();
  ASSERT_NE(screen->panel().window(), nullptr);
  EXPECT_TRUE(screen->panel().isOpen());
  EXPECT_TRUE(screen->bottomBar()->attachChip()->isActive());
  EXPECT_EQ(rowTitles(), (QStringList{QStringLiteral("A.png"), QStringLiteral("Meeting")}));

  // Hides the panel for the length of the pulse without closing it, and the mark names the entry
  // being pointed out. Both end together after kPulseMs, with 50 ms added here as a margin.
  screen->attachments().locate(QStringLiteral("rec-m"), 3);
  EXPECT_TRUE(screen->panel().hidden());
  ASSERT_TRUE(screen->attachments().pulseMark());
  EXPECT_EQ(screen->attachments().pulseMark()->first, QStringLiteral("rec-m"));
  run(NoteAttachments::kPulseMs + 50);
  EXPECT_FALSE(screen->panel().hidden());
  EXPECT_FALSE(screen->attachments().pulseMark());

  screen->panel().toggle();
  run();
  EXPECT_FALSE(screen->panel().isOpen());
  EXPECT_EQ(screen->panel().window(), nullptr);
  EXPECT_FALSE(screen->bottomBar()->attachChip()->isActive());
}

TEST_F(NoteScreenPartsTest, ARecordingRenamedOrStoredKeepsItsLineAndIsWritten) {
  writeNoteWithImageAndRecording();
  open();
  screen->recordings().rename(QStringLiteral("rec-m"), QStringLiteral("Standup"));
  run();
  ASSERT_EQ(screen->lines().recordings.size(), 1);
  EXPECT_EQ(screen->lines().recordings[0].title, QStringLiteral("Standup"));
  // On an empty list value(0) gives a default entry instead of reading out of range, so a missing
  // recording fails the comparison and does not crash.
  EXPECT_EQ(SketchRecordings::parseList(qen::noteRecordings(kPartsId)).items.value(0).title,
            QStringLiteral("Standup"));

  // A copy, so the screen's own entry stays as it was until store() is called.
  SketchRecording changed = screen->lines().recordings[0];
  changed.dur = 2500;
  changed.line = 0;  // the player bar's copy; the note's line stays
  screen->recordings().store(changed, false);
  run();
  const SketchRecording stored = SketchRecordings::parseList(qen::noteRecordings(kPartsId)).items.value(0);
  EXPECT_EQ(stored.dur, 2500);
  EXPECT_EQ(stored.line, 3);
  EXPECT_FALSE(screen->recordings().recording());
}

TEST_F(NoteScreenPartsTest, TheConversionKeepsWhatTheNoteWasConvertedFromAndFollowsNothingWhileItIsANote) {
  writeNote(kPartsId, QStringLiteral("Text"));
  // open() passes just the id, so the screen is built here with full arguments. It is assigned to
  // the fixture's pointer so that close() can delete it.
  DocScreenArgs args;
  args.doc = {kPartsId, doc_kinds::kNote, QStringLiteral("Groceries")};
  // The same document id under another kind: a conversion changes what the document is, not its
  // id.
  args.convertedFrom = DocSummary{kPartsId, doc_kinds::kTaskList, QStringLiteral("Groceries")};
  screen = new NoteScreen(args, host);
  screen->setGeometry(QRect(QPoint(0, 0), window->widget()->size()));
  screen->show();
  run();
  ASSERT_TRUE(screen->conversion().convertedFrom());
  EXPECT_EQ(screen->conversion().convertedFrom()->kind, doc_kinds::kTaskList);
  EXPECT_FALSE(screen->conversion().follow());
  EXPECT_FALSE(screen->conversion().replaced());
  close();
}

// A finger or a pen dragged up a long note scrolls it, leaves the caret and the selection where they were
// and gives the body no focus; flung, the body goes on after the release. A press held in place selects the
// word under it.
TEST_F(NoteScreenPartsTest, AFingerOrPenDragScrollsALongNoteAndSelectsNothingWhileAHoldSelectsAWord) {
  QString text;
  // Two hundred lines make the text far taller than the window, so the drags below do not run into
  // its end.
  for (int k = 0; k < 200; ++k) text += QStringLiteral("Line %1 of a long note\n").arg(k);
  struct Row {
    const char* name;
    std::function<ui::test_kit::TestWindow::Pointer()> pointer;
  };
  const Row rows[] = {
      {"a finger", [&] { return window->finger(1); }},
      {"a pen", [&] { return window->stylus(); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    writeNote(kPartsId, text);
    open();
    TextEditor* body = screen->bodyEditor();
    ASSERT_GT(body->maxScrollExtent(), 1000);
    // Takes the focus away first, so the check after the drag shows that the drag did not bring it
    // back.
    screen->editorHandle()->blur();
    run();
    const ui::TextSelection before = screen->controller().value().selection;

    ui::test_kit::TestWindow::Pointer p = row.pointer();
    p.down(QPointF(200, 450));
    // Twenty steps of 10 are 200 pixels, of which the first 18 go to the slop. That leaves 182,
    // and the check allows from 170 to 194.
    for (int i = 0; i < 20; ++i) {
      p.moveBy(QPointF(0, -10));
      env.pump(100);  // slow: no fling
    }
    p.up();
    run(300);
    EXPECT_NEAR(body->scrollOffset(), 200 - 18, 12) << "the text followed the finger past the slop";
    EXPECT_EQ(screen->controller().value().selection, before) << "nothing selected, the caret not moved";
    EXPECT_FALSE(body->fieldHasFocus());

    const double still = body->scrollOffset();
    p.down(QPointF(200, 450));
    // Six steps of 30 in 16 ms frames cover 180 pixels in under 100 ms, fast enough for a fling,
    // where the first drag took 100 ms for every 10 pixels.
    for (int i = 0; i < 6; ++i) {
      p.moveBy(QPointF(0, -30));
      env.pump(16);
    }
    p.up();
    // Read before any further pump, so it separates the distance dragged from the distance flung.
    const double released = body->scrollOffset();
    run(1000);
    EXPECT_GT(released, still + 100);
    EXPECT_GT(body->scrollOffset(), released + 100) << "a fling goes on after the release";
    EXPECT_EQ(screen->controller().value().selection, before);

    p.down(QPointF(60, 300));
    // Holds still for 50 ms longer than the long press needs, so the word is selected before the
    // release.
    env.pump(ui::gesture_settings::kLongPressTimeoutMs + 50);
    p.up();
    run();
    const ui::TextSelection held = screen->controller().value().selection;
    ASSERT_LT(held.start(), held.end()) << "a word selected";
    const QString word = text.mid(held.start(), held.end() - held.start());
    // Positions before the start and past the end of the text count as gaps, so a word at either
    // edge passes too. A gap on both sides and no space inside mean exactly one whole word was
    // selected.
    const auto isGap = [&](int at) { return at < 0 || at >= text.size() || text[at].isSpace(); };
    EXPECT_TRUE(isGap(held.start() - 1) && isGap(held.end()) && !word.contains(u' ')) << word.toStdString();
    EXPECT_TRUE(body->fieldHasFocus());
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr) << "the hold's release opens the menu a right click does";
    // Closed before the next row, whose press would otherwise meet an open popup.
    menu->close();
    run();
    // Deletes the screen so that the next device starts on a new one, unscrolled and without a
    // selection.
    close();
  }
}

}  // namespace
