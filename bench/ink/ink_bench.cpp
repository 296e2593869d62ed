// One page of 5,000 handwritten strokes (40 points with pressures each, as a
// pen writes them) read by the fast reader and by the full JSON reader, and
// written back.
#include <benchmark/benchmark.h>

#include <random>

#include "ink/ink.h"

namespace {

// The fixed seed gives each run of the program the same strokes, so timings of different runs
// compare.
QStringList handwrittenPage() {
  std::mt19937_64 random(5000);
  std::uniform_real_distribution<double> jitter(-0.002, 0.002);
  std::uniform_real_distribution<double> pressure(0.3, 1.0);
  QStringList texts;
  for (int i = 0; i < 5000; ++i) {
    InkStroke s;
    s.color = QColor(ink::kDefaultInk);
    s.width = 3.0 / 794;
    // Gives the stroke an empty pressure list first, since the append below dereferences it; one
    // pressure then goes in for each point.
    s.pressures.emplace();
    // Forty strokes start in each row: stroke 41 starts at x 0.072, y 0.061.
    QPointF at(0.05 + (i % 40) * 0.022, 0.05 + (i / 40) * 0.011);
    for (int p = 0; p < 40; ++p) {
      // The drift averages 0.0005 a point, about 0.02 over 40 points, just under the 0.022 between
      // starts.
      at += QPointF(0.0005 + jitter(random), jitter(random));
      s.pts.append(at);
      s.pressures->append(pressure(random));
    }
    texts << s.toJson();
  }
  return texts;
}

// Built on the first call and kept, so the benchmarks share one set of texts.
const QStringList& page() {
  static const QStringList texts = handwrittenPage();
  return texts;
}

void BM_FastReader5000Strokes(benchmark::State& state) {
  for (auto _ : state)
    for (const QString& text : page()) benchmark::DoNotOptimize(ink_readers::fast(text));
  // Items are strokes: 10 iterations count as 50,000.
  state.SetItemsProcessed(state.iterations() * page().size());
}
BENCHMARK(BM_FastReader5000Strokes)->Unit(benchmark::kMillisecond);

void BM_FullReader5000Strokes(benchmark::State& state) {
  for (auto _ : state)
    for (const QString& text : page()) benchmark::DoNotOptimize(ink_readers::full(text));
  state.SetItemsProcessed(state.iterations() * page().size());
}
BENCHMARK(BM_FullReader5000Strokes)->Unit(benchmark::kMillisecond);

// The range constructor gives the list its own storage, where a plain copy would share that of
// page(); this copying is timed too.
void BM_ParseAll5000Strokes(benchmark::State& state) {
  for (auto _ : state) {
    // A new list each time: the parse cache keys on the list itself.
    const QStringList texts(page().begin(), page().end());
    benchmark::DoNotOptimize(InkStroke::parseAll(texts));
  }
  state.SetItemsProcessed(state.iterations() * page().size());
}
BENCHMARK(BM_ParseAll5000Strokes)->Unit(benchmark::kMillisecond);

void BM_Write5000Strokes(benchmark::State& state) {
  std::vector<InkStroke> strokes;
  // Parsed ahead of the loop, so that only toJson is timed.
  for (const QString& text : page()) strokes.push_back(*InkStroke::tryParse(text));
  for (auto _ : state)
    for (const InkStroke& s : strokes) benchmark::DoNotOptimize(s.toJson());
  state.SetItemsProcessed(state.iterations() * qint64(strokes.size()));
}
BENCHMARK(BM_Write5000Strokes)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
