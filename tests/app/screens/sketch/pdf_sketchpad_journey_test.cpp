// A PDF of twelve pages made into a sketchpad from the home through the real
// window: its first page shows the PDF's content under the ink, a later page
// scrolled to with the wheel shows its own, and back on the home the
// sketchpad's tile shows the cover with the PDF's first page, and a synced
// sketchpad whose PDF the program refuses shows that on its cover. Pages of a PDF
// imported into a new sketchpad, written on, exported as an editable PDF and
// restored from that file after the repository is read again from disk. A
// PDF of 300 pages opened from the home, read at page 150 where a sentence of
// its text is selected and copied, written on at page 2 with ink and the
// sentence pasted into a text box, exported and read by poppler's tools, and
// its editable copy restored after a reopen. The same PDF named on the host
// program's command line opens as a sketchpad, and is kept on the home when
// the user saves it on leaving.
#include <QtCore/QBuffer>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QPageSize>
#include <QtGui/QPainter>
#include <QtGui/QPdfWriter>
#include <QtPdf/QPdfDocument>
#include <QtTest/QTest>
#include <algorithm>
#include <functional>

#include "audio/audio_tools_io.h"
#include "home_fixture.h"
#include "host_arguments.h"
#include "host_window.h"
#include "ink/ink.h"
#include "kit/escape_stack.h"
#include "kit/glass_buttons.h"
#include "main/doc_screens.h"
#include "pdf/pdf_export.h"
#include "pdf/pdf_intake.h"
#include "pdf/pdf_js_io.h"
#include "pdf/pdf_text_cache.h"
#include "pdf_maker.h"
#include "platform/host_messenger.h"
#include "platform/kv_io.h"
#include "platform/quick_launch.h"
#include "program_end.h"
#include "screens/home/doc_tile.h"
#include "screens/home/home_screen.h"
#include "screens/home/tile_grid.h"
#include "screens/launch/launch_request_consumer.h"
#include "screens/sketch/canvas/pdf_background.h"
#include "screens/sketch/canvas/pdf_text_layer.h"
#include "screens/sketch/canvas/sketch_page_view.h"
#include "screens/sketch/chrome/sketch_bottom_bar.h"
#include "screens/sketch/pdf/pdf_files.h"
#include "screens/sketch/pdf/pdf_page_picker.h"
#include "screens/sketch/pdf/sketch_export_progress.h"
#include "screens/sketch/sketchpad_screen.h"
#include "sketch_covers/sketch_preview.h"
#include "sketch_covers/sketch_thumb.h"
#include "ui/controls.h"
#include "until.h"

