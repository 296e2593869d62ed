/*
 * Checks how page settings pass between stored JSON text and PageSettings, how paper measures,
 * margin line and rule ink follow from them, and how one settings step is applied to a text that
 * has changed since. Written text is compared as a whole, so key order, number format and left-out
 * keys all count. Text that can't be read as a page is carried along in unreadText, and toJson
 * merges it with what the page has changed.
 */
#include <gtest/gtest.h>

#include "qt_printers.h"

#include <QtCore/QSet>

#include "sketch_model/sketch_model.h"

namespace {

// A default page as written. In the read tests it also stands for a text that fell back to the
// defaults as a whole.
const char* kDefaultsJson = R"({"lineGap":21,"graphGap":21,"margin":"normal","vlineX":0.07})";

// The legacy paper name counts only while the settings text is missing or empty: with "{}" even
// "grid" gives no graph.
TEST(PageSettings, NoTextGivesTheLegacyPaper) {
  struct Case {
    std::optional<QString> text;
    QString legacy;
    bool lines;
    bool graph;
  };
  const Case cases[] = {
      {std::nullopt, "plain", false, false}, {QString(), "grid", false, true},
      {QString(), "lines", true, false},     {std::nullopt, "dots", false, false},
      {QString("{}"), "grid", false, false},  // a stored text wins
  };
  for (const auto& c : cases) {
    const PageSettings s = PageSettings::fromJson(c.text, c.legacy);
    EXPECT_EQ(s.lines, c.lines) << c.legacy.toStdString();
    EXPECT_EQ(s.graph, c.graph) << c.legacy.toStdString();
  }
}

TEST(PageSettings, DefaultsWriteOnlyTheFourAlwaysWrittenKeys) {
  EXPECT_EQ(PageSettings::fromJson(QStringLiteral("{}")).toJson(), kDefaultsJson);
  EXPECT_EQ(PageSettings().toJson(), kDefaultsJson);
}

PageSettings everything() {
  PageSettings s{
      .bg = QStringLiteral("#fdf6e3"),
      .lines = true,
      .lineGap = 24.5,
      .graph = true,
      .graphGap = 30,
      .graphStyle = QStringLiteral("dots"),
      .rule = QStringLiteral("bold"),
      .margin = QStringLiteral("narrow"),
      .vline = true,
      .vlineX = 0.123456789,
      .size = QStringLiteral("letter"),
      .landscape = true,
      .pdfId = QStringLiteral("pdf-1"),
      .pdfPage = 3,
      .pdfAspect = 1.2941176470588236,
      .bookmarked = true,
  };
  // The long fractions show the rounding: x 0.123456 is written as 0.1235 and h 0.40005 as 0.4001,
  // while the crop value 0.0004 becomes 0. The page's own vlineX and pdfAspect keep their digits.
  // The second image sets no place or size and gets the defaults.
  s.images = {{.id = "img-1",
               .x = 0.123456,
               .y = 0.2,
               .w = 0.3,
               .h = 0.40005,
               .front = true,
               .crop = {0.1, 0, 0.0004, 0.2},
               .name = QStringLiteral("cat.png")},
              {.id = "img-2", .name = QString()}};
  s.audio = {{.id = "rec-1", .x = 0.55556, .y = 1}};
  s.texts = {{.id = "txt-1", .md = QStringLiteral("**Hi** \"there\"")}, {.id = "txt-2", .w = 0.25}};
  return s;
}

// Optional keys are left out when they hold nothing: img-2 has no front, crop or n, and txt-2 no
// md. Place and size are written even at their defaults.
TEST(PageSettings, WritesEveryKeyInOrder) {
  EXPECT_EQ(
      everything().toJson(),
      QString::fromUtf8(
          R"({"bg":"#fdf6e3","lines":true,"lineGap":24.5,"graph":true,"graphGap":30,"gstyle":"dots","rule":"bold",)"
          R"("margin":"narrow","vline":true,"vlineX":0.123456789,"size":"letter","landscape":true,"pdfId":"pdf-1",)"
          R"("pdfPage":3,"pdfAspect":1.2941176470588236,)"
          R"("images":[{"id":"img-1","x":0.1235,"y":0.2,"w":0.3,"h":0.4001,"front":true,"crop":[0.1,0,0,0.2],"n":"cat.png"},)"
          R"({"id":"img-2","x":0.1,"y":0.1,"w":0.5,"h":0.5}],)"
          R"("audio":[{"id":"rec-1","x":0.5556,"y":1}],)"
          R"("texts":[{"id":"txt-1","x":0.1,"y":0.1,"w":0.5,"h":0.2,"md":"**Hi** \"there\""},)"
          R"({"id":"txt-2","x":0.1,"y":0.1,"w":0.25,"h":0.2}],"bm":true})"));
}

