// An eraser drag (stroke and pixel eraser) up to its painted frame on a page of
// 20,000 strokes, and a lasso round 20,000 strokes with a move of them, each
// against the same on an empty page; under callgrind, the instructions of the
// timed steps alone, a dump for each run of them.
// A pen move up to its painted frame on a page of 20,000 strokes at 100 % and
// 300 % (the 95th percentile as a counter, with the same on an empty page of
// the same sketchpad as the reference; the whole window rendered, and the
// frame the window paints of what the move made dirty), a finished stroke up to its painted
// frame, opening a sketchpad of 20 pages of 200 strokes until the pages near
// the view are read, a wheel step to its painted frame while reading
// through 200 pages, with the resident memory before and after, the time
// of a view bake after a zoom on a page of 20,000 strokes against one of 200, an ink page of 20,000
// strokes from scratch (cold and with its geometry cached) and one of 200: the first frame showing ink,
// the page whole and the longest stretch of the UI thread, each against the same page repainted,
// the frames of page turns by the wheel through 200 pages scrolled sideways,
// and the pen-up frame on a page of 20,000 strokes with a save in it against
// the same frame without (also with the document's log at its bound), and what
// the core spends on that save: the whole document's export against the
// update since the last state vector, and a shared room's stroke taken in and
// saved against the same stroke taken into a copy alone.
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <ctime>
#include <optional>
#include <string>

#include <valgrind/callgrind.h>

#include "base/uncaught.h"
#include "bridge/qen.h"
#include "platform/file_io.h"
#include "repo/repo_docs.h"
#include "repo/repo_internal.h"
#include "repo_bench_kit.h"
#include "screens/sketch/canvas/ink_bake_cache.h"
#include "screens/sketch/canvas/sketch_page_view.h"
#include "screens/sketch/sketchpad_screen.h"
#include "sketch_model/sketch_prefs.h"
#include "ui/test_kit/ui_test_kit.h"

namespace {

const QString kPad = QStringLiteral("1700000000000099");

// A handwriting-like stroke of 40 points with pressures, somewhere on the page.
QString scribble(int n) {
  InkStroke s;
  const double x0 = 0.05 + 0.85 * double(n % 23) / 23;
  const double y0 = 0.05 + 1.3 * double(n % 97) / 97;
  for (int i = 0; i < 40; ++i) s.pts.append({x0 + i * 0.001, y0 + 0.01 * std::sin(i * 0.6)});
  s.pressures = QList<double>(40, 0.7);
  s.color = QColor(0x1A1A1A);
  s.width = 2.5 / 794;
  return s.toJson();
}

// pages of strokesPerPage strokes each, after `emptyPages` empty ones.
void makePad(int pages, int strokesPerPage, int emptyPages = 0) {
  qen::createDoc(kPad, QStringLiteral("sketchpad"), repo::nowMs());
  for (int p = 0; p < emptyPages; ++p) qen::sketchAddPage(kPad, repo::nowMs());
  for (int p = emptyPages; p < emptyPages + pages; ++p) {
    qen::sketchAddPage(kPad, repo::nowMs());
    for (int k = 0; k < strokesPerPage; ++k) qen::sketchAddStroke(kPad, p, scribble(k + p), repo::nowMs());
  }
}

// Under callgrind (run with --collect-atstart=no) the instructions of the timed steps only are counted,
// one dump for each run of steps named by `phase`.
class CountedSteps {
 public:
  explicit CountedSteps(std::string phase) : phase_(std::move(phase)) {}
  ~CountedSteps() { CALLGRIND_DUMP_STATS_AT(phase_.c_str()); }
  struct Step {
    Step() { CALLGRIND_TOGGLE_COLLECT; }
    ~Step() { CALLGRIND_TOGGLE_COLLECT; }
  };

 private:
  std::string phase_;
};

double p95(std::vector<double> ms) {
  if (ms.empty()) return 0;
  std::sort(ms.begin(), ms.end());
  return ms[size_t(double(ms.size() - 1) * 0.95)];
}

struct OpenPad {
  repo_bench_kit::Workspace workspace;
  std::optional<ui::test_kit::UiEnvironment> ui;
  std::unique_ptr<ui::test_kit::TestWindow> window;
  SketchpadScreen* screen = nullptr;
  QImage frame{900, 1000, QImage::Format_ARGB32_Premultiplied};

