// Global search through the results view over a store of 2,000 mixed
// documents (notes, task lists, decks and sketchpads, one in sixteen holding
// the word searched for): the time from the view's first run to its 120
// rows on screen, and the longest stretch of work between two turns of the
// event loop while it runs, in wall time and in the UI thread's CPU time.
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
#include <ctime>

#include "bridge/native_lib.h"
#include "bridge/qen.h"
#include "platform/kv_io.h"
#include "repo/repo.h"
#include "repo_bench_kit.h"
#include "screens/home/search_results_view.h"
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

void BM_GlobalSearchFirst120Hits(benchmark::State& state) {
  repo_bench_kit::Workspace workspace;
  workspace.start();
  fillCorpus();
  warmTextSystem();

  double longestSliceMs = 0;
  double longestSliceCpuMs = 0;
  double totalMs = 0;
  int hits = 0;
  int rowsMade = 0;
  for (auto _ : state) {
    QWidget window;
    window.resize(1280, 800);
    window.show();
    // The window's first frame is not the search's.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    QElapsedTimer sinceStart;
    QElapsedTimer sinceBeat;
    double longest = 0;
    double longestCpu = 0;
    double cpuAtBeat = threadCpuMs();
    // A beat on every free turn of the loop: the gap between two beats is the longest work in between.
    QTimer beat;
    beat.setInterval(0);
    SearchResultsView* view = nullptr;
    QObject::connect(&beat, &QTimer::timeout, [&] {
      const double gap = sinceBeat.nsecsElapsed() / 1e6;
      longest = std::max(longest, gap);
      const double cpu = threadCpuMs();
      longestCpu = std::max(longestCpu, cpu - cpuAtBeat);
      cpuAtBeat = cpu;
      sinceBeat.restart();
    });
    sinceStart.start();
    sinceBeat.start();
    cpuAtBeat = threadCpuMs();
    beat.start();
    view = new SearchResultsView(QStringLiteral("orchid"), std::nullopt, AppThemeKey::standardLight, {}, 0,
                                 &window);
    view->setGeometry(window.rect());
    view->show();
    while (!view->settled()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QCoreApplication::processEvents();
    const double elapsed = sinceStart.nsecsElapsed() / 1e6;
    beat.stop();
    hits = int(view->hits().size());
    rowsMade = int(view->rows().size());
    longestSliceMs = std::max(longestSliceMs, longest);
    longestSliceCpuMs = std::max(longestSliceCpuMs, longestCpu);
    totalMs += elapsed;
    state.SetIterationTime(elapsed / 1000);
    delete view;
  }
  state.counters["hits"] = hits;
  state.counters["rowsMade"] = rowsMade;
  state.counters["firstHitsMs"] = totalMs / double(state.iterations());
  state.counters["longestSliceMs"] = longestSliceMs;
  state.counters["longestSliceCpuMs"] = longestSliceCpuMs;
}
BENCHMARK(BM_GlobalSearchFirst120Hits)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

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