TEST(PageSettings, ReadsBackWhatItWrites) {
  // Compares texts, not objects: the first write rounds, so the page read back differs from
  // everything() in its digits, but writing it again must change nothing more.
  const QString json = everything().toJson();
  const PageSettings back = PageSettings::fromJson(json);
  EXPECT_EQ(back.toJson(), json);
  EXPECT_EQ(back.images[0].crop, (std::array<double, 4>{0.1, 0, 0, 0.2}));
  EXPECT_EQ(back.images[0].x, 0.1235);
  EXPECT_EQ(back.texts[0].md, "**Hi** \"there\"");
  EXPECT_EQ(back.pdfPage, 3);

  const PageSettings copied = everything().copy();
  EXPECT_EQ(copied.toJson(), json);
  EXPECT_EQ(copied.audio[0].x, 0.5556) << "a copy is rounded as on disk";
}

struct ReadCase {
  const char* why;
  const char* json;
  const char* written;  // what the page reads as, written back
};

// A wrong kind where a text, number or list is expected gives up the whole page: in
// {"bg":5,"lines":true} the good lines is lost too, and the same goes for an id, crop or pin value
// inside a list. Other oddities cost only their own part: a flag other than true is off, null
// means the default, and an entry without an id is dropped alone. An image's n is lenient too: 5
// is just ignored.
TEST(PageSettings, ReadsLenientlyButWholeText) {
  // Numbers of the right kind are adjusted, not refused: pdfPage 4.9 becomes 4, crop 0.6 becomes
  // 0.45 and -0.1 becomes 0. A PDF page stored without an aspect is written with 1123 / 794, the
  // a4 ratio.
  const ReadCase cases[] = {
      {"not JSON", "{", kDefaultsJson},
      {"not an object", "[1]", kDefaultsJson},
      {"a number for a text: all defaults", R"({"bg":5,"lines":true})", kDefaultsJson},
      {"a text for a number: all defaults", R"({"lineGap":"21","bm":true})", kDefaultsJson},
      {"an object for a list: all defaults", R"({"images":{},"bm":true})", kDefaultsJson},
      {"a flag that is not true only stays off", R"({"lines":"true","graph":1,"bm":true})",
       R"({"lineGap":21,"graphGap":21,"margin":"normal","vlineX":0.07,"bm":true})"},
      {"null takes the default", R"({"bg":null,"lineGap":null,"margin":null,"images":null})", kDefaultsJson},
      {"pdfPage without pdfId is lost", R"({"pdfPage":4})", kDefaultsJson},
      {"pdfPage truncated, PDF kept", R"({"pdfId":"p","pdfPage":4.9})",
       R"({"lineGap":21,"graphGap":21,"margin":"normal","vlineX":0.07,"pdfId":"p","pdfPage":4,)"
       R"("pdfAspect":1.4143576826196473})"},
      {"unknown keys are dropped, odd sizes kept", R"({"zoom":2,"size":"b5","lineGap":20.0})",
       R"({"lineGap":20,"graphGap":21,"margin":"normal","vlineX":0.07,"size":"b5"})"},
      {"entries without id or not objects are dropped",
       R"({"images":[{"x":0.5},{"id":null},3,{"id":"a"}],"audio":[[],{"id":"r"}],"texts":["t",{"id":"t"}]})",
       R"({"lineGap":21,"graphGap":21,"margin":"normal","vlineX":0.07,)"
       R"("images":[{"id":"a","x":0.1,"y":0.1,"w":0.5,"h":0.5}],"audio":[{"id":"r","x":0.1,"y":0.1}],)"
       R"("texts":[{"id":"t","x":0.1,"y":0.1,"w":0.5,"h":0.2}]})"},
      {"an id that is not a text: all defaults", R"({"images":[{"id":7}],"bm":true})", kDefaultsJson},
      {"a wrong kind inside a text box: all defaults", R"({"texts":[{"id":"t","md":1}],"bm":true})",
       kDefaultsJson},
      {"a wrong kind inside a pin: all defaults", R"({"audio":[{"id":"r","x":"1"}],"bm":true})",
       kDefaultsJson},
      {"a crop that is no list: all defaults", R"({"images":[{"id":"a","crop":"0"}],"bm":true})",
       kDefaultsJson},
      {"a crop with a text: all defaults", R"({"images":[{"id":"a","crop":[0,0,"0",0]}],"bm":true})",
       kDefaultsJson},
      {"three crop values: no crop", R"({"images":[{"id":"a","crop":[0.1,0.1,0.1]}]})",
       R"({"lineGap":21,"graphGap":21,"margin":"normal","vlineX":0.07,)"
       R"("images":[{"id":"a","x":0.1,"y":0.1,"w":0.5,"h":0.5}]})"},
      {"crop values clamped", R"({"images":[{"id":"a","crop":[0.6,-0.1,0.2,0],"n":5,"front":"yes"}]})",
       R"({"lineGap":21,"graphGap":21,"margin":"normal","vlineX":0.07,)"
       R"("images":[{"id":"a","x":0.1,"y":0.1,"w":0.5,"h":0.5,"crop":[0.45,0,0.2,0]}]})"},
  };
  for (const auto& c : cases) {
    PageSettings read = PageSettings::fromJson(QString::fromUtf8(c.json));
    // Otherwise toJson would merge the stored text back in, and bm would reappear in the
    // all-defaults cases.
    read.unreadText.reset();  // what the page shows, without what a write keeps
    EXPECT_EQ(read.toJson(), QString::fromUtf8(c.written)) << c.why;
  }
}

