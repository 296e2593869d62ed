// The task list screen over the real core, in a window of 1200 × 800:
// opening a 5,000-row list of 8 columns up to its first painted frame (with
// the time until its rows are loaded as a counter), a frame of scrolling it,
// a keystroke in a title cell up to its painted frame, and a tick with the
// frames until the task has moved into the completed section, and the totals
// of an amount column after one edit, Enter on "Add task" up to the frame that shows the new row, and
// the undo of a title edit up to its frame. Frame costs
// are reported as their 95th percentile; a frame paints what changed, as the
// platform's frame does. Each has a reference measured in
// the same run: the same steps on a small list. Run with
// --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true and
// read the medians.
#include <benchmark/benchmark.h>
#include <valgrind/callgrind.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "kit/glass_buttons.h"
#include "repo_bench_kit.h"
#include "screens/tasklist/cell_text_field.h"
#include "screens/tasklist/check_circle.h"
#include "screens/tasklist/task_bottom_bar.h"
#include "screens/tasklist/task_row_view.h"
#include "screens/tasklist/task_table.h"
#include "screens/tasklist/tasklist_screen_view.h"
#include "tasklist_bench_kit.h"
#include "ui/scroll_view.h"
#include "ui/test_kit/ui_test_kit.h"

namespace {

using repo_bench_kit::runNow;

constexpr int kBigRows = 5000;
constexpr int kSmallRows = 20;
const QSize kWindow(1200, 800);

double p95(std::vector<double> ms) {
  if (ms.empty()) return 0;
  std::sort(ms.begin(), ms.end());
  return ms[std::min(ms.size() - 1, size_t(double(ms.size()) * 0.95))];
}

double msSince(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e6; }

// A started repository holding one list of `rows` rows, and the screen over it once opened.
struct OpenList {
  repo_bench_kit::Workspace workspace;
  QString id;
  std::optional<ui::test_kit::UiEnvironment> ui;
  std::unique_ptr<ui::test_kit::TestWindow> window;
  TaskListScreen* screen = nullptr;
  QImage frame{kWindow, QImage::Format_ARGB32_Premultiplied};

  explicit OpenList(int rows) {
    workspace.start();
    id = repo_bench_kit::makeTaskList(rows);
    ui.emplace();
  }
  // Closes the open screen and its window, with the deletions and work its closing queued.
  void close() {
    window.reset();
    screen = nullptr;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
  }
  // Opens the screen and waits for its rows; returns the milliseconds until they were loaded.
  double open() {
    close();
    QElapsedTimer t;
    t.start();
    DocScreenArgs args;
    args.doc = DocSummary{id, QStringLiteral("tasklist"), QStringLiteral("Bench")};
    screen = new TaskListScreen(args);
    window = std::make_unique<ui::test_kit::TestWindow>(kWindow, screen);
    while (!screen->isLoaded()) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      ui->pump(16);
    }
    return msSince(t);
  }
  // The window's frame as the platform paints it: the regions that changed, through its backing store.
  // With QEN_BENCH_FULL_RENDER set, the whole window is painted instead, as earlier runs measured.
  void paint() {
    if (qEnvironmentVariableIsSet("QEN_BENCH_FULL_RENDER")) {
      QPainter p(&frame);
      window->widget()->render(&p);
      return;
    }
    QCoreApplication::sendPostedEvents();
    QEvent request(QEvent::UpdateRequest);
    QCoreApplication::sendEvent(window->widget(), &request);
  }
  // One frame: the pending events and layouts, then the window painted.
  void frameNow() {
    ui->pump(16);
    paint();
  }
};

void openToFirstFrame(benchmark::State& state, int rows) {
  OpenList list(rows);
  double loaded = 0;
  for (auto _ : state) {
    // The previous opening's screen goes away outside the measure.
    state.PauseTiming();
    list.close();
    state.ResumeTiming();
    loaded = list.open();
    list.paint();
  }
  state.counters["load_ms"] = loaded;
  state.counters["rows_built"] = double(list.screen->table()->rows(false).size());
}

