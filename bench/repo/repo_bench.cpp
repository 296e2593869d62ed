// The repository's costs on the UI thread: one keystroke into a 200 KB note
// (the comparison, the core's text splice and the edit mark), the save of a
// 20 MB sketchpad (the export and the hand-over to the writer thread, and the
// save's end once the file is on disk; the write itself is reported apart),
// and the start-up to ready over the shared store of mixed documents, made in
// one shot or with their editing history, with the start-up index or without;
// and a reminder scan over the task lists from the record of their trigger rows.
#include <benchmark/benchmark.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <chrono>

#include "base/app_dirs.h"
#include "base/clock.h"
#include "bridge/qen.h"
#include "platform/file_io.h"
#include "platform/fs_keys.h"
#include "platform/storage_io.h"
#include "repo/repo_internal.h"
#include "repo/repo_tasks.h"
#include "repo_bench_kit.h"
#include "store_maker.h"

namespace {

using namespace repo_bench_kit;

void BM_KeystrokeInto200KbNote(benchmark::State& state) {
  Workspace workspace;
  workspace.start();
  const QString id = QStringLiteral("note");
  qen::createDoc(id, QStringLiteral("note"), repo::nowMs());
  QString text = filler(200'000);
  qen::noteSetText(id, text, repo::nowMs());
  qsizetype caret = text.size() / 2;
  for (auto _ : state) {
    text.insert(caret++, u'x');
    runNow(Repo::noteSetText(id, text));
  }
  state.counters["docKB"] = double(qen::docExport(id)->size()) / 1024;
}
BENCHMARK(BM_KeystrokeInto200KbNote)->Iterations(10'000)->Unit(benchmark::kMicrosecond);

// A one-page sketchpad grown by 500 strokes at a time to at least bytes;
// gives the number of strokes.
int fillSketchpad(const QString& id, qsizetype bytes) {
  qen::createDoc(id, QStringLiteral("sketchpad"), repo::nowMs());
  qen::sketchAddPage(id, repo::nowMs());
  int strokes = 0;
  while (qen::docExport(id)->size() < bytes) {
    for (int i = 0; i < 500; ++i) qen::sketchAddStroke(id, 0, strokeText(strokes++), repo::nowMs());
  }
  return strokes;
}

void BM_Flush20MbSketchpad(benchmark::State& state) {
  Workspace workspace;
  workspace.start();
  const QString id = QStringLiteral("sketch");
  int strokes = fillSketchpad(id, 20 * 1024 * 1024);
  using Seconds = std::chrono::duration<double>;
  double writeSeconds = 0;
  for (auto _ : state) {
    qen::sketchAddStroke(id, 0, strokeText(strokes++), repo::nowMs());
    Repo::_touch(id);
    bool done = false;
    const auto start = std::chrono::steady_clock::now();
    [](bool& done) -> QCoro::Task<> {
      co_await Repo::flush();
      done = true;
    }(done);
    const auto handedOver = std::chrono::steady_clock::now();
    file_io::waitForWrites();
    const auto written = std::chrono::steady_clock::now();
    while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const auto end = std::chrono::steady_clock::now();
    // The UI thread's pause: before the hand-over and after the write.
    state.SetIterationTime(Seconds(handedOver - start + (end - written)).count());
    writeSeconds += Seconds(written - handedOver).count();
  }
  if (Repo::storageError.value()) state.SkipWithError("the save failed");
  state.counters["docMB"] = double(qen::docExport(id)->size()) / (1024 * 1024);
  state.counters["strokes"] = strokes;
  state.counters["writerMs"] = benchmark::Counter(writeSeconds * 1000, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_Flush20MbSketchpad)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2);

// The part of that save that is the core's export.
void BM_Export20MbSketchpad(benchmark::State& state) {
  Workspace workspace;
  workspace.start();
  const QString id = QStringLiteral("sketch");
  fillSketchpad(id, 20 * 1024 * 1024);
  for (auto _ : state) benchmark::DoNotOptimize(qen::docExport(id));
}
BENCHMARK(BM_Export20MbSketchpad)->Unit(benchmark::kMillisecond)->MinTime(2);

// Start-up to ready over the shared store: one-shot documents of about
// 100 KB (second argument 0) or documents with their editing history (1),
// each start without the start-up index and the heads beside the files
// (third argument 0: every document decoded, as after a lost index in a store
// written before the heads were kept) or from the index (1).
void BM_StartupToReady(benchmark::State& state) {
  Workspace workspace;
  workspace.start();
  const int count = int(state.range(0));
  const auto history = state.range(1) ? store_maker::History::edited : store_maker::History::oneShot;
  const bool fromIndex = state.range(2) != 0;
  const qint64 bytes = store_maker::makeStore(count, history);
  const QString storeDir = app_dirs::supportDir() + QStringLiteral("/qen_store/") +
                           fs_keys::encodeFsKey(QStringLiteral("qen-docs"));
  if (fromIndex) {
    Repo::resetForTests();
    runNow(Repo::init());
    Repo::flushSync();
  }
  int taken = 0;
  for (auto _ : state) {
    state.PauseTiming();
    file_io::waitForWrites();
    if (!fromIndex) {
      QFile::remove(storeDir + QStringLiteral("/#start-index"));
      QFile::remove(storeDir + QStringLiteral("/#start-index-log"));
      QDir(storeDir + QStringLiteral("/#heads")).removeRecursively();
    }
    Repo::resetForTests();
    state.ResumeTiming();
    runNow(Repo::init());
    taken = Repo::_state._startIndexTaken;
    if (qen::listDocIds().size() != count) state.SkipWithError("not every document loaded");
  }
  if (taken != (fromIndex ? count : 0)) state.SkipWithError("the start did not read the index as asked");
  state.SetLabel(
      QStringLiteral("%1, %2")
          .arg(state.range(1) ? "with history" : "one-shot", fromIndex ? "from the index" : "no index")
          .toStdString());
  state.counters["storeMB"] = double(bytes) / (1024 * 1024);
  state.counters["docs"] = count;
}
BENCHMARK(BM_StartupToReady)
    ->ArgsProduct({{250, 500, 1000, 2000}, {0}, {0}})
    ->Args({500, 1, 0})
    ->Args({2000, 1, 0})
    ->Args({5000, 1, 0})
    ->Args({2000, 1, 1})
    ->Args({5000, 1, 1})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1);

// A reminder scan over a store's task lists as the notification centre runs it (the last 30 days), after a
// start that found the record of their trigger rows: every scan reads the rows from the record, no list.
// Over the start-up benchmarks' store of documents with their history (one in five a task list of 40 open
// scheduled tasks).
void BM_ReminderScanFromRecord(benchmark::State& state) {
  Workspace workspace;
  workspace.start();
  const int count = int(state.range(0));
  store_maker::makeStore(count, store_maker::History::edited);
  const auto scan = [] {
    const qint64 nowMs = Clock::nowMs();
    TriggerWalk walk = Repo::_reminderTriggers(QDateTime::fromMSecsSinceEpoch(nowMs), std::nullopt,
                                               TriggerSpan{nowMs - 30 * 86'400'000LL, nowMs});
    int triggers = 0;
    while (walk.next()) ++triggers;
    return triggers;
  };
  // The first start reads every list and records it; the next finds the record.
  Repo::resetForTests();
  runNow(Repo::init());
  scan();
  Repo::flushSync();
  Repo::resetForTests();
  runNow(Repo::init());
  Repo::_state._triggerListsRead = 0;
  int triggers = 0;
  for (auto _ : state) triggers = scan();
  if (Repo::_state._triggerListsRead != 0) state.SkipWithError("a scan read a list the record holds");
  state.counters["triggers"] = triggers;
  state.counters["schedulesRead"] = double(Repo::_state._triggerSchedulesRead) / double(state.iterations());
}
BENCHMARK(BM_ReminderScanFromRecord)->Arg(2000)->Unit(benchmark::kMillisecond)->MinTime(1);

}  // namespace

int main(int argc, char** argv) { return repo_bench_kit::runBenchmarks(argc, argv); }
