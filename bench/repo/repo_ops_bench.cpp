// Costs of the repository's per-kind reads and overlay writes on the UI
// thread: sorting a folder of 1,000 documents (each document's key read once
// through the core), serving an unchanged 5,000-stroke page from the
// page-stroke cache (the page stamp is the only core call), and rating a card
// when the review overlay holds 10,000 cards (the whole overlay is written
// back to the settings store on each rating).
#include <benchmark/benchmark.h>

#include <QtCore/QCoreApplication>

#include "bridge/qen.h"
#include "repo/repo_internal.h"
#include "repo_bench_kit.h"

namespace {

using namespace repo_bench_kit;

const char* const kModes[] = {"name", "manual", "updated"};

QStringList makeFolderOf(int count) {
  QStringList ids;
  for (int i = 0; i < count; ++i) {
    const QString id = QStringLiteral("doc%1").arg(i);
    // Titles, orders and edit times in an order unrelated to the ids.
    const int scrambled = (i * 7919) % count;
    qen::createDoc(id, QStringLiteral("note"), 1'700'000'000'000.0 + scrambled * 1000.0);
    qen::setDocTitle(id, QStringLiteral("Document %1").arg(scrambled),
                     1'700'000'000'000.0 + scrambled * 1000.0);
    if (i % 3 == 0) runNow(Repo::setDocOrder(id, double((i * 104729) % count)));
    if (i % 50 == 0) runNow(Repo::setFavorite(id, true));
    ids.push_back(id);
  }
  return ids;
}

void BM_SortChildIds1000(benchmark::State& state) {
  Workspace workspace;
  workspace.start();
  const QStringList ids = makeFolderOf(1000);
  const QString mode = QString::fromLatin1(kModes[state.range(0)]);
  for (auto _ : state) {
    QStringList sorted = ids;
    Repo::sortChildIds(sorted, mode);
    benchmark::DoNotOptimize(sorted);
  }
  state.SetLabel(kModes[state.range(0)]);
  state.SetItemsProcessed(state.iterations() * ids.size());
}
BENCHMARK(BM_SortChildIds1000)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

QString makePage(int strokes) {
  const QString id = QStringLiteral("pad");
  qen::createDoc(id, QStringLiteral("sketchpad"), repo::nowMs());
  qen::sketchAddPage(id, repo::nowMs());
  for (int i = 0; i < strokes; ++i) qen::sketchAddStroke(id, 0, strokeText(i), repo::nowMs());
  return id;
}

void BM_StrokeCacheHit5000(benchmark::State& state) {
  Workspace workspace;
  workspace.start();
  const QString id = makePage(5000);
  runNow(Repo::sketchStrokes(id, 0));
  for (auto _ : state) runNow(Repo::sketchStrokes(id, 0));
  state.counters["cachedMChars"] = double(Repo::_state._pageStrokes.chars()) / 1e6;
}
BENCHMARK(BM_StrokeCacheHit5000)->Unit(benchmark::kMicrosecond);

// What a hit saves: the same read with the cache emptied each time.
void BM_StrokeCacheMiss5000(benchmark::State& state) {
  Workspace workspace;
  workspace.start();
  const QString id = makePage(5000);
  for (auto _ : state) {
    state.PauseTiming();
    Repo::_state._pageStrokes = StrokeCache();
    state.ResumeTiming();
    runNow(Repo::sketchStrokes(id, 0));
  }
}
BENCHMARK(BM_StrokeCacheMiss5000)->Unit(benchmark::kMicrosecond);

// The one core call of a hit.
void BM_PageStamp5000(benchmark::State& state) {
  Workspace workspace;
  workspace.start();
  const QString id = makePage(5000);
  for (auto _ : state) benchmark::DoNotOptimize(qen::sketchPageStamp(id, 0));
}
BENCHMARK(BM_PageStamp5000)->Unit(benchmark::kMicrosecond);

void BM_RatingWithReviewOverlayOf10000(benchmark::State& state) {
  Workspace workspace;
  workspace.start();
  const QString deck = QStringLiteral("deck");
  qen::createDoc(deck, QStringLiteral("flashcards"), repo::nowMs());
  QStringList cards;
  for (int i = 0; i < 10'000; ++i) {
    const QString card = QStringLiteral("%1").arg(1'700'000'000'000'000LL + i);
    qen::cardAdd(deck, card, QStringLiteral("front %1").arg(i), QStringLiteral("back"), repo::nowMs());
    cards.push_back(card);
  }
  // Every card rated once before; filled in place, since rating them one by
  // one would write the growing overlay 10,000 times.
  for (const QString& card : cards) {
    const stored_json::Object value{{QStringLiteral("level"), stored_json::Value(QStringLiteral("good"))},
                                    {QStringLiteral("dueMs"), stored_json::Value(1e12)},
                                    {QStringLiteral("reps"), stored_json::Value(1.0)},
                                    {QStringLiteral("lastReviewMs"), stored_json::Value(repo::nowMs())}};
    Repo::_state._cardOv.set(Repo::_cardKey(deck, card),
                             {{QStringLiteral("v"), stored_json::Value(value)},
                              {QStringLiteral("vT"), stored_json::Value(repo::nowMs())}});
  }
  Repo::_saveCardOv();
  qsizetype next = 0;
  for (auto _ : state) {
    runNow(Repo::cardReviewLevel(deck, cards[next], QStringLiteral("hard"), 2e12));
    next = (next + 1) % cards.size();
  }
  state.counters["overlayKB"] = double(KV::get(QStringLiteral("qen:cardOverrides"))->size() * 2) / 1024;
}
BENCHMARK(BM_RatingWithReviewOverlayOf10000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return repo_bench_kit::runBenchmarks(argc, argv); }
