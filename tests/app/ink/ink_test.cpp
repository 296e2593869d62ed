/*
 * Checks how ink strokes turn into JSON text and back, and how whole pages of such texts become
 * strokes. The early tests build strokes with small helpers, write them, and read the text through
 * the fast reader, the full reader, or tryParse, which turns to the full reader when the fast one
 * declines. The page tests drive a sliced parse by hand on a manual clock and compare stroke
 * pointers to see what was reused. Parsed pages and intern tables are shared state that outlives a
 * test, so the fixture resets both around each one.
 */
#include <gtest/gtest.h>

#include <QtCore/QThreadPool>

#include "qt_printers.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <unordered_set>

#include "ink/ink.h"
#include "task_outcome.h"
#include "ui/test_kit/ui_test_kit.h"

namespace {

// Field by field and bit for bit: QPointF's own comparison is fuzzy.
bool sameDouble(double a, double b) {
  // 0.0 and -0.0 differ here, which lets a lost sign of zero show up, while two NaNs count as
  // equal whatever their payload bits.
  return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b));
}

::testing::AssertionResult same(const InkStroke& a, const InkStroke& b) {
  // Naming the first differing field matters in the random tests, where the JSON alone would not
  // show which reader went astray.
  auto fail = [](const char* field) { return ::testing::AssertionFailure() << "differs in " << field; };
  if (a.pts.size() != b.pts.size()) return fail("point count");
  for (qsizetype i = 0; i < a.pts.size(); ++i)
    if (!sameDouble(a.pts[i].x(), b.pts[i].x()) || !sameDouble(a.pts[i].y(), b.pts[i].y()))
      return fail("pts");
  if (a.color.rgba() != b.color.rgba()) return fail("color");
  if (!sameDouble(a.width, b.width)) return fail("width");
  if (!sameDouble(a.opacity, b.opacity)) return fail("opacity");
  if (a.shape != b.shape) return fail("shape");
  // Presence is compared before contents: an absent list and an empty one are different strokes,
  // and past this check b.pressures can be dereferenced whenever a.pressures can.
  if (bool(a.pressures) != bool(b.pressures)) return fail("pressures presence");
  if (a.pressures) {
    if (a.pressures->size() != b.pressures->size()) return fail("pressure count");
    for (qsizetype i = 0; i < a.pressures->size(); ++i)
      if (!sameDouble((*a.pressures)[i], (*b.pressures)[i])) return fail("pressures");
  }
  if (a.rec != b.rec) return fail("rec");
  if (a.rt != b.rt) return fail("rt");
  if (a.brush != b.brush) return fail("brush");
  if (a.highlighter != b.highlighter) return fail("highlighter");
  if (a.nib != b.nib) return fail("nib");
  return ::testing::AssertionSuccess();
}

// Fields not set here keep the InkStroke defaults, so an expected value built with this helper
// also checks what a reader fills in for missing keys.
InkStroke stroke(QList<QPointF> pts) {
  InkStroke s;
  s.pts = std::move(pts);
  s.color = QColor(ink::kDefaultInk);
  return s;
}

// ---- the writer ----

struct WriteCase {
  // Printed when a case fails, since the loop gives all cases the same source position.
  const char* why;
  InkStroke stroke;
  const char* json;
};

// Sets each optional field to something other than its default, so every key must appear in the
// text. The colour carries alpha 0x80, which the writer drops, so this stroke does not survive a
// round trip unchanged.
InkStroke everything() {
  InkStroke s = stroke({{0.1, 0.2}, {0.3, 0.4}});
  s.color = QColor(0x12, 0xAB, 0xEF, 0x80);
  s.width = 0.01;
  s.opacity = 0.5;
  s.shape = "rect";
  s.brush = "pencil";
  s.highlighter = true;
  s.nib = "chisel";
  s.rec = "rec-1";
  s.rt = 1520;
  s.pressures = QList<double>{0.5, 1};
  return s;
}

