// A long paragraph in slices: where it is cut (at a line-break opportunity, else between graphemes, each
// slice near the same length), an edit that cuts again only the slices it touches and splits the one it is
// in above its line, and a place right of a slice's last line.
#include "ui/sliced_paragraph.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetricsF>

#include "ui/test_kit/ui_test_kit.h"

namespace {

using ui::SlicedParagraph;

TEST(SlicedParagraph, CutsFallAtBreakOpportunitiesOrBetweenGraphemesNearEverySliceLength) {
  const QString accented = QStringLiteral("e\u0301").repeated(60'000);
  const struct {
    const char* name;
    QString text;
    // Whether a cut must follow a space.
    bool afterSpace;
  } cases[] = {
      {"words", ui::test_kit::wordsText(100'000), true},
      {"unbroken", ui::test_kit::unbrokenText(100'000), false},
      {"letters with combining accents", accented, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<int> cuts = SlicedParagraph::cutsOf(c.text);
    ASSERT_GT(cuts.size(), 10u);
    int previous = 0;
    for (const int cut : cuts) {
      EXPECT_GT(cut - previous, SlicedParagraph::kSliceChars - 300) << "cut " << cut;
      EXPECT_LE(cut - previous, SlicedParagraph::kSliceChars) << "cut " << cut;
      if (c.afterSpace) {
        EXPECT_TRUE(c.text.at(cut - 1).isSpace()) << "cut " << cut;
      }
      EXPECT_FALSE(c.text.at(cut).isMark()) << "an accent stays with its letter, cut " << cut;
      previous = cut;
    }
    EXPECT_LE(int(c.text.size()) - previous, SlicedParagraph::kSliceChars + 300) << "the last slice";
  }
  EXPECT_TRUE(SlicedParagraph::cutsOf(ui::test_kit::wordsText(SlicedParagraph::kSliceChars + 200)).empty());
}

// Each case tells the edits with the whole new text or with only what they insert.
TEST(SlicedParagraph, AnEditCutsAgainOnlyTheSlicesItTouches) {
  QFont font;
  font.setPixelSize(14);
  const qreal width = 300;
  for (const bool toldInserted : {false, true}) {
    SCOPED_TRACE(toldInserted ? "told what was inserted" : "told the whole text");
    SlicedParagraph paragraph([&](QTextLayout& layout, int) { layout.setFont(font); },
                              [&](QTextLayout&, QTextLine& line, qreal y, bool) {
                                line.setLineWidth(width);
                                line.setPosition({0, y});
                                return y + line.height();
                              },
                              [&](int chars) { return chars / 40.0 * QFontMetricsF(font).height(); });
    QString text = ui::test_kit::wordsText(60'000);
    paragraph.setText(text);
    // Replaces `removed` characters at `at` with `inserted`, in the text and in the paragraph.
    const auto edit = [&](int at, int removed, const QString& inserted) {
      text.replace(at, removed, inserted);
      if (toldInserted)
        paragraph.edit(at, removed, inserted);
      else
        paragraph.edit(text, at, removed, int(inserted.size()));
    };
    const auto joined = [&] {
      QString all;
      for (int k = 0; k < paragraph.sliceCount(); ++k) all += paragraph.layOut(k).text();
      return all;
    };
    const int count = paragraph.sliceCount();
    const int middle = count / 2;
    for (const int slice : {0, middle, count - 1}) paragraph.layOut(slice);
    const QTextLayout* first = &paragraph.layOut(0);
    const QTextLayout* last = &paragraph.layOut(count - 1);
    const qreal heightBefore = paragraph.height();
    const int lastStart = paragraph.sliceStart(count - 1);

    // The starts of the lines of a slice, or of the text laid out whole in one layout, in the paragraph.
    const auto lineStarts = [&](const QTextLayout& layout, int start) {
      std::vector<int> starts;
      for (int k = 0; k < layout.lineCount(); ++k) starts.push_back(start + layout.lineAt(k).textStart());
      return starts;
    };
    const auto wholeLineStarts = [&](int start, int length) {
      QTextLayout layout(text.mid(start, length), font);
      layout.beginLayout();
      for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine())
        line.setLineWidth(width);
      layout.endLayout();
      return lineStarts(layout, start);
    };

    // Words typed in the middle slice, on its third line: the slice is split where its second line
    // starts, and only the part from there is laid out again; the slices before and after keep their
    // layouts and the ones after move by what was typed.
    const int middleStart = paragraph.sliceStart(middle);
    const int middleLength = paragraph.sliceStart(middle + 1) - middleStart;
    const QTextLayout& before = paragraph.layOut(middle);
    ASSERT_GT(before.lineCount(), 3);
    const int secondLine = middleStart + before.lineAt(1).textStart();
    const qreal secondTop = paragraph.sliceTop(middle) + before.lineAt(1).y();
    const int at = middleStart + before.lineAt(2).textStart() + 5;
    const QString typed = QStringLiteral("typed ");
    edit(at, 0, typed);
    ASSERT_EQ(paragraph.sliceCount(), count + 1);
    EXPECT_EQ(paragraph.text(), text);
    EXPECT_EQ(paragraph.sliceStart(middle), middleStart);
    EXPECT_EQ(paragraph.sliceStart(middle + 1), secondLine);
    EXPECT_EQ(paragraph.sliceTop(middle + 1), secondTop) << "the split slice's first part keeps its height";
    EXPECT_FALSE(paragraph.isLaidOut(middle + 1));
    EXPECT_EQ(&paragraph.layOut(0), first);
    EXPECT_EQ(&paragraph.layOut(count), last);
    EXPECT_EQ(paragraph.sliceStart(count), lastStart + typed.size());
    EXPECT_EQ(paragraph.height(), heightBefore) << "the edited slice keeps its height until laid out";
    // Laid out again, the two parts hold the typed words where they were typed, on the lines the slice
    // laid out whole would give.
    const QTextLayout& edited = paragraph.layOut(middle + 1);
    EXPECT_EQ(edited.text().mid(at - secondLine, typed.size()), typed);
    std::vector<int> split = lineStarts(paragraph.layOut(middle), middleStart);
    const std::vector<int> tail = lineStarts(edited, secondLine);
    split.insert(split.end(), tail.begin(), tail.end());
    EXPECT_EQ(split, wholeLineStarts(middleStart, middleLength + int(typed.size())));
    // Typed again on the same line: nothing more is split.
    edit(at + int(typed.size()), 0, typed);
    EXPECT_EQ(paragraph.sliceCount(), count + 1);
    // Every slice's text together is the paragraph's.
    EXPECT_EQ(joined(), text);

    // A deletion across a cut joins the text on both sides of it; a replacement across the next cut
    // puts its text between them.
    const int cut = paragraph.sliceStart(2);
    edit(cut - 10, 20, QString());
    EXPECT_EQ(paragraph.text(), text);
    EXPECT_EQ(joined(), text);
    const int next = paragraph.sliceStart(4);
    edit(next - 3, 6, QStringLiteral("across the cut "));
    EXPECT_EQ(paragraph.text(), text);
    EXPECT_EQ(joined(), text);

    // The same characters again (a change of formats alone) keep the cuts and lay the slice out again.
    const std::vector<int> cutsBefore = [&] {
      std::vector<int> starts;
      for (int k = 0; k < paragraph.sliceCount(); ++k) starts.push_back(paragraph.sliceStart(k));
      return starts;
    }();
    paragraph.layOut(middle);
    const int inMiddle = paragraph.sliceStart(middle) + 5;
    edit(inMiddle, 4, text.mid(inMiddle, 4));
    EXPECT_FALSE(paragraph.isLaidOut(middle));
    for (int k = 0; k < paragraph.sliceCount(); ++k)
      EXPECT_EQ(paragraph.sliceStart(k), cutsBefore[size_t(k)]) << "slice " << k;
    EXPECT_EQ(joined(), text);
  }
}

// A slice's end is the next slice's start: a click or a line move right of a slice's last line stays on
// that line, and the paragraph's own end is still reached.
TEST(SlicedParagraph, APlaceRightOfASlicesLastLineStaysOnThatLine) {
  QFont font;
  font.setPixelSize(14);
  const qreal width = 300;
  SlicedParagraph paragraph(
      [&](QTextLayout& layout, int) {
        layout.setFont(font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
      },
      [&](QTextLayout&, QTextLine& line, qreal y, bool) {
        line.setLineWidth(width);
        line.setPosition({0, y});
        return y + line.height();
      },
      [&](int chars) { return chars / 40.0 * QFontMetricsF(font).height(); });
  const QString text = ui::test_kit::unbrokenText(20'000);
  paragraph.setText(text);
  ASSERT_GT(paragraph.sliceCount(), 3);
  for (int slice = 0; slice < paragraph.sliceCount(); ++slice) {
    SCOPED_TRACE(slice);
    const QTextLayout& layout = paragraph.layOut(slice);
    ASSERT_GT(layout.lineCount(), 1);
    const QTextLine last = layout.lineAt(layout.lineCount() - 1);
    const qreal top = paragraph.sliceTop(slice) + last.y();
    const int hit = paragraph.hitTest({width + 50, top + last.height() / 2});
    EXPECT_EQ(paragraph.caretRect(hit).top(), top) << "hit " << hit;
    const int above = paragraph.sliceStart(slice) + layout.lineAt(layout.lineCount() - 2).textStart();
    const int moved = paragraph.lineMove(above, 1, width + 50);
    EXPECT_EQ(paragraph.caretRect(moved).top(), top) << "moved to " << moved;
    if (slice == paragraph.sliceCount() - 1) {
      EXPECT_EQ(hit, int(text.size())) << "the paragraph's end";
    }
  }
}

}  // namespace