  OpenPad(int pages, int strokes, int emptyPages = 0) {
    workspace.start();
    makePad(pages, strokes, emptyPages);
    ui.emplace();
  }
  void open() {
    window.reset();
    screen = new SketchpadScreen(kPad);
    window = std::make_unique<ui::test_kit::TestWindow>(QSize(900, 1000), screen);
    while (!allRead()) ui->pump(16);
    paint();
  }
  // Every page that has a canvas (those near the view) has read its strokes.
  bool allRead() const {
    if (!screen->isLoaded()) return false;
    const QList<int> built = screen->pageView()->builtPages();
    if (built.isEmpty()) return false;
    for (int p : built)
      if (screen->pageCanvas(p)->loadsDone() == 0) return false;
    return true;
  }
  void paint() {
    QPainter p(&frame);
    window->widget()->render(&p);
  }
  QPointF onPage(double x, double y, int page = 0) const {
    PageCanvas* c = screen->pageCanvas(page);
    return c->mapTo(window->widget(), QPointF(x, y) * c->params().pageWidth);
  }
  // Shows the page at a zoom, its top left corner in view, and waits until it has read its strokes
  // and baked them at that size, and for the chrome to come to rest.
  void show(int page, double zoom) {
    SketchPageView* view = screen->pageView();
    view->applyZoom(QPointF(0, 0), zoom);
    view->jumpToPage(page);
    while (!allRead() || !screen->pageCanvas(page)) ui->pump(16);
    paint();
    for (int i = 0; i < 2000 && !baked(page); ++i) {
      ui->pump(16);
      paint();
    }
    // The chrome a jump shows (the page island, the scrollbar) has faded out, on a page that bakes at
    // once as on one that takes many frames: both are measured under the same chrome.
    ui->pump(kChromeRestMs);
    paint();
  }
  static constexpr qint64 kChromeRestMs = 3000;
  bool baked(int page) const {
    const PageCanvas* c = screen->pageCanvas(page);
    if (!c || c->strokes().isEmpty()) return true;
    return !c->inkBake().isNull() && c->bakedSize() == c->pageSize() && !c->bakePartial();
  }
  // The time of each pen move on the page up to its painted frame, in ms: the whole window rendered
  // (wholeWindow), or the frame the window itself paints, of what the move made dirty. paints counts
  // the page's paint events.
  std::vector<double> penMoves(int page, int moves, bool wholeWindow = true, int* paints = nullptr) {
    struct PaintCount : QObject {
      int n = 0;
      bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++n;
        return false;
      }
    } counted;
    auto pen = window->stylus();
    pen.down(onPage(0.1, 0.3, page));
    paint();
    QCoreApplication::processEvents();
    screen->pageCanvas(page)->installEventFilter(&counted);
    std::vector<double> ms;
    CountedSteps steps(std::string("pen page ") + std::to_string(page) +
                       (wholeWindow ? " window" : " frame"));
    for (int step = 1; step <= moves; ++step) {
      QElapsedTimer timer;
      timer.start();
      CountedSteps::Step counting;
      pen.moveTo(onPage(0.1 + 0.0005 * (step % 500), 0.3 + 0.02 * std::sin(step * 0.3), page));
      if (wholeWindow)
        paint();
      else
        QCoreApplication::processEvents();
      ms.push_back(timer.nsecsElapsed() / 1e6);
    }
    screen->pageCanvas(page)->removeEventFilter(&counted);
    if (paints) *paints = counted.n;
    pen.up();
    ui->pump(16);
    return ms;
  }
};

// Arguments: the strokes on the page and the zoom in percent. Page 0 is empty and is the reference; page
// 1 holds the strokes.
void BM_PenMoveToPaintedFrame(benchmark::State& state) {
  const int strokes = int(state.range(0));
  const double zoom = double(state.range(1)) / 100;
  OpenPad pad(1, strokes, 1);
  pad.open();
  for (auto _ : state) {
    pad.show(0, zoom);
    const double reference = p95(pad.penMoves(0, 300));
    int referencePaints = 0;
    const double referenceFrame = p95(pad.penMoves(0, 300, false, &referencePaints));
    pad.show(1, zoom);
    const double loaded = p95(pad.penMoves(1, 300));
    int paints = 0;
    const double frame = p95(pad.penMoves(1, 300, false, &paints));
    state.counters["p95_ms"] = loaded;
    state.counters["empty_page_p95_ms"] = reference;
    state.counters["ratio_to_empty"] = reference > 0 ? loaded / reference : 0;
    // The frames the window paints itself, of the dirty region only.
    state.counters["frame_p95_ms"] = frame;
    state.counters["empty_page_frame_p95_ms"] = referenceFrame;
    state.counters["frame_ratio_to_empty"] = referenceFrame > 0 ? frame / referenceFrame : 0;
    state.counters["page_paints"] = paints;
    state.counters["empty_page_paints"] = referencePaints;
  }
  state.counters["strokes"] = double(pad.screen->pageCanvas(1)->strokes().size());
  state.counters["zoom"] = pad.screen->pageView()->zoom();
}
BENCHMARK(BM_PenMoveToPaintedFrame)
    ->Args({20000, 100})
    ->Args({20000, 300})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// An eraser drag up to its painted frame on a page of 20,000 strokes, against
