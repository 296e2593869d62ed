// What selection mode does to the picked tasks.
#include "screens/tasklist/selection_actions.h"

#include <algorithm>

// The view is held by reference and its handlers are optional: each is tested right before its
// use.
SelectionActions::SelectionActions(TaskListModel& model, CellEditors& cells, SelectionMode& mode,
                                   const TaskListView& view, Steps steps)
    : model_(model), cells_(cells), mode_(mode), view_(view), steps_(std::move(steps)) {}

// Static and given a weak hold because the notice's undo can be taken after the list is gone;
// actions may only be touched while that hold can still be locked.
QCoro::Task<> SelectionActions::undoAll(SelectionActions* actions, std::weak_ptr<const void> list,
                                        QList<TaskEditPtr> kept) {
  QStringList rows;
  for (const TaskEditPtr& entry : kept) {
    rows += entry->rows;
    if (list.expired()) break;
    // Each entry leaves the history before it is undone here, so that the same delete is not taken
    // back a second time from there.
    actions->model_.history().forget(entry);
  }
  // Runs even when the list is gone, as the entries are held by kept; only the reading and the
  // reveal below need the list. Deletes of A, B and C come back as C, B, A.
  for (qsizetype i = kept.size() - 1; i >= 0; --i) co_await kept[i]->undo();
  // From here a strong hold keeps actions valid across the remaining waits.
  const auto keep = list.lock();
  if (!keep || !actions->model_.open()) co_return;
  auto reading = actions->steps_.loadRows(rows);
  co_await reading;
  if (!actions->model_.open()) co_return;
  // The list may have been scrolled away from the tasks: the first one back is shown.
  if (actions->view_.endOfFrame) co_await actions->view_.endOfFrame();
  if (!actions->model_.open()) co_return;
  // Derived afresh after the reload, so the row revealed is the topmost one in shown order, not
  // the first one deleted. If none of them is shown, nothing is revealed.
  const QList<TaskRow> shown = actions->model_.rows().deriveOpen();
  const auto back = std::ranges::find_if(shown, [&](const TaskRow& row) { return rows.contains(row.id); });
  if (back != shown.end() && actions->view_.revealRow) actions->view_.revealRow(back->id);
}

QCoro::Task<> SelectionActions::remove() {
  const auto keep = steps_.keep();
  // Copied before the question, so the tasks deleted are those the title counted, even if the
  // selection changes while it waits.
  const QStringList ids = model_.selection().ids();
  const QString title = QStringLiteral("Delete ") + QString::number(ids.size()) + QStringLiteral(" task(s)?");
  if (!view_.confirm) co_return;
  const bool confirmed = co_await view_.confirm(title);
  if (!confirmed) co_return;
  cells_.flush();
  QList<TaskEditPtr> kept;
  for (const QString& id : ids) {
    // Looked up anew for each id, because the wait for the previous delete may have changed the
    // rows. An id without a row is skipped: of 5 picked with 1 gone, the notice says "Deleted 4".
    const TaskRow* row = model_.rows().byId(id);
    if (!row) continue;
    kept.push_back(co_await model_.writes().remove(*row));
  }
  mode_.exit();
  co_await steps_.reload();
  if (kept.isEmpty()) co_return;
  TaskNotice shown;
  shown.text = QStringLiteral("Deleted ") + QString::number(kept.size());
  shown.actionLabel = QStringLiteral("Undo");
  shown.durationMs = kDeleteNoticeMs;
  // The notice holds the list only weakly, so a notice still showing does not keep a closed list
  // in memory.
  shown.action = [this, list = std::weak_ptr<const void>(steps_.keep()), kept] {
    return undoAll(this, list, kept);
  };
  if (view_.showNotice) view_.showNotice(shown);
}

// The parameters are taken by value, so the coroutine owns the action and its captures until the
// last id is done. The ids run one after another, and the count in the notice is that of the ids
// passed in.
QCoro::Task<> SelectionActions::each(std::function<QCoro::Task<>(QString id)> action, QString verb,
                                     QStringList ids) {
  const auto keep = steps_.keep();
  cells_.flush();
  for (const QString& id : ids) co_await action(id);
  mode_.exit();
  co_await steps_.reload();
  if (!model_.open()) co_return;
  TaskNotice done;
  done.text = verb + u' ' + QString::number(ids.size());
  if (view_.showNotice) view_.showNotice(done);
}

QCoro::Task<> SelectionActions::duplicate() {
  const auto keep = steps_.keep();
  const SelectionPlan plan = model_.writes().planOf(model_.selection());
  // Sub-tasks listed under a key are not ids of their own here: a plan of P with a and b, plus a
  // loose x, runs twice and says "Duplicated 2".
  const QStringList ids = plan.plan.keys() + plan.loose;
  // A named action: GCC 12 mis-copies lambda temporaries inside co_await.
  std::function<QCoro::Task<>(QString)> duplicate = [this, plan](QString id) {
    const QStringList* subs = plan.plan.find(id);
    // A loose id has no entry in the plan and passes none, which is distinct from an empty list.
    return model_.writes().duplicate(id, subs ? std::optional(*subs) : std::nullopt);
  };
  co_await each(std::move(duplicate), QStringLiteral("Duplicated"), ids);
}

QCoro::Task<> SelectionActions::moveCopy() {
  const auto keep = steps_.keep();
  const QList<TaskListTarget> targets = co_await model_.store().taskListTargets(model_.docId());
  if (!model_.open() || !view_.pickMoveCopy) co_return;
  const std::optional<MoveCopyChoice> choice = co_await view_.pickMoveCopy(targets);
  if (!choice || !model_.open()) co_return;
  // Planned only after the choice is made, so it reflects the selection as it stands then.
  const SelectionPlan plan = model_.writes().planOf(model_.selection());
  const QStringList ids = plan.plan.keys() + plan.loose;
  const bool copy = choice->copy;
  std::function<QCoro::Task<>(QString)> carry = [this, plan, target = choice->targetId, copy](QString id) {
    const QStringList* listed = plan.plan.find(id);
    return model_.writes().carry(target, id, listed ? *listed : QStringList{}, copy);
  };
  co_await each(std::move(carry), copy ? QStringLiteral("Copied") : QStringLiteral("Moved"), ids);
}
