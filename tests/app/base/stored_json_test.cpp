/*
 * Pins the exact text that the JSON writer produces and the way stored JSON is read back. Escapes
 * and plain numbers follow JavaScript's `JSON.stringify`, and a second number form keeps `.0` on
 * whole numbers. Lenient helpers give a fallback for a missing member or another type, while
 * `MemberReader` remembers that it met a wrong type. Rounding and number round trips are checked
 * on random values with fixed seeds, so that a failure can be repeated.
 */
#include <gtest/gtest.h>

#include "qt_printers.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <random>
#include <string>

#include "base/stored_json.h"

namespace {

using namespace stored_json;

struct QuoteCase {
  const char* why;
  QString text;
  QString json;
};

TEST(StoredJson, QuoteEscapesLikeJsonStringify) {
  const QuoteCase cases[] = {
      {"plain text passes", "abc", R"("abc")"},
      {"quote and backslash", R"(a"b\c)", R"("a\"b\\c")"},
      {"short escapes", "\b\f\n\r\t", R"("\b\f\n\r\t")"},
      {"NUL as six characters", QString(QChar(0)) + "kv", R"("\u0000kv")"},
      {"other control characters in lower-case hex", QString(QChar(0x1F)), R"("\u001f")"},
      {"slash and DEL stay", "/\x7f", "\"/\x7f\""},
      {"accents and line separator stay", QString::fromUtf8("é\u2028"), QString::fromUtf8("\"é\u2028\"")},
      {"surrogate pair stays", QString::fromUtf8("😀"), QString::fromUtf8("\"😀\"")},
      {"unpaired high surrogate escaped", QString(QChar(0xD83D)) + "x", R"("\ud83dx")"},
      {"unpaired low surrogate escaped", QString(QChar(0xDE00)), R"("\ude00")"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(quote(c.text), c.json) << c.why;
    // Parsing the expected text must give back the original, including surrogates that have no
    // partner.
    const auto back = parse(c.json);
    ASSERT_TRUE(back) << c.why;
    EXPECT_EQ(stringOr(&*back), c.text) << c.why;
  }
}

// `plain` is the text from `number` and `pointZero` the text from `numberPointZero`. They differ
// only for whole numbers smaller than 1e21 in size: 339 gives `339` and `339.0`, while 1e21 is
// `1e+21` in both.
struct NumberCase {
  double value;
  const char* plain;
  const char* pointZero;
};

TEST(StoredJson, NumberFormsFollowTheShortestRoundTripText) {
  const NumberCase cases[] = {
      {0.0, "0", "0.0"},
      {-0.0, "0", "0.0"},
      {339, "339", "339.0"},
      {-2.5, "-2.5", "-2.5"},
      {0.1, "0.1", "0.1"},
      {59999.5, "59999.5", "59999.5"},
      {1e20, "100000000000000000000", "100000000000000000000.0"},
      {1e21, "1e+21", "1e+21"},  // exponent form from 1e21
      {1.5e22, "1.5e+22", "1.5e+22"},
      {0.000001, "0.000001", "0.000001"},  // plain down to 1e-6
      {1e-7, "1e-7", "1e-7"},
      {1.25e-7, "1.25e-7", "1.25e-7"},
      {5e-324, "5e-324", "5e-324"},
      {123456789.125, "123456789.125", "123456789.125"},
      // Whole numbers on both sides of 2^53, where exact digits stop.
      {-1767225600000, "-1767225600000", "-1767225600000.0"},
      {9007199254740991, "9007199254740991", "9007199254740991.0"},
      {9007199254740992, "9007199254740992", "9007199254740992.0"},
      {9007199254740994, "9007199254740994", "9007199254740994.0"},
      {123e18, "123000000000000000000", "123000000000000000000.0"},
      {std::nan(""), "null", "null"},
      {std::numeric_limits<double>::infinity(), "null", "null"},
  };
  // Both forms drop the sign of -0.0, and both write NaN and infinity as `null`, since JSON has no
  // text for them.
  for (const auto& c : cases) {
    EXPECT_EQ(number(c.value), QLatin1String(c.plain)) << c.plain;
    EXPECT_EQ(numberPointZero(c.value), QLatin1String(c.pointZero)) << c.plain;
  }
}

TEST(StoredJson, NumbersReadBackExactly) {
  std::mt19937_64 random(20260101);
  std::uniform_int_distribution<quint64> bits;
  int checked = 0;
  while (checked < 20000) {
    const quint64 raw = bits(random);
    double value;
    // Random bit patterns spread over all exponents, from tiny to huge values, which random
    // numbers drawn from a plain range would hardly reach.
    std::memcpy(&value, &raw, sizeof value);
    // These would be written as `null` and could not be read back as numbers. They are not counted
    // either, so 20000 finite values are really checked.
    if (!std::isfinite(value)) continue;
    const auto back = parse(number(value));
    ASSERT_TRUE(back) << number(value).toStdString();
    ASSERT_EQ(numberOr(&*back, -1), value == 0 ? 0.0 : value) << number(value).toStdString();
    ++checked;
  }
}

TEST(StoredJson, RoundToHalvesAwayFromZero) {
  EXPECT_EQ(roundTo(1.23456, 4), 1.2346);
  // 0.125 is exact in binary and therefore a true half. Rounding halves to even would give 0.12
  // here.
  EXPECT_EQ(roundTo(0.125, 2), 0.13);
  EXPECT_EQ(roundTo(-0.125, 2), -0.13);
  EXPECT_EQ(roundTo(2.5, 0), 3.0);
  EXPECT_EQ(number(roundTo(0.1 + 0.2, 3)), "0.3");
  EXPECT_TRUE(std::isnan(roundTo(std::nan(""), 2)));
  EXPECT_EQ(roundTo(1e300, 5), 1e300);  // no fraction left to round
  EXPECT_EQ(roundTo(1e308, 5), 1e308);  // scaling would overflow
}

// The fixed-point text of the exact binary value, rounded half away from
// zero by hand from enough digits to hold that value exactly.
double referenceRound(double value, int decimals) {
  // 1100 decimals hold any double exactly, since the smallest one ends at the 1074th. Besides
  // those and the point, the buffer has room for 99 digits in front, far more than the values
  // passed here need.
  char text[1200];
  const auto end =
      std::to_chars(text, text + sizeof text, std::fabs(value), std::chars_format::fixed, 1100).ptr;
  std::string digits(text, end);
  const auto point = digits.find('.');
  // As the digits are exact, the first dropped one decides alone: from 5 on, the size is at or
  // above the half.
  const bool up = digits[point + 1 + decimals] >= '5';
  // The point is left out so that a carry can run through the whole number. 9.9990234375 with 2
  // decimals keeps `999` and drops a 9, so it rounds up: each 9 turns to 0, a 1 is put in front,
  // and `1000` becomes `10.00` once the point is back.
  std::string kept = digits.substr(0, point) + digits.substr(point + 1, decimals);
  for (auto i = kept.size(); up && i-- > 0;) {
    if (kept[i] == '9') {
      kept[i] = '0';
      if (i == 0) kept.insert(kept.begin(), '1');
      continue;
    }
    ++kept[i];
    break;
  }
  // With 0 decimals the point lands at the very end, which `from_chars` still reads as a whole
  // number.
  kept.insert(kept.size() - decimals, ".");
  double rounded = 0;
  std::from_chars(kept.data(), kept.data() + kept.size(), rounded);
  // The digits were made from the absolute value, so the sign returns here. A small negative value
  // thus becomes -0.0 and not 0.0.
  return std::copysign(rounded, value);
}

TEST(StoredJson, RoundToIsTheExactDecimalRounding) {
  std::mt19937_64 random(20260115);
  std::uniform_real_distribution<double> any(-2, 2);
  for (int i = 0; i < 20000; ++i) {
    const int decimals = int(random() % 6);
    // Values on and next to a half of the last place, and anywhere.
    const double half = (double(qint64(random() % 2000000) - 1000000) + 0.5) / std::pow(10.0, decimals);
    // Exactly on a half: an odd multiple of 2^-(decimals + 1).
    const double tie = std::ldexp(double(2 * qint64(random() % 100000) + 1), -(decimals + 1));
    // Doubles right next to a half catch a rounding that simply multiplies by a power of ten: the
    // product can land on the half although the value itself lies beside it.
    for (double value : {any(random), half, std::nextafter(half, 0.0), std::nextafter(half, 10.0), tie, -tie})
      ASSERT_EQ(roundTo(value, decimals), referenceRound(value, decimals)) << value << " to " << decimals;
  }
  EXPECT_EQ(roundTo(1.00005, 4), 1.0001);  // just above the half in binary
  EXPECT_EQ(roundTo(1.005, 2), 1.0);       // just below it
  EXPECT_TRUE(std::signbit(roundTo(-0.00004, 4)));
}

// The other number forms write both zeros alike, so this one serves where -0.0 has to survive. NaN
// still becomes `null`.
TEST(StoredJson, SignedPointZeroKeepsTheSignOfZero) {
  EXPECT_EQ(signedNumberPointZero(-0.0), "-0.0");
  EXPECT_EQ(signedNumberPointZero(0.0), "0.0");
  EXPECT_EQ(signedNumberPointZero(-2), "-2.0");
  EXPECT_EQ(signedNumberPointZero(0.25), "0.25");
  Writer w;
  w.beginArray().signedNumberPointZero(-0.0).signedNumberPointZero(std::nan("")).endArray();
  EXPECT_EQ(w.text(), "[-0.0,null]");
}

TEST(StoredJson, ColorHexIsLowerCaseWithoutAlpha) {
  EXPECT_EQ(colorHex(0xABCDEF), "#abcdef");
  // The top byte is dropped, and the zeros in front of the 1 must be written to keep six digits.
  EXPECT_EQ(colorHex(0xFF000001), "#000001");
}

TEST(StoredJson, WriterKeepsMemberOrderAndWritesNoWhitespace) {
  Writer w;
  // Commas and colons come from the writer, which has to know at each level whether an entry came
  // before. `raw` puts finished JSON text in as a value, without quotes or escapes.
  w.beginObject()
      .key(u"z")
      .integer(-3)
      .key(u"a")
      .beginArray()
      .string(u"x")
      .numberPointZero(8)
      .boolean(false)
      .null()
      .endArray()
      .key(u"m")
      .beginObject()
      .endObject()
      .key(u"n")
      .number(0.5)
      .key(u"r")
      .raw(uR"({"k":1})")
      .endObject();
  EXPECT_EQ(w.text(), R"({"z":-3,"a":["x",8.0,false,null],"m":{},"n":0.5,"r":{"k":1}})");
}

TEST(StoredJson, ParseKeepsMemberOrderAndReadsDuplicatesAsTheLast) {
  const auto value = parse(uR"( {"b":"1", "a" : [true, -0.5e2, null], "b":"2"} )");
  ASSERT_TRUE(value);
  const Object* members = value->asObject();
  ASSERT_NE(members, nullptr);
  // Both `b` members stay in the list, which makes three entries; it is the lookup by name that
  // settles on the last one.
  ASSERT_EQ(members->size(), 3u);
  EXPECT_EQ((*members)[0].first, "b");
  EXPECT_EQ((*members)[1].first, "a");
  EXPECT_EQ(stringOr(value->member(u"b")), "2");
  const Array* items = value->member(u"a")->asArray();
  ASSERT_NE(items, nullptr);
  EXPECT_TRUE(boolOr(&(*items)[0], false));
  EXPECT_EQ(numberOr(&(*items)[1], 0), -50);
  EXPECT_TRUE((*items)[2].isNull());
}

// A duplicated name (possible in text from elsewhere) is read as its last
// member, so a write must change every one of them.
TEST(StoredJson, SetMemberReplacesEveryDuplicateAndAppendsANewName) {
  auto value = parse(uR"({"f":false,"o":1,"f":false})");
  ASSERT_TRUE(value);
  Object members = *value->asObject();
  setMember(members, "f", Value(true));
  // The value 5.0 is written as `5`, because `value` uses the plain number form and not the one
  // with `.0`.
  setMember(members, "fT", Value(5.0));
  Writer w;
  w.value(Value(members));
  EXPECT_EQ(w.text(), R"({"f":true,"o":1,"f":true,"fT":5})");
  EXPECT_TRUE(boolOr(memberOf(members, u"f"), false));
  EXPECT_EQ(memberOf(members, u"missing"), nullptr);
}

TEST(StoredJson, LenientReadsGiveTheFallback) {
  const auto value = parse(uR"({"n":"7","s":7})");
  ASSERT_TRUE(value);
  // The text "7" is not turned into a number, nor the number 7 into text: a read gives the
  // fallback unless the type fits.
  EXPECT_EQ(numberOr(value->member(u"n"), 1.5), 1.5);
  EXPECT_EQ(stringOr(value->member(u"s"), "none"), "none");
  EXPECT_EQ(stringOr(value->member(u"missing"), "none"), "none");
  EXPECT_EQ(stringOr(nullptr), "");
  EXPECT_FALSE(boolOr(value->member(u"n"), false));
}

TEST(StoredJson, StringItemsKeepTheTextsOfAnArrayInOrder) {
  const auto value = parse(uR"({"a":["x",1,"y",null,["z"]],"o":{"0":"x"},"s":"x"})");
  ASSERT_TRUE(value);
  // Only direct text items count, so 1 and null are left out and the nested `["z"]` is not
  // searched. An object is not taken for an array, even with a key such as "0".
  EXPECT_EQ(stringItems(value->member(u"a")), (QStringList{"x", "y"}));
  EXPECT_TRUE(stringItems(value->member(u"o")).isEmpty());
  EXPECT_TRUE(stringItems(value->member(u"s")).isEmpty());
  EXPECT_TRUE(stringItems(nullptr).isEmpty());
}

struct TextFormCase {
  const char* why;
  const char16_t* member;
  QString textForm;  // textForm of the member
  QString memberText;
};

// Where text is expected, textForm keeps what another type says and memberText drops it.
TEST(StoredJson, TextFormWritesOtherTypesAsJsonWhereMemberTextGivesNothing) {
  const auto value = parse(uR"({"s":"a\"b","n":7,"f":0.5,"t":true,"z":null,"a":[1,"x"],"o":{"b":1,"a":2}})");
  ASSERT_TRUE(value);
  const TextFormCase cases[] = {
      {"text as it is, without quotes", u"s", R"(a"b)", R"(a"b)"},
      {"whole number without a point", u"n", "7", ""},
      {"fraction in its shortest form", u"f", "0.5", ""},
      {"true as JSON writes it", u"t", "true", ""},
      {"null reads as nothing", u"z", "", ""},
      {"array as its JSON", u"a", R"([1,"x"])", ""},
      {"object keeps its member order", u"o", R"({"b":1,"a":2})", ""},
      {"a missing member reads as nothing", u"missing", "", ""},
  };
  for (const auto& c : cases) {
    // `member` gives a null pointer for a missing name, and `textForm` accepts that, so a lookup
    // can be passed on without a check.
    EXPECT_EQ(textForm(value->member(c.member)), c.textForm) << c.why;
    EXPECT_EQ(memberText(*value, c.member), c.memberText) << c.why;
  }
  EXPECT_EQ(textForm(nullptr), "");
}

TEST(StoredJson, MemberReaderReadsNoneForAbsentAndNullAndFailsOnAnotherType) {
  const auto value = parse(uR"({"s":"x","n":-2.9,"z":null,"big":1e300,"t":true,"one":1})");
  ASSERT_TRUE(value && value->asObject());
  MemberReader read(*value->asObject());
  EXPECT_EQ(read.text(u"s"), "x");
  // The fraction is cut off toward zero; rounding down would give -3.
  EXPECT_EQ(read.integer(u"n"), -2);
  // 1e300 does not fit into 64 bits, so the result is held at 9.2e18, just below the largest
  // `qint64` of about 9.22e18.
  EXPECT_EQ(read.integer(u"big"), qint64(9.2e18));
  EXPECT_EQ(read.text(u"z"), std::nullopt);
  EXPECT_EQ(read.number(u"missing"), std::nullopt);
  EXPECT_FALSE(read.has(u"z"));
  EXPECT_TRUE(read.isTrue(u"t"));
  EXPECT_FALSE(read.isTrue(u"one"));
  EXPECT_FALSE(read.failed());
  // An absent member, a null and a wrong type all give `nullopt`; only `failed` tells the last of
  // them apart. Up to here it was false, so neither the null and missing members nor `isTrue` on
  // the number 1 count as failures.
  EXPECT_EQ(read.number(u"s"), std::nullopt);
  EXPECT_TRUE(read.failed());
}

TEST(StoredJson, ParseRejectsWhatIsNotJson) {
  const char* const cases[] = {
      "",             // nothing
      "{",            // unterminated object
      R"({"a":1,})",  // trailing comma
      "[1,]",         //
      "01",           // leading zero
      "1.",           // fraction without digits
      "-",            //
      "'a'",          // single quotes
      "\"a\x01\"",    // raw control character
      R"("\x41")",    // unknown escape
      R"("\u12G4")",  // bad hex digit
      R"("abc)",      // unterminated string
      "{} {}",        // trailing content
      "tru",          //
      R"({1:"a"})",   // non-text key
  };
  // A complete value at the start is not enough: `{} {}` fails because the parser must reach the
  // end of the text.
  for (const char* c : cases) EXPECT_FALSE(parse(QString::fromLatin1(c))) << c;
}

