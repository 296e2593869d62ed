// The repository's costs on the UI thread: one keystroke into a 200 KB note
// (the comparison, the core's text splice and the edit mark), the save of a
// 20 MB sketchpad (the export and the hand-over to the writer thread, and the
// save's end once the file is on disk; the write itself is reported apart),
// and the start-up to ready over a generated store of mixed documents of
// about 100 KB each.
#include <benchmark/benchmark.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QTemporaryDir>
#include <chrono>

#include "bridge/qen.h"
#include "platform/file_io.h"
#include "platform/storage_io.h"
#include "repo/repo_internal.h"
#include "repo_bench_kit.h"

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

// One document of about 100 KB of the kind that i picks.
void makeDocument(int i) {
  const QString id = QStringLiteral("doc%1").arg(i);
  const double now = repo::nowMs();
  switch (i % 10) {
    case 0:
      qen::createDoc(id, QStringLiteral("folder"), now);
      qen::folderAddChild(id, QStringLiteral("doc%1").arg(i + 1), now);
      break;
    case 1:
    case 2:
    case 3:
    case 4:
      qen::createDoc(id, QStringLiteral("note"), now);
      qen::noteSetText(id, filler(100'000), now);
      break;
    case 5:
    case 6:
      qen::createDoc(id, QStringLiteral("sketchpad"), now);
      qen::sketchAddPage(id, now);
      for (int s = 0; s < 160; ++s) qen::sketchAddStroke(id, 0, strokeText(s), now);
      break;
    case 7:
    case 8:
      qen::createDoc(id, QStringLiteral("tasklist"), now);
      for (int t = 0; t < 400; ++t) {
        const QString task = QStringLiteral("t%1").arg(t);
        qen::taskAdd(id, task, filler(120), now);
        qen::taskSetField(id, task, QStringLiteral("notes"), filler(100), now);
      }
      break;
    default:
      qen::createDoc(id, QStringLiteral("flashcards"), now);
      for (int c = 0; c < 300; ++c)
        qen::cardAdd(id, QStringLiteral("c%1").arg(c), filler(150), filler(150), now);
  }
  qen::setDocTitle(id, QStringLiteral("Document %1").arg(i), now);
}

void BM_StartupToReady(benchmark::State& state) {
  Workspace workspace;
  workspace.start();
  const int count = int(state.range(0));
  qint64 bytes = 0;
  const auto store = Repo::_docStore();
  for (int i = 0; i < count; ++i) {
    makeDocument(i);
    const QString id = QStringLiteral("doc%1").arg(i);
    const QByteArray update = qen::docExport(id).value();
    bytes += update.size();
    store->putDocNow(id, update);
    qen::docRemove(id);
  }
  for (auto _ : state) {
    state.PauseTiming();
    Repo::resetForTests();
    state.ResumeTiming();
    runNow(Repo::init());
    if (qen::listDocIds().size() != count) state.SkipWithError("not every document loaded");
  }
  state.counters["storeMB"] = double(bytes) / (1024 * 1024);
  state.counters["docs"] = count;
}
BENCHMARK(BM_StartupToReady)
    ->Arg(250)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1);

}  // namespace

int main(int argc, char** argv) { return repo_bench_kit::runBenchmarks(argc, argv); }
