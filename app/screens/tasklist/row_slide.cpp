// What a sideways slide of a row does. Sub-tasks are positional, so a new
// sub-task moves to the end of its new parent's block and a lifted one out of
// its block.
#include "screens/tasklist/row_slide.h"

#include <algorithm>
#include <limits>

#include "base/uncaught.h"

RowSlide::RowSlide(TaskListModel& model, CellEditors& cells, ActiveRow& active, Steps steps)
    : model_(model), cells_(cells), active_(active), steps_(std::move(steps)) {}

bool RowSlide::isHead(const TaskRow& row, bool doneSection) const {
  // A row with no entry in the section's kids map yields an empty list, so it counts as no head.
  if (!model_.rows().findQuery().isEmpty()) return false;
  return !(doneSection ? model_.rows().completed().kids : model_.rows().open().kids).value(row.id).isEmpty();
}

// The cases are tried in order. A sub-task can be lifted out wherever it stands, a parent is
// refused so that nesting stays one level deep, and a plain row needs a shown open row before it.
// The first shown row, or one not among the shown open rows, is refused.
RowSlide::Act RowSlide::action(const TaskRow& row) const {
  if (TaskRows::isSub(row)) return {true, false};
  if (!model_.rows().open().kids.value(row.id).isEmpty()) return {false, true};
  const auto it = std::ranges::find(model_.rows().open().shown, row.id, &TaskRow::id);
  if (it != model_.rows().open().shown.end() && it != model_.rows().open().shown.begin()) return {true, true};
  return {false, true};
}

// Follows the same order as action: once the parent case is ruled out, a refusal can only mean
// that no open row is shown above.
std::optional<QString> RowSlide::blockedWhy(const TaskRow& row) const {
  if (action(row).allowed) return std::nullopt;
  if (!model_.rows().open().kids.value(row.id).isEmpty())
    return QStringLiteral("A task with its own sub-tasks can't become a sub-task");
  return QStringLiteral("There's no task above for this one to go under");
}

