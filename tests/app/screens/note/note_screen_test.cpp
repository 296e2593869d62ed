// The note screen on the real repository and core: typing is written once
// per pause and on close, steady typing reaches the disk while it goes on, close and reopen keeps text and
// styles, a change from elsewhere while typing keeps both edits and the caret, a view-only note is never
// written, find steps and toasts, and the list buttons and text styles of the bottom bar.
#include <QAbstractTextDocumentLayout>
#include <QHash>
#include <QPaintEvent>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>
#include <QWindow>
#include <algorithm>
#include <memory>

#include "editor/body_layout.h"
#include "kit/glass.h"
#include "note_screen_fixture.h"
#include "screens/note/note_screen.h"
#include "screens/panes/doc_header.h"
#include "screens/panes/hscroll_hint.h"
#include "steady_typing.h"
#include "ui/test_kit/ui_test_kit.h"
#include "ui/toast.h"
#include "ui/uncovered_scroll.h"

namespace {

const QString kId = QStringLiteral("1700000000000001");

class NoteScreenTest : public NoteScreenFixture {
 protected:
  NoteScreenTest() : NoteScreenFixture(kId) {
    start();
    messenger = new AppScaffoldMessenger;
    host = new QWidget;
    messenger->setChild(host);
    window = std::make_unique<ui::test_kit::TestWindow>(QSize(420, 520), messenger);
  }
  ~NoteScreenTest() override {
    window.reset();
    Repo::resetForTests();
  }

