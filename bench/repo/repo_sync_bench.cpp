// A full sync pass over 1,000 notes of which 10 changed since the last
// pass, against the loopback Drive on its own thread of this process: its
// wall time, the longest stretch the program's event loop was held (by the
// wall clock and by the UI thread's CPU time), and the Drive requests made;
// and the push of one edit with its request count.
#include "bridge/qen.h"
#include "drive_bench_kit.h"
#include "repo/repo_internal.h"

namespace {

using namespace repo_bench_kit;

qsizetype requestsTo(DriveThread& drive) {
  return drive.look([](const FakeDrive& fake) { return fake.http.requests.size(); });
}

void edit(const QString& id, int round) {
  qen::noteSetText(id, filler(400) + QString::number(round), repo::nowMs());
  Repo::_touch(id);
}

void BM_FullPass1000Docs10Changed(benchmark::State& state) {
  Connected session;
  for (int i = 0; i < 1000; ++i) {
    const QString id = QStringLiteral("n%1").arg(i);
    qen::createDoc(id, QStringLiteral("note"), repo::nowMs());
    edit(id, 0);
  }
  if (Connected::sync() != 1000) state.SkipWithError("the first pass failed");
  int round = 0;
  qint64 longestNs = 0;
  double longestCpuMs = 0;
  qsizetype requests = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ++round;
    for (int i = 0; i < 10; ++i) edit(QStringLiteral("n%1").arg(i * 97), round);
    const qsizetype before = requestsTo(session.drive);
    SliceWatch slices;
    state.ResumeTiming();
    if (Connected::sync() != 1000) state.SkipWithError("a pass failed");
    state.PauseTiming();
    longestNs = std::max(longestNs, slices.longestNs);
    longestCpuMs = std::max(longestCpuMs, slices.longestCpuMs);
    requests = requestsTo(session.drive) - before;
    state.ResumeTiming();
  }
  state.counters["longestSliceMs"] = double(longestNs) / 1e6;
  state.counters["longestSliceCpuMs"] = longestCpuMs;
  state.counters["requests"] = double(requests);
}
BENCHMARK(BM_FullPass1000Docs10Changed)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PushOneEdit(benchmark::State& state) {
  Connected session;
  qen::createDoc(QStringLiteral("p"), QStringLiteral("note"), repo::nowMs());
  edit(QStringLiteral("p"), 0);
  Connected::sync();
  int round = 0;
  qsizetype requests = 0;
  for (auto _ : state) {
    edit(QStringLiteral("p"), ++round);
    const qsizetype before = requestsTo(session.drive);
    runNow(Repo::_pushRemote());
    requests = requestsTo(session.drive) - before;
  }
  state.counters["requests"] = double(requests);
}
BENCHMARK(BM_PushOneEdit)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

int main(int argc, char** argv) { return runBenchmarks(argc, argv); }
