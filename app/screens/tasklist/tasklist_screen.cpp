// Loading a task list through its model, the cells' controllers kept or let
// go as rows are taken; rows read again and taken in place; the changes of
// the list from elsewhere.
#include "screens/tasklist/tasklist_screen.h"

#include <algorithm>

#include "base/uncaught.h"

namespace {

const QString kParentLink = QStringLiteral("sp");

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

TaskListScreenState::TaskListScreenState(QString docId, std::shared_ptr<TaskStore> store, TaskListView view)
    : docId_(std::move(docId)), store_(std::move(store)), view_(std::move(view)) {}

TaskListScreenState::~TaskListScreenState() = default;

void TaskListScreenState::initState() {
  docUpdates_ = store_->listenListChanges(docId_, [this] { _onDocUpdates(); });
  uncaught::launch(_deferredInitialLoad());
  uncaught::launch([](std::shared_ptr<TaskListScreenState> self) -> QCoro::Task<> {
    co_await self->endOfFrame();
    if (self->_mounted) self->playback_.reclaim();
  }(shared_from_this()));
}

void TaskListScreenState::dispose() {
  if (!_mounted) return;
  docUpdates_ = {};
  uncaught::launch(model_.saveSettings());
  cells_.writeUnsaved();
  playback_.handOver();
  cells_.dispose();
  pinSettle_.cancel();
  active_.stop();
  slide_.stop();
  model_.dispose();
  _mounted = false;
}

void TaskListScreenState::notice(const TaskNotice& notice) const {
  if (view_.showNotice) view_.showNotice(notice);
}

CellPlayback::Host TaskListScreenState::playbackHost() {
  CellPlayback::Host host;
  host.shown = [this] { return _mounted; };
  host.persistFor = [this](CellPlayback::Tag tag) { return media_.persistFor(std::move(tag)); };
  host.notice = [this](QString text) {
    notice(
        TaskNotice{.text = text, .actionLabel = {}, .action = {}, .durationMs = 0, .aboveBottomBar = false});
  };
  host.changed = [this] { model_.rebuild(); };
  host.retire = [this](std::unique_ptr<AudioPlayerController> player) {
    // The view takes a player leaving the player bar, which may still read it.
    if (view_.retirePlayer) {
      view_.retirePlayer(std::move(player));
      return;
    }
    player->dispose();
  };
  return host;
}

QCoro::Task<> TaskListScreenState::endOfFrame() const {
  if (view_.endOfFrame) co_await view_.endOfFrame();
}

// ---- loading ----

QCoro::Task<> TaskListScreenState::_load() {
  _updatesWaiting = false;
  ReadTaskList read = co_await model_.read();
  if (!_mounted) co_return;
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
  _loadRev.set(_loadRev.value() + 1);
  cells_.releaseRetired();
  if (!model_.rows().findQuery().isEmpty()) cells_.applyFindMarks();
}

QCoro::Task<> TaskListScreenState::_loadRows(QStringList ids) {
  const auto keep = shared_from_this();
  ids.removeDuplicates();
  const QList<TaskRow> fresh = co_await store_->loadTasksOf(docId_, ids);
  if (!_mounted) co_return;
  // Rows read one by one would leave a change that waits unseen.
  if (!model_.loaded() || _updatesWaiting) {
    co_await _load();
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
             before.fields.value(kParentLink) != after.fields.value(kParentLink);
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
  if (!_mounted) co_return;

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

QCoro::Task<> TaskListScreenState::_deferredInitialLoad() {
  const auto keep = shared_from_this();
  co_await endOfFrame();
  if (!_mounted) co_return;
  co_await _load();
  if (!_mounted) co_return;
  if (view_.entranceReady) view_.entranceReady();
  const bool justCreated = view_.takeJustCreated && view_.takeJustCreated();
  if (justCreated && model_.rows().all().isEmpty() && !store_->isViewOnly(docId_))
    uncaught::launch(_addRow());
}

void TaskListScreenState::_onDocUpdates() {
  if (!model_.loaded() || !_mounted) return;
  if (view_.followConversion && view_.followConversion()) return;
  // A cell being typed in keeps its text through the reload; the rest of the change is taken in.
  if (view_.textFieldFocused && view_.textFieldFocused() && !active_.editLocked()) {
    _updatesWaiting = true;
    return;
  }
  uncaught::launch([](std::shared_ptr<TaskListScreenState> self) -> QCoro::Task<> {
    self->cells_.flush();
    co_await self->_load();
  }(shared_from_this()));
}
