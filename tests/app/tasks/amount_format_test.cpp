/*
 * Checks amount texts through tables of inputs and expected results. One parameterised test runs
 * two tables through formatAmount: with zero or more decimals the amount is padded to that many
 * places and its thousands are grouped, while decimals of -1 gives at most six places, no
 * separators and no trailing zeros. toFixed is checked on its own for exact rounding, without
 * grouping. The input filters and leadingDecimal loop over their own rows and print the text that
 * failed.
 */
#include "tasks/amount_format.h"

#include <gtest/gtest.h>

#include <limits>
#include <ostream>

#include "qt_printers.h"

namespace {

// One row for both tables. The name is shown only through PrintTo; no name generator is given, so
// gtest numbers the tests, and "Zero" may stand in both tables.
struct FormatCase {
  const char* name;
  // -1 selects the as-typed form instead of a number of places.
  int decimals;
  double value;
  QString text;
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of FormatCase.
// Without it a failure would print the struct's raw bytes.
void PrintTo(const FormatCase& c, std::ostream* out) { *out << c.name; }

class FormatAmountTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatAmountTest, Text) {
  const FormatCase& c = GetParam();
  EXPECT_EQ(amount_format::formatAmount(c.decimals, c.value), c.text);
}

constexpr double kAmountNaN = std::numeric_limits<double>::quiet_NaN();

// Grouping has to follow rounding: 999.999 at two places becomes 1000.00 and gains a separator,
// while 999.994 stays 999.99. Doubles near 1.2e17 lie 16 apart, so the literal of "Huge" is
// already stored as 123456789012345680.
INSTANTIATE_TEST_SUITE_P(
    Fixed, FormatAmountTest,
    ::testing::Values(
        FormatCase{"Millions", 2, 1234567.891, "1,234,567.89"},
        FormatCase{"NegativeThousands", 2, -1234.5, "-1,234.50"}, FormatCase{"Zero", 2, 0, "0.00"},
        // The double nearest 1.005 lies just below it, so it rounds down, not to 1.01.
        FormatCase{"BinaryBelowHalf", 2, 1.005, "1.00"},
        FormatCase{"NegativeRoundsToZeroKeepsSign", 2, -0.001, "-0.00"},
        // Exact halves go away from zero, not to the even neighbour.
        FormatCase{"HalfUpToThousand", 0, 999.5, "1,000"}, FormatCase{"HalfUpOdd", 0, 1484.5, "1,485"},
        FormatCase{"HalfUpEven", 0, 234.5, "235"}, FormatCase{"NegativeHalfAwayFromZero", 0, -2.5, "-3"},
        FormatCase{"ThreePlaces", 3, 100, "100.000"}, FormatCase{"ThreePlacesThousand", 3, 1000, "1,000.000"},
        FormatCase{"FourPlaces", 4, 0.00005, "0.0001"}, FormatCase{"SixPlacesFromLoad", 6, 1.5, "1.500000"},
        FormatCase{"JustUnderGroup", 2, 999.994, "999.99"},
        FormatCase{"CarryIntoGroup", 2, 999.999, "1,000.00"},
        FormatCase{"Huge", 2, 123456789012345678.0, "123,456,789,012,345,680.00"},
        // From 1e21 up the fixed notation is an exponent form, left without separators.
        FormatCase{"ExponentForm", 2, 1.5e21, "1.5e+21"},
        FormatCase{"NegativeExponentForm", 0, -1e21, "-1e+21"},
        FormatCase{"NotANumber", 2, kAmountNaN, "NaN"}));

// Zeros are dropped only behind a decimal point: 1000 keeps its three, while -0.0000001 rounds to
// zero at six places and leaves just "-0".
INSTANTIATE_TEST_SUITE_P(AsTyped, FormatAmountTest,
                         ::testing::Values(FormatCase{"Half", -1, 2.5, "2.5"},
                                           FormatCase{"Whole", -1, 3, "3"},
                                           FormatCase{"SixPlacesRounded", -1, 0.1234567, "0.123457"},
                                           FormatCase{"Negative", -1, -2.5, "-2.5"},
                                           FormatCase{"NoSeparators", -1, 12345.6, "12345.6"},
                                           FormatCase{"Zero", -1, 0, "0"},
                                           FormatCase{"NegativeZeroKeepsSign", -1, -0.0000001, "-0"},
                                           FormatCase{"TrailingZerosOfWhole", -1, 1000, "1000"},
                                           // The trailing zeros of an exponent are no fraction.
                                           FormatCase{"ExponentKept", -1, 1e30, "1e+30"}));

TEST(ToFixed, MatchesTheExactBinaryValue) {
  // 0.125 is exact: a true tie at two places, away from zero.
  EXPECT_EQ(amount_format::toFixed(0.125, 2), "0.13");
  // 0.145 is stored a little below: down.
  EXPECT_EQ(amount_format::toFixed(0.145, 2), "0.14");
  // A negative zero loses its sign here, whereas formatAmount above keeps the sign of -0.001,
  // which merely rounds to zero.
  EXPECT_EQ(amount_format::toFixed(-0.0, 2), "0.00");
  EXPECT_EQ(amount_format::toFixed(9.5, 0), "10");
  // Values whose shortest digits are the exact rounding are padded; where the double's spacing is
  // coarser than the last place asked, the exact digits are written, not the shortest ones.
  const std::pair<std::pair<double, int>, const char*> cases[] = {
      {{0.1, 2}, "0.10"},
      {{14997, 2}, "14997.00"},
      {{14997, 0}, "14997"},
      {{1.5, 3}, "1.500"},
      {{1152921504606846976.0, 2}, "1152921504606846976.00"},
      {{0.1, 20}, "0.10000000000000000555"},
      {{4503599627370497.5, 0}, "4503599627370498"},
      {{123456789.125, 6}, "123456789.125000"},
  };
  // From 2^52 = 4503599627370496 up doubles are whole numbers, so the literal 4503599627370497.5
  // is already stored as 4503599627370498 before toFixed sees it.
  for (const auto& [input, want] : cases) EXPECT_EQ(amount_format::toFixed(input.first, input.second), want);
}

struct FilterCase {
  const char* text;
  bool count;
  bool formula;
};

// Unfinished texts such as "-" and "-." pass both filters, so "-.5" can be typed one character at
// a time. The formula filter looks at characters, not at syntax: "1.2.3" passes, "5a" does not.
TEST(AmountInputFilters, CountAndFormulaTexts) {
  const FilterCase cases[] = {
      {"", true, true},       {"-", true, true},        {".", true, true},        {"-.", true, true},
      {"12.", true, true},    {"-12.5", true, true},    {"1-2", false, true},     {"1.2.3", false, true},
      {"1,000", false, true}, {"+5", false, true},      {" 5", false, true},      {"=10+1", false, true},
      {"2×3", false, true},   {"(4-1)/2", false, true}, {"1 000,5", false, true}, {"3x4", false, true},
      {"3X4", false, true},   {"10−2", false, true},    {"5a", false, false},     {"50%", false, false},
      {"1e5", false, false},
  };
  for (const FilterCase& c : cases) {
    // The rows hold × and − as several UTF-8 bytes; read as Latin-1 they would become other
    // characters.
    const QString text = QString::fromUtf8(c.text);
    EXPECT_EQ(amount_format::countTextAllowed(text), c.count) << c.text;
    EXPECT_EQ(amount_format::formulaTextAllowed(text), c.formula) << c.text;
  }
}

// Reading stops at the first character that cannot continue the number: the second point of
// "1.2.3", the blank of "1 2". A sign or a digit outside ASCII cannot begin one, so the result is
// empty.
TEST(AmountFormat, APriorityKeepsItsLeadingDigitsWithOnePoint) {
  const QList<std::pair<QString, QString>> cases = {
      {"12", "12"}, {"1.2.3", "1.2"}, {".5", ".5"}, {"3.", "3."}, {"x1", ""},
      {"2x", "2"},  {"-1", ""},       {"1 2", "1"}, {"", ""},     {"٣", ""},
  };
  for (const auto& [typed, kept] : cases)
    EXPECT_EQ(amount_format::leadingDecimal(typed), kept) << typed.toStdString();
}

}  // namespace
