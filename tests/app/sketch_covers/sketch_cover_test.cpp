// Sketchpad covers drawn from a real sketchpad's first page: sizes, paper,
// the PDF page, typed text, text boxes, images, ink and the chips of pins.
#include "sketch_covers/sketch_cover.h"

#include <gtest/gtest.h>

#include <QtCore/QBuffer>
#include <QtGui/QFontInfo>
#include <QtGui/QPainter>
#include <QtGui/QRawFont>
#include <limits>

#include "audio/sketch_recordings.h"
#include "base/doc_kinds.h"
#include "bridge/native_lib.h"
#include "built_paths.h"
#include "ink/ink.h"
#include "pdf/pdf_js_io.h"
#include "pdf_maker.h"
#include "platform/kv_io.h"
#include "platform/media_store_io.h"
#include "repo/repo.h"
#include "service_test.h"
#include "sketch_model/paper_painter.h"
#include "sketch_model/sketch_prefs.h"
#include "tasks/task_media.h"
#include "ui/icons.h"
#include "until.h"

namespace {

// PNG is lossless, so the exact colours the tests look for survive being stored and decoded again.
QByteArray pngOf(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

QImage filled(QSize size, QColor color) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(color);
  return image;
}

// Most tests build PageSettings in memory, have cover() render them to an image and then probe
// single pixels. Tests that need media or documents first put them in MediaStore or Repo, which
// the constructor starts afresh. The PDF page source can be replaced by a fake; the destructor
// takes it out again.
class SketchCoverTest : public ServiceTest {
 protected:
  SketchCoverTest() {
    qputenv(NativeLib::kLibraryDirVariable, built_paths::bytesOf(QEN_REAL_DIR));
    // This one is only watched, not settled, so it is expected to be complete as soon as it is
    // called.
    EXPECT_TRUE(watch(KV::init())->succeeded());
    MediaStore::reset();
    EXPECT_TRUE(settle(Repo::init())->succeeded());
  }
  ~SketchCoverTest() override {
    // The source is shared by the process, and a test's fake may hold references to that test's
    // local variables, so it must not outlive the test.
    sketch_cover::setPdfPageSource({});
    qunsetenv(NativeLib::kLibraryDirVariable);
  }

