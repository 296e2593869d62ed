// The first page of a 300-page PDF up to its painted frame on a sketch page,
// side by side with poppler's pdftoppm and MuPDF's mutool drawing the same
// page at the same pixel width from the same file in the same run; the ratios
// of the means are the counters "ratio_to_pdftoppm" and "ratio_to_mutool"
// (run the references first), and "busy_after_frame_ms" is how long work the
// frame left kept running. Once for lecture notes of text and once for a book
// of 300 scanned pages. Then a wheel step to its painted frame while
// scrolling the sketchpad made of that PDF, with the renders running off the
// UI thread (the pages' text read for their text layers as well), and the
// resident memory before and after. Last, the export of a sketchpad of 50
// pages of ink to an editable PDF, and that of the sketchpad made of the
// 300-page PDF, its pages a second with and without the progress told.
#include <benchmark/benchmark.h>
#include <valgrind/callgrind.h>

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>
#include <QtWidgets/QWidget>
#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "ink/ink.h"
#include "pdf/pdf_export.h"
#include "pdf/pdf_intake.h"
#include "pdf/pdf_js_io.h"
#include "pdf/pdf_text_cache.h"
#include "pdf/pdf_writer.h"
#include "platform/media_store_io.h"
#include "repo/repo.h"
#include "repo_bench_kit.h"
#include "screens/sketch/canvas/pdf_background.h"
#include "screens/sketch/canvas/sketch_page_view.h"
#include "screens/sketch/sketchpad_screen.h"
#include "sketch_covers/pdf_sketchpad.h"
#include "ui/test_kit/ui_test_kit.h"

namespace {

constexpr int kPages = 300;
// A page shown this wide is drawn at its 1100 pixels (in the cache's 1152-pixel bucket), the width the
// reference renderers draw at.
constexpr int kShownWidth = 1100;
constexpr int kRenderWidth = kShownWidth;
const QString kMedia = QStringLiteral("pdf-bench");

using repo_bench_kit::runNow;

// Pages of lecture notes: a heading, 40 lines of text and a diagram.
QByteArray lecturePdf() {
  QByteArray bytes;
  QBuffer out(&bytes);
  out.open(QIODevice::WriteOnly);
  QPdfWriter writer(&out);
  writer.setResolution(72);
  writer.setPageSize(QPageSize(QPageSize::A4));
  QPainter painter(&writer);
  const QString line =
      QStringLiteral("The quick brown fox jumps over the lazy dog, and the lecture goes on.");
  for (int page = 1; page <= kPages; ++page) {
    if (page > 1) writer.newPage();
    painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 18, QFont::Bold));
    painter.drawText(QPointF(40, 50), QStringLiteral("Lecture %1").arg(page));
    painter.setFont(QFont(QStringLiteral("DejaVu Serif"), 9));
    for (int l = 0; l < 40; ++l) painter.drawText(QPointF(40, 80 + l * 13), line);
    painter.setPen(QPen(Qt::darkBlue, 2));
    painter.drawEllipse(QRectF(300, 620, 180, 120));
    painter.drawLine(QPointF(60, 700), QPointF(280, 640));
  }
  painter.end();
  return bytes;
}

