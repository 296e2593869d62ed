// Moving open tasks by their handle. Under a column sort a row only goes
// beside rows of the same value and no parent's place in the sort changes by
// the drop.
#include "screens/tasklist/row_reorder.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "base/uncaught.h"
#include "platform/haptics_io.h"
#include "tasks/task_sort.h"

namespace {

const QString kReorderSub = QStringLiteral("st");

int manualCmp(const TaskRow& a, const TaskRow& b) {
  return task_sort::manualOrderCmp(a.id, b.id, a.order, b.order);
}

}  // namespace

RowReorder::RowReorder(TaskListModel& model, CellUnfolds& unfolds, Steps steps)
    : model_(model), unfolds_(unfolds), steps_(std::move(steps)) {}

bool RowReorder::canDrag(qsizetype index) const {
  if (!model_.canMoveRows() || index < 0 || index >= model_.rows().open().shown.size()) return false;
  if (model_.rows().open().ghosts.contains(model_.rows().open().shown[index].id)) return false;
  if (!model_.sort().byColumn()) return true;
  // Under a column sort a row needs another with an equal value to trade places with, and pinned
  // rows block dragging altogether.
  return !model_.pins().holding() && model_.rows().hasSortTwin(index);
}

// An empty result does not mean the row can be dragged: it also covers a bad index, a ghost row
// and a list whose rows cannot be moved at all.
std::optional<QString> RowReorder::lockReason(qsizetype index) const {
  if (!model_.canMoveRows() || index < 0 || index >= model_.rows().open().shown.size() || canDrag(index))
    return std::nullopt;
  if (model_.rows().open().ghosts.contains(model_.rows().open().shown[index].id)) return std::nullopt;
  const QString head = QStringLiteral("Sorted by ") + model_.sortLabel();
  if (model_.pins().holding()) return head + QStringLiteral(" — finish editing before moving tasks");
  return head +
         QStringLiteral(" — only rows with the same value can swap places. To move this one freely, ") +
         (model_.sort().column() ? QStringLiteral("click the header")
                                 : QStringLiteral("switch to Manual order"));
}

void RowReorder::foldForLift(qsizetype index) {
  if (liftRow_ || index < 0 || index >= model_.rows().open().shown.size() || !canDrag(index)) return;
  const QString id = model_.rows().open().shown[index].id;
  liftOpen_ = unfolds_.foldRow(id);
  // With nothing unfolded there is nothing to reopen, so the lift is not recorded.
  if (!liftOpen_) return;
  liftRow_ = id;
  liftDragging_ = false;
  model_.rowsChanged({id}, false);
}

void RowReorder::unfoldLift() {
  if (!liftRow_) return;
  // The id is taken out first, so a second call, from the drop and then the timer, does nothing.
  const QString id = *std::exchange(liftRow_, std::nullopt);
  liftDragging_ = false;
  if (!model_.open()) return;
  if (liftOpen_) unfolds_.reopen(id, *std::exchange(liftOpen_, std::nullopt));
  model_.rowsChanged({id}, false);
}

void RowReorder::dragStart(qsizetype index) {
  dragging_ = true;
  liftDragging_ = true;
  // A restore still waiting from the last drag would unfold rows in the middle of this one.
  restoreTimer_.stop();
  if (index < 0 || index >= model_.rows().open().shown.size()) return;
  const TaskRow row = model_.rows().open().shown[index];
  if (model_.sort().byColumn()) {
    sortBand_ = sortBandFor(index);
    restyleOpen();
  }
  // A top-level task with its subtasks showing is folded so that it travels as one row; restore()
  // undoes this fold.
  if (!model_.rows().open().parentOf.contains(row.id) && !model_.rows().open().kids.value(row.id).isEmpty() &&
      !model_.folds().isFolded(row.id)) {
    model_.folds().foldForDrag(row.id);
    model_.rebuild();
  }
}

QCoro::Task<> RowReorder::drop(qsizetype from, qsizetype to) {
  const auto keep = steps_.keep();
  // While this is set the timer started by dragEnd() leaves the folds alone, even if the write
  // takes longer than the pause.
  dropped_ = true;
  // The destructor restores the folds on each way out, exceptions included. It is declared after
  // keep, so it runs before keep is released.
  struct Restore {
    RowReorder* reorder;
    ~Restore() {
      reorder->dropped_ = false;
      reorder->restore();
    }
  } restoring{this};
  co_await reorder(from, to);
}

