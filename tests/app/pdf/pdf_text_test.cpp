// The text model of a PDF page: lines, carets, points, words, the rectangles
// of a range, and the text and boxes read from a real PDF.
#include "pdf/pdf_text.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>

#include "pdf/pdf_js_io.h"
#include "pdf/pdf_writer.h"
#include "pdf_text_grid.h"
#include "service_test.h"
#include "until.h"

namespace {

using pdf_text_grid::laidOut;

// Boxes given one by one (left, top, right, bottom), unboxed elsewhere.
PdfPageText withBoxes(const QString& text, const std::vector<std::pair<int, QRectF>>& placed) {
  std::vector<float> boxes(size_t(text.size()) * 4, 0.0f);
  for (const auto& [i, r] : placed) {
    boxes[size_t(i) * 4] = float(r.left());
    boxes[size_t(i) * 4 + 1] = float(r.top());
    boxes[size_t(i) * 4 + 2] = float(r.right());
    boxes[size_t(i) * 4 + 3] = float(r.bottom());
  }
  return PdfPageText(text, boxes);
}

TEST(PdfPageTextTest, LinesSkipEmptyOnesAndTheirBreaksBelongToTheLineBefore) {
  const PdfPageText text = laidOut(QStringLiteral("ab\n\ncd"));
  ASSERT_EQ(text.lines().size(), 2u);
  EXPECT_EQ(text.lines()[0].start, 0);
  EXPECT_EQ(text.lines()[0].end, 2);
  EXPECT_EQ(text.lines()[1].start, 4);
  EXPECT_EQ(text.lines()[1].end, 6);
  EXPECT_EQ(text.lineOfCaret(3), 0) << "the second newline is in no line: the first one's line answers";
  EXPECT_EQ(text.lineRangeAt(3), PdfTextRange(3, 3));
  EXPECT_EQ(text.lineRangeAt(5), PdfTextRange(4, 6));
  // At the end: the right edge of the last boxed character.
  EXPECT_NEAR(text.caret(6)->x, 0.18, 1e-6);
  EXPECT_EQ(text.caret(6)->line, text.lines()[1]);
  EXPECT_NEAR(text.bounds().bottom(), 0.5, 1e-6);
}

TEST(PdfPageTextTest, CaretsAndSelectionEdgesTable) {
  // a b, three unboxed spaces, c d.
  const PdfPageText spaced = laidOut(QStringLiteral("ab   cd"));
  EXPECT_NEAR(spaced.caret(2)->x, 0.18, 1e-6) << "before the first space: b's right edge";
  EXPECT_NEAR(spaced.caret(4)->x, 0.18, 1e-6) << "inside the spaces, still b's right edge";
  EXPECT_NEAR(spaced.caret(5)->x, 0.5, 1e-6) << "before c: c's left edge";
  const PdfPageText twoLines = laidOut(QStringLiteral("ab\ncd"));
  // A selection from the line break forward starts on the next line; one that
  // ends after the break ends on the line before.
  EXPECT_EQ(twoLines.edge(2, true, 5)->line, twoLines.lines()[1]);
  EXPECT_NEAR(twoLines.edge(2, true, 5)->x, 0.0, 1e-6);
  EXPECT_EQ(twoLines.edge(3, false, 0)->line, twoLines.lines()[0]);
  EXPECT_NEAR(twoLines.edge(3, false, 0)->x, 0.18, 1e-6);
  EXPECT_EQ(twoLines.edge(2, true, 2)->line, twoLines.lines()[0]) << "never past the other end";
}

TEST(PdfPageTextTest, RangesSplitAtGapsWiderThanOneAndAFifthLineHeights) {
  // Line height 1.25; the second word starts 1.5 (exactly 1.2 heights) or 1.55 after the first.
  for (const auto& [gap, pieces] : {std::pair{1.5, 1}, std::pair{1.55, 2}}) {
    const PdfPageText text =
        withBoxes(QStringLiteral("a b"), {{0, QRectF(QPointF(0, 0), QPointF(1, 1.25))},
                                          {2, QRectF(QPointF(1 + gap, 0), QPointF(2 + gap, 1.25))}});
    const QList<QRectF> rects = text.rectsFor(0, 3);
    ASSERT_EQ(rects.size(), pieces) << "gap " << gap;
    EXPECT_EQ(rects.front().top(), 0);
    EXPECT_EQ(rects.front().height(), 1.25);
  }
  const PdfPageText lines = laidOut(QStringLiteral("ab\ncd"));
  const QList<QRectF> across = lines.rectsFor(1, 4);
  ASSERT_EQ(across.size(), 2);
  EXPECT_NEAR(across[0].left(), 0.1, 1e-6);
  EXPECT_NEAR(across[1].right(), 0.08, 1e-6);
  EXPECT_TRUE(lines.rectsFor(3, 3).isEmpty());
}

TEST(PdfPageTextTest, PointsFindTheLineInBandAndTheCharacterUnderThem) {
  const PdfPageText text = laidOut(QStringLiteral("abcdefghij\nk"));
  // Line 1 spans y 0.2 to 0.3. A point 0.03 (0.3 heights) above it and 0.07
  // (0.7 heights) below line 0: the lower line, in band, however far across.
  EXPECT_EQ(text.lineNear(QPointF(0.95, 0.17)), 1);
  EXPECT_EQ(text.lineNear(QPointF(0.95, 0.15)), 0) << "out of every band: the nearer one";
  EXPECT_EQ(text.charAt(QPointF(0.33, 0.05)), 3);
  EXPECT_EQ(text.charAt(QPointF(0.385, 0.05)), 3) << "in the gap after d: the nearest centre";
  EXPECT_EQ(text.caretAt(QPointF(0.35, 0.05)), 4) << "right of d's centre";
  EXPECT_EQ(text.caretAt(QPointF(5, 0.05)), 10) << "past the end: the line's end";
  const PdfPageText empty = withBoxes(QStringLiteral("   "), {});
  EXPECT_EQ(empty.lineNear(QPointF(0.1, 0.1)), -1);
  EXPECT_EQ(empty.charAt(QPointF(0.1, 0.1)), -1);
  EXPECT_EQ(empty.caretAt(QPointF(0.1, 0.1)), 0);
  EXPECT_FALSE(empty.caret(1));
  EXPECT_TRUE(empty.rectsFor(0, 3).isEmpty());
  EXPECT_EQ(empty.bounds(), QRectF());
}

TEST(PdfPageTextTest, WordsTable) {
  struct Case {
    QString text;
    int index;
    PdfTextRange expected;
  };
  const std::vector<Case> cases{
      {QStringLiteral("one two"), 3, {0, 3}},       // the space after one: one
      {QStringLiteral("( two"), 1, {2, 5}},         // a space after a parenthesis: two
      {QStringLiteral("( )"), 1, {1, 2}},           // between parentheses: the space
      {QStringLiteral("( )"), 0, {0, 1}},           // a parenthesis: itself
      {QStringLiteral("don't go"), 1, {0, 5}},      // an inner apostrophe joins
      {QStringLiteral("it\u2019s"), 0, {0, 4}},     // and so does U+2019
      {QStringLiteral("don't"), 3, {3, 4}},         // on the apostrophe: that character
      {QStringLiteral("pi 3.14!"), 5, {3, 7}},      // a number with a point
      {QStringLiteral("1,000"), 0, {0, 5}},         // and one with a comma
      {QStringLiteral("end.Next"), 1, {0, 3}},      // a full stop between letters does not join
      {QStringLiteral("end.Next"), 5, {4, 8}},      //
      {QStringLiteral("Grüße"), 2, {0, 5}},         // letters beyond ASCII
      {QStringLiteral("a\U0001F600b"), 1, {0, 4}},  // either half of a surrogate pair is a word unit
      {QStringLiteral("word"), 9, {9, 9}},          // outside the text
  };
  for (const Case& c : cases)
    EXPECT_EQ(laidOut(c.text).wordAt(c.index), c.expected) << c.text.toStdString() << " at " << c.index;
  EXPECT_EQ(laidOut(QStringLiteral("hello world  ")).previousWordStart(13), 6);
  EXPECT_EQ(laidOut(QStringLiteral("  hello")).nextWordEnd(0), 7);
  EXPECT_EQ(laidOut(QStringLiteral("it's fine")).previousWordStart(4), 0);
}

class PdfPageTextContentTest : public ServiceTest {
 protected:
  // The first page's text as the engine reads it on its worker; none when the read fails.
  PdfPageTextPtr firstPageText(const QByteArray& pdf) {
    auto opened = settle(pdf_js_io::openPdf(pdf));
    if (!opened->succeeded()) return nullptr;
    auto reading = watch(pdf_js_io::pdfPageTextContent(*opened->value, 1));
    until([&] { return reading->done; }, 10'000);
    return reading->succeeded() ? *reading->value : nullptr;
  }
};

TEST_F(PdfPageTextContentTest, ARealPagesTextComesWithBoxesInPageUnits) {
  QFile font(QStringLiteral("/usr/share/fonts/opentype/inter/Inter-Regular.otf"));
  ASSERT_TRUE(font.open(QIODevice::ReadOnly)) << "fonts-inter is installed by the test command";
  PdfWriter writer;
  writer.setFont(font.readAll());
  // 400 × 600 points; the words 40 points from the left, 100 from the top.
  PdfCanvas& page = writer.addPage(400, 600);
  page.paragraph(QStringLiteral("Hello there\nSecond"), QRectF(40, 100, 300, 200), 20, 4, Qt::black, false);
  const PdfPageTextPtr read = firstPageText(writer.save());
  ASSERT_TRUE(read);
  const PdfPageText& text = *read;
  // Words joined by the spaces between them, lines by a line feed.
  EXPECT_EQ(text.text(), QStringLiteral("Hello there\nSecond"));
  ASSERT_EQ(text.lines().size(), 2u);
  const QRectF first = text.lines()[0].rect;
  EXPECT_NEAR(first.left(), 40.0 / 400, 0.01);
  EXPECT_NEAR(first.top(), 100.0 / 400, 0.01) << "y grows downwards from the page's top";
  EXPECT_LT(first.bottom(), 125.0 / 400);
  EXPECT_GT(text.lines()[1].rect.top(), first.bottom());
  EXPECT_EQ(text.wordAt(text.charAt(QPointF(first.left() + 0.005, first.center().y()))), PdfTextRange(0, 5));
}

// Words the engine finds in separate blocks still read as separate words, and lines below one another
// as separate lines.
TEST_F(PdfPageTextContentTest, WordsApartAndLinesBelowEachOtherAreParted) {
  QFile font(QStringLiteral("/usr/share/fonts/opentype/inter/Inter-Regular.otf"));
  ASSERT_TRUE(font.open(QIODevice::ReadOnly)) << "fonts-inter is installed by the test command";
  PdfWriter writer;
  writer.setFont(font.readAll());
  PdfCanvas& page = writer.addPage(400, 600);
  // Two columns on the same baseline, then a line well below.
  page.paragraph(QStringLiteral("Left"), QRectF(40, 100, 100, 40), 20, 4, Qt::black, false);
  page.paragraph(QStringLiteral("Right"), QRectF(260, 100, 100, 40), 20, 4, Qt::black, false);
  page.paragraph(QStringLiteral("Below"), QRectF(40, 300, 300, 40), 20, 4, Qt::black, false);
  const PdfPageTextPtr read = firstPageText(writer.save());
  ASSERT_TRUE(read);
  const PdfPageText& text = *read;
  for (const QString& word : {QStringLiteral("Left"), QStringLiteral("Right"), QStringLiteral("Below")}) {
    const int at = int(text.text().indexOf(word));
    ASSERT_GE(at, 0) << text.text().toStdString();
    EXPECT_EQ(text.wordAt(at), PdfTextRange(at, at + int(word.size()))) << text.text().toStdString();
  }
  const int below = int(text.text().indexOf(QStringLiteral("Below")));
  EXPECT_EQ(text.text()[below - 1], u'\n') << "a line of its own";
  EXPECT_EQ(text.lineRangeAt(below), PdfTextRange(below, below + 5));
}

}  // namespace