  // An empty result means that no cover was made. A render that failed also returns empty but
  // records a test failure, so the two can be told apart in the output.
  std::optional<QImage> cover(const PageSettings& s, QStringList strokes = {}, QString text = {},
                              bool allowMissingPdf = false, std::optional<QString> docId = std::nullopt) {
    auto outcome = settle(sketch_cover::renderSketchCover(QStringLiteral("plain"), s.toJson(), strokes, text,
                                                          allowMissingPdf, docId));
    EXPECT_TRUE(outcome->succeeded());
    return outcome->value.value_or(std::nullopt);
  }
  QString makeDoc(const QString& kind, const QString& title = {}) {
    const QString id = repo::newId();
    EXPECT_TRUE(settle(Repo::createDoc(id, kind))->succeeded());
    if (!title.isEmpty()) {
      EXPECT_TRUE(settle(Repo::setDocTitle(id, title))->succeeded());
    }
    return id;
  }
  // A point of the page, in cover pixels.
  static QPoint px(double x, double y) { return QPoint(int(x * 1536), int(y * 1536)); }
};

TEST_F(SketchCoverTest, CoversAre1536WideAndShowAtMostTheTop998Units) {
  struct Case {
    const char* why;
    QString size;
    bool landscape;
    QSize expected;
  };
  // A page is 768 units wide, so a unit is two pixels: 998.4 units give 1996.8, rounded to 1997.
  // Landscape A4 is 1536 * 210 / 297, about 1086 pixels, which is below the cut.
  const Case cases[] = {
      {"A4 portrait is cut at 998.4 units", QStringLiteral("a4"), false, {1536, 1997}},
      {"A4 landscape shows whole", QStringLiteral("a4"), true, {1536, 1086}},
  };
  for (const Case& c : cases) {
    PageSettings s;
    s.size = c.size;
    s.landscape = c.landscape;
    const std::optional<QImage> image = cover(s);
    ASSERT_TRUE(image) << c.why;
    EXPECT_EQ(image->size(), c.expected) << c.why;
    EXPECT_EQ(image->pixel(10, 10), 0xFFFBFBF7) << c.why << ": the default paper";
  }
  // A sketchpad without pages: the document's paper.
  auto outcome = settle(sketch_cover::renderSketchCover(QStringLiteral("lines"), std::nullopt, {}, {}));
  ASSERT_TRUE(outcome->value && *outcome->value);
  const QImage& lined = **outcome->value;
  EXPECT_EQ(lined.width(), 1536);
  int ruled = 0;
  // Walks down one column and counts the pixels that are not paper, so the test does not depend on
  // where exactly the rules lie.
  for (int y = 0; y < lined.height(); ++y) ruled += lined.pixel(700, y) != 0xFFFBFBF7;
  EXPECT_GT(ruled, 0) << "the legacy lined paper has rules";
}

// A cover painted at a tile's width is the full-size cover laid out smaller: the same proportions, the
// ink in the same place.
TEST_F(SketchCoverTest, ACoverAtATilesWidthIsTheSamePageSmaller) {
  PageSettings s;
  s.bg = QStringLiteral("#fff3c4");
  InkStroke stroke;
  // A level line halfway down one page width. At 0.02 thick it is still 6 pixels on the 300-pixel
  // cover, so a sample at its middle stays clear of the blended edges.
  stroke.pts = {{0.1, 0.5}, {0.9, 0.5}};
  stroke.color = QColor(0x1E88E5);
  stroke.width = 0.02;
  const CoverSource source{QStringLiteral("plain"), s.toJson(), QStringList{stroke.toJson()}, QString()};
  struct Case {
    int width;
    QSize size;
  };
  // The height is 1.3 times the width (998.4 / 768): 300 gives 390, and 451 gives 586.3, rounded
  // to 586.
  const Case cases[] = {{300, {300, 390}}, {451, {451, 586}}, {1536, {1536, 1997}}};
  for (const Case& c : cases) {
    // Gathering is the asynchronous half that fetches what the cover needs. Painting then works
    // from the gathered data alone and returns the image directly.
    auto gathered = settle(sketch_cover::gatherCover(source, false, std::nullopt, c.width));
    ASSERT_TRUE(gathered->value && *gathered->value) << c.width;
    const QImage image = sketch_cover::paintCover(**gathered->value);
    EXPECT_EQ(image.size(), c.size) << c.width;
    // The size computed from the settings has to agree with the painted one, so that room can be
    // laid out before a cover exists.
    EXPECT_EQ(sketch_cover::coverSize(s, c.width), c.size) << c.width;
    const auto at = [&](double x, double y) { return image.pixelColor(int(x * c.width), int(y * c.width)); };
    EXPECT_EQ(at(0.5, 0.5), QColor(0x1E88E5)) << c.width << ": the ink";
    EXPECT_EQ(at(0.5, 0.2), QColor(0xFFF3C4)) << c.width << ": the paper";
  }
}

// The width a cover needs to fill a tile's box: the box's width, or more when the box is taller than
// the cover's proportions; times the pixel ratio, never beyond the full width.
TEST_F(SketchCoverTest, TheWidthThatCoversABox) {
  PageSettings portrait;  // its cover is 768 by 998.4 units
  PageSettings landscape;
  landscape.landscape = true;
  struct Case {
    const char* why;
    const PageSettings* page;
    QSizeF box;
    double ratio;
    int width;
  };
  // A tall box divides its height by the cover's proportions: 260 / 1.3 = 200 in portrait, 260 /
  // 0.707 = 367.7, rounded up to 368, in landscape. The ratio is applied before rounding up, so
  // 201 * 1.25 = 251.25 gives 252, and 2400 is capped at 1536. Empty or infinite boxes give 0,
  // meaning no width to ask for.
  const Case cases[] = {
      {"a wide box takes its width", &portrait, {200, 100}, 1, 200},
      {"at a ratio of 2", &portrait, {200, 100}, 2, 400},
      {"a fractional ratio rounds up", &portrait, {201, 100}, 1.25, 252},
      {"a tall box takes its height", &portrait, {100, 260}, 1, 200},
      {"a landscape page is shorter", &landscape, {100, 260}, 1, 368},
      {"never beyond the full width", &portrait, {1200, 100}, 2, 1536},
      {"an empty box", &portrait, {0, 0}, 1, 0},
      {"an unbounded box", &portrait, {std::numeric_limits<double>::infinity(), 10}, 1, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(sketch_cover::widthToCover(*c.page, c.box, c.ratio), c.width) << c.why;
}

TEST_F(SketchCoverTest, APdfPageThatCannotBeHadGivesNoCoverUnlessAllowed) {
  // A source that answers with nothing stands for a PDF page that is not available.
  sketch_cover::setPdfPageSource(
      [](QString, int, double) -> QCoro::Task<std::optional<QByteArray>> { co_return std::nullopt; });
  PageSettings s;
  s.pdfId = QStringLiteral("pdf-1");
  s.pdfAspect = 1.2;
  EXPECT_FALSE(cover(s));
  const std::optional<QImage> bare = cover(s, {}, {}, true);
  ASSERT_TRUE(bare);
  // The height comes from pdfAspect and not from the paper size: 768 * 1.2 = 921.6 units, or 1843
  // pixels, still short of the cut at 998.4 units.
  EXPECT_EQ(bare->size(), QSize(1536, int(std::round(768 * 1.2 * 2))));
  EXPECT_EQ(bare->pixel(px(0.5, 0.5)), 0xFFFBFBF7) << "the paper only: no rules on a PDF page";

  QString asked;
  sketch_cover::setPdfPageSource(
      [&asked](QString id, int page, double) -> QCoro::Task<std::optional<QByteArray>> {
        // Records which page was requested, to check that pdfId and pdfPage reach the source
        // unchanged.
        asked = id + QStringLiteral("#%1").arg(page);
        // 160 by 192 has the page's aspect of 1.2 but is far smaller than the cover, so red at the
        // centre means it was scaled up.
        co_return pngOf(filled({160, 192}, Qt::red));
      });
  s.pdfPage = 3;
  const std::optional<QImage> withPdf = cover(s);
  ASSERT_TRUE(withPdf);
  EXPECT_EQ(asked, QStringLiteral("pdf-1#3"));
  EXPECT_EQ(withPdf->pixel(px(0.5, 0.5)), qRgb(255, 0, 0)) << "stretched over the page";
}

// Through the PDF render cache: a stored PDF the program refuses is drawn as one that could not be opened,
// where a PDF not on this device yet leaves the paper bare.
TEST_F(SketchCoverTest, ARefusedPdfsPageIsDrawnAsOneThatCouldNotBeOpened) {
  // The cache is shared by the process, so it is emptied before and after to keep opened or
  // refused PDFs from crossing between tests.
  PdfCache::resetForTests();
  ASSERT_TRUE(
      settle(MediaStore::put(QStringLiteral("pdf-big"), pdf_maker::rawPdf({{612, 792}, {20000, 20000}})))
          ->succeeded());
  // Counts pixels that are not paper within the middle half of each axis, where the notice is
  // expected; the cover's edges are left out.
  const auto marked = [](const QImage& image) {
    int count = 0;
    for (int y = image.height() / 4; y < image.height() * 3 / 4; ++y)
      for (int x = image.width() / 4; x < image.width() * 3 / 4; ++x)
        if (image.pixel(x, y) != 0xFFFBFBF7) ++count;
    return count;
  };
  // The engine opens and draws on workers: each turn lets what they send back in.
  const auto drawn = [&](const PageSettings& s, bool allowMissingPdf) {
    // Started without settling, since the result depends on worker threads. The loop below gives
    // up after 10 seconds.
    auto outcome = watch(sketch_cover::renderSketchCover(QStringLiteral("plain"), s.toJson(), {}, {},
                                                         allowMissingPdf, std::nullopt));
    until([&] { return outcome->done; }, 10'000,
          [this] {
            advance(0);
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
          });
    EXPECT_TRUE(outcome->succeeded());
    return outcome->value.value_or(std::nullopt);
  };
  PageSettings s;
  s.pdfAspect = 792.0 / 612;
  // Nothing was ever stored under this id, which is how a PDF that has not arrived yet looks.
  s.pdfId = QStringLiteral("pdf-absent");
  const std::optional<QImage> absent = drawn(s, true);
  ASSERT_TRUE(absent);
  EXPECT_EQ(marked(*absent), 0) << "nothing to say of a PDF on its way";

  s.pdfId = QStringLiteral("pdf-big");
  EXPECT_FALSE(drawn(s, false)) << "no final cover of it";
  const std::optional<QImage> refused = drawn(s, true);
  ASSERT_TRUE(refused);
  EXPECT_GT(marked(*refused), 500) << "its glyph and words";
  PdfCache::resetForTests();
}

TEST_F(SketchCoverTest, TypedTextAndTextBoxesAreDrawnWhereTheyHaveRoom) {
  // Counts pixels that are not paper. Both corners of the rectangle belong to it, hence the
  // inclusive loops.
  auto inked = [](const QImage& image, QRect area) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
      for (int x = area.left(); x <= area.right(); ++x) n += image.pixel(x, y) != 0xFFFBFBF7;
    return n;
  };
  PageSettings s;
  const QImage blank = *cover(s, {}, QStringLiteral("  \n "));
  EXPECT_EQ(blank, *cover(s)) << "blank typed text draws nothing";
  EXPECT_GT(inked(*cover(s, {}, QStringLiteral("Hello there")), QRect(px(0.05, 0.05), px(0.6, 0.15))), 0);

  PageSettings narrow;
  narrow.vline = true;
  // At 0.99 only about 15 of the 1536 pixels remain beside the line, so the text is dropped. The
  // area checked ends at 0.9, which keeps the line itself out of the count.
  narrow.vlineX = 0.99;
  EXPECT_EQ(inked(*cover(narrow, {}, QStringLiteral("Hello there")), QRect(px(0.0, 0.0), px(0.9, 0.3))), 0)
      << "a margin line at the right edge leaves no room";

  PageTextBox tall;
  tall.id = QStringLiteral("txt-1");
  // The box is 0.04 high, about 61 pixels, too little for its five lines, so the text has to be
  // cut at y = 0.34.
  tall.x = 0.1, tall.y = 0.3, tall.w = 0.5, tall.h = 0.04;
  tall.md = QStringLiteral("one\ntwo\nthree\nfour\nfive");
  // Same text but no width, moved down to 0.6 so that anything drawn for it would land in an area
  // of its own.
  PageTextBox empty = tall;
  empty.id = QStringLiteral("txt-2");
  empty.w = 0;
  empty.y = 0.6;
  s.texts = {tall, empty};
  const QImage boxes = *cover(s);
  EXPECT_GT(inked(boxes, QRect(px(0.1, 0.3), px(0.6, 0.34))), 0);
  // Starts at 0.345 and not 0.34, leaving about 7 pixels so that the box's last row is not
  // counted.
  EXPECT_EQ(inked(boxes, QRect(px(0.1, 0.345), px(0.6, 0.5))), 0) << "clipped at the box's bottom";
  EXPECT_EQ(inked(boxes, QRect(px(0.05, 0.55), px(0.9, 0.7))), 0) << "a box without width is skipped";
}

TEST_F(SketchCoverTest, ImagesBehindAndInFrontOfTheInkAndTheInkItself) {
  ASSERT_TRUE(
      settle(MediaStore::put(QStringLiteral("img-blue"), pngOf(filled({200, 100}, Qt::blue))))->succeeded());
  PageSettings s;
  PageImage behind;
  behind.id = QStringLiteral("img-blue");
  // Covers x from 0.1 to 0.5 and y from 0.1 to 0.3. The one in front takes x from 0.5 to 0.9 at
  // the same height, so one stroke can cross both.
  behind.x = 0.1, behind.y = 0.1, behind.w = 0.4, behind.h = 0.2;
  PageImage front = behind;
  front.x = 0.5;
  front.front = true;
  PageImage missing = behind;
  // This id is never stored, so the cover must still succeed when an image cannot be found.
  missing.id = QStringLiteral("img-gone");
  missing.y = 0.5;
  s.images = {behind, front, missing};
  InkStroke stroke;
  // Runs through the vertical middle of both images. It is about 15 pixels thick, so the sample at
  // y = 0.15 lies well clear of it.
  stroke.pts = {{0.05, 0.2}, {0.95, 0.2}};
  stroke.color = Qt::black;
  stroke.width = 0.01;
  const QImage image = *cover(s, {stroke.toJson()});
  EXPECT_EQ(image.pixel(px(0.3, 0.15)), qRgb(0, 0, 255));
  EXPECT_EQ(qBlue(image.pixel(px(0.3, 0.2))), 0) << "ink over the image behind it";
  EXPECT_EQ(image.pixel(px(0.7, 0.2)), qRgb(0, 0, 255)) << "the image in front covers the ink";
  EXPECT_EQ(image.pixel(px(0.3, 0.6)), 0xFFFBFBF7) << "a missing image is left out";
}

// Needs no fixture: PaperPainter is driven directly, without stores or a cover around it.
TEST(PaperPainting, RulesStartBelowTheMarginAndAPdfPageIsOnlyItsColour) {
  auto paint = [](const PageSettings& s) {
    QImage image(794, 400, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    // With a scale of 1, one page unit is one pixel, so the rows below can be read as units.
    PaperPainter(s, 1).paint(p, QSizeF(image.size()));
    return image;
  };
  PageSettings lined;
  lined.lines = true;
  const QImage rules = paint(lined);
  // The first rule lies one line gap (21) below the normal margin (48).
  EXPECT_NE(rules.pixel(400, 69), 0xFFFBFBF7);
  EXPECT_EQ(rules.pixel(400, 60), 0xFFFBFBF7);
  // The second rule, one more gap down: 69 + 21 = 90. Row 60 above lies past the margin but before
  // the first rule.
  EXPECT_NE(rules.pixel(400, 90), 0xFFFBFBF7);

  // The copy keeps its lines switched on, so their absence can only come from the PDF id.
  PageSettings pdf = lined;
  pdf.pdfId = QStringLiteral("pdf-1");
  pdf.bg = QStringLiteral("#202020");
  const QImage page = paint(pdf);
  for (const QPoint at : {QPoint(400, 69), QPoint(10, 10), QPoint(700, 390)})
    EXPECT_EQ(page.pixel(at), qRgb(0x20, 0x20, 0x20));
}

TEST_F(SketchCoverTest, TheOneWritingHandFlagMirrorsTheMarginLineOnPagesAndCovers) {
  PageSettings s;
  s.vline = true;
  // Finds the first column from the left where red exceeds green by more than 40, which picks out
  // the margin line from the paper. The result is a fraction of the width, so the 794-pixel page
  // and the 1536-pixel cover can be compared; -1 means no line and matches neither expected place.
  auto marginAt = [](const QImage& image, int y) {
    for (int x = 0; x < image.width(); ++x)
      if (qRed(image.pixel(x, y)) > qGreen(image.pixel(x, y)) + 40) return double(x) / image.width();
    return -1.0;
  };
  for (bool left : {false, true}) {
    SCOPED_TRACE(left ? "left hand" : "right hand");
    SketchPrefs prefs;
    prefs.leftHanded = left;
    // The hand is not part of the page settings, so page and cover both have to pick it up from
    // the saved preferences. It must be saved before either is painted.
    prefs.save(QStringLiteral("pad"));
    QImage page(794, 400, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&page);
    PaperPainter(s, 1).paint(p, QSizeF(page.size()));
    // Painting is finished explicitly, as the image's pixels are read while the painter is still
    // in scope.
    p.end();
    const std::optional<QImage> shown = cover(s);
    ASSERT_TRUE(shown);
    const double want = left ? 1 - s.vlineX : s.vlineX;
    EXPECT_NEAR(marginAt(page, 200), want, 0.01) << "on the page";
    EXPECT_NEAR(marginAt(*shown, 200), want, 0.01) << "on the cover";
  }
  // Puts the default hand back, as the saved flag would otherwise still apply after this test.
  SketchPrefs().save(QStringLiteral("pad"));
}

TEST_F(SketchCoverTest, ClockTexts) {
  // Times are rounded to the nearest second before being split: 59,600 ms becomes 60 seconds and
  // so 1:00, and 3,599,600 ms moves up into the form with hours. Minutes get two digits only after
  // hours, and negative times count as 0.
  const std::pair<qint64, const char*> cases[] = {
      {0, "0:00"},
      {59'400, "0:59"},
      {59'600, "1:00"},
      {65'000, "1:05"},
      {3'599'600, "1:00:00"},
      {3'600'000, "1:00:00"},
      {3'725'000, "1:02:05"},
      {-2'000, "0:00"},
  };
  for (const auto& [ms, text] : cases)
    EXPECT_EQ(sketch_cover::clockText(ms), QString::fromLatin1(text)) << ms;
}

TEST_F(SketchCoverTest, ChipsComeFromRecordingsAndAttachments) {
  const QString pad = makeDoc(QStringLiteral("sketchpad"));
  const QString list = makeDoc(QStringLiteral("tasklist"), QStringLiteral("Chores now"));
  SketchRecording named;
  named.id = QStringLiteral("rec-1");
  named.title = QStringLiteral("Lecture");
  named.dur = 65'000;
  SketchRecording blank;
  blank.id = QStringLiteral("rec-2");
  blank.title = QStringLiteral("  ");
  ASSERT_TRUE(
      settle(Repo::sketchSetRecordings(pad, SketchRecordings::encodeList({named, blank})))->succeeded());
  TaskCellMedia atts;
  // The link's stored kind and title are both out of date on purpose: the document is a task list
  // now called "Chores now". The chip has to follow the document.
  atts.entries.append(DocLink{list, QStringLiteral("note"), QStringLiteral("Chores then")});
  // No document has this id, so the chip can only use the kind and title kept in the link.
  atts.entries.append(
      DocLink{QStringLiteral("gone"), QStringLiteral("flashcards"), QStringLiteral("Old deck")});
  TaskAtt pdf;
  pdf.id = QStringLiteral("att-1");
  pdf.name = QStringLiteral("Paper.pdf");
  pdf.mime = QStringLiteral("APPLICATION/PDF");
  atts.entries.append(pdf);
  ASSERT_TRUE(
      settle(Repo::noteSetProp(pad, QStringLiteral("atts"), TaskCellMedia::encode(atts)))->succeeded());

  auto outcome = settle(sketch_cover::coverChips(pad));
  ASSERT_TRUE(outcome->value);
  const QHash<QString, sketch_cover::CoverChip>& chips = *outcome->value;
  struct Row {
    QString key;
    char16_t icon;
    QString title;
    std::optional<QString> trailing;
  };
  // Recordings and files are keyed by their own id and document links by "link:" plus the
  // document's id, so a pin's id finds its chip directly.
  const Row rows[] = {
      {QStringLiteral("rec-1"), 0xE029, QStringLiteral("Lecture"), QStringLiteral("1:05")},
      {QStringLiteral("rec-2"), 0xE029, QStringLiteral("Recording"), std::nullopt},  // no duration
      {QStringLiteral("link:") + list, 0xE6B1, QStringLiteral("Chores now"),
       std::nullopt},  // current title, kind
      {QStringLiteral("link:gone"), 0xE41D, QStringLiteral("Old deck"),
       std::nullopt},                                                                // as stored in the link
      {QStringLiteral("att-1"), 0xE415, QStringLiteral("Paper.pdf"), std::nullopt},  // PDF in capitals
  };
  EXPECT_EQ(chips.size(), 5);
  for (const Row& r : rows) {
    ASSERT_TRUE(chips.contains(r.key)) << r.key.toStdString();
    // The extra parentheses keep the macro from taking the commas inside the braces as argument
    // separators.
    EXPECT_EQ(chips[r.key], (sketch_cover::CoverChip{QChar(r.icon), r.title, r.trailing}))
        << r.key.toStdString();
  }
  auto none = settle(sketch_cover::coverChips(std::nullopt));
  EXPECT_TRUE(none->value && none->value->isEmpty()) << "without a document every pin is a plain attachment";
}

TEST_F(SketchCoverTest, EveryPinGetsAChip) {
  PageSettings s;
  PageAudio pin;
  // This id belongs to no recording or attachment, and the cover is rendered without a document,
  // so there is no chip data to find.
  pin.id = QStringLiteral("unknown");
  pin.x = 0.2, pin.y = 0.4;
  s.audio = {pin};
  const QImage image = *cover(s);
  // #DAA227 at alpha 0xEB over the paper.
  const QRgb fill = image.pixel(px(0.2, 0.4) + QPoint(80, 8));
  // Alpha 0xEB is 235 / 255, about 0.92. For red, 218 * 0.92 plus the paper's 251 * 0.08 gives
  // about 221; green and blue blend the same way, and the tolerance absorbs rounding.
  EXPECT_NEAR(qRed(fill), 221, 3) << "the chip's fill";
  EXPECT_NEAR(qGreen(fill), 169, 3);
  EXPECT_NEAR(qBlue(fill), 56, 3);
  EXPECT_EQ(image.pixel(px(0.6, 0.6)), 0xFFFBFBF7);
}

// The chips' glyphs are drawn from the icon font the program ships, not from whatever face stands in for
// a family nothing loaded.
TEST_F(SketchCoverTest, ChipGlyphsComeFromTheShippedIconFont) {
  const QFont font = sketch_cover::chipIconFont();
  // QFontInfo reports the family actually matched, where QFont would just repeat the one
  // requested, so a substitute font is noticed.
  EXPECT_EQ(QFontInfo(font).family(), icons::family());
  // A raw font is one physical face without fallback, so a glyph supplied by some other font would
  // not count as supported.
  const QRawFont glyphs = QRawFont::fromFont(font);
  const QList<QChar> icons{sketch_cover::micIcon(),
                           sketch_cover::fileIcon(true),
                           sketch_cover::fileIcon(false),
                           sketch_cover::iconOfKind(doc_kinds::kTaskList),
                           sketch_cover::iconOfKind(doc_kinds::kFlashcards),
                           sketch_cover::iconOfKind(doc_kinds::kFolder),
                           sketch_cover::iconOfKind(doc_kinds::kSketchpad),
                           sketch_cover::iconOfKind(doc_kinds::kNote)};
  for (QChar icon : icons) EXPECT_TRUE(glyphs.supportsCharacter(icon)) << std::hex << int(icon.unicode());
}

}  // namespace
