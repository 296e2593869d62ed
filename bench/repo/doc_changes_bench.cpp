// The notice of one keystroke with 200 documents' listeners open: as one notice that every listener
// hears and filters by the changed ids (the former shape), and as a per-document notice that only the
// edited document's listeners hear. Both run in the same process after a reference workload (hashing
// 200 ids), and the counters give each as a ratio of the reference and of each other.
#include <benchmark/benchmark.h>

#include <QtCore/QElapsedTimer>
#include <QtCore/QSet>
#include <QtCore/QStringList>
#include <vector>

#include "base/observable.h"
#include "repo/doc_changes.h"

namespace {

constexpr int kListeners = 200;
constexpr int kKeystrokes = 20'000;

QStringList docIds() {
  QStringList ids;
  for (int i = 0; i < kListeners; ++i) ids << QStringLiteral("17650000000%1").arg(i, 5, 10, QChar(u'0'));
  return ids;
}

// The former shape: a counter bumped per notice, the changed ids beside it.
double globalNoticeNs(const QStringList& ids) {
  Observable<int> updates{0};
  QSet<QString> updatedIds;
  qint64 heard = 0;
  std::vector<Subscription> subs;
  for (const QString& id : ids)
    subs.push_back(updates.listen([&updatedIds, &heard, id](const int&) {
      if (updatedIds.contains(id)) ++heard;
    }));
  QElapsedTimer timer;
  timer.start();
  for (int k = 0; k < kKeystrokes; ++k) {
    updatedIds = {ids[k % kListeners]};
    updates.set(updates.value() + 1);
  }
  const double ns = double(timer.nsecsElapsed()) / kKeystrokes;
  benchmark::DoNotOptimize(heard);
  return ns;
}

double perDocumentNoticeNs(const QStringList& ids) {
  DocChanges changes;
  qint64 heard = 0;
  std::vector<Subscription> subs;
  for (const QString& id : ids)
    subs.push_back(changes.listen(id, doc_change::kAnyKind, [&heard](DocChangeFlags) { ++heard; }));
  QElapsedTimer timer;
  timer.start();
  for (int k = 0; k < kKeystrokes; ++k) {
    changes.mark(ids[k % kListeners], DocChange::text);
    changes.flush();
  }
  const double ns = double(timer.nsecsElapsed()) / kKeystrokes;
  benchmark::DoNotOptimize(heard);
  return ns;
}

double referenceNs(const QStringList& ids) {
  size_t sum = 0;
  QElapsedTimer timer;
  timer.start();
  for (int k = 0; k < kKeystrokes / 10; ++k)
    for (const QString& id : ids) sum += qHash(id, size_t(k));
  const double ns = double(timer.nsecsElapsed()) / (kKeystrokes / 10);
  benchmark::DoNotOptimize(sum);
  return ns;
}

void BM_KeystrokeNoticeWith200Listeners(benchmark::State& state) {
  const QStringList ids = docIds();
  double reference = 0, before = 0, after = 0;
  for (auto _ : state) {
    reference = referenceNs(ids);
    before = globalNoticeNs(ids);
    after = perDocumentNoticeNs(ids);
  }
  state.counters["reference_ns"] = reference;
  state.counters["global_ns"] = before;
  state.counters["per_doc_ns"] = after;
  state.counters["global_per_ref"] = before / reference;
  state.counters["per_doc_per_ref"] = after / reference;
  state.counters["per_doc_per_global"] = after / before;
}
BENCHMARK(BM_KeystrokeNoticeWith200Listeners)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
