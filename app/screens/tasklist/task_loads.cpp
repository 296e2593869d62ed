#include "screens/tasklist/task_loads.h"

#include <algorithm>

#include "base/uncaught.h"
#include "tasks/task_sort.h"

namespace {

const QString kLoadParentLink = QStringLiteral("sp");

// The row with every field emptied: what a row that is not there measures and shows.
TaskRow emptied(const TaskRow& row) {
  TaskRow out = row;
  for (QString& value : out.fields) value.clear();
  return out;
}

bool manualLess(const TaskRow& a, const TaskRow& b) {
  return task_sort::manualOrderCmp(a.id, b.id, a.order, b.order) < 0;
}

}  // namespace

TaskLoads::TaskLoads(TaskListModel& model, CellEditors& cells, CellUnfolds& unfolds, const ActiveRow& active,
                     const TaskListView& view, Steps steps)
    : model_(model),
      cells_(cells),
      unfolds_(unfolds),
      active_(active),
      view_(view),
      steps_(std::move(steps)) {}

QCoro::Task<> TaskLoads::load() {
  const auto keep = steps_.keep();
  updatesWaiting_ = false;
  ReadTaskList read = co_await model_.read();
  if (!model_.open()) co_return;
  QList<TaskRow> rows = std::move(read.rows);

  // The repairs change orders and sub-task links only: what the load found held still holds.
  model_.reconcile(read.columnNames, rows, read.settings, &read.held);
  // The rows by id, for what is kept from before the load; a first load of a list keeps nothing.
  QHash<QString, const TaskRow*> byId;
  if (!cells_.empty() || unfolds_.any() || model_.folds().any()) {
    byId.reserve(rows.size());
    for (const TaskRow& row : rows) byId.insert(row.id, &row);
  }
  // Controllers made so far stay while they hold what the row now stores, and the one typed in stays
  // with its text; the others go once the table has taken the new rows, so that no cell is left on a
  // freed controller whose address a new one could take.
  const auto retired = cells_.takeStale(byId);
  const auto gone = [&](const QString& id) { return !byId.contains(id); };
  unfolds_.forgetIf(gone);
  model_.folds().forgetIf(gone);

  model_.take(std::move(rows));
  revision_.set(revision_.value() + 1);
  cells_.releaseRetired();
  if (!model_.rows().findQuery().isEmpty()) cells_.applyFindMarks();
}

QCoro::Task<> TaskLoads::loadRows(QStringList ids) {
  const auto keep = steps_.keep();
  ids.removeDuplicates();
  const QList<TaskRow> fresh = co_await model_.store().loadTasksOf(model_.docId(), ids);
  if (!model_.open()) co_return;
  // Rows read one by one would leave a change that waits unseen.
  if (!model_.loaded() || updatesWaiting_) {
    co_await load();
    co_return;
  }
  QHash<QString, const TaskRow*> byId;
  for (const TaskRow& row : fresh) byId.insert(row.id, &row);
  QList<TaskRow> rows = model_.rows().all();
  bool placed = false;  // a row came, went, moved or changed its sub-task mark or link
  bool refit = false;
  bool held = false;  // a column that shows by its values may turn on or off
  for (const QString& id : ids) {
    const TaskRow* now = byId.value(id);
    const auto it = std::ranges::find(rows, id, &TaskRow::id);
    if (!now && it == rows.end()) continue;
    const TaskRow before = it != rows.end() ? *it : emptied(*now);
    const TaskRow after = now ? *now : emptied(before);
    refit = refit || model_.widthsMayChange(before, after);
    held = held || std::ranges::any_of(model_.columns().all(), [&](const ColDef& col) {
             return col.autoShow && !col.userShown &&
                    before.fields.value(col.key).trimmed().isEmpty() !=
                        after.fields.value(col.key).trimmed().isEmpty();
           });
    const bool same = now && it != rows.end() && before.order == after.order;
    placed = placed || !same || TaskRows::isSub(before) != TaskRows::isSub(after) ||
             before.fields.value(kLoadParentLink) != after.fields.value(kLoadParentLink);
    if (same) {
      *it = after;
      continue;
    }
    if (it != rows.end()) rows.erase(it);
    if (now) rows.insert(std::ranges::upper_bound(rows, after, manualLess) - rows.begin(), after);
  }
  // Orders and sub-task links are repaired over the rows as a whole load repairs them.
  QSet<QString> repaired;
  if (placed) {
    auto repairing = model_.rows().repair(rows);
    repaired = co_await repairing;
  }
  if (!model_.open()) co_return;

  QHash<QString, const TaskRow*> kept;
  for (const QString& id : ids)
    if (const auto it = std::ranges::find(rows, id, &TaskRow::id); it != rows.end()) kept.insert(id, &*it);
  cells_.retireStale(ids, kept);
  for (const QString& id : ids) {
    if (kept.contains(id)) continue;
    unfolds_.forgetIf([&](const QString& taskId) { return taskId == id; });
    model_.folds().forget(id);
  }
  model_.rows().replace(std::move(rows));
  model_.rowsChanged(ids + repaired.values(), refit);
  // A column shown or hidden changes the table's columns.
  if (held && model_.columns().showHeld(model_.rows().all())) model_.rebuild();
}

QCoro::Task<> TaskLoads::firstLoad() {
  const auto keep = steps_.keep();
  if (view_.endOfFrame) co_await view_.endOfFrame();
  if (!model_.open()) co_return;
  co_await load();
  if (!model_.open()) co_return;
  if (view_.entranceReady) view_.entranceReady();
  const bool justCreated = view_.takeJustCreated && view_.takeJustCreated();
  if (justCreated && model_.rows().all().isEmpty() && !model_.viewOnly()) uncaught::launch(steps_.addFirst());
}

void TaskLoads::onDocUpdates() {
  if (!model_.loaded() || !model_.open()) return;
  if (view_.followConversion && view_.followConversion()) return;
  // A cell being typed in keeps its text through the reload; the rest of the change is taken in.
  if (view_.textFieldFocused && view_.textFieldFocused() && !active_.editLocked()) {
    updatesWaiting_ = true;
    return;
  }
  cells_.flush();
  uncaught::launch(load());
}
