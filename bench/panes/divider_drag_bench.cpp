// Dragging the divider of a side-by-side split at 1280 x 800 whose two panes
// each hold a heavy screen (600 painted rows): one step is a 5-px pointer
// move, its frame and the paint of the window. The steps go back and forth
// under one held press. Counted: how often the panes' contents were laid
// out again during the drag, which should stay 0, and how many rows a step
// paints.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPainter>
#include <QTemporaryDir>

#include "platform/kv_io.h"
#include "screens/panes/split_shell.h"
#include "ui/test_kit/ui_test_kit.h"

namespace {

int heavyLayouts = 0;
int rowPaints = 0;

// A screen of many rows, each laid out on every layout of the screen.
class HeavyScreen : public ui::View {
 public:
  HeavyScreen() {
    for (int i = 0; i < 600; ++i) rows_.push_back(new Row(i, this));
  }

 protected:
  void layoutChildren() override {
    ++heavyLayouts;
    const int columns = std::max(1, width() / 160);
    for (size_t i = 0; i < rows_.size(); ++i)
      rows_[i]->setGeometry(int(i % columns) * 160, int(i / columns) * 28, 156, 26);
  }

 private:
  class Row : public QWidget {
   public:
    Row(int n, QWidget* parent) : QWidget(parent), n_(n) {}

   protected:
    void paintEvent(QPaintEvent*) override {
      ++rowPaints;
      QPainter p(this);
      p.fillRect(rect(), QColor::fromHsv(n_ * 23 % 360, 40, 240));
      p.drawText(rect().adjusted(6, 0, 0, 0), Qt::AlignVCenter,
                 QStringLiteral("Row %1 of a heavy screen").arg(n_));
    }

   private:
    int n_;
  };
  std::vector<QWidget*> rows_;
};

void BM_DividerDragStep(benchmark::State& state) {
  QTemporaryDir home;
  qputenv("XDG_DATA_HOME", home.path().toUtf8());
  ui::test_kit::UiEnvironment env;
  SplitShell::setHomeFactory([](AppThemeKey) { return new HeavyScreen; });
  auto* shell = new SplitShell(AppThemeKey::standardLight);
  ui::test_kit::TestWindow window(QSize(1280, 800), shell);
  env.pump(16);
  shell->_toggleSplit(QSizeF(1280, 800));
  env.pump(1000);
  QImage frame(1280, 800, QImage::Format_ARGB32_Premultiplied);
  auto mouse = window.mouse();
  QPointF at(QPointF(shell->grip()->mapTo(window.widget(), shell->grip()->rect().center())));
  mouse.down(at);
  env.pump(16);
  mouse.moveTo(at += QPointF(5, 0));  // the drag starts: the panes take their drag layout once
  env.pump(16);
  const int before = heavyLayouts;
  const int paintsBefore = rowPaints;
  double direction = -5;
  int steps = 0;
  int renderPaints = 0;
  for (auto _ : state) {
    if (++steps % 60 == 0) direction = -direction;
    mouse.moveTo(at += QPointF(direction, 0));
    env.pump(16);
    const int pumpEnd = rowPaints;
    QPainter p(&frame);
    window.widget()->render(&p);
    renderPaints += rowPaints - pumpEnd;
  }
  state.counters["content_layouts_during_drag"] = heavyLayouts - before;
  // Rows painted per step: the window's repaint and the render together, and the render's share.
  state.counters["row_paints_per_step"] = double(rowPaints - paintsBefore) / steps;
  state.counters["render_rows_per_step"] = double(renderPaints) / steps;
  state.counters["dragging"] = shell->dragging() ? 1 : 0;
  mouse.up();
  env.pump(400);
  SplitShell::setHomeFactory({});
}
BENCHMARK(BM_DividerDragStep)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(60)
    ->Repetitions(5)
    ->ReportAggregatesOnly();

}  // namespace