void RowReorder::dragEnd() {
  dragging_ = false;
  if (sortBand_) {
    sortBand_.reset();
    restyleOpen();
  }
  // A drag let go where it started reports no drop: its fold comes back after a pause.
  restoreTimer_.setCallback([this] {
    // A new drag or a drop still running takes care of its own restore.
    if (model_.open() && !dragging_ && !dropped_) restore();
  });
  restoreTimer_.start(kRestoreMs);
}

void RowReorder::restore() {
  unfoldLift();
  if (!model_.folds().unfoldDrag()) return;
  if (model_.open()) model_.rebuild();
}

// Turns a drop into new order values for the moved block: finds the rows around the gap, picks the
// order to follow (the anchor), shows the result, then writes it and reloads. The index to counts
// in the list without the dragged row.
QCoro::Task<> RowReorder::reorder(qsizetype from, qsizetype to) {
  const auto keep = steps_.keep();
  const QList<TaskRow> active = model_.rows().deriveOpen();
  if (to == from || from < 0 || from >= active.size() || model_.viewOnly()) co_return;
  const TaskRow item = active[from];
  const bool isSub = model_.rows().open().parentOf.contains(item.id);
  const QHash<QString, QString> parents = model_.rows().fullParentMap();

  // A top-level task brings its subtasks, looked up among all rows and not just the shown ones; a
  // subtask moves alone.
  QStringList block{item.id};
  if (!isSub)
    for (const TaskRow& row : model_.rows().all())
      if (parents.value(row.id) == item.id) block.push_back(row.id);
  const QSet<QString> moving(block.begin(), block.end());
  const qsizetype n = block.size();

  QList<TaskRow> rest = active;
  rest.removeAt(from);
  const qsizetype t = std::clamp<qsizetype>(to, 0, rest.size());
  QList<TaskRow> others;
  // j is the gap's index among the rows that stay. For A, B, C, D with from 0 and to 2, the rest
  // is B, C, D and j is 2, so A lands between C and D.
  qsizetype j = 0;
  for (qsizetype i = 0; i < rest.size(); ++i) {
    if (moving.contains(rest[i].id)) continue;
    if (i < t) ++j;
    others.push_back(rest[i]);
  }
  const TaskRow* above = j > 0 ? &others[j - 1] : nullptr;
  const TaskRow* below = j < others.size() ? &others[j] : nullptr;
  // The last order used by a task and its staying subtasks: a task at 10 with subtasks at 11 and
  // 12 gives 12, so a block placed after it does not split the group.
  const auto blockEnd = [&](const TaskRow& r) {
    double end = r.order;
    for (const TaskRow& row : model_.rows().all())
      if (!moving.contains(row.id) && parents.value(row.id) == r.id) end = std::max(end, row.order);
    return end;
  };
  const bool belowSub = below && model_.rows().open().parentOf.contains(below->id);

  std::optional<QString> adopt;
  std::optional<double> anchor;
  if (model_.sort().byColumn()) {
    const std::optional<SortedDrop> drop = sortedDrop(blockEnd, moving, n, j, item, isSub, others);
    if (!drop) {
      // The rebuild shows the rows in their unchanged order again before the notice explains the
      // refusal.
      model_.rebuild();
      steps_.lockNotice(sortDropRefusal());
      co_return;
    }
    adopt = drop->adopt;
    anchor = drop->anchor;
  } else {
    // A task without subtasks dropped right above a subtask joins that subtask's parent. One that
    // brings its own subtasks cannot, so it goes behind the whole group instead.
    if (!isSub && n == 1 && belowSub) adopt = model_.rows().open().parentOf.value(below->id);
    const bool subToSub = isSub && belowSub;
    const TaskRow* enclosing =
        n >= 2 && belowSub ? model_.rows().byId(model_.rows().open().parentOf.value(below->id)) : nullptr;
    if (enclosing)
      anchor = blockEnd(*enclosing);
    else if (j == 0)
      anchor.reset();
    else if (adopt || subToSub)
      anchor = above->order;
    else
      anchor = blockEnd(*above);
  }
  // No anchor means the front, which has no meaning when no other row is left.
  if (!anchor && others.isEmpty()) co_return;

  QList<OrderEntry> entries;
  entries.reserve(model_.rows().all().size());
  for (const TaskRow& row : model_.rows().all()) entries.push_back({row.id, row.order});
  const QList<double> orders = task_sort::dropOrders(entries, anchor, moving, int(n));
  QList<QPair<QString, double>> newOrders;
  QList<QPair<QString, double>> oldOrders;
  for (qsizetype i = 0; i < n; ++i) {
    newOrders.push_back({block[i], orders[i]});
    // The old orders must be read before replace() below puts the new ones into the model.
    oldOrders.push_back({block[i], model_.rows().byId(block[i])->order});
  }
  const QString oldSub = item.fields.value(kReorderSub);

  // The result shows before anything is written.
  QList<TaskRow> shown = model_.rows().all();
  for (TaskRow& row : shown) {
    const auto it = std::ranges::find(newOrders, row.id, &QPair<QString, double>::first);
    if (it != newOrders.end()) row.order = it->second;
    if (adopt && row.id == item.id) row.fields.insert(kReorderSub, QStringLiteral("1"));
  }
  task_sort::_stableSort(shown, manualCmp);
  model_.rows().replace(shown);
  // Replacing and rebuilding come before the first wait, so the row does not jump back while the
  // write runs.
  model_.rebuild();

  RowDrop drop;
  drop.block = block;
  drop.oldOrders = oldOrders;
  drop.newOrders = newOrders;
  if (adopt) drop.subOf = item.id;
  drop.oldSub = oldSub;
  co_await model_.writes().drop(std::move(drop));
  // The list may have been closed during the write.
  if (!model_.open()) co_return;

  bool unfolded = false;
  // A subtask dropped under a folded task would be hidden, so that task is opened. above points
  // into the local others, so it is still valid after replace().
  if (isSub && j > 0) unfolded = model_.folds().unfold(above->id);
  // unfold() stands on the left of || so that it runs even when the first unfold has already
  // succeeded.
  if (adopt) unfolded = model_.folds().unfold(*adopt) || unfolded;
  if (unfolded) uncaught::launch(model_.saveSettings());
  co_await steps_.reload();
}

