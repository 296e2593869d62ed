// A PDF of twelve pages made into a sketchpad from the home through the real
// window: its first page shows the PDF's content under the ink, a later page
// scrolled to with the wheel shows its own, and back on the home the
// sketchpad's tile shows the cover with the PDF's first page.
#include <QtCore/QBuffer>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtGui/QPageSize>
#include <QtGui/QPainter>
#include <QtGui/QPdfWriter>
#include <QtTest/QTest>
#include <algorithm>
#include <functional>

#include "audio/audio_tools_io.h"
#include "home_fixture.h"
#include "kit/escape_stack.h"
#include "main/doc_screens.h"
#include "screens/home/doc_tile.h"
#include "screens/home/tile_grid.h"
#include "screens/sketch/pdf_background.h"
#include "screens/sketch/sketch_page_view.h"
#include "screens/sketch/sketch_preview.h"
#include "screens/sketch/sketch_thumb.h"
#include "screens/sketch/sketchpad_screen.h"

namespace {

constexpr int kPages = 12;

// The left edge of page n's band, as a fraction of the page width.
double bandLeft(int n) { return 0.05 + 0.05 * (n % 5); }

// A4 pages; page n has a black band across its top fifth whose left edge moves with n, and its number.
QByteArray bandedPdf() {
  QByteArray bytes;
  QBuffer out(&bytes);
  out.open(QIODevice::WriteOnly);
  QPdfWriter writer(&out);
  writer.setResolution(72);
  writer.setPageMargins(QMarginsF(0, 0, 0, 0));
  writer.setPageSize(QPageSize(QPageSize::A4));
  QPainter painter(&writer);
  const QSizeF page(595, 842);
  for (int n = 1; n <= kPages; ++n) {
    if (n > 1) writer.newPage();
    painter.fillRect(
        QRectF(page.width() * bandLeft(n), page.height() * 0.1, page.width() * 0.3, page.height() * 0.2),
        Qt::black);
    painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 24));
    painter.drawText(QPointF(60, 500), QStringLiteral("Page %1").arg(n));
  }
  painter.end();
  return bytes;
}

class PdfSketchpadJourneyTest : public HomeTest {
 protected:
  PdfSketchpadJourneyTest() {
    // As the program starts: the cover store first, then the repository.
    SketchThumbStore::bind();
    startRepo();
    doc_screens::install();
  }
  ~PdfSketchpadJourneyTest() override { audio_tools_io::resetFileChooser(); }

  SketchpadScreen* screen() const { return findOn<SketchpadScreen>(topPage()); }
  QPointF onPage(int page, double x, double y) const {
    PageCanvas* c = screen()->pageCanvas(page);
    return c->mapTo(window->widget(), QPointF(x, y) * c->params().pageWidth);
  }
  QColor shownAt(QPointF at) const { return window->widget()->grab().toImage().pixelColor(at.toPoint()); }
  // Renders run on worker threads: frames go by, with real time for the workers, up to 20 s of it.
  bool waitFor(const std::function<bool()>& done) {
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < 20'000) {
      env.pump(16);
      settleTurn();
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    return done();
  }
  bool pageSettled(int page) const {
    PageCanvas* canvas = screen() ? screen()->pageCanvas(page) : nullptr;
    return canvas && canvas->pdfBackground() && canvas->pdfBackground()->settled();
  }
  // The band of page n (0-based) is black, the page beside it white.
  void expectBand(int page) {
    const int n = page + 1;
    const double x = bandLeft(n) + 0.15;
    EXPECT_EQ(shownAt(onPage(page, x, 0.2 * 1.414)), QColor(Qt::black)) << "the band of page " << n;
    EXPECT_EQ(shownAt(onPage(page, bandLeft(n) + 0.45, 0.2 * 1.414)), QColor(Qt::white))
        << "beside the band of page " << n;
    EXPECT_EQ(shownAt(onPage(page, 0.5, 0.75)), QColor(Qt::white)) << "below the band of page " << n;
  }
  DocTile* tileOf(const QString& id) const {
    for (DocTile* tile : findOn<TileGrid>(home())->tiles())
      if (tile->args().preview.summary.id == id) return tile;
    return nullptr;
  }
};