// the same drag on the empty page. Argument: 0 the stroke eraser, 1 the pixel
// eraser. The drag crosses ink all the way, so most moves hit strokes.
std::vector<double> eraserMoves(OpenPad& pad, int page, int moves) {
  auto mouse = pad.window->mouse();
  mouse.down(pad.onPage(0.05, 0.2, page));
  pad.paint();
  std::vector<double> ms;
  CountedSteps counted("eraser page " + std::to_string(page));
  for (int step = 1; step <= moves; ++step) {
    QElapsedTimer timer;
    timer.start();
    CountedSteps::Step counting;
    mouse.moveTo(pad.onPage(0.05 + 0.9 * double(step % 200) / 200, 0.2 + 0.6 * double(step / 200) / 3, page));
    pad.paint();
    ms.push_back(timer.nsecsElapsed() / 1e6);
  }
  mouse.up();
  pad.ui->pump(16);
  return ms;
}

void BM_EraserDragToPaintedFrame(benchmark::State& state) {
  OpenPad pad(1, 20000, 1);
  pad.open();
  SketchToolController& tools = pad.screen->tools();
  tools.setMode(QStringLiteral("eraser"));
  tools.eraserMode = state.range(0) == 0 ? QStringLiteral("stroke") : QStringLiteral("pixel");
  tools.eraserSize = 6;
  for (auto _ : state) {
    pad.show(0, 1);
    const double reference = p95(eraserMoves(pad, 0, 300));
    pad.show(1, 1);
    const double loaded = p95(eraserMoves(pad, 1, 300));
    state.counters["p95_ms"] = loaded;
    state.counters["empty_page_p95_ms"] = reference;
    state.counters["ratio_to_empty"] = reference > 0 ? loaded / reference : 0;
  }
  state.counters["strokes_left"] = double(pad.screen->pageCanvas(1)->strokes().size());
}
BENCHMARK(BM_EraserDragToPaintedFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

// A lasso round a page of 20,000 strokes, then a move of the whole selection,
// each move up to its painted frame, against the same lasso on the empty page:
// the whole window rendered (wholeWindow), or the frame the window paints of
// what the move made dirty.
std::vector<double> lassoMoves(OpenPad& pad, int page, int moves, bool wholeWindow = true) {
  auto mouse = pad.window->mouse();
  mouse.down(pad.onPage(0.01, 0.01, page));
  std::vector<double> ms;
  std::optional<CountedSteps> counted(
      std::in_place, "lasso page " + std::to_string(page) + (wholeWindow ? " window" : " frame"));
  for (int step = 1; step <= moves; ++step) {
    // Round the page's edge: along the top, down the right, back along the bottom and up the left.
    const double t = 4.0 * step / moves;
    const QPointF at = t < 1   ? QPointF(0.01 + 0.98 * t, 0.01)
                       : t < 2 ? QPointF(0.99, 0.01 + 1.39 * (t - 1))
                       : t < 3 ? QPointF(0.99 - 0.98 * (t - 2), 1.40)
                               : QPointF(0.01, 1.40 - 1.39 * (t - 3));
    QElapsedTimer timer;
    timer.start();
    CountedSteps::Step counting;
    mouse.moveTo(pad.onPage(at.x(), at.y(), page));
    if (wholeWindow)
      pad.paint();
    else
      QCoreApplication::processEvents();
    ms.push_back(timer.nsecsElapsed() / 1e6);
  }
  counted.reset();
  mouse.up();
  pad.ui->pump(16);
  return ms;
}

std::vector<double> selectionMoves(OpenPad& pad, int page, int moves) {
  auto mouse = pad.window->mouse();
  const QRectF b = *pad.screen->pageCanvas(page)->selection().bounds();
  mouse.down(pad.onPage(b.center().x(), b.center().y(), page));
  std::vector<double> ms;
  std::optional<CountedSteps> counted(std::in_place, "selection move page " + std::to_string(page));
  for (int step = 1; step <= moves; ++step) {
    QElapsedTimer timer;
    timer.start();
    CountedSteps::Step counting;
    mouse.moveTo(pad.onPage(b.center().x() + 0.0002 * step, b.center().y() + 0.0001 * step, page));
    pad.paint();
    ms.push_back(timer.nsecsElapsed() / 1e6);
  }
  mouse.up();
  pad.ui->pump(16);
  return ms;
}

void BM_LassoAndMoveToPaintedFrame(benchmark::State& state) {
  OpenPad pad(1, 20000, 1);
  pad.open();
  for (auto _ : state) {
    pad.screen->tools().enterLasso();
    // Small enough that the whole page is in the window.
    pad.show(0, 0.6);
    const double referenceFrame = p95(lassoMoves(pad, 0, 300, false));
    const double reference = p95(lassoMoves(pad, 0, 300));
    pad.screen->tools().enterLasso();
    pad.show(1, 0.6);
    const double frame = p95(lassoMoves(pad, 1, 300, false));
    pad.screen->pageCanvas(1)->clearSelection();
    const double lasso = p95(lassoMoves(pad, 1, 300));
    state.counters["selected"] = double(pad.screen->pageCanvas(1)->selection().selected().size());
    const double move = p95(selectionMoves(pad, 1, 300));
    state.counters["lasso_p95_ms"] = lasso;
    state.counters["move_p95_ms"] = move;
    state.counters["empty_page_lasso_p95_ms"] = reference;
    state.counters["lasso_ratio_to_empty"] = reference > 0 ? lasso / reference : 0;
    state.counters["zoom"] = pad.screen->pageView()->zoom();
    state.counters["move_ratio_to_empty"] = reference > 0 ? move / reference : 0;
    // The frames the window paints itself, of the dirty region only.
    state.counters["lasso_frame_p95_ms"] = frame;
    state.counters["empty_page_lasso_frame_p95_ms"] = referenceFrame;
    state.counters["lasso_frame_ratio_to_empty"] = referenceFrame > 0 ? frame / referenceFrame : 0;
  }
}
BENCHMARK(BM_LassoAndMoveToPaintedFrame)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_FinishedStrokeToPaintedFrame(benchmark::State& state) {
  OpenPad pad(1, 2000);
  pad.open();
  auto pen = pad.window->stylus();
  int n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const double y = 0.1 + 0.002 * (n++ % 500);
    pen.down(pad.onPage(0.2, y));
    for (int i = 1; i <= 20; ++i) pen.moveTo(pad.onPage(0.2 + 0.004 * i, y + 0.003 * std::sin(i)));
    state.ResumeTiming();
    pen.up();
    pad.paint();
  }
  state.counters["strokes"] = double(pad.screen->pageCanvas(0)->strokes().size());
}
BENCHMARK(BM_FinishedStrokeToPaintedFrame)->Unit(benchmark::kMillisecond)->Iterations(50);