// Pages of a scanned book: each an A4 sheet scanned at 300 dpi, one JPEG of its own, covering the page.
// Ten sheets are encoded; each page's JPEG is one of them with a comment naming the page, so that every
// page has its own image in the file.
QByteArray scannedPdf() {
  constexpr int kScanWidth = 2480, kScanHeight = 3508, kSheets = 10;
  QList<int> sheets;
  for (int sheet = 1; sheet <= kSheets; ++sheet) sheets << sheet;
  const auto scan = [](int sheet) {
    QImage image(kScanWidth, kScanHeight, QImage::Format_RGB32);
    image.fill(QColor(0xf4, 0xf0, 0xe6));
    QPainter painter(&image);
    painter.setPen(QColor(0x22, 0x22, 0x22));
    painter.setFont(QFont(QStringLiteral("DejaVu Serif"), 120));
    painter.drawText(QPointF(200, 360), QStringLiteral("Chapter %1").arg(sheet));
    painter.setFont(QFont(QStringLiteral("DejaVu Serif"), 40));
    for (int l = 0; l < 60; ++l)
      painter.drawText(QPointF(200, 560 + l * 48),
                       QStringLiteral("Line %1 of a scanned page, set in a serif type and printed.").arg(l));
    painter.end();
    QByteArray jpeg;
    QBuffer out(&jpeg);
    out.open(QIODevice::WriteOnly);
    image.save(&out, "JPEG", 80);
    return jpeg;
  };
  const QList<QByteArray> scans = QtConcurrent::blockingMapped(sheets, scan);
  PdfWriter writer;
  for (int page = 1; page <= kPages; ++page) {
    const QByteArray comment = QStringLiteral("page %1").arg(page).toLatin1();
    QByteArray marker("\xFF\xFE", 2);
    marker.append(char((comment.size() + 2) >> 8)).append(char((comment.size() + 2) & 0xFF)).append(comment);
    const QByteArray jpeg = QByteArray(scans[page % kSheets]).insert(2, marker);
    writer.addPage(595, 842).image(jpeg, QRectF(0, 0, 595, 842));
  }
  return writer.save();
}

// One PDF of the benchmark, as a file for the reference renderers and as media for the program.
struct Document {
  QString file;
  QString media;
  double pdftoppmMeanMs = 0;
  double mutoolMeanMs = 0;
};

Document store(const QTemporaryDir& dir, const QString& name, const QString& media, const QByteArray& pdf) {
  Document doc{dir.path() + u'/' + name + QStringLiteral(".pdf"), media};
  QFile out(doc.file);
  out.open(QIODevice::WriteOnly);
  out.write(pdf);
  out.close();
  runNow(MediaStore::put(doc.media, pdf));
  return doc;
}

struct Fixture {
  QTemporaryDir dir;
  Document lectures;
  std::optional<Document> scannedBook;
  QString file;
  double engineTextReadMs = 0;
  double renderAloneMs = 0;

  Fixture() {
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.path()));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(dir.path()));
    lectures = store(dir, QStringLiteral("lectures"), kMedia, lecturePdf());
    file = lectures.file;
  }

  // Made on first use: its 300 scans take some seconds to encode.
  Document& scanned() {
    if (!scannedBook)
      scannedBook = store(dir, QStringLiteral("scanned"), QStringLiteral("pdf-bench-scanned"), scannedPdf());
    return *scannedBook;
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

// A sketch page that paints its PDF background.
class Page : public QWidget {
 public:
  PdfBackground* background = nullptr;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    if (background) background->paint(p);
  }
};

// Runs a reference renderer on page 1 of the fixture once an iteration; its mean goes to `meanMs`.
void timeReferenceRenderer(benchmark::State& state, const char* name, const char* package,
                           const QStringList& arguments, double& meanMs) {
  const QString tool = QStandardPaths::findExecutable(QString::fromLatin1(name));
  if (tool.isEmpty()) {
    const std::string why = QStringLiteral("%1 is not installed (Debian package %2)")
                                .arg(QLatin1String(name), QLatin1String(package))
                                .toStdString();
    state.SkipWithError(why.c_str());
    return;
  }
  double total = 0;
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    QProcess::execute(tool, arguments);
    const double ms = timer.nsecsElapsed() / 1e6;
    total += ms;
    state.SetIterationTime(ms / 1000);
  }
  meanMs = total / double(state.iterations());
}

QStringList pdftoppmArguments(const Document& doc, const QString& dir) {
  return {QStringLiteral("-f"),          QStringLiteral("1"),           QStringLiteral("-l"),
          QStringLiteral("1"),           QStringLiteral("-scale-to-x"), QString::number(kRenderWidth),
          QStringLiteral("-scale-to-y"), QStringLiteral("-1"),          doc.file,
          dir + QStringLiteral("/page")};
}