TEST_F(PdfSketchpadJourneyTest, APdfOpenedFromTheHomeShowsItsPagesAndItsTileShowsTheCover) {
  QFile file(dirs.root() + QStringLiteral("/Lecture 4.pdf"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bandedPdf());
  file.close();
  const QString path = file.fileName();
  audio_tools_io::setFileChooser([path](const QString&) { return std::optional<QString>(path); });
  makeShell();

  const QStringList before = value(Repo::docIds());
  click(home()->createButton());
  press("PDF");
  pump(400);
  QString made;
  for (const QString& id : value(Repo::docIds()))
    if (!before.contains(id)) made = id;
  ASSERT_FALSE(made.isEmpty());
  ASSERT_TRUE(screen()) << "the sketchpad opens";
  EXPECT_EQ(value(Repo::sketchPageCount(made)), kPages);

  ASSERT_TRUE(waitFor([&] { return pageSettled(0); })) << "the first page's PDF bitmap arrives";
  pump(100);
  expectBand(0);

  // The wheel down until page 9's top reaches the top of the view.
  constexpr int later = 8;
  SketchPageView* view = screen()->pageView();
  const QPointF middle(view->mapTo(window->widget(), view->rect().center()));
  const auto pageTop = [&] {
    PageCanvas* canvas = screen()->pageCanvas(later);
    return canvas ? canvas->mapTo(window->widget(), QPoint(0, 0)).y() : 1 << 20;
  };
  for (int notch = 0; notch < 600 && pageTop() > 100; ++notch) {
    window->wheel(middle, QPoint(0, -120));
    env.pump(16);
    settleTurn();
  }
  ASSERT_LE(pageTop(), 100);
  ASSERT_TRUE(waitFor([&] { return pageSettled(later); })) << "page " << later + 1;
  pump(300);  // still for 180 ms: a patch replaces nothing at a pixel-exact width, or sharpens the page
  expectBand(later);

  // Zoomed in about the band's left part with Ctrl + wheel: once still, a sharp patch of the visible part
  // at the page's new pixel width.
  const QPointF focus = onPage(later, bandLeft(later + 1) + 0.05, 0.2 * 1.414);
  for (int notch = 0; notch < 80 && screen()->pageCanvas(later)->params().pageWidth <= 1700; ++notch) {
    QTest::keyPress(window->handle(), Qt::Key_Control, Qt::ControlModifier);
    window->wheel(focus, QPoint(0, 120));
    QTest::keyRelease(window->handle(), Qt::Key_Control, Qt::NoModifier);
    env.pump(16);
    settleTurn();
  }
  pump(300);
  PageCanvas* zoomed = screen()->pageCanvas(later);
  ASSERT_TRUE(zoomed && zoomed->pdfBackground());
  const int fullWidth = qRound(zoomed->params().pageWidth * zoomed->devicePixelRatioF());
  ASSERT_GT(zoomed->params().pageWidth, 1600) << "zoomed past the largest bitmap";
  PdfBackground* pdf = zoomed->pdfBackground();
  ASSERT_TRUE(waitFor([&] { return pdf->patchRegion() && pdf->patchRegion()->fullWidth == fullWidth; }));
  EXPECT_TRUE(pdf->patchShown());
  EXPECT_LT(pdf->patchRegion()->width, fullWidth) << "the visible part only";
  pump(100);
  EXPECT_EQ(shownAt(focus), QColor(Qt::black)) << "the band under the pointer, from the patch";

  auto* boundary = findOn<EscapeBoundary>(topPage());
  ASSERT_TRUE(boundary);
  ASSERT_TRUE(EscapeBoundary::leave(boundary));
  pump(700);
  ASSERT_EQ(topPage(), home());
  DocTile* tile = tileOf(made);
  ASSERT_TRUE(tile);
  ASSERT_EQ(tile->sketchPreviews().size(), 1);
  SketchPagePreview* preview = tile->sketchPreviews().first();
  // The cover pass runs once the repository has been ready for 4 s.
  ASSERT_TRUE(waitFor([&] { return preview->cover().has_value(); })) << "the cover is made";
  pump(100);
  const QImage cover = *preview->cover();
  EXPECT_EQ(cover.pixelColor(int(cover.width() * (bandLeft(1) + 0.15)), int(cover.width() * 0.2 * 1.414)),
            QColor(Qt::black))
      << "the cover shows the PDF's first page";
  // The cover fills the tile from the top, centred across.
  const double scale =
      std::max(preview->width() / double(cover.width()), preview->height() / double(cover.height()));
  const double across = cover.width() * scale;
  const QPointF inPreview((preview->width() - across) / 2 + across * (bandLeft(1) + 0.15),
                          across * 0.2 * 1.414);
  EXPECT_LT(shownAt(preview->mapTo(window->widget(), inPreview)).lightness(), 60) << "the tile shows it";
}

}  // namespace