double median(std::vector<double> ms) {
  if (ms.empty()) return 0;
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2];
}

// The pen-up frame on a page of 20,000 strokes when the save lands in it (the
// repository's flush started between the pen-up and the paint, as its timer
// does), against the same frame without a save, interleaved; medians of each.
void BM_PenUpFrameDuringASave(benchmark::State& state) {
  OpenPad pad(1, 20000);
  pad.open();
  pad.show(0, 1);
  auto pen = pad.window->stylus();
  std::vector<double> saving;
  std::vector<double> quiet;
  int n = 0;
  for (auto _ : state) {
    for (int run = 0; run < 40; ++run, ++n) {
      const bool save = run % 2 == 1;
      const double y = 0.1 + 0.002 * (n % 500);
      pen.down(pad.onPage(0.2, y));
      for (int i = 1; i <= 20; ++i) pen.moveTo(pad.onPage(0.2 + 0.004 * i, y + 0.003 * std::sin(i)));
      pad.paint();
      QElapsedTimer timer;
      timer.start();
      pen.up();
      if (save) uncaught::launch(Repo::flush());
      pad.paint();
      (save ? saving : quiet).push_back(timer.nsecsElapsed() / 1e6);
      // The write settles before the next stroke, and nothing is left for a
      // save that the next run does not time.
      file_io::waitForWrites();
      pad.ui->pump(16);
      repo_bench_kit::runNow(Repo::flush());
      file_io::waitForWrites();
      pad.ui->pump(16);
    }
  }
  const double withSave = median(saving);
  const double without = median(quiet);
  state.counters["save_frame_ms"] = withSave;
  state.counters["no_save_frame_ms"] = without;
  state.counters["ratio_to_no_save"] = without > 0 ? withSave / without : 0;
  state.counters["strokes"] = double(pad.screen->pageCanvas(0)->strokes().size());
}
BENCHMARK(BM_PenUpFrameDuringASave)->Unit(benchmark::kMillisecond)->Iterations(1);