QStringList mutoolArguments(const Document& doc, const QString& dir) {
  return {QStringLiteral("draw"),
          QStringLiteral("-q"),
          QStringLiteral("-w"),
          QString::number(kRenderWidth),
          QStringLiteral("-c"),
          QStringLiteral("rgb"),
          QStringLiteral("-F"),
          QStringLiteral("pnm"),
          QStringLiteral("-o"),
          dir + QStringLiteral("/page.pnm"),
          doc.file,
          QStringLiteral("1")};
}

void BM_PdftoppmFirstPage(benchmark::State& state) {
  Fixture& f = fixture();
  timeReferenceRenderer(state, "pdftoppm", "poppler-utils", pdftoppmArguments(f.lectures, f.dir.path()),
                        f.lectures.pdftoppmMeanMs);
}
BENCHMARK(BM_PdftoppmFirstPage)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_MutoolFirstPage(benchmark::State& state) {
  Fixture& f = fixture();
  timeReferenceRenderer(state, "mutool", "mupdf-tools", mutoolArguments(f.lectures, f.dir.path()),
                        f.lectures.mutoolMeanMs);
}
BENCHMARK(BM_MutoolFirstPage)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// From nothing open to the painted frame: the PDF read from the media store and opened, page 1 rendered
// off the UI thread at its shown width, decoded and painted. Each iteration waits until no render and no
// worker of the global pool is left running, so that what one frame left behind is not timed in the next;
// the counter "busy_after_frame_ms" is the mean of that wait. Run under callgrind with --instr-atstart=no,
// only the first pages to their frames are counted.
void timeFirstPage(benchmark::State& state, const Document& doc) {
  pdf_js_io::_devicePixelRatio = [] { return 1.0; };
  QImage frame(kShownWidth, int(kShownWidth * 1.4142), QImage::Format_ARGB32_Premultiplied);
  double total = 0;
  double afterFrameMs = 0;
  for (auto _ : state) {
    PdfCache::resetForTests();
    pdf_js_io::_devicePixelRatio = [] { return 1.0; };
    Page page;
    page.resize(frame.size());
    CALLGRIND_START_INSTRUMENTATION;
    QElapsedTimer timer;
    timer.start();
    PdfBackground background(&page, PdfBackground::Params{doc.media, 1, double(kShownWidth), 842.0 / 595},
                             {});
    page.background = &background;
    while (!background.settled()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QPainter painter(&frame);
    page.render(&painter);
    painter.end();
    const double ms = timer.nsecsElapsed() / 1e6;
    CALLGRIND_STOP_INSTRUMENTATION;
    total += ms;
    state.SetIterationTime(ms / 1000);
    // What the frame left: renders and work of the global pool still running. The pool is waited for
    // without turning the event loop, which on one core would hold back the work it waits for.
    QElapsedTimer after;
    after.start();
    do {
      while (PdfCache::running() > 0) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
      QThreadPool::globalInstance()->waitForDone();
      QCoreApplication::processEvents(QEventLoop::AllEvents);
    } while (PdfCache::running() > 0 || QThreadPool::globalInstance()->activeThreadCount() > 0);
    afterFrameMs += after.nsecsElapsed() / 1e6;
    page.background = nullptr;
  }
  const double mean = total / double(state.iterations());
  if (doc.pdftoppmMeanMs > 0) state.counters["ratio_to_pdftoppm"] = mean / doc.pdftoppmMeanMs;
  state.counters["pdftoppm_ms"] = doc.pdftoppmMeanMs;
  if (doc.mutoolMeanMs > 0) state.counters["ratio_to_mutool"] = mean / doc.mutoolMeanMs;
  state.counters["mutool_ms"] = doc.mutoolMeanMs;
  state.counters["busy_after_frame_ms"] = afterFrameMs / double(state.iterations());
  state.counters["file_mb"] = double(QFileInfo(doc.file).size()) / (1 << 20);
  PdfCache::resetForTests();
}

void BM_FirstPageToPaintedFrame(benchmark::State& state) { timeFirstPage(state, fixture().lectures); }
BENCHMARK(BM_FirstPageToPaintedFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// The same for a book of 300 scanned pages, each page one JPEG of 2480 x 3508 pixels.
void BM_PdftoppmFirstScannedPage(benchmark::State& state) {
  Fixture& f = fixture();
  Document& scanned = f.scanned();
  timeReferenceRenderer(state, "pdftoppm", "poppler-utils", pdftoppmArguments(scanned, f.dir.path()),
                        scanned.pdftoppmMeanMs);
}
BENCHMARK(BM_PdftoppmFirstScannedPage)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_MutoolFirstScannedPage(benchmark::State& state) {
  Fixture& f = fixture();
  Document& scanned = f.scanned();
  timeReferenceRenderer(state, "mutool", "mupdf-tools", mutoolArguments(scanned, f.dir.path()),
                        scanned.mutoolMeanMs);
}
BENCHMARK(BM_MutoolFirstScannedPage)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_FirstScannedPageToPaintedFrame(benchmark::State& state) { timeFirstPage(state, fixture().scanned()); }
BENCHMARK(BM_FirstScannedPageToPaintedFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// The check of the fixture's bytes that the open of a stored PDF makes before the engine sees them (its
// part of the first page's time above), and the whole check an import makes.
void timeIntakeCheck(benchmark::State& state, bool firstPage) {
  Fixture& f = fixture();
  QFile in(f.file);
  in.open(QIODevice::ReadOnly);
  const QByteArray bytes = in.readAll();
  const std::string_view view(bytes.constData(), size_t(bytes.size()));
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    const pdf_intake::Verdict verdict =
        firstPage ? pdf_intake::PageChecks(view).verdict() : pdf_intake::check(view);
    benchmark::DoNotOptimize(verdict);
    state.SetIterationTime(timer.nsecsElapsed() / 1e9);
  }
}
void BM_IntakeCheckOfThePdf(benchmark::State& state) { timeIntakeCheck(state, true); }
void BM_IntakeCheckOfEveryStream(benchmark::State& state) { timeIntakeCheck(state, false); }
BENCHMARK(BM_IntakeCheckOfThePdf)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_IntakeCheckOfEveryStream)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// One read of a text-heavy page's text by the render engine (Qt Pdf's getAllText: the text and the boxes
// of its runs, no character's own), the reference for the text layer below.
void BM_EngineTextReadOfATextHeavyPage(benchmark::State& state) {
  Fixture& f = fixture();
  QFile in(f.file);
  in.open(QIODevice::ReadOnly);
  QBuffer bytes;
  bytes.setData(in.readAll());
  bytes.open(QIODevice::ReadOnly);
  QPdfDocument doc;
  doc.load(&bytes);
  double total = 0;
  qsizetype characters = 0;
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    characters = doc.getAllText(1).text().size();
    const double ms = timer.nsecsElapsed() / 1e6;
    total += ms;
    state.SetIterationTime(ms / 1000);
  }
  f.engineTextReadMs = total / double(state.iterations());
  state.counters["characters"] = double(characters);
}
BENCHMARK(BM_EngineTextReadOfATextHeavyPage)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// The text layer's text of the same page, with a box for every character: through the text cache from
// the PDF the render cache keeps open, read on a worker. The ratio to one engine text read is the counter
// "ratio_to_engine_text_read" (run the engine's read first).
void BM_TextLayerOfATextHeavyPage(benchmark::State& state) {
  Fixture& f = fixture();
  PdfCache::resetForTests();
  PdfTextCache::resetForTests();
  runNow(PdfTextCache::load(kMedia, 1));  // the PDF opened once, as the sketchpad's pages share it
  double total = 0;
  qsizetype characters = 0;
  size_t lines = 0;
  for (auto _ : state) {
    PdfTextCache::resetForTests();
    QElapsedTimer timer;
    timer.start();
    PdfPageTextPtr text;
    auto loading = [](PdfPageTextPtr& out) -> QCoro::Task<> {
      QCoro::Task<PdfPageTextPtr> reading = PdfTextCache::load(kMedia, 2);
      out = co_await std::move(reading);
    };
    runNow(loading(text));
    lines = text ? text->lines().size() : 0;
    const double ms = timer.nsecsElapsed() / 1e6;
    total += ms;
    state.SetIterationTime(ms / 1000);
    characters = text ? text->text().size() : 0;
  }
  const double mean = total / double(state.iterations());
  if (f.engineTextReadMs > 0) state.counters["ratio_to_engine_text_read"] = mean / f.engineTextReadMs;
  state.counters["characters"] = double(characters);
  state.counters["lines"] = double(lines);
  PdfCache::resetForTests();
  PdfTextCache::resetForTests();
}
BENCHMARK(BM_TextLayerOfATextHeavyPage)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// A page render through the render cache, alone and then while the texts of ten other pages are read:
// the text reads hold nothing the renders wait for ("ratio_to_alone", run alone first).
void renderWhileReading(benchmark::State& state, int reads) {
  Fixture& f = fixture();
  pdf_js_io::_devicePixelRatio = [] { return 1.0; };
  PdfCache::resetForTests();
  PdfTextCache::resetForTests();
  runNow(PdfTextCache::load(kMedia, 1));
  double total = 0;
  int page = 10;
  for (auto _ : state) {
    PdfTextCache::resetForTests();
    page += 11;
    std::vector<QCoro::Task<PdfPageTextPtr>> texts;
    for (int i = 1; i <= reads; ++i) texts.push_back(PdfTextCache::load(kMedia, page + i));
    QElapsedTimer timer;
    timer.start();
    PdfRenderHandle handle = PdfCache::request(kMedia, page, kShownWidth, 842.0 / 595);
    auto rendering = [](PdfRenderHandle h) -> QCoro::Task<> { co_await h.future(); };
    runNow(rendering(handle));
    const double ms = timer.nsecsElapsed() / 1e6;
    total += ms;
    state.SetIterationTime(ms / 1000);
    for (QCoro::Task<PdfPageTextPtr>& text : texts) runNow(std::move(text));
  }
  const double mean = total / double(state.iterations());
  if (reads == 0) f.renderAloneMs = mean;
  if (reads > 0 && f.renderAloneMs > 0) state.counters["ratio_to_alone"] = mean / f.renderAloneMs;
  PdfCache::resetForTests();
  PdfTextCache::resetForTests();
  pdf_js_io::_devicePixelRatio = {};
}
void BM_PageRenderAlone(benchmark::State& state) { renderWhileReading(state, 0); }
void BM_PageRenderWhileTenPageTextsAreRead(benchmark::State& state) { renderWhileReading(state, 10); }
BENCHMARK(BM_PageRenderAlone)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_PageRenderWhileTenPageTextsAreRead)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

