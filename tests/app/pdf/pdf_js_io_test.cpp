// The PDF engine layer on real PDFs: opening, page sizes, whole-page and
// region renders as BMP files, PNG, and the image checks of the export.
#include "pdf/pdf_js_io.h"

#include <QtCore/QBuffer>
#include <QtCore/QCoreApplication>
#include <QtCore/QSemaphore>
#include <QtCore/QtEndian>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPdfWriter>
#include <QtPdf/QPdfDocument>
#include <QtPdf/QPdfDocumentRenderOptions>

#include "base/off_thread.h"
#include "bomb_pdfs.h"
#include "busy_workers.h"
#include "pdf/pdf_intake.h"
#include "pdf/pdf_writer.h"
#include "pdf_maker.h"
#include "platform/media_store_io.h"
#include "service_test.h"
#include "until.h"

namespace {

// Runs the PDF engine layer on PDFs built in memory by pdf_maker and checks the bytes, sizes and
// error texts that come back. Calls that finish on the test's own turns go through settle; page
// draws go through rendered, because their result arrives from a worker thread in real time. A
// document is opened first and shared by pointer, then pages are drawn from it by 1-based number
// and decoded back to pixels. Two tests hold a worker on purpose, and have to let it go again
// before they wait for its result.
class PdfJsIoTest : public ServiceTest {
 protected:
  // A failed open is only recorded here and gives a null pointer, so each caller asserts on the
  // document before using it.
  PdfJsDocPtr open(const QByteArray& bytes) {
    auto opened = settle(pdf_js_io::openPdf(bytes));
    EXPECT_TRUE(opened->succeeded());
    return opened->value.value_or(PdfJsDocPtr());
  }
  static QImage decode(const QByteArray& bytes) { return QImage::fromData(bytes); }
  // A render: the engine draws on a worker thread, so this waits (up to 10 s of real time) for it.
  template <typename T>
  std::shared_ptr<TaskOutcome<T>> rendered(QCoro::Task<T>&& task) {
    auto outcome = watch(std::move(task));
    EXPECT_TRUE(until([&] { return outcome->done; }, 10'000,
                      [this] {
                        // The test clock stands still while real time passes: advance(0) runs the
                        // timers already due and eventsTurn lets the worker's result reach this
                        // thread.
                        advance(0);
                        eventsTurn();
                      }))
        << "the render finished";
    return outcome;
  }
  // Reads without a bounds check, so the size of the bytes has to be asserted first.
  static quint32 le32(const QByteArray& bytes, int at) {
    return qFromLittleEndian<quint32>(bytes.constData() + at);
  }
};

TEST_F(PdfJsIoTest, APdfOpensWithItsPagesAndAspectsAndOtherBytesFail) {
  const QByteArray pdf = pdf_maker::makePdf({{595, 842}, {842, 595}});
  const PdfJsDocPtr doc = open(pdf);
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->pageCount(), 2);
  EXPECT_NEAR(doc->pageSize(1).width(), 595, 1);
  // The aspect is height over width: 842 / 595 is about 1.415 for the upright page and 595 / 842
  // about 0.707 for the one on its side.
  EXPECT_NEAR(*settle(pdf_js_io::pdfPageAspect(doc, 1))->value, 842.0 / 595, 0.01);
  EXPECT_NEAR(*settle(pdf_js_io::pdfPageAspect(doc, 2))->value, 595.0 / 842, 0.01);
  EXPECT_TRUE(doc->pageSize(3).isEmpty()) << "no page 3";
  EXPECT_EQ(pdf_js_io::_pageAspect(*doc, 3, 1.5), 1.5) << "a page not loaded takes the fallback";

  for (const QByteArray& junk :
       {QByteArray(), QByteArray("%PDF-1.4 truncated"), QByteArray("hello, world")}) {
    auto failed = settle(pdf_js_io::openPdf(junk));
    EXPECT_TRUE(failed->failed()) << junk.constData();
  }
}