TEST(StoredJson, DeepNestingIsRefusedWithoutCrashing) {
  // The brackets are balanced, so depth is the only reason to refuse this text. A parser that
  // calls itself for each level would run out of stack without a limit, which must lie between 100
  // and 100000 levels.
  const QString deep = QString(100000, u'[') + QString(100000, u']');
  EXPECT_FALSE(parse(deep));
  const QString fine = QString(100, u'[') + QString(100, u']');
  EXPECT_TRUE(parse(fine));
}

double parsedNumber(QStringView text) {
  const auto value = parse(text);
  // A text that does not parse gives -1, which none of the checks below expects.
  return numberOr(value ? &*value : nullptr, -1);
}

TEST(StoredJson, NumbersBeyondTheRangeReadAsJsonParseReadsThem) {
  EXPECT_EQ(parsedNumber(u"1e400"), std::numeric_limits<double>::infinity());
  EXPECT_EQ(parsedNumber(u"-1e400"), -std::numeric_limits<double>::infinity());
  EXPECT_EQ(parsedNumber(u"1e-400"), 0.0);
  EXPECT_EQ(parsedNumber(u"0.0000000001e-400"), 0.0);
  EXPECT_EQ(parsedNumber(u"100000000000000000000000000000e-30"), 0.1);
}

}  // namespace
