// The ink budget of the page canvas: a whole page painted from scratch, by one
// painter and in bands on the raster's lanes (each of those once with the
// outlines kept and once for strokes never painted before), one new segment of
// a live stroke, an eraser path tested against a page, the cuts of a pixel
// eraser drag in the page's list of strokes and its index, and shape
// recognition of a long stroke.
#include <benchmark/benchmark.h>

#include <QtCore/QElapsedTimer>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "ink/ink_bands.h"
#include "ink/ink_block_list.h"
#include "ink/ink_bounds.h"
#include "ink/ink_index.h"
#include "ink/ink_paint.h"
#include "ink/ink_shapes.h"

namespace {

constexpr int kPageWidth = 1280;
constexpr int kPageHeight = 800;
constexpr int kStrokes = 20'000;

// Handwriting: 20,000 pen strokes of 16 points with pressures, in rows
// across the page, as a pen writes them.
const InkStrokeList& paintedPage() {
  static const InkStrokeList strokes = [] {
    std::mt19937_64 random(20'000);
    std::uniform_real_distribution<double> jitter(-0.0015, 0.0015);
    std::uniform_real_distribution<double> pressure(0.3, 1.0);
    InkStrokeList list;
    for (int i = 0; i < kStrokes; ++i) {
      auto s = std::make_shared<InkStroke>();
      s->color = QColor(ink::kDefaultInk);
      s->width = 2.5 / 794;
      s->pressures.emplace();
      QPointF at(0.02 + (i % 200) * 0.0048, 0.01 + (i / 200) * 0.0062);
      for (int p = 0; p < 16; ++p) {
        at += QPointF(0.0003 + jitter(random), jitter(random));
        s->pts.append(at);
        s->pressures->append(pressure(random));
      }
      list.append(s);
    }
    return list;
  }();
  return strokes;
}

// Repainted: the strokes' outlines and bounds are cached from the first paint.
void BM_PaintPage20000Strokes(benchmark::State& state) {
  QImage image(kPageWidth, kPageHeight, QImage::Format_ARGB32_Premultiplied);
  paintedPage();  // made before the timing starts
  for (auto _ : state) {
    image.fill(Qt::transparent);
    QPainter canvas(&image);
    ink::paintInk(canvas, paintedPage(), kPageWidth, nullptr, true);
  }
  state.SetItemsProcessed(state.iterations() * kStrokes);
}
BENCHMARK(BM_PaintPage20000Strokes)->Unit(benchmark::kMillisecond);

// The same page in bands on the raster's lanes, the lanes' outlines kept from the first raster; the
// reference, interleaved with it in the same run, is one painter drawing the page into a new image of the
// same size (as a bake from scratch gets), its outlines kept too. Counters: the medians of both and their
// ratio.
void BM_RasterBands20000Strokes(benchmark::State& state) {
  const QSize pixels(kPageWidth, kPageHeight);
  const int lanes = int(state.range(0));
  const auto onePainter = [&] {
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter canvas(&image);
    ink::paintInk(canvas, paintedPage(), kPageWidth, nullptr, true);
    return image;
  };
  ink::rasterBands(paintedPage(), pixels, 1, kPageWidth, lanes);  // the lanes keep the outlines
  onePainter();                                                   // and so does this thread
  std::vector<double> raster, reference;
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    benchmark::DoNotOptimize(ink::rasterBands(paintedPage(), pixels, 1, kPageWidth, lanes));
    raster.push_back(timer.nsecsElapsed() / 1e6);
    state.PauseTiming();
    timer.restart();
    benchmark::DoNotOptimize(onePainter());
    reference.push_back(timer.nsecsElapsed() / 1e6);
    state.ResumeTiming();
  }
  const auto median = [](std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    return ms.empty() ? 0 : ms[ms.size() / 2];
  };
  state.counters["raster_ms"] = median(raster);
  state.counters["one_painter_ms"] = median(reference);
  state.counters["ratio_to_one_painter"] = median(reference) > 0 ? median(raster) / median(reference) : 0;
  state.SetItemsProcessed(state.iterations() * kStrokes);
}
BENCHMARK(BM_RasterBands20000Strokes)->Unit(benchmark::kMillisecond)->UseRealTime()->Arg(1)->Arg(4);

// The live stroke's newest segment drawn onto the cached page, clipped to the
// segment's bounds padded by half the width.
void BM_PaintNewSegment(benchmark::State& state) {
  QImage image(kPageWidth, kPageHeight, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  InkStroke live = *paintedPage()[5000];
  InkStroke segment = live;
  segment.pts = live.pts.mid(live.pts.size() - 3);
  segment.pressures = live.pressures->mid(live.pts.size() - 3);
  const QRectF area = ink::strokeBounds(std::make_shared<InkStroke>(segment));
  const QRectF clip(area.topLeft() * kPageWidth, area.bottomRight() * kPageWidth);
  for (auto _ : state) {
    QPainter canvas(&image);
    canvas.setClipRect(clip.adjusted(-1, -1, 1, 1));
    ink::paintInk(canvas, {}, kPageWidth, &segment);
  }
}
BENCHMARK(BM_PaintNewSegment)->Unit(benchmark::kMicrosecond);

// One pointer move of the eraser (24 px, sampled every half radius): four
// points, each with the eraser's radius, against every stroke of the page.
void BM_EraserPathOver20000Strokes(benchmark::State& state) {
  const double radius = 12.0 / kPageWidth;
  QList<QPointF> path;
  for (int i = 0; i < 4; ++i) path.append({0.4 + i * 6.0 / kPageWidth, 0.3});
  for (const auto& s : paintedPage()) ink::strokeBounds(s);  // as after the page's first paint
  for (auto _ : state) {
    int hits = 0;
    for (const InkStrokePtr& stroke : paintedPage())
      for (const QPointF& p : path)
        if (ink::strokeHit(stroke, p, radius)) {
          ++hits;
          break;
        }
    benchmark::DoNotOptimize(hits);
  }
  state.SetItemsProcessed(state.iterations() * kStrokes);
}
BENCHMARK(BM_EraserPathOver20000Strokes)->Unit(benchmark::kMillisecond);

// The time of each cut of a pixel eraser drag along the first row of the first `strokes` strokes of the
// page, in the page's list of strokes and its index, in microseconds: each stroke the eraser touches is
// cut in two halves, one of fewer than four points is taken away.
std::vector<double> eraserCutsUs(int strokes) {
  const InkStrokeList page = paintedPage().mid(0, strokes);
  ink::PageStrokes list(page);
  ink::StrokeIndex index;
  index.rebuild(page);
  const double radius = 6.0 / 794;
  std::vector<double> us;
  for (int move = 0; move < 300; ++move) {
    const QPointF at(0.02 + 0.96 * move / 300, 0.012);
    std::vector<ink::StrokeCut> cuts;
    for (int i : index.near(QRectF(at - QPointF(radius, radius), QSizeF(2 * radius, 2 * radius)))) {
      const InkStrokePtr& s = list[i];
      if (!ink::strokeHit(s, at, radius)) continue;
      InkStrokeList halves;
      const qsizetype half = s->pts.size() / 2;
      if (half >= 2)
        for (const QList<QPointF>& pts : {s->pts.mid(0, half), s->pts.mid(half)}) {
          auto piece = std::make_shared<InkStroke>(*s);
          piece->pts = pts;
          piece->pressures.reset();
          halves << piece;
        }
      cuts.push_back({i, halves});
    }
    QElapsedTimer timer;
    timer.start();
    index.cut(cuts, list);
    list.cut(cuts, [](const ink::StrokeCut& c, qsizetype k, const InkStrokePtr&) { return c.pieces[k]; });
    us.push_back(double(timer.nsecsElapsed()) / 1e3);
  }
  return us;
}

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[size_t(double(v.size() - 1) * p)];
}

// A pixel eraser drag's cuts on a page of 20,000 strokes against the same cuts on a page of its first
// 1,000 (the rows that share the index's cells with the first, so that the eraser cuts the same strokes
// and the index looks at the same): the cost of a cut does not grow with the page.
void BM_PixelEraserCutsOn20000Strokes(benchmark::State& state) {
  for (auto _ : state) {
    const std::vector<double> small = eraserCutsUs(1000);
    const std::vector<double> large = eraserCutsUs(kStrokes);
    state.counters["median_us"] = percentile(large, 0.5);
    state.counters["p95_us"] = percentile(large, 0.95);
    state.counters["median_us_1000_strokes"] = percentile(small, 0.5);
    state.counters["p95_us_1000_strokes"] = percentile(small, 0.95);
    state.counters["median_ratio"] = percentile(large, 0.5) / std::max(percentile(small, 0.5), 1e-3);
  }
}
BENCHMARK(BM_PixelEraserCutsOn20000Strokes)->Unit(benchmark::kMillisecond);

// A hand-drawn circle of 2,000 points, in pixels.
void BM_RecognizeShape2000Points(benchmark::State& state) {
  std::mt19937_64 random(2000);
  std::uniform_real_distribution<double> jitter(-1.5, 1.5);
  QList<QPointF> points;
  for (int i = 0; i < 2000; ++i) {
    const double t = 2 * std::numbers::pi * 1.05 * i / 1999;
    points.append({400 + 150 * std::cos(t) + jitter(random), 300 + 140 * std::sin(t) + jitter(random)});
  }
  for (auto _ : state) benchmark::DoNotOptimize(ink_shapes::recognizeInkShape(points));
}
BENCHMARK(BM_RecognizeShape2000Points)->Unit(benchmark::kMicrosecond);

// The same page as stroke objects never painted before, as after loading a
// page: nothing of it is cached yet. Last, since the dead strokes it leaves
// in the caches until their next sweep slow the other measurements.
void BM_PaintPage20000StrokesFirstTime(benchmark::State& state) {
  QImage image(kPageWidth, kPageHeight, QImage::Format_ARGB32_Premultiplied);
  InkStrokeList fresh;
  for (auto _ : state) {
    state.PauseTiming();
    fresh.clear();  // the last page's strokes go outside the timing
    fresh.reserve(kStrokes);
    for (const InkStrokePtr& s : paintedPage()) fresh.append(std::make_shared<InkStroke>(*s));
    image.fill(Qt::transparent);
    state.ResumeTiming();
    QPainter canvas(&image);
    ink::paintInk(canvas, fresh, kPageWidth, nullptr, true);
  }
  state.SetItemsProcessed(state.iterations() * kStrokes);
}
BENCHMARK(BM_PaintPage20000StrokesFirstTime)->Unit(benchmark::kMillisecond);

// The same in bands on the raster's lanes: against BM_PaintPage20000StrokesFirstTime in the same run.
void BM_RasterBands20000StrokesFirstTime(benchmark::State& state) {
  const QSize pixels(kPageWidth, kPageHeight);
  InkStrokeList fresh;
  for (auto _ : state) {
    state.PauseTiming();
    fresh.clear();
    fresh.reserve(kStrokes);
    for (const InkStrokePtr& s : paintedPage()) fresh.append(std::make_shared<InkStroke>(*s));
    state.ResumeTiming();
    benchmark::DoNotOptimize(ink::rasterBands(fresh, pixels, 1, kPageWidth, int(state.range(0))));
  }
  state.SetItemsProcessed(state.iterations() * kStrokes);
}
BENCHMARK(BM_RasterBands20000StrokesFirstTime)->Unit(benchmark::kMillisecond)->UseRealTime()->Arg(1)->Arg(4);

}  // namespace