// What the page shows and what it saves differ here. Reading gives plain defaults plus the raw
// text in unreadText; toJson then joins the readable stored parts with what the page has changed
// since, so one bad value can't wipe images, texts and pins on the next save.
TEST(PageSettings, AWrongKindNeverCostsThePageItsObjects) {
  const QString stored = QStringLiteral(
      R"({"bg":5,"lineGap":"24","margin":"narrow","images":[{"id":"a","x":"0.3","y":0.2,"crop":[0,"0",0,0]}],)"
      R"("texts":[{"id":"t","md":"**hi**"}],"audio":[{"id":"r","x":0.4}],"pdfId":"p","pdfPage":3,"bm":true,)"
      R"("zoom":2})");
  PageSettings page = PageSettings::fromJson(stored);
  EXPECT_TRUE(page.images.isEmpty());  // the page reads as its defaults
  ASSERT_EQ(page.unreadText, stored);
  page.bg = QStringLiteral("#202124");
  page.texts.append(PageTextBox{.id = QStringLiteral("u"), .md = QStringLiteral("new")});
  const PageSettings back = PageSettings::fromJson(page.toJson());
  EXPECT_FALSE(back.unreadText);  // readable again
  EXPECT_EQ(back.bg, QStringLiteral("#202124"));
  EXPECT_EQ(back.margin, u"narrow");
  EXPECT_DOUBLE_EQ(back.lineGap, 21);  // the unreadable gap is gone, the page's own written
  ASSERT_EQ(back.images.size(), 1);
  EXPECT_EQ(back.images[0].id, u"a");
  // The image loses only its bad members: x "0.3" is a text and falls back to 0.1, while y 0.2
  // stays.
  EXPECT_DOUBLE_EQ(back.images[0].x, 0.1);
  EXPECT_DOUBLE_EQ(back.images[0].y, 0.2);
  ASSERT_EQ(back.texts.size(), 2);
  EXPECT_EQ(back.texts[0].md, u"**hi**");
  EXPECT_EQ(back.texts[1].id, u"u");
  ASSERT_EQ(back.audio.size(), 1);
  EXPECT_DOUBLE_EQ(back.audio[0].x, 0.4);
  EXPECT_EQ(back.pdfId, u"p");
  EXPECT_EQ(back.pdfPage, 3);
  EXPECT_TRUE(back.bookmarked);
  // A copy comes out like the merged text, with the image that page.images itself lacks.
  EXPECT_EQ(page.copy().images.size(), 1);
  // Text that is no object at all holds nothing to keep.
  EXPECT_FALSE(PageSettings::fromJson(QStringLiteral("[1]")).unreadText);
}

