// Lined text as the page lays it out: the formats of its runs, the strut,
// measuring, the span cache, fonts loaded on first use and the faces known from start-up.
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtGui/QFont>
#include <QtGui/QFontDatabase>
#include <QtGui/QFontInfo>
#include <coroutine>

#include "sketch_model/sketch_text.h"
#include "task_outcome.h"

namespace {

using namespace sketch_text;

// With a gap of 40 the expected sizes are easy to work out: body text is 0.62 × 40 = 24.8, which
// is set as 25 pixels.
constexpr double kGap = 40;

// The format of the stretch that covers position at.
QTextCharFormat formatAt(const LinedSpan& span, int at) {
  // A stretch includes its start and excludes its end, so a position on the border of two
  // stretches belongs to the later one.
  for (const QTextLayout::FormatRange& range : span.formats)
    if (range.start <= at && at < range.start + range.length) return range.format;
  // The failure is recorded without stopping the test; the empty format returned below lets the
  // caller carry on with its other checks.
  ADD_FAILURE() << "no stretch covers " << at;
  return {};
}

// A format without a pixel size gives 0 here, which no row expects.
int pixelSize(const QTextCharFormat& format) { return format.property(QTextFormat::FontPixelSize).toInt(); }

TEST(LinedTextSpans, RunsTakeTheirFormats) {
  const auto span = linedTextSpan(
      QStringLiteral(
          "plain {{l|big}} {{kalam|hand}} **heavy** *slanted* __lined__ {{c=E5484D,h=FFD60A|hue}} {{zz|x}}"),
      QColor(0x23262E), kGap);
  struct Case {
    const char* why;
    QString word;
    QString family;
    int pixels;
    int weight;
    bool italic;
    bool underline;
  };
  const Case cases[] = {
      {"plain: the body", "plain", "Inter", 25, QFont::Normal, false, false},             // 0.62 × 40 = 24.8
      {"size l", "big", "Inter", 37, QFont::Normal, false, false},                        // 0.92 × 40 = 36.8
      {"a font sizes with its scale", "hand", "Kalam", 26, QFont::Normal, false, false},  // 24.8 × 1.04
      {"bold", "heavy", "Inter", 25, QFont::Bold, false, false},
      {"italic", "slanted", "Inter", 25, QFont::Normal, true, false},
      {"underline", "lined", "Inter", 25, QFont::Normal, false, true},
  };
  for (const Case& c : cases) {
    // The search runs in the text after the markers are removed and takes the first match, so each
    // word must not occur earlier in the line.
    const int at = int(span->text.indexOf(c.word));
    // A missing word gives -1, which no stretch covers, so the test stops here with the row's
    // reason.
    ASSERT_GE(at, 0) << c.why;
    const QTextCharFormat f = formatAt(*span, at);
    EXPECT_EQ(f.fontFamilies().toStringList(), QStringList{c.family}) << c.why;
    EXPECT_EQ(pixelSize(f), c.pixels) << c.why;
    EXPECT_EQ(f.fontWeight(), c.weight) << c.why;
    EXPECT_EQ(f.fontItalic(), c.italic) << c.why;
    EXPECT_EQ(f.fontUnderline(), c.underline) << c.why;
  }
  const QTextCharFormat hue = formatAt(*span, int(span->text.indexOf(u"hue")));
  EXPECT_EQ(hue.foreground().color(), QColor(0xE5484D));
  // The highlight is drawn partly transparent. rgb() leaves the alpha out, so the colour is
  // compared here and the 45% opacity separately below, with a little room for rounding.
  EXPECT_EQ(hue.background().color().rgb(), QColor(0xFFD60A).rgb());
  EXPECT_NEAR(hue.background().color().alphaF(), 0.45, 0.01);
  EXPECT_EQ(formatAt(*span, 0).foreground().color(), QColor(0x23262E));
  // Text without a highlight has no background brush at all, rather than a transparent or white
  // one.
  EXPECT_EQ(formatAt(*span, 0).background().style(), Qt::NoBrush);
  // An unknown token styles nothing: the text keeps the body format.
  EXPECT_EQ(formatAt(*span, int(span->text.lastIndexOf(u'x'))), span->base);
}

TEST(LinedTextSpans, BulletsLineBreaksAndStretches) {
  const auto span = linedTextSpan(QStringLiteral("- one\n**two** words\n* three\n1. four"), Qt::black, kGap);
  EXPECT_EQ(span->text, QStringLiteral("\u2022 one\ntwo words\n\u2022 three\n1. four"));
  // Both functions must give the same characters, or a position found in one text would point to
  // the wrong place in the other.
  EXPECT_EQ(span->text, linedPlainText(QStringLiteral("- one\n**two** words\n* three\n1. four")));
  // Every stretch is either one line break or holds none, and together they
  // cover the text in order.
  int next = 0;
  // Since each stretch has to start exactly where the previous one ended, this finds gaps as well
  // as overlaps.
  for (const QTextLayout::FormatRange& range : span->formats) {
    EXPECT_EQ(range.start, next);
    const QStringView piece = QStringView(span->text).sliced(range.start, range.length);
    if (piece.contains(u'\n')) {
      EXPECT_EQ(piece, u"\n");
      // A line break keeps the body format even next to styled text, as the one before the bold
      // "two" shows.
      EXPECT_EQ(range.format, span->base);
    }
    next = range.start + range.length;
  }
  // Without this check the stretches could stop early and the loop would still pass.
  EXPECT_EQ(next, span->text.size());
  EXPECT_EQ(formatAt(*span, int(span->text.indexOf(u"two"))).fontWeight(), QFont::Bold);
  EXPECT_EQ(formatAt(*span, int(span->text.indexOf(u"words"))).fontWeight(), QFont::Normal);
}

TEST(LinedTextSpans, EveryLineIsOneGapTall) {
  const LinedStrut strut = strutFor(kGap);
  // For a gap of 40 the strut's font is 24.8 high and its line height is still the full 40, so the
  // line spacing comes from the gap and not from the font.
  EXPECT_DOUBLE_EQ(strut.fontSize, 0.62 * kGap);
  EXPECT_DOUBLE_EQ(strut.lineHeight(), kGap);
  EXPECT_TRUE(strut.forced);
  EXPECT_EQ(strut.family, QStringLiteral("Inter"));

  struct Case {
    const char* why;
    QString markup;
    double width;
    double height;
  };
  const Case cases[] = {
      {"empty", QString(), 500, 0},
      {"only white space", QStringLiteral("  \n \n"), 500, 0},
      {"one line", QStringLiteral("hello"), 500, kGap},
      {"three lines, one empty", QStringLiteral("a\n\n{{l|b}}"), 500, 3 * kGap},
      {"a large size keeps the gap", QStringLiteral("{{l|**Title**}}"), 500, kGap},
  };
  // The height is the number of lines times the gap: "a", an empty line and "b" give 3 × 40 = 120.
  // Empty lines count between text, but a text of white space alone measures 0. The l size, 36.8
  // high, still fits one gap of 40.
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(measureLinedText(c.markup, kGap, c.width), c.height) << c.why;

  // A long line wraps into more gaps when the box is narrow.
  const QString words = QStringLiteral("many words that will not fit on one narrow line of a box");
  // The very wide box shows that the words need one line on their own, so the extra height below
  // comes from wrapping.
  EXPECT_DOUBLE_EQ(measureLinedText(words, kGap, 5000), kGap);
  const double narrow = measureLinedText(words, kGap, 150);
  EXPECT_GE(narrow, 3 * kGap);
  // Wrapped lines also take whole gaps, so the height is 120, 160 and so on, with no remainder.
  EXPECT_DOUBLE_EQ(std::fmod(narrow, kGap), 0);
}

TEST(LinedTextSpans, TheCacheKeepsTheMostRecentlyUsed) {
  const auto text = [](int i) { return QStringLiteral("cache text %1").arg(i); };
  // The results are compared by identity, not by content: equal means that the same cached span
  // came back, and a span built anew differs even with the same text.
  const auto first = linedTextSpan(text(0), Qt::black, kGap);
  EXPECT_EQ(linedTextSpan(text(0), Qt::black, kGap), first);
  EXPECT_NE(linedTextSpan(text(0), Qt::red, kGap), first) << "another colour is another entry";
  EXPECT_NE(linedTextSpan(text(0), Qt::black, kGap + 1), first) << "another gap is another entry";
  const auto second = linedTextSpan(text(1), Qt::black, kGap);
  // Text 0 is used again at 50, 100 and 150 and so never becomes the oldest, while text 1 is not
  // touched after its creation. For a limit counted in entries this holds from 53, the entries in
  // use up to the first reuse, to 199, where text 1 is just pushed out.
  for (int i = 2; i < 200; ++i) {
    linedTextSpan(text(i), Qt::black, kGap);
    if (i % 50 == 0) {
      EXPECT_EQ(linedTextSpan(text(0), Qt::black, kGap), first);
    }  // used: kept
  }
  EXPECT_EQ(linedTextSpan(text(0), Qt::black, kGap), first);
  const auto again = linedTextSpan(text(1), Qt::black, kGap);
  EXPECT_NE(again, second) << "the least recently used entry was dropped";
  // The dropped span is still readable through the handle held here, so removing an entry from the
  // cache does not end the life of spans already given out.
  EXPECT_EQ(again->text, second->text);
}

// A door that font reads wait at until the test opens it.
struct Door {
  bool open = false;
  std::vector<std::coroutine_handle<>> waiting;