double p95(std::vector<double> ms) {
  if (ms.empty()) return 0;
  std::sort(ms.begin(), ms.end());
  return ms[size_t(double(ms.size() - 1) * 0.95)];
}

// Resident memory of the process in MB.
double residentMb() {
  QFile statm(QStringLiteral("/proc/self/statm"));
  if (!statm.open(QIODevice::ReadOnly)) return 0;
  const QList<QByteArray> fields = statm.readAll().split(' ');
  return fields.size() > 1 ? fields[1].toDouble() * 4096 / (1024.0 * 1024.0) : 0;
}

// Frames go by, with real time for the render workers.
void pumpWithWorkers(ui::test_kit::UiEnvironment& ui, int frames) {
  for (int i = 0; i < frames; ++i) {
    ui.pump(16);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
  }
}

// A wheel step to its painted frame over the pages of the sketchpad made from the 300-page PDF.
void BM_ScrollThroughPdfPages(benchmark::State& state) {
  pdf_js_io::_devicePixelRatio = [] { return 1.0; };
  repo_bench_kit::Workspace workspace;
  workspace.start();
  QFile in(fixture().file);
  in.open(QIODevice::ReadOnly);
  QString id;
  auto making = [](QByteArray bytes, QString& made) -> QCoro::Task<> {
    made = co_await pdf_sketchpad::createSketchpadFromPdf(bytes, QStringLiteral("Lectures"));
  };
  runNow(making(in.readAll(), id));
  ui::test_kit::UiEnvironment ui;
  auto* screen = new SketchpadScreen(id);
  ui::test_kit::TestWindow window(QSize(900, 1000), screen);
  QImage frame(900, 1000, QImage::Format_ARGB32_Premultiplied);
  const auto paint = [&] {
    QPainter p(&frame);
    window.widget()->render(&p);
  };
  const auto firstSettled = [&] {
    PageCanvas* canvas = screen->pageCanvas(0);
    return canvas && canvas->pdfBackground() && canvas->pdfBackground()->settled();
  };
  for (int i = 0; i < 2000 && !firstSettled(); ++i) pumpWithWorkers(ui, 1);
  paint();
  const double before = residentMb();
  std::vector<double> still;
  for (int i = 0; i < 100; ++i) {
    QElapsedTimer timer;
    timer.start();
    paint();
    still.push_back(timer.nsecsElapsed() / 1e6);
  }
  std::vector<double> ms;
  double halfway = 0;
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    window.wheel(QPointF(450, 500), QPoint(0, -240));
    paint();
    ms.push_back(timer.nsecsElapsed() / 1e6);
    state.PauseTiming();
    pumpWithWorkers(ui, 1);  // renders finish on their workers and land on later frames
    if (ms.size() == size_t(state.max_iterations / 2)) halfway = residentMb();
    state.ResumeTiming();
  }
  state.counters["p95_ms"] = p95(ms);
  state.counters["still_frame_p95_ms"] = p95(still);
  state.counters["rss_open_mb"] = before;
  state.counters["rss_halfway_mb"] = halfway;
  state.counters["rss_end_mb"] = residentMb();
  state.counters["last_page_seen"] = double(screen->pageView()->currentPage());
  pdf_js_io::_devicePixelRatio = {};
}
// Enough steps to reach the last of the 300 pages.
BENCHMARK(BM_ScrollThroughPdfPages)->Unit(benchmark::kMillisecond)->Iterations(3300);

