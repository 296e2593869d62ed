// Adding a task where the user works, deleting the selected tasks, and
// duplicating, moving or copying them with their sub-tasks.
#include <algorithm>

#include "base/uncaught.h"
#include "screens/tasklist/tasklist_screen.h"

namespace {

const QString kSub = QStringLiteral("st");
const QString kOrder = QStringLiteral("order");

QCoro::Task<> setSubFlags(std::shared_ptr<TaskStore> store, QString docId, QStringList ids, QString value) {
  for (const QString& id : ids) co_await store->taskSetField(docId, id, kSub, value);
}

QCoro::Task<> restoreTask(std::shared_ptr<TaskStore> store, QString docId, QString id,
                          QHash<QString, QString> fields, bool completed, QStringList subs) {
  co_await store->taskRestore(docId, id, fields, completed);
  co_await setSubFlags(store, docId, subs, QStringLiteral("1"));
}

QCoro::Task<> removeTask(std::shared_ptr<TaskStore> store, QString docId, QString id, QStringList subs) {
  co_await setSubFlags(store, docId, subs, QString());
  co_await store->taskRemove(docId, id);
}

QCoro::Task<> removeTasks(std::shared_ptr<TaskStore> store, QString docId, std::shared_ptr<QStringList> ids) {
  const QStringList copies = *ids;
  for (const QString& id : copies) co_await store->taskRemove(docId, id);
}

// The copies made again have ids of their own, which the entry reads back after the step.
QCoro::Task<> duplicateAgain(std::shared_ptr<TaskStore> store, QString docId, QString id,
                             std::optional<QStringList> subs, std::shared_ptr<QStringList> copies,
                             std::weak_ptr<TaskEdit> entry) {
  *copies = co_await store->taskDuplicateBlock(docId, id, subs);
  if (const auto made = entry.lock()) made->rows = *copies;
}

QCoro::Task<> copyBlock(std::shared_ptr<TaskStore> store, QString docId, QString targetId, QString id,
                        QStringList subs) {
  co_await store->taskCopyBlockTo(docId, targetId, id, subs);
}

QHash<QString, QString> snapshotOf(const TaskRow& row) {
  QHash<QString, QString> fields = row.fields;
  fields.insert(kOrder, stored_json::numberPointZero(row.order));
  return fields;
}

// Runs the kept entries' undo actions from the last to the first, then reads back the rows they wrote.
QCoro::Task<> undoAll(std::weak_ptr<TaskListScreenState> weak, QList<TaskEditPtr> kept) {
  QStringList rows;
  for (const TaskEditPtr& entry : kept) {
    rows += entry->rows;
    const auto state = weak.lock();
    if (!state) break;
    state->history().forget(entry);
  }
  for (qsizetype i = kept.size() - 1; i >= 0; --i) co_await kept[i]->undo();
  if (const auto state = weak.lock(); state && state->mounted()) {
    auto reading = state->_loadRows(rows);
    co_await reading;
  }
}

}  // namespace

// ---- adding ----

QCoro::Task<> TaskListScreenState::_addRow() {
  const auto keep = shared_from_this();
  if (store_->isViewOnly(docId_)) co_return;
  co_await _flushCells();
  const std::optional<QString> anchor = _addAnchorRow();
  const QString id = co_await _createRowAtSelection();
  _pinNewRow(id, anchor);
  _justAdded = id;
  auto reading = _loadRows({id});
  co_await reading;
  if (!_mounted) co_return;
  _setActiveRow(id);
  if (const TaskRow* row = rows_.byId(id)) _recordAdd(*row);
}

QCoro::Task<QString> TaskListScreenState::_createRowAtSelection() {
  const auto keep = shared_from_this();
  const std::optional<Insertion> place = _insertionAfterSelection();
  const QString id = co_await store_->taskAdd(docId_, place ? std::optional(place->order) : std::nullopt,
                                              place && place->sub);
  if (place && place->sub) folds_.unfold(place->parent);
  co_return id;
}

void TaskListScreenState::_pinNewRow(const QString& newId, const std::optional<QString>& anchorId) {
  if (_sortedByColumn()) pins_.pin(newId, anchorId);
}

void TaskListScreenState::_recordAdd(const TaskRow& row) {
  auto entry = std::make_shared<TaskEdit>();
  entry->undo = [store = store_, doc = docId_, id = row.id] { return store->taskRemove(doc, id); };
  entry->redo = [store = store_, doc = docId_, id = row.id, fields = snapshotOf(row)] {
    return store->taskRestore(doc, id, fields, false);
  };
  entry->rows = {row.id};
  history_.push(std::move(entry));
}

// ---- deleting ----

QCoro::Task<> TaskListScreenState::_bulkDelete() {
  const auto keep = shared_from_this();
  const QStringList ids = selection_.ids();
  const QString title = QStringLiteral("Delete ") + QString::number(ids.size()) + QStringLiteral(" task(s)?");
  if (!view_.confirm) co_return;
  const bool confirmed = co_await view_.confirm(title);
  if (!confirmed) co_return;
  co_await _flushCells();
  QList<TaskEditPtr> kept;
  for (const QString& id : ids) {
    const TaskRow* row = rows_.byId(id);
    if (!row) continue;
    co_await _removeTaskRecorded(*row);
    kept.push_back(history_.newest());
  }
  _exitSelect();
  co_await _load();
  if (kept.isEmpty()) co_return;
  TaskNotice shown;
  shown.text = QStringLiteral("Deleted ") + QString::number(kept.size());
  shown.actionLabel = QStringLiteral("Undo");
  shown.durationMs = kBulkDeleteNoticeMs;
  shown.action = [weak = weak_from_this(), kept] { return undoAll(weak, kept); };
  notice(shown);
}

