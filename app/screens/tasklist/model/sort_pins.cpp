/*
 * Holds rows in place during a column sort by two means: a snapshot of positions taken at the
 * first edit, and pins that tie a row to an anchor. The apply methods rearrange the lists passed
 * in and leave this state alone, so they can run on each newly sorted list. This goes on until
 * release or clear drops both.
 */
#include "screens/tasklist/model/sort_pins.h"

#include <algorithm>
#include <utility>

namespace {

qsizetype indexOfRow(const QList<TaskRow>& rows, const QString& id) {
  const auto it = std::ranges::find(rows, id, &TaskRow::id);
  return it == rows.end() ? -1 : qsizetype(it - rows.begin());
}

}  // namespace

void SortPins::freeze(const QList<TaskRow>& shown, const QString& editedId) {
  if (!frozen_) {
    frozen_.emplace();
    for (qsizetype i = 0; i < shown.size(); ++i) frozen_->insert(shown[i].id, i);
  }
  // An id edited again moves to the end, so it is held once.
  edited_.removeAll(editedId);
  edited_.push_back(editedId);
}

void SortPins::forget(const QString& id) {
  pins_.remove(id);
  if (frozen_) frozen_->remove(id);
}

void SortPins::applyFrozen(QList<TaskRow>& top, QHash<QString, QList<TaskRow>>& subs) const {
  if (!frozen_) return;
  // A row without a frozen place gets the last frozen key before it plus 0.5, or -0.5 at the head.
  // With A frozen at 0 and B at 1, the list B, N, A gets 1, 1.5, 0 and becomes A, B, N. Equal keys
  // keep their order by index.
  const auto reorder = [&](QList<TaskRow>& list) {
    QList<std::pair<double, qsizetype>> keys;
    double previous = -0.5;
    bool seen = false;
    for (qsizetype i = 0; i < list.size(); ++i) {
      const auto frozen = frozen_->constFind(list[i].id);
      if (frozen != frozen_->cend()) {
        previous = double(*frozen);
        seen = true;
        keys.push_back({previous, i});
      } else {
        keys.push_back({seen ? previous + 0.5 : -0.5, i});
      }
    }
    std::ranges::sort(keys);
    QList<TaskRow> sorted;
    sorted.reserve(list.size());
    for (const auto& key : keys) sorted.push_back(list[key.second]);
    list = std::move(sorted);
  };
  reorder(top);
  for (QList<TaskRow>& list : subs) reorder(list);
}

void SortPins::applyPins(QList<TaskRow>& shown, const QHash<QString, QString>& parentOf) const {
  for (const auto& [pinned, anchor] : pins_) {
    const qsizetype at = indexOfRow(shown, pinned);
    if (at < 0) continue;
    qsizetype end = at + 1;
    while (end < shown.size() && parentOf.value(shown[end].id) == pinned) ++end;
    const QList<TaskRow> block = shown.mid(at, end - at);
    // The block leaves before the anchor is looked up, so the anchor's index already fits the
    // shortened list. A missing anchor puts the block first.
    shown.remove(at, end - at);
    qsizetype insertAt = 0;
    const qsizetype anchorAt = anchor ? indexOfRow(shown, *anchor) : -1;
    if (anchorAt >= 0) {
      insertAt = anchorAt + 1;
      while (insertAt < shown.size() && parentOf.value(shown[insertAt].id) == *anchor) ++insertAt;
    }
    for (qsizetype i = 0; i < block.size(); ++i) shown.insert(insertAt + i, block[i]);
  }
}

QStringList SortPins::release() {
  QStringList follow = std::exchange(edited_, {});
  for (const QString& id : pins_.keys()) {
    if (!follow.contains(id)) follow.push_back(id);
  }
  clear();
  return follow;
}

void SortPins::clear() {
  pins_.clear();
  frozen_.reset();
  edited_.clear();
}