TEST_F(PdfJsIoTest, TheBmpHeaderDescribesTopDownBgraPixelsAndLargeCopiesComeOutWhole) {
  const QByteArray pixels(
      "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f\x10\x11\x12\x13\x14\x15\x16\x17\x18", 24);
  const QByteArray bmp = pdf_js_io::_bmpFromBgra(pixels, 2, 3);
  ASSERT_EQ(bmp.size(), 54 + 24);
  EXPECT_EQ(bmp.left(2), "BM");
  EXPECT_EQ(le32(bmp, 2), 78u);
  EXPECT_EQ(le32(bmp, 10), 54u);
  EXPECT_EQ(le32(bmp, 14), 40u);
  EXPECT_EQ(qint32(le32(bmp, 18)), 2);
  EXPECT_EQ(qint32(le32(bmp, 22)), -3) << "rows run top to bottom";
  EXPECT_EQ(qFromLittleEndian<quint16>(bmp.constData() + 28), 32);
  EXPECT_EQ(le32(bmp, 30), 0u);
  EXPECT_EQ(le32(bmp, 34), 24u);
  EXPECT_EQ(le32(bmp, 38), 2835u);
  EXPECT_EQ(bmp.mid(54), pixels);

  // A large copy: every byte lands in its place.
  QByteArray big(1200 * 700 * 4, Qt::Uninitialized);
  for (int i = 0; i < big.size(); ++i) big[i] = char(i * 31 + i / 4096);
  EXPECT_TRUE(pdf_js_io::_bmpFromBgra(big, 1200, 700).mid(54) == big);
}

TEST_F(PdfJsIoTest, PagesAndRegionsRenderOnWhiteAndARegionIsThatPartOfTheWholePage) {
  const PdfJsDocPtr doc = open(pdf_maker::makePdf({{200, 300}}));
  ASSERT_TRUE(doc);
  const QByteArray whole =
      rendered(pdf_js_io::_renderPdfPageBmp(doc, 1, std::nullopt, 120))->value.value_or(QByteArray());
  const QImage page = decode(whole).convertToFormat(QImage::Format_ARGB32);
  // Only the width is asked for; the height follows the page: 120 x 300 / 200 = 180.
  ASSERT_EQ(page.size(), QSize(120, 180));
  EXPECT_EQ(QColor(page.pixel(2, 2)), QColor(Qt::white)) << "an opaque white background";
  // At 120 pixels across the square spans x 12 to 48, so x = 30 falls inside it and x = 60 to its
  // right.
  EXPECT_EQ(QColor(page.pixel(30, 40)), QColor(Qt::black)) << "the square at 10 % to 40 % across";
  EXPECT_EQ(QColor(page.pixel(60, 40)), QColor(Qt::white));

  // The size of the full page in pixels comes first, then left, top, width and height of the part.
  // This part spans x 20 to 59 and so crosses the square's edge at 48, which makes a shifted
  // region visible.
  const PdfPixelRegion region{120, 180, 20, 30, 40, 20};
  EXPECT_EQ(region.key(), "120x180:20,30,40x20");
  const QImage part =
      decode(rendered(pdf_js_io::_renderPdfPageRegionBmp(doc, 1, region))->value.value_or(QByteArray()))
          .convertToFormat(QImage::Format_ARGB32);
  ASSERT_EQ(part.size(), QSize(40, 20));
  int differing = 0;
  // Pixel (0, 0) of the part is (20, 30) of the page. Grey levels may differ by up to 8 of 255, as
  // the two are separate draws.
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 40; ++x)
      if (qAbs(qGray(part.pixel(x, y)) - qGray(page.pixel(20 + x, 30 + y))) > 8) ++differing;
  EXPECT_EQ(differing, 0);

  const QImage png = decode(rendered(pdf_js_io::renderPdfPagePng(doc, 1, 100))->value.value_or(QByteArray()));
  EXPECT_EQ(png.size(), QSize(100, 150));
  auto missing = rendered(pdf_js_io::_renderPdfPageBmp(doc, 2, std::nullopt, 100));
  ASSERT_TRUE(missing->failed());
  EXPECT_EQ(errorText(missing->error), "pdfium could not render page 2");
}