// The same pen-up frame when the save in it finds the document's log at its bound (as many records as
// a pause-free save takes before the whole document is written), against the frame without a save;
// each saving run first fills the log by strokes and their saves, untimed, and writes the document
// whole after it, as the way out does. Medians, and the longest saving frame.
void BM_PenUpFrameDuringASaveAtTheLogsBound(benchmark::State& state) {
  OpenPad pad(1, 20000);
  pad.open();
  pad.show(0, 1);
  auto pen = pad.window->stylus();
  int n = 0;
  const auto stroke = [&] {
    const double y = 0.1 + 0.002 * (n++ % 500);
    pen.down(pad.onPage(0.2, y));
    for (int i = 1; i <= 20; ++i) pen.moveTo(pad.onPage(0.2 + 0.004 * i, y + 0.003 * std::sin(i)));
    pad.paint();
  };
  const auto settle = [&] {
    file_io::waitForWrites();
    pad.ui->pump(16);
    repo_bench_kit::runNow(Repo::flush());
    file_io::waitForWrites();
    pad.ui->pump(16);
  };
  const auto logRecords = [] {
    const auto log = Repo::_state._docLogs.value(kPad);
    return log ? log->records : 0;
  };
  std::vector<double> saving;
  std::vector<double> quiet;
  for (auto _ : state) {
    for (int run = 0; run < 10; ++run) {
      const bool save = run % 2 == 1;
      if (save) {
        Repo::flushSync();
        while (logRecords() < Repo::kDocLogMostRecords) {
          stroke();
          pen.up();
          settle();
        }
      }
      stroke();
      QElapsedTimer timer;
      timer.start();
      pen.up();
      if (save) uncaught::launch(Repo::flush());
      pad.paint();
      (save ? saving : quiet).push_back(timer.nsecsElapsed() / 1e6);
      settle();
    }
  }
  const double withSave = median(saving);
  const double without = median(quiet);
  state.counters["save_frame_ms"] = withSave;
  state.counters["longest_save_frame_ms"] = *std::max_element(saving.begin(), saving.end());
  state.counters["no_save_frame_ms"] = without;
  state.counters["ratio_to_no_save"] = without > 0 ? withSave / without : 0;
  state.counters["log_records_after"] = logRecords();
}
BENCHMARK(BM_PenUpFrameDuringASaveAtTheLogsBound)->Unit(benchmark::kMillisecond)->Iterations(1);

// What a save of one new stroke on a page of 20,000 strokes costs the UI
// thread in the core: the whole document's export against the update since
// the state vector before the stroke; medians of each, with their sizes.
void BM_SaveOfOneStrokeOnALargePad(benchmark::State& state) {
  repo_bench_kit::Workspace workspace;
  workspace.start();
  makePad(1, 20000);
  std::vector<double> exports;
  std::vector<double> diffs;
  qsizetype exportBytes = 0;
  qsizetype diffBytes = 0;
  int n = 0;
  for (auto _ : state) {
    for (int run = 0; run < 20; ++run, ++n) {
      const QByteArray before = qen::docStateVector(kPad).value_or(QByteArray());
      qen::sketchAddStroke(kPad, 0, scribble(n), repo::nowMs());
      QElapsedTimer timer;
      timer.start();
      exportBytes = qen::docExport(kPad).value_or(QByteArray()).size();
      exports.push_back(timer.nsecsElapsed() / 1e6);
      timer.restart();
      diffBytes = qen::docDiff(kPad, before).value_or(QByteArray()).size();
      diffs.push_back(timer.nsecsElapsed() / 1e6);
    }
  }
  const double whole = median(exports);
  const double since = median(diffs);
  state.counters["export_ms"] = whole;
  state.counters["diff_ms"] = since;
  state.counters["diff_to_export"] = whole > 0 ? since / whole : 0;
  state.counters["export_bytes"] = double(exportBytes);
  state.counters["diff_bytes"] = double(diffBytes);
}
BENCHMARK(BM_SaveOfOneStrokeOnALargePad)->Unit(benchmark::kMillisecond)->Iterations(1);

// A stroke drawn by someone sharing the sketchpad, arriving through its room, on a page of 20,000
// strokes: what taking it in and saving it costs the UI thread, against taking the same stroke into a
// copy of the document alone (no save); medians.
void BM_ASharedRoomsStrokeOnALargePad(benchmark::State& state) {
  repo_bench_kit::Workspace workspace;
  workspace.start();
  makePad(1, 20000);
  Repo::_touch(kPad);
  repo_bench_kit::runNow(Repo::flush());
  file_io::waitForWrites();
  const QString peer = QStringLiteral("1700000000000098");
  const QString mirror = QStringLiteral("1700000000000097");
  const QByteArray whole = qen::docExport(kPad).value_or(QByteArray());
  qen::docImport(peer, whole);
  qen::docImport(mirror, whole);
  std::vector<double> taken;
  std::vector<double> imports;
  int n = 0;
  for (auto _ : state) {
    for (int run = 0; run < 20; ++run, ++n) {
      const QByteArray before = qen::docStateVector(kPad).value_or(QByteArray());
      qen::sketchAddStroke(peer, 0, scribble(n), repo::nowMs());
      const QByteArray update = qen::docDiff(peer, before).value_or(QByteArray());
      QElapsedTimer timer;
      timer.start();
      qen::docImport(mirror, update);
      imports.push_back(timer.nsecsElapsed() / 1e6);
      timer.restart();
      Repo::_syncEngine->applyShareRemote(kPad, update);
      taken.push_back(timer.nsecsElapsed() / 1e6);
      file_io::waitForWrites();
      QCoreApplication::processEvents();
    }
  }
  const double withSave = median(taken);
  const double alone = median(imports);
  state.counters["taken_and_saved_ms"] = withSave;
  state.counters["import_alone_ms"] = alone;
  state.counters["ratio_to_import"] = alone > 0 ? withSave / alone : 0;
  state.counters["strokes"] = double(qen::sketchStrokes(kPad, 0).size());
}
BENCHMARK(BM_ASharedRoomsStrokeOnALargePad)->Unit(benchmark::kMillisecond)->Iterations(1);

