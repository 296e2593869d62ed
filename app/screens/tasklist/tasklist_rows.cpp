// Adding a task where the user works, deleting the selected tasks, and
// duplicating, moving or copying them with their sub-tasks.
#include <algorithm>

#include "base/uncaught.h"
#include "screens/tasklist/tasklist_screen.h"

namespace {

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
  cells_.flush();
  const std::optional<QString> anchor = _addAnchorRow();
  const std::optional<RowPlace> place = model_.writes().placeAfter(anchor);
  const QString id = co_await model_.writes().add(place);
  if (place && place->sub) model_.folds().unfold(place->parent);
  _pinNewRow(id, anchor);
  _justAdded = id;
  auto reading = _loadRows({id});
  co_await reading;
  if (!_mounted) co_return;
  active_.set(id);
  if (const TaskRow* row = model_.rows().byId(id)) model_.writes().recordAdd(*row);
}

void TaskListScreenState::_pinNewRow(const QString& newId, const std::optional<QString>& anchorId) {
  if (model_.sort().byColumn()) model_.pins().pin(newId, anchorId);
}

// ---- deleting ----

QCoro::Task<> TaskListScreenState::_bulkDelete() {
  const auto keep = shared_from_this();
  const QStringList ids = model_.selection().ids();
  const QString title = QStringLiteral("Delete ") + QString::number(ids.size()) + QStringLiteral(" task(s)?");
  if (!view_.confirm) co_return;
  const bool confirmed = co_await view_.confirm(title);
  if (!confirmed) co_return;
  cells_.flush();
  QList<TaskEditPtr> kept;
  for (const QString& id : ids) {
    const TaskRow* row = model_.rows().byId(id);
    if (!row) continue;
    kept.push_back(co_await model_.writes().remove(*row));
  }
  selectionMode_.exit();
  co_await _load();
  if (kept.isEmpty()) co_return;
  TaskNotice shown;
  shown.text = QStringLiteral("Deleted ") + QString::number(kept.size());
  shown.actionLabel = QStringLiteral("Undo");
  shown.durationMs = kBulkDeleteNoticeMs;
  shown.action = [weak = weak_from_this(), kept] { return undoAll(weak, kept); };
  notice(shown);
}

QCoro::Task<> TaskListScreenState::_bulk(std::function<QCoro::Task<>(QString id)> action, QString verb,
                                         QStringList ids) {
  const auto keep = shared_from_this();
  cells_.flush();
  for (const QString& id : ids) co_await action(id);
  selectionMode_.exit();
  co_await _load();
  if (!_mounted) co_return;
  TaskNotice done;
  done.text = verb + u' ' + QString::number(ids.size());
  notice(done);
}

QCoro::Task<> TaskListScreenState::_bulkDuplicate() {
  const auto keep = shared_from_this();
  const SelectionPlan plan = model_.writes().planOf(model_.selection());
  const QStringList ids = plan.plan.keys() + plan.loose;
  // A named action: GCC 12 mis-copies lambda temporaries inside co_await.
  std::function<QCoro::Task<>(QString)> duplicate = [this, plan](QString id) {
    const QStringList* subs = plan.plan.find(id);
    return model_.writes().duplicate(id, subs ? std::optional(*subs) : std::nullopt);
  };
  co_await _bulk(std::move(duplicate), QStringLiteral("Duplicated"), ids);
}

QCoro::Task<> TaskListScreenState::_bulkMoveCopy() {
  const auto keep = shared_from_this();
  const QList<TaskListTarget> targets = co_await store_->taskListTargets(docId_);
  if (!_mounted || !view_.pickMoveCopy) co_return;
  const std::optional<MoveCopyChoice> choice = co_await view_.pickMoveCopy(targets);
  if (!choice || !_mounted) co_return;
  const SelectionPlan plan = model_.writes().planOf(model_.selection());
  const QStringList ids = plan.plan.keys() + plan.loose;
  const bool copy = choice->copy;
  std::function<QCoro::Task<>(QString)> carry = [this, plan, target = choice->targetId, copy](QString id) {
    const QStringList* listed = plan.plan.find(id);
    return model_.writes().carry(target, id, listed ? *listed : QStringList{}, copy);
  };
  co_await _bulk(std::move(carry), copy ? QStringLiteral("Copied") : QStringLiteral("Moved"), ids);
}