// A page of anti-aliased text, a translucent disc and a line, rendered at widths whose rows end part
// way through the bitmap's runs: every pixel is the engine's drawing laid on white as a painter lays it.
TEST_F(PdfJsIoTest, APageRenderIsTheEnginesDrawingLaidOnWhiteToTheLastPixelOfEveryRow) {
  QByteArray pdf;
  {
    QBuffer out(&pdf);
    out.open(QIODevice::WriteOnly);
    QPdfWriter writer(&out);
    writer.setResolution(72);
    writer.setPageSize(QPageSize(QSizeF(200, 150), QPageSize::Point));
    writer.setPageMargins(QMarginsF());
    QPainter painter(&writer);
    painter.setFont(QFont(QStringLiteral("DejaVu Serif"), 11));
    for (int line = 0; line < 8; ++line)
      painter.drawText(QPointF(6, 16 + line * 15),
                       QStringLiteral("Half-drawn edges of glyphs, line %1").arg(line));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x20, 0x60, 0xC0, 0x70));
    painter.drawEllipse(QRectF(90, 40, 90, 90));
    painter.setPen(QPen(QColor(0xC0, 0x30, 0x20), 0.7));
    painter.drawLine(QPointF(3, 140), QPointF(197, 97));
  }
  const PdfJsDocPtr doc = open(pdf);
  ASSERT_TRUE(doc);
  for (const int width : {16, 173, 415}) {
    const QImage page =
        decode(
            rendered(pdf_js_io::_renderPdfPageBmp(doc, 1, std::nullopt, width))->value.value_or(QByteArray()))
            .convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(page.isNull()) << width;
    QPdfDocumentRenderOptions options;
    options.setRenderFlags(QPdfDocumentRenderOptions::RenderFlag::Annotations);
    const QImage drawn = doc->engine()->render(0, page.size(), options);
    QImage expected(page.size(), QImage::Format_RGB32);
    expected.fill(Qt::white);
    QPainter painter(&expected);
    painter.drawImage(0, 0, drawn);
    painter.end();
    int partly = 0, off = 0;
    for (int y = 0; y < page.height(); ++y)
      for (int x = 0; x < page.width(); ++x) {
        const int alpha = qAlpha(drawn.pixel(x, y));
        partly += alpha > 0 && alpha < 255;
        const QRgb a = page.pixel(x, y), b = expected.pixel(x, y);
        if (std::abs(qRed(a) - qRed(b)) > 1 || std::abs(qGreen(a) - qGreen(b)) > 1 ||
            std::abs(qBlue(a) - qBlue(b)) > 1)
          ++off;
      }
    EXPECT_EQ(off, 0) << "pixels unlike the painter's at width " << width;
    EXPECT_GT(partly, width) << "the page has pixels partly drawn at width " << width;
  }
}

// Two pages of 200 x 300 points, each a 400 x 600 JPEG over the whole page (black top left quarter, red
// bottom right quarter, white elsewhere); the second has a small grey square drawn over its image too.
QByteArray scannedPages() {
  QImage sheet(400, 600, QImage::Format_RGB32);
  sheet.fill(Qt::white);
  QPainter painter(&sheet);
  painter.fillRect(QRect(0, 0, 200, 300), Qt::black);
  painter.fillRect(QRect(200, 300, 200, 300), Qt::red);
  painter.end();
  QByteArray jpeg;
  QBuffer out(&jpeg);
  out.open(QIODevice::WriteOnly);
  sheet.save(&out, "JPEG", 95);
  PdfWriter writer;
  writer.addPage(200, 300).image(jpeg, QRectF(0, 0, 200, 300));
  PdfCanvas& marked = writer.addPage(200, 300);
  marked.image(jpeg, QRectF(0, 0, 200, 300));
  marked.fillColor(0.5, 0.5, 0.5);
  marked.rect(0, 0, 10, 10);
  marked.fill();
  return writer.save();
}