struct ViewBake {
  double ms = 0;  // from the zoom until the bake is complete at the new size
  int frames = 0;
  QSize pixels;
  double recentMb = 0;  // the recent bakes kept, after it
};

// A page baked at 100 %, then zoomed to 200 % with the view still: the time
// until its view bake is complete at the new size, frames and slices between
// them included. The first view bake waits for the size to hold (180 ms on
// the test clock, no real time).
ViewBake viewBakeAfterZoom(int strokes) {
  InkBakeCache::reset();  // a bake of an earlier run is not taken over
  OpenPad pad(1, strokes);
  pad.open();
  pad.show(0, 1);
  pad.screen->pageView()->applyZoom(QPointF(0, 0), 2);
  ViewBake run;
  QElapsedTimer timer;
  timer.start();
  pad.paint();
  for (; run.frames < 5000 && !pad.baked(0); ++run.frames) {
    pad.ui->pump(16);
    pad.paint();
  }
  run.ms = timer.nsecsElapsed() / 1e6;
  run.pixels = pad.screen->pageCanvas(0)->inkBake().size();
  run.recentMb = double(InkBakeCache::bytes()) / (1024 * 1024);
  return run;
}

// The view bake of a page of 20,000 strokes after a zoom, against the same on a page of 200.
void BM_ViewBakeAfterZoom(benchmark::State& state) {
  for (auto _ : state) {
    const ViewBake small = viewBakeAfterZoom(200);
    const ViewBake loaded = viewBakeAfterZoom(20000);
    state.counters["bake_ms"] = loaded.ms;
    state.counters["frames"] = loaded.frames;
    state.counters["small_page_bake_ms"] = small.ms;
    state.counters["ratio_to_small"] = small.ms > 0 ? loaded.ms / small.ms : 0;
    state.counters["bake_px"] = double(loaded.pixels.width()) * loaded.pixels.height();
    state.counters["recent_bakes_mb"] = loaded.recentMb;
  }
}
BENCHMARK(BM_ViewBakeAfterZoom)->Unit(benchmark::kMillisecond)->Iterations(1);

// The processor time this thread has run, in ms.
double threadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The longest stretch the UI thread runs without taking its next event: the time between one event's
// delivery and the next one's, a timer's callback or a slice of work included. A painted frame counts
// whole, as one stretch. Beside it, the most processor time the thread ran in one stretch: on a busy
// machine a stretch takes longer than the work in it, by the time the thread waited for a processor.
class SliceMeter : public QObject {
 public:
  SliceMeter() {
    QCoreApplication::instance()->installEventFilter(this);
    since_.start();
    cpuSince_ = threadCpuMs();
    active_ = this;
  }
  ~SliceMeter() override {
    QCoreApplication::instance()->removeEventFilter(this);
    active_ = nullptr;
  }
  static void markActive() {
    if (active_ && !active_->painting_) active_->mark();
  }
  double longestMs() const { return longestMs_; }
  double longestCpuMs() const { return longestCpuMs_; }
  // A frame rendered by the benchmark: measured whole, the events inside it not splitting it.
  void paintFrame(OpenPad& pad) {
    mark();
    painting_ = true;
    pad.paint();
    painting_ = false;
    mark();
  }
  // Ends the current stretch without counting it (the benchmark's own checks).
  void restart() {
    since_.restart();
    cpuSince_ = threadCpuMs();
  }

 protected:
  bool eventFilter(QObject*, QEvent*) override {
    if (!painting_) mark();
    return false;
  }

 private:
  void mark() {
    const double cpu = threadCpuMs();
    longestMs_ = std::max(longestMs_, since_.nsecsElapsed() / 1e6);
    longestCpuMs_ = std::max(longestCpuMs_, cpu - cpuSince_);
    restart();
  }

  static inline SliceMeter* active_ = nullptr;
  QElapsedTimer since_;
  double cpuSince_ = 0;
  double longestMs_ = 0;
  double longestCpuMs_ = 0;
  bool painting_ = false;
};

