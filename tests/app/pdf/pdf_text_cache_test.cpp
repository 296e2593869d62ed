// The text of PDF pages extracted from documents made by Qt's PDF writer,
// read once per page.
#include <QtCore/QBuffer>
#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtGui/QPageSize>
#include <QtGui/QPainter>
#include <QtGui/QPdfWriter>

#include "busy_workers.h"
#include "pdf/pdf_js_io.h"
#include "pdf/pdf_text_cache.h"
#include "platform/media_store_io.h"
#include "service_test.h"

namespace {

class PdfTextCacheTest : public ServiceTest {
 protected:
  PdfTextCacheTest() {
    MediaStore::reset();
    PdfTextCache::resetForTests();
  }
  ~PdfTextCacheTest() override { PdfCache::resetForTests(); }

  // The engine reads on a worker thread: this waits up to 10 s of real time for it.
  std::shared_ptr<TaskOutcome<std::optional<QString>>> read(const QString& pdfId, int page) {
    auto outcome = watch(PdfTextCache::load(pdfId, page));
    QElapsedTimer waited;
    waited.start();
    while (!outcome->done && waited.elapsed() < 10'000) {
      advance(0);
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    return outcome;
  }

  // A PDF of two pages, the first with a line of text.
  static QByteArray textPdf() {
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    QPdfWriter writer(&out);
    writer.setResolution(72);
    writer.setPageSize(QPageSize(QPageSize::A4));
    QPainter painter(&writer);
    painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 14));
    painter.drawText(QPointF(60, 80), QStringLiteral("Harbour notes"));
    writer.newPage();
    painter.end();
    return bytes;
  }
};

TEST_F(PdfTextCacheTest, APagesTextIsReadOnceAndMissingPagesGiveNone) {
  auto opened = settle(pdf_js_io::openPdf(textPdf()));
  ASSERT_TRUE(opened->succeeded());
  PdfCache::adopt(QStringLiteral("pdf-1"), *opened->value);

  auto first = read(QStringLiteral("pdf-1"), 1);
  ASSERT_TRUE(first->succeeded());
  ASSERT_TRUE(first->value->has_value());
  EXPECT_TRUE(first->value->value().contains(QStringLiteral("Harbour notes")))
      << first->value->value().toStdString();

  auto blank = read(QStringLiteral("pdf-1"), 2);
  ASSERT_TRUE(blank->succeeded());
  EXPECT_EQ(blank->value->value_or(QStringLiteral("none")).trimmed(), QString());

  // Served from the cache once read, even after the PDF was let go.
  PdfCache::invalidate(QStringLiteral("pdf-1"));
  auto again = settle(PdfTextCache::load(QStringLiteral("pdf-1"), 1));
  ASSERT_TRUE(again->succeeded());
  EXPECT_EQ(*again->value, *first->value);

  for (int page : {0, 3}) {
    auto none = settle(PdfTextCache::load(QStringLiteral("pdf-1"), page));
    ASSERT_TRUE(none->succeeded());
    EXPECT_FALSE(none->value->has_value()) << page;
  }
  auto unknown = settle(PdfTextCache::load(QStringLiteral("no-such-pdf"), 1));
  ASSERT_TRUE(unknown->succeeded());
  EXPECT_FALSE(unknown->value->has_value());
}

// The render cache lets a PDF go (another version of the media arrived) while a page's text is read.
TEST_F(PdfTextCacheTest, APdfLetGoWhileItsTextIsReadStaysOpenUntilTheReadEnds) {
  auto opened = settle(pdf_js_io::openPdf(textPdf()));
  ASSERT_TRUE(opened->succeeded());
  const PdfJsDocPtr doc = *opened->value;
  PdfCache::adopt(QStringLiteral("pdf-1"), doc);

  BusyWorkers busy;  // until the checks are made, so the read is under way, not already done
  auto outcome = watch(PdfTextCache::load(QStringLiteral("pdf-1"), 1));
  ASSERT_FALSE(outcome->done) << "the engine reads on a worker";
  PdfCache::invalidate(QStringLiteral("pdf-1"));
  EXPECT_NE(doc->engine(), nullptr) << "not closed under the worker";
  busy.release();

  QElapsedTimer waited;
  waited.start();
  while (!outcome->done && waited.elapsed() < 10'000) {
    advance(0);
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
  }
  ASSERT_TRUE(outcome->succeeded());
  ASSERT_TRUE(outcome->value->has_value());
  EXPECT_TRUE(outcome->value->value().contains(QStringLiteral("Harbour notes")));
  EXPECT_EQ(doc->engine(), nullptr) << "closed once the read was done";
}

}  // namespace
