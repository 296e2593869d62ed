/*
 * Checks that sketch text and its markup convert into each other without losing what was typed.
 * The parser turns markup into plain text and a list of style runs over character positions, and
 * the serializer writes such a pair back in one normal form, which may differ from the markup that
 * was read. Tables pin the exact strings for single rules. Two further tests write styled text,
 * read it again and compare the style of each character, after reducing the original to what the
 * markup can express. The list bullets and the tables of sizes and fonts are checked at the end.
 */
#include <gtest/gtest.h>

#include <random>

#include "sketch_model/sketch_text.h"

namespace {

// "start-end:attributes" per run, in order.
std::string describe(const std::vector<StyleSpan>& runs) {
  std::string out;
  for (const StyleSpan& r : runs) {
    if (!out.empty()) out += ' ';
    // A bold run of size l over two characters gives "0-2:b,sz=l"; without bold, italic or
    // underline the comma follows the colon directly, as in "0-2:,sz=l".
    out += std::to_string(r.s) + '-' + std::to_string(r.e) + ':';
    if (r.b) out += 'b';
    if (r.i) out += 'i';
    if (r.u) out += 'u';
    if (r.sz) out += ",sz=" + r.sz->toStdString();
    if (r.ff) out += ",ff=" + r.ff->toStdString();
    if (r.col) out += ",c=" + r.col->toStdString();
    if (r.hl) out += ",h=" + r.hl->toStdString();
  }
  return out;
}

struct TextReadCase {
  const char* markup;
  const char* text;
  const char* runs;
  const char* written;  // what the writer gives back for the read text and runs
};

TEST(SketchText, ReadsAndWritesTheMarkup) {
  // A marker without its partner stays in the text, and the writer then wraps it, as in {{s|*}}.
  // Size s is the body size and leaves no run behind, so the wrapping disappears when the markup
  // is read again. Unknown tokens are dropped, and of two sizes in one marker the later wins.
  const TextReadCase cases[] = {
      {"", "", "", ""},
      {"## Title", "Title", "0-5:b,sz=l", "{{l|**Title**}}"},
      {"### - item", "- item", "0-2:b,sz=m 2-6:b,sz=m", "{{m|**- **}}{{m|**item**}}"},
      {"# Title", "# Title", "", "# Title"},
      {"#### Title", "#### Title", "", "#### Title"},
      {"##Title", "##Title", "", "##Title"},
      {"* item", "* item", "", "* item"},
      {"- item", "- item", "", "- item"},
      {"1. one", "1. one", "", "1. one"},
      {"*item*", "item", "0-4:i", "*item*"},
      {"a*b*c", "abc", "1-2:i", "a*b*c"},
      {"*abc", "*abc", "", "{{s|*}}abc"},
      {"__abc", "__abc", "", "{{s|_}}{{s|_}}abc"},
      {"{{x", "{{x", "", "{{s|{}}{{s|{}}x"},
      {"***x***", "x", "0-1:bi", "***x***"},
      {"**__*x*__**", "x", "0-1:biu", "**__*x*__**"},
      {"{{c=#E5484D|hi}}", "{{c=#E5484D|hi}}", "", "{{s|{}}{{s|{}}c=#E5484D|hi}}"},
      {"{{c=E5484D,h=FFD60A,kalam,m|hi}}", "hi", "0-2:,sz=m,ff=kalam,c=E5484D,h=FFD60A",
       "{{m,kalam,c=E5484D,h=FFD60A|hi}}"},
      {"{{foo|t}}", "t", "", "t"},
      {"{{m,l|x}}", "x", "0-1:,sz=l", "{{l|x}}"},
      {"{{s|x}}", "x", "", "x"},
      {"**a {{l|b}} c**", "a b c", "0-2:b 2-3:b,sz=l 3-5:b", "**a **{{l|**b**}}** c**"},
      {"{{l|a}}b}}", "ab}}", "0-1:,sz=l", "{{l|a}}b}}"},
      // The marker that opened nothing is a run of its own: equal neighbours are not merged.
      {"{{l|{{m|x}}y}}", "{{m|xy}}", "0-1:,sz=l 1-5:,sz=l", "{{l|{}}{{l|{}}{{l|m|x}}y}}"},
      {"one\n\n## two", "one\n\ntwo", "5-8:b,sz=l", "one\n\n{{l|**two**}}"},
  };
  for (const TextReadCase& c : cases) {
    const SketchText read = sketch_text::parseSketchText(QString::fromUtf8(c.markup));
    EXPECT_EQ(read.text, QString::fromUtf8(c.text)) << c.markup;
    EXPECT_EQ(describe(read.runs), c.runs) << c.markup;
    // The written form is compared with its own column because it is not always the input: "##
    // Title" comes back as {{l|**Title**}}, a sized bold run instead of a heading.
    EXPECT_EQ(sketch_text::serializeSketchText(read.text, read.runs), QString::fromUtf8(c.written))
        << c.markup;
  }
}

TEST(SketchText, WritesARunPerLineAndDropsOverlaps) {
  const QString text = QStringLiteral("ab\n\ncd");
  // One run over all three lines is closed at each line end and opened again on the next line with
  // text; the empty line gets no markers.
  EXPECT_EQ(sketch_text::serializeSketchText(text, {StyleSpan(0, 6, true)}),
            QStringLiteral("**ab**\n\n**cd**"));
  // The later run loses the part the earlier one covers.
  EXPECT_EQ(sketch_text::serializeSketchText(QStringLiteral("abcd"),
                                             {StyleSpan(0, 3, true), StyleSpan(1, 4, false, true)}),
            QStringLiteral("**abc***d*"));
  // A run without any attribute leaves no trace in the markup.
  EXPECT_EQ(sketch_text::serializeSketchText(QStringLiteral("ab"), {StyleSpan(0, 2)}), QStringLiteral("ab"));
}

// The attributes of every character, so that texts compare whatever runs
// they were split into.
std::vector<std::string> perCharacter(const SketchText& t) {
  std::vector<std::string> out(size_t(t.text.size()));
  // Runs may reach past the end of the text, so both ends are clamped. Each style is described as
  // a run from 0 to 0, whose text starts with "0-0:"; cutting these four characters leaves the
  // attributes alone, whatever the position.
  for (const StyleSpan& r : t.runs)
    for (int k = std::max(r.s, 0); k < std::min(r.e, int(t.text.size())); ++k)
      out[size_t(k)] = describe({StyleSpan(0, 0, r.b, r.i, r.u, r.col, r.hl, r.sz, r.ff)}).substr(4);
  for (qsizetype k = 0; k < t.text.size(); ++k)
    if (t.text[k] == u'\n') out[size_t(k)].clear();  // line breaks carry no style
  return out;
}

// What the markup can hold of a styled text: an asterisk is italic only when
// it is bold too, and a "}" that ends a sized, coloured or font run (or stands
// before another marker character) keeps only its bold, italic and underline.
SketchText representable(const SketchText& t) {
  SketchText out{t.text, {}};
  for (const StyleSpan& r : t.runs) {
    for (int k = std::max(r.s, 0); k < std::min(r.e, int(t.text.size())); ++k) {
      // The writer closes runs at the end of a line, so a run over several lines ends once per
      // line, and the last line ends with the text.
      const qsizetype lineEnd = t.text.indexOf(u'\n', k) < 0 ? t.text.size() : t.text.indexOf(u'\n', k);
      const bool runEnds = k + 1 == std::min<qsizetype>(r.e, lineEnd);
      const bool italic = r.i && (t.text[k] != u'*' || r.b);
      const auto marker = [](QChar c) { return c == u'*' || c == u'_' || c == u'{' || c == u'}'; };
      // The next character is looked at only if the run goes on after this one, so the index stays
      // inside the text. In "a}}b" styled as a whole, the first brace stands before a marker and
      // is bare, while the second stands before "b" and keeps its colour and size.
      const bool bare = t.text[k] == u'}' && (runEnds || marker(t.text[k + 1]));
      const StyleSpan c = bare ? StyleSpan(k, k + 1, r.b, italic, r.u)
                               : StyleSpan(k, k + 1, r.b, italic, r.u, r.col, r.hl, r.sz, r.ff);
      // The result has one run per character, which is enough because the comparison is made per
      // character too.
      if (t.text[k] != u'\n') out.runs.push_back(c);
    }
  }
  return out;
}

TEST(SketchText, TypedTextSurvivesASaveWhateverItHolds) {
  // Each text holds something that could be taken for markup, or a backslash, which must come
  // through without being doubled.
  const char* texts[] = {
      "2*3*4",
      "x**",
      "a__b",
      "snake_case_name",
      "{{l|not a run}}",
      "## not a heading",
      "### nor this",
      "C:\\dir\\",
      "* bullet",
      " leading space",
      "a}}b",
      "*\\*",
      "1. item\n- item\n\n**",
      "_x_ {a} {{b",
  };
  // The runs are applied to texts of any length: some start behind the end of the short ones, and
  // those up to 40 are longer than every text, so the writer has to clamp them.
  const std::vector<std::vector<StyleSpan>> styles = {
      {},
      {StyleSpan(0, 3, true)},
      {StyleSpan(0, 2, false, true)},
      {StyleSpan(0, 4, false, true)},
      {StyleSpan(1, 5, false, false, true, QStringLiteral("E5484D")), StyleSpan(6, 9, true, true)},
      {StyleSpan(0, 40, true, true, true, {}, QStringLiteral("FFD60A"), QStringLiteral("l"),
                 QStringLiteral("mono"))},
      {StyleSpan(0, 40, false, true, false, QStringLiteral("30A46C"))},
  };
  for (const char* typed : texts) {
    const QString text = QString::fromUtf8(typed);
    for (const auto& runs : styles) {
      const SketchText original{text, runs};
      const QString markup = sketch_text::serializeSketchText(text, runs);
      const SketchText back = sketch_text::parseSketchText(markup);
      EXPECT_EQ(back.text, text) << typed << " as " << markup.toStdString();
      EXPECT_EQ(perCharacter(back), perCharacter(representable(original)))
          << typed << " as " << markup.toStdString();
      // No escapes: the markup holds a backslash only where the text does.
      EXPECT_EQ(markup.count(u'\\'), text.count(u'\\')) << typed << " as " << markup.toStdString();
    }
  }
}

// Texts made of the marker characters and their neighbours, with random runs, from a fixed seed: each
// reads back as written, but for what the markup cannot hold.
TEST(SketchText, MarkerHeavyTextsReadBackAsWritten) {
  // Besides the paired markers this holds what gives a line start its meaning: "#", "-", "1", ".",
  // the space and the line break.
  const QString alphabet = QStringLiteral("ab *_{}#-1.\n|=");
  std::mt19937 random(46);  // the same texts on every run
  // Gives a number from 0 to n - 1, so n must be at least 1.
  const auto pick = [&](int n) { return int(random() % unsigned(n)); };
  for (int round = 0; round < 20000; ++round) {
    QString text;
    // The count runs down to and including 0, so a text has 1 to 14 characters and is never empty.
    for (int k = pick(14); k >= 0; --k) text += alphabet[pick(int(alphabet.size()))];
    std::vector<StyleSpan> runs;
    // Walks through the text in steps of one to four characters and gives about half of them a
    // run. The runs are therefore in order and never overlap, but neighbours may touch, and a run
    // may turn out to have no attribute at all.
    for (int from = 0; from < text.size();) {
      const int to = std::min(int(text.size()), from + 1 + pick(4));
      if (pick(2))
        runs.emplace_back(from, to, pick(2) == 1, pick(2) == 1, pick(2) == 1,
                          pick(3) == 0 ? std::optional<QString>(QStringLiteral("E5484D")) : std::nullopt,
                          pick(4) == 0 ? std::optional<QString>(QStringLiteral("FFD60A")) : std::nullopt,
                          pick(3) == 0 ? std::optional<QString>(QStringLiteral("l")) : std::nullopt,
                          pick(4) == 0 ? std::optional<QString>(QStringLiteral("kalam")) : std::nullopt);
      from = to;
    }
    const SketchText original{text, runs};
    const QString markup = sketch_text::serializeSketchText(text, runs);
    const SketchText back = sketch_text::parseSketchText(markup);
    // Line breaks shown as "~".
    const std::string shown = QString(text).replace(u'\n', u'~').toStdString() + " as " +
                              QString(markup).replace(u'\n', u'~').toStdString();
    // Stops at the first bad text, so that one fault does not report thousands of rounds; the
    // styles below are comparable only when the texts agree.
    ASSERT_EQ(back.text, text) << shown;
    ASSERT_EQ(perCharacter(back), perCharacter(representable(original))) << shown;
  }
}

// One typed text with its runs and the exact markup expected for it.
struct TypedMarkersCase {
  const char* name;
  const char* text;
  std::vector<StyleSpan> runs;
  const char* markup;
};

// Marker characters in typed text are kept by the markup's own runs, never by escapes.
TEST(SketchText, WritesTypedMarkersAsRunsOfTheirOwn) {
  // Wrapping is used only where a character would be misread. "* item" stays as it is, but an
  // italic " lead" would start its line with "* " like a bullet and is wrapped. One wrapped "#" is
  // enough to stop a heading, while a doubled underscore needs both wrapped. Inside bold text the
  // bold is closed before the wrapped star and opened again after it.
  const TypedMarkersCase cases[] = {
      {"a lone pair of asterisks", "x**", {}, "x{{s|*}}{{s|*}}"},
      {"a bullet as typed", "* item", {}, "* item"},
      {"an italic run after a space at a line start",
       " lead",
       {StyleSpan(0, 5, false, true)},
       "{{s|* lead*}}"},
      {"a heading as typed", "## not", {}, "{{s|#}}# not"},
      {"an underscore inside a word", "snake_case", {}, "snake_case"},
      {"a doubled underscore", "a__b", {}, "a{{s|_}}{{s|_}}b"},
      {"a bold asterisk", "2*3", {StyleSpan(0, 3, true)}, "**2****{{s|*}}****3**"},
      {"a sized closing brace",
       "a}",
       {StyleSpan(0, 2, false, false, false, {}, {}, QStringLiteral("l"))},
       "{{l|a}}}"},
  };
  for (const TypedMarkersCase& c : cases) {
    const QString text = QString::fromUtf8(c.text);
    const QString markup = sketch_text::serializeSketchText(text, c.runs);
    EXPECT_EQ(markup, QString::fromUtf8(c.markup)) << c.name;
    // Only the text is compared, because a style may be lost: in "{{l|a}}}" the first two braces
    // close the run, so the typed brace comes back without its size.
    EXPECT_EQ(sketch_text::parseSketchText(markup).text, text) << c.name;
  }
}

TEST(SketchText, DisplaysListMarkersAsBullets) {
  // The heading marker is taken off first, so the "- " behind it still becomes a bullet. The star
  // of "*five*" has no space after it and is read as italic, not as a list marker.
  EXPECT_EQ(sketch_text::linedPlainText(u"* one\n- two\n1. three\n### - four\n*five*"),
            QStringLiteral("\u2022 one\n\u2022 two\n1. three\n\u2022 four\nfive"));
  EXPECT_EQ(sketch_text::linedPlainText(u""), QString());
}

TEST(SketchText, TablesOfSizesAndFonts) {
  // The sizes are counted with an assertion that ends the test, since the next line reads the
  // entry at index 1. Its 0.62 is the share of the line gap that body text takes.
  ASSERT_EQ(sketch_text::sketchTextSizes().size(), 4);
  EXPECT_DOUBLE_EQ(sketch_text::sketchTextSizes()[1].factor, 0.62);
  ASSERT_EQ(sketch_text::sketchFonts().size(), 15);
  EXPECT_EQ(sketch_text::sketchFonts().first().key, u"sans");
  const SketchFont* kalam = sketch_text::fontOf(u"kalam");
  // An unknown key gives a null pointer, so this must hold before the files are read through it.
  ASSERT_TRUE(kalam);
  EXPECT_EQ(kalam->assets, (QStringList{QStringLiteral("assets/fonts/Kalam-Regular.woff"),
                                        QStringLiteral("assets/fonts/Kalam-Bold.woff")}));
  // The number of files differs by font: kalam has a regular and a bold one, in this order, bebas
  // a single one, and hand is in the table without any.
  EXPECT_EQ(sketch_text::fontOf(u"bebas")->assets.size(), 1);
  EXPECT_TRUE(sketch_text::fontOf(u"hand")->assets.isEmpty());
  EXPECT_EQ(sketch_text::fontOf(u"comic"), nullptr);
}

}  // namespace