TEST_F(PdfJsIoTest, AScannedPageIsItsJpegDecodedAtTheSizeAskedWithTheEnginesPixels) {
  const PdfJsDocPtr doc = open(scannedPages());
  ASSERT_TRUE(doc);
  ASSERT_TRUE(doc->scanJpeg(1).has_value()) << "one JPEG over the page and nothing else";
  EXPECT_TRUE(doc->scanJpeg(1)->startsWith("\xFF\xD8"));
  EXPECT_FALSE(doc->scanJpeg(2).has_value()) << "something drawn over the image";
  const auto bitmap = [&](int number, int width) {
    return rendered(pdf_js_io::_renderPdfPageBmp(doc, number, std::nullopt, width))
        ->value.value_or(QByteArray());
  };
  const auto page = [&](int number, int width) {
    return decode(bitmap(number, width)).convertToFormat(QImage::Format_ARGB32);
  };
  // A quarter of the image's pixels across, decoded to that exactly; 130 and 210 pixels, filtered from a
  // half and from the whole.
  for (const int width : {100, 130, 210}) {
    const int height = width * 3 / 2;
    const QByteArray bmp = bitmap(1, width);
    ASSERT_EQ(bmp.size(), pdf_js_io::kBmpHeaderSize + width * height * 4) << width;
    int seeThrough = 0;
    for (qsizetype at = pdf_js_io::kBmpHeaderSize + 3; at < bmp.size(); at += 4)
      seeThrough += uchar(bmp[at]) != 0xFF;
    EXPECT_EQ(seeThrough, 0) << "every pixel written, opaque, at width " << width;
    const QImage scan = page(1, width), drawn = page(2, width);
    ASSERT_EQ(scan.size(), QSize(width, height));
    ASSERT_EQ(drawn.size(), QSize(width, height));
    EXPECT_LT(qGray(scan.pixel(width / 4, height / 4)), 40) << "the black quarter at width " << width;
    EXPECT_GT(qGray(scan.pixel(width * 3 / 4, height / 4)), 215) << "white at width " << width;
    const QColor red(scan.pixel(width * 3 / 4, height * 3 / 4));
    EXPECT_TRUE(red.red() > 200 && red.green() < 60 && red.blue() < 60)
        << "the red quarter at width " << width;
    // The engine's drawing of the same image, away from the second page's square: the same pixels but
    // at the edges of the quarters, where the two scale the image a little differently.
    int differing = 0;
    for (int y = height / 10; y < height; ++y)
      for (int x = width / 10; x < width; ++x) {
        const QRgb a = scan.pixel(x, y), b = drawn.pixel(x, y);
        if (qAbs(qRed(a) - qRed(b)) + qAbs(qGreen(a) - qGreen(b)) + qAbs(qBlue(a) - qBlue(b)) > 48)
          ++differing;
      }
    EXPECT_LT(differing, 2 * height) << "at most two columns' worth along the edges at width " << width;
  }
  const QImage scan = page(1, 100);

  const PdfPixelRegion region{100, 150, 40, 20, 30, 40};
  const QImage part =
      decode(rendered(pdf_js_io::_renderPdfPageRegionBmp(doc, 1, region))->value.value_or(QByteArray()))
          .convertToFormat(QImage::Format_ARGB32);
  ASSERT_EQ(part.size(), QSize(30, 40));
  int apart = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 30; ++x)
      if (qAbs(qGray(part.pixel(x, y)) - qGray(scan.pixel(40 + x, 20 + y))) > 8) ++apart;
  EXPECT_EQ(apart, 0) << "a region is that part of the whole page";
}

