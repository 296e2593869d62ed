/*
 * Checks the capitalisation of typed text on three levels: a plain function given the text before
 * and after one edit, the helper that finds where two strings part, and two formatter classes. The
 * function and the helper run over tables whose rows give each test its name. The formatter tests
 * mostly go through a small driver that feeds the returned text back in as the start of the next
 * edit, so what a formatter remembers between edits shows up in the results. The last test calls a
 * formatter directly, because it needs a selection and a composing range of its own.
 */
#include "text/controllers/sentence_case_formatter.h"

#include <gtest/gtest.h>

#include <ostream>

#include "qt_printers.h"

namespace {

// The tables hold plain char pointers; rows such as é or U+00DF come out right only when those
// bytes are decoded as UTF-8.
QString utf8Text(const char* text) { return QString::fromUtf8(text); }

// One edit: the field goes from before to after, and expected is the text that should stand. Where
// expected equals after, the row says the edit is left alone.
struct TypedCase {
  const char* name;
  const char* before;
  const char* after;
  const char* expected;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the row's name in place
// of its raw bytes.
void PrintTo(const TypedCase& c, std::ostream* out) { *out << c.name; }

class SentenceCaseTypedTest : public ::testing::TestWithParam<TypedCase> {};

TEST_P(SentenceCaseTypedTest, Result) {
  const TypedCase& c = GetParam();
  EXPECT_EQ(sentence_case::sentenceCaseTyped(utf8Text(c.before), utf8Text(c.after)), utf8Text(c.expected));
}

// A capital needs exactly one inserted character at a sentence start, with no letter after it
// unless it opens the word. "Hello. " to "Hello. w" qualifies; "Hello. x" to "Hello. w" has the
// same length, so it counts as a replacement and stays small.
INSTANTIATE_TEST_SUITE_P(
    Cases, SentenceCaseTypedTest,
    ::testing::Values(TypedCase{"AfterFullStopAndBlank", "Hello. ", "Hello. w", "Hello. W"},
                      TypedCase{"AfterFullStopWithoutBlank", "Hello.", "Hello.w", "Hello.w"},
                      TypedCase{"AfterCommaAndBlank", "Hello, ", "Hello, w", "Hello, w"},
                      TypedCase{"AfterExclamationAndTwoBlanks", "Hi!  ", "Hi!  w", "Hi!  W"},
                      TypedCase{"AfterQuestionAndTab", "Hi?\t", "Hi?\tw", "Hi?\tW"},
                      TypedCase{"FirstCharacterOfEmptyField", "", "w", "W"},
                      TypedCase{"AfterOnlyBlanks", " \t ", " \t w", " \t W"},
                      TypedCase{"DirectlyAfterLineFeed", "Hi\n", "Hi\nw", "Hi\nW"},
                      TypedCase{"AfterLineFeedAndBlanks", "Hi\n \t", "Hi\n \tw", "Hi\n \tW"},
                      TypedCase{"InsertedBeforeTheRestOfASentence", "Hello. orld", "Hello. world",
                                "Hello. World"},
                      TypedCase{"BetweenTwoLetters", "Hllo", "Hello", "Hello"},
                      TypedCase{"InsideAWordAfterFullStop", "Hi. ab", "Hi. awb", "Hi. awb"},
                      TypedCase{"Digit", "Hello. ", "Hello. 4", "Hello. 4"},
                      TypedCase{"Punctuation", "", ",", ","},
                      TypedCase{"AlreadyUpperCase", "Hello. ", "Hello. W", "Hello. W"},
                      TypedCase{"NonLatinLetter", "Ok. ", "Ok. é", "Ok. É"},
                      // U+00DF upper-cases to "SS", two characters.
                      TypedCase{"SharpSStaysSmall", "", "\u00DF", "\u00DF"},
                      TypedCase{"PasteOfTwoCharacters", "Hello. ", "Hello. wo", "Hello. wo"},
                      TypedCase{"SelectionReplacedByOneCharacter", "Hello. x", "Hello. w", "Hello. w"},
                      TypedCase{"Deletion", "Hello. W", "Hello. ", "Hello. "},
                      // Only line feed, "." "!" "?" and blanks or tabs count.
                      TypedCase{"CarriageReturnIsNoLineStart", "Hi\r", "Hi\rw", "Hi\rw"},
                      TypedCase{"ClosingQuoteAfterFullStop", "Hi.\" ", "Hi.\" w", "Hi.\" w"},
                      TypedCase{"NoBreakSpaceIsNoBlank", "Hi.\u00A0", "Hi.\u00A0w", "Hi.\u00A0w"}),
    [](const auto& info) { return std::string(info.param.name); });

// expected counts UTF-16 code units from the start, as QString indexes do.
struct FirstDiffCase {
  const char* name;
  const char* a;
  const char* b;
  qsizetype expected;
};

void PrintTo(const FirstDiffCase& c, std::ostream* out) { *out << c.name; }

class FirstDiffTest : public ::testing::TestWithParam<FirstDiffCase> {};

TEST_P(FirstDiffTest, Index) {
  const FirstDiffCase& c = GetParam();
  EXPECT_EQ(sentence_case::_firstDiff(utf8Text(c.a), utf8Text(c.b)), c.expected);
}

// When one string is a prefix of the other, the result is the shorter length: "ab" and "abc" give
// 2, equal strings of three give 3. The index can therefore lie one past the end of either string.
INSTANTIATE_TEST_SUITE_P(Cases, FirstDiffTest,
                         ::testing::Values(FirstDiffCase{"DifferInside", "abc", "abd", 2},
                                           FirstDiffCase{"FirstIsPrefix", "ab", "abc", 2},
                                           FirstDiffCase{"SecondIsPrefix", "abc", "a", 1},
                                           FirstDiffCase{"Equal", "abc", "abc", 3},
                                           FirstDiffCase{"Empty", "", "x", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// Drives a formatter as an editor does: every edit goes through it, and the
// text it returns is the one the next edit starts from.
class Typist {
 public:
  // The starting text does not pass through the formatter, so its capitals are none of the
  // formatter's doing. The formatter is held by reference and must outlive this object.
  explicit Typist(ui::TextInputFormatter& formatter, const char* text = "")
      : formatter_(formatter), text_(utf8Text(text)) {}

  // at is the index the new text goes in front of, from 0 to the length; at the length, mid()
  // yields an empty tail.
  const QString& type(qsizetype at, const char* typed) {
    return edit(text_.left(at) + utf8Text(typed) + text_.mid(at));
  }
  const QString& typeAtEnd(const char* typed) { return type(text_.size(), typed); }
  const QString& deleteAt(qsizetype at) { return edit(text_.left(at) + text_.mid(at + 1)); }
  const QString& backspace() { return deleteAt(text_.size() - 1); }

 private:
  // The caret is put at the end of the text even when the edit was in the middle: type(1, "x") on
  // "Hi. " reports 5, not 2. The results expected here thus follow from the two texts.
  const QString& edit(QString next) {
    const ui::TextEditingValue before{text_, ui::TextSelection::collapsed(int(text_.size())), {}};
    const ui::TextEditingValue after{next, ui::TextSelection::collapsed(int(next.size())), {}};
    text_ = formatter_.formatEditUpdate(before, after).text;
    return text_;
  }

  ui::TextInputFormatter& formatter_;
  QString text_;
};

TEST(OverridableSentenceCase, RetypedLetterAfterDeletedCapitalStaysSmall) {
  OverridableSentenceCaseFormatter formatter;
  Typist typist(formatter, "Hello. ");
  EXPECT_EQ(typist.typeAtEnd("w"), utf8Text("Hello. W"));
  EXPECT_EQ(typist.backspace(), utf8Text("Hello. "));
  EXPECT_EQ(typist.typeAtEnd("w"), utf8Text("Hello. w"));
  // The override holds for that one letter only; the next sentence start gets its capital again.
  typist.typeAtEnd(".");
  typist.typeAtEnd(" ");
  EXPECT_EQ(typist.typeAtEnd("n"), utf8Text("Hello. w. N"));
}

TEST(OverridableSentenceCase, AnEditInBetweenEndsTheMemory) {
  OverridableSentenceCaseFormatter formatter;
  Typist typist(formatter, "Hi. ");
  EXPECT_EQ(typist.typeAtEnd("w"), utf8Text("Hi. W"));
  EXPECT_EQ(typist.backspace(), utf8Text("Hi. "));
  // After this edit and the next the text is "Hi. " again, just as after the backspace. The
  // capital still returns, so the memory is ended by the edits and not judged by the text.
  EXPECT_EQ(typist.type(1, "x"), utf8Text("Hxi. "));
  EXPECT_EQ(typist.deleteAt(1), utf8Text("Hi. "));
  EXPECT_EQ(typist.typeAtEnd("w"), utf8Text("Hi. W"));
}

TEST(OverridableSentenceCase, DeletingAnotherCharacterIsNoOverride) {
  OverridableSentenceCaseFormatter formatter;
  Typist typist(formatter, "Hi. ");
  EXPECT_EQ(typist.typeAtEnd("w"), utf8Text("Hi. W"));
  // The H came with the starting text and is not the letter the formatter raised, so removing it
  // records no override.
  EXPECT_EQ(typist.deleteAt(0), utf8Text("i. W"));
  EXPECT_EQ(typist.type(0, "h"), utf8Text("Hi. W"));
}

TEST(SentenceCaseFormatter, DeletedCapitalComesBackWhenRetyped) {
  // The plain formatter keeps no memory of a deleted capital, unlike the overridable one put
  // through the same three steps above.
  SentenceCaseFormatter formatter;
  Typist typist(formatter, "Hello. ");
  EXPECT_EQ(typist.typeAtEnd("w"), utf8Text("Hello. W"));
  EXPECT_EQ(typist.backspace(), utf8Text("Hello. "));
  EXPECT_EQ(typist.typeAtEnd("w"), utf8Text("Hello. W"));
}

// The editor's selection and composing range pass through; only the text
// is replaced, and an unchanged edit is the new value itself.
TEST(SentenceCaseFormatter, KeepsSelectionAndComposing) {
  SentenceCaseFormatter formatter;
  const ui::TextEditingValue before{utf8Text("Hi. "), ui::TextSelection::collapsed(4), {}};
  const ui::TextEditingValue typed{utf8Text("Hi. w"), ui::TextSelection{5, 5}, {4, 5}};
  EXPECT_EQ(formatter.formatEditUpdate(before, typed),
            (ui::TextEditingValue{utf8Text("Hi. W"), ui::TextSelection{5, 5}, {4, 5}}));
  // Two characters arrive at once, so nothing is raised and the range selection {4, 6} has to come
  // back as it was given.
  const ui::TextEditingValue pasted{utf8Text("Hi. wo"), ui::TextSelection{4, 6}, {}};
  EXPECT_EQ(formatter.formatEditUpdate(before, pasted), pasted);
}

}  // namespace