// The export of a sketchpad of 50 pages, each with 40 strokes of 60 points: every page's strokes and
// text read and parsed, the PDF written with vector ink and the document carried after it.
void BM_ExportFiftyPagesWithInk(benchmark::State& state) {
  repo_bench_kit::Workspace workspace;
  workspace.start();
  const QString id = QStringLiteral("export-bench");
  runNow(Repo::createDoc(id, QStringLiteral("sketchpad")));
  constexpr int kExportPages = 50;
  for (int page = 0; page < kExportPages; ++page) {
    runNow(Repo::sketchAddPage(id));  // a new sketchpad has no page
    QStringList strokes;
    for (int k = 0; k < 40; ++k) {
      InkStroke stroke;
      for (int i = 0; i < 60; ++i)
        stroke.pts.append(QPointF(0.05 + 0.015 * i, 0.05 + 0.03 * k + 0.01 * std::sin(i * 0.4)));
      stroke.color = QColor(0x1e2a3b);
      stroke.width = 2.5 / 794;
      strokes << stroke.toJson();
    }
    runNow(Repo::sketchReplaceStrokes(id, page, {}, strokes));
  }
  qsizetype bytes = 0;
  qsizetype strokesRead = 0;
  auto exporting = [](QString docId, int pages, qsizetype& size, qsizetype& read) -> QCoro::Task<> {
    read = 0;
    SketchPdfInput input;
    for (int i = 0; i < pages; ++i) {
      const std::optional<QString> settings = co_await Repo::sketchPageSettings(docId, i);
      input.pages.append(PageSettings::fromJson(settings));
      const QStringList strokes = co_await Repo::sketchStrokes(docId, i);
      input.strokes.append(InkStroke::parseAll(strokes));
      read += input.strokes.last().size();
      input.texts.append(co_await Repo::sketchPageText(docId, i));
      input.backgrounds.append(std::nullopt);
      input.images.append(QHash<QString, QByteArray>());
    }
    const QByteArray pdf = co_await pdf_export::buildSketchPdf(std::move(input));
    const std::optional<QByteArray> doc = co_await Repo::docExportBytes(docId);
    size = pdf_export::embedEditableDoc(pdf, doc.value_or(QByteArray())).size();
  };
  for (auto _ : state) runNow(exporting(id, kExportPages, bytes, strokesRead));
  state.counters["file_kb"] = double(bytes) / 1024;
  state.counters["strokes"] = double(strokesRead);
  state.counters["target_ms"] = 2000;
}
BENCHMARK(BM_ExportFiftyPagesWithInk)->Unit(benchmark::kMillisecond)->Iterations(5);