// The test clock, but for the microseconds by which slices of work are timed: those run in real time,
// so that a sliced bake gives the frame back as it would in the program.
class RealSlicesClock : public ClockSource {
 public:
  explicit RealSlicesClock(ManualClock& manual) : manual_(manual) {
    real_.start();
    Clock::install(this);
  }
  ~RealSlicesClock() override { Clock::install(&manual_); }
  qint64 wallMs() const override { return manual_.wallMs(); }
  qint64 monotonicMs() const override { return manual_.monotonicMs(); }
  qint64 monotonicUs() const override { return manual_.monotonicMs() * 1000 + real_.nsecsElapsed() / 1000; }
  // Each timer's callback is a stretch of its own, and so is the repaint it asked for: the test clock
  // fires the timers that fall due while it advances back to back, where the program's event loop would
  // take its events between them.
  std::unique_ptr<TimerBackend> createTimer(std::function<void()> onFire) override {
    return manual_.createTimer([onFire = std::move(onFire)] {
      SliceMeter::markActive();
      onFire();
      SliceMeter::markActive();
      // The repaints a callback asked for, which the program's event loop would deliver before the next.
      QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
      SliceMeter::markActive();
    });
  }

 private:
  ManualClock& manual_;
  QElapsedTimer real_;
};

struct FromScratch {
  double firstInkMs = 0;    // from the screen loaded to the first painted frame that shows ink of the page
  double wholeMs = 0;       // from the screen loaded to the painted frame in which the page's ink is whole
  double longestMs = 0;     // the longest stretch of the UI thread from the screen's creation until then
  double longestCpuMs = 0;  // the most processor time the UI thread ran in one stretch
  double repaintMs = 0;     // the same page painted again once whole (the median of a few)
  int frames = 0;           // frames from the screen loaded until the ink is whole
};

bool showsInk(const PageCanvas* c) { return c && !c->strokes().isEmpty() && !c->inkBake().isNull(); }

// A page opened with no recent bake to take over, its frames pumped and painted until its ink is
// baked whole at its size. Opened twice: the second time the strokes' geometry is cached.
FromScratch pageFromScratch(OpenPad& pad) {
  InkBakeCache::reset();
  RealSlicesClock slices(pad.ui->clock());
  pad.window.reset();
  FromScratch run;
  std::optional<SliceMeter> meter;
  meter.emplace();
  pad.screen = new SketchpadScreen(kPad);
  pad.window = std::make_unique<ui::test_kit::TestWindow>(QSize(900, 1000), pad.screen);
  std::optional<QElapsedTimer> sinceLoaded;
  for (int i = 0; i < 5000; ++i) {
    pad.ui->pump(16);
    meter->paintFrame(pad);
    if (!sinceLoaded) {
      if (pad.screen->isLoaded()) {
        sinceLoaded.emplace();
        sinceLoaded->start();
      }
    } else {
      ++run.frames;
      const double elapsed = sinceLoaded->nsecsElapsed() / 1e6;
      if (run.firstInkMs == 0 && showsInk(pad.screen->pageCanvas(0))) run.firstInkMs = elapsed;
      if (pad.allRead() && pad.baked(0)) {
        run.wholeMs = elapsed;
        break;
      }
    }
    meter->restart();
  }
  run.longestMs = meter->longestMs();
  run.longestCpuMs = meter->longestCpuMs();
  meter.reset();
  std::vector<double> repaints;
  for (int i = 0; i < 5; ++i) {
    QElapsedTimer timer;
    timer.start();
    pad.paint();
    repaints.push_back(timer.nsecsElapsed() / 1e6);
  }
  std::sort(repaints.begin(), repaints.end());
  run.repaintMs = repaints[repaints.size() / 2];
  return run;
}

void countFromScratch(benchmark::State& state, const char* name, const FromScratch& run) {
  const auto ratio = [&](double ms) { return run.repaintMs > 0 ? ms / run.repaintMs : 0; };
  const std::string n(name);
  state.counters[n + "_first_ink_ms"] = run.firstInkMs;
  state.counters[n + "_whole_ms"] = run.wholeMs;
  state.counters[n + "_longest_slice_ms"] = run.longestMs;
  state.counters[n + "_longest_slice_cpu_ms"] = run.longestCpuMs;
  state.counters[n + "_repaint_ms"] = run.repaintMs;
  state.counters[n + "_first_ink_ratio"] = ratio(run.firstInkMs);
  state.counters[n + "_whole_ratio"] = ratio(run.wholeMs);
  state.counters[n + "_longest_slice_ratio"] = ratio(run.longestMs);
  state.counters[n + "_frames"] = run.frames;
}