// Base units are the sheet's width as it lies, and aspect is height over width: a5 is 559 × 794,
// so landscape gives 794 and 559 / 794. A PDF page ignores size and landscape and keeps 794 with
// its own aspect.
TEST(PageSettings, SheetMeasures) {
  struct Case {
    const char* why;
    PageSettings page;
    double baseUnits;
    double aspect;
  };
  const Case cases[] = {
      {"a4", {}, 794, 1123.0 / 794},
      {"a4 landscape", {.landscape = true}, 1123, 794.0 / 1123},
      {"letter", {.size = "letter"}, 816, 1056.0 / 816},
      {"a5 landscape", {.size = "a5", .landscape = true}, 794, 559.0 / 794},
      {"unknown size measures as a4", {.size = "b5"}, 794, 1123.0 / 794},
      {"a PDF page whatever its sheet",
       {.size = "a5", .landscape = true, .pdfId = "p", .pdfAspect = 0.75},
       794,
       0.75},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.page.baseUnits(), c.baseUnits) << c.why;
    EXPECT_DOUBLE_EQ(c.page.aspect(), c.aspect) << c.why;
  }
  EXPECT_EQ(PageSettings{.margin = "narrow"}.marginWidth(), 24);
  EXPECT_EQ(PageSettings{.margin = "super"}.marginWidth(), 12);
  EXPECT_EQ(PageSettings{.margin = "wide"}.marginWidth(), 48);
}

// The first row lies at the scaled margin width modulo the gap: super is 12, and 12 × 1.5 = 18
// leaves 8 at a gap of 10. A remainder of 0 moves to one whole gap, and 48 mod 47.6 = 0.4 is
// treated alike. A gap of 0 or less gives 0.
TEST(PaperGeometry, GridStepAndFirstRow) {
  using namespace sketch_model;
  EXPECT_EQ(paperGridGap({}, 1), 21);
  EXPECT_EQ(paperGridGap({.lines = true, .graph = true}, 2), 21) << "rows on every second grid line";
  EXPECT_EQ(paperRowStart({}, 1, 21), 6) << "48 mod 21";
  EXPECT_EQ(paperRowStart({}, 1, 24), 24) << "a margin on a grid line starts one gap down, not at 0";
  EXPECT_EQ(paperRowStart({}, 1, 47.6), 47.6) << "a remainder under half a pixel counts as 0";
  EXPECT_DOUBLE_EQ(paperRowStart({.margin = "super"}, 1.5, 10), 8);
  EXPECT_EQ(paperRowStart({}, 1, 0), 0);
  EXPECT_EQ(paperRowStart({}, 1, -5), 0);
}

