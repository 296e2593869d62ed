// The body layout against Qt's own document layout of the same text: the same
// boxes, lines and hits, after an opening and after every kind of edit; and
// an opening that lays out only what is asked for, the rest one slice a frame.
#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <functional>

#include "editor/body_layout.h"
#include "editor/text_editor.h"
#include "ui/frame_scheduler.h"
#include "ui/sliced_paragraph.h"
#include "ui/test_kit/ui_test_kit.h"

namespace {

// Page width of both documents and of the painted images. The hit probes in expectSame derive from
// it too: x 0, 60 and 340.
constexpr qreal kWidth = 360;

// One set of paddings for font and styling in both documents, so a difference in boxes can only
// come from the layouts.
TextEditorConfig bodyConfig() {
  TextEditorConfig c;
  c.sidePadding = 12;
  c.topPadding = 44;
  c.bottomPadding = 30;
  return c;
}

// Every line is exactly length characters plus a newline, so words(30, 40) gives 30 lines of 41
// and, because of the last newline, a 31st empty block. The k * 7 shift makes neighbouring lines
// start differently: word0, word7, word1.
QString words(int lines, int length) {
  QString text;
  for (int k = 0; k < lines; ++k) {
    QString line;
    // Runs past length on purpose and is cut afterwards, possibly inside a word: for 40, seven
    // words make 42 characters and the last one is left as "word".
    for (int w = 0; line.size() < length; ++w) line += QStringLiteral("word%1 ").arg((k * 7 + w) % 13);
    text += line.left(length) + u'\n';
  }
  return text;
}

// One text in two documents: one on the body layout, one on Qt's.
struct Pair {
  QTextDocument body;
  QTextDocument qt;
  // Not owned here: the document owns its layout, so this is valid only as long as body lives.
  BodyLayout* layout = nullptr;

  explicit Pair(const QString& text) {
    for (QTextDocument* doc : {&body, &qt}) {
      doc->setDefaultFont(text_editor::fontOf(bodyConfig()));
      doc->setPlainText(text);
      text_editor::styleDocument(doc, bodyConfig());
    }
    // Installed once text and style are in place, so the layout takes over a filled document. The
    // page size comes after it and goes to both layouts alike; a height of -1 means no page
    // breaks.
    BodyLayout::install(&body);
    layout = static_cast<BodyLayout*>(body.documentLayout());
    body.setPageSize({kWidth, -1});
    qt.setPageSize({kWidth, -1});
  }

  // Paints the body's first 800 px, as a frame at the top of the note would.
  void paintTop() {
    QImage frame(int(kWidth), 800, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&frame);
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = QRectF(0, 0, kWidth, 800);
    body.documentLayout()->draw(&painter, context);
  }

  // The same edit in both.
  template <typename Edit>
  void edit(Edit&& apply) {
    // Both cursors are new and start at position 0. The edit runs twice, so it must set its own
    // position and give the same result each time, with no state carried from the first run to the
    // second.
    QTextCursor a(&body);
    QTextCursor b(&qt);
    apply(a);
    apply(b);
  }