// ---- under a column sort ----

QSet<QString> RowReorder::sortBandFor(qsizetype index) const {
  QSet<QString> band;
  const std::optional<ColumnSort> sort = model_.sort().active();
  if (!sort || index < 0 || index >= model_.rows().open().shown.size()) return band;
  const TaskRow& row = model_.rows().open().shown[index];
  // A subtask's band is its parent and the siblings of equal value, the row itself included.
  if (const QString parent = model_.rows().open().parentOf.value(row.id); !parent.isEmpty()) {
    band.insert(parent);
    for (const TaskRow& kid : model_.rows().open().kids.value(parent))
      if (model_.rows().cmpValues(sort->key, kid, row) == 0) band.insert(kid.id);
    return band;
  }
  // Top-level rows are compared through their sort proxies, and a matching task brings its
  // subtasks into the band.
  const TaskRow value = model_.rows().sortProxy(row);
  for (const TaskRow& other : model_.rows().open().shown) {
    if (model_.rows().open().parentOf.contains(other.id) ||
        model_.rows().cmpValues(sort->key, model_.rows().sortProxy(other), value) != 0)
      continue;
    band.insert(other.id);
    for (const TaskRow& kid : model_.rows().open().kids.value(other.id)) band.insert(kid.id);
  }
  return band;
}

