// Rules of text entry that need no window: the decimal and formula formatters,
// the entry's line metrics and box heights, the vertical nudge of one line and
// the auto-scroll speed of a selection drag.
#include <gtest/gtest.h>

#include "editor/text_editor.h"
#include "editor/text_entry.h"

namespace {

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