// The line lies at vlineX times the page width, 0.07 × 794 = 55.58, and snaps only on graph paper.
// The step comes from lineGap, not graphGap: lineGap 0 turns snapping off while graphGap still
// holds 21. At width 1588 the step is 42, and 111.16 / 42 rounds to 3, giving 126.
TEST(PaperGeometry, MarginLine) {
  using namespace sketch_model;
  const PageSettings plain{};
  const PageSettings grid{.graph = true};
  EXPECT_DOUBLE_EQ(pageVlineX(plain, 794), 55.58);
  EXPECT_EQ(pageVlineX(grid, 794), 63) << "round(55.58 / 21) × 21";
  EXPECT_EQ(pageVlineX({.graph = true, .vlineX = 0.001}, 794), 21) << "never on the left edge";
  EXPECT_DOUBLE_EQ(pageVlineX({.lineGap = 0, .graph = true}, 794), 55.58) << "no grid step: as held";
  EXPECT_EQ(pageVlineX({.graph = true}, 1588), 126) << "the step scales with the page";

  EXPECT_EQ(pageVlineDrawX(grid, 794, false), 63);
  EXPECT_DOUBLE_EQ(pageVlineDrawX(plain, 794, true), 738.42) << "mirrored";
  // Mirrored first, snapped second: mirroring the snapped 63 would give 731, which is no multiple
  // of 21.
  EXPECT_EQ(pageVlineDrawX(grid, 794, true), 735) << "min(793, round(738.42 / 21) × 21)";
  // 794 / 21 rounds to 38, and 38 × 21 = 798 would lie outside the page, hence the cap at 793.
  EXPECT_EQ(pageVlineDrawX({.graph = true, .vlineX = 0}, 794, true), 793) << "kept inside the page";
  EXPECT_DOUBLE_EQ(pageVlineDrawX({.lineGap = -1, .graph = true}, 794, true), 738.42);
}

// The paper's brightness picks the ink and its base alpha, which the rule setting and marks then
// scale: light by 0.6, from 0.135 to 0.081, and marks by 2.6, from 0.17 to 0.442. Bold marks on
// black would go higher and stop at 0.95.
TEST(PaperGeometry, RuleInkFollowsThePaper) {
  using sketch_model::pageRuleInk;
  struct Case {
    const char* why;
    PageSettings page;
    QColor paper;
    bool marks;
    double alpha;
    QRgb rgb;
  };
  const Case cases[] = {
      {"white paper: blue-grey", {}, QColor(Qt::white), false, 0.135, 0xFF3A6EA5},
      {"mid grey: black", {}, QColor(0xA0, 0xA0, 0xA0), false, 0.17, 0xFF000000},
      {"dark paper: white", {}, QColor(0x20, 0x20, 0x24), false, 0.2, 0xFFFFFFFF},
      {"light rules", {.rule = "light"}, QColor(Qt::white), false, 0.135 * 0.6, 0xFF3A6EA5},
      {"bold marks, clamped", {.rule = "bold"}, QColor(Qt::black), true, 0.95, 0xFFFFFFFF},
      {"marks", {}, QColor(0xA0, 0xA0, 0xA0), true, 0.17 * 2.6, 0xFF000000},
  };
  for (const auto& c : cases) {
    const auto ink = pageRuleInk(c.page, c.paper, c.marks);
    EXPECT_DOUBLE_EQ(ink.alpha, c.alpha) << c.why;
    EXPECT_EQ(ink.color.rgba(), c.rgb) << c.why;
  }
}

TEST(PageFind, EqualAndHashedByBothFields) {
  const PageFind closed;
  EXPECT_EQ(closed, (PageFind{QString(), -1}));
  EXPECT_NE((PageFind{"cat", 0}), (PageFind{"cat", 1}));
  EXPECT_NE((PageFind{"cat", 0}), (PageFind{"dog", 0}));
  // Two of the four entries are equal, so three stay. This needs equal values to hash alike: the
  // hash must not use a field that the comparison ignores.
  const QSet<PageFind> finds{{"cat", 0}, {"cat", 0}, {"cat", 1}, closed};
  EXPECT_EQ(finds.size(), 3);
}

}  // namespace