// Decides whether a drop fits the column sort. nullopt refuses it, while a result with an empty
// anchor is a valid drop at the front, so callers must keep the two apart.
std::optional<RowReorder::SortedDrop> RowReorder::sortedDrop(
    const std::function<double(const TaskRow&)>& blockEnd, const QSet<QString>& moving, qsizetype n,
    qsizetype j, const TaskRow& item, bool isSub, const QList<TaskRow>& others) const {
  const TaskRow* above = j > 0 ? &others[j - 1] : nullptr;
  const TaskRow* below = j < others.size() ? &others[j] : nullptr;
  const auto subtask = [this](const TaskRow* row) {
    return row && model_.rows().open().parentOf.contains(row->id);
  };
  // The largest order below r's among the rows that stay.
  const auto orderBefore = [&](const TaskRow& r) {
    std::optional<double> best;
    for (const TaskRow& row : model_.rows().all())
      if (!moving.contains(row.id) && row.order < r.order && (!best || row.order > *best)) best = row.order;
    return best;
  };
  const auto cmp = [this](const TaskRow& a, const TaskRow& b) { return model_.rows().sortCmp(a, b); };

  // The row ends up inside a parent's group here. The parent comes from the row below if that is a
  // subtask, otherwise from the row above, which may be the parent itself.
  if (isSub || (n == 1 && subtask(below))) {
    QString parentId;
    if (subtask(below))
      parentId = model_.rows().open().parentOf.value(below->id);
    else if (above)
      parentId = subtask(above) ? model_.rows().open().parentOf.value(above->id) : above->id;
    const TaskRow* parent = parentId.isEmpty() ? nullptr : model_.rows().byId(parentId);
    if (!parent) return std::nullopt;
    const TaskRow* upper =
        above && model_.rows().open().parentOf.value(above->id) == parentId ? above : nullptr;
    const TaskRow* lower = subtask(below) ? below : nullptr;
    // The neighbours must not contradict the sort: ascending, a 5 fits between 3 and 7 but is
    // refused between 6 and 7.
    if ((upper && cmp(*upper, item) > 0) || (lower && cmp(item, *lower) > 0)) return std::nullopt;
    const QString current = model_.rows().open().parentOf.value(item.id);
    // A parent's sort proxy is built from its subtasks, so a change of parent is refused if it
    // would shift the new parent's value by gaining the row or the old one's by losing it.
    if (current != parentId) {
      const QList<TaskRow> kids = model_.rows().open().kids.value(parentId);
      if (cmp(model_.rows().sortProxy(*parent, kids + QList<TaskRow>{item}),
              model_.rows().sortProxy(*parent, kids)) != 0)
        return std::nullopt;
      if (const TaskRow* old = current.isEmpty() ? nullptr : model_.rows().byId(current)) {
        const QList<TaskRow> oldKids = model_.rows().open().kids.value(current);
        QList<TaskRow> without = oldKids;
        without.removeIf([&](const TaskRow& kid) { return kid.id == item.id; });
        if (cmp(model_.rows().sortProxy(*old, without), model_.rows().sortProxy(*old, oldKids)) != 0)
          return std::nullopt;
      }
    }
    SortedDrop drop;
    // If the value alone puts the row before lower, it can follow the row above. On a tie the
    // order has to decide, so the anchor is the nearest staying order under lower's: with 3, 5 and
    // 8, and lower at 8, it is 5.
    if (!lower || cmp(item, *lower) != 0)
      drop.anchor = upper ? upper->order : parent->order;
    else
      drop.anchor = orderBefore(*lower).value_or(parent->order);
    if (!isSub) drop.adopt = parentId;
    return drop;
  }

  const TaskRow* upper = nullptr;
  if (above) {
    // If the row above is a subtask, its parent stands for the whole group.
    const TaskRow* head =
        subtask(above) ? model_.rows().byId(model_.rows().open().parentOf.value(above->id)) : nullptr;
    upper = head ? head : above;
  }
  const TaskRow* lower = nullptr;
  // Subtasks below the gap are skipped to reach the next top-level task.
  for (qsizetype i = j; i < others.size() && !lower; ++i)
    if (!model_.rows().open().parentOf.contains(others[i].id)) lower = &others[i];
  const TaskRow value = model_.rows().sortProxy(item);
  if (upper && cmp(model_.rows().sortProxy(*upper), value) > 0) return std::nullopt;
  // With no task below, -1 counts as a fitting order and passes the check.
  const int d = lower ? cmp(value, model_.rows().sortProxy(*lower)) : -1;
  if (d > 0) return std::nullopt;
  SortedDrop drop;
  // After a task of its own or an earlier value the row follows that task's whole block; a tie
  // with the row below, or no row above, places it by lower's order.
  if (!lower || (d != 0 && upper)) {
    if (upper) drop.anchor = blockEnd(*upper);
  } else {
    if (TaskRows::isSub(*lower)) return std::nullopt;
    drop.anchor = orderBefore(*lower);
  }
  return drop;
}

QString RowReorder::sortDropRefusal() const {
  return QStringLiteral("Sorted by ") + model_.sortLabel() +
         (model_.sort().column()
              ? QStringLiteral(" — it can only go beside rows with the same value (click the header to "
                               "move freely)")
              : QStringLiteral(" — it can only go beside rows with the same value (switch to Manual "
                               "order to move freely)"));
}

void RowReorder::holdArmed() {
  // The hold gives its feedback at once, and the flag makes the next pressHaptic() silent so that
  // one gesture is not felt twice.
  holdPlayedHaptic_ = true;
  haptics_io::pressHaptic();
}

void RowReorder::pressHaptic() {
  // The exchange clears the flag, so a single press is skipped.
  if (std::exchange(holdPlayedHaptic_, false)) return;
  haptics_io::pressHaptic();
}

// The band affects the look of rows inside and outside it, so each shown row is restyled, without
// a rebuild.
void RowReorder::restyleOpen() {
  QSet<QString> ids;
  for (const TaskRow& row : model_.rows().open().shown) ids.insert(row.id);
  model_.rows().restyled(ids);
}