  // Every block's box and lines, the size, and hits on each line's middle and beyond the text.
  void expectSame(const std::string& what) {
    SCOPED_TRACE(what);
    ASSERT_EQ(body.toPlainText(), qt.toPlainText());
    QAbstractTextDocumentLayout* mine = body.documentLayout();
    QAbstractTextDocumentLayout* theirs = qt.documentLayout();
    for (QTextBlock a = body.begin(), b = qt.begin(); a.isValid() && b.isValid();
         a = a.next(), b = b.next()) {
      const QRectF box = mine->blockBoundingRect(a);
      ASSERT_EQ(box, theirs->blockBoundingRect(b)) << "block " << a.blockNumber();
      ASSERT_EQ(a.layout()->lineCount(), b.layout()->lineCount()) << "block " << a.blockNumber();
      // A line laid out keeps its glyphs, or every paint shapes it again.
      if (a.length() <= BodyLayout::kLongBlockChars) {
        ASSERT_TRUE(a.layout()->cacheEnabled()) << "block " << a.blockNumber();
      }
      for (int k = 0; k < a.layout()->lineCount(); ++k) {
        const QTextLine x = a.layout()->lineAt(k);
        const QTextLine y = b.layout()->lineAt(k);
        ASSERT_EQ(x.textStart(), y.textStart());
        ASSERT_EQ(x.position(), y.position()) << "block " << a.blockNumber() << " line " << k;
        const qreal middle = box.top() + x.y() + x.height() / 2;
        for (const qreal at : {0.0, 60.0, kWidth - 20}) {
          ASSERT_EQ(mine->hitTest({at, middle}, Qt::FuzzyHit), theirs->hitTest({at, middle}, Qt::FuzzyHit))
              << "block " << a.blockNumber() << " line " << k << " x " << at;
        }
      }
    }
    EXPECT_TRUE(layout->isComplete());
    EXPECT_EQ(mine->documentSize(), theirs->documentSize());
    const qreal end = theirs->documentSize().height() + 50;
    EXPECT_EQ(mine->hitTest({10, end}, Qt::FuzzyHit), theirs->hitTest({10, end}, Qt::FuzzyHit));
    EXPECT_EQ(mine->hitTest({10, 1}, Qt::FuzzyHit), theirs->hitTest({10, 1}, Qt::FuzzyHit));
  }
};

class BodyLayoutTest : public ::testing::Test {
 protected:
  // Made anew for each test; the slice test pumps its frames through it.
  ui::test_kit::UiEnvironment env;
};

TEST_F(BodyLayoutTest, LaysTextOutAsQtDoes) {
  // The blank-line case makes six blocks, four of them empty. The run of 3000 letters has no word
  // boundary to break at.
  const struct {
    const char* what;
    QString text;
  } cases[] = {
      {"empty", QString()},
      {"short lines", words(30, 40)},
      {"wrapped paragraphs", words(12, 400)},
      {"blank lines between", QStringLiteral("one\n\n\ntwo\n\n")},
      {"right to left",
       QStringLiteral("שלום עולם זה טקסט ארוך מאוד שעובר שורה אחת ועוד אחת ועוד אחת ועוד\nleft")},
      {"tabs", QStringLiteral("a\tb\tc\n\t\tindented")},
      {"an unbroken run", QString(3000, u'x') + u'\n' + words(3, 60)},
  };
  for (const auto& c : cases) {
    Pair pair(c.text);
    pair.expectSame(c.what);
  }
}

TEST_F(BodyLayoutTest, EditsLeaveTheSameLayoutAsQtsOwn) {
  // These run in order on one pair, so each position refers to the text as the earlier edits left
  // it. Reordering them changes what is tested.
  const struct {
    const char* what;
    std::function<void(QTextCursor&)> apply;
  } edits[] = {
      {"a letter mid-line",
       [](QTextCursor& c) {
         // With 71 characters to a line, newline included, 500 is the third column of the eighth
         // line (7 * 71 = 497).
         c.setPosition(500);
         c.insertText(QStringLiteral("a"));
       }},
      {"a line break",
       [](QTextCursor& c) {
         c.setPosition(900);
         c.insertText(QStringLiteral("\n"));
       }},
      {"lines joined",
       [](QTextCursor& c) {
         c.setPosition(1200);
         c.deletePreviousChar();
         c.setPosition(40);
         c.deleteChar();
       }},
      {"a word that wraps its line",
       [](QTextCursor& c) {
         c.setPosition(2000);
         c.insertText(QStringLiteral(" and a long run of words that needs a second line in this width"));
       }},
      {"lines pasted",
       [](QTextCursor& c) {
         c.setPosition(3000);
         c.insertText(words(5, 70));
       }},
      {"a span across lines deleted",
       [](QTextCursor& c) {
         c.setPosition(100);
         c.setPosition(1500, QTextCursor::KeepAnchor);
         c.removeSelectedText();
       }},
      {"a paste longer than a slice",
       [](QTextCursor& c) {
         c.setPosition(200);
         // 200 lines of 76 characters with their newlines, 15,200 characters in a single edit.
         c.insertText(words(200, 75));
       }},
      {"the text at the end",
       [](QTextCursor& c) {
         c.movePosition(QTextCursor::End);
         c.insertText(QStringLiteral("\nlast words"));
       }},
      {"everything replaced",
       [](QTextCursor& c) {
         c.select(QTextCursor::Document);
         c.insertText(words(20, 50));
       }},
  };
  Pair pair(words(120, 70));
  pair.expectSame("opened");
  for (const auto& e : edits) {
    // The comparison before each edit asked for every box, so the edit meets a document that is
    // already laid out in full.
    pair.edit(e.apply);
    pair.expectSame(e.what);
  }
  // Undone in both, back to where it began.
  while (pair.body.isUndoAvailable()) {
    // Only body is asked whether steps remain, so this relies on both documents having had the
    // same edits in the same number of steps.
    pair.body.undo();
    pair.qt.undo();
  }
  pair.expectSame("undone");
}

TEST_F(BodyLayoutTest, AWidthChangeLaysTheTextOutAgain) {
  Pair pair(words(60, 90));
  // Lays everything out at the first width, so the change has to replace finished lines. At the
  // half width of 180, the probe at x 340 falls outside the page.
  pair.expectSame("at first");
  pair.body.setPageSize({kWidth / 2, -1});
  pair.qt.setPageSize({kWidth / 2, -1});
  pair.expectSame("half as wide");
}

TEST_F(BodyLayoutTest, AnOpeningLaysOutWhatIsShownAndTheRestASliceAFrame) {
  Pair pair(words(8000, 79));
  BodyLayout* layout = pair.layout;
  const int blocks = pair.body.blockCount();
  // The first view painted: what it shows, not the text below.
  pair.paintTop();
  // Laid out down to the view's bottom edge, as Qt's layout of the same text places the blocks.
  const int shown = layout->laidOutBlocks();
  const auto topOf = [&](int block) {
    return pair.qt.documentLayout()->blockBoundingRect(pair.qt.findBlockByNumber(block)).top();
  };
  ASSERT_GT(shown, 1);
  EXPECT_LE(topOf(shown - 1), 800);
  EXPECT_GT(topOf(shown), 800);
  // Each frame lays out a slice; the estimate of the rest keeps a scroll range near the whole.
  const double estimated = layout->documentSize().height();
  int frames = 0;
  for (int before = shown; !layout->isComplete() && frames < blocks; ++frames) {
    const quint64 frameCount = ui::FrameScheduler::frameCount();
    env.pump(16);
    const int ran = int(ui::FrameScheduler::frameCount() - frameCount);
    const int now = layout->laidOutBlocks();
    int chars = 0;
    for (QTextBlock b = pair.body.findBlockByNumber(before); b.isValid() && b.blockNumber() < now;
         b = b.next())
      chars += b.length();
    // A slice ends with the block that takes it to its size.
    ASSERT_LT(chars, ran * (BodyLayout::kSliceChars + 80)) << "frame " << frames;
    ASSERT_GT(now, before) << "frame " << frames;
    before = now;
  }
  EXPECT_TRUE(layout->isComplete());
  EXPECT_GT(frames, 10);
  const double exact = pair.qt.documentLayout()->documentSize().height();
  EXPECT_NEAR(estimated, exact, exact * 0.25);
  EXPECT_EQ(layout->documentSize().height(), exact);
}

TEST_F(BodyLayoutTest, ABoxOrHitFarDownLaysOutTheTextAboveItFirst) {
  Pair pair(words(3000, 79));
  const QTextBlock last = pair.body.lastBlock();
  // Only the last box is requested, yet its top depends on every block above, so this single call
  // must complete the layout.
  const QRectF box = pair.body.documentLayout()->blockBoundingRect(last);
  EXPECT_EQ(box, pair.qt.documentLayout()->blockBoundingRect(pair.qt.lastBlock()));
  EXPECT_TRUE(pair.layout->isComplete());
  // A fresh pair, as the first is complete and could not show how far a hit lays out.
  Pair other(words(3000, 79));
  const qreal y = other.qt.documentLayout()->blockBoundingRect(other.qt.findBlockByNumber(2500)).center().y();
  EXPECT_EQ(other.body.documentLayout()->hitTest({30, y}, Qt::FuzzyHit),
            other.qt.documentLayout()->hitTest({30, y}, Qt::FuzzyHit));
  // The hit is in block 2500, so fewer than a hundred blocks beyond it may be laid out.
  EXPECT_LT(other.layout->laidOutBlocks(), 2600);
}

// A paragraph too long for a frame is laid out in slices cut at line-break opportunities: each slice's
// lines are those Qt gives the text from the slice's start, and only the slices asked for are laid out.
TEST_F(BodyLayoutTest, AParagraphTooLongForAFrameIsLaidOutInSlicesAsFarAsAsked) {
  const struct {
    const char* what;
    QString text;
    QTextOption::WrapMode mode;
  } cases[] = {
      {"unbroken", ui::test_kit::unbrokenText(200'000), QTextOption::WrapAnywhere},
      {"words", ui::test_kit::wordsText(200'000), QTextOption::WrapAtWordBoundaryOrAnywhere},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<int> cuts = ui::SlicedParagraph::cutsOf(c.text);
    ASSERT_GT(cuts.size(), 30u);
    // Qt's own layout of the text from the start, and from the last cut.
    Pair pair(c.text + QStringLiteral("\nthe line after"));
    Pair tail(c.text.mid(cuts.back()));
    for (QTextDocument* doc : {&pair.body, &pair.qt, &tail.qt}) {
      QTextOption option = doc->defaultTextOption();
      option.setWrapMode(c.mode);
      doc->setDefaultTextOption(option);
    }
    const QTextLayout* theirs = pair.qt.begin().layout();
    pair.qt.documentLayout()->blockBoundingRect(pair.qt.begin());
    const QTextLayout* theirTail = tail.qt.begin().layout();
    tail.qt.documentLayout()->blockBoundingRect(tail.qt.begin());

    pair.paintTop();
    ui::SlicedParagraph* slices = pair.layout->slicesOf(0);
    ASSERT_TRUE(slices);
    ASSERT_EQ(slices->sliceCount(), int(cuts.size()) + 1);
    EXPECT_EQ(pair.body.begin().layout()->lineCount(), 0) << "the block's own layout is left empty";
    EXPECT_TRUE(slices->isLaidOut(0));
    // A slice well below the painted frame.
    const int below = slices->sliceAt(3 * 800);
    ASSERT_LT(below, slices->sliceCount() / 4);
    EXPECT_FALSE(slices->isLaidOut(below)) << "only the painted top is laid out";

    // In the first slice the caret stands where Qt's layout puts it.
    const QPointF origin = theirs->position();
    for (const int at : {0, 1, 700, cuts.front() - 200}) {
      const QTextLine line = theirs->lineForTextPosition(at);
      EXPECT_EQ(pair.layout->caretRect(at)->topLeft(), origin + QPointF(line.cursorToX(at), line.y()))
          << "at " << at;
    }
    // At the far end, as Qt lays out the text from the last cut, and nothing between is laid out.
    const int end = int(c.text.size());
    const QRectF caretAtCut = *pair.layout->caretRect(cuts.back());
    for (const int at : {end, end - 1, (cuts.back() + end) / 2}) {
      const int from = at - cuts.back();
      const QTextLine line = theirTail->lineForTextPosition(from);
      const QRectF caret = *pair.layout->caretRect(at);
      EXPECT_EQ(caret.x(), origin.x() + line.cursorToX(from)) << "at " << at;
      EXPECT_EQ(caret.y() - caretAtCut.y(), line.y() - theirTail->lineAt(0).y()) << "at " << at;
    }
    EXPECT_TRUE(slices->isLaidOut(slices->sliceCount() - 1));
    EXPECT_FALSE(slices->isLaidOut(slices->sliceCount() / 2));

    // A hit halfway down lands on the line it is on, laying out only the slices there.
    const qreal half = pair.body.documentLayout()->documentSize().height() / 2;
    const int hit = pair.body.documentLayout()->hitTest({60, half}, Qt::FuzzyHit);
    const QRectF hitCaret = *pair.layout->caretRect(hit);
    EXPECT_LE(hitCaret.top(), half + 1);
    EXPECT_GT(hitCaret.bottom(), half - hitCaret.height());
    EXPECT_FALSE(slices->isLaidOut(below));

    // The line after stands below the slices' heights, and takes its hits.
    const QRectF after = pair.body.documentLayout()->blockBoundingRect(pair.body.begin().next());
    EXPECT_EQ(after.top(),
              pair.body.documentLayout()->blockBoundingRect(pair.body.begin()).top() + slices->height());
    EXPECT_EQ(pair.body.documentLayout()->hitTest({5, after.center().y()}, Qt::FuzzyHit), end + 1);
  }
}

// Line moves, a selection painted across a cut, and an edit at the end that lays out its slice alone.
// The slices not laid out are estimated from the paragraph's own letters and corrected by those laid out:
// once the top is painted the paragraph's height is near its true one, so the view barely moves as the
// rest is laid out.
TEST_F(BodyLayoutTest, ALongParagraphsHeightIsNearlyTrueOnceItsTopIsPainted) {
  const struct {
    const char* what;
    QString text;
  } cases[] = {
      {"unbroken", ui::test_kit::unbrokenText(200'000)},
      {"words", ui::test_kit::wordsText(200'000)},
      {"capitals", ui::test_kit::unbrokenText(200'000).toUpper()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Pair pair(c.text);
    pair.paintTop();
    ui::SlicedParagraph* slices = pair.layout->slicesOf(0);
    ASSERT_TRUE(slices);
    ASSERT_FALSE(slices->isLaidOut(slices->sliceCount() / 2));
    const qreal estimated = slices->height();
    for (int k = 0; k < slices->sliceCount(); ++k) slices->layOut(k);
    const qreal laidOut = slices->height();
    EXPECT_NEAR(estimated, laidOut, laidOut * 0.02) << "estimated " << estimated << " of " << laidOut;
  }
}

TEST_F(BodyLayoutTest, ALongParagraphsLinesSelectionAndEditsHoldAcrossItsSlices) {
  const QString text = ui::test_kit::wordsText(60'000);
  Pair pair(text);
  const std::vector<int> cuts = ui::SlicedParagraph::cutsOf(text);
  ASSERT_GT(cuts.size(), 4u);
  ASSERT_TRUE(text.at(cuts[1] - 1).isSpace()) << "cut at a break opportunity";
  const int cut = cuts[1];
  const auto move = [&](int at, BodyLayout::LineMove m) {
    return pair.layout->moveInLine(at, m, pair.layout->caretRect(at)->x());
  };
  // The line above a slice's first line is the last of the slice before; Home and End keep to lines.
  const int below = *move(cut, BodyLayout::LineMove::up);
  EXPECT_LT(below, cut);
  EXPECT_EQ(*move(below, BodyLayout::LineMove::down), cut);
  EXPECT_EQ(*move(cut + 3, BodyLayout::LineMove::start), cut);
  EXPECT_EQ(*move(cut - 3, BodyLayout::LineMove::end), cut - 1);
  EXPECT_LT(pair.layout->caretRect(below)->y(), pair.layout->caretRect(cut)->y());
  EXPECT_FALSE(move(5, BodyLayout::LineMove::up)) << "past the first line: to the block before";
  EXPECT_FALSE(move(int(text.size()), BodyLayout::LineMove::down));

  // A selection across the cut is painted on both sides of it.
  const QRectF at = *pair.layout->caretRect(cut);
  QImage frame(int(kWidth), int(at.bottom()) + 200, QImage::Format_ARGB32_Premultiplied);
  frame.fill(Qt::white);
  {
    QPainter painter(&frame);
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = QRectF(0, 0, kWidth, frame.height());
    QAbstractTextDocumentLayout::Selection selection;
    selection.cursor = QTextCursor(&pair.body);
    selection.cursor.setPosition(cut - 20);
    selection.cursor.setPosition(cut + 20, QTextCursor::KeepAnchor);
    selection.format.setBackground(QColor(255, 0, 0));
    context.selections.append(selection);
    pair.body.documentLayout()->draw(&painter, context);
  }
  const auto red = [&](int position) {
    const QRectF caret = *pair.layout->caretRect(position);
    return frame.pixelColor(QPoint(int(caret.x()) + 2, int(caret.top()) + 1));
  };
  EXPECT_EQ(red(cut - 10), QColor(255, 0, 0));
  EXPECT_EQ(red(cut + 10), QColor(255, 0, 0));
  EXPECT_NE(red(cut + 30), QColor(255, 0, 0));

  // A letter typed at the end lays out its own slice again; the first keeps its layout.
  ui::SlicedParagraph* slices = pair.layout->slicesOf(0);
  ASSERT_TRUE(slices->isLaidOut(0));
  const QTextLayout* first = &slices->layOut(0);
  pair.edit([&](QTextCursor& cursor) {
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(QStringLiteral("Z"));
  });
  ASSERT_EQ(slices, pair.layout->slicesOf(0));
  EXPECT_TRUE(slices->isLaidOut(0));
  EXPECT_EQ(first, &slices->layOut(0));
  EXPECT_EQ(slices->text(), text + u'Z');
  const int end = int(text.size()) + 1;
  EXPECT_EQ(pair.layout->caretRect(end)->x() - pair.layout->caretRect(end - 1)->x(),
            QFontMetricsF(pair.body.defaultFont()).horizontalAdvance(u'Z'));
}

}  // namespace

// A slice above the view laid out (a caret or hit there, the view scrolled onto it) takes its true height
// in place of its estimate: the view scrolls by the change, and the text at its top stays there.
TEST_F(BodyLayoutTest, ASliceLaidOutAboveTheViewLeavesTheViewOnItsText) {
  // Wide letters first, narrow after: each part's slices are estimated from the other's.
  const QString text = ui::test_kit::unbrokenText(100'000).toUpper() + QString(100'000, u'i');
  QTextDocument doc;
  doc.setDefaultFont(text_editor::fontOf(bodyConfig()));
  doc.setPlainText(QStringLiteral("a line before\n") + text + QStringLiteral("\na line after"));
  text_editor::styleDocument(&doc, bodyConfig());
  BodyLayout::install(&doc);
  auto* layout = static_cast<BodyLayout*>(doc.documentLayout());
  doc.setPageSize({kWidth, -1});
  constexpr qreal kView = 800;
  qreal viewTop = 0;
  int scrolls = 0;
  layout->followView([&] { return viewTop; },
                     [&](int by) {
                       viewTop += by;
                       ++scrolls;
                     });

  // The view near the end, laid out.
  const int end = doc.characterCount() - 20;
  viewTop = layout->caretRect(end)->top() - kView / 2;
  layout->layOutView(kView);
  const auto shownAtTop = [&] {
    const int at = layout->hitTest({60, viewTop + 2}, Qt::FuzzyHit);
    // Laying the caret out may scroll the view.
    const qreal caret = layout->caretRect(at)->top();
    return std::pair(at, caret - viewTop);
  };
  const auto before = shownAtTop();
  ui::SlicedParagraph* slices = layout->slicesOf(1);
  ASSERT_TRUE(slices);
  const int far = 50'000;
  ASSERT_FALSE(slices->isLaidOut(slices->sliceOf(far)));

  const struct {
    const char* what;
    std::function<void()> layOut;
  } cases[] = {
      {"a caret far above", [&] { layout->caretRect(far); }},
      {"a hit just above",
       [&] {
         layout->hitTest({60, viewTop - 1500}, Qt::FuzzyHit);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const qreal height = doc.documentLayout()->documentSize().height();
    const int scrolled = scrolls;
    c.layOut();
    ASSERT_NE(doc.documentLayout()->documentSize().height(), height) << "the estimate was off";
    EXPECT_GT(scrolls, scrolled);
    const auto after = shownAtTop();
    EXPECT_EQ(after.first, before.first);
    EXPECT_NEAR(after.second, before.second, 0.5);
  }

  // Scrolled up a step at a time onto slices not laid out: the text at the top moves down by the step.
  const qreal height = doc.documentLayout()->documentSize().height();
  const int scrolled = scrolls;
  for (int step = 0; step < 40; ++step) {
    const auto top = shownAtTop();
    viewTop -= 100;
    layout->layOutView(kView);
    // The view scrolls by whole pixels, the rest carried to the next change: within half a pixel of
    // where the text stood, each way.
    const qreal caret = layout->caretRect(top.first)->top();
    ASSERT_NEAR(caret - viewTop, top.second + 100, 1) << "step " << step;
  }
  EXPECT_NE(doc.documentLayout()->documentSize().height(), height);
  EXPECT_GT(scrolls, scrolled);
}

namespace {

// An edit in a long paragraph repaints from the first line it may change to the end of its slice: painted
// over only there, the frame before the edit is the one painted whole after it. A letter typed at the end
// repaints that one line, from a little before it where nothing on its left can move (no right-to-left
// text). Near the end its lines are those of the same text opened afresh.
// Words, then a line of one short word that the next word, of letters to the end and longer than a line,
// did not fit on.
QString shortLineThenWord() {
  return ui::test_kit::wordsText(20'000) + QChar(QChar::LineSeparator) + QStringLiteral("ab ") +
         ui::test_kit::unbrokenText(70);
}

// How far an edit's repaint reaches.
enum class Repainted {
  // From above the edit's line.
  fromAbove,
  // From the edit's line down.
  fromItsLine,
  // The edit's line alone, and of it only from a little before the edit.
  itsLine,
  itsLineNearIt,
};

// Words long enough to fill long lines, then a paragraph of the given length.
QString shortParagraph(int length) {
  return ui::test_kit::wordsText(20'000) + u'\n' + ui::test_kit::wordsText(length);
}

// The caret's rectangle at the position, in a long block as the layout gives it, in a short one from the
// block's own lines.
QRectF caretAt(const BodyLayout& layout, const QTextDocument& document, int position) {
  if (const std::optional<QRectF> caret = layout.caretRect(position)) return *caret;
  const QTextBlock block = document.findBlock(position);
  // Laid out through the block.
  layout.blockBoundingRect(block);
  const QTextLayout* lines = block.layout();
  const QTextLine line = lines->lineForTextPosition(position - block.position());
  return QRectF(lines->position().x() + line.cursorToX(position - block.position()),
                lines->position().y() + line.y(), 1, line.height());
}

TEST_F(BodyLayoutTest, AnEditInAParagraphRepaintsWhatItChanges) {
  const auto typeAtEnd = [](QTextCursor& cursor, const BodyLayout&) {
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(QStringLiteral("Z"));
  };
  const auto typeBeforeEnd = [](int fromEnd) {
    return [fromEnd](QTextCursor& cursor, const BodyLayout&) {
      cursor.setPosition(cursor.document()->characterCount() - 1 - fromEnd);
      cursor.insertText(QStringLiteral("Z"));
    };
  };
  const auto typeAtEndOf = [](QString letter) {
    return [letter](QTextCursor& cursor, const BodyLayout&) {
      cursor.movePosition(QTextCursor::End);
      cursor.insertText(letter);
    };
  };
  const QString hebrew = QStringLiteral("\u05e9\u05dc\u05d5\u05dd");
  const struct {
    const char* name;
    QString text;
    // Where the caret stands before the edit (its line is laid out), from the end.
    int fromEnd;
    std::function<void(QTextCursor&, const BodyLayout&)> edit;
    Repainted repainted;
    // An edit made first, unwatched.
    std::function<void(QTextCursor&, const BodyLayout&)> before = {};
    // Whether the text alone, opened afresh, lays out as the edited one: no formats changed.
    bool plain = true;
  } cases[] = {
      {"a letter at the end of an unbroken line", ui::test_kit::unbrokenText(20'000), 0, typeAtEnd,
       Repainted::itsLineNearIt},
      {"a letter at the end of words", ui::test_kit::wordsText(20'000), 0, typeAtEnd,
       Repainted::itsLineNearIt},
      {"an i after an f", ui::test_kit::wordsText(20'000) + QStringLiteral("f"), 0, typeAtEndOf("i"),
       Repainted::itsLineNearIt},
      {"Backspace at the end", ui::test_kit::wordsText(20'000), 0,
       [](QTextCursor& cursor, const BodyLayout&) {
         cursor.movePosition(QTextCursor::End);
         cursor.deletePreviousChar();
       },
       Repainted::itsLineNearIt},
      {"a letter in a short last line",
       ui::test_kit::wordsText(20'000) + QChar(QChar::LineSeparator) + QStringLiteral("short words here"), 5,
       [](QTextCursor& cursor, const BodyLayout&) {
         cursor.setPosition(cursor.document()->characterCount() - 1 - 5);
         cursor.insertText(QStringLiteral("Z"));
       },
       Repainted::itsLineNearIt},
      {"a right-to-left letter at the end", ui::test_kit::wordsText(20'000), 0, typeAtEndOf(hebrew.left(1)),
       Repainted::itsLine},
      {"a letter after right-to-left words in its line",
       ui::test_kit::wordsText(20'000) + hebrew + u' ' + hebrew, 0, typeAtEndOf(hebrew.right(1)),
       Repainted::itsLine},
      {"letters typed at the end until its line wraps", ui::test_kit::unbrokenText(20'000), 0,
       [](QTextCursor& cursor, const BodyLayout& layout) {
         // Each letter's caret laid out, as the editor's is; from well into the line (where the line above
         // is known to keep its text) until one stands on a new line.
         cursor.movePosition(QTextCursor::End);
         const auto intoLine = [&] {
           return cursor.position() - *layout.moveInLine(cursor.position(), BodyLayout::LineMove::start, 0);
         };
         for (int k = 0; k < 200 && (layout.caretRect(cursor.position()), intoLine() < 40); ++k)
           cursor.insertText(QStringLiteral("i"));
         const qreal top = layout.caretRect(cursor.position())->top();
         for (int k = 0; k < 200 && layout.caretRect(cursor.position())->top() == top; ++k)
           cursor.insertText(QStringLiteral("i"));
       },
       Repainted::fromItsLine},
      {"a letter early in a slice", ui::test_kit::unbrokenText(20'000), 700,
       [](QTextCursor& cursor, const BodyLayout&) {
         cursor.setPosition(cursor.document()->characterCount() - 1 - 700);
         cursor.insertText(QStringLiteral("Z"));
       },
       Repainted::fromAbove},
      {"a letter typed deep in a line of words", ui::test_kit::wordsText(20'000), 0,
       [](QTextCursor& cursor, const BodyLayout& layout) {
         const int end = cursor.document()->characterCount() - 1;
         // In the line above the last, which the line wrapped full.
         const int above = *layout.moveInLine(end, BodyLayout::LineMove::up, layout.textLeft());
         cursor.setPosition(*layout.moveInLine(above, BodyLayout::LineMove::start, 0) + 40);
         cursor.insertText(QStringLiteral("Z"));
       },
       Repainted::fromAbove},
      {"a long word shortened deep in its line, after a short line", shortLineThenWord(), 0,
       [](QTextCursor& cursor, const BodyLayout&) {
         cursor.setPosition(cursor.document()->characterCount() - 1 - 5);
         cursor.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor, 32);
         cursor.removeSelectedText();
       },
       Repainted::fromAbove},
      {"a space deleted between words", ui::test_kit::wordsText(20'000), 300,
       [](QTextCursor& cursor, const BodyLayout&) {
         const int end = cursor.document()->characterCount() - 1;
         cursor.setPosition(cursor.document()->find(QStringLiteral(" "), end - 300).position());
         cursor.deletePreviousChar();
       },
       Repainted::fromAbove},
      // Short paragraphs, a letter typed after one typed before.
      {"a letter at the end of a short paragraph", shortParagraph(16), 0, typeAtEnd, Repainted::itsLineNearIt,
       typeAtEnd},
      {"a letter in the last line of a short wrapped paragraph", shortParagraph(300), 5, typeBeforeEnd(5),
       Repainted::itsLineNearIt, typeBeforeEnd(5)},
      {"Backspace at the end of a short paragraph", shortParagraph(16), 0,
       [](QTextCursor& cursor, const BodyLayout&) {
         cursor.movePosition(QTextCursor::End);
         cursor.deletePreviousChar();
       },
       Repainted::itsLineNearIt, typeAtEnd},
      {"the first letter typed in a short paragraph", shortParagraph(16), 0, typeAtEnd,
       Repainted::fromItsLine},
      {"a right-to-left letter in a short paragraph", shortParagraph(16) + hebrew, 0,
       typeAtEndOf(hebrew.right(1)), Repainted::fromItsLine, typeAtEndOf(hebrew.left(1))},
      {"a letter deep in a full line of a short paragraph", shortParagraph(300), 0,
       [](QTextCursor& cursor, const BodyLayout& layout) {
         const int end = cursor.document()->characterCount() - 1;
         const int above = *layout.moveInLine(end, BodyLayout::LineMove::up, layout.textLeft());
         cursor.setPosition(*layout.moveInLine(above, BodyLayout::LineMove::start, 0) + 40);
         cursor.insertText(QStringLiteral("Zy"));
       },
       Repainted::fromAbove, typeAtEnd},
      {"letters typed at the end of a short paragraph until it wraps", shortParagraph(16), 0,
       [](QTextCursor& cursor, const BodyLayout& layout) {
         cursor.movePosition(QTextCursor::End);
         const QTextDocument& document = *cursor.document();
         const qreal top = caretAt(layout, document, cursor.position()).top();
         for (int k = 0; k < 200 && caretAt(layout, document, cursor.position()).top() == top; ++k)
           cursor.insertText(QStringLiteral("i"));
       },
       Repainted::fromItsLine, typeAtEnd},
      {"a short paragraph indented", shortParagraph(16), 0,
       [](QTextCursor& cursor, const BodyLayout&) {
         cursor.movePosition(QTextCursor::End);
         QTextBlockFormat format = cursor.blockFormat();
         format.setIndent(1);
         cursor.setBlockFormat(format);
       },
       Repainted::fromAbove, typeAtEnd, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Pair pair(c.text);
    if (c.before) {
      QTextCursor cursor(&pair.body);
      caretAt(*pair.layout, pair.body, pair.body.characterCount() - 1 - c.fromEnd);
      c.before(cursor, *pair.layout);
    }
    const int caret = pair.body.characterCount() - 1 - c.fromEnd;
    const QRectF line = caretAt(*pair.layout, pair.body, caret);
    const QRectF window(0, line.top() - 300, kWidth, 400);
    const auto paint = [&](QImage& frame, const QRectF& clip) {
      QPainter painter(&frame);
      painter.translate(0, -window.top());
      painter.setClipRect(clip);
      painter.fillRect(clip, Qt::white);
      QAbstractTextDocumentLayout::PaintContext context;
      context.clip = clip;
      pair.body.documentLayout()->draw(&painter, context);
    };
    QImage repainted(window.size().toSize(), QImage::Format_ARGB32_Premultiplied);
    paint(repainted, window);
    // Each rectangle asked for, and their bounds.
    std::vector<QRectF> asked;
    QRectF updated;
    QObject::connect(pair.body.documentLayout(), &QAbstractTextDocumentLayout::update,
                     [&](const QRectF& rect) {
                       asked.push_back(rect);
                       updated |= rect;
                     });
    QTextCursor cursor(&pair.body);
    c.edit(cursor, *pair.layout);
    ASSERT_FALSE(updated.isEmpty());
    // Outside the window nothing is painted (a null clip would paint all of the text).
    for (const QRectF& rect : asked)
      if (rect.intersects(window)) paint(repainted, rect.intersected(window));
    QImage whole(window.size().toSize(), QImage::Format_ARGB32_Premultiplied);
    paint(whole, window);
    EXPECT_EQ(repainted, whole) << "updated " << updated.top() << " to " << updated.bottom();
    // In the last slice, whose start opening afresh keeps, the last lines stand where those of the same
    // text opened afresh stand, from the first of them (the heights estimated above them may differ).
    if (c.fromEnd > 400 || !c.plain) continue;
    Pair opened(pair.body.toRawText());
    const int from = pair.body.characterCount() - 1 - 400;
    const auto caretsOf = [&](const BodyLayout& layout) {
      std::vector<QRectF> carets;
      for (int at = from; at <= from + 400; ++at) layout.caretRect(at);
      for (int at = from; at <= from + 400; ++at)
        carets.push_back(layout.caretRect(at)->translated(-layout.caretRect(from)->topLeft()));
      return carets;
    };
    ASSERT_EQ(caretsOf(*pair.layout), caretsOf(*opened.layout));
    if (c.repainted != Repainted::fromAbove) {
      EXPECT_GE(updated.top(), line.top() - line.height() / 2);
    }
    if (c.repainted == Repainted::itsLine || c.repainted == Repainted::itsLineNearIt) {
      const QRectF typed =
          caretAt(*pair.layout, pair.body, std::min(caret + 1, pair.body.characterCount() - 1));
      EXPECT_LE(updated.bottom(), typed.bottom() + 3) << "typed on the line from " << typed.top();
    }
    if (c.repainted == Repainted::itsLineNearIt) {
      EXPECT_GT(updated.left(), std::max<qreal>(line.left() - 8 * 20, 0))
          << "from " << updated.left() << " for a caret at " << line.left();
      EXPECT_LE(updated.left(), line.left() - 1);
    } else {
      EXPECT_EQ(updated.left(), 0);
    }
  }
}

}  // namespace