// The export of the sketchpad made of the 300-page PDF, as its screen makes it: every page's PDF page
// rendered at the export's width and made PNG, then the file written with its progress told after each
// page read and each page written. "pages_per_second" is its rate; "ratio_to_without_progress" compares
// it with the same export told nothing (run that first).
constexpr double kExportWidth = 1200;

QCoro::Task<> exportPdfSketchpad(bool withProgress, qsizetype& told, qsizetype& bytes) {
  told = 0;
  SketchPdfInput input;
  for (int i = 0; i < kPages; ++i) {
    PageSettings page;
    page.pdfId = kMedia;
    page.pdfPage = i + 1;
    page.pdfAspect = 842.0 / 595;
    const PdfRenderHandle handle = PdfCache::request(kMedia, page.pdfPage, kExportWidth, page.pdfAspect);
    std::optional<QByteArray> bitmap = handle.bytes;
    if (!bitmap) bitmap = co_await handle.future();
    input.backgrounds.append(co_await pdf_js_io::_asPng(bitmap));
    input.pages.append(page);
    input.strokes.append(InkStrokeList());
    input.texts.append(QString());
    input.images.append(QHash<QString, QByteArray>());
    if (withProgress) ++told;
  }
  pdf_export::PagePainted onPage;
  if (withProgress)
    onPage = [&told](qsizetype, qsizetype) {
      ++told;
      return true;
    };
  const QByteArray pdf = co_await pdf_export::buildSketchPdf(std::move(input), onPage);
  bytes = pdf.size();
}

