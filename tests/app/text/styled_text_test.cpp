/*
 * Pins down how style spans are written to and read from their stored text, how find returns its
 * ranges, how hex text becomes a colour, and how spans follow a change of text. The larger topics
 * are tables: a case struct feeds a parameterized test, and the case's name becomes the test's
 * suffix. The parse and move tables compare spans through encodeList, so they rely on the encoding
 * tests, which fix its exact output. A change to key order or to what is left out of the stored
 * form therefore breaks those tables too.
 */
#include "text/styled_text.h"

#include <gtest/gtest.h>

#include <ostream>

#include "qt_printers.h"

namespace {

StyleSpan bold(int s, int e) {
  StyleSpan span{s, e};
  span.b = true;
  return span;
}

// ---- stored form ----

TEST(StyleSpanEncode, EmptyListIsTheEmptyText) {
  // No spans are written as empty text, not as "[]". In the tables below an expected "" therefore
  // means that no span was left.
  const QString text = StyleSpan::encodeList({});
  EXPECT_TRUE(text.isEmpty());
}

TEST(StyleSpanEncode, BoldRedRun) {
  StyleSpan span = bold(0, 5);
  span.col = QStringLiteral("E5484D");
  EXPECT_EQ(StyleSpan::encodeList({span}), QStringLiteral(R"([{"s":0,"e":5,"b":1,"col":"E5484D"}])"));
}

TEST(StyleSpanEncode, EveryAttributeInStoredKeyOrder) {
  // Positional initialization ties this to the field order of StyleSpan: bounds, then b, i, u,
  // col, hl, sz, ff. Swapping two fields of the same type would still compile but put the values
  // under the wrong keys.
  StyleSpan span{3,
                 9,
                 true,
                 true,
                 true,
                 QStringLiteral("E5484D"),
                 QStringLiteral("FFEE00"),
                 QStringLiteral("l"),
                 QStringLiteral("serif")};
  // A span without attributes is still written, with its bounds alone; unset flags and absent
  // texts leave no key behind.
  StyleSpan plain{9, 12};
  EXPECT_EQ(
      StyleSpan::encodeList({span, plain}),
      QStringLiteral(R"([{"s":3,"e":9,"b":1,"i":1,"u":1,"col":"E5484D","hl":"FFEE00","sz":"l","ff":"serif"},)"
                     R"({"s":9,"e":12}])"));
}

TEST(StyleSpanEncode, TextsAreEscaped) {
  StyleSpan span{0, 1};
  span.ff = QStringLiteral("a\"b\\c\n");
  EXPECT_EQ(StyleSpan::encodeList({span}), QStringLiteral(R"([{"s":0,"e":1,"ff":"a\"b\\c\n"}])"));
  // The round trip shows that the reader undoes the escapes, so quote, backslash and line break
  // come back as the same three characters.
  EXPECT_EQ(StyleSpan::parseList(StyleSpan::encodeList({span})).at(0).ff, span.ff);
}