// An ink page of 20,000 strokes from scratch, cold and with its geometry cached, against one of 200;
// each against the same page painted again once whole.
void BM_InkPageFromScratch(benchmark::State& state) {
  for (auto _ : state) {
    FromScratch small;
    {
      OpenPad pad(1, 200);
      pageFromScratch(pad);
      small = pageFromScratch(pad);
    }
    OpenPad loaded(1, 20000);
    countFromScratch(state, "cold", pageFromScratch(loaded));
    countFromScratch(state, "cached", pageFromScratch(loaded));
    countFromScratch(state, "small_page", small);
    state.counters["strokes"] = double(loaded.screen->pageCanvas(0)->strokes().size());
  }
}
BENCHMARK(BM_InkPageFromScratch)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_OpenSketchpadOf20Pages(benchmark::State& state) {
  OpenPad pad(20, 200);
  for (auto _ : state) pad.open();
}
BENCHMARK(BM_OpenSketchpadOf20Pages)->Unit(benchmark::kMillisecond)->Iterations(5);

// Resident memory of the process in MB.
double residentMb() {
  QFile statm(QStringLiteral("/proc/self/statm"));
  if (!statm.open(QIODevice::ReadOnly)) return 0;
  const QList<QByteArray> fields = statm.readAll().split(' ');
  return fields.size() > 1 ? fields[1].toDouble() * 4096 / (1024.0 * 1024.0) : 0;
}

// A wheel step of the page view to its painted frame while reading through a
// sketchpad of 200 pages, and the resident memory at the end, which the cache
// extent bounds rather than the page count.
void BM_ScrollThrough200Pages(benchmark::State& state) {
  OpenPad pad(200, 20);
  pad.open();
  const double before = residentMb();
  // The reference: a painted frame with nothing moving.
  std::vector<double> still;
  for (int i = 0; i < 100; ++i) {
    QElapsedTimer timer;
    timer.start();
    pad.paint();
    still.push_back(timer.nsecsElapsed() / 1e6);
  }
  std::vector<double> ms;
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    pad.window->wheel(QPointF(450, 500), QPoint(0, -240));
    pad.paint();
    ms.push_back(timer.nsecsElapsed() / 1e6);
    state.PauseTiming();
    pad.ui->pump(16);  // the pages that came into view read themselves
    state.ResumeTiming();
  }
  state.counters["p95_ms"] = p95(ms);
  state.counters["still_frame_p95_ms"] = p95(still);
  state.counters["ratio_to_still"] = p95(still) > 0 ? p95(ms) / p95(still) : 0;
  state.counters["rss_open_mb"] = before;
  state.counters["rss_end_mb"] = residentMb();
  state.counters["pages_built"] = double(pad.screen->pageView()->builtPages().size());
  state.counters["last_page_seen"] = double(pad.screen->pageView()->currentPage());
}
BENCHMARK(BM_ScrollThrough200Pages)->Unit(benchmark::kMillisecond)->Iterations(2200);

// Each painted frame of a page turn by the wheel, through 200 pages scrolled
// sideways, against a painted frame with nothing moving; and the resident
// memory at the end.
void BM_TurnPagesThrough200Sideways(benchmark::State& state) {
  OpenPad pad(200, 20);
  SketchPrefs prefs;
  prefs.scrollDir = QStringLiteral("horizontal");
  prefs.save(kPad);
  pad.open();
  const double before = residentMb();
  std::vector<double> still;
  for (int i = 0; i < 100; ++i) {
    QElapsedTimer timer;
    timer.start();
    pad.paint();
    still.push_back(timer.nsecsElapsed() / 1e6);
  }
  std::vector<double> ms;
  SketchPageView* view = pad.screen->pageView();
  for (auto _ : state) {
    state.PauseTiming();
    pad.ui->pump(300);  // past the wheel's pause between turns
    state.ResumeTiming();
    pad.window->wheel(QPointF(450, 500), QPoint(0, -120));
    // The frames of the slide onto the next page.
    while (view->sliding()) {
      QElapsedTimer timer;
      timer.start();
      pad.ui->pump(16);
      pad.paint();
      ms.push_back(timer.nsecsElapsed() / 1e6);
    }
  }
  state.counters["p95_ms"] = p95(ms);
  state.counters["still_frame_p95_ms"] = p95(still);
  state.counters["ratio_to_still"] = p95(still) > 0 ? p95(ms) / p95(still) : 0;
  state.counters["rss_open_mb"] = before;
  state.counters["rss_end_mb"] = residentMb();
  state.counters["pages_built"] = double(view->builtPages().size());
  state.counters["last_page_seen"] = double(view->currentPage());
}
BENCHMARK(BM_TurnPagesThrough200Sideways)->Unit(benchmark::kMillisecond)->Iterations(199);

}  // namespace
