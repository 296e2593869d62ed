// Edits of task fields: cell commits, single and grouped field sets and
// rewrites through a transform, each with its undo entry; the undo and redo
// stacks of the open list, and the notice with its "Undo" action.
#include <QtCore/QRegularExpression>
#include <algorithm>

#include "base/uncaught.h"
#include "screens/tasklist/tasklist_screen.h"

namespace {

// Writes task fields and takes such edits back or forward again. A field set goes through the
// model, which reports the stored values for the cells to show; a rewrite reads its row again
// afterwards. Undo and redo commit a pending cell edit first, then take an entry from the history,
// run it and reload what it touched. The "Undo" of a notice joins the same path when its entry is
// the newest, and otherwise takes that entry out of the history on its own.
const QString kEditTitle = QStringLiteral("title");

// The notice can outlast the list, so it holds the state weakly. If the state is gone, the lock
// fails and pressing "Undo" does nothing.
QCoro::Task<> undoFromNotice(std::weak_ptr<TaskListScreenState> weak, TaskEditPtr entry, bool follow,
                             QString taskId) {
  if (const auto state = weak.lock()) co_await state->_undoFromToast(entry, follow, taskId);
}

}  // namespace

void TaskListScreenState::_setField(const TaskRow& row, const QString& key, const QString& value) {
  _setFields(row, {{key, value}});
}

void TaskListScreenState::_setFields(const TaskRow& row, const FieldList& values) {
  // Copied before the write, so that the later steps don't rely on a row reference the write may
  // have made stale.
  const QString id = row.id;
  const std::optional<TaskWrites::FieldsWritten> written = model_.writes().setFields(row, values);
  if (!written) return;
  // Shows the values the write reports back rather than those passed in, so the cells agree with
  // what was written.
  for (const auto& [key, value] : written->values) cells_.show(id, key, value);
  const TaskRow* now = model_.rows().byId(id);
  // Updating in place needs the row both as it was and as it is now; without either, the whole
  // table is rebuilt.
  if (written->before && now)
    model_.rowsChanged({id}, model_.widthsMayChange(*written->before, *now));
  else
    model_.rebuild();
}

QCoro::Task<> TaskListScreenState::_rewriteCell(QString taskId, QString key,
                                                std::function<QString(const QString&)> transform) {
  // Holds the state alive across the waits below, which go on to use its members.
  const auto keep = shared_from_this();
  if (store_->isViewOnly(docId_)) co_return;
  // Commits text still being typed, so the transform works on it and not on the older value.
  cells_.flush();
  const bool changed = co_await model_.writes().rewrite(taskId, key, std::move(transform));
  if (!changed || !_mounted) co_return;
  auto reading = _loadRows({taskId});
  co_await reading;
}

QCoro::Task<> TaskListScreenState::_undo() {
  const auto keep = shared_from_this();
  if (!model_.history().canUndo()) co_return;
  // A pending cell edit becomes the newest entry, and so the one undone.
  cells_.flush();
  const TaskEditPtr entry = model_.history().takeUndo();
  // The check above came before the flush, so the entry itself is tested again.
  if (!entry) co_return;
  co_await entry->undo();
  auto reloading = reloadAfter(entry);
  co_await reloading;
}

QCoro::Task<> TaskListScreenState::reloadAfter(TaskEditPtr entry) {
  // An entry that names no rows can't be reloaded in part, so the whole list is read.
  if (entry->rows.isEmpty()) {
    co_await _load();
  } else {
    auto reading = _loadRows(entry->rows);
    co_await reading;
  }
}

QCoro::Task<> TaskListScreenState::_redo() {
  const auto keep = shared_from_this();
  if (!model_.history().canRedo()) co_return;
  cells_.flush();
  const TaskEditPtr entry = model_.history().takeRedo();
  if (!entry) co_return;
  co_await entry->redo();
  auto reloading = reloadAfter(entry);
  co_await reloading;
}

void TaskListScreenState::_undoToast(const QString& text, TaskEditPtr entry, const QString& taskId,
                                     bool follow) {
  if (!_mounted) return;
  TaskNotice shown;
  shown.text = text;
  shown.actionLabel = QStringLiteral("Undo");
  shown.aboveBottomBar = !store_->isViewOnly(docId_);
  shown.action = [weak = weak_from_this(), entry, follow, taskId] {
    return undoFromNotice(weak, entry, follow, taskId);
  };
  notice(shown);
}

QCoro::Task<> TaskListScreenState::_undoFromToast(TaskEditPtr entry, bool follow, QString taskId) {
  const auto keep = shared_from_this();
  if (!_mounted) co_return;
  std::optional<qsizetype> before;
  if (follow) {
    model_.rows().deriveOpen();
    const auto it = std::ranges::find(model_.rows().open().shown, taskId, &TaskRow::id);
    // A row outside the open list counts as -1. A completed task that the undo brings back at
    // index 2 therefore differs and is scrolled to, while one at 2 both times is not.
    before = it == model_.rows().open().shown.end() ? -1 : qsizetype(it - model_.rows().open().shown.begin());
  }
  if (model_.history().newest() == entry) {
    co_await _undo();
  } else {
    // An older entry is undone alone, leaving the newer ones in the history. If it is no longer
    // there, nothing happens, which keeps it from being undone twice.
    if (!model_.history().forget(entry)) co_return;
    cells_.flush();
    co_await entry->undo();
    auto reloading = reloadAfter(entry);
    co_await reloading;
  }
  if (!_mounted) co_return;
  co_await endOfFrame();
  if (!_mounted) co_return;
  // The undo changed the rows, so the open list is derived again before the task is looked up.
  model_.rows().deriveOpen();
  const QList<TaskRow>& shown = model_.rows().open().shown;
  const auto at = std::ranges::find(shown, taskId, &TaskRow::id);
  if (at == shown.end()) co_return;
  active_.set(taskId);
  // A row the undo moved is scrolled to.
  if (before && *before != qsizetype(at - shown.begin()) && view_.revealRow) view_.revealRow(taskId);
}