struct ParseCase {
  const char* name;
  const char* json;
  const char* encoded;  // the list read, written back
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ParseCase. Without it a failure would print the struct's raw bytes instead of the case name.
void PrintTo(const ParseCase& c, std::ostream* out) { *out << c.name; }

class StyleSpanParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(StyleSpanParseTest, ReadsLeniently) {
  const ParseCase& c = GetParam();
  EXPECT_EQ(StyleSpan::encodeList(StyleSpan::parseList(QString::fromUtf8(c.json))),
            QString::fromUtf8(c.encoded));
}

// Two kinds of bad input end differently. An element with a missing, null, empty or reversed range
// is dropped alone, while a wrongly typed bound or text discards the whole list. The last case
// combines them: its second element has no end and would be skipped anyway, yet its boolean "ff"
// still costs the valid first span. Flags are the exception, since a wrong type there just leaves
// the flag off. Names must be unique and made of letters, digits or underscores, as they become
// test names.
INSTANTIATE_TEST_SUITE_P(
    Cases, StyleSpanParseTest,
    ::testing::Values(
        ParseCase{"EmptyText", "", ""}, ParseCase{"EmptyArray", "[]", ""},
        ParseCase{"NotJson", R"([{"s":0,"e":1)", ""}, ParseCase{"NotAnArray", R"({"s":0,"e":1,"b":1})", ""},
        ParseCase{"SpacesAroundAreJson", R"(  [ {"s" : 0 , "e" : 1} ] )", R"([{"s":0,"e":1}])"},
        // Elements that are not objects are skipped, the others kept.
        ParseCase{"NonObjectsSkipped", R"([1,"x",null,[],{"s":0,"e":2,"b":1}])", R"([{"s":0,"e":2,"b":1}])"},
        ParseCase{"EmptyRangeSkipped", R"([{"s":2,"e":2}])", ""},
        ParseCase{"ReversedRangeSkipped", R"([{"s":4,"e":2,"b":1},{"s":0,"e":1,"i":1}])",
                  R"([{"s":0,"e":1,"i":1}])"},
        ParseCase{"MissingEndSkipped", R"([{"s":0,"b":1}])", ""},
        ParseCase{"NullStartCountsAsAbsent", R"([{"s":null,"e":3,"b":1}])", ""},
        ParseCase{"FractionsTruncated", R"([{"s":1.9,"e":4.2,"i":1}])", R"([{"s":1,"e":4,"i":1}])"},
        // Toward zero, not down: -0.5 reads as 0.
        ParseCase{"NegativeFractionTowardZero", R"([{"s":-0.5,"e":2}])", R"([{"s":0,"e":2}])"},
        ParseCase{"BoundsBeyondIntClamped", R"([{"s":-1e20,"e":1e300}])",
                  R"([{"s":-2147483648,"e":2147483647}])"},
        // Flags are set only by the number 1; such spans stay as plain runs.
        ParseCase{"TrueIsNotAFlag", R"([{"s":0,"e":3,"b":true}])", R"([{"s":0,"e":3}])"},
        ParseCase{"TextOneIsNotAFlag", R"([{"s":0,"e":3,"u":"1"}])", R"([{"s":0,"e":3}])"},
        ParseCase{"TwoIsNotAFlag", R"([{"s":0,"e":3,"i":2}])", R"([{"s":0,"e":3}])"},
        ParseCase{"OnePointZeroIsAFlag", R"([{"s":0,"e":3,"b":1.0}])", R"([{"s":0,"e":3,"b":1}])"},
        ParseCase{"NullTextCountsAsAbsent", R"([{"s":0,"e":3,"col":null,"hl":"FF0000"}])",
                  R"([{"s":0,"e":3,"hl":"FF0000"}])"},
        ParseCase{"UnknownKeysIgnored", R"([{"s":0,"e":3,"zz":{"a":1},"sz":"m"}])",
                  R"([{"s":0,"e":3,"sz":"m"}])"},
        ParseCase{"KeysInAnyOrder",
                  R"([{"ff":"mono","sz":"l","hl":"00FF00","col":"E5484D","u":1,"i":1,"b":1,"e":5,"s":0}])",
                  R"([{"s":0,"e":5,"b":1,"i":1,"u":1,"col":"E5484D","hl":"00FF00","sz":"l","ff":"mono"}])"},
        ParseCase{"SortedByStart", R"([{"s":5,"e":6,"u":1},{"s":0,"e":2,"b":1}])",
                  R"([{"s":0,"e":2,"b":1},{"s":5,"e":6,"u":1}])"},
        // Overlap is not checked; equal starts keep their order.
        ParseCase{"EqualStartsKeepOrder", R"([{"s":0,"e":4,"u":1},{"s":0,"e":2,"b":1}])",
                  R"([{"s":0,"e":4,"u":1},{"s":0,"e":2,"b":1}])"},
        // A wrong type anywhere voids the whole list.
        ParseCase{"NumberColourVoidsList", R"([{"s":0,"e":2,"b":1},{"s":3,"e":4,"col":5}])", ""},
        ParseCase{"TextBoundVoidsList", R"([{"s":"1","e":4},{"s":5,"e":6,"b":1}])", ""},
        ParseCase{"WrongTypeInSkippedElementVoidsList", R"([{"s":0,"e":2,"b":1},{"s":3,"ff":true}])", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StyleSpanParse, ReadsWhatItWrote) {
  StyleSpan first{
      0, 4, false, true, false, std::nullopt, QStringLiteral("FFD60A"), std::nullopt, QStringLiteral("k")};
  StyleSpan second = bold(6, 9);
  second.sz = QStringLiteral("m");
  const auto read = StyleSpan::parseList(StyleSpan::encodeList({first, second}));
  // Stops the test here if a span was lost, because the indexing below would otherwise run past
  // the end.
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[0].s, 0);
  EXPECT_EQ(read[0].e, 4);
  EXPECT_TRUE(read[0].sameAttrs(first));
  EXPECT_EQ(read[1].s, 6);
  EXPECT_EQ(read[1].e, 9);
  EXPECT_TRUE(read[1].sameAttrs(second));
}

TEST(StyleSpan, SameAttrsComparesEveryAttributeAndAbsentDiffersFromEmpty) {
  const StyleSpan base = bold(0, 3);
  // Bounds don't take part in the comparison: 0 to 3 and 7 to 9 are equal as long as the
  // attributes match.
  EXPECT_TRUE(base.sameAttrs(bold(7, 9)));
  StyleSpan other = base;
  other.ff = QStringLiteral("serif");
  EXPECT_FALSE(base.sameAttrs(other));
  other = base;
  // Assigning a null QString still gives the optional a value, so this differs from the absent
  // colour in base.
  other.col = QString();
  EXPECT_FALSE(base.sameAttrs(other));
  other = base;
  other.u = true;
  EXPECT_FALSE(base.sameAttrs(other));
}

TEST(StyleSpan, CopyKeepsAttributesAndTakesNewBounds) {
  StyleSpan span = bold(2, 8);
  span.hl = QStringLiteral("FFEE00");
  // With the end omitted, copy keeps the span's own end, here 8.
  const StyleSpan tail = span.copy(5);
  EXPECT_EQ(tail.s, 5);
  EXPECT_EQ(tail.e, 8);
  EXPECT_TRUE(tail.sameAttrs(span));
  EXPECT_EQ(span.copy(3, 4).e, 4);
}

// ---- find ----

struct FindCase {
  const char* name;
  const char* text;
  const char* query;
  // Offsets count UTF-16 units of the searched text, and the end is exclusive.
  std::vector<styled_text::FindRange> ranges;
};

void PrintTo(const FindCase& c, std::ostream* out) { *out << c.name; }

class FindMatchRangesTest : public ::testing::TestWithParam<FindCase> {};

TEST_P(FindMatchRangesTest, Ranges) {
  const FindCase& c = GetParam();
  EXPECT_EQ(styled_text::findMatchRanges(QString::fromUtf8(c.text), QString::fromUtf8(c.query)), c.ranges);
}

// After a match the search goes on at its end, so "aaaa" yields 0 to 2 and 2 to 4 but not 1 to 3.
// In the surrogate case x is unit 0, the pair takes units 1 and 2, and y is unit 3, which gives 1
// to 4.
INSTANTIATE_TEST_SUITE_P(
    Cases, FindMatchRangesTest,
    ::testing::Values(FindCase{"NonOverlapping", "aaaa", "aa", {{0, 2}, {2, 4}}},
                      FindCase{"CaseInsensitive", "ABC", "b", {{1, 2}}},
                      FindCase{"QueryUpperTextLower", "one Two two", "TWO", {{4, 7}, {8, 11}}},
                      FindCase{"BeyondLatin", "Äpfel äpfel", "äP", {{0, 2}, {6, 8}}},
                      // 𐐀 (U+10400) lower-cases to 𐐨 (U+10428): offsets stay those of the text.
                      FindCase{"SurrogatePairs", "x\U00010400y", "\U00010428y", {{1, 4}}},
                      FindCase{"EmptyQuery", "abc", "", {}}, FindCase{"EmptyText", "", "a", {}},
                      FindCase{"QueryLongerThanText", "ab", "abc", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FindMatchRanges, StopsAtFiveHundredMatches) {
  const auto ranges = styled_text::findMatchRanges(QStringLiteral("x ").repeated(600), u"X");
  ASSERT_EQ(ranges.size(), 500u);
  // Match number k, counted from 0, starts at 2k. The last one kept is k = 499, at 998; the
  // remaining 100 are not reported.
  EXPECT_EQ(ranges.back(), (styled_text::FindRange{998, 999}));
}

// ---- colours ----

struct ColorCase {
  const char* name;
  const char* text;
  // Holds the colour without alpha; the test adds the opaque FF byte itself.
  QRgb rgb;
};

void PrintTo(const ColorCase& c, std::ostream* out) { *out << c.name; }

class ColorFromHexTest : public ::testing::TestWithParam<ColorCase> {};

TEST_P(ColorFromHexTest, OpaqueColour) {
  const ColorCase& c = GetParam();
  const QColor color = styled_text::colorFromHex(QString::fromUtf8(c.text));
  EXPECT_EQ(color.rgba(), 0xFF000000u | c.rgb);
}

// The text is read as one hexadecimal number, not as a CSS colour: "F" is 0x00000F and is not
// widened to white. In "80FF0000" the leading 80 is dropped rather than taken as alpha. Text that
// doesn't parse gives opaque black, not an invalid colour.
INSTANTIATE_TEST_SUITE_P(
    Cases, ColorFromHexTest,
    ::testing::Values(ColorCase{"UpperCase", "E5484D", 0xE5484D}, ColorCase{"LowerCase", "e5484d", 0xE5484D},
                      ColorCase{"ShortIsANumber", "F", 0x00000F},
                      ColorCase{"OnlyLow24BitsCount", "80FF0000", 0xFF0000},
                      ColorCase{"LeadingHashIsBlack", "#E5484D", 0}, ColorCase{"NotHexIsBlack", "zz0000", 0},
                      ColorCase{"EmptyIsBlack", "", 0}, ColorCase{"SignAloneIsBlack", "-", 0}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the span move that calendar sync applies to a stored title ----

struct MoveCase {
  const char* name;
  const char* text;
  const char* spans;  // stored form, possibly beyond the text
  const char* newText;
  const char* expected;
  // What moveSpans returns; a change made by clamping alone is not covered by it.
  bool changed;
};

void PrintTo(const MoveCase& c, std::ostream* out) { *out << c.name; }

class MoveSpansTest : public ::testing::TestWithParam<MoveCase> {};

TEST_P(MoveSpansTest, ClampedThenMoved) {
  const MoveCase& c = GetParam();
  const QString text = QString::fromUtf8(c.text);
  std::vector<StyleSpan> spans = StyleSpan::parseList(QString::fromUtf8(c.spans));
  // Both calls edit the list in place, so the order counts: bounds have to fit the old text before
  // they are moved to the new one, and the encoded result is read last.
  styled_text::clampSpans(spans, text.size());
  EXPECT_EQ(styled_text::moveSpans(spans, text, QString::fromUtf8(c.newText)), c.changed);
  EXPECT_EQ(StyleSpan::encodeList(spans), QString::fromUtf8(c.expected));
}

// In the first case the new title is 7 units longer ahead of the run, so 5 to 7 becomes 12 to 14.
// In the clamping case 1 to 9 is cut to 1 to 3, and the "d" inserted at 3 then extends it to 4,
// while 5 to 8 lies wholly outside "abc" and disappears. Text inserted right at a run's end thus
// joins the run; in the last case the same "d" lands beyond the end at 1, so nothing moves and the
// result is false.
INSTANTIATE_TEST_SUITE_P(
    Cases, MoveSpansTest,
    ::testing::Values(
        MoveCase{"WordPrependedMovesTheRun", "Call Bo", R"([{"s":5,"e":7,"b":1}])", "Please call Bo",
                 R"([{"s":12,"e":14,"b":1}])", true},
        MoveCase{"RenamedRunKeepsItsAttributes", "Call Bo", R"([{"s":5,"e":7,"i":1}])", "Call Ann",
                 R"([{"s":5,"e":8,"i":1}])", true},
        MoveCase{"DeletedRunGoes", "Call Bo now", R"([{"s":5,"e":7,"u":1}])", "Call now", "", true},
        MoveCase{"StoredBoundsBeyondTheTextAreClampedFirst", "abc",
                 R"([{"s":1,"e":9,"b":1},{"s":5,"e":8,"i":1}])", "abcd", R"([{"s":1,"e":4,"b":1}])", true},
        MoveCase{"EditAfterTheRunsMovesNothing", "abc", R"([{"s":0,"e":1,"b":1}])", "abcd",
                 R"([{"s":0,"e":1,"b":1}])", false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