// A sharp patch at a high zoom: the whole page at that size would take gigabytes, the region a few kilobytes.
TEST_F(PdfJsIoTest, ARegionOfAPageFarLargerThanMemoryRendersOnlyItsPixels) {
  const PdfJsDocPtr doc = open(pdf_maker::makePdf({{200, 300}}));
  // The region starts at x = 15,980, so the edge at 16,000 falls at its column 20. Columns 18 and
  // 21 are checked, leaving out 19 and 20, where the edge may be blended.
  ASSERT_TRUE(doc);
  // 40 000 x 60 000 pixels in full (9.6 GB); the square's right edge lies at 40 %, x = 16 000.
  const PdfPixelRegion region{40000, 60000, 15980, 9000, 40, 20};
  auto drawn = rendered(pdf_js_io::_renderPdfPageRegionBmp(doc, 1, region));
  ASSERT_TRUE(drawn->succeeded());
  const QImage part = decode(drawn->value.value_or(QByteArray())).convertToFormat(QImage::Format_ARGB32);
  ASSERT_EQ(part.size(), QSize(40, 20));
  for (int y : {0, 19}) {
    EXPECT_EQ(QColor(part.pixel(1, y)), QColor(Qt::black)) << "inside the square, row " << y;
    EXPECT_EQ(QColor(part.pixel(18, y)), QColor(Qt::black)) << "just left of its edge, row " << y;
    EXPECT_EQ(QColor(part.pixel(21, y)), QColor(Qt::white)) << "just right of its edge, row " << y;
    EXPECT_EQ(QColor(part.pixel(38, y)), QColor(Qt::white)) << "beyond it, row " << y;
  }
}

// A worker that reads a document keeps it open: a close asked for meanwhile waits for the read.
TEST_F(PdfJsIoTest, ADocumentClosedWhileAWorkerReadsItsTextClosesOnceTheReadIsDone) {
  const PdfJsDocPtr doc = open(pdf_maker::makePdf({{200, 300}, {200, 300}}));
  ASSERT_TRUE(doc);
  // until the checks are made, so the read is under way, not already done
  BusyWorkers busy(pdf_js_io::_textWorker());
  auto reading = watch(pdf_js_io::pdfPageTextContent(doc, 1));
  // The reader is counted while the worker is still held, so the count is taken before the read
  // itself runs; that is what makes the close below wait.
  EXPECT_EQ(doc->readers(), 1);
  doc->close();
  EXPECT_NE(doc->engine(), nullptr) << "still open under the worker";
  // Has to come before the wait, or the read could not finish within the 10 s.
  busy.release();
  until([&] { return reading->done; }, 10'000,
        [this] {
          advance(0);
          eventsTurn();
        });
  ASSERT_TRUE(reading->succeeded());
  EXPECT_TRUE(*reading->value);
  EXPECT_EQ(doc->readers(), 0);
  EXPECT_EQ(doc->engine(), nullptr) << "closed after the read";
  // The document object outlives its engine and then answers with no pages.
  EXPECT_EQ(doc->pageCount(), 0);

  // Without a reader a close is immediate.
  const PdfJsDocPtr other = open(pdf_maker::makePdf({{100, 100}}));
  ASSERT_TRUE(other);
  other->close();
  EXPECT_EQ(other->engine(), nullptr);
}

TEST_F(PdfJsIoTest, AStoredPdfOpensFromTheMediaStoreAndAMissingOneIsNone) {
  ASSERT_TRUE(settle(MediaStore::put("pdf-1", pdf_maker::makePdf({{100, 100}, {100, 200}, {100, 300}})))
                  ->succeeded());
  const PdfJsDocPtr stored = *settle(pdf_js_io::_openStoredPdf("pdf-1"))->value;
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->pageCount(), 3);
  // A missing PDF is a success holding a null pointer, not a failed task.
  EXPECT_FALSE(*settle(pdf_js_io::_openStoredPdf("pdf-2"))->value);
}