  // The door is marked open before anyone is resumed, so a coroutine that comes back to it passes
  // straight through. The list is moved out first, because a resumed coroutine could otherwise
  // change it during the loop. The waiting coroutines continue inside this call, so the test can
  // check their results right after it.
  void openAll() {
    open = true;
    for (auto h : std::exchange(waiting, {})) h.resume();
  }
  // An open door does not suspend at all; a closed one stores the handle. The awaiter refers to
  // the door, which must therefore outlive all who wait at it.
  auto operator co_await() {
    struct Awaiter {
      Door& door;
      bool await_ready() const { return door.open; }
      void await_suspend(std::coroutine_handle<> h) { door.waiting.push_back(h); }
      void await_resume() {}
    };
    return Awaiter{*this};
  }
};

QByteArray systemFont() {
  QFile file(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(SketchFonts, LoadsOnceOnFirstUseAndRetriesAfterAFailure) {
  const QByteArray font = systemFont();
  ASSERT_FALSE(font.isEmpty()) << "the test needs a TrueType font of the system";
  Door door;
  QStringList reads;
  bool fail = false;
  // The path is noted before the wait, so a read that has started shows up while the door is still
  // shut. The fail flag is looked at after the wait, so its value when the door opens decides the
  // outcome.
  setFontAssetReader([&](QString path) -> QCoro::Task<std::optional<QByteArray>> {
    reads << path;
    co_await door;
    if (fail) co_return std::nullopt;
    co_return font;
  });

  // Families that need no files, unknown keys and no key complete at once.
  for (std::optional<QString> key :
       {std::optional<QString>(QStringLiteral("sans")), std::optional<QString>(QStringLiteral("serif")),
        std::optional<QString>(), std::optional<QString>(QStringLiteral("nope"))}) {
    // The door is shut, so a call that had to read a file would still be pending here.
    auto outcome = watch(ensureSketchFont(key));
    EXPECT_TRUE(outcome->succeeded());
  }
  EXPECT_TRUE(reads.isEmpty());

  // A failed load completes, and the next use loads again.
  fail = true;
  auto failed = watch(ensureSketchFont(QStringLiteral("patrick")));
  EXPECT_FALSE(failed->done);
  door.openAll();
  // The reader gave no data, yet the task succeeds: a caller waiting for a font is not stopped by
  // a missing file.
  EXPECT_TRUE(failed->succeeded());
  // The door is shut again so that the next load stays under way while the second use arrives.
  door.open = false;
  fail = false;
  reads.clear();

  // Two uses while the load runs share it.
  auto first = watch(ensureSketchFont(QStringLiteral("patrick")));
  auto second = watch(ensureSketchFontsIn({QStringLiteral("{{m,patrick|hi}}"), QStringLiteral("plain")}));
  EXPECT_FALSE(first->done);
  EXPECT_FALSE(second->done);
  // Two callers are waiting but there is one path in the list, so the second joined the running
  // load instead of starting its own.
  EXPECT_EQ(reads, QStringList{QStringLiteral("assets/fonts/PatrickHand-Regular.woff")});
  door.openAll();
  EXPECT_TRUE(first->succeeded());
  EXPECT_TRUE(second->succeeded());

  // Loaded once, it stays loaded.
  auto later = watch(ensureSketchFont(QStringLiteral("patrick")));
  EXPECT_TRUE(later->succeeded());
  EXPECT_EQ(reads.size(), 1);

  // Texts that name no font wait for nothing.
  EXPECT_TRUE(watch(ensureSketchFontsIn({QStringLiteral("{{l|x}} {{#|y}}")}))->succeeded());
  // The reader set above refers to local variables of this test, so another one has to take its
  // place before they go.
  setFontAssetReader([](QString) -> QCoro::Task<std::optional<QByteArray>> { co_return std::nullopt; });
}

TEST(SketchFonts, AllFontsReadsEveryFileOfTheTable) {
  QStringList reads;
  setFontAssetReader([&](QString path) -> QCoro::Task<std::optional<QByteArray>> {
    reads << path;
    co_return std::nullopt;  // only the reads count
  });
  EXPECT_TRUE(watch(ensureAllSketchFonts())->succeeded());
  QStringList expected;
  // The first file of each font is looked for, and fonts without files are passed over. The order
  // of the reads and further files do not matter to the check.
  for (const SketchFont& font : sketchFonts())
    if (!font.assets.isEmpty()) expected << font.assets.first();
  for (const QString& path : expected) EXPECT_TRUE(reads.contains(path)) << path.toStdString();
}

}  // namespace

// Every face of the font list is known by its table name from start-up, from the system's font packages or
// the program's own files; none is shown silently in another face.
TEST(SketchFonts, StartUpMakesEveryFaceOfTheListKnownByItsTableName) {
  const QStringList missing = sketch_text::installSketchFonts();
  for (const char* label : {"Inter", "JetBrains Mono", "EB Garamond", "Bebas Neue", "Dancing Script"})
    EXPECT_FALSE(missing.contains(QString::fromUtf8(label))) << label << " comes from a Debian package";

  const QDir shipped(
      QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data/assets/fonts")));
  if (!shipped.exists()) {
    const char* absent =
        "the font packages of tools/fonts are not installed: run tools/bootstrap.sh, then build";
    // A build server must have the fonts, so their absence fails there; on a developer's machine
    // the rest of the test is skipped instead.
    if (qEnvironmentVariableIsSet("CI")) FAIL() << absent;
    GTEST_SKIP() << absent;
  }
  EXPECT_TRUE(missing.isEmpty()) << "not installed: " << missing.join(QStringLiteral(", ")).toStdString();
  for (const SketchFont& font : sketch_text::sketchFonts()) {
    // QFont accepts a name that does not exist and quietly picks a substitute; QFontInfo tells
    // which family is really used.
    const QString shown = QFontInfo(QFont(font.family)).family();
    EXPECT_TRUE(shown == font.family || shown == font.label)
        << font.family.toStdString() << " is shown in " << shown.toStdString();
  }
  // Bold text is in the family's own bold face, not a thickened regular.
  for (const char* family : {"Lora", "Caveat", "Montserrat", "Nunito", "Atkinson Hyperlegible",
                             "Merriweather", "Playfair Display", "Kalam"})
    EXPECT_TRUE(QFontDatabase::styles(QString::fromUtf8(family)).contains(QStringLiteral("Bold"))) << family;
}