void BM_OpenList5000x8ToFirstFrame(benchmark::State& state) { openToFirstFrame(state, kBigRows); }
BENCHMARK(BM_OpenList5000x8ToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ReferenceOpenSmallListToFirstFrame(benchmark::State& state) { openToFirstFrame(state, kSmallRows); }
BENCHMARK(BM_ReferenceOpenSmallListToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(3);

// Steps of one wheel notch down the list, back to the top at the end.
void scrollFrames(benchmark::State& state, int rows) {
  OpenList list(rows);
  list.open();
  list.frameNow();
  ui::ScrollView* scroll = list.screen->table()->verticalScroll();
  std::vector<double> ms;
  QElapsedTimer t;
  for (auto _ : state) {
    const double max = scroll->metrics().maxExtent;
    const double next = scroll->pixels() + 53 > max ? 0 : scroll->pixels() + 53;
    t.start();
    scroll->jumpTo(next, true);
    list.paint();
    ms.push_back(msSince(t));
  }
  state.counters["p95_ms"] = p95(ms);
  state.counters["rows_built"] = double(list.screen->table()->rows(false).size());
}

void BM_ScrollFrame5000(benchmark::State& state) { scrollFrames(state, kBigRows); }
BENCHMARK(BM_ScrollFrame5000)->Unit(benchmark::kMillisecond)->Iterations(300);

void BM_ReferenceScrollFrameSmallList(benchmark::State& state) { scrollFrames(state, kSmallRows); }
BENCHMARK(BM_ReferenceScrollFrameSmallList)->Unit(benchmark::kMillisecond)->Iterations(300);

// A letter typed at the end of the first row's title, up to its painted frame.
void keystrokeFrames(benchmark::State& state, int rows) {
  OpenList list(rows);
  list.open();
  list.frameNow();
  TaskRowView* row = list.screen->table()->rows(false).value(0);
  auto* cell = row ? dynamic_cast<CellTextField*>(row->cell(QStringLiteral("title"))) : nullptr;
  if (!cell) {
    state.SkipWithError("no title cell");
    return;
  }
  list.window->click(QPointF(cell->mapTo(list.window->widget(), cell->rect().center())));
  list.window->key(Qt::Key_End);
  list.frameNow();
  std::vector<double> ms;
  QElapsedTimer t;
  for (auto _ : state) {
    t.start();
    list.window->type(QStringLiteral("a"));
    list.ui->pump(16);
    list.paint();
    ms.push_back(msSince(t));
  }
  state.counters["p95_ms"] = p95(ms);
}

void BM_KeystrokeFrame5000(benchmark::State& state) { keystrokeFrames(state, kBigRows); }
BENCHMARK(BM_KeystrokeFrame5000)->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_ReferenceKeystrokeFrameSmallList(benchmark::State& state) { keystrokeFrames(state, kSmallRows); }
BENCHMARK(BM_ReferenceKeystrokeFrameSmallList)->Unit(benchmark::kMillisecond)->Iterations(200);

// A click on the top row's check circle and every frame until the task has left the open rows
// for the completed section (the animation's pause, the write and the reload), and the one after;
// then its undo, untimed.
// Run under callgrind with --instr-atstart=no, only those frames are counted.
void tickFrames(benchmark::State& state, int rows) {
  OpenList list(rows);
  list.open();
  list.frameNow();
  TaskTable* table = list.screen->table();
  std::vector<double> ms;
  QElapsedTimer t;
  for (auto _ : state) {
    TaskRowView* row = table->rows(false).value(0);
    if (!row) {
      state.SkipWithError("no open row");
      return;
    }
    const QString id = row->row().id;
    const QPointF at(row->checkCircle()->mapTo(list.window->widget(), row->checkCircle()->rect().center()));
    CALLGRIND_START_INSTRUMENTATION;
    t.start();
    list.window->click(at);
    list.paint();
    ms.push_back(msSince(t));
    for (int frame = 0; frame < 120 && table->rowBox(id, false); ++frame) {
      t.start();
      QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
      list.frameNow();
      ms.push_back(msSince(t));
    }
    // The frame after, where the glass whose blur reads the moved rows catches up.
    t.start();
    list.frameNow();
    ms.push_back(msSince(t));
    CALLGRIND_STOP_INSTRUMENTATION;
    state.PauseTiming();
    runNow(list.screen->edits().undo());
    list.frameNow();
    state.ResumeTiming();
  }
  state.counters["p95_ms"] = p95(ms);
  state.counters["frames"] = double(ms.size()) / double(state.iterations());
}

void BM_TickFrames5000(benchmark::State& state) { tickFrames(state, kBigRows); }
BENCHMARK(BM_TickFrames5000)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ReferenceTickFramesSmallList(benchmark::State& state) { tickFrames(state, kSmallRows); }
BENCHMARK(BM_ReferenceTickFramesSmallList)->Unit(benchmark::kMillisecond)->Iterations(5);

// The open and completed totals of an amount column recomputed after one edit of a cell's text, as the
// header's totals are on every keystroke; the reference is the same on a small list.
void totalsAfterEdit(benchmark::State& state, int rows) {
  OpenList list(rows);
  list.open();
  TaskListScreen& s = *list.screen;
  const TaskRow* first = s.model().rows().all().isEmpty() ? nullptr : &s.model().rows().all().first();
  ui::TextEditingController* editor = first ? s.cells().controller(*first, QStringLiteral("Cost")) : nullptr;
  if (!editor) {
    state.SkipWithError("no amount cell");
    return;
  }
  int n = 0;
  double total = 0;
  for (auto _ : state) {
    editor->setText(QString::number(++n));
    total = s.model().amounts().sum(QStringLiteral("Cost"), false) +
            s.model().amounts().sum(QStringLiteral("Cost"), true);
    benchmark::DoNotOptimize(total);
  }
  state.counters["total"] = total;
}

void BM_TotalsAfterEdit5000(benchmark::State& state) { totalsAfterEdit(state, kBigRows); }
BENCHMARK(BM_TotalsAfterEdit5000)->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_ReferenceTotalsAfterEditSmallList(benchmark::State& state) { totalsAfterEdit(state, kSmallRows); }
BENCHMARK(BM_ReferenceTotalsAfterEditSmallList)->Unit(benchmark::kMillisecond)->Iterations(200);

// Enter on the bottom bar's "Add task" with the first row active, up to the painted frame that shows the
// new row below it; then its undo, untimed, so that the list keeps its size.
void addRowFrames(benchmark::State& state, int rows) {
  OpenList list(rows);
  list.open();
  list.frameNow();
  TaskListScreen& s = *list.screen;
  TaskTable* table = list.screen->table();
  QWidget* add = list.screen->bottomBar() ? list.screen->bottomBar()->addButton() : nullptr;
  if (!add || s.model().rows().all().isEmpty()) {
    state.SkipWithError("no add button");
    return;
  }
  const QString anchor = s.model().rows().all().first().id;
  std::vector<double> ms;
  QElapsedTimer t;
  for (auto _ : state) {
    state.PauseTiming();
    // The title cell of the row added before is edited no more, so that the active row is the anchor.
    s.activeRow().clearEditing();
    s.activeRow().set(anchor);
    add->setFocus();
    list.frameNow();
    const qsizetype entries = s.model().history().undoCount();
    state.ResumeTiming();
    t.start();
    list.window->key(Qt::Key_Return);
    while (s.model().history().undoCount() == entries)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    list.frameNow();
    ms.push_back(msSince(t));
    state.PauseTiming();
    const std::optional<QString> added = s.activeRow().row();
    const TaskRow* row = added ? s.model().rows().byId(*added) : nullptr;
    if (!row || row->order < s.model().rows().byId(anchor)->order || !table->rowBox(*added)) {
      state.SkipWithError("the new row was not shown");
      return;
    }
    runNow(s.edits().undo());
    list.frameNow();
    state.ResumeTiming();
  }
  state.counters["p95_ms"] = p95(ms);
}

void BM_AddRowFrame5000(benchmark::State& state) { addRowFrames(state, kBigRows); }
BENCHMARK(BM_AddRowFrame5000)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_ReferenceAddRowFrameSmallList(benchmark::State& state) { addRowFrames(state, kSmallRows); }
BENCHMARK(BM_ReferenceAddRowFrameSmallList)->Unit(benchmark::kMillisecond)->Iterations(20);

// The undo of one edit of the first row's title, up to its painted frame; the edit is made again, untimed.
void undoFieldEditFrames(benchmark::State& state, int rows) {
  OpenList list(rows);
  list.open();
  list.frameNow();
  TaskListScreen& s = *list.screen;
  if (s.model().rows().all().isEmpty()) {
    state.SkipWithError("no rows");
    return;
  }
  const QString id = s.model().rows().all().first().id;
  const QString title = s.model().rows().all().first().fields.value(QStringLiteral("title"));
  std::vector<double> ms;
  QElapsedTimer t;
  int n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    s.edits().setField(*s.model().rows().byId(id), QStringLiteral("title"), title + QString::number(++n));
    list.frameNow();
    state.ResumeTiming();
    t.start();
    runNow(s.edits().undo());
    list.frameNow();
    ms.push_back(msSince(t));
    if (s.model().rows().byId(id)->fields.value(QStringLiteral("title")) != title) {
      state.SkipWithError("the edit was not undone");
      return;
    }
  }
  state.counters["p95_ms"] = p95(ms);
}

void BM_UndoFieldEditFrame5000(benchmark::State& state) { undoFieldEditFrames(state, kBigRows); }
BENCHMARK(BM_UndoFieldEditFrame5000)->Unit(benchmark::kMillisecond)->Iterations(30);

void BM_ReferenceUndoFieldEditFrameSmallList(benchmark::State& state) {
  undoFieldEditFrames(state, kSmallRows);
}
BENCHMARK(BM_ReferenceUndoFieldEditFrameSmallList)->Unit(benchmark::kMillisecond)->Iterations(30);

}  // namespace

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  return repo_bench_kit::runBenchmarks<QApplication>(argc, argv);
}