TEST_F(PdfJsIoTest, ImageChecksOfTheExportTable) {
  const QByteArray png("\x89PNG\r\n\x1a\n....", 12);
  const QByteArray jpeg("\xFF\xD8\xFF\xE0....", 8);
  EXPECT_TRUE(pdf_js_io::_isPngOrJpeg(png));
  EXPECT_TRUE(pdf_js_io::_isPngOrJpeg(jpeg));
  EXPECT_FALSE(pdf_js_io::_isPngOrJpeg("\x89PN"));
  EXPECT_FALSE(pdf_js_io::_isPngOrJpeg("GIF89a"));
  EXPECT_TRUE(pdf_js_io::_isBmp("BM!"));
  EXPECT_FALSE(pdf_js_io::_isBmp("BM"));

  struct Case {
    const char* why;
    QByteArray bytes;
    QList<double> crop;
    bool kept;
  };
  const Case cases[] = {
      {"no crop", png, {}, true},
      {"all insets 0", jpeg, {0, 0, 0, 0}, true},
      {"an inset to crop", png, {0, 0.1, 0, 0}, false},
      {"an inset that is no number", png, {0, qQNaN(), 0, 0}, false},
      {"three values are no crop", png, {0.2, 0.2, 0.2}, true},
      {"not an image", QByteArray("GIF89a.."), {}, false},
  };
  for (const Case& c : cases) {
    const std::optional<QByteArray> out = *settle(pdf_js_io::cropImageBytes(c.bytes, c.crop))->value;
    EXPECT_EQ(out.has_value(), c.kept) << c.why;
    if (out) {
      EXPECT_EQ(*out, c.bytes) << c.why;
    }
  }

  EXPECT_EQ(*settle(pdf_js_io::_asPng(png))->value, png) << "other bytes pass unchanged";
  EXPECT_EQ(*settle(pdf_js_io::_asPng(std::nullopt))->value, std::nullopt);
  QByteArray pixels(4 * 4 * 4, char(0x80));
  const QByteArray bmp = pdf_js_io::_bmpFromBgra(pixels, 4, 4);
  const std::optional<QByteArray> converted = *settle(pdf_js_io::_asPng(bmp))->value;
  ASSERT_TRUE(converted);
  EXPECT_TRUE(converted->startsWith("\x89PNG"));
  EXPECT_EQ(decode(*converted).size(), QSize(4, 4));
}

// What a user is told about a PDF the program does not open: the reason, never the engine's "no error".
// A stored PDF opens to its first page before its later pages' streams are measured: page 2's bomb is
// found when page 2 is drawn or read, and from then on no page is drawn. The same bytes given to be
// stored are refused before they are.
TEST_F(PdfJsIoTest, AStoredPdfWhoseSecondPageIsABombShowsItsFirstPageAndDrawsNoMore) {
  const QByteArray bytes = bomb_pdfs::twoPagesWithABomb(bomb_pdfs::BombAt::secondPage);
  auto given = settle(pdf_js_io::openPdf(bytes));
  ASSERT_TRUE(given->failed());
  EXPECT_EQ(pdf_js_io::refusalReason(given->error).value_or(QString()),
            QString::fromStdString(pdf_intake::reason(pdf_intake::Problem::expandsTooFar)));

  ASSERT_TRUE(settle(MediaStore::put("pdf-bomb", bytes))->succeeded());
  const PdfJsDocPtr doc = settle(pdf_js_io::_openStoredPdf("pdf-bomb"))->value.value_or(PdfJsDocPtr());
  ASSERT_TRUE(doc);
  ASSERT_EQ(doc->pageCount(), 2);
  const QImage first =
      decode(rendered(pdf_js_io::_renderPdfPageBmp(doc, 1, std::nullopt, 612))->value.value_or(QByteArray()));
  ASSERT_EQ(first.size(), QSize(612, 792));
  EXPECT_EQ(QColor(first.pixel(200, 140)), QColor(Qt::black)) << "page 1's square";

  const PdfPageTextPtr text =
      rendered(pdf_js_io::pdfPageTextContent(doc, 2))->value.value_or(PdfPageTextPtr());
  ASSERT_TRUE(text);
  EXPECT_TRUE(text->text().isEmpty());
  EXPECT_TRUE(rendered(pdf_js_io::_renderPdfPageBmp(doc, 2, std::nullopt, 100))->failed());
  EXPECT_TRUE(rendered(pdf_js_io::_renderPdfPageBmp(doc, 1, std::nullopt, 100))->failed())
      << "no page drawn once the file is found a bomb";
}

