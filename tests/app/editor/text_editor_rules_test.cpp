// Rules of text entry that need no window: what Enter does to a list line,
// what a decimal field keeps, the entry's line metrics and box heights, the
// vertical nudge of one line and the auto-scroll speed of a selection drag.
#include <gtest/gtest.h>

#include "editor/text_editor.h"
#include "editor/text_entry.h"

namespace {

struct ContinuationCase {
  const char* why;
  const char* text;
  int caret;
  std::optional<text_editor::ListContinuation> expected;
};

TEST(ListContinuation, EnterOnAListLine) {
  using LC = text_editor::ListContinuation;
  const ContinuationCase cases[] = {
      {"a bullet continues", "- milk", 6, LC{9, "- milk\n- "}},
      {"an indented number counts up with its delimiter", "  3) eggs", 9, LC{15, "  3) eggs\n  4) "}},
      {"an empty item loses its marker", "1. ", 3, LC{0, ""}},
      {"an empty item after other lines keeps them", "- a\n* ", 6, LC{4, "- a\n"}},
      {"a caret inside the word splits the item", "- milk", 3, LC{6, "- m\n- ilk"}},
      {"a star bullet after a tab", "\t* x", 4, LC{8, "\t* x\n\t* "}},
      {"a hyphen glued to a word is no marker", "-milk", 5, std::nullopt},
      {"a letter and a point is no marker", "a. milk", 7, std::nullopt},
      {"ten digits are no number", "1234567890. x", 13, std::nullopt},
      {"nine digits still count", "999999999. x", 12, LC{25, "999999999. x\n1000000000. "}},
      {"a caret outside the text", "- a", 4, std::nullopt},
      {"a negative caret", "- a", -1, std::nullopt},
      {"the very start continues no list after it", "hello\n- item", 0, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    auto result = text_editor::listContinuationOnEnter(QString::fromUtf8(c.text), c.caret);
    ASSERT_EQ(result.has_value(), c.expected.has_value());
    if (!result) continue;
    EXPECT_EQ(result->text, c.expected->text);
    EXPECT_EQ(result->caret, c.expected->caret);
  }
}

TEST(DecimalInput, SanitiserKeepsDigitsOneLeadingMinusAndTheFirstPoint) {
  const std::pair<const char*, const char*> cases[] = {
      {"-12.3.4", "-12.34"}, {"1-2", "12"}, {"a-5", "-5"}, {".5.", ".5"}, {"abc", ""}, {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(text_editor::sanitizeDecimal(in), QString(out)) << in;
}

TEST(DecimalInput, FormatterMovesTheCaretOnlyWhenItChangedTheText) {
  DecimalInputFormatter decimal(false);
  const ui::TextEditingValue dirty{QStringLiteral("12a"), ui::TextSelection::collapsed(3), {}};
  const auto cleaned = decimal.formatEditUpdate({}, dirty);
  EXPECT_EQ(cleaned.text, QStringLiteral("12"));
  EXPECT_EQ(cleaned.selection, ui::TextSelection::collapsed(2));
  const ui::TextEditingValue clean{QStringLiteral("125"), ui::TextSelection::collapsed(1), {}};
  EXPECT_EQ(decimal.formatEditUpdate({}, clean), clean);
  // A formula keeps its operators, which a plain number drops.
  DecimalInputFormatter formula(true);
  const ui::TextEditingValue sum{QStringLiteral("2+3"), ui::TextSelection::collapsed(3), {}};
  EXPECT_EQ(formula.formatEditUpdate({}, sum).text, QStringLiteral("2+3"));
  EXPECT_EQ(decimal.formatEditUpdate({}, sum).text, QStringLiteral("23"));
}

TEST(TextEntryMetrics, LinesSnapToWholePixelsAndBoxesGrowBetweenTheirBounds) {
  const text_entry::Metrics plain = text_entry::metricsOf({});
  EXPECT_DOUBLE_EQ(plain.size, 14);
  EXPECT_DOUBLE_EQ(plain.factor, 19.0 / 14);  // 14 × 1.35 = 18.9 gives 19
  EXPECT_DOUBLE_EQ(text_entry::boxHeight(plain, 1, 1, std::nullopt), 23);
  const text_entry::Metrics m = text_entry::metricsOf({.size = 10, .lineHeight = 2});
  EXPECT_DOUBLE_EQ(text_entry::boxHeight(m, 4, 9, std::nullopt), 84);  // 4 lines + 4
  EXPECT_DOUBLE_EQ(text_entry::boxHeight(m, 4, 9, 120), 120);
  EXPECT_DOUBLE_EQ(text_entry::boxHeight(m, 4, 9, 400), 184);  // stops at 9 lines + 4
  EXPECT_DOUBLE_EQ(text_entry::boxHeight(m, 4, 9, 10), 84);
}

// The line is centred in its box already: the nudge only moves the middle of
// the capitals onto the middle of the line, so it is the same for any box.
TEST(InkNudge, DependsOnTheLineNotOnTheBox) {
  const double small = text_editor::editorInkNudge(std::nullopt, 14, 19.0 / 14, 23);
  const double tall = text_editor::editorInkNudge(std::nullopt, 14, 19.0 / 14, 43);
  EXPECT_NEAR(tall, small, 1e-9);
  EXPECT_LT(std::abs(small), 14 / 2.0);
  const double bigger = text_editor::editorInkNudge(std::nullopt, 28, 38.0 / 28, 43);
  EXPECT_NE(bigger, small);
}

TEST(DragAutoScroll, SpeedGrowsWithTheOvershootUpToSixtyLines) {
  // fontSize 15, lineHeight 1.4: line 21, zone max(40, 33.6) = 40.
  const double line = 21, top = 100, bottom = 600;
  const std::pair<double, double> cases[] = {
      {300, 0},               // the calm band
      {560, 0},               // on the lower zone's edge
      {561, 8 + 21},          // one past it: one line per second and 8 more
      {570, 10 * 8 + 21},     // 10 inside the lower zone
      {130, -(10 * 8 + 21)},  // 10 inside the upper zone scrolls up
      {5000, 60 * 21},        // capped at 60 lines per second
  };
  for (const auto& [y, speed] : cases)
    EXPECT_DOUBLE_EQ(text_editor::dragScrollVelocity(y, top, bottom, line), speed) << y;
}

TEST(BodyScrollRoom, IsTheEndRoomAtMostHalfTheHeight) {
  EXPECT_DOUBLE_EQ(text_editor::bodyScrollRoom(600), 120);
  EXPECT_DOUBLE_EQ(text_editor::bodyScrollRoom(120), 60);
  EXPECT_DOUBLE_EQ(text_editor::bodyScrollRoom(2000), 200);
  EXPECT_DOUBLE_EQ(text_editor::bodyScrollRoom(0), 0);
}

}  // namespace
