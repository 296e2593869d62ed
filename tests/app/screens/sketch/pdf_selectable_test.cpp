// A selection over a PDF page's text driven by selection events: words and
// lines kept whole while an edge moves, presses on the selection, extending
// by unit or to a line, where the selection goes on past the text, the
// published geometry and the text copied.
#include "screens/sketch/canvas/pdf_selectable.h"

#include <gtest/gtest.h>

#include "pdf_text_grid.h"

namespace {

using pdf_selection::Event;
using pdf_selection::Granularity;
using pdf_selection::Handle;
using pdf_selection::Result;
using pdf_selection::Status;

constexpr double kW = 100;  // the layer's width: a page unit is 100 px

PdfPageTextPtr laidOut(const QString& text) {
  return std::make_shared<PdfPageText>(pdf_text_grid::laidOut(text));
}

// The middle of the character at that column and line, in layer pixels (global
// and local points are the same here).
QPointF at(int column, int row = 0) { return QPointF(column * 10 + 4, row * 20 + 5); }

struct Selection {
  explicit Selection(const QString& text, double width = kW)
      : selectable([](QPointF global) { return std::optional<QPointF>(global); }) {
    selectable.setText(laidOut(text));
    selectable.setWidth(width);
    selectable.onGeometryChanged = [this] { ++published; };
  }
  Result send(Event e) { return selectable.dispatchSelectionEvent(e); }
  Result word(QPointF p) { return send(Event{.kind = Event::Kind::selectWord, .global = p}); }
  Result edge(bool isEnd, QPointF p, Granularity g = Granularity::character) {
    return send(
        Event{.kind = isEnd ? Event::Kind::endEdge : Event::Kind::startEdge, .global = p, .granularity = g});
  }
  Result extend(bool forward, Granularity g, bool isEnd = true) {
    return send(Event{.kind = Event::Kind::extendBy, .granularity = g, .forward = forward, .isEnd = isEnd});
  }
  std::pair<int, int> edges() const {
    return {selectable.start().value_or(-1), selectable.end().value_or(-1)};
  }
  PdfSelectable selectable;
  int published = 0;
};

TEST(PdfSelectableTest, AWordChosenStaysWholeWhileTheEndMovesWordWiseBeforeIt) {
  Selection s(QStringLiteral("one two three"));
  EXPECT_EQ(s.word(at(5)), Result::end);
  EXPECT_EQ(s.edges(), std::make_pair(4, 7));
  ASSERT_TRUE(s.selectable.anchor());
  EXPECT_EQ(*s.selectable.anchor(), std::make_pair(4, 7));

  EXPECT_EQ(s.edge(true, at(1), Granularity::word), Result::end);
  EXPECT_EQ(s.edges(), std::make_pair(7, 0)) << "from the start of one to the end of two";
  EXPECT_EQ(s.selectable.getSelectedContent(), QStringLiteral("one two"));
  const auto& g = s.selectable.geometry();
  EXPECT_EQ(g.status, Status::uncollapsed);
  ASSERT_TRUE(g.start && g.end);
  EXPECT_EQ(g.start->handle, Handle::right);
  EXPECT_EQ(g.end->handle, Handle::left);
  EXPECT_NEAR(g.start->at.x(), 68, 1e-4) << "the right edge of two";
  EXPECT_NEAR(g.end->at.x(), 0, 1e-4);
  EXPECT_NEAR(g.end->at.y(), 10, 1e-4) << "at the line's foot";
  EXPECT_NEAR(g.end->lineHeight, 10, 1e-4);

  // Back past the anchor the other way, the chosen word is still whole.
  s.edge(true, at(9), Granularity::word);
  EXPECT_EQ(s.edges(), std::make_pair(4, 13));
}

TEST(PdfSelectableTest, PressingOnASelectionKeepsItAndJustAfterItSelectsTheWordThere) {
  Selection s(QStringLiteral("one two three"));
  s.word(at(1));
  s.edge(true, at(5), Granularity::word);
  ASSERT_EQ(s.edges(), std::make_pair(0, 7));
  s.word(at(4));
  EXPECT_EQ(s.edges(), std::make_pair(0, 7)) << "kept";
  s.word(at(9));
  EXPECT_EQ(s.edges(), std::make_pair(8, 13));
  EXPECT_EQ(s.selectable.getSelectedContent(), QStringLiteral("three"));
}

TEST(PdfSelectableTest, AParagraphAbsorbedTakesTheWholeTextAndGoesOn) {
  Selection s(QStringLiteral("abc\ndef"));
  EXPECT_EQ(s.send(Event{.kind = Event::Kind::selectParagraph, .global = at(1), .absorb = true}),
            Result::next);
  EXPECT_EQ(s.edges(), std::make_pair(0, 7));
  // Without absorbing, only the line under the point.
  EXPECT_EQ(s.send(Event{.kind = Event::Kind::clear}), Result::none);
  EXPECT_EQ(s.send(Event{.kind = Event::Kind::selectParagraph, .global = at(1, 1)}), Result::end);
  EXPECT_EQ(s.edges(), std::make_pair(4, 7));
}

TEST(PdfSelectableTest, ExtendingByUnits) {
  struct Case {
    const char* why;
    QString text;
    int steps;  // forward from an empty selection, by characters, before the step checked
    bool forward;
    Granularity granularity;
    Result result;
    int end;
  };
  const Case cases[] = {
      {"past the last caret the selection goes on after the text", QStringLiteral("ab"), 2, true,
       Granularity::character, Result::next, 2},
      {"a surrogate pair is one step", QStringLiteral("a\U0001F600b"), 1, true, Granularity::character,
       Result::end, 3},
      {"and one step back", QStringLiteral("a\U0001F600b"), 2, false, Granularity::character, Result::end, 1},
      {"a line from its middle ends before its newline", QStringLiteral("abc def\nghi jkl"), 2, true,
       Granularity::line, Result::end, 7},
      {"a word", QStringLiteral("hello world  "), 1, true, Granularity::word, Result::end, 5},
      {"the document", QStringLiteral("abc\ndef"), 1, true, Granularity::document, Result::end, 7},
  };
  for (const Case& c : cases) {
    Selection s(c.text);
    for (int i = 0; i < c.steps; ++i) s.extend(true, Granularity::character);
    EXPECT_EQ(s.extend(c.forward, c.granularity), c.result) << c.why;
    EXPECT_EQ(s.selectable.end(), c.end) << c.why;
  }
  // Once more by line from a line's end: the end of the next line.
  Selection lines(QStringLiteral("abc def\nghi jkl"));
  lines.extend(true, Granularity::character);
  lines.extend(true, Granularity::line);
  lines.extend(true, Granularity::line);
  EXPECT_EQ(lines.selectable.end(), 15);
  // Back from the first caret: on before the text, nothing changed.
  Selection start(QStringLiteral("ab"));
  start.extend(true, Granularity::character);
  EXPECT_EQ(start.extend(false, Granularity::character, false), Result::previous);
  EXPECT_EQ(start.edges(), std::make_pair(0, 1));
}

TEST(PdfSelectableTest, LinesAboveAndBelowAreReachedAtTheSameX) {
  Selection s(QStringLiteral("abcd\nefgh\nijkl"));
  s.edge(false, QPointF(1, 25));  // before e
  s.edge(true, QPointF(21, 25));  // between f and g
  ASSERT_EQ(s.edges(), std::make_pair(5, 7));
  const auto down = Event{.kind = Event::Kind::extendTo,
                          .global = QPointF(21, 0),
                          .direction = pdf_selection::Direction::nextLine};
  EXPECT_EQ(s.send(down), Result::end);
  EXPECT_EQ(s.selectable.end(), 12) << "between j and k";
  EXPECT_EQ(s.send(down), Result::next) << "past the last line";
  EXPECT_EQ(s.selectable.end(), 14);
}

// A selection that starts at a line's end shows its start at the next line's start.
TEST(PdfSelectableTest, TheStartHandleOfASelectionFromALineEndSitsOnTheNextLine) {
  Selection s(QStringLiteral("abc def\nghi jkl"));
  s.edge(false, QPointF(75, 5));  // right of the first line
  s.edge(true, QPointF(16, 25));  // past the middle of h
  ASSERT_EQ(s.edges(), std::make_pair(7, 10));
  const auto& g = s.selectable.geometry();
  ASSERT_TRUE(g.start);
  EXPECT_NEAR(g.start->at.x(), 0, 1e-4);
  EXPECT_NEAR(g.start->at.y(), 30, 1e-4);
  ASSERT_EQ(g.rects.size(), 1);
  const QRectF gh = g.rects.first();
  EXPECT_NEAR(gh.left(), 0, 1e-4);
  EXPECT_NEAR(gh.right(), 18, 1e-4) << "g and h only";
  EXPECT_NEAR(gh.top(), 20, 1e-4);
}

TEST(PdfSelectableTest, AnEdgeMovedPastTheTextGoesOnOnlyOutsideItsBounds) {
  Selection s(QStringLiteral("abc\ndef"));
  EXPECT_EQ(s.edge(true, QPointF(50, 50)), Result::next);
  EXPECT_EQ(s.selectable.end(), 7);
  EXPECT_EQ(s.edge(true, QPointF(27, 25)), Result::end) << "the last caret, inside the bounds";
  EXPECT_EQ(s.selectable.end(), 7);
  EXPECT_EQ(s.edge(false, QPointF(-20, -20)), Result::previous);
  EXPECT_EQ(s.selectable.start(), 0);
}

TEST(PdfSelectableTest, TheGeometryWaitsForALayoutAndCopyTakesTheTextBetweenTheEdges) {
  Selection s(QStringLiteral("0123456789abcdef"), 0);
  EXPECT_EQ(s.send(Event{.kind = Event::Kind::selectAll}), Result::none);
  EXPECT_EQ(s.edges(), std::make_pair(0, 16));
  EXPECT_EQ(s.selectable.geometry().status, Status::none) << "no size yet";
  EXPECT_EQ(s.published, 0);
  s.selectable.setWidth(kW);
  EXPECT_EQ(s.selectable.geometry().status, Status::uncollapsed);
  EXPECT_EQ(s.published, 1);
  EXPECT_FALSE(s.selectable.geometry().rects.isEmpty());

  s.edge(false, QPointF(120, 5));
  s.edge(true, QPointF(50, 5));
  ASSERT_EQ(s.edges(), std::make_pair(12, 5));
  EXPECT_EQ(s.selectable.getSelectedContent(), QStringLiteral("56789ab"));

  // A new text drops the selection.
  s.selectable.setText(laidOut(QStringLiteral("other")));
  EXPECT_FALSE(s.selectable.getSelectedContent());
  EXPECT_EQ(s.selectable.geometry().status, Status::none);
}

TEST(PdfSelectableTest, APageWithoutPlacedTextSelectsNothingUnderAPoint) {
  Selection s(QStringLiteral("   "));
  EXPECT_EQ(s.word(at(1)), Result::end);
  EXPECT_EQ(s.edges(), std::make_pair(-1, -1));
  EXPECT_TRUE(s.selectable.boundingBoxes().isEmpty());
}

}  // namespace
