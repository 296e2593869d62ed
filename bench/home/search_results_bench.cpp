// Global search through the results view. Over a store of 2,000 mixed
// documents (notes, task lists, decks and sketchpads, one in sixteen holding
// the word searched for): the time from the view's first run to its first
// rows and to its 120 rows on screen, and the longest stretch of work between
// two turns of the event loop while it runs, in wall time and in the UI
// thread's CPU time. Over stores of 0, 2,000, 5,000 and 10,000 documents with
// their history: the same figures side by side, and the largest store's as ratios.
#include <benchmark/benchmark.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtWidgets/QWidget>
#include <algorithm>
#include <array>
#include <ctime>
#include <vector>

#include "bridge/native_lib.h"
#include "bridge/qen.h"
#include "platform/kv_io.h"
#include "repo/repo.h"
#include "repo_bench_kit.h"
#include "screens/home/search_results_view.h"
#include "store_maker.h"
#include "ui/theme.h"

namespace {

QString filler(int n) {
  return QStringLiteral(
             "Line %1 of the weekly plan: check the garden beds, water the seedlings, sort the shed. ")
      .arg(n)
      .repeated(6);
}

// 2,000 documents of four kinds; every sixteenth holds "orchid" once in its body.
void fillCorpus() {
  const double now = repo::nowMs();
  for (int i = 0; i < 2000; ++i) {
    const QString id = QStringLiteral("doc-%1").arg(i, 5, 10, QLatin1Char('0'));
    const bool hit = i % 16 == 7;
    const QString word = hit ? QStringLiteral(" an orchid ") : QStringLiteral(" a fern ");
    switch (i % 4) {
      case 0:
        qen::createDoc(id, QStringLiteral("note"), now);
        qen::noteSetText(id, filler(i) + word + filler(i + 1), now);
        break;
      case 1:
        qen::createDoc(id, QStringLiteral("tasklist"), now);
        for (int t = 0; t < 12; ++t) {
          const QString task = id + QStringLiteral("-t%1").arg(t);
          qen::taskAdd(id, task, QStringLiteral("Task %1 of the list").arg(t) + (t == 9 ? word : QString()),
                       now);
          qen::taskSetField(id, task, QStringLiteral("notes"), filler(t).left(120), now);
        }
        break;
      case 2:
        qen::createDoc(id, QStringLiteral("flashcards"), now);
        for (int c = 0; c < 20; ++c)
          qen::cardAdd(id, id + QStringLiteral("-c%1").arg(c), QStringLiteral("Question %1").arg(c),
                       QStringLiteral("Answer %1").arg(c) + (c == 17 ? word : QString()), now);
        break;
      default:
        qen::createDoc(id, QStringLiteral("sketchpad"), now);
        for (int p = 0; p < 3; ++p) {
          qen::sketchAddPage(id, now);
          qen::sketchSetPageText(id, p, filler(p).left(300) + (p == 2 ? word : QString()), now);
        }
        break;
    }
    qen::setDocTitle(id, QStringLiteral("Document %1").arg(i), now);
  }
}

// The CPU time of the calling thread: what a slice of the event loop worked, without the time the
// machine gave to other processes meanwhile.
double threadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// By the time a search shows its rows, the search field has drawn the query: the text system is up.
void warmTextSystem() {
  const QWidget probe;
  QImage scratch(200, 40, QImage::Format_ARGB32_Premultiplied);
  QPainter p(&scratch);
  p.setFont(ui::Theme::of(&probe).text.bodyLarge.font());
  p.drawText(scratch.rect(), QStringLiteral("orchid"));
}

// What one search through the view gave: when its first rows and all rows in view were made, and its
// longest stretch of work between two turns of the event loop, in wall and in thread CPU time.
struct SearchFigures {
  double firstRowsMs = -1;
  double settledMs = 0;
  double longestSliceMs = 0;
  double longestSliceCpuMs = 0;
  int hits = 0;
  int rowsMade = 0;
};

SearchFigures searchOnce(const QString& query) {
  SearchFigures out;
  QWidget window;
  window.resize(1280, 800);
  window.show();
  // The window's first frame is not the search's.
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  QElapsedTimer sinceStart;
  QElapsedTimer sinceBeat;
  double cpuAtBeat = threadCpuMs();
  // A beat on every free turn of the loop: the gap between two beats is the longest work in between.
  QTimer beat;
  beat.setInterval(0);
  QObject::connect(&beat, &QTimer::timeout, [&] {
    out.longestSliceMs = std::max(out.longestSliceMs, sinceBeat.nsecsElapsed() / 1e6);
    const double cpu = threadCpuMs();
    out.longestSliceCpuMs = std::max(out.longestSliceCpuMs, cpu - cpuAtBeat);
    cpuAtBeat = cpu;
    sinceBeat.restart();
  });
  sinceStart.start();
  sinceBeat.start();
  cpuAtBeat = threadCpuMs();
  beat.start();
  auto* view = new SearchResultsView(query, std::nullopt, AppThemeKey::standardLight, {}, 0, &window);
  view->setGeometry(window.rect());
  view->show();
  while (!view->settled()) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (out.firstRowsMs < 0 && !view->rows().isEmpty()) out.firstRowsMs = sinceStart.nsecsElapsed() / 1e6;
  }
  QCoreApplication::processEvents();
  out.settledMs = sinceStart.nsecsElapsed() / 1e6;
  if (out.firstRowsMs < 0) out.firstRowsMs = out.settledMs;
  beat.stop();
  out.hits = int(view->hits().size());
  out.rowsMade = int(view->rows().size());
  delete view;
  return out;
}

