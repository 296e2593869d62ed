// A long note on the real repository and core: it opens at its top with only
// what is shown laid out, the rest following a slice a frame to the scroll
// range Qt's own layout gives the text; find reaches a match in the part not
// laid out yet; and the end, reached from the keyboard at once, takes an edit
// that is saved whole. In one line too long for a frame the caret, selections,
// Up and Down with their column and the selection handles hold past what is
// laid out.
#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "editor/body_layout.h"
#include "editor/text_editor.h"
#include "kit/clipped_handles.h"
#include "note_screen_fixture.h"
#include "screens/note/note_screen.h"
#include "ui/test_kit/ui_test_kit.h"
#include "ui/toast.h"

namespace {

const QString kLongId = QStringLiteral("1700000000000071");

// Numbered paragraphs of one to five rows up to the size, so that rows are not guessed from lengths
// alone; the word "needle" on the second to last line.
QString longText(int kb) {
  const QString words = QStringLiteral("with words enough to fill some of a row here, ");
  QString text;
  for (int k = 0; text.size() < kb * 1024; ++k)
    text += QStringLiteral("Line %1 of the long note, ").arg(k) + words.repeated(k % 7) + u'\n';
  return text + QStringLiteral("the needle is here\nlast line");
}

class NoteLongTextTest : public NoteScreenFixture {
 protected:
  NoteLongTextTest() : NoteScreenFixture(kLongId, 2) {
    start();
    messenger = new AppScaffoldMessenger;
    host = new QWidget;
    messenger->setChild(host);
    window = std::make_unique<ui::test_kit::TestWindow>(QSize(420, 520), messenger);
  }
  ~NoteLongTextTest() override {
    window.reset();
    Repo::resetForTests();
  }

