// Costs of the task list's model on the UI thread: loading a 5,000-row list
// with 8 columns (rows, repairs and column definitions; a cell's controller
// comes when its row is built), one field edit with its undo entry, the
// recurring roll of 1,000 repeating tasks, and converting a 2,000-line note
// both ways.
#include <benchmark/benchmark.h>

#include "bridge/qen.h"
#include "repo/repo.h"
#include "repo/repo_task_store.h"
#include "repo_bench_kit.h"
#include "screens/tasklist/task_list_parts.h"
#include "tasklist_bench_kit.h"
#include "tasks/note_task_convert.h"
#include "tasks/schedule.h"

namespace {

using namespace repo_bench_kit;

void BM_LoadList5000Rows8Columns(benchmark::State& state) {
  Workspace workspace;
  workspace.start();
  const QString list = makeTaskList(5000);
  auto model = std::make_shared<TaskListParts>(list, std::make_shared<RepoTaskStore>());
  runNow(model->loads().load());  // a first load outside the measure
  for (auto _ : state) runNow(model->loads().load());
  state.SetItemsProcessed(state.iterations() * 5000);
  model->dispose();
}
BENCHMARK(BM_LoadList5000Rows8Columns)->Unit(benchmark::kMillisecond);

// The repository's part of the load alone: every field of every row read
// through the core.
void BM_RepoLoadTasks5000Rows(benchmark::State& state) {
  Workspace workspace;
  workspace.start();
  const QString list = makeTaskList(5000);
  for (auto _ : state) runNow(Repo::loadTasks(list));
  state.SetItemsProcessed(state.iterations() * 5000);
}
BENCHMARK(BM_RepoLoadTasks5000Rows)->Unit(benchmark::kMillisecond);

void BM_OneEditWithUndoEntry(benchmark::State& state) {
  Workspace workspace;
  workspace.start();
  const QString list = makeTaskList(5000);
  auto model = std::make_shared<TaskListParts>(list, std::make_shared<RepoTaskStore>());
  runNow(model->loads().load());
  const TaskRow row = model->model().rows().all()[2500];
  int n = 0;
  for (auto _ : state) model->edits().setField(row, QStringLiteral("notes"), QString::number(++n));
  benchmark::DoNotOptimize(model->model().history().undoCount());
  model->dispose();
}
BENCHMARK(BM_OneEditWithUndoEntry)->Unit(benchmark::kMicrosecond);

void BM_RecurringRoll1000(benchmark::State& state) {
  QList<QHash<QString, QString>> tasks;
  const char* rules[] = {"FREQ=DAILY", "FREQ=WEEKLY;BYDAY=MO,WE,FR", "FREQ=MONTHLY;BYDAY=2TU", "FREQ=YEARLY"};
  for (int i = 0; i < 1000; ++i) {
    tasks.push_back({{"deadline", QStringLiteral("2024-%1-%2T09:30:00.000")
                                      .arg(i % 12 + 1, 2, 10, QChar(u'0'))
                                      .arg(i % 28 + 1, 2, 10, QChar(u'0'))},
                     {"repeat", QString::fromLatin1(rules[i % 4])},
                     {"reminder", "15"}});
  }
  const QDateTime now = schedule::localDateTime(QDate(2026, 3, 30), 10);
  for (auto _ : state) {
    int rolled = 0;
    for (const auto& fields : tasks) rolled += schedule::rollFields(fields, now, false).has_value();
    benchmark::DoNotOptimize(rolled);
  }
  state.SetItemsProcessed(state.iterations() * tasks.size());
}
BENCHMARK(BM_RecurringRoll1000)->Unit(benchmark::kMillisecond);

ConvNote note2000() {
  ConvNote note;
  QStringList lines;
  for (int i = 0; i < 2000; ++i) {
    if (i % 50 == 10) {
      note.images.push_back({{"id", stored_json::Value(QStringLiteral("img%1").arg(i))},
                             {"line", stored_json::Value(double(i))},
                             {"lines", stored_json::Value(4.0)}});
      for (int k = 0; k < 4; ++k) lines.push_back(QString());
      i += 3;
      continue;
    }
    lines.push_back((i % 7 == 3 ? QStringLiteral("  - [ ] ") : QStringLiteral("- [x] ")) +
                    QStringLiteral("Line %1 of the note").arg(i));
  }
  note.text = lines.join(u'\n');
  note.styles.push_back(StyleSpan(0, int(note.text.size()), true));
  return note;
}

void BM_ConvertNote2000Lines(benchmark::State& state) {
  const ConvNote note = note2000();
  for (auto _ : state) benchmark::DoNotOptimize(note_task_convert::noteToTasks(note));
}
BENCHMARK(BM_ConvertNote2000Lines)->Unit(benchmark::kMillisecond);

void BM_ConvertTasksToNote2000(benchmark::State& state) {
  const QList<ConvTask> tasks = note_task_convert::noteToTasks(note2000());
  for (auto _ : state) benchmark::DoNotOptimize(note_task_convert::tasksToNote(tasks));
}
BENCHMARK(BM_ConvertTasksToNote2000)->Unit(benchmark::kMillisecond);

// The repository's whole conversion of a fresh 2,000-line note into a task
// list: the translation, 2,000 new tasks written through the core, the stamp
// and the flush to disk.
void BM_RepoConvertNote2000Lines(benchmark::State& state) {
  Workspace workspace;
  workspace.start();
  const ConvNote note = note2000();
  stored_json::Writer images;
  images.beginArray();
  for (const auto& image : note.images) images.value(stored_json::Value(image));
  images.endArray();
  int n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const QString id = QStringLiteral("note%1").arg(++n);
    qen::createDoc(id, QStringLiteral("note"), repo::nowMs());
    qen::noteSetText(id, note.text, repo::nowMs());
    qen::noteSetProp(id, QStringLiteral("images"), images.text(), repo::nowMs());
    state.ResumeTiming();
    runNow(Repo::convertNoteToTaskList(id));
  }
  state.counters["tasks"] = double(qen::taskIds(QStringLiteral("note%1").arg(n)).size());
}
BENCHMARK(BM_RepoConvertNote2000Lines)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) { return runBenchmarks(argc, argv); }
