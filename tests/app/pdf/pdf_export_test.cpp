// A sketchpad written as a PDF and read back by the PDF engine: page sizes,
// the paper and ink operators of the content streams, text that a reader can
// select, images, and the editable document carried after the PDF.
#include "pdf/pdf_export.h"

#include <QtCore/QBuffer>
#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtCore/QtEndian>
#include <QtGui/QImage>
#include <QtPdf/QPdfDocument>

#include "pdf/pdf_writer.h"
#include "service_test.h"
#include "sketch_model/sketch_prefs.h"
#include "until.h"

namespace {

// A TrueType font and an OpenType font with CFF outlines, from the packages the test command installs.
struct SystemFont {
  const char* path;
  // The key under which a PDF font descriptor carries the font program: /FontFile2 for TrueType,
  // /FontFile3 for CFF outlines. It is looked for in the raw bytes of the export.
  const char* embeddedAs;
  const char* name;
};
const SystemFont kSystemFonts[] = {
    {"/usr/share/fonts/truetype/jetbrains-mono/JetBrainsMono-Regular.ttf", "/FontFile2", "/JetBrainsMono"},
    {"/usr/share/fonts/opentype/inter/Inter-Regular.otf", "/FontFile3 ", "/Inter"},
};

QByteArray png(QSize size, QColor color) {
  QImage image(size, QImage::Format_ARGB32);
  image.fill(color);
  QByteArray bytes;
  QBuffer out(&bytes);
  out.open(QIODevice::WriteOnly);
  image.save(&out, "PNG");
  return bytes;
}

InkStrokePtr strokeOf(QList<QPointF> pts, QColor color = QColor(0x101010), double width = 0.01) {
  auto stroke = std::make_shared<InkStroke>();
  stroke->pts = std::move(pts);
  stroke->color = color;
  stroke->width = width;
  return stroke;
}

// A sketchpad of the given pages, each without strokes, text or images.
SketchPdfInput inputOf(const QList<PageSettings>& pages) {
  // The five lists run parallel, one entry per page. The export refuses lists of unequal length,
  // so a page added here needs an entry in each of them.
  SketchPdfInput input;
  for (const PageSettings& page : pages) {
    input.pages.append(page);
    input.strokes.append(InkStrokeList());
    input.texts.append(QString());
    input.backgrounds.append(std::nullopt);
    input.images.append(QHash<QString, QByteArray>());
  }
  return input;
}

// Exports are checked from two sides: open loads the bytes in Qt's PDF engine for page sizes, text
// and pixels, while contents inflates the page streams so that the drawing operators can be
// compared as text.
class PdfExportTest : public ServiceTest {
 protected:
  QByteArray build(SketchPdfInput input) {
    auto built = settleRealTime(pdf_export::buildSketchPdf(std::move(input)));
    EXPECT_TRUE(built->done) << "the export finished";
    // The error is looked at only when the task is done. On a timeout or a failure the test is
    // marked failed and build hands back empty bytes, so the caller's own checks fail too instead
    // of reading a value that is not there.
    if (built->done) {
      EXPECT_TRUE(built->succeeded()) << errorText(built->error);
    }
    return built->value.value_or(QByteArray());
  }
  // The file is saved on a worker thread: this waits up to 10 s of real time for it.
  template <typename T>
  std::shared_ptr<TaskOutcome<T>> settleRealTime(QCoro::Task<T>&& task) {
    auto outcome = watch(std::move(task));
    until([&] { return outcome->done; }, 10'000);
    return outcome;
  }

  // The PDF opened in the engine; null when it does not open.
  std::unique_ptr<QPdfDocument> open(const QByteArray& bytes) {
    // The document reads from this buffer for as long as it is open, so the buffer belongs to the
    // fixture and outlives the test's locals. A second call replaces it: the document from the
    // call before must be gone by then.
    buffer_ = std::make_unique<QBuffer>();
    buffer_->setData(bytes);
    buffer_->open(QIODevice::ReadOnly);
    auto doc = std::make_unique<QPdfDocument>();
    doc->load(buffer_.get());
    until([&] { return doc->status() != QPdfDocument::Status::Loading; }, 10'000);
    if (doc->status() != QPdfDocument::Status::Ready) return nullptr;
    return doc;
  }

  // The inflated content stream of every page, in page order.
  static QList<QByteArray> contents(const QByteArray& pdf) {
    QHash<int, QByteArray> streams;
    // Matches only streams whose dictionary is exactly these two entries in this order, written on
    // one line. A stream with further entries is passed over, and a change in how the writer lays
    // out the dictionary would leave the pages empty here.
    static const QRegularExpression object(
        QStringLiteral("(\\d+) 0 obj\\n<< /Filter /FlateDecode /Length (\\d+) >>\\nstream\\n"));
    // Latin-1 turns each byte into one character, so a match's offset in the text is also its
    // offset in the bytes. Decoding as UTF-8 would shift the offsets at the first binary stream.
    const QString text = QString::fromLatin1(pdf);
    for (auto it = object.globalMatch(text); it.hasNext();) {
      const QRegularExpressionMatch m = it.next();
      QByteArray deflated = pdf.mid(m.capturedEnd(), m.captured(2).toInt());
      // qUncompress expects four bytes of big-endian length before the zlib data, which a PDF
      // stream does not have. A length of 4 MiB is put in front, as the size to begin with.
      QByteArray sized(4, '\0');
      qToBigEndian<quint32>(1 << 22, sized.data());
      streams.insert(m.captured(1).toInt(), qUncompress(sized + deflated));
    }
    QList<QByteArray> pages;
    // Pages come in the order in which their objects stand in the file. The dot does not match a
    // line feed, so the page's dictionary has to be on one line up to /Contents. A reference to a
    // stream not collected above gives an empty entry, which keeps the later pages at their index.
    static const QRegularExpression contentsRef(
        QStringLiteral("/Type /Page /Parent .*? /Contents (\\d+) 0 R"));
    for (auto it = contentsRef.globalMatch(text); it.hasNext();)
      pages.append(streams.value(it.next().captured(1).toInt()));
    return pages;
  }

 private:
  // Read by the document that open returned last.
  std::unique_ptr<QBuffer> buffer_;
};

TEST_F(PdfExportTest, AnEmptyA4PageIsItsPaperFillAndAnEmptyRuleGroup) {
  const QByteArray pdf = build(inputOf({PageSettings()}));
  const QList<QByteArray> pages = contents(pdf);
  ASSERT_EQ(pages.size(), 1);
  // #FBFBF7, then the rule ink of light paper (#3A6EA5 at 0.135) with nothing drawn.
  EXPECT_EQ(pages[0],
            "0.98431 0.98431 0.96863 rg 0 0 595.5 842.25 re f q /a0 gs 0.22745 0.43137 0.64706 RG Q ");
  // The state sets both opacities, ca for fills and CA for strokes.
  EXPECT_TRUE(pdf.contains("/a0 ") && pdf.contains("/ca 0.135 /CA 0.135"));
  const auto doc = open(pdf);
  ASSERT_TRUE(doc) << "the engine opens the file";
  EXPECT_EQ(doc->pageCount(), 1);
  EXPECT_EQ(doc->pagePointSize(0), QSizeF(595.5, 842.25));
}

TEST_F(PdfExportTest, PageSizesFollowTheSheetAndALinkedPdfPageIsItsImageOnly) {
  PageSettings letter;
  letter.size = QStringLiteral("letter");
  letter.landscape = true;
  PageSettings a5;
  a5.size = QStringLiteral("a5");
  // Rules, grid and margin line are all switched on, so their absence below is due to the linked
  // PDF page and not to the settings.
  const PageSettings linked{
      .lines = true, .graph = true, .vline = true, .pdfId = QStringLiteral("pdf-1"), .pdfAspect = 1.5};
  SketchPdfInput input = inputOf({letter, a5, linked});
  input.backgrounds[2] = png(QSize(40, 60), QColor(0x2040C0));
  const QByteArray pdf = build(input);
  const auto doc = open(pdf);
  ASSERT_TRUE(doc);
  ASSERT_EQ(doc->pageCount(), 3);
  // Landscape swaps letter's 612 × 792.
  EXPECT_EQ(doc->pagePointSize(0), QSizeF(792, 612));
  EXPECT_EQ(doc->pagePointSize(1), QSizeF(419.25, 595.5));
  // The height comes from the linked page's aspect: 595.5 × 1.5 = 893.25.
  EXPECT_EQ(doc->pagePointSize(2), QSizeF(595.5, 893.25));
  const QByteArray linkedContent = contents(pdf).value(2);
  EXPECT_FALSE(linkedContent.contains(" RG ")) << "no rules, grid or margin line under the image";
  // A PDF image fills the unit square, so this matrix stretches it to the page's full width and
  // height from the lower left corner.
  EXPECT_TRUE(linkedContent.contains("595.5 0 0 893.25 0 0 cm /Im0 Do")) << linkedContent.toStdString();
  // The engine draws the image over the whole page.
  const QImage drawn = doc->render(2, QSize(60, 90));
  // Two pixels near opposite corners of the 60 × 90 rendering: both in the image's colour means
  // that it reaches across the page and not just over a part.
  EXPECT_EQ(QColor(drawn.pixel(5, 5)).name(), QStringLiteral("#2040c0"));
  EXPECT_EQ(QColor(drawn.pixel(55, 85)).name(), QStringLiteral("#2040c0"));
}

TEST_F(PdfExportTest, StrokesBecomeTheirOperatorsTable) {
  struct Case {
    const char* name;
    InkStrokePtr stroke;
    QStringList expected;  // in this order in the layer
    // Must not occur anywhere in the layer, whatever the order.
    QStringList absent;
  };
  auto pressured = strokeOf({{0.1, 0.1}, {0.2, 0.1}, {0.3, 0.1}});
  // A segment takes the pressure of the point it ends at: 1 × 0.5 for the first and 1 × 0.25 for
  // the second. The first point's pressure goes unused, since no segment ends there.
  std::const_pointer_cast<InkStroke>(pressured)->pressures = QList<double>{1, 0.5, 0.25};
  auto mismatched = strokeOf({{0.1, 0.1}, {0.2, 0.1}, {0.3, 0.1}});
  // Two pressures for three points cannot be matched up, so they are ignored as a whole.
  std::const_pointer_cast<InkStroke>(mismatched)->pressures = QList<double>{1, 0.5};
  // The stroke is only 0.05 points wide on this page, so barbs scaled from the width alone would
  // vanish. The expected barb runs from (50, 190) to (42.10176, 194.31483): 7.898 across and 4.315
  // up, which makes 9 points.
  auto arrow = strokeOf({{0.1, 0.1}, {0.5, 0.1}}, QColor(0x101010), 0.0005);
  std::const_pointer_cast<InkStroke>(arrow)->shape = QStringLiteral("arrow");
  // The corners are given from the lower right to the upper left. They land on (50, 150) and (10,
  // 180), and the operator must still start at the smaller x and y with positive sizes: 10 150 40
  // 30.
  auto rect = strokeOf({{0.5, 0.5}, {0.1, 0.2}});
  std::const_pointer_cast<InkStroke>(rect)->shape = QStringLiteral("rect");
  auto lonelyShape = strokeOf({{0.2, 0.2}});
  std::const_pointer_cast<InkStroke>(lonelyShape)->shape = QStringLiteral("oval");
  // Page 100 × 200 points: (x, y) goes to (100x, 200 - 100y); widths are 100w.
  const std::vector<Case> cases{
      {"a single point is a filled circle of the stroke's width",
       strokeOf({{0.5, 0.5}}),
       {"1 J 1 j 0.06275 0.06275 0.06275 rg 50 149.5 m 50.27589 149.5 50.5 149.72411 50.5 150 c", " c ",
        "50 149.5 c f "},
       {" S "}},
      {"pressures as many as points: one segment each, at its end's pressure",
       pressured,
       {"0.5 w 10 190 m 20 190 l S ", "0.25 w 20 190 m 30 190 l S "},
       {}},
      {"pressures of another count: one path at the stroke's width",
       mismatched,
       {"1 w 1 J 1 j 10 190 m 20 190 l 30 190 l S "},
       {"0.5 w"}},
      {"a thin arrow still has barbs 9 points long",
       arrow,
       {"10 190 m 50 190 l S ", "50 190 m 42.10176 194.31483 l 50 190 m 42.10176 185.68517 l S "},
       {}},
      {"a rectangle from its two corners", rect, {"10 150 40 30 re S "}, {}},
      {"a shape of one point is drawn as a point", lonelyShape, {" c f "}, {" S "}},
  };
  for (const Case& c : cases) {
    PdfWriter writer;
    PdfCanvas& g = writer.addPage(100, 200);
    // Strokes are painted straight onto a bare page, so the content holds no paper operators that
    // could match by accident.
    pdf_export::_paintStrokes(g, QSizeF(100, 200), {c.stroke});
    const QString content = QString::fromLatin1(g.content());
    // The search goes on behind the last part found, which is what enforces the order. A part that
    // is not found leaves the position alone, so the parts after it are still checked.
    qsizetype at = 0;
    for (const QString& part : c.expected) {
      const qsizetype found = content.indexOf(part, at);
      EXPECT_GE(found, 0) << c.name << ": " << part.toStdString() << " in " << content.toStdString();
      if (found >= 0) at = found + part.size();
    }
    for (const QString& part : c.absent) EXPECT_FALSE(content.contains(part)) << c.name;
  }
}

TEST_F(PdfExportTest, HighlightsGoUnderThePenAndOpacitiesShareOneStateAcrossPages) {
  auto highlight = strokeOf({{0.1, 0.5}, {0.9, 0.5}}, QColor(0xFFEB3B), 0.03);
  std::const_pointer_cast<InkStroke>(highlight)->highlighter = true;
  std::const_pointer_cast<InkStroke>(highlight)->opacity = 0.4;
  auto pen = strokeOf({{0.1, 0.52}, {0.9, 0.52}}, QColor(Qt::black));
  SketchPdfInput input = inputOf({PageSettings(), PageSettings()});
  // The pen stands first in the list but has to come second in the content: the kind of stroke
  // decides the layer, not the order in which they were drawn.
  input.strokes[0] = {pen, highlight};
  input.strokes[1] = {highlight};
  const QByteArray pdf = build(input);
  const QList<QByteArray> pages = contents(pdf);
  ASSERT_EQ(pages.size(), 2);
  // /a0 is the paper's rule ink; the highlight's 0.4 comes next, the pen's 1 after it.
  const qsizetype highlighted = pages[0].indexOf("/a1 gs 1 0.92157 0.23137 RG");
  const qsizetype inked = pages[0].indexOf("/a2 gs 0 0 0 RG");
  EXPECT_GE(highlighted, 0);
  EXPECT_GT(inked, highlighted) << "the pen's ink lies over the highlight";
  EXPECT_TRUE(pages[1].contains("/a1 gs 1 0.92157 0.23137 RG")) << "the same state on the next page";
  // Three opacities, 0.135, 0.4 and 1, make three states for the whole file. A state per page and
  // opacity would give five.
  EXPECT_EQ(pdf.count("/Type /ExtGState"), 3);
}

TEST_F(PdfExportTest, PaperRulesGridAndAMirroredMarginLine) {
  PageSettings page;
  page.lines = true;
  page.vline = true;
  page.rule = QStringLiteral("bold");
  page.graph = true;
  page.graphStyle = QStringLiteral("dots");
  PdfWriter writer;
  PdfCanvas& right = writer.addPage(595.5, 842.25);
  pdf_export::_paintPaper(right, QSizeF(595.5, 842.25), page, false, 0.75);
  PdfCanvas& left = writer.addPage(595.5, 842.25);
  // The painter takes the hand from this global, so it is set for this one call and put back at
  // once; left on, it would mirror the margin line in whatever runs later.
  SketchPrefs::currentLeftHanded = true;
  pdf_export::_paintPaper(left, QSizeF(595.5, 842.25), page, false, 0.75);
  SketchPrefs::currentLeftHanded = false;
  const QString a = QString::fromLatin1(right.content());
  // Dots: round caps, 2.4 × 0.75 × 1.3 wide, one dash of zero length per half line gap.
  EXPECT_TRUE(a.contains(QStringLiteral("1 J 2.34 w [0 7.875] 0 d "))) << a.toStdString();
  // Ruled lines with the grid are 0.9 × 1.3 wide.
  EXPECT_TRUE(a.contains(QStringLiteral("1.17 w 0 ")));
  // The expected place comes from the model's own function and the writer's number format, so this
  // checks that the painter draws where the model says, not the place itself.
  const QString vlineAt =
      QString::fromLatin1(pdf_writer::number(sketch_model::pageVlineDrawX(page, 595.5, false)));
  const QString mirroredAt =
      QString::fromLatin1(pdf_writer::number(sketch_model::pageVlineDrawX(page, 595.5, true)));
  // With both places equal, the check of the mirrored page would prove nothing.
  ASSERT_NE(vlineAt, mirroredAt);
  // The margin line keeps its 0.9 although the bold rule widens the ruled lines by 1.3. It has to
  // be the last thing painted, over rules and grid, hence the comparison with the end of the
  // content. Both %1 are filled by one arg call.
  const QString margin = QStringLiteral("0.89804 0.22353 0.20784 RG 0.9 w %1 0 m %1 842.25 l S Q ");
  EXPECT_TRUE(a.endsWith(margin.arg(vlineAt))) << a.right(120).toStdString();
  EXPECT_TRUE(QString::fromLatin1(left.content()).endsWith(margin.arg(mirroredAt)));
}

TEST_F(PdfExportTest, TextInTheGivenFontCanBeReadBackAndBoxesAreClipped) {
  for (const SystemFont& system : kSystemFonts) {
    SCOPED_TRACE(system.path);
    QFile font(QString::fromLatin1(system.path));
    if (!font.open(QIODevice::ReadOnly)) {
      // A font that is not installed fails the test but does not end it, so the other font is
      // still tried.
      ADD_FAILURE() << "the font is installed with the system's packages: " << system.path;
      continue;
    }
    PageSettings page{.bg = QStringLiteral("#202020")};
    PageTextBox box;
    box.x = 0.1;
    box.y = 0.5;
    box.w = 0.5;
    box.h = 0.05;
    // The heading marks, the asterisks and the braces with their style settings must not reach the
    // page. The second and third lines probe the box's height, which has no room for the third.
    box.md = QStringLiteral("## Plan for **Monday** and {{b=1,c=ff0000|Tuesday}}\nsecond line\nthird line");
    PageTextBox blank;
    // Only spaces, so neither text nor a clip may come of this box.
    blank.md = QStringLiteral("   ");
    page.texts = {box, blank};
    SketchPdfInput input = inputOf({page});
    input.texts[0] = QStringLiteral("Grüße from the page");
    input.font = font.readAll();
    const QByteArray pdf = build(input);
    const auto doc = open(pdf);
    ASSERT_TRUE(doc);
    // Reading the text back through the engine shows that the embedded font's glyphs still lead to
    // their characters, the ü and ß included.
    const QString text = doc->getAllText(0).text();
    EXPECT_TRUE(text.contains(QStringLiteral("Grüße from the page"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Plan for Monday and Tuesday"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("third"))) << "the line below the box is dropped";
    EXPECT_TRUE(pdf.contains(system.embeddedAs) && pdf.contains(system.name));
    const QByteArray content = contents(pdf).value(0);
    EXPECT_EQ(content.count(" re W n "), 1) << "one clip, for the one box that has text";
    EXPECT_TRUE(content.contains("0.93333 0.93333 0.93333 rg")) << "light text on dark paper";
  }
}

TEST_F(PdfExportTest, WithoutAFontTheTextIsHelveticaAndImagesAreLaidByTheirFrontFlag) {
  PageSettings page;
  PageImage under;
  under.id = QStringLiteral("img-under");
  under.x = 0.0;
  under.y = 0.0;
  under.w = 0.5;
  under.h = 0.25;
  // Same rectangle as the other image, so whichever is painted later hides the first.
  PageImage over = under;
  over.id = QStringLiteral("img-over");
  over.front = true;
  PageImage missing = under;
  missing.id = QStringLiteral("img-missing");
  // The front image is listed first on purpose: the flag and not the list order must put it on
  // top. The third image gets no bytes below.
  page.images = {over, under, missing};
  SketchPdfInput input = inputOf({page});
  input.images[0].insert(under.id, png(QSize(4, 4), QColor(0xC02020)));
  input.images[0].insert(over.id, png(QSize(4, 4), QColor(0x20C020)));
  input.strokes[0] = {strokeOf({{0.1, 0.1}, {0.4, 0.1}})};
  input.texts[0] = QStringLiteral("plain");
  const QByteArray pdf = build(input);
  const QByteArray content = contents(pdf).value(0);
  // Image names are numbered as they are painted, so the lower image is /Im0 although it is second
  // in the list.
  const qsizetype underAt = content.indexOf("/Im0 Do");
  const qsizetype inkAt = content.indexOf(" l S ");
  const qsizetype overAt = content.indexOf("/Im1 Do");
  EXPECT_TRUE(underAt >= 0 && inkAt > underAt && overAt > inkAt) << content.toStdString();
  EXPECT_EQ(content.count(" Do "), 2) << "the image without bytes is left out";
  EXPECT_TRUE(pdf.contains("/BaseFont /Helvetica /Encoding /WinAnsiEncoding"));
  const auto doc = open(pdf);
  ASSERT_TRUE(doc);
  EXPECT_TRUE(doc->getAllText(0).text().contains(QStringLiteral("plain")));
  // Pixel (30, 10) is a quarter of the way across, inside the rectangle that both images share, so
  // green and not red means that the front image was painted last.
  const QImage drawn = doc->render(0, QSize(119, 168));
  EXPECT_EQ(QColor(drawn.pixel(30, 10)).name(), QStringLiteral("#20c020")) << "the front image over the ink";
}

TEST_F(PdfExportTest, BadInputEndsTheExportWithAnError) {
  SketchPdfInput broken = inputOf({PageSettings()});
  PageImage image;
  image.id = QStringLiteral("img-1");
  broken.pages[0].images = {image};
  // A correct PNG signature with junk behind it: the bytes pass for a PNG by their beginning and
  // fail only when decoded.
  broken.images[0].insert(image.id, QByteArray("\x89PNG\r\n\x1A\nnot really"));
  auto undecodable = settleRealTime(pdf_export::buildSketchPdf(broken));
  EXPECT_TRUE(undecodable->done && !undecodable->succeeded());
  SketchPdfInput uneven = inputOf({PageSettings(), PageSettings()});
  // Two pages with one text.
  uneven.texts.removeLast();
  auto unequal = settleRealTime(pdf_export::buildSketchPdf(uneven));
  EXPECT_TRUE(unequal->done && !unequal->succeeded());
}

// Each painted page is told in order with the count, the event loop turning after each; a stop ends the
// build with no bytes.
TEST_F(PdfExportTest, EachPaintedPageIsToldAndAStopEndsTheBuildWithNoBytes) {
  struct Case {
    const char* why;
    // The page after which the callback returns false; nullopt lets the build run through.
    std::optional<qsizetype> stopAt;
    QList<qsizetype> told;
    bool bytes;
  };
  const Case cases[] = {
      {"run to its end", std::nullopt, {1, 2, 3, 4}, true},
      {"stopped after the second page", 2, {1, 2}, false},
      {"stopped after the last page", 4, {1, 2, 3, 4}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    QList<qsizetype> told;
    const auto onPage = [&told, &c](qsizetype painted, qsizetype count) {
      EXPECT_EQ(count, 4);
      told << painted;
      // A number compared with an empty optional is unequal, so without a stop this stays true on
      // each page.
      return painted != c.stopAt;
    };
    auto outcome = watch(pdf_export::buildSketchPdf(
        inputOf({PageSettings(), PageSettings(), PageSettings(), PageSettings()}), onPage));
    // The build gives way after a page, so both the test clock and Qt's events have to be turned
    // for it to go on.
    until([&] { return outcome->done; }, 10'000,
          [this] {
            clock.advance(0);
            eventsTurn();
          });
    // A stop is not an error: the task succeeds with an empty result, and callers have to look at
    // the bytes to tell.
    ASSERT_TRUE(outcome->done && outcome->succeeded());
    EXPECT_EQ(told, c.told);
    EXPECT_EQ(!outcome->value->isEmpty(), c.bytes);
    if (c.bytes) {
      std::unique_ptr<QPdfDocument> doc = open(*outcome->value);
      ASSERT_TRUE(doc);
      EXPECT_EQ(doc->pageCount(), 4);
    }
  }
}

TEST(PdfExportText, MarkdownIsStrippedLineByLine) {
  // The rows that stay unchanged mark the limits: four hashes are no heading here, a hash inside a
  // line is text, and a single underscore within a word is not emphasis.
  const std::vector<std::pair<QString, QString>> cases{
      {QStringLiteral("## Heading"), QStringLiteral("Heading")},
      {QStringLiteral("#### four"), QStringLiteral("#### four")},
      {QStringLiteral("a **bold** and __under__ and *it*"), QStringLiteral("a bold and under and it")},
      {QStringLiteral("{{b=1,c=ff0000|run}} after"), QStringLiteral("run after")},
      {QStringLiteral("snake_case # not a heading"), QStringLiteral("snake_case # not a heading")},
      {QStringLiteral("# one\n## two"), QStringLiteral("one\ntwo")},
  };
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(pdf_export::_stripMarkdown(text), expected) << text.toStdString();
}

TEST(PdfExportMarker, TheEditableDocumentIsFoundAfterTheLastMarkerTable) {
  const QByteArray doc("\x01\x02\n%QEN-DOC-v1:\xFF body", 23);
  const QByteArray once = pdf_export::embedEditableDoc("%PDF-1.6 body %%EOF", doc);
  // The payload contains the marker and a line feed itself. It is carried as base64, whose
  // alphabet has neither a percent sign nor a hyphen, so the search for the last marker cannot
  // land inside it.
  EXPECT_EQ(pdf_export::extractEditableDoc(once), doc) << "the bytes that went in, marker bytes and all";
  struct Case {
    const char* name;
    QByteArray file;
    std::optional<QByteArray> expected;
  };
  // Two results are kept apart: an empty array means a marker with nothing after it, nullopt means
  // no marker or a payload that cannot be decoded. The second row drops the final line feed and
  // the third replaces it by CRLF, as a tool that rewrites line ends might; both must still give
  // the document.
  const std::vector<Case> cases{
      {"the last of two markers", pdf_export::embedEditableDoc(once, "second"), QByteArray("second")},
      {"a marker line without its line feed", once.chopped(1), doc},
      {"a line end rewritten as CRLF", once.chopped(1) + "\r\n", doc},
      {"a marker followed by a line feed", QByteArray("%PDF\n%QEN-DOC-v1:\n"), QByteArray("")},
      {"a marker at the very end", QByteArray("%PDF\n%QEN-DOC-v1:"), QByteArray("")},
      {"shorter than a marker", QByteArray("%PDF"), std::nullopt},
      {"no marker", QByteArray("%PDF-1.6 plain %%EOF\n"), std::nullopt},
      {"a byte above 0x7F in the payload", QByteArray("%PDF\n%QEN-DOC-v1:YWJj\xC3\xA9\n"), std::nullopt},
      {"a payload that is not base64", QByteArray("%PDF\n%QEN-DOC-v1:@@@@\n"), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(pdf_export::extractEditableDoc(c.file), c.expected) << c.name;
}

}  // namespace
