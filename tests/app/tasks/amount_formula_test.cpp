/*
 * Checks the path from typed formula text to a number. evalAmount is run over tables of text and
 * expected value, where an empty optional means that the text has no reading, which is different
 * from a result of 0. The steps around it are tested separately: _normalise rewrites the signs and
 * drops separators, readDecimal reads a single number, and sanitizeFormula strips characters that
 * a formula cannot hold.
 */
#include "tasks/amount_formula.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cmath>
#include <limits>
#include <optional>

#include "qt_printers.h"

using namespace Qt::StringLiterals;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

struct EvalCase {
  const char* name;
  QString text;
  std::optional<double> value;
};

void PrintTo(const EvalCase& c, std::ostream* out) { *out << c.name; }

class EvalAmountTest : public ::testing::TestWithParam<EvalCase> {};

TEST_P(EvalAmountTest, Value) {
  const EvalCase& c = GetParam();
  // The comparison is exact, without a tolerance, and an empty optional equals only another empty
  // one. A text that wrongly evaluates to 0 therefore fails a case that expects nothing.
  EXPECT_EQ(amount_formula::evalAmount(c.text), c.value) << c.text.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Nothing, EvalAmountTest,
                         ::testing::Values(EvalCase{"Empty", "", {}}, EvalCase{"Spaces", "   ", {}},
                                           EvalCase{"LoneEquals", "=", {}}, EvalCase{"LoneMinus", "-", {}},
                                           EvalCase{"LonePoint", ".", {}}, EvalCase{"EqualsMinus", "=-", {}},
                                           EvalCase{"Word", "abc", {}},
                                           EvalCase{"WordWithNumberLead", "12abc", {}},
                                           EvalCase{"Infinity", "Infinity", {}},
                                           EvalCase{"NaNWord", "NaN", {}},
                                           // "x" is the times sign, so this is 0 × 10.
                                           EvalCase{"HexReadsAsProduct", "0x10", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// Overflow and underflow are treated differently: 400 nines or 1e400 exceed the range of a double
// and read as nothing, while 1e-400 is too small to hold and reads as a valid 0. Separators are
// dropped wherever they stand, which is why "1,5" becomes 15 and not 1.5.
INSTANTIATE_TEST_SUITE_P(
    PlainNumbers, EvalAmountTest,
    ::testing::Values(EvalCase{"Integer", "42", 42}, EvalCase{"EqualsLead", "=42", 42},
                      EvalCase{"SpacesAround", "  42 \t", 42}, EvalCase{"PlusSign", "+42", 42},
                      EvalCase{"NegativeDecimal", "-3.5", -3.5}, EvalCase{"Exponent", "1e3", 1000},
                      EvalCase{"NegativeExponent", "25E-2", 0.25}, EvalCase{"LeadingPoint", ".5", 0.5},
                      EvalCase{"TrailingPoint", "5.", 5},
                      // Exponents only for a whole number, never inside a formula.
                      EvalCase{"ExponentInFormula", "1e3+1", {}},
                      // "," is a thousands separator; a decimal comma is not supported.
                      EvalCase{"ThousandsComma", "1,234.50", 1234.5},
                      EvalCase{"ThousandsSpace", "1 234", 1234},
                      EvalCase{"DecimalCommaIsThousands", "1,5", 15},
                      EvalCase{"FourHundredDigits", QString(400, u'9'), {}},
                      EvalCase{"ExponentOverflow", "1e400", {}}, EvalCase{"ExponentUnderflow", "1e-400", 0},
                      EvalCase{"TinyFractionUnderflow", "0." + QString(400, u'0') + "1", 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Operators of equal rank group from the left: 10-4-3 is 6-3 = 3, and 100/10/5 is 10/5 = 2. A zero
// divisor gives nothing even when it is computed or negative, so no infinity or NaN gets out. In
// ProductOverflows each factor fits a double, but 1e300 times 1e300 does not, so the result has to
// be checked as well as the numbers read.
INSTANTIATE_TEST_SUITE_P(
    Formulas, EvalAmountTest,
    ::testing::Values(
        EvalCase{"Precedence", "2+3*4", 14}, EvalCase{"Parentheses", "(2+3)*4", 20},
        EvalCase{"SubtractLeftToRight", "10-4-3", 3}, EvalCase{"DivideLeftToRight", "100/10/5", 2},
        EvalCase{"EqualsAndX", "=2x3", 6}, EvalCase{"UpperX", "2X3", 6}, EvalCase{"TimesSign", "2\u00d73", 6},
        EvalCase{"DivisionSign", "10\u00f74", 2.5}, EvalCase{"MinusSign", "7\u22122", 5},
        EvalCase{"EnDash", "7\u20132", 5}, EvalCase{"SpacedWithSeparators", "(1,200 + 80) / 4", 320},
        EvalCase{"MoneyTimes", "=12.50 x 3", 37.5},
        // A parenthesis left open at the end is accepted, nothing else unbalanced.
        EvalCase{"OpenAtEnd", "(2+3", 5}, EvalCase{"ExtraClose", "2+3)", {}},
        EvalCase{"NestedOpen", "((1)", 1}, EvalCase{"EmptyParentheses", "()", {}},
        EvalCase{"OpenThenOperator", "(2+3*", {}}, EvalCase{"DoubleMinus", "--2", 2},
        EvalCase{"NegatedGroup", "-(2+3)", -5}, EvalCase{"SignedFactor", "2*-3", -6},
        EvalCase{"PlusSigns", "+-+2", -2}, EvalCase{"DivideByZero", "1/0", {}},
        EvalCase{"ZeroByZero", "0/0", {}}, EvalCase{"DivideByComputedZero", "5/(2-2)", {}},
        EvalCase{"DivideByNegativeZero", "1/-0", {}}, EvalCase{"TwoPoints", "1.2.3", {}},
        EvalCase{"LonePointInFormula", "1+.", {}}, EvalCase{"ImplicitMultiplication", "2(3)", {}},
        EvalCase{"MissingTerm", "2+", {}}, EvalCase{"MissingFactor", "*2", {}},
        EvalCase{"ProductOverflows", "1" + QString(300, u'0') + "*1" + QString(300, u'0'), {}},
        // Nesting deep enough to exhaust the stack reads as nothing.
        EvalCase{"DeepNesting", QString(100000, u'(') + "1", {}},
        EvalCase{"ManySigns", QString(100000, u'-') + "1", {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Sets a floor for the nesting limit that DeepNesting and ManySigns run into: 50 parentheses and
// 100 signs must still be read. The even number of minus signs cancels out and leaves 4.
TEST(EvalAmount, ModerateNestingReads) {
  EXPECT_EQ(amount_formula::evalAmount(QString(50, u'(') + "2*3" + QString(50, u')')), 6);
  EXPECT_EQ(amount_formula::evalAmount(QString(100, u'-') + "4"), 4);
}

TEST(EvalAmount, OverflowKeepsSign) {
  // readDecimal hands an overflow back as a signed infinity; evalAmount is the one that turns the
  // same 400 nines into nothing.
  EXPECT_EQ(amount_formula::readDecimal(u"-1e400"), -kInf);
  EXPECT_EQ(amount_formula::readDecimal(QString(400, u'9')), kInf);
  const std::optional<double> tiny = amount_formula::readDecimal(u"-1e-400");
  ASSERT_TRUE(tiny);
  // Negative zero compares equal to 0, so only signbit can show that the minus survived the
  // underflow.
  EXPECT_TRUE(*tiny == 0 && std::signbit(*tiny));
}

TEST(Normalise, Steps) {
  // The outer spaces have to go before the leading "=" can be recognised. After that commas and
  // inner spaces vanish, both dashes become "-", the three times signs become "*" and the division
  // sign becomes "/". The result need not be a valid formula.
  EXPECT_EQ(amount_formula::_normalise(u"  =1, 200 \u2212 3 \u2013 x \u00d7 X \u00f7  "),
            QString("1200-3-***/"));
  // Only one leading "=" goes.
  EXPECT_EQ(amount_formula::_normalise(u"==2"), QString("=2"));
  // The second "=" is still there after normalising and is no part of a formula, so the whole text
  // has no reading.
  EXPECT_EQ(amount_formula::evalAmount(u"==2"), std::nullopt);
}

struct SanitizeCase {
  const char* name;
  QString text;
  QString kept;
};

void PrintTo(const SanitizeCase& c, std::ostream* out) { *out << c.name; }

class SanitizeFormulaTest : public ::testing::TestWithParam<SanitizeCase> {};

TEST_P(SanitizeFormulaTest, Kept) {
  const SanitizeCase& c = GetParam();
  EXPECT_EQ(amount_formula::sanitizeFormula(c.text), c.kept);
}

// Characters are kept or dropped one at a time and never replaced, unlike in _normalise: the typed
// division sign stays as it is. In the first case the euro sign goes but the spaces on both sides
// stay, and "tax" leaves its "x" because that is a times sign. The tab is dropped too, although
// evalAmount accepts one at the end of a text.
INSTANTIATE_TEST_SUITE_P(
    Cases, SanitizeFormulaTest,
    ::testing::Values(SanitizeCase{"EuroAndLetters", u"=12,50 \u20ac x 3 + tax"_s, "=12,50  x 3 + x"},
                      SanitizeCase{"DivisionSignKept", u"7\u00f72"_s, u"7\u00f72"_s},
                      SanitizeCase{"EveryAllowedCharacter",
                                   u"0123456789., +-\u2212\u2013*xX\u00d7/\u00f7()="_s,
                                   u"0123456789., +-\u2212\u2013*xX\u00d7/\u00f7()="_s},
                      SanitizeCase{"LetterTabLetter", "a\tb", ""},
                      SanitizeCase{"LineBreaksAndOtherDashes", u"1\n2\u2014\u20123"_s, "123"},
                      // Both halves of a surrogate pair go, never one alone.
                      SanitizeCase{"SurrogatePair", u"1\U0001F600 2"_s, "1 2"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