namespace {

constexpr int kPages = 12;

// The left edge of page n's band, as a fraction of the page width.
double bandLeft(int n) { return 0.05 + 0.05 * (n % 5); }

QString sentenceOf(int n) { return QStringLiteral("Harbour seals rest on the rocks of cove %1.").arg(n); }

// A4 pages; page n has a black band across its top fifth whose left edge moves with n, and its number,
// or, with sentences, a sentence of its own.
QByteArray bandedPdf(int pages = kPages, bool sentences = false) {
  QByteArray bytes;
  QBuffer out(&bytes);
  out.open(QIODevice::WriteOnly);
  QPdfWriter writer(&out);
  writer.setResolution(72);
  writer.setPageMargins(QMarginsF(0, 0, 0, 0));
  writer.setPageSize(QPageSize(QPageSize::A4));
  QPainter painter(&writer);
  const QSizeF page(595, 842);
  for (int n = 1; n <= pages; ++n) {
    if (n > 1) writer.newPage();
    painter.fillRect(
        QRectF(page.width() * bandLeft(n), page.height() * 0.1, page.width() * 0.3, page.height() * 0.2),
        Qt::black);
    painter.setFont(QFont(QStringLiteral("DejaVu Sans"), sentences ? 14 : 24));
    painter.drawText(QPointF(60, 500), sentences ? sentenceOf(n) : QStringLiteral("Page %1").arg(n));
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
  bool waitFor(const std::function<bool()>& done, qint64 limitMs = 20'000) {
    return until(done, limitMs, [this] {
      env.pump(16);
      settleTurn();
      eventsTurn();
    });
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
  // The visible button of a dialog with that label, newest first.
  ui::Button* button(const QString& label) const {
    ui::Button* found = nullptr;
    for (QWidget* w : window->widget()->findChildren<QWidget*>())
      if (auto* b = dynamic_cast<ui::Button*>(w); b && b->isVisible() && b->text() == label) found = b;
    return found;
  }
  // The wheel over the page view until `reached` holds, a few notches a step.
  bool wheelUntil(const std::function<bool()>& reached, int notches) {
    SketchPageView* view = screen()->pageView();
    const QPointF middle(view->mapTo(window->widget(), view->rect().center()));
    for (int step = 0; step < 4000 && !reached(); ++step) {
      window->wheel(middle, QPoint(0, 120 * notches));
      env.pump(16);
      settleTurn();
    }
    return reached();
  }
  int pageTop(int page) const {
    PageCanvas* canvas = screen()->pageCanvas(page);
    return canvas ? canvas->mapTo(window->widget(), QPoint(0, 0)).y() : 1 << 20;
  }
  // The window point a fraction of the way across the character at `index` of a page's PDF text.
  QPointF onChar(int page, int index, double across) const {
    PageCanvas* canvas = screen()->pageCanvas(page);
    const QRectF r = canvas->pdfTextLayer()->text()->rectsFor(index, index + 1).value(0);
    return canvas->mapTo(window->widget(),
                         QPointF(r.left() + r.width() * across, r.center().y()) * canvas->params().pageWidth);
  }
  DocTile* tileOf(const QString& id) const {
    for (DocTile* tile : findOn<TileGrid>(home())->tiles())
      if (tile->args().preview.summary.id == id) return tile;
    return nullptr;
  }
  // Left by the back button.
  void leave() {
    auto* boundary = findOn<EscapeBoundary>(topPage());
    ASSERT_TRUE(boundary);
    ASSERT_TRUE(EscapeBoundary::leave(boundary));
    pump(700);
  }
  // The program ends and starts again on the same store: what was written stays, nothing else does.
  void restartFromDisk() {
    endProgram();
    window.reset();
    PdfCache::resetForTests();
    SketchThumbStore::resetForTests();
    Repo::resetForTests();
    KV::resetForTests();
    ASSERT_TRUE(watch(KV::init())->succeeded());
    SketchThumbStore::bind();
    startRepo();
    makeShell();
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

// Two sketchpads synced from another device, each with a PDF behind its first page: one PDF is on this
// device but the program refuses it (a page far past the size limit), the other has not arrived. On the
// home, the first one's cover says the PDF could not be opened, in grey where the page would be; the
// second one's is bare paper while its PDF is on its way. The same after the program starts again from
// its disk, with what is stored as it was.
TEST_F(PdfSketchpadJourneyTest, ARefusedPdfsSketchpadShowsOnItsHomeCoverThatItCouldNotBeOpened) {
  const QString refusedPdf = QStringLiteral("pdf-too-large");
  const QByteArray bytes = pdf_maker::rawPdf({{612, 792}, {20000, 20000}});
  ASSERT_TRUE(settle(MediaStore::put(refusedPdf, bytes))->succeeded());
  const auto padOver = [&](const QString& title, const QString& pdfId) {
    const QString id = makeDoc(QStringLiteral("sketchpad"), title);
    value(Repo::sketchAddPage(id));
    PageSettings page;
    page.pdfId = pdfId;
    page.pdfPage = 1;
    page.pdfAspect = 792.0 / 612;
    EXPECT_TRUE(settle(Repo::sketchSetPageSettings(id, 0, page.toJson()))->succeeded());
    return id;
  };
  const QString refused = padOver(QStringLiteral("Site survey"), refusedPdf);
  const QString waiting = padOver(QStringLiteral("Field notes"), QStringLiteral("pdf-not-here-yet"));
  ASSERT_TRUE(settle(Repo::flush())->succeeded());
  const QString storedBefore = value(Repo::sketchPageSettings(refused, 0)).value_or(QString());

  // The grey of the refusal's glyph and words, nearly, in the middle half of a cover.
  const auto greyInk = [](const QImage& cover) {
    int count = 0;
    for (int y = cover.height() / 4; y < cover.height() * 3 / 4; ++y)
      for (int x = cover.width() / 4; x < cover.width() * 3 / 4; ++x) {
        const QColor c = cover.pixelColor(x, y);
        count += std::abs(c.red() - 0x8A) < 24 && std::abs(c.green() - 0x8F) < 24 &&
                 std::abs(c.blue() - 0x98) < 24;
      }
    return count;
  };
  const auto coverOf = [&](const QString& id) -> std::optional<QImage> {
    DocTile* tile = tileOf(id);
    if (!tile || tile->sketchPreviews().isEmpty()) return std::nullopt;
    return tile->sketchPreviews().first()->cover();
  };
  for (int start = 1; start <= 2; ++start) {
    SCOPED_TRACE(start);
    if (start == 2)
      restartFromDisk();
    else
      makeShell();
    // The cover pass runs once the repository has been ready for a while; the PDF opens on a worker.
    ASSERT_TRUE(waitFor([&] {
      const std::optional<QImage> cover = coverOf(refused);
      return cover && greyInk(*cover) > 0;
    })) << "the refused PDF's cover";
    ASSERT_TRUE(waitFor([&] { return coverOf(waiting).has_value(); })) << "the waiting PDF's cover";
    pump(100);
    EXPECT_GT(greyInk(*coverOf(refused)), 400) << "a PDF glyph and \"Could not open that PDF\"";
    EXPECT_EQ(greyInk(*coverOf(waiting)), 0) << "bare paper for a PDF on its way";
    // The tile shows its cover: grey in the middle of its preview.
    SketchPagePreview* preview = tileOf(refused)->sketchPreviews().first();
    const QImage shown = preview->grab().toImage();
    EXPECT_GT(greyInk(shown), 100) << "on the tile";
    EXPECT_EQ(PdfCache::refusalOf(refusedPdf),
              QString::fromStdString(pdf_intake::reason(pdf_intake::Problem::pageTooLarge)));
  }
  EXPECT_EQ(value(Repo::sketchPageSettings(refused, 0)).value_or(QString()), storedBefore);
  EXPECT_EQ(settle(MediaStore::get(refusedPdf))->value.value_or(std::nullopt),
            std::optional<QByteArray>(bytes));
}

// A new sketchpad made from the home takes two pages of a PDF picked through its settings panel; ink
// drawn on the first is exported as an editable PDF, which a PDF reader shows with its ink; after the
// repository is read again from disk the sketchpad still holds its pages and ink, and importing the
// exported file restores it as a new, editable sketchpad.
TEST_F(PdfSketchpadJourneyTest,
       PdfPagesImportedIntoASketchpadAreExportedWithTheirInkAndRestoredAfterAReopen) {
  QFile file(dirs.root() + QStringLiteral("/Lecture 5.pdf"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bandedPdf());
  file.close();
  QString path = file.fileName();
  audio_tools_io::setFileChooser([&path](const QString&) { return std::optional<QString>(path); });
  const QString exported = dirs.root() + QStringLiteral("/exported.pdf");
  pdf_files::setSavePathChooser([&](QWidget*, const QString&) { return std::optional<QString>(exported); });
  makeShell();

  const QStringList before = value(Repo::docIds());
  click(home()->createButton());
  press("Sketchpad");
  pump(600);
  QString made;
  for (const QString& id : value(Repo::docIds()))
    if (!before.contains(id)) made = id;
  ASSERT_FALSE(made.isEmpty());
  ASSERT_TRUE(screen() && screen()->isLoaded());

  // The PDF chip, Import PDF; in the picker, Clear, then pages 1 and 2.
  press("Import / export PDF");
  press("Import PDF");
  PdfPagePicker* picker = nullptr;
  ASSERT_TRUE(waitFor([&] { return (picker = findOn<PdfPagePicker>(window->widget())) != nullptr; }));
  click(button("Clear"));
  for (int page : {1, 2})
    for (PdfPageCell* cell : picker->cells())
      if (cell->page() == page) click(cell);
  EXPECT_EQ(picker->rangesField()->text(), "1-2");
  click(button("Import 2 pages"));
  ASSERT_TRUE(waitFor([&] { return value(Repo::sketchPageCount(made)) == 2 && !screen()->mediaBusy(); }));
  pump(100);
  EXPECT_TRUE(toasted(QStringLiteral("Imported 2 pages")));
  const PageSettings firstPage = PageSettings::fromJson(value(Repo::sketchPageSettings(made, 0)));
  ASSERT_TRUE(firstPage.pdfId) << "the blank first page gave way to the PDF's";
  EXPECT_EQ(firstPage.pdfPage, 1);
  ASSERT_TRUE(waitFor([&] { return pageSettled(0); }));
  pump(100);
  expectBand(0);

  // Ink across the page's lower half with the mouse.
  press("Sketch tools");
  auto mouse = window->mouse();
  mouse.down(onPage(0, 0.2, 0.9));
  for (double x = 0.3; x <= 0.8 + 1e-9; x += 0.1) {
    pump(16);
    mouse.moveTo(onPage(0, x, 0.9));
  }
  mouse.up();
  run();
  const QStringList ink = value(Repo::sketchStrokes(made, 0));
  ASSERT_EQ(ink.size(), 1);

  // The import's toast, over the bottom of the window, goes first.
  ASSERT_TRUE(waitFor([&] { return toast().isEmpty(); }));
  press("Import / export PDF");
  press("Export as PDF");
  click(button("Editable PDF"));
  ASSERT_TRUE(waitFor([&] { return QFile::exists(exported) && !screen()->mediaBusy(); }));
  QFile written(exported);
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  const QByteArray bytes = written.readAll();
  QBuffer reading;
  reading.setData(bytes);
  reading.open(QIODevice::ReadOnly);
  QPdfDocument reader;
  reader.load(&reading);
  ASSERT_TRUE(waitFor([&] { return reader.status() != QPdfDocument::Status::Loading; }));
  ASSERT_EQ(reader.status(), QPdfDocument::Status::Ready);
  ASSERT_EQ(reader.pageCount(), 2);
  const QImage page = reader.render(0, QSize(400, 566));
  const QColor stroke = page.pixelColor(200, int(400 * 0.9));
  EXPECT_LT(stroke.lightness(), 200) << "the ink";
  EXPECT_LT(page.pixelColor(int(400 * (bandLeft(1) + 0.15)), int(566 * 0.2)).lightness(), 60) << "the band";
  EXPECT_GT(page.pixelColor(int(400 * 0.5), int(566 * 0.5)).lightness(), 200) << "white between";

  // The repository read again from disk: the sketchpad as it was left.
  leave();
  restartFromDisk();
  EXPECT_EQ(value(Repo::sketchPageCount(made)), 2);
  EXPECT_EQ(value(Repo::sketchStrokes(made, 0)), ink);

  // A new sketchpad restores the exported one from the file.
  const QStringList beforeRestore = value(Repo::docIds());
  click(home()->createButton());
  press("Sketchpad");
  pump(600);
  ASSERT_TRUE(screen() && screen()->isLoaded());
  const QString host = screen()->docId();
  path = exported;
  press("Import / export PDF");
  press("Import PDF");
  ASSERT_TRUE(waitFor([&] { return button(QStringLiteral("Restore editable")) != nullptr; }));
  click(button("Restore editable"));
  ASSERT_TRUE(waitFor([&] { return value(Repo::docIds()).size() == beforeRestore.size() + 2; }));
  pump(100);
  EXPECT_TRUE(toasted(QStringLiteral("Editable sketchpad restored \u2014 find it on Home")));
  QString restored;
  for (const QString& id : value(Repo::docIds()))
    if (!beforeRestore.contains(id) && id != host) restored = id;
  ASSERT_FALSE(restored.isEmpty());
  EXPECT_EQ(value(Repo::sketchPageCount(restored)), 2);
  EXPECT_EQ(value(Repo::sketchStrokes(restored, 0)), ink) << "the ink, editable again";
  EXPECT_EQ(value(Repo::sketchPageCount(host)), 1) << "the open sketchpad untouched";
}

// A poppler tool on the file; its standard output, or none when the tool is missing.
std::optional<QByteArray> poppler(const QString& tool, const QStringList& arguments) {
  const QString program = QStandardPaths::findExecutable(tool);
  if (program.isEmpty()) return std::nullopt;
  QProcess process;
  process.start(program, arguments);
  if (!process.waitForFinished(60'000) || process.exitCode() != 0) return QByteArray();
  return process.readAllStandardOutput();
}

// A PDF opened from the home and exported: the dialog says its pages go out as images; the export shows
// its step counted in pages with a bar; "Cancel" stops it and no file is written; run again to its end,
// the file holds every page.
TEST_F(PdfSketchpadJourneyTest, AnExportShowsItsPagesAndACancelledOneWritesNoFile) {
  QFile file(dirs.root() + QStringLiteral("/Lecture 6.pdf"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bandedPdf());
  file.close();
  const QString path = file.fileName();
  audio_tools_io::setFileChooser([path](const QString&) { return std::optional<QString>(path); });
  const QString exported = dirs.root() + QStringLiteral("/lecture-6-exported.pdf");
  pdf_files::setSavePathChooser([&](QWidget*, const QString&) { return std::optional<QString>(exported); });
  makeShell();
  click(home()->createButton());
  press("PDF");
  pump(400);
  ASSERT_TRUE(screen() && screen()->isLoaded());
  ASSERT_EQ(screen()->pageCount(), kPages);
  // The dialog as shown: a closed one is hidden at once and deleted on a later turn of the event loop.
  const auto progress = [&] { return find<SketchExportProgress>(); };
  const auto dialogSays = [&](const QString& words) {
    for (QWidget* w : window->widget()->findChildren<QWidget*>())
      if (w->isVisible() && w->accessibleName().contains(words)) return true;
    return false;
  };

  press("Import / export PDF");
  press("Export as PDF");
  EXPECT_TRUE(dialogSays(QStringLiteral("the pages of an imported PDF are drawn as images")));
  // Clicked without settling the frames: the export reads a page a frame, so it is under way, not done.
  window->click(centre(button("Standard PDF")));
  ASSERT_TRUE(waitFor([&] { return progress() != nullptr; })) << "the progress dialog";
  EXPECT_TRUE(progress()->stepText().startsWith(QStringLiteral("Preparing page ")))
      << progress()->stepText().toStdString();
  EXPECT_TRUE(progress()->stepText().endsWith(QStringLiteral(" of %1").arg(kPages)));
  EXPECT_GT(progress()->done().value_or(0), 0) << "the bar shows the pages read";
  window->click(centre(button("Cancel")));
  ASSERT_TRUE(waitFor([&] { return !screen()->mediaBusy(); }, 120'000));
  EXPECT_FALSE(progress()) << "the dialog closed";
  EXPECT_TRUE(toasted(QStringLiteral("Export cancelled")));
  pump(500);
  EXPECT_FALSE(QFile::exists(exported)) << "a cancelled export writes no file";

  // Again, to its end: the dialog goes when the file is written.
  ASSERT_TRUE(waitFor([&] { return toast().isEmpty(); }));
  press("Import / export PDF");
  press("Export as PDF");
  click(button("Standard PDF"));
  // Only a guard against a hang: the pages render on workers, slower on a loaded machine.
  ASSERT_TRUE(waitFor([&] { return QFile::exists(exported) && !screen()->mediaBusy(); }, 120'000));
  EXPECT_FALSE(progress()) << "the dialog closed";
  QFile written(exported);
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  QBuffer reading;
  reading.setData(written.readAll());
  reading.open(QIODevice::ReadOnly);
  QPdfDocument reader;
  reader.load(&reading);
  ASSERT_TRUE(waitFor([&] { return reader.status() != QPdfDocument::Status::Loading; }));
  EXPECT_EQ(reader.pageCount(), kPages);

  // Neither export touched the sketchpad: its pages are all there after a reopen from disk.
  const QString id = screen()->docId();
  leave();
  restartFromDisk();
  EXPECT_EQ(value(Repo::sketchPageCount(id)), kPages);
}

// An editable PDF (a sketchpad with ink, exported with its data) opened from the home's PDF button asks
// what the import inside a sketchpad asks. Cancel makes nothing; "Import flat pages" makes a sketchpad of
// its pages; "Restore editable" opens the sketchpad it carries, its ink editable, there after a reopen.
TEST_F(PdfSketchpadJourneyTest, AnEditablePdfOpenedFromTheHomeAsksToRestoreItsSketchpad) {
  const QString source = repo::newId();
  ASSERT_TRUE(settle(Repo::createDoc(source, QStringLiteral("sketchpad")))->succeeded());
  ASSERT_TRUE(settle(Repo::sketchAddPage(source))->succeeded());
  InkStroke line;
  line.pts = {{0.2, 0.5}, {0.5, 0.5}, {0.8, 0.5}};
  ASSERT_TRUE(settle(Repo::sketchAddStroke(source, 0, line.toJson()))->succeeded());
  const QStringList ink = value(Repo::sketchStrokes(source, 0));
  ASSERT_EQ(ink.size(), 1);
  const std::optional<QByteArray> doc = value(Repo::docExportBytes(source));
  ASSERT_TRUE(doc && !doc->isEmpty());
  QFile file(dirs.root() + QStringLiteral("/Field notes.pdf"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(pdf_export::embedEditableDoc(bandedPdf(3), *doc));
  file.close();
  const QString path = file.fileName();
  audio_tools_io::setFileChooser([path](const QString&) { return std::optional<QString>(path); });
  makeShell();
  const auto pickFromHome = [&] {
    click(home()->createButton());
    press("PDF");
    return waitFor([&] { return button(QStringLiteral("Restore editable")) != nullptr; });
  };
  const auto newIds = [&](const QStringList& before) {
    QStringList made;
    for (const QString& id : value(Repo::docIds()))
      if (!before.contains(id)) made << id;
    return made;
  };

  QStringList before = value(Repo::docIds());
  ASSERT_TRUE(pickFromHome()) << "the question of the import inside a sketchpad";
  EXPECT_TRUE(button(QStringLiteral("Import flat pages")));
  click(button("Cancel"));
  pump(400);
  EXPECT_TRUE(newIds(before).isEmpty()) << "cancelled: nothing made";
  EXPECT_EQ(topPage(), home());

  ASSERT_TRUE(pickFromHome());
  click(button("Import flat pages"));
  pump(400);
  ASSERT_TRUE(waitFor([&] { return newIds(before).size() == 1 && screen() && screen()->isLoaded(); }));
  const QString flat = newIds(before).first();
  EXPECT_EQ(value(Repo::sketchPageCount(flat)), 3) << "a sketchpad of the file's pages";
  EXPECT_TRUE(value(Repo::sketchStrokes(flat, 0)).isEmpty());
  leave();

  before = value(Repo::docIds());
  ASSERT_TRUE(pickFromHome());
  click(button("Restore editable"));
  ASSERT_TRUE(waitFor([&] { return newIds(before).size() == 1 && screen() && screen()->isLoaded(); }));
  const QString restored = newIds(before).first();
  EXPECT_EQ(screen()->docId(), restored) << "the restored sketchpad opens";
  EXPECT_EQ(value(Repo::sketchStrokes(restored, 0)), ink) << "its ink, editable";

  leave();
  restartFromDisk();
  EXPECT_EQ(value(Repo::sketchStrokes(restored, 0)), ink) << "after a reopen from disk";
  EXPECT_EQ(value(Repo::sketchPageCount(flat)), 3);
}

TEST_F(PdfSketchpadJourneyTest, AThreeHundredPagePdfIsReadCopiedFromWrittenOnExportedAndRestored) {
  if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty() ||
      QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty()) {
    if (qEnvironmentVariableIsSet("CI")) FAIL() << "poppler-utils is not installed";
    GTEST_SKIP() << "pdftotext and pdftoppm (Debian package poppler-utils) are not installed";
  }
  constexpr int kLong = 300;
  QFile file(dirs.root() + QStringLiteral("/Harbour lectures.pdf"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bandedPdf(kLong, true));
  file.close();
  QString path = file.fileName();
  audio_tools_io::setFileChooser([&path](const QString&) { return std::optional<QString>(path); });
  const QString exported = dirs.root() + QStringLiteral("/harbour-exported.pdf");
  pdf_files::setSavePathChooser([&](QWidget*, const QString&) { return std::optional<QString>(exported); });
  makeShell();

  const QStringList before = value(Repo::docIds());
  click(home()->createButton());
  press("PDF");
  ASSERT_TRUE(waitFor([&] { return screen() && screen()->isLoaded(); }));
  QString made = screen()->docId();
  ASSERT_FALSE(before.contains(made));
  EXPECT_EQ(value(Repo::sketchPageCount(made)), kLong);
  ASSERT_TRUE(waitFor([&] { return pageSettled(0); })) << "the first page's PDF bitmap arrives";
  pump(100);
  expectBand(0);

  // Down to page 150, where its sentence is selected with the mouse from its first letter to its last.
  constexpr int kRead = 149;
  ASSERT_TRUE(wheelUntil([&] { return pageTop(kRead) <= 100; }, -4));
  ASSERT_TRUE(waitFor([&] {
    PageCanvas* canvas = screen()->pageCanvas(kRead);
    return canvas && canvas->pdfTextLayer() && canvas->pdfTextLayer()->shown();
  })) << "page 150's text";
  pump(100);
  PdfTextLayer* layer = screen()->pageCanvas(kRead)->pdfTextLayer();
  const QString sentence = sentenceOf(kRead + 1);
  const int first = int(layer->text()->text().indexOf(sentence));
  ASSERT_GE(first, 0) << layer->text()->text().toStdString();
  auto mouse = window->mouse();
  mouse.down(onChar(kRead, first, 0.1));
  const QPointF end = onChar(kRead, first + int(sentence.size()) - 1, 0.9);
  for (int i = 1; i <= 8; ++i) {
    env.pump(16);
    mouse.moveTo(mouse.position() + (end - mouse.position()) / double(9 - i));
  }
  mouse.up();
  run();
  EXPECT_EQ(layer->selectedText(), sentence);
  window->key(Qt::Key_C, Qt::ControlModifier);
  QTest::keyRelease(window->handle(), Qt::Key_Control, Qt::NoModifier);  // the wheel would zoom with it held
  run();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), sentence) << "copied";
  EXPECT_TRUE(value(Repo::sketchStrokes(made, kRead)).isEmpty()) << "no ink where the text was selected";

  // Back up to page 2: ink with the mouse across it, and the sentence pasted into a text box there.
  constexpr int kWrite = 1;
  ASSERT_TRUE(wheelUntil([&] { return screen()->pageCanvas(kWrite) && pageTop(kWrite) >= 60; }, 4));
  pump(100);
  PageCanvas* canvas = screen()->pageCanvas(kWrite);
  ASSERT_TRUE(canvas);
  const double inkY = 0.6;  // below the band, above the sentence
  ASSERT_LT(onPage(kWrite, 0.5, inkY).y(),
            screen()->docks().bottomBar()->mapTo(window->widget(), QPoint(0, 0)).y());
  press("Sketch tools");
  mouse.down(onPage(kWrite, 0.2, inkY));
  for (double x = 0.3; x <= 0.8 + 1e-9; x += 0.1) {
    pump(16);
    mouse.moveTo(onPage(kWrite, x, inkY));
  }
  mouse.up();
  run();
  const QStringList ink = value(Repo::sketchStrokes(made, kWrite));
  ASSERT_EQ(ink.size(), 1);

  click(screen()->docks().bottomBar()->textChip());
  ASSERT_TRUE(screen()->textMode());
  window->click(onPage(kWrite, 0.3, 0.8));
  pump(100);
  ASSERT_TRUE(screen()->editBoxId()) << "a click starts a box";
  window->key(Qt::Key_V, Qt::ControlModifier);
  QTest::keyRelease(window->handle(), Qt::Key_Control, Qt::NoModifier);
  run();
  EXPECT_EQ(screen()->textController().text(), sentence) << "pasted";
  click(screen()->docks().bottomBar()->textChip());
  ASSERT_FALSE(screen()->textMode());
  ASSERT_TRUE(waitFor([&] {
    const PageSettings page = PageSettings::fromJson(value(Repo::sketchPageSettings(made, kWrite)));
    return page.texts.size() == 1 && page.texts[0].md == sentence;
  })) << "the text box is stored";

  // Exported as an editable PDF; poppler reads the typed sentence and sees the ink and the PDF page.
  press("Import / export PDF");
  press("Export as PDF");
  click(button("Editable PDF"));
  EXPECT_TRUE(screen()->docks().bottomBar()->busy()) << "the bar shows the export running";
  // Only a guard against a hang, under ctest's 600 s: the 300 pages take about three minutes on a quiet
  // machine and longer on a loaded one.
  ASSERT_TRUE(waitFor([&] { return QFile::exists(exported) && !screen()->mediaBusy(); }, 480'000));
  EXPECT_FALSE(screen()->docks().bottomBar()->busy());
  const std::optional<QByteArray> text =
      poppler(QStringLiteral("pdftotext"), {QStringLiteral("-f"), QStringLiteral("2"), QStringLiteral("-l"),
                                            QStringLiteral("2"), exported, QStringLiteral("-")});
  ASSERT_TRUE(text);
  EXPECT_TRUE(QString::fromUtf8(*text).simplified().contains(sentence)) << text->toStdString();
  const QString prefix = dirs.root() + QStringLiteral("/page2");
  ASSERT_TRUE(poppler(
      QStringLiteral("pdftoppm"),
      {QStringLiteral("-f"), QStringLiteral("2"), QStringLiteral("-l"), QStringLiteral("2"),
       QStringLiteral("-scale-to-x"), QStringLiteral("400"), QStringLiteral("-scale-to-y"),
       QStringLiteral("-1"), QStringLiteral("-singlefile"), QStringLiteral("-png"), exported, prefix}));
  const QImage shown(prefix + QStringLiteral(".png"));
  ASSERT_FALSE(shown.isNull());
  EXPECT_LT(shown.pixelColor(int(400 * 0.5), int(400 * inkY)).lightness(), 200)
      << "the ink " << ink.join(QChar(0x7c)).left(300).toStdString();
  EXPECT_LT(shown.pixelColor(int(400 * (bandLeft(2) + 0.15)), int(400 * 0.2 * 1.414)).lightness(), 60)
      << "page 2's band";
  EXPECT_GT(shown.pixelColor(int(400 * 0.9), int(400 * 0.5)).lightness(), 200) << "white between";

  // On the home, the tile shows the cover with the PDF's first page.
  auto* boundary = findOn<EscapeBoundary>(topPage());
  ASSERT_TRUE(boundary);
  ASSERT_TRUE(EscapeBoundary::leave(boundary));
  pump(700);
  ASSERT_EQ(topPage(), home());
  DocTile* tile = tileOf(made);
  ASSERT_TRUE(tile);
  ASSERT_EQ(tile->sketchPreviews().size(), 1);
  SketchPagePreview* preview = tile->sketchPreviews().first();
  ASSERT_TRUE(waitFor([&] { return preview->cover().has_value(); })) << "the cover is made";
  const QImage cover = *preview->cover();
  EXPECT_EQ(cover.pixelColor(int(cover.width() * (bandLeft(1) + 0.15)), int(cover.width() * 0.2 * 1.414)),
            QColor(Qt::black))
      << "the cover shows the PDF's first page";

  // Read again from disk: the ink and the text box as left; the exported file restores an editable copy.
  endProgram();
  window.reset();
  PdfCache::resetForTests();
  PdfTextCache::resetForTests();
  Repo::resetForTests();
  KV::resetForTests();
  ASSERT_TRUE(watch(KV::init())->succeeded());
  startRepo();
  makeShell();
  EXPECT_EQ(value(Repo::sketchPageCount(made)), kLong);
  EXPECT_EQ(value(Repo::sketchStrokes(made, kWrite)), ink);

  const QStringList beforeRestore = value(Repo::docIds());
  click(home()->createButton());
  press("Sketchpad");
  pump(600);
  ASSERT_TRUE(screen() && screen()->isLoaded());
  const QString host = screen()->docId();
  path = exported;
  press("Import / export PDF");
  press("Import PDF");
  ASSERT_TRUE(waitFor([&] { return button(QStringLiteral("Restore editable")) != nullptr; }));
  click(button("Restore editable"));
  ASSERT_TRUE(waitFor([&] { return value(Repo::docIds()).size() == beforeRestore.size() + 2; }));
  QString restored;
  for (const QString& id : value(Repo::docIds()))
    if (!beforeRestore.contains(id) && id != host) restored = id;
  ASSERT_FALSE(restored.isEmpty());
  EXPECT_EQ(value(Repo::sketchPageCount(restored)), kLong);
  EXPECT_EQ(value(Repo::sketchStrokes(restored, kWrite)), ink) << "the ink, editable again";
  const PageSettings restoredPage = PageSettings::fromJson(value(Repo::sketchPageSettings(restored, kWrite)));
  ASSERT_EQ(restoredPage.texts.size(), 1);
  EXPECT_EQ(restoredPage.texts[0].md, sentence);
}

// The host program started with the PDF's path: the launch channel hands it over, the PDF opens as a
// sketchpad showing its first page, and saving it on leaving keeps it on the home.
TEST_F(PdfSketchpadJourneyTest, APdfNamedOnTheHostsCommandLineOpensAsASketchpadAndIsKeptWhenSaved) {
  constexpr int kLong = 300;
  QFile file(dirs.root() + QStringLiteral("/Harbour lectures.pdf"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bandedPdf(kLong, true));
  file.close();
  // As the host program starts: its window holds the command line's PDFs for the application's first take.
  HostLink link;
  HostWindow host(
      host_arguments::collectLaunchArguments({QStringLiteral("Harbour lectures.pdf")}, dirs.root()));
  host.attach(link.hostEnd());
  Host::attach(&link.appEnd());
  HomeScreen::parts().hosts = [](QWidget* parent, std::function<void()> onChanged) -> QWidget* {
    return new LaunchRequestConsumer(std::move(onChanged), parent);
  };
  const QStringList before = value(Repo::docIds());
  QuickLaunch::install();
  makeShell();

  ASSERT_TRUE(waitFor([&] { return screen() && screen()->isLoaded(); })) << "the sketchpad opens";
  const QString made = screen()->docId();
  EXPECT_FALSE(before.contains(made));
  EXPECT_TRUE(host.pending().empty()) << "taken from the host";
  EXPECT_EQ(Repo::docTitleOf(made), QStringLiteral("Harbour lectures"));
  EXPECT_EQ(value(Repo::sketchPageCount(made)), kLong);
  ASSERT_TRUE(waitFor([&] { return pageSettled(0); })) << "the first page's PDF bitmap arrives";
  pump(100);
  expectBand(0);

  auto* boundary = findOn<EscapeBoundary>(topPage());
  ASSERT_TRUE(boundary);
  EscapeBoundary::leave(boundary);
  ASSERT_TRUE(waitFor([&] { return button(QStringLiteral("Save")) != nullptr; })) << "asked whether to save";
  click(button(QStringLiteral("Save")));
  pump(700);
  ASSERT_EQ(topPage(), home());
  EXPECT_TRUE(toasted(QStringLiteral("Saved to Home")));
  EXPECT_TRUE(tileOf(made)) << "kept on the home";

  HomeScreen::parts().hosts = {};
  Host::attach(nullptr);
}

}  // namespace
