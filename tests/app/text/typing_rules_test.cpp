// What Enter does to a list line and what a decimal field keeps.
#include "text/typing_rules.h"

#include <gtest/gtest.h>

namespace {

// An empty `expected` means that Enter continues no list here. Otherwise the initialiser gives the
// caret first and then the whole text after the key press, not just the inserted part.
struct ContinuationCase {
  const char* why;
  const char* text;
  int caret;
  std::optional<typing_rules::ListContinuation> expected;
};

TEST(ListContinuation, EnterOnAListLine) {
  using LC = typing_rules::ListContinuation;
  // Worked through for "- milk" with the caret at 3: "\n- " goes in after the "m", and the caret
  // moves on by those three units to 6. For nine digits, 999999999 + 1 has ten, so the caret ends
  // at 12 + 1 + 12 = 25.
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
    auto result = typing_rules::listContinuationOnEnter(QString::fromUtf8(c.text), c.caret);
    // Presence is compared before either optional is read below. A mismatch leaves the whole test,
    // so later rows are not run.
    ASSERT_EQ(result.has_value(), c.expected.has_value());
    if (!result) continue;
    EXPECT_EQ(result->text, c.expected->text);
    EXPECT_EQ(result->caret, c.expected->caret);
  }
}

TEST(DecimalInput, SanitiserKeepsDigitsOneLeadingMinusAndTheFirstPoint) {
  // In "a-5" the minus stays because nothing was kept before it; in "1-2" a digit was. A second
  // point goes, but its digits stay.
  const std::pair<const char*, const char*> cases[] = {
      {"-12.3.4", "-12.34"}, {"1-2", "12"}, {"a-5", "-5"}, {".5.", ".5"}, {"abc", ""}, {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(typing_rules::sanitizeDecimal(in), QString(out)) << in;
}

}  // namespace