// The difference between from and to is applied onto current, instead of storing to outright, so
// that edits made since survive. A member equal in from and to keeps its current value, and
// recording pins come from current whatever the step holds.
TEST(SettingsStep, OnlyWhatTheStepChangedGoesBackAndRecordingPinsStay) {
  struct Case {
    const char* why;
    const char* current;
    const char* from;
    const char* to;
    const char* expected;
  };
  // Boxes and images are matched by id. Those in current keep their place and new ones join at the
  // end, so adding txt-a to txt-b gives b, a. In the image case img-2 is 0.2 on both sides of the
  // step, so its newer 0.9 stays.
  const Case cases[] = {
      {"the changed member goes back", R"({"bg":"#222222","lines":true})", R"({"bg":"#222222"})",
       R"({"bg":"#ffffff"})", R"({"lines":true,"bg":"#ffffff"})"},
      {"a member the step removed goes again", R"({"graph":true,"bm":true})", R"({"bm":true})", R"({})",
       R"({"graph":true})"},
      {"pins added since stay", R"({"images":[],"audio":[{"id":"rec-2","x":0.5,"y":0.5}]})",
       R"({"images":[{"id":"img-1","x":0.1,"y":0.1,"w":0.2,"h":0.2}]})", R"({"images":[]})",
       R"({"audio":[{"id":"rec-2","x":0.5,"y":0.5}],"images":[]})"},
      {"pins removed since stay removed", R"({"lines":true})", R"({"audio":[{"id":"rec-1","x":0,"y":0}]})",
       R"({"lines":true,"audio":[]})", R"({"lines":true})"},
      {"unreadable current text", "not json", R"({"lines":true})", R"({"lines":false})",
       R"({"lines":false})"},
      // Boxes and images go one by one: another device's added since must not be dropped.
      {"a box added since stays beside the one the step moved",
       R"({"texts":[{"id":"txt-a","x":0.1},{"id":"txt-b","x":0.5}]})",
       R"({"texts":[{"id":"txt-a","x":0.1}]})", R"({"texts":[{"id":"txt-a","x":0.3}]})",
       R"({"texts":[{"id":"txt-a","x":0.3},{"id":"txt-b","x":0.5}]})"},
      {"a box the step added joins those added since", R"({"texts":[{"id":"txt-b","x":0.5}]})", R"({})",
       R"({"texts":[{"id":"txt-a","x":0.1}]})",
       R"({"texts":[{"id":"txt-b","x":0.5},{"id":"txt-a","x":0.1}]})"},
      {"an image the step removed goes and one changed since keeps its change",
       R"({"images":[{"id":"img-1","x":0.1},{"id":"img-2","x":0.9}]})",
       R"({"images":[{"id":"img-1","x":0.1},{"id":"img-2","x":0.2}]})",
       R"({"images":[{"id":"img-2","x":0.2}]})", R"({"images":[{"id":"img-2","x":0.9}]})"},
      {"the last box taken away leaves no list", R"({"texts":[{"id":"txt-a","x":0.1}],"lines":true})",
       R"({"texts":[{"id":"txt-a","x":0.1}]})", R"({})", R"({"lines":true})"},
  };
  for (const Case& c : cases) {
    // The exact text is compared, and a changed member comes after the untouched ones: bg follows
    // lines in the first case. An empty list present in to is written as [], while a member
    // missing from to disappears. Unreadable current text acts as an empty object.
    EXPECT_EQ(sketch_model::settingsStepApplied(QString::fromUtf8(c.current), QString::fromUtf8(c.from),
                                                QString::fromUtf8(c.to)),
              QString::fromUtf8(c.expected))
        << c.why;
  }
}