// What a user is told about a PDF the program does not open: the reason, never the engine's "no error".
TEST_F(PdfJsIoTest, APdfRefusedOrBrokenFailsSayingWhatIsWrong) {
  pdf_maker::RawPdf cycle;
  const int catalog = cycle.reserve();
  const int tree = cycle.reserve();
  cycle.set(catalog, "<< /Type /Catalog /Pages 2 0 R >>");
  // The tree names itself as its own child. The literal 2 0 R relies on the tree being the second
  // object reserved.
  cycle.set(tree, "<< /Type /Pages /Kids [2 0 R] /Count 1 >>");
  const QByteArray letter = pdf_maker::makePdf({{612, 792}});
  // Each text is a part of the expected reason, not the whole of it.
  const std::pair<QByteArray, const char*> cases[] = {
      {pdf_maker::rawPdf(QList<QSizeF>(pdf_intake::kMaxPages + 1, QSizeF(612, 792))), "too many pages"},
      {pdf_maker::rawPdf({{20000, 792}}), "a page is too large"},
      {cycle.bytes(catalog), "its page tree is damaged"},
      {QByteArray("%PDF-1.4 truncated"), "the file is damaged"},
      {QByteArray("hello, world"), "not a PDF"},
      {letter.left(letter.size() / 3), "damaged"},  // cut short
  };
  for (const auto& [bytes, words] : cases) {
    auto failed = settle(pdf_js_io::openPdf(bytes));
    ASSERT_TRUE(failed->failed()) << words;
    const std::optional<QString> reason = pdf_js_io::refusalReason(failed->error);
    ASSERT_TRUE(reason) << errorText(failed->error);
    EXPECT_TRUE(reason->contains(QLatin1String(words))) << reason->toStdString();
    EXPECT_EQ(errorText(failed->error), "PDF could not be opened: " + reason->toStdString());
    EXPECT_FALSE(reason->contains(QLatin1String("no error")));
  }
  // Errors other than a refused PDF give no reason, so a caller can tell the two apart.
  EXPECT_FALSE(pdf_js_io::refusalReason(std::make_exception_ptr(std::runtime_error("disk full"))));
}

// A page 1 pt wide and 14,400 pt tall opens; its renders keep to the pixel bound at the page's aspect.
TEST_F(PdfJsIoTest, AVeryTallNarrowPageRendersWithinThePixelBound) {
  const PdfJsDocPtr doc = open(pdf_maker::rawPdf({{1, 14400}}));
  ASSERT_TRUE(doc);
  // At 1600 wide the page would be 23,040,000 pixels tall. Within the bound of 4096 x 4096 the
  // width comes to about 34, and the 5 % leaves room for rounding so small a width to whole
  // pixels.
  const auto withinBound = [](const QImage& image) {
    EXPECT_FALSE(image.isNull());
    EXPECT_LE(qint64(image.width()) * image.height(), pdf_js_io::kMaxRenderPixels);
    EXPECT_NEAR(double(image.height()) / image.width(), 14400, 14400 * 0.05) << image.width();
  };
  withinBound(decode(
      rendered(pdf_js_io::_renderPdfPageBmp(doc, 1, std::nullopt, 1600))->value.value_or(QByteArray())));
  withinBound(decode(rendered(pdf_js_io::renderPdfPagePng(doc, 1, 1600))->value.value_or(QByteArray())));

  // A region of more pixels than the bound is not drawn.
  auto region =
      rendered(pdf_js_io::_renderPdfPageRegionBmp(doc, 1, PdfPixelRegion{5000, 5000, 0, 0, 5000, 5000}));
  // 5000 x 5000 is 25,000,000 pixels against a bound of 16,777,216. A whole page is scaled down to
  // fit, a region fails.
  EXPECT_TRUE(region->failed());
}