QCoro::Task<> TaskListScreenState::_removeTaskRecorded(TaskRow row) {
  const auto keep = shared_from_this();
  const QHash<QString, QString> snapshot = snapshotOf(row);
  const QStringList subs = rows_.blockSubs(row);
  co_await removeTask(store_, docId_, row.id, subs);
  auto entry = std::make_shared<TaskEdit>();
  entry->undo = [store = store_, doc = docId_, id = row.id, snapshot, completed = row.completed, subs] {
    return restoreTask(store, doc, id, snapshot, completed, subs);
  };
  entry->redo = [store = store_, doc = docId_, id = row.id, subs] {
    return removeTask(store, doc, id, subs);
  };
  entry->rows = QStringList{row.id} + subs;
  history_.push(std::move(entry));
}

// ---- the selection, block by block ----

TaskListScreenState::SelectionPlan TaskListScreenState::_selectionPlan() const {
  SelectionPlan out;
  QSet<QString> carried;
  for (qsizetype i = 0; i < rows_.all().size(); ++i) {
    const TaskRow& row = rows_.all()[i];
    if (TaskRows::isSub(row)) continue;
    QStringList block;
    for (qsizetype k = i + 1; k < rows_.all().size() && TaskRows::isSub(rows_.all()[k]); ++k)
      block.push_back(rows_.all()[k].id);
    if (!selection_.contains(row.id)) continue;
    QStringList subs;
    for (const QString& sub : block) {
      if (selection_.contains(sub)) subs.push_back(sub);
    }
    if (subs.isEmpty()) subs = block;
    for (const QString& sub : block) carried.insert(sub);
    out.plan.set(row.id, subs);
  }
  for (const QString& id : selection_.ids()) {
    if (!out.plan.contains(id) && !carried.contains(id)) out.loose.push_back(id);
  }
  return out;
}

QCoro::Task<> TaskListScreenState::_bulk(std::function<QCoro::Task<>(QString id)> action, QString verb,
                                         QStringList ids) {
  const auto keep = shared_from_this();
  co_await _flushCells();
  for (const QString& id : ids) co_await action(id);
  _exitSelect();
  co_await _load();
  if (!_mounted) co_return;
  TaskNotice done;
  done.text = verb + u' ' + QString::number(ids.size());
  notice(done);
}

QCoro::Task<> TaskListScreenState::_bulkDuplicate() {
  const auto keep = shared_from_this();
  const SelectionPlan plan = _selectionPlan();
  const QStringList ids = plan.plan.keys() + plan.loose;
  // A named action: GCC 12 mis-copies lambda temporaries inside co_await.
  std::function<QCoro::Task<>(QString)> duplicate = [this, plan](QString id) {
    const QStringList* subs = plan.plan.find(id);
    return _duplicateRecorded(id, subs ? std::optional(*subs) : std::nullopt);
  };
  co_await _bulk(std::move(duplicate), QStringLiteral("Duplicated"), ids);
}

QCoro::Task<> TaskListScreenState::_duplicateRecorded(QString id, std::optional<QStringList> subIds) {
  const auto keep = shared_from_this();
  auto copies = std::make_shared<QStringList>(co_await store_->taskDuplicateBlock(docId_, id, subIds));
  auto entry = std::make_shared<TaskEdit>();
  entry->undo = [store = store_, doc = docId_, copies] { return removeTasks(store, doc, copies); };
  entry->redo = [store = store_, doc = docId_, id, subIds, copies, weak = std::weak_ptr<TaskEdit>(entry)] {
    return duplicateAgain(store, doc, id, subIds, copies, weak);
  };
  entry->rows = *copies;
  history_.push(std::move(entry));
}

QCoro::Task<> TaskListScreenState::_bulkMoveCopy() {
  const auto keep = shared_from_this();
  const QList<TaskListTarget> targets = co_await store_->taskListTargets(docId_);
  if (!_mounted || !view_.pickMoveCopy) co_return;
  const std::optional<MoveCopyChoice> choice = co_await view_.pickMoveCopy(targets);
  if (!choice || !_mounted) co_return;
  const SelectionPlan plan = _selectionPlan();
  const QStringList ids = plan.plan.keys() + plan.loose;
  const bool copy = choice->copy;
  std::function<QCoro::Task<>(QString)> carry = [store = store_, doc = docId_, plan,
                                                 target = choice->targetId, copy](QString id) {
    const QStringList* listed = plan.plan.find(id);
    const QStringList subs = listed ? *listed : QStringList{};
    if (copy) return copyBlock(store, doc, target, id, subs);
    return store->taskMoveBlockTo(doc, target, id, subs);
  };
  co_await _bulk(std::move(carry), copy ? QStringLiteral("Copied") : QStringLiteral("Moved"), ids);
}

// ---- selection mode ----

void TaskListScreenState::_cellLongPressSelect(const QString& id) {
  if (store_->isViewOnly(docId_)) return;
  if (selection_.active())
    _toggleSelected(id);
  else
    _enterSelect(id);
}

void TaskListScreenState::_enterSelect(const QString& id) {
  selection_.enter(id);
  rebuild();
}

void TaskListScreenState::_toggleSelected(const QString& id) {
  selection_.toggle(id);
  rebuild();
}

void TaskListScreenState::_exitSelect() {
  selection_.exit();
  rebuild();
}
