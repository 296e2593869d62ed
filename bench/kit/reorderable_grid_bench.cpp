// One frame of a 1,000-tile reorderable grid at 1280 x 800 while a tile is
// carried at the bottom edge and the grid scrolls by itself: the frame's
// ticks (auto-scroll step, gap shifts, tiles built and dropped) and its paint.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPainter>

#include "reorderable_grid/reorderable_grid_view.h"
#include "ui/scroll_view.h"
#include "ui/test_kit/ui_test_kit.h"

namespace {

class Tile : public QWidget {
 public:
  explicit Tile(int n) : n_(n) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromHsv(n_ * 37 % 360, 70, 245));
    p.drawRoundedRect(QRectF(rect()).adjusted(6, 6, -6, -6), 14, 14);
    p.setPen(QColor(40, 40, 48));
    p.drawText(rect().adjusted(20, 20, -20, -20), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
               QStringLiteral("Note %1\nA few lines of its text as a tile shows them.").arg(n_ + 1));
  }

 private:
  int n_;
};

struct CarriedGrid {
  ui::test_kit::UiEnvironment env;
  ui::test_kit::TestWindow window{QSize(1280, 800)};
  ReorderableWrapperWidget* grid = nullptr;
  ui::test_kit::TestWindow::Pointer mouse = window.mouse();

  CarriedGrid() {
    ReorderableGridParams p;
    p.gridDelegate = {.maxCrossAxisExtent = 200, .mainAxisSpacing = 8, .crossAxisSpacing = 8};
    p.padding = QMarginsF(16, 16, 16, 16);
    p.itemCount = 1000;
    p.itemBuilder = [](int index) { return new Tile(index); };
    grid = ReorderableGridView::builder(std::move(p), window.widget());
    grid->setGeometry(0, 0, 1280, 800);
    grid->show();
    env.pump(16);
    mouse.down({100, 100});
    env.pump(520);
    for (int i = 1; i <= 10; ++i) {
      mouse.moveTo(QPointF(100 + 30 * i, 100 + 68 * i));
      env.pump(16);
    }
  }
  // Carries the tile to the other edge when the scroll reaches an end.
  void keepScrolling() {
    const ui::ScrollMetrics m = grid->scrollView()->metrics();
    if (m.pixels >= m.maxExtent) mouse.moveTo({400, 10});
    if (m.pixels <= m.minExtent && mouse.position().y() < 100) mouse.moveTo({400, 780});
  }
};

void BM_CarriedTileAutoScrollFrame(benchmark::State& state) {
  CarriedGrid g;
  if (!g.grid->isDragging()) state.SkipWithError("no drag");
  QImage frame(1280, 800, QImage::Format_ARGB32_Premultiplied);
  const double start = g.grid->scrollView()->pixels();
  for (auto _ : state) {
    g.keepScrolling();
    g.env.pump(16);
    QPainter p(&frame);
    g.window.widget()->render(&p);
  }
  state.counters["scrolled_px"] = g.grid->scrollView()->pixels() - start;
}
BENCHMARK(BM_CarriedTileAutoScrollFrame)->Unit(benchmark::kMillisecond);

// The paint alone of the same frames.
void BM_CarriedTileAutoScrollPaint(benchmark::State& state) {
  CarriedGrid g;
  if (!g.grid->isDragging()) state.SkipWithError("no drag");
  QImage frame(1280, 800, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    state.PauseTiming();
    g.keepScrolling();
    g.env.pump(16);
    state.ResumeTiming();
    QPainter p(&frame);
    g.window.widget()->render(&p);
  }
}
BENCHMARK(BM_CarriedTileAutoScrollPaint)->Unit(benchmark::kMillisecond);

}  // namespace
