// The text of PDF pages extracted from documents made by Qt's PDF writer,
// read once per page.
#include <QtCore/QBuffer>
#include <QtCore/QCoreApplication>
#include <QtGui/QPageSize>
#include <QtGui/QPainter>
#include <QtGui/QPdfWriter>
#include <functional>
#include <vector>

#include "busy_workers.h"
#include "pdf/pdf_js_io.h"
#include "pdf/pdf_text_cache.h"
#include "platform/media_store_io.h"
#include "service_test.h"
#include "until.h"

namespace {

class PdfTextCacheTest : public ServiceTest {
 protected:
  PdfTextCacheTest() {
    MediaStore::reset();
    PdfTextCache::resetForTests();
  }
  ~PdfTextCacheTest() override { PdfCache::resetForTests(); }

  // The engine reads on a worker thread: this waits for it.
  std::shared_ptr<TaskOutcome<PdfPageTextPtr>> read(const QString& pdfId, int page) {
    auto outcome = watch(PdfTextCache::load(pdfId, page));
    waitFor([&] { return outcome->done; });
    return outcome;
  }

  // Runs the clock's due timers and the event loop, waiting for events, until done() holds; it gives up
  // after 10 s of real time, a guard against a hang only.
  void waitFor(const std::function<bool()>& done) {
    until(done, 10'000, [this] {
      advance(0);
      eventsTurn();
    });
  }

  // A PDF of two pages (or more), the first with a line of text.
  static QByteArray textPdf(int pages = 2) {
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    QPdfWriter writer(&out);
    writer.setResolution(72);
    writer.setPageSize(QPageSize(QPageSize::A4));
    QPainter painter(&writer);
    painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 14));
    painter.drawText(QPointF(60, 80), QStringLiteral("Harbour notes"));
    for (int page = 1; page < pages; ++page) writer.newPage();
    painter.end();
    return bytes;
  }
};

TEST_F(PdfTextCacheTest, APagesTextIsReadOnceAndMissingPagesGiveNone) {
  auto opened = settle(pdf_js_io::openPdf(textPdf()));
  ASSERT_TRUE(opened->succeeded());
  PdfCache::adopt(QStringLiteral("pdf-1"), *opened->value);

  // Two readers of a page while it is read get the one text.
  auto other = watch(PdfTextCache::load(QStringLiteral("pdf-1"), 1));
  auto first = read(QStringLiteral("pdf-1"), 1);
  ASSERT_TRUE(first->succeeded());
  ASSERT_TRUE(*first->value);
  const PdfPageText& text = **first->value;
  EXPECT_TRUE(text.text().contains(QStringLiteral("Harbour notes"))) << text.text().toStdString();
  EXPECT_FALSE(text.lines().empty()) << "the characters have their boxes";
  ASSERT_TRUE(other->done);
  EXPECT_EQ(other->value->get(), first->value->get());

  auto blank = read(QStringLiteral("pdf-1"), 2);
  ASSERT_TRUE(blank->succeeded());
  ASSERT_TRUE(*blank->value);
  EXPECT_EQ((*blank->value)->text().trimmed(), QString());
  EXPECT_TRUE((*blank->value)->lines().empty());

  // Served from the cache once read, even after the PDF was let go.
  PdfCache::invalidate(QStringLiteral("pdf-1"));
  auto again = settle(PdfTextCache::load(QStringLiteral("pdf-1"), 1));
  ASSERT_TRUE(again->succeeded());
  EXPECT_EQ(again->value->get(), first->value->get());

  for (int page : {0, 3}) {
    auto none = settle(PdfTextCache::load(QStringLiteral("pdf-1"), page));
    ASSERT_TRUE(none->succeeded());
    EXPECT_FALSE(*none->value) << page;
  }
}

// A PDF not in the media store has no text; once it arrives, the next read finds it.
TEST_F(PdfTextCacheTest, APdfMissingAtFirstIsReadOnceItArrives) {
  auto unknown = settle(PdfTextCache::load(QStringLiteral("pdf-2"), 1));
  ASSERT_TRUE(unknown->succeeded());
  EXPECT_FALSE(*unknown->value);

  auto opened = settle(pdf_js_io::openPdf(textPdf()));
  ASSERT_TRUE(opened->succeeded());
  PdfCache::adopt(QStringLiteral("pdf-2"), *opened->value);
  auto found = read(QStringLiteral("pdf-2"), 1);
  ASSERT_TRUE(found->succeeded());
  ASSERT_TRUE(*found->value) << "the failed read was not kept";
  EXPECT_TRUE((*found->value)->text().contains(QStringLiteral("Harbour notes")));
}

// The render cache lets a PDF go (another version of the media arrived) while a page's text is read.
TEST_F(PdfTextCacheTest, APdfLetGoWhileItsTextIsReadStaysOpenUntilTheReadEnds) {
  auto opened = settle(pdf_js_io::openPdf(textPdf()));
  ASSERT_TRUE(opened->succeeded());
  const PdfJsDocPtr doc = *opened->value;
  PdfCache::adopt(QStringLiteral("pdf-1"), doc);

  // until the checks are made, so the read is under way, not already done
  BusyWorkers busy(pdf_js_io::_textWorker());
  auto outcome = watch(PdfTextCache::load(QStringLiteral("pdf-1"), 1));
  ASSERT_FALSE(outcome->done) << "the engine reads on a worker";
  PdfCache::invalidate(QStringLiteral("pdf-1"));
  EXPECT_NE(doc->engine(), nullptr) << "not closed under the worker";
  busy.release();
  waitFor([&] { return outcome->done; });
  ASSERT_TRUE(outcome->succeeded());
  ASSERT_TRUE(*outcome->value);
  EXPECT_TRUE((*outcome->value)->text().contains(QStringLiteral("Harbour notes")));
  EXPECT_EQ(doc->engine(), nullptr) << "closed once the read was done";
}

// Pages that wait for the text worker are read newest first: after a quick scroll the page in view comes
// before those scrolled past.
TEST_F(PdfTextCacheTest, PagesWaitingForTheTextWorkerAreReadNewestFirst) {
  auto opened = settle(pdf_js_io::openPdf(textPdf(3)));
  ASSERT_TRUE(opened->succeeded());
  PdfCache::adopt(QStringLiteral("pdf-1"), *opened->value);
  // A read just done leaves the worker idle, as after any earlier test: it is held all the same.
  auto earlier = read(QStringLiteral("pdf-1"), 3);
  ASSERT_TRUE(earlier->succeeded());

  BusyWorkers busy(pdf_js_io::_textWorker());
  std::vector<int> order;
  const auto track = [](int page, std::vector<int>& readOrder) -> QCoro::Task<> {
    QCoro::Task<PdfPageTextPtr> loading = PdfTextCache::load(QStringLiteral("pdf-1"), page);
    PdfPageTextPtr text = co_await std::move(loading);
    if (text) readOrder.push_back(page);
  };
  auto older = watch(track(1, order));
  auto newer = watch(track(2, order));
  for (int turn = 0; turn < 20; ++turn) {
    advance(0);
    QCoreApplication::processEvents();
  }
  EXPECT_TRUE(order.empty()) << "both reads wait for the held worker";
  busy.release();
  waitFor([&] { return order.size() == 2; });
  EXPECT_EQ(order, (std::vector<int>{2, 1}));
  EXPECT_TRUE(older->succeeded() && newer->succeeded());
}

}  // namespace
