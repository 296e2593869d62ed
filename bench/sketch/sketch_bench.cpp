// A pen move on a page of 2000 strokes up to its painted frame (the 95th
// percentile as a counter), a finished stroke up to its painted frame, and
// opening a sketchpad of 20 pages of 200 strokes until the pages near the view are read.
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "bridge/qen.h"
#include "repo_bench_kit.h"
#include "screens/sketch/sketch_page_view.h"
#include "screens/sketch/sketchpad_screen.h"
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

void makePad(int pages, int strokesPerPage) {
  qen::createDoc(kPad, QStringLiteral("sketchpad"), repo::nowMs());
  for (int p = 0; p < pages; ++p) {
    qen::sketchAddPage(kPad, repo::nowMs());
    for (int k = 0; k < strokesPerPage; ++k) qen::sketchAddStroke(kPad, p, scribble(k + p), repo::nowMs());
  }
}

struct OpenPad {
  repo_bench_kit::Workspace workspace;
  std::optional<ui::test_kit::UiEnvironment> ui;
  std::unique_ptr<ui::test_kit::TestWindow> window;
  SketchpadScreen* screen = nullptr;
  QImage frame{900, 1000, QImage::Format_ARGB32_Premultiplied};

  OpenPad(int pages, int strokes) {
    workspace.start();
    makePad(pages, strokes);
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
  QPointF onPage(double x, double y) const {
    PageCanvas* c = screen->pageCanvas(0);
    return c->mapTo(window->widget(), QPointF(x, y) * c->params().pageWidth);
  }
};

void BM_PenMoveToPaintedFrame(benchmark::State& state) {
  OpenPad pad(1, 2000);
  pad.open();
  auto pen = pad.window->stylus();
  pen.down(pad.onPage(0.1, 0.3));
  pad.paint();
  std::vector<double> ms;
  int step = 0;
  for (auto _ : state) {
    ++step;
    QElapsedTimer timer;
    timer.start();
    pen.moveTo(pad.onPage(0.1 + 0.0015 * (step % 500), 0.3 + 0.02 * std::sin(step * 0.3)));
    pad.paint();
    ms.push_back(timer.nsecsElapsed() / 1e6);
  }
  pen.up();
  std::sort(ms.begin(), ms.end());
  state.counters["p95_ms"] = ms.empty() ? 0 : ms[size_t(double(ms.size() - 1) * 0.95)];
  state.counters["strokes"] = double(pad.screen->pageCanvas(0)->strokes().size());
}
BENCHMARK(BM_PenMoveToPaintedFrame)->Unit(benchmark::kMillisecond)->Iterations(400);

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
  std::sort(ms.begin(), ms.end());
  state.counters["p95_ms"] = ms.empty() ? 0 : ms[size_t(double(ms.size() - 1) * 0.95)];
  state.counters["rss_open_mb"] = before;
  state.counters["rss_end_mb"] = residentMb();
  state.counters["pages_built"] = double(pad.screen->pageView()->builtPages().size());
  state.counters["last_page_seen"] = double(pad.screen->pageView()->currentPage());
}
BENCHMARK(BM_ScrollThrough200Pages)->Unit(benchmark::kMillisecond)->Iterations(2200);

}  // namespace