  QTextEdit* field() const { return screen->bodyEditor()->field(); }
  const BodyLayout* layout() const {
    return dynamic_cast<const BodyLayout*>(field()->document()->documentLayout());
  }
  // The same text and page laid out by Qt's own document layout.
  std::unique_ptr<QTextDocument> qtLaidOut() const {
    std::unique_ptr<QTextDocument> copy(field()->document()->clone());
    copy->setPageSize(field()->document()->pageSize());
    return copy;
  }
  void untilLaidOut() {
    for (int k = 0; k < 5000 && !layout()->isComplete(); ++k) env.pump(16);
    ASSERT_TRUE(layout()->isComplete());
    run();
  }
  // Where the offset's line stands in the view.
  double inView(int offset) const {
    return *screen->editorHandle()->topOfOffset(offset) - screen->bodyEditor()->scrollOffset();
  }
};

TEST_F(NoteLongTextTest, ANoteOpensAtItsTopAndTheRestIsLaidOutToQtsScrollRange) {
  writeNote(kLongId, longText(300));
  open();
  ASSERT_NE(layout(), nullptr);
  EXPECT_EQ(screen->bodyEditor()->scrollOffset(), 0);
  EXPECT_EQ(field()->textCursor().position(), 0);
  EXPECT_LT(screen->controller().value().selection.start(), 0) << "the loaded note has no selection";
  EXPECT_LT(layout()->laidOutBlocks(), field()->document()->blockCount() / 4) << "only the top is laid out";
  untilLaidOut();
  const std::unique_ptr<QTextDocument> qt = qtLaidOut();
  const double height = qt->documentLayout()->documentSize().height();
  EXPECT_EQ(field()->document()->documentLayout()->documentSize().height(), height);
  EXPECT_NEAR(field()->verticalScrollBar()->maximum(), height - field()->viewport()->height(), 1);
  EXPECT_EQ(screen->bodyEditor()->scrollOffset(), 0) << "the slices never moved the view";
}

TEST_F(NoteLongTextTest, FindRevealsAMatchInTheTextNotLaidOutYet) {
  const QString text = longText(300);
  writeNote(kLongId, text);
  open();
  ASSERT_FALSE(layout()->isComplete());
  screen->search().findNext(QStringLiteral("needle"));
  ASSERT_EQ(screen->search().matches().size(), 1u);
  const int match = screen->search().matches().front().start;
  EXPECT_EQ(match, text.indexOf(QStringLiteral("needle")));
  // The scroll aims at the place Qt's own layout gives that line, before the slices have reached it.
  const std::unique_ptr<QTextDocument> qt = qtLaidOut();
  const QTextBlock block = qt->findBlock(match);
  EXPECT_EQ(*screen->editorHandle()->topOfOffset(block.position()),
            qt->documentLayout()->blockBoundingRect(block).top());
  for (int k = 0; k < 30; ++k) run(16);
  const double y = inView(match);
  EXPECT_GE(y, 0);
  EXPECT_LT(y, field()->viewport()->height());
}

TEST_F(NoteLongTextTest, AnEditAtTheEndOfAOneMegabyteNoteIsShownAndSavedWhole) {
  const QString text = longText(1024);
  writeNote(kLongId, text);
  open();
  window->click(centreOf(screen->bodyEditor()));
  run();
  window->key(Qt::Key_End, Qt::ControlModifier);
  run();
  window->type(QStringLiteral("!"));
  run();
  EXPECT_EQ(screen->controller().text(), text + u'!');
  // The caret's line in view, at the bottom of the text.
  const double y = inView(int(text.size()));
  EXPECT_GE(y, 0);
  EXPECT_LT(y, field()->viewport()->height());
  run(NoteBodyWrites::kDelayMs + 50);
  EXPECT_EQ(qen::noteText(kLongId), text + u'!');
}

TEST_F(NoteLongTextTest, ALineTooLongForAFrameTakesTheCaretSelectionEditsAndFindPastWhatIsLaidOut) {
  const QString text =
      ui::test_kit::unbrokenText(120'000) + QStringLiteral("needle") + ui::test_kit::unbrokenText(80'000);
  writeNote(kLongId, text);
  open();
  ui::SlicedParagraph* slices = layout()->slicesOf(0);
  ASSERT_TRUE(slices);
  int laidAtOpening = 0;
  for (int k = 0; k < slices->sliceCount(); ++k)
    if (slices->isLaidOut(k)) laidAtOpening += slices->layOut(k).lineCount();
  ASSERT_GT(laidAtOpening, 0);
  ASSERT_FALSE(slices->isLaidOut(slices->sliceCount() / 2)) << "only the top is laid out";

  // Down from the first line walks line starts, past the slices the opening laid out.
  window->click(centreOf(screen->bodyEditor()));
  run();
  window->key(Qt::Key_Home, Qt::ControlModifier);
  run();
  const int downs = 2 * laidAtOpening;
  std::vector<int> reached;
  for (int k = 1; k <= downs; ++k) {
    window->key(Qt::Key_Down);
    reached.push_back(field()->textCursor().position());
  }
  // The line starts of the slices, in order.
  std::vector<int> starts;
  for (int k = 0; k < slices->sliceCount() && int(starts.size()) <= downs + 3; ++k) {
    const QTextLayout& lines = slices->layOut(k);
    for (int l = 0; l < lines.lineCount(); ++l)
      starts.push_back(slices->sliceStart(k) + lines.lineAt(l).textStart());
  }
  ASSERT_GT(int(starts.size()), downs + 3);
  for (int k = 1; k <= downs; ++k) ASSERT_EQ(reached[size_t(k - 1)], starts[size_t(k)]) << "down " << k;
  run();
  const ui::TextSelection caret = screen->controller().value().selection;
  EXPECT_EQ(caret.base, starts[size_t(downs)]);
  EXPECT_EQ(caret.extent, caret.base);
  const double y = inView(starts[size_t(downs)]);
  EXPECT_GE(y, 0);
  EXPECT_LT(y, field()->viewport()->height());
  // A selection down three lines, its end past what was laid out before it.
  for (int k = 0; k < 3; ++k) window->key(Qt::Key_Down, Qt::ShiftModifier);
  run();
  const ui::TextSelection selected = screen->controller().value().selection;
  EXPECT_EQ(selected.base, starts[size_t(downs)]);
  EXPECT_EQ(selected.extent, starts[size_t(downs + 3)]);
  // Typed over, the text is the line with the selection replaced.
  window->type(QStringLiteral("!"));
  run();
  QString edited = text;
  edited.replace(selected.base, selected.extent - selected.base, QStringLiteral("!"));
  EXPECT_EQ(screen->controller().text(), edited);

  // Find lands on a match two thirds down the line, its line shown.
  screen->search().findNext(QStringLiteral("needle"));
  ASSERT_EQ(screen->search().matches().size(), 1u);
  const int match = screen->search().matches().front().start;
  EXPECT_EQ(match, edited.indexOf(QStringLiteral("needle")));
  for (int k = 0; k < 30; ++k) run(16);
  const double shown = inView(match);
  EXPECT_GE(shown, 0);
  EXPECT_LT(shown, field()->viewport()->height());
  // The caret stands on the match's line of its slice.
  const int slice = slices->sliceOf(match);
  const QTextLine line = slices->layOut(slice).lineForTextPosition(match - slices->sliceStart(slice));
  EXPECT_EQ(layout()->caretRect(match)->top(),
            layout()->caretRect(slices->sliceStart(slice) + line.textStart())->top());
  run(NoteBodyWrites::kDelayMs + 50);
  EXPECT_EQ(qen::noteText(kLongId), edited);
}

// Ctrl+End reaches the end of one 200,000-character line without laying out its middle; Home and End keep
// to its last line, and a letter typed there is shown and saved.
TEST_F(NoteLongTextTest, CtrlEndInALineTooLongForAFrameShowsItsEndAndALetterTypedThereIsSaved) {
  const QString text = ui::test_kit::unbrokenText(200'000);
  const int end = int(text.size());
  writeNote(kLongId, text);
  open();
  window->click(centreOf(screen->bodyEditor()));
  run();
  window->key(Qt::Key_End, Qt::ControlModifier);
  run();
  ASSERT_EQ(field()->textCursor().position(), end);
  const auto expectShown = [&](int offset, const std::string& when) {
    const double y = inView(offset);
    EXPECT_GE(y, 0) << when;
    EXPECT_LT(y, field()->viewport()->height()) << when;
  };
  expectShown(end, "after Ctrl+End");
  ui::SlicedParagraph* slices = layout()->slicesOf(0);
  ASSERT_TRUE(slices);
  EXPECT_FALSE(slices->isLaidOut(slices->sliceCount() / 2)) << "the middle is not laid out to reach the end";
  // Past the top laid out at the opening, only the slices in view are laid out.
  const double blockTop = inView(0);
  for (int k = slices->sliceCount() / 2; k < slices->sliceCount(); ++k) {
    if (!slices->isLaidOut(k)) continue;
    const double top = blockTop + slices->sliceTop(k);
    const double bottom = blockTop + slices->sliceTop(k + 1);
    EXPECT_TRUE(bottom > 0 && top < field()->viewport()->height()) << "slice " << k << " at " << top;
  }

  const int last = slices->sliceCount() - 1;
  const QTextLayout& lines = slices->layOut(last);
  window->key(Qt::Key_Home);
  EXPECT_EQ(field()->textCursor().position(),
            slices->sliceStart(last) + lines.lineAt(lines.lineCount() - 1).textStart());
  window->key(Qt::Key_End);
  EXPECT_EQ(field()->textCursor().position(), end);

  window->type(QStringLiteral("!"));
  run();
  EXPECT_EQ(screen->controller().text(), text + u'!');
  EXPECT_EQ(field()->textCursor().position(), end + 1);
  expectShown(end + 1, "after the letter");
  run(NoteBodyWrites::kDelayMs + 50);
  EXPECT_EQ(qen::noteText(kLongId), text + u'!');
}

// After the opening, a line too long for a frame is laid out a few slices a frame from the view's top
// down, moving nothing shown, so that Ctrl+End finds its end laid out. From the end reached at once, the
// slices above the view wait until it is scrolled onto them, and the view stays on its text.
TEST_F(NoteLongTextTest, ALineTooLongForAFrameIsLaidOutAheadOfTheViewAndNeverAboveIt) {
  const QString text = ui::test_kit::unbrokenText(200'000);
  const int end = int(text.size());
  writeNote(kLongId, text);
  open();
  ui::SlicedParagraph* slices = layout()->slicesOf(0);
  ASSERT_TRUE(slices);
  const auto laidSlices = [&] {
    int laid = 0;
    for (int k = 0; k < slices->sliceCount(); ++k) laid += slices->isLaidOut(k) ? 1 : 0;
    return laid;
  };
  ASSERT_LT(laidSlices(), slices->sliceCount() / 4);
  const int shownFirst = field()->cursorForPosition(QPoint(40, 4)).position();
  for (int k = 0; k < 400 && laidSlices() < slices->sliceCount(); ++k) run(16);
  ASSERT_EQ(laidSlices(), slices->sliceCount()) << "the rest is laid out after the opening";
  EXPECT_EQ(screen->bodyEditor()->scrollOffset(), 0);
  EXPECT_EQ(field()->cursorForPosition(QPoint(40, 4)).position(), shownFirst)
      << "the view stayed on its text";
  std::vector<const QTextLayout*> layouts;
  for (int k = 0; k < slices->sliceCount(); ++k) layouts.push_back(&slices->layOut(k));
  window->click(centreOf(screen->bodyEditor()));
  run();
  window->key(Qt::Key_End, Qt::ControlModifier);
  run();
  ASSERT_EQ(field()->textCursor().position(), end);
  EXPECT_GE(inView(end), 0);
  EXPECT_LT(inView(end), field()->viewport()->height());
  for (int k = 0; k < slices->sliceCount(); ++k)
    ASSERT_EQ(&slices->layOut(k), layouts[size_t(k)]) << "Ctrl+End laid slice " << k << " out again";

  close();
  open();
  slices = layout()->slicesOf(0);
  ASSERT_TRUE(slices);
  window->click(centreOf(screen->bodyEditor()));
  window->key(Qt::Key_End, Qt::ControlModifier);
  run();
  ASSERT_EQ(field()->textCursor().position(), end);
  const double offset = screen->bodyEditor()->scrollOffset();
  const double caret = inView(end);
  const int middle = slices->sliceCount() / 2;
  ASSERT_FALSE(slices->isLaidOut(middle));
  for (int k = 0; k < 100; ++k) run(16);
  EXPECT_FALSE(slices->isLaidOut(middle)) << "a slice above the view waits for the view";
  EXPECT_EQ(screen->bodyEditor()->scrollOffset(), offset);
  EXPECT_EQ(inView(end), caret);
}

// Up and Down keep the caret's column into a line too long for a frame, through its slices and out of it,
// as they do between ordinary paragraphs; back up again they reach the place they started from.
TEST_F(NoteLongTextTest, UpAndDownKeepTheCaretsColumnIntoThroughAndOutOfALineTooLongForAFrame) {
  const QString before = QStringLiteral("A short paragraph of words to start from");
  const QString after = ui::test_kit::wordsText(160);
  const QString text = before + u'\n' + ui::test_kit::unbrokenText(20'000) + u'\n' + after;
  writeNote(kLongId, text);
  open();
  window->click(centreOf(screen->bodyEditor()));
  run();
  window->key(Qt::Key_Home, Qt::ControlModifier);
  for (int k = 0; k < 12; ++k) window->key(Qt::Key_Right);
  run();
  const int start = field()->textCursor().position();
  ASSERT_EQ(start, 12);
  const auto caretX = [&] { return double(BodyLayout::cursorRect(field(), field()->textCursor()).x()); };
  const double goal = caretX();
  // Half the widest letter: the nearest position to the column lies within it, unless the line ends before.
  const QFontMetricsF metrics(field()->document()->defaultFont());
  double widest = 0;
  for (QChar c = u'a'; c <= u'z'; c = QChar(c.unicode() + 1))
    widest = std::max(widest, metrics.horizontalAdvance(c));
  const auto caretAt = [&](int position) {
    QTextCursor cursor(field()->document());
    cursor.setPosition(position);
    return BodyLayout::cursorRect(field(), cursor);
  };
  // The last position shown on its line: the one after it stands on the next line.
  const auto lastOnLine = [&](int position) {
    return position + 1 >= field()->document()->characterCount() ||
           caretAt(position + 1).top() != caretAt(position).top();
  };
  const auto expectColumn = [&](const std::string& step) {
    const int at = field()->textCursor().position();
    const double x = caretX();
    EXPECT_LE(x, goal + widest / 2) << step;
    if (!lastOnLine(at)) {
      EXPECT_GE(x, goal - widest / 2) << step << " at " << at;
    }
  };
  const int longEnd = int(before.size() + 1 + 20'000);
  std::vector<int> down;
  while (field()->textCursor().position() <= longEnd && down.size() < 2000) {
    window->key(Qt::Key_Down);
    down.push_back(field()->textCursor().position());
    expectColumn("down " + std::to_string(down.size()));
    if (::testing::Test::HasFailure()) return;
  }
  ASSERT_GT(down.front(), int(before.size())) << "the first down enters the long line";
  ASSERT_GT(down.size(), 100u) << "every line of the long one";
  EXPECT_GT(field()->textCursor().position(), longEnd) << "out of it into the paragraph after";
  EXPECT_LT(field()->textCursor().position(), longEnd + 1 + int(after.size()) / 2)
      << "on that one's first line";
  run();
  for (size_t k = down.size(); k > 0; --k) {
    window->key(Qt::Key_Up);
    const int expected = k > 1 ? down[k - 2] : start;
    ASSERT_EQ(field()->textCursor().position(), expected) << "up " << down.size() - k + 1;
  }
  run();
  EXPECT_EQ(screen->controller().value().selection.extent, start);
}

// The selection handles stand where the caret and the selection's ends are drawn in a line too long for a
// frame, far past its top: a finger's tap leaves the caret's handle under the caret, and a selection over
// two lines has its ends' handles on each line.
TEST_F(NoteLongTextTest, SelectionHandlesStandOnTheCaretAndTheEndsDrawnInALineTooLongForAFrame) {
  writeNote(kLongId, ui::test_kit::unbrokenText(200'000));
  open();
  window->click(centreOf(screen->bodyEditor()));
  run();
  window->key(Qt::Key_End, Qt::ControlModifier);
  run();
  ClippedHandles* handles = screen->bodyEditor()->selectionHandles();
  SelectionHandleControls& controls = handles->controls();
  // Where the layout draws the caret at the position, at its line's bottom, in the window.
  const auto drawnAt = [&](int position) {
    const QRectF caret = *layout()->caretRect(position);
    const QPointF scroll(field()->horizontalScrollBar()->value(), field()->verticalScrollBar()->value());
    const QRect inView = caret.translated(-scroll).toAlignedRect();
    return window->widget()->mapFromGlobal(
        field()->viewport()->mapToGlobal(QPointF(inView.left(), inView.bottom() + 1)));
  };
  const auto expectOn = [&](HandleType type, int position) {
    QWidget* drawn = controls.handle(type);
    ASSERT_TRUE(drawn) << int(type);
    const HandleType shown = clipped_handles::shownType(type, handles->flip(type));
    EXPECT_EQ(drawn->pos() + clipped_handles::handleAnchor(shown), drawnAt(position)) << int(type);
  };

  auto finger = window->finger(1);
  const QPointF tap = centreOf(field()->viewport());
  finger.down(tap);
  finger.up();
  run(50);
  const int caret = field()->textCursor().position();
  ASSERT_GT(caret, 150'000) << "the tap lands near the end";
  ASSERT_TRUE(controls.isShown());
  expectOn(HandleType::Collapsed, caret);
  EXPECT_NEAR(drawnAt(caret).y(), tap.y(), 40) << "under the finger";

  QTextCursor selection = field()->textCursor();
  selection.setPosition(caret - 150, QTextCursor::KeepAnchor);
  field()->setTextCursor(selection);
  controls.show();
  run(50);
  expectOn(HandleType::Left, caret - 150);
  expectOn(HandleType::Right, caret);
  EXPECT_LT(drawnAt(caret - 150).y(), drawnAt(caret).y()) << "the start a line or more above";
}

}  // namespace