double exportWithoutProgressMs = 0;

void exportPdfPages(benchmark::State& state, bool withProgress) {
  fixture();
  pdf_js_io::_devicePixelRatio = [] { return 1.0; };
  double total = 0;
  qsizetype told = 0, bytes = 0;
  for (auto _ : state) {
    PdfCache::resetForTests();  // every page rendered anew, as on a first export
    pdf_js_io::_devicePixelRatio = [] { return 1.0; };
    QElapsedTimer timer;
    timer.start();
    runNow(exportPdfSketchpad(withProgress, told, bytes));
    const double ms = timer.nsecsElapsed() / 1e6;
    total += ms;
    state.SetIterationTime(ms / 1000);
  }
  const double mean = total / double(state.iterations());
  state.counters["pages_per_second"] = kPages / (mean / 1000);
  state.counters["file_mb"] = double(bytes) / (1024 * 1024);
  if (withProgress) {
    state.counters["progress_steps"] = double(told);
    if (exportWithoutProgressMs > 0)
      state.counters["ratio_to_without_progress"] = mean / exportWithoutProgressMs;
  } else {
    exportWithoutProgressMs = mean;
  }
  PdfCache::resetForTests();
  pdf_js_io::_devicePixelRatio = {};
}
void BM_ExportThreeHundredPdfPagesWithoutProgress(benchmark::State& state) { exportPdfPages(state, false); }
void BM_ExportThreeHundredPdfPagesWithProgress(benchmark::State& state) { exportPdfPages(state, true); }
BENCHMARK(BM_ExportThreeHundredPdfPagesWithoutProgress)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK(BM_ExportThreeHundredPdfPagesWithProgress)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

}  // namespace