void BM_GlobalSearchFirst120Hits(benchmark::State& state) {
  repo_bench_kit::Workspace workspace;
  workspace.start();
  fillCorpus();
  warmTextSystem();

  SearchFigures worst;
  double totalMs = 0;
  double firstRowsMs = 0;
  for (auto _ : state) {
    const SearchFigures run = searchOnce(QStringLiteral("orchid"));
    worst.longestSliceMs = std::max(worst.longestSliceMs, run.longestSliceMs);
    worst.longestSliceCpuMs = std::max(worst.longestSliceCpuMs, run.longestSliceCpuMs);
    worst.hits = run.hits;
    worst.rowsMade = run.rowsMade;
    totalMs += run.settledMs;
    firstRowsMs += run.firstRowsMs;
    state.SetIterationTime(run.settledMs / 1000);
  }
  state.counters["hits"] = worst.hits;
  state.counters["rowsMade"] = worst.rowsMade;
  state.counters["firstRowsMs"] = firstRowsMs / double(state.iterations());
  state.counters["firstHitsMs"] = totalMs / double(state.iterations());
  state.counters["longestSliceMs"] = worst.longestSliceMs;
  state.counters["longestSliceCpuMs"] = worst.longestSliceCpuMs;
}
BENCHMARK(BM_GlobalSearchFirst120Hits)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

// The same search over the start-up benchmarks' stores of documents with their history (every kind, one
// in ten a folder): an empty store and stores of 2,000, 5,000 and 10,000 documents, each opened afresh
// for every search, in turns whose order rotates so that no store always runs on a warmer machine. The
// query is a word of most notes, task lists and decks. Figures are the medians of the turns per store
// (dN...: first rows, all rows in view, longest slice in wall and in the UI thread's CPU time), and the
// largest store's as ratios: its first rows to the 2,000-document store's, its longest slice to the
// empty store's (what the view costs with nothing to find).
struct ScaleStore {
  int count;
  QTemporaryDir dir;
  std::vector<SearchFigures> runs;
};

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double medianOf(const ScaleStore& store, double SearchFigures::*figure) {
  std::vector<double> values;
  for (const SearchFigures& run : store.runs) values.push_back(run.*figure);
  return median(values);
}

void BM_GlobalSearchOverStores(benchmark::State& state) {
  constexpr size_t kStores = 4;
  std::array<ScaleStore, kStores> stores{ScaleStore{0, {}, {}}, ScaleStore{2'000, {}, {}},
                                         ScaleStore{5'000, {}, {}}, ScaleStore{10'000, {}, {}}};
  for (ScaleStore& store : stores) {
    repo_bench_kit::Workspace workspace(store.dir.path());
    workspace.start();
    store_maker::makeStore(store.count, store_maker::History::edited);
  }
  warmTextSystem();
  size_t turn = 0;
  for (auto _ : state) {
    double elapsed = 0;
    for (size_t i = 0; i < kStores; ++i) {
      ScaleStore& store = stores[(turn + i) % kStores];
      repo_bench_kit::Workspace workspace(store.dir.path());
      workspace.start();
      store.runs.push_back(searchOnce(QStringLiteral("tomatoes")));
      elapsed += store.runs.back().settledMs;
    }
    ++turn;
    state.SetIterationTime(elapsed / 1000);
  }
  for (const ScaleStore& store : stores) {
    const std::string name = "d" + std::to_string(store.count);
    state.counters[name + "FirstRowsMs"] = medianOf(store, &SearchFigures::firstRowsMs);
    state.counters[name + "SettledMs"] = medianOf(store, &SearchFigures::settledMs);
    state.counters[name + "SliceMs"] = medianOf(store, &SearchFigures::longestSliceMs);
    state.counters[name + "SliceCpuMs"] = medianOf(store, &SearchFigures::longestSliceCpuMs);
  }
  const ScaleStore& empty = stores.front();
  const ScaleStore& small = stores[1];
  const ScaleStore& large = stores.back();
  state.counters["largeHits"] = large.runs.empty() ? 0 : large.runs.back().hits;
  state.counters["firstRowsLargeToSmall"] =
      medianOf(large, &SearchFigures::firstRowsMs) / medianOf(small, &SearchFigures::firstRowsMs);
  state.counters["sliceLargeToEmpty"] =
      medianOf(large, &SearchFigures::longestSliceMs) / medianOf(empty, &SearchFigures::longestSliceMs);
}
BENCHMARK(BM_GlobalSearchOverStores)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

// The search alone, without the view: its longest slice between yields.
void BM_GlobalSearchEngineSlices(benchmark::State& state) {
  repo_bench_kit::Workspace workspace;
  workspace.start();
  fillCorpus();
  double longestSliceMs = 0;
  for (auto _ : state) {
    QElapsedTimer sinceStart, sinceBeat;
    double longest = 0;
    QTimer beat;
    beat.setInterval(0);
    QObject::connect(&beat, &QTimer::timeout, [&] {
      longest = std::max(longest, sinceBeat.nsecsElapsed() / 1e6);
      sinceBeat.restart();
    });
    sinceStart.start();
    sinceBeat.start();
    beat.start();
    bool done = false;
    [](bool& done) -> QCoro::Task<> {
      co_await GlobalSearch::run(QStringLiteral("orchid"), std::nullopt);
      done = true;
    }(done);
    while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    beat.stop();
    longestSliceMs = std::max(longestSliceMs, longest);
    state.SetIterationTime(sinceStart.nsecsElapsed() / 1e9);
  }
  state.counters["longestSliceMs"] = longestSliceMs;
}
BENCHMARK(BM_GlobalSearchEngineSlices)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