TEST_F(PdfJsIoTest, WholePageRenderSizesKeepTheAspectWithinThePixelBound) {
  struct Case {
    int width;
    double aspect;
    QSize expected;
  };
  // For the A4 page 1600 x 842 / 595 gives 2264. At 8192 square the area is four times too large,
  // so each side shrinks by the square root of 4.
  const Case cases[] = {
      {1600, 842.0 / 595, QSize(1600, 2264)},  // an A4 page: unchanged
      {4096, 1, QSize(4096, 4096)},            // exactly the bound
      {8192, 1, QSize(4096, 4096)},            // four times the bound: half each way
      {1600, 0, QSize(1600, 1600)},            // no aspect known: square
  };
  for (const Case& c : cases)
    EXPECT_EQ(pdf_js_io::_boundedRenderSize(c.width, c.aspect), c.expected) << c.width;
  // With 1e12 the height would be 1.6e15, beyond an int, and with 1e-12 it would round to 0; both
  // sides still have to be at least 1 and the area within the bound.
  for (const double aspect : {14400.0, 1.0 / 14400, 1e12, 1e-12}) {
    const QSize size = pdf_js_io::_boundedRenderSize(1600, aspect);
    EXPECT_GE(size.width(), 1);
    EXPECT_GE(size.height(), 1);
    EXPECT_LE(qint64(size.width()) * size.height(), pdf_js_io::kMaxRenderPixels) << aspect;
  }
}

// The open runs on a worker under a time limit: held past it, the open fails at once saying so; the
// worker's late document is dropped, and the next open goes ahead.
TEST_F(PdfJsIoTest, AnOpenPastItsTimeLimitFailsSayingItTookTooLong) {
  // It starts with no permits, so the hook blocks the worker until release(). The local pointer
  // keeps the semaphore alive once the hook's copy is gone.
  auto gate = std::make_shared<QSemaphore>();
  pdf_js_io::_beforeOpenCheck = [gate] { gate->acquire(); };
  auto opening = watch(pdf_js_io::openPdf(pdf_maker::makePdf({{612, 792}})));
  // Delivers events without moving the clock, so only the two advances below decide whether the
  // limit is reached.
  const auto turns = [&] {
    for (int turn = 0; turn < 50 && !opening->done; ++turn) QCoreApplication::processEvents();
  };
  clock.advance(pdf_js_io::kOpenTimeLimitMs - 1);
  turns();
  EXPECT_FALSE(opening->done) << "within the limit it waits";
  clock.advance(1);
  turns();
  ASSERT_TRUE(opening->failed());
  EXPECT_EQ(pdf_js_io::refusalReason(opening->error), QStringLiteral("it took too long to open"));

  // The hook goes first: the single permit released next is used up by the held worker, and a
  // later open would block on the semaphore again.
  pdf_js_io::_beforeOpenCheck = nullptr;
  gate->release();
  // Waits until the late worker has ended, so that it does not run on into the next open.
  off_thread::intakePool().waitForDone();
  const PdfJsDocPtr next = open(pdf_maker::makePdf({{612, 792}}));
  ASSERT_TRUE(next);
  EXPECT_EQ(next->pageCount(), 1);
}

}  // namespace