TEST(InkStrokeWriter, WritesTheStoredForm) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  InkStroke opaqueAlmost = stroke({{0, 0}});
  opaqueAlmost.opacity = 0.9996;
  InkStroke emptyPressures = stroke({{0, 0}});
  emptyPressures.pressures = QList<double>{};
  // Coordinates keep 4 places, so 0.123456 becomes 0.1235 and -0.00004 becomes -0.0. The width
  // keeps 5, so 0.0000149 becomes 0.00001. Pressures keep 2, so 0.125 becomes 0.13 and 0.994
  // becomes 0.99.
  InkStroke rounded = stroke({{0.123456, 1.00005}, {-0.00004, 2}});
  rounded.width = 0.0000149;
  rounded.pressures = QList<double>{0.125, 0.994};
  InkStroke escaped = stroke({{0, 0}});
  escaped.rec = QString::fromUtf8("a\"b\\c\n\x01é");
  // The first point has a NaN coordinate and goes together with its pressure 0.4, leaving 0.5 and
  // NaN for the other two. A NaN pressure beside a good point is written as 1.0, not dropped, so
  // the two lists stay aligned. A NaN width becomes null.
  InkStroke notANumber = stroke({{0.1, nan}, {0.2, 0.2}, {0.3, 0.3}});
  notANumber.pressures = QList<double>{0.4, 0.5, nan};
  notANumber.width = nan;
  // Two points but one pressure: with no pairing between the lists, dropping the first point must
  // leave 0.7 alone.
  InkStroke unalignedNan = stroke({{nan, 0}, {0.5, 0.5}});
  unalignedNan.pressures = QList<double>{0.7};

  // In the first case the width 4 / 794 is 0.0050378..., written with 5 places as 0.00504.
  const WriteCase cases[] = {
      {"a 4 px pen of the default ink", stroke({{0.25, 0.5}, {0.5, 0.5}}).copyWith({.width = 4.0 / 794}),
       R"({"c":"#1a1a1a","w":0.00504,"p":[[0.25,0.5],[0.5,0.5]]})"},
      {"every key, in order; alpha dropped", everything(),
       R"({"c":"#12abef","w":0.01,"o":0.5,"s":"rect","b":"pencil","h":1,"n":"chisel","rec":"rec-1","rt":1520,)"
       R"("pr":[0.5,1.0],"p":[[0.1,0.2],[0.3,0.4]]})"},
      {"below 1 but rounding to 1", opaqueAlmost, R"({"c":"#1a1a1a","w":0.004,"o":1.0,"p":[[0.0,0.0]]})"},
      {"an empty pressure list is kept", emptyPressures,
       R"({"c":"#1a1a1a","w":0.004,"pr":[],"p":[[0.0,0.0]]})"},
      {"4, 5 and 2 places, halves away from zero, the sign of zero kept", rounded,
       R"({"c":"#1a1a1a","w":0.00001,"pr":[0.13,0.99],"p":[[0.1235,1.0001],[-0.0,2.0]]})"},
      {"texts escaped as JSON", escaped,
       R"({"c":"#1a1a1a","w":0.004,"rec":"a\"b\\c\n\u0001é","p":[[0.0,0.0]]})"},
      {"points JSON cannot hold are left out with their pressure", notANumber,
       R"({"c":"#1a1a1a","w":null,"pr":[0.5,1.0],"p":[[0.2,0.2],[0.3,0.3]]})"},
      {"pressures not one per point keep their count", unalignedNan,
       R"({"c":"#1a1a1a","w":0.004,"pr":[0.7],"p":[[0.5,0.5]]})"},
  };
  for (const auto& c : cases) {
    const QString json = c.stroke.toJson();
    EXPECT_EQ(json, QString::fromUtf8(c.json)) << c.why;
    // This covers the null width as well: the reader takes null as the default rather than
    // refusing the stroke.
    EXPECT_TRUE(InkStroke::tryParse(json)) << c.why << ": what is written reads back";
  }
}

TEST(InkStrokeWriter, AWrittenStrokeReadsBackAsItWasWrittenAndWritesTheSameText) {
  InkStroke s = stroke({{0.0, 0.0}});
  // The writer decides on the exact value whether to write "o", and 0.9996 is below 1, so the key
  // appears although it rounds to 1.0. Read back it is exactly 1, and the next write omits it.
  s.opacity = 0.9996;
  const auto back = InkStroke::tryParse(s.toJson());
  ASSERT_TRUE(back);
  EXPECT_EQ(back->opacity, 1.0);
  EXPECT_EQ(back->toJson(), R"({"c":"#1a1a1a","w":0.004,"p":[[0.0,0.0]]})")
      << "a second write leaves \"o\" out";
}

// ---- both readers on what the writer writes ----

QString randomText(std::mt19937_64& random) {
  // Holds no quote, backslash or control character. Those would be written as escapes, which the
  // fast reader declines, and the test below requires it to take every generated text. The index
  // stops one short of the array size to leave out the terminating null.
  static const char16_t pool[] = u"abz09-_ #é\u4e2d";
  QString text;
  for (int n = int(random() % 6); n > 0; --n) text += QChar(pool[random() % (std::size(pool) - 1)]);
  return text;
}

// The fields draw from one generator in a fixed order, so adding, removing or moving a draw
// changes every stroke that follows for the same seed.
InkStroke randomStroke(std::mt19937_64& random) {
  std::uniform_real_distribution<double> coordinate(-0.2, 1.6);
  std::uniform_real_distribution<double> unit(0, 1);
  InkStroke s;
  // At least one point, because a stroke without points does not read back. The range passes both
  // 0 and 1 to include negative coordinates and ones beyond the unit square.
  for (int n = 1 + int(random() % 40); n > 0; --n) s.pts.append({coordinate(random), coordinate(random)});
  s.color = QColor(QRgb(random() | 0xFF000000u));
  s.width = unit(random) * 0.05;
  // About half the strokes are fully opaque, so texts with and without "o" both occur.
  s.opacity = random() % 2 ? unit(random) : 1.0;
  if (random() % 3 == 0) s.shape = randomText(random);
  if (random() % 3 == 0) s.brush = randomText(random);
  if (random() % 3 == 0) s.nib = randomText(random);
  if (random() % 3 == 0) s.rec = randomText(random);
  if (random() % 3 == 0) s.rt = qint64(random() % 10'000'000) - 1000;
  s.highlighter = random() % 4 == 0;
  if (random() % 2) {
    s.pressures.emplace();
    // The count, 0 to 44, is drawn independently of the number of points, so empty lists and lists
    // that do not match the points are covered. Values run up to 1.5, past the usual full pressure
    // of 1.
    for (int n = int(random() % 45); n > 0; --n) s.pressures->append(unit(random) * 1.5);
  }
  return s;
}

TEST(InkStrokeReaders, AgreeOnEveryTextTheWriterWrites) {
  // A fixed seed repeats the same strokes from run to run, so a failure can be reproduced.
  std::mt19937_64 random(20260115);
  for (int i = 0; i < 3000; ++i) {
    const QString json = randomStroke(random).toJson();
    const auto fast = ink_readers::fast(json);
    // The result is nested: an empty outer value means the reader declined the text, an empty
    // inner one that it settled the matter as no stroke. Both have to be filled here.
    ASSERT_TRUE(fast && *fast) << "the fast reader takes every written text: " << json.toStdString();
    const auto full = ink_readers::full(json);
    ASSERT_TRUE(full) << json.toStdString();
    ASSERT_TRUE(same(**fast, *full)) << json.toStdString();
    ASSERT_EQ((*fast)->toJson(), json) << "writing what was read gives the same text";
  }
}

TEST(InkStrokeReaders, FastNumbersAreTheCorrectlyRoundedValues) {
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> any(-3, 3);
  for (int i = 0; i < 20000; ++i) {
    const int places = int(random() % 20);  // past 15 digits the general conversion takes over
    // Formatting with 0 to 19 places gives literals from plain integers to ones with more digits
    // than a double holds. The expected value is the conversion of the literal, not the random
    // number, which the formatting has already rounded.
    const QString literal = QString::number(any(random), 'f', places);
    const QString json = R"({"w":)" + literal + R"(,"p":[[0,0]]})";
    const auto fast = ink_readers::fast(json);
    ASSERT_TRUE(fast && *fast);
    ASSERT_TRUE(sameDouble((*fast)->width, literal.toDouble())) << literal.toStdString();
  }
}

// ---- odd input ----

struct ReadCase {
  const char* why;
  const char* json;
  bool reads;  // a stroke comes back
  // The fast reader declines the text, so the full reader decides.
  bool fallsBack;
};

TEST(InkStrokeReaders, OddTextsGiveAClearResult) {
  // The text with nested unknown values holds the string "]}", so a skipper that counted brackets
  // inside strings would stop too early and lose the points after it.
  const ReadCase cases[] = {
      {"no keys", "{}", false, true},
      {"no points", R"({"p":[]})", false, false},
      {"trailing characters", R"({"p":[[0,0]]} x)", false, true},
      {"surrounding white space", " {\n\"p\" : [ [ 0.1 ,\t0.2 ] ] }\r\n", true, false},
      {"no \"p\"", R"({"c":"#000000"})", false, true},
      {"\"p\" not a list", R"({"p":{"x":1}})", false, true},
      {"a point with one number", R"({"p":[[0.1]]})", false, true},
      {"a point that is a number", R"({"p":[0.1]})", false, true},
      {"a point with a text", R"({"p":[[0,"1"]]})", false, true},
      {"NaN is no JSON", R"({"p":[[NaN,0]]})", false, true},
      {"width of the wrong kind", R"({"w":"thin","p":[[0,0]]})", false, true},
      {"colour of the wrong kind", R"({"c":5,"p":[[0,0]]})", false, true},
      {"shape of the wrong kind", R"({"s":["line"],"p":[[0,0]]})", false, true},
      {"pressures of the wrong kind", R"({"pr":"x","p":[[0,0]]})", false, true},
      {"a pressure of the wrong kind", R"({"pr":[true],"p":[[0,0]]})", false, true},
      {"not an object", R"([[0,0]])", false, true},
      {"empty text", "", false, true},
      {"nested unknown values are skipped",
       R"({"x":{"a":[1,{"b":"]}"}],"t":true},"y":false,"z":null,"p":[[0,0]]})", true, false},
      {"an escape is left to the full reader", R"({"s":"li\u006ee","p":[[0,0]]})", true, true},
      {"an escaped key too", R"({"\u0070":[[0,0]]})", true, true},
      {"a number too large for a double", R"({"w":1e400,"p":[[0,0]]})", true, true},
      {"lenient number forms of the fast reader", R"({"w":.5,"o":1.,"p":[[-.5,00.25]]})", true, false},
  };
  for (const auto& c : cases) {
    const auto fast = ink_readers::fast(QString::fromUtf8(c.json));
    // Only the outer value is looked at. For {"p":[]} the fast reader itself answers no stroke, so
    // it does not fall back, while {} is declined and then refused by the full reader.
    EXPECT_EQ(!fast, c.fallsBack) << c.why;
    EXPECT_EQ(bool(InkStroke::tryParse(QString::fromUtf8(c.json))), c.reads) << c.why;
  }
}

TEST(InkStrokeReaders, ReadingRules) {
  // Upper case digits read as the same colour, and the comparison with a bare stroke shows that
  // missing keys leave the defaults.
  const auto plain = InkStroke::tryParse(uR"({"c":"#1A1A1A","p":[[0.1,0.2]]})");
  ASSERT_TRUE(plain);
  EXPECT_TRUE(same(*plain, stroke({{0.1, 0.2}})));

  struct Case {
    const char* why;
    const char* json;
    InkStroke expected;
  };
  InkStroke highlighter = stroke({{0, 0}});
  highlighter.highlighter = true;
  InkStroke rt = stroke({{0, 0}});
  rt.rt = 1520;
  InkStroke negativeRt = stroke({{0, 0}});
  negativeRt.rt = -3;
  InkStroke threeNumbers = stroke({{0.1, 0.2}});
  InkStroke escapedShape = stroke({{0, 0}});
  escapedShape.shape = "line";
  // Both repeated keys matter: the second "p" replaces the points, and the later null puts the
  // width back to its default instead of leaving 0.1.
  InkStroke lastWins = stroke({{0.5, 0.5}});
  InkStroke nulls = stroke({{0, 0}});
  InkStroke unknownKeys = stroke({{0, 0}});
  InkStroke hugeRt = stroke({{0, 0}});
  // The limit is 9.2e18, slightly below the largest 64-bit integer of about 9.22e18, so 1e300 is
  // held there and not at the integer maximum.
  hugeRt.rt = qint64(9.2e18);
  const Case cases[] = {
      {"\"h\":1", R"({"h":1,"p":[[0,0]]})", highlighter},
      {"\"h\":1.0", R"({"h":1.0,"p":[[0,0]]})", highlighter},
      {"\"h\":true is no highlighter", R"({"h":true,"p":[[0,0]]})", stroke({{0, 0}})},
      {"\"h\":2 is no highlighter", R"({"h":2,"p":[[0,0]]})", stroke({{0, 0}})},
      {"rt truncated", R"({"rt":1520.9,"p":[[0,0]]})", rt},
      {"rt truncated toward zero", R"({"rt":-3.5,"p":[[0,0]]})", negativeRt},
      {"rt beyond 64 bits is held at the limit", R"({"rt":1e300,"p":[[0,0]]})", hugeRt},
      {"a third number of a point is ignored", R"({"p":[[0.1,0.2,0.3]]})", threeNumbers},
      {"an escape reads as its character", R"({"s":"li\u006ee","p":[[0,0]]})", escapedShape},
      {"a repeated key takes its last value", R"({"p":[[0,0]],"w":0.1,"w":null,"p":[[0.5,0.5]]})", lastWins},
      {"nulls give the defaults", R"({"c":null,"w":null,"o":null,"s":null,"pr":null,"rt":null,"p":[[0,0]]})",
       nulls},
      {"an empty or unreadable colour is the default ink", R"({"c":"","x":"#fff","p":[[0,0]]})", unknownKeys},
  };
  for (const auto& c : cases) {
    const auto read = InkStroke::tryParse(QString::fromUtf8(c.json));
    ASSERT_TRUE(read) << c.why;
    EXPECT_TRUE(same(*read, c.expected)) << c.why;
    // tryParse may have been answered by the fast reader alone, so the full reader is held to the
    // same expectation separately.
    if (const auto full = ink_readers::full(QString::fromUtf8(c.json))) {
      EXPECT_TRUE(same(*full, c.expected)) << c.why << " (full reader)";
    }
  }
  EXPECT_EQ(InkStroke::tryParse(uR"({"c":"#ff0000","p":[[0,0]]})")->color, QColor(255, 0, 0));
}

TEST(InkStrokeReaders, EveryCutOfAStrokeTextIsNoStroke) {
  const QString json = everything().toJson();
  // n stays below the full length, so at least the closing brace is missing each time. A text cut
  // short while being stored must not come back as a stroke with fewer points.
  for (qsizetype n = 0; n < json.size(); ++n) EXPECT_FALSE(InkStroke::tryParse(json.first(n))) << n;
}

TEST(InkStrokeReaders, HugeTextsAreReadWithoutTrouble) {
  QString points;
  for (int i = 0; i < 200'000; ++i) points += QStringLiteral("[%1,0.5],").arg(i % 100 * 0.01);
  // Takes off the comma after the last point, which would make the list invalid.
  points.chop(1);
  const auto many = InkStroke::tryParse(QStringLiteral(R"({"p":[)") + points + QStringLiteral("]}"));
  ASSERT_TRUE(many);
  EXPECT_EQ(many->pts.size(), 200'000);

  // Far deeper than the full reader goes: the fast reader only counts depth.
  const QString deep = QString(100'000, u'[') + QString(100'000, u']');
  const auto nested =
      InkStroke::tryParse(QStringLiteral(R"({"x":)") + deep + QStringLiteral(R"(,"p":[[1,2]]})"));
  ASSERT_TRUE(nested);
  EXPECT_EQ(nested->pts.first(), QPointF(1, 2));
  // The same depth, but never closed: it has to end as no stroke, without exhausting the stack.
  EXPECT_FALSE(InkStroke::tryParse(QStringLiteral(R"({"p":[[1,2]],"x":)") + QString(100'000, u'[') +
                                   QStringLiteral("}")));
}

// ---- the record ----

TEST(InkStroke, CopyWithReplacesWhatItIsGiven) {
  const InkStroke s = everything();
  // Replacing the points alone leaves the pressures as they were, here two beside a single point.
  // A caller that changes the number of points has to pass matching pressures too.
  const InkStroke moved = s.copyWith({.pts = QList<QPointF>{{1, 1}}, .width = 0.02});
  EXPECT_EQ(moved.pts, QList<QPointF>{QPointF(1, 1)});
  EXPECT_EQ(moved.width, 0.02);
  EXPECT_EQ(moved.rec, s.rec);
  EXPECT_EQ(moved.shape, s.shape);
  EXPECT_EQ(moved.brush, s.brush);
  EXPECT_EQ(moved.nib, s.nib);
  EXPECT_TRUE(moved.highlighter);
  EXPECT_EQ(moved.pressures, s.pressures);

  // The unlinked flag clears rec and rt together, whatever else is replaced in the same call.
  const InkStroke unlinked = s.copyWith({.color = QColor(Qt::red), .opacity = 0.25, .unlinked = true});
  EXPECT_FALSE(unlinked.rec);
  EXPECT_FALSE(unlinked.rt);
  EXPECT_EQ(unlinked.color, QColor(Qt::red));
  EXPECT_EQ(unlinked.opacity, 0.25);
}

TEST(InkStroke, Translucent) {
  InkStroke see = stroke({{0, 0}});
  see.opacity = 0.5;
  EXPECT_TRUE(see.translucent());
  EXPECT_FALSE(stroke({{0, 0}}).translucent());
  InkStroke highlighter = stroke({{0, 0}});
  highlighter.highlighter = true;
  EXPECT_TRUE(highlighter.translucent()) << "at any opacity";
  // Each of these fields alone makes a half-opaque stroke not translucent, even a pressure list
  // that is present but empty. The unary plus turns the lambdas into plain function pointers,
  // giving the braced list one element type.
  for (auto give :
       {+[](InkStroke& s) { s.pressures = QList<double>{}; }, +[](InkStroke& s) { s.brush = "pencil"; },
        +[](InkStroke& s) { s.shape = "line"; }, +[](InkStroke& s) { s.nib = "chisel"; }}) {
    InkStroke s = see;
    give(s);
    EXPECT_FALSE(s.translucent());
  }
}

// ---- colour texts ----

TEST(InkColors, ColorOfReadsHexTextsLeniently) {
  struct Case {
    const char* text;
    QRgb rgb;
  };
  // The first "#" is removed and the rest is read as a hexadecimal number of at most 64 bits,
  // whose low 24 bits become an opaque colour. So "#fff" is 0x000FFF, and "##123456" still has a
  // "#" left and gives the default. Leading zeros do not count toward the 64 bits.
  const Case cases[] = {
      {"#1A1A1A", 0xFF1A1A1A},
      {"1a1a1a", 0xFF1A1A1A},
      {"#ff1a1a1a", 0xFF1A1A1A},  // alpha digits are dropped
      {" #00ff00 ", 0xFF00FF00},  // white space around
      {"ab#cdef", 0xFFABCDEF},    // the first "#" wherever it stands
      {"#fff", 0xFF000FFF},       // short forms are plain numbers
      {"+10", 0xFF000010},
      {"-1", 0xFFFFFFFF},  // two's complement: the low 24 bits
      {"", ink::kDefaultInk},
      {"#", ink::kDefaultInk},
      {"##123456", ink::kDefaultInk},
      {"0x123456", ink::kDefaultInk},
      {"blue", ink::kDefaultInk},
      {"#12 34 56", ink::kDefaultInk},
      {"#ffffffffffffffff", 0xFFFFFFFF},         // 64 bits
      {"#1ffffffffffffffff", ink::kDefaultInk},  // more than 64 bits
      {"#0000000000000000000000abcdef", 0xFFABCDEF},
  };
  for (const auto& c : cases) EXPECT_EQ(ink::colorOf(QString::fromUtf8(c.text)).rgba(), c.rgb) << c.text;
  EXPECT_EQ(ink::colorOf(std::nullopt).rgba(), ink::kDefaultInk);
}

TEST(InkColors, HexOfIsSixLowerCaseDigits) {
  EXPECT_EQ(ink::hexOf(QColor(0, 0, 255)), "#0000ff");
  EXPECT_EQ(ink::hexOf(QColor(0xAB, 0xCD, 0xEF, 0x10)), "#abcdef");
  EXPECT_EQ(ink::hexOf(ink::colorOf(QStringLiteral("#00A0b0"))), "#00a0b0");
}

// ---- bulk readers ----

class InkPages : public ::testing::Test {
 protected:
  // Cleared before as well as after, so strokes left by earlier code in the same process cannot
  // satisfy an identity check here.
  void SetUp() override {
    InkStroke::resetCaches();
    StrokeIntern::reset();
  }
  void TearDown() override {
    InkStroke::resetCaches();
    StrokeIntern::reset();
  }

  // The text at index i depends on i alone, not on the page size. Tests rely on this: page(2)[1]
  // equals page(3)[1], and page(3001).last() is a text that page(3000) lacks.
  static QStringList page(int strokes) {
    QStringList texts;
    for (int i = 0; i < strokes; ++i) texts << stroke({{i * 0.001, 0.5}, {0.5, i * 0.001}}).toJson();
    return texts;
  }

  // Runs a sliced parse to its end, one turn of the event loop per yield (a zero delay on the clock).
  // The keep-going callback is asked once after every yield.
  std::optional<InkStrokeList> sliced(
      const QStringList& texts, const QString& doc, std::function<bool()> keepGoing = [] { return true; }) {
    auto outcome = watch(InkStroke::parseSliced(
        texts, [] { return Clock::delay(0); }, std::move(keepGoing), StrokeIntern::of(doc)));
    // The cast to a reference throws if the installed clock is not a ManualClock, so a test's own
    // clock has to derive from it.
    auto& clock = dynamic_cast<ManualClock&>(Clock::source());
    // The cap turns a parse that never finishes into a failed expectation below instead of a hang.
    for (int turns = 0; !outcome->done && turns < 100'000; ++turns) {
      clock.advance(0);
    }
    EXPECT_TRUE(outcome->succeeded());
    // An empty result means the parse was stopped or did not complete; a page without readable
    // strokes would be an empty list instead.
    return outcome->value ? *outcome->value : std::nullopt;
  }

  // Clock::install takes a pointer, so a test that installs a local clock gives this one back
  // before the local is destroyed.
  ui::test_kit::UiEnvironment env;
};

// Every reading of the time moves it on, as parsing would.
class TickingClock : public ManualClock {
 public:
  explicit TickingClock(qint64 usPerRead) : usPerRead_(usPerRead) {}
  qint64 monotonicUs() const override { return monotonicMs() * 1000 + usPerRead_ * ++reads_; }

 private:
  qint64 usPerRead_;
  // Mutable because reading the time is const in the interface, yet has to advance the count.
  mutable qint64 reads_ = 0;
};

TEST_F(InkPages, ParseAllDropsUnreadableTextsAndKeepsTheResultPerList) {
  QStringList built = page(3);
  built.insert(1, QStringLiteral("{}"));
  built.append(QStringLiteral("not json"));
  const QStringList texts = built;
  const InkStrokeList strokes = InkStroke::parseAll(texts);
  // The list is stroke 0, {}, stroke 1, stroke 2, "not json", so the third stroke comes from index
  // 3: dropping a text shifts the later ones.
  ASSERT_EQ(strokes.size(), 3);
  EXPECT_EQ(strokes[2]->toJson(), texts[3]);

  const QStringList sameList = texts;  // a copy shares the list
  EXPECT_EQ(InkStroke::parseAll(sameList).first(), strokes.first());
  QStringList equalList;
  // Appending one by one gives equal contents in separate storage, which shows that the cache goes
  // by the list and not by its texts.
  for (const QString& text : texts) equalList << text;
  EXPECT_NE(InkStroke::parseAll(equalList).first(), strokes.first()) << "a new list is parsed anew";
}

TEST_F(InkPages, ACachedPageLivesAsLongAsItsList) {
  std::weak_ptr<const InkStroke> first;
  {
    const QStringList texts = page(2);
    // The returned list is a temporary, gone at the end of this statement, so only the cache can
    // keep the stroke alive for the next check.
    first = InkStroke::parseAll(texts).first();
    EXPECT_FALSE(first.expired());
  }
  InkStroke::parseAll(page(1));  // any later parse drops the pages of lists gone
  EXPECT_TRUE(first.expired());
}

TEST_F(InkPages, SlicedParsingGivesWhatParsingAtOnceGives) {
  TickingClock clock(100);  // 3 ms of work after about 30 strokes
  Clock::install(&clock);
  const QStringList texts = page(500) << QStringLiteral("{\"p\":[]}") << page(20);
  // Built from iterators to be a separate list. Passing texts itself would cache the page, and the
  // sliced parse would return it without doing any work.
  const InkStrokeList atOnce = InkStroke::parseAll(QStringList(texts.begin(), texts.end()));
  int yields = 0;
  const auto inSlices = sliced(texts, "doc", [&] { return ++yields > 0; });
  // Put back before the first fatal assertion, which would leave the function while the local
  // clock was still installed.
  Clock::install(&env.clock());
  ASSERT_TRUE(inSlices);
  ASSERT_EQ(inSlices->size(), atOnce.size());
  for (qsizetype i = 0; i < atOnce.size(); ++i) EXPECT_TRUE(same(*(*inSlices)[i], *atOnce[i])) << i;
  // Integer division gives 16; the remainder is a last slice too short to yield.
  EXPECT_EQ(yields, 520 / 31) << "one yield per 3 ms: 30 strokes of 100 µs, one more reading to pass 3000";
}

// A long page is read ahead on the pool: the strokes the pool read, the parse's own and the table's
// come together in the page's order, equal texts still distinct strokes and unreadable ones left out.
TEST_F(InkPages, ALongPageReadAheadOnThePoolGivesWhatParsingAtOnceGives) {
  TickingClock clock(100);
  Clock::install(&clock);
  QStringList texts = page(3000);
  // Copies chain: text 7 becomes text 3, then text 14 becomes text 7, so several places hold one
  // text.
  for (int i = 0; i < 3000; i += 7) texts[i] = texts[i / 2];
  // 301 is a multiple of 7 and 5 is not, so the broken texts never land on the copied places. Ten
  // are broken, which leaves 2990 strokes.
  for (int i = 5; i < 3000; i += 301) texts[i] = QStringLiteral("{\"p\":[[0,");
  const InkStrokeList atOnce = InkStroke::parseAll(QStringList(texts.begin(), texts.end()));
  // After the first slice the pool finishes all it took, so that the rest of the page comes from it.
  const auto inSlices =
      sliced(texts, "doc", [] { return QThreadPool::globalInstance()->waitForDone(), true; });
  ASSERT_TRUE(inSlices);
  ASSERT_EQ(inSlices->size(), atOnce.size());
  for (qsizetype i = 0; i < atOnce.size(); ++i) EXPECT_TRUE(same(*(*inSlices)[i], *atOnce[i])) << i;
  std::unordered_set<const InkStroke*> distinct;
  for (const InkStrokePtr& s : *inSlices) distinct.insert(s.get());
  EXPECT_EQ(qsizetype(distinct.size()), inSlices->size());

  // Index 1500 is neither a copy nor a broken text, so exactly one readable stroke changes and the
  // count stays the same. Writing to the list also makes it a new one for the page cache, leaving
  // the reuse to the intern table of "doc".
  texts[1500] = page(3001).last();
  const auto reload = sliced(texts, "doc");
  Clock::install(&env.clock());
  ASSERT_TRUE(reload);
  ASSERT_EQ(reload->size(), inSlices->size());
  qsizetype kept = 0;
  for (qsizetype i = 0; i < reload->size(); ++i) kept += (*reload)[i] == (*inSlices)[i];
  EXPECT_EQ(kept, reload->size() - 1) << "a reload keeps every stroke but the changed one";
}

TEST_F(InkPages, SlicedParsingStopsWhenTheRequesterLetsGo) {
  TickingClock clock(1000);
  Clock::install(&clock);
  const QStringList texts = page(50);
  int asked = 0;
  // The third answer is false, and the parse must stop there without asking again.
  EXPECT_FALSE(sliced(texts, "doc", [&] { return ++asked < 3; }));
  EXPECT_EQ(asked, 3);
  asked = 0;
  EXPECT_FALSE(sliced(texts, "doc", {})) << "no callback: nobody wants it";
  // A cached page would be returned without a yield, so the callback being asked at all shows that
  // the stopped runs stored no page.
  EXPECT_TRUE(sliced(texts, "doc", [&] { return ++asked > 0; })) << "nothing was cached by the stops";
  EXPECT_GT(asked, 0);
  Clock::install(&env.clock());
}

TEST_F(InkPages, ACachedOrOneTextPageNeverYields) {
  // Each reading moves the time 10 ms, beyond the 3 ms of a slice, so a parse with more than one
  // text has to yield. That makes zero questions a meaningful result.
  TickingClock clock(10'000);
  Clock::install(&clock);
  const QStringList one = page(1);
  int asked = 0;
  const auto countAsks = [&] { return ++asked > 0; };
  EXPECT_EQ(sliced(one, "doc", countAsks)->size(), 1);
  EXPECT_EQ(asked, 0);

  const QStringList texts = page(20);
  const auto first = sliced(texts, "doc", countAsks);
  EXPECT_GT(asked, 0);
  asked = 0;
  const auto again = sliced(QStringList(texts), "doc", countAsks);  // a copy is the same list
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(again->first(), first->first());
  Clock::install(&env.clock());
}

TEST_F(InkPages, TheInternTableKeepsStrokeIdentityAcrossReloads) {
  const QString text = page(1).first();
  const QStringList texts{text, text, page(2)[1]};
  const auto first = sliced(texts, "doc");
  ASSERT_EQ(first->size(), 3);
  EXPECT_NE((*first)[0], (*first)[1]) << "equal texts on one page are distinct strokes";

  const QStringList reload{text, text, page(2)[1], page(3)[2]};  // a new list: one stroke added
  const auto second = sliced(reload, "doc");
  ASSERT_EQ(second->size(), 4);
  // Repeated texts are matched in order of occurrence: the first copy gets back the first stroke
  // and the second copy the second, so neither is swapped or shared.
  for (int i = 0; i < 3; ++i) EXPECT_EQ((*second)[i], (*first)[i]) << i;

  const auto elsewhere = sliced(QStringList{text}, "other");
  EXPECT_NE(elsewhere->first(), first->first()) << "each document has its own table";
}

TEST_F(InkPages, OnlyTheTwoMostRecentDocumentsKeepTheirTables) {
  StrokeIntern::of("a");
  StrokeIntern::of("b");
  // Asking again for "a" makes "b" the least recently used, so "c" pushes out "b" and not the
  // older "a".
  StrokeIntern::of("a");
  StrokeIntern::of("c");
  EXPECT_TRUE(StrokeIntern::holds("a"));
  EXPECT_FALSE(StrokeIntern::holds("b"));
  EXPECT_TRUE(StrokeIntern::holds("c"));
}

TEST_F(InkPages, AnInternTableEmptiesItselfPastItsLimit) {
  const qsizetype frame = QStringLiteral(R"({"x":"","p":[[0,0]]})").size();
  const QString small = page(1).first();
  // The padding sits in an unknown key that readers skip. The length comes to the limit minus
  // small.size(), so big and small together fill the table to the last character.
  const QString big =
      R"({"x":")" + QString(StrokeIntern::kLimitChars - small.size() - frame, u'a') + R"(","p":[[0,0]]})";
  const auto table = StrokeIntern::of("doc");
  const auto first = sliced(QStringList{big, small}, "doc");
  ASSERT_EQ(first->size(), 2);
  EXPECT_EQ(table->chars(), StrokeIntern::kLimitChars) << "just inside the limit";
  const QString other = page(2)[1];
  const auto second = sliced(QStringList{big, other}, "doc");
  EXPECT_EQ(second->first(), first->first()) << "the big text is still held";
  // Adding the other text would pass the limit, so the table drops what it held and counts only
  // the newcomer. The big stroke had already been taken from it for this page.
  EXPECT_EQ(table->chars(), other.size()) << "the new text did not fit: the table started over";
  const auto third = sliced(QStringList{big}, "doc");
  // The first result is still alive here, so a newly parsed stroke cannot reuse its address and
  // the comparison is reliable.
  EXPECT_NE(third->first(), first->first());
}

}  // namespace