  void clickBody() {
    window->click(centreOf(screen->bodyEditor()));
    run();
  }
  void moveCaret(int offset) {
    screen->controller().setSelection(ui::TextSelection::collapsed(offset));
    run();
  }
  void press(const QString& tooltip) {
    FormatToolButton* b = screen->bottomBar()->toolbar()->control(tooltip);
    ASSERT_NE(b, nullptr) << tooltip.toStdString();
    // The strip has grown to its full width, and scrolls sideways to a control beyond the window's edge.
    run(NoteBottomBar::kResizeMs + 50);
    screen->bottomBar()->strip()->scrollView()->jumpTo(b->x());
    run();
    window->click(centreOf(b));
    run(FormatToolbar::kPanelMs + 20);
  }
  // What a remote apply does: the stored body changes, and the repository tells the screens.
  void remoteEdit(const QString& text) {
    qen::noteSetText(kId, text, repo::nowMs());
    Repo::_notifyDocUpdates({kId});
    run();
  }
  static QString stored() { return qen::noteText(kId); }
  static QString storedStyles() { return qen::noteProp(kId, QStringLiteral("styles")); }
};

// What a note's one paragraph was laid out into, in the slices laid out so far: its lines, those wider
// than the view, and those that start inside a word; and whether its last slice is laid out.
struct LaidParagraph {
  int lines = 0;
  int overflowing = 0;
  int startingInAWord = 0;
  int slices = 0;
  int sliceCount = 0;
  bool endLaid = false;
};

LaidParagraph laidOut(QTextEdit* field) {
  field->document()->documentLayout()->documentSize();
  const QString text = field->document()->begin().text();
  LaidParagraph laid;
  ui::SlicedParagraph* slices =
      static_cast<const BodyLayout*>(field->document()->documentLayout())->slicesOf(0);
  if (!slices) return laid;
  laid.sliceCount = slices->sliceCount();
  for (int s = 0; s < slices->sliceCount(); ++s) {
    if (!slices->isLaidOut(s)) continue;
    ++laid.slices;
    laid.endLaid = s == slices->sliceCount() - 1;
    const QTextLayout& lines = slices->layOut(s);
    for (int k = 0; k < lines.lineCount(); ++k) {
      const QTextLine line = lines.lineAt(k);
      const int start = slices->sliceStart(s) + line.textStart();
      ++laid.lines;
      if (line.naturalTextWidth() > field->viewport()->width()) ++laid.overflowing;
      if (start > 0 && !text[start - 1].isSpace()) ++laid.startingInAWord;
    }
  }
  return laid;
}

TEST_F(NoteScreenTest, ALineOf200000CharactersOpensWrappedWithinTheViewAndKeptWhole) {
  const QString unbroken = ui::test_kit::unbrokenText(200'000);
  const QString words = ui::test_kit::wordsText(200'000);
  const struct {
    const char* name;
    QString text;
    // Only a paragraph that has no word boundaries to break at is broken inside its words.
    QTextOption::WrapMode mode;
  } cases[] = {
      {"one unbroken line", unbroken, QTextOption::WrapAnywhere},
      {"one line of words", words, QTextOption::WrapAtWordBoundaryOrAnywhere},
  };
  for (const auto& c : cases) {
    writeNote(kId, c.text);
    open();
    ASSERT_TRUE(screen->isLoaded()) << c.name;
    QTextEdit* field = screen->bodyEditor()->field();
    // Laid out in the mode whose cost stays linear in the line's length.
    EXPECT_EQ(field->document()->defaultTextOption().wrapMode(), c.mode) << c.name;
    EXPECT_EQ(screen->controller().text(), c.text) << c.name;
    EXPECT_EQ(field->toPlainText(), c.text) << c.name;
    // Only the top of the paragraph is laid out at the opening; the rest a few slices a frame after it.
    const LaidParagraph opened = laidOut(field);
    EXPECT_GT(opened.lines, 0) << c.name;
    EXPECT_LT(opened.slices, opened.sliceCount / 4) << c.name;
    EXPECT_FALSE(opened.endLaid) << c.name;
    static_cast<const BodyLayout*>(field->document()->documentLayout())->layOutPosition(int(c.text.size()));
    const LaidParagraph laid = laidOut(field);
    EXPECT_TRUE(laid.endLaid) << c.name;
    EXPECT_GT(laid.lines, opened.lines) << c.name;
    EXPECT_LT(laid.slices, laid.sliceCount / 2) << c.name << ": the middle is not laid out to reach the end";
    EXPECT_EQ(laid.overflowing, 0) << c.name;
    if (c.mode == QTextOption::WrapAnywhere)
      EXPECT_EQ(laid.startingInAWord, laid.lines - 1) << c.name;
    else
      EXPECT_EQ(laid.startingInAWord, 0) << c.name;
    close();
    EXPECT_EQ(stored(), c.text) << c.name << ": opening and closing change nothing";
  }
}

TEST_F(NoteScreenTest, TypingIsWrittenOncePerPauseAndCloseAndReopenKeepEverything) {
  writeNote(kId, QString());
  open();
  ASSERT_TRUE(screen->isLoaded());
  // An empty note takes the keyboard.
  EXPECT_TRUE(screen->editorHandle()->hasFocus());
  window->type(QStringLiteral("hello world"));
  run(300);
  EXPECT_EQ(stored(), QString());
  EXPECT_TRUE(screen->savePending());
  run(150);
  EXPECT_EQ(stored(), QStringLiteral("Hello world"));  // sentence case of the body
  EXPECT_FALSE(screen->savePending());

  screen->controller().setSelection({6, 11});
  run();
  press(QStringLiteral("Bold"));
  run(450);
  EXPECT_EQ(storedStyles(), QStringLiteral(R"([{"s":6,"e":11,"b":1}])"));

  moveCaret(11);
  window->type(QStringLiteral("!"));
  run(100);
  close();  // 100 ms after the keystroke: the close writes it
  EXPECT_EQ(stored(), QStringLiteral("Hello world!"));
  EXPECT_EQ(storedStyles(), QStringLiteral(R"([{"s":6,"e":12,"b":1}])"));

  run(700);  // the repository's own local save
  restart();
  open();
  EXPECT_EQ(screen->controller().text(), QStringLiteral("Hello world!"));
  EXPECT_EQ(StyleSpan::encodeList(screen->controller().spans), QStringLiteral(R"([{"s":6,"e":12,"b":1}])"));
  // A note with text does not take the keyboard on opening.
  EXPECT_FALSE(screen->editorHandle()->hasFocus());
}

// A key every 200 ms never lets the screen's own 400 ms pause end: the local
// save takes the typing along, so the disk lags it by at most 900 ms.
TEST_F(NoteScreenTest, SteadyTypingIsOnDiskWithinASecondWhileItGoesOn) {
  writeNote(kId, QString());
  open();
  ASSERT_TRUE(screen->isLoaded());
  int copies = 0;
  const auto textOnDisk = [&copies] {
    const std::optional<QByteArray> bytes = storedState(kId);
    if (!bytes) return QString();
    const QString copy = QStringLiteral("disk-copy-%1").arg(++copies);
    qen::docImport(copy, *bytes);
    return qen::noteText(copy);
  };
  SteadyTyping typing;
  QStringList typed;  // the body after each key
  for (int key = 0; key < 15; ++key) {
    window->type(QStringLiteral("abcdefghijklmnopqrstuvwxyz").mid(key, 1));
    typing.keyTyped();
    typed << screen->controller().text();
    run(200);
    const int owed = typing.keysOwed();
    if (owed == 0) continue;
    const QString disk = textOnDisk();
    EXPECT_TRUE(typed.back().startsWith(disk)) << disk.toStdString();
    EXPECT_GE(disk.size(), typed[owed - 1].size())
        << "key " << key << ": the disk holds " << disk.toStdString();
  }
  EXPECT_GT(copies, 8);
}

TEST_F(NoteScreenTest, ARemoteChangeWhileTypingKeepsBothEditsTheSpansAndTheCaret) {
  writeNote(kId, QStringLiteral("hello world"));
  qen::noteSetProp(kId, QStringLiteral("styles"), QStringLiteral(R"([{"s":6,"e":11,"b":1}])"), repo::nowMs());
  open();
  clickBody();
  moveCaret(11);
  window->type(QStringLiteral("!"));
  run();
  ASSERT_TRUE(screen->savePending());
  remoteEdit(QStringLiteral("dear hello world"));
  EXPECT_EQ(screen->controller().text(), QStringLiteral("dear hello world!"));
  EXPECT_EQ(screen->bodyEditor()->field()->toPlainText(), QStringLiteral("dear hello world!"));
  EXPECT_EQ(stored(), QStringLiteral("dear hello world!"));
  EXPECT_EQ(screen->controller().value().selection, ui::TextSelection::collapsed(17));
  EXPECT_EQ(screen->bodyEditor()->field()->textCursor().position(), 17);
  EXPECT_TRUE(screen->editorHandle()->hasFocus());
  EXPECT_EQ(StyleSpan::encodeList(screen->controller().spans), QStringLiteral(R"([{"s":11,"e":17,"b":1}])"));
  // Typing goes on where the caret was.
  window->type(QStringLiteral("?"));
  run(450);
  EXPECT_EQ(stored(), QStringLiteral("dear hello world!?"));
}

// Typing at the start, inside a bold run and a match, and at the end of a note under find: the marks are
// those of a search of the text now and reach the editor's lines, and the run keeps its letters.
TEST_F(NoteScreenTest, FindMarksAndSpansFollowTypingAtTheStartMiddleAndEnd) {
  writeNote(kId, QStringLiteral("cat one\ncat two\nthree cat"));
  qen::noteSetProp(kId, QStringLiteral("styles"), QStringLiteral(R"([{"s":4,"e":11,"b":1}])"), repo::nowMs());
  open();
  clickBody();
  screen->search().onSearchChanged(QStringLiteral("cat"));
  const struct {
    const char* where;
    int at;  // -1: the end
    const char* typed;
    const char* text;
    const char* spans;
  } edits[] = {
      {"start", 0, "x", "Xcat one\ncat two\nthree cat", R"([{"s":5,"e":12,"b":1}])"},
      {"inside the run and a match", 10, "x", "Xcat one\ncxat two\nthree cat", R"([{"s":5,"e":13,"b":1}])"},
      {"end", -1, " cat", "Xcat one\ncxat two\nthree cat cat", R"([{"s":5,"e":13,"b":1}])"},
  };
  QTextDocument* document = screen->bodyEditor()->field()->document();
  for (const auto& edit : edits) {
    SCOPED_TRACE(edit.where);
    moveCaret(edit.at < 0 ? int(screen->controller().text().size()) : edit.at);
    window->type(QString::fromUtf8(edit.typed));
    run();
    const QString& text = screen->controller().text();
    EXPECT_EQ(text, QString::fromUtf8(edit.text));
    EXPECT_EQ(StyleSpan::encodeList(screen->controller().spans), QString::fromUtf8(edit.spans));
    const std::vector<styled_text::FindRange> matches = styled_text::findMatchRanges(text, u"cat");
    EXPECT_EQ(screen->controller().findRanges(), matches);
    for (const styled_text::FindRange& match : matches) {
      const QTextBlock block = document->findBlock(match.start);
      const bool marked = std::ranges::any_of(block.layout()->formats(), [&](const auto& range) {
        return range.start == match.start - block.position() &&
               range.format.hasProperty(QTextFormat::BackgroundBrush);
      });
      EXPECT_TRUE(marked) << "the match at " << match.start;
    }
  }
}

TEST_F(NoteScreenTest, ARemoteChangeWithoutFocusReloadsTextAndSpans) {
  writeNote(kId, QStringLiteral("one two"));
  open();
  ASSERT_FALSE(screen->editorHandle()->hasFocus());
  qen::noteSetProp(kId, QStringLiteral("styles"), QStringLiteral(R"([{"s":0,"e":3,"i":1}])"), repo::nowMs());
  remoteEdit(QStringLiteral("one two three"));
  EXPECT_EQ(screen->controller().text(), QStringLiteral("one two three"));
  EXPECT_EQ(StyleSpan::encodeList(screen->controller().spans), QStringLiteral(R"([{"s":0,"e":3,"i":1}])"));
  // An update of another document leaves the screen alone.
  qen::createDoc(QStringLiteral("other"), QStringLiteral("note"), repo::nowMs());
  qen::noteSetText(kId, QStringLiteral("changed"), repo::nowMs());
  Repo::_notifyDocUpdates({QStringLiteral("other")});
  run();
  EXPECT_EQ(screen->controller().text(), QStringLiteral("one two three"));
}

TEST_F(NoteScreenTest, AViewOnlyNoteIsNeverWrittenAndHasNoBottomBar) {
  writeNote(kId, QStringLiteral("shared text"));
  services.shares->shares.insert(kId, shareRecord(kId, ShareRole::viewer));
  open();
  EXPECT_EQ(screen->bottomBar(), nullptr);
  for (const QWidget* w : screen->findChildren<QWidget*>())
    EXPECT_NE(w->toolTip(), QStringLiteral("Note settings")) << "no settings chip either";
  ASSERT_NE(screen->header(), nullptr);
  for (const QWidget* w : screen->header()->findChildren<QWidget*>())
    EXPECT_TRUE(w->toolTip() != "Undo" && w->toolTip() != "Redo") << "no history buttons on a view-only note";
  EXPECT_TRUE(screen->bodyEditor()->field()->isReadOnly());
  clickBody();
  window->type(QStringLiteral("x"));
  screen->tools().prefixLine(QStringLiteral("- "));
  run(500);
  EXPECT_EQ(stored(), QStringLiteral("shared text"));
  EXPECT_FALSE(screen->savePending());
  close();
  EXPECT_EQ(stored(), QStringLiteral("shared text"));
  EXPECT_EQ(storedStyles(), QString());
}

TEST_F(NoteScreenTest, FindStepsThroughMatchesWrapsAndToastsWhenNothingMatches) {
  writeNote(kId, QStringLiteral("cat and Cat\nand CAT"));
  open();
  screen->search().findNext(QStringLiteral("cat"));
  EXPECT_EQ(screen->search().currentMatch(), 0);
  EXPECT_EQ(screen->controller().findCurrent(), 0);
  EXPECT_EQ(screen->controller().findRanges().size(), 3u);
  screen->search().findNext(QStringLiteral("cat"));
  screen->search().findNext(QStringLiteral("cat"));
  screen->search().findNext(QStringLiteral("cat"));
  EXPECT_EQ(screen->search().currentMatch(), 0);    // wrapped
  screen->search().findPrev(QStringLiteral("ca"));  // a new query starts from the last
  EXPECT_EQ(screen->search().currentMatch(), 2);
  // An edit that leaves fewer matches than the current index moves to the first.
  clickBody();
  screen->controller().setValue({QStringLiteral("cat and Cat\nand "), ui::TextSelection::collapsed(16), {}});
  screen->search().onSearchChanged(QStringLiteral("ca"));
  screen->search().findPrev(QStringLiteral("ca"));
  EXPECT_EQ(screen->search().currentMatch(), 1);
  window->type(QStringLiteral("x"));  // typing refreshes the marks through the save
  EXPECT_EQ(screen->search().currentMatch(), 1);

  screen->search().findNext(QStringLiteral("dog"));
  run();
  EXPECT_EQ(screen->search().currentMatch(), -1);
  EXPECT_TRUE(screen->controller().findRanges().empty());
  ASSERT_NE(messenger->current(), nullptr);
  EXPECT_EQ(messenger->current()->content.text, QStringLiteral("\"dog\" not found in this note"));
  EXPECT_FALSE(messenger->current()->persists());
}

TEST_F(NoteScreenTest, ListButtonsPrefixTheCaretsLineAndTextStylesSizeTheLine) {
  writeNote(kId, QStringLiteral("first\nsecond line"));
  open();
  clickBody();
  ASSERT_TRUE(screen->tools().open());  // the body's focus opened the text tools
  moveCaret(9);
  press(QStringLiteral("Numbered list"));
  EXPECT_EQ(screen->controller().text(), QStringLiteral("first\n1. second line"));
  EXPECT_EQ(screen->controller().value().selection, ui::TextSelection::collapsed(12));
  press(QStringLiteral("Numbered list"));
  EXPECT_EQ(screen->controller().text(), QStringLiteral("first\n1. 1. second line"));
  screen->controller().setSelection({2, 8});  // across two lines: the start's line only
  run();
  press(QStringLiteral("Bulleted list"));
  EXPECT_EQ(screen->controller().text(), QStringLiteral("- first\n1. 1. second line"));
  EXPECT_EQ(screen->controller().value().selection, ui::TextSelection::collapsed(4));

  press(QStringLiteral("Text style"));
  press(QStringLiteral("Heading"));
  EXPECT_EQ(StyleSpan::encodeList(screen->controller().spans), QStringLiteral(R"([{"s":0,"e":7,"sz":"l"}])"));
  EXPECT_TRUE(screen->editorHandle()->hasFocus());
  run(450);
  EXPECT_EQ(stored(), QStringLiteral("- first\n1. 1. second line"));
  EXPECT_EQ(storedStyles(), QStringLiteral(R"([{"s":0,"e":7,"sz":"l"}])"));
  // Undo in the header takes back the editor's last text edit.
  screen->undo();
  EXPECT_EQ(screen->controller().text(), QStringLiteral("first\n1. 1. second line"));
}

}  // namespace

TEST_F(NoteScreenTest, WithTheTextToolsOpenOnANarrowBarTheSettingsChipGivesWayFirst) {
  writeNote(kId, QStringLiteral("text"));
  open();
  ASSERT_NE(screen->bottomBar()->settingsChip(), nullptr);
  struct Case {
    const char* why;
    int width;
    bool toolsOpen;
    bool chipShown;
  };
  const Case cases[] = {
      {"tools closed, narrow", 300, false, true},
      {"tools open, room for both", 420, true, true},
      {"tools open, narrow", 300, true, false},
  };
  for (const Case& c : cases) {
    screen->setGeometry(0, 0, c.width, window->widget()->height());
    screen->tools().setOpen(c.toolsOpen);
    run();
    EXPECT_EQ(screen->bottomBar()->settingsChip()->isVisible(), c.chipShown) << c.why;
    EXPECT_TRUE(screen->bottomBar()->isVisible()) << c.why;
  }
}

namespace {

// The area each widget is asked to paint while it watches, for the window or for a glass's capture of
// what lies behind it.
struct PaintedArea : QObject {
  QHash<const QObject*, qint64> area;
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::Paint)
      for (const QRect& r : static_cast<QPaintEvent*>(e)->region()) area[o] += qint64(r.width()) * r.height();
    return false;
  }
};

// Typing that wraps the last line at the bottom of the view scrolls the body by a line: its pixels move
// where no bar lies over them, so that only the line, the strip that came into view and what the bars
// cover are drawn again, not the screen behind the body; and once the glass has caught up, the window
// shows what a whole drawing of it gives.
TEST_F(NoteScreenTest, ATypedWrapsScrollMovesTheBodysPixelsAndKeepsTheGlassRight) {
  QString text;
  for (int i = 0; i < 60; ++i) text += QStringLiteral("Line %1 of words\n").arg(i);
  writeNote(kId, text + QStringLiteral("The last line"));
  open();
  clickBody();
  window->key(Qt::Key_End, Qt::ControlModifier);
  run(600);
  run();
  QWidget* port = screen->bodyEditor()->field()->viewport();
  ASSERT_FALSE(ui::coversOver(port).isEmpty()) << "the header and the bar lie over the body";
  PaintedArea painted;
  bool scrolled = false;
  for (int k = 0; k < 80 && !scrolled; ++k) {
    const double before = screen->bodyEditor()->scrollOffset();
    painted.area.clear();
    qApp->installEventFilter(&painted);
    window->type(QStringLiteral("w"));
    run();
    qApp->removeEventFilter(&painted);
    scrolled = screen->bodyEditor()->scrollOffset() > before;
  }
  ASSERT_TRUE(scrolled) << "the line wrapped and the body scrolled";
  EXPECT_FALSE(painted.area.contains(screen)) << "the screen behind the body";
  // Drawn whole, the body alone would be its area.
  EXPECT_LT(painted.area.value(port), qint64(port->width()) * port->height() * 2 / 3) << "the body";
  // The glass's catch-up.
  run(100);
  run();
  QWindow* handle = window->handle();
  const QImage shown =
      handle->screen()->grabWindow(handle->winId()).toImage().convertToFormat(QImage::Format_RGB32);
  const QImage whole = window->widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(shown.size(), whole.size());
  int differing = 0;
  for (int y = 0; y < shown.height(); ++y)
    for (int x = 0; x < shown.width(); ++x) differing += shown.pixel(x, y) != whole.pixel(x, y) ? 1 : 0;
  EXPECT_EQ(differing, 0);
}

}  // namespace
