// The matches a page of a real sketchpad holds for a query: in its text layer as displayed, in its text
// boxes and in the text of the PDF page behind it (a PDF made by Qt's PDF writer).
#include <QtCore/QBuffer>
#include <QtCore/QCoreApplication>
#include <QtGui/QPageSize>
#include <QtGui/QPainter>
#include <QtGui/QPdfWriter>

#include "pdf/pdf_js_io.h"
#include "pdf/pdf_text_cache.h"
#include "repo_test.h"
#include "screens/sketch/sketch_find.h"
#include "until.h"

namespace {

const QString kPad = QStringLiteral("1700000000000461");
const QString kPdf = QStringLiteral("pdf-find");

class SketchFindPagesTest : public RepoTest {
 protected:
  SketchFindPagesTest() { start(); }
  ~SketchFindPagesTest() override {
    PdfCache::resetForTests();
    Repo::resetForTests();
  }

  static QByteArray harbourPdf() {
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    QPdfWriter writer(&out);
    writer.setResolution(72);
    writer.setPageSize(QPageSize(QPageSize::A4));
    QPainter painter(&writer);
    painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 14));
    painter.drawText(QPointF(60, 80), QStringLiteral("Harbour map"));
    painter.end();
    return bytes;
  }
  static PageSettings withBox(const QString& markup, std::optional<QString> pdfId = std::nullopt) {
    PageTextBox box;
    box.id = QStringLiteral("txt-1");
    box.md = markup;
    return PageSettings{.pdfId = std::move(pdfId), .texts = {box}};
  }
  // The PDF engine reads on a worker thread: this waits up to 10 s of real time for the count.
  int countOf(int page, const PageSettings& settings, const QString& query) {
    auto outcome = watch(sketch_find::pageFindCount(kPad, page, settings, query));
    until([&] { return outcome->done; }, 10'000,
          [] {
            settleTurn();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
          });
    EXPECT_TRUE(outcome->succeeded());
    return outcome->value.value_or(-1);
  }
};

TEST_F(SketchFindPagesTest, APageCountsItsTextLayerTextBoxesAndPdfTextCaseInsensitively) {
  auto opened = settle(pdf_js_io::openPdf(harbourPdf()));
  ASSERT_TRUE(opened->succeeded());
  PdfCache::adopt(kPdf, *opened->value);

  qen::createDoc(kPad, QStringLiteral("sketchpad"), repo::nowMs());
  for (int i = 0; i < 5; ++i) qen::sketchAddPage(kPad, repo::nowMs());
  qen::sketchSetPageText(kPad, 0, QStringLiteral("Harbour notes\n- harbour wall"), repo::nowMs());
  QList<PageSettings> pages(5);
  pages[1] = withBox(QStringLiteral("**Café** crème, harbour"));
  pages[3] = PageSettings{.pdfId = kPdf};
  // A PDF that cannot be opened leaves the page its text box.
  pages[4] = withBox(QStringLiteral("HARBOUR"), QStringLiteral("no-such-pdf"));

  struct Case {
    QString query;
    QList<int> counts;  // per page
  };
  const Case cases[] = {
      {"harbour", {2, 1, 0, 1, 1}},    {"HARBOUR", {2, 1, 0, 1, 1}},
      {"CAFÉ", {0, 1, 0, 0, 0}},       {"cafe", {0, 0, 0, 0, 0}},  // accents are not folded
      {"Café crème", {0, 1, 0, 0, 0}},                             // the box as displayed, without its markup
      {"**Café", {0, 0, 0, 0, 0}},     {"- harbour", {0, 0, 0, 0, 0}},  // the marker shows as a bullet
      {"zzz", {0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query.toStdString());
    QList<int> counts;
    for (int page = 0; page < 5; ++page) counts << countOf(page, pages[page], c.query);
    EXPECT_EQ(counts, c.counts);
  }
}

}  // namespace