QCoro::Task<std::optional<QString>> RowSlide::commit(TaskRow row) {
  // The list can close during a wait even though this hold keeps it in memory, so open() is asked
  // again after each one.
  const auto keep = steps_.keep();
  const Act act = action(row);
  if (!act.allowed || model_.viewOnly()) co_return std::nullopt;
  cells_.flush();
  if (!model_.open()) co_return std::nullopt;
  // Looked up again after the flush, so that the order used below is the model's current one and
  // not that of the caller's copy.
  const TaskRow* current = model_.rows().byId(row.id);
  if (!current) co_return std::nullopt;
  row = *current;
  const bool sorted = model_.sort().byColumn();
  // A row that is not shown gives the size of the list here, which the range check for a new
  // sub-task turns away.
  const qsizetype index = std::ranges::find(model_.rows().open().shown, row.id, &TaskRow::id) -
                          model_.rows().open().shown.begin();
  // Stays none when the row already stands where its new role needs it.
  std::optional<double> newOrder;
  std::optional<QString> parentId;
  const QHash<QString, QString> parents = model_.rows().fullParentMap();
  // The first order above `end` among the rows other than this one, or end + 1.
  const auto after = [&](double end) {
    std::optional<double> next;
    for (const TaskRow& other : model_.rows().all()) {
      if (other.id == row.id || other.order <= end) continue;
      if (!next || other.order < *next) next = other.order;
    }
    // With other rows at 1, 2 and 5, an end of 2 gives 3.5 and an end of 5 gives 6, so no other
    // row has to be renumbered.
    return next ? (end + *next) / 2 : end + 1;
  };
  // The end of the block of `parent`: its order and its sub-tasks', this row left out.
  const auto blockEnd = [&](const QString& parent, bool withSelf) {
    // With no matching row the result stays minus infinity, which is no usable order; the parent
    // must exist before this is passed to after.
    double end = -std::numeric_limits<double>::infinity();
    for (const TaskRow& other : model_.rows().all()) {
      if (other.id == row.id && !withSelf) continue;
      if (other.id == parent || parents.value(other.id) == parent) end = std::max(end, other.order);
    }
    return end;
  };
  if (act.makeSub) {
    if (index <= 0 || index >= model_.rows().open().shown.size()) co_return std::nullopt;
    const TaskRow& above = model_.rows().open().shown[index - 1];
    // When the row above is itself a sub-task, this one joins it under the same parent.
    parentId = model_.rows().open().parentOf.contains(above.id)
                   ? model_.rows().open().parentOf.value(above.id)
                   : above.id;
    // Finds the nearest row ahead in the full list that is not a sub-task. If that is already the
    // parent, the position fits. Otherwise the row has to move: with A at 1, B at 2 and this row
    // at 3, but A shown directly above it, the new order is 1.5, between A and B.
    std::optional<QString> before;
    for (const TaskRow& other : model_.rows().all()) {
      if (other.id == row.id) break;
      if (!TaskRows::isSub(other)) before = other.id;
    }
    if (before != parentId && model_.rows().byId(*parentId)) newOrder = after(blockEnd(*parentId, false));
  } else if (const QString parent = model_.rows().open().parentOf.value(row.id); !parent.isEmpty()) {
    // Only a row with siblings after it moves; left in place, it would cut them off from their
    // parent. With the parent at 1 and sub-tasks at 2 and 3, lifting the first gives 4, or 3.5 if
    // another row stands at 4.
    const double end = blockEnd(parent, true);
    if (end > row.order) newOrder = after(end);
  }
  const QString newSub = act.makeSub ? QStringLiteral("1") : QString();
  // Read before the write and the reload, after which this row itself may count among the parent's
  // sub-tasks.
  const bool firstSub = parentId && model_.rows().open().kids.value(*parentId).isEmpty();

  if (sorted) model_.pins().forget(row.id);
  const TaskEditPtr entry = co_await model_.writes().slide(row, newSub, newOrder);
  if (!model_.open()) co_return std::nullopt;
  const bool unfolded = act.makeSub && parentId && model_.folds().unfold(*parentId);
  if (unfolded && !model_.viewOnly()) uncaught::launch(model_.saveSettings());
  // The row is read again in place; a parent unfolded for it shows its other sub-tasks too.
  auto reading = steps_.loadRows({row.id});
  co_await reading;
  if (!model_.open()) co_return std::nullopt;
  if (unfolded) model_.rowsChanged({*parentId}, false);
  if (sorted) {
    // Looked up after the reload, since earlier row pointers may no longer hold; a parent not
    // found is named in general words.
    const TaskRow* parent = parentId ? model_.rows().byId(*parentId) : nullptr;
    const QString text =
        act.makeSub ? model_.rows().noticeName(row) + QStringLiteral(" is now a sub-task of ") +
                          (parent ? model_.rows().noticeName(*parent) : QStringLiteral("the task above"))
                    : model_.rows().noticeName(row) + QStringLiteral(" is no longer a sub-task");
    steps_.undoNotice(text, entry, row.id);
    active_.set(row.id);
  }
  if (firstSub) co_return parentId;
  co_return std::nullopt;
}

void RowSlide::toggleFold(const QString& id, bool doneSection) {
  model_.folds().toggle(id, doneSection);
  // The parent's block is drawn again; its sub-tasks hide or show as the rows are placed.
  model_.rowsChanged({id}, false);
  // In a view-only list the fold still changes on screen but is not saved.
  if (model_.viewOnly()) return;
  // The settings are saved as they stand when the timer fires, so folds toggled in the meantime go
  // with them.
  foldSaveTimer_.setCallback([this] {
    if (model_.open()) uncaught::launch(model_.saveSettings());
  });
  foldSaveTimer_.start(kFoldSaveMs);
}
