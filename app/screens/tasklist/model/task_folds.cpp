/*
 * Keeps two sets of folded task ids, one for the open rows and one for the completed section, with
 * at most one drag fold, which sits in the open set and is left out when the folds are stored.
 */
#include "screens/tasklist/model/task_folds.h"

#include <algorithm>
#include <utility>

void TaskFolds::read(const QStringList& open, const QStringList& done) {
  for (const QString& id : open) open_.insert(id);
  for (const QString& id : done) done_.insert(id);
}

void TaskFolds::toggle(const QString& id, bool doneSection) {
  QSet<QString>& folded = doneSection ? done_ : open_;
  // remove() returns false when the id was not in the set, so this one call both tests and
  // unfolds.
  if (!folded.remove(id)) folded.insert(id);
}

void TaskFolds::forget(const QString& id) {
  open_.remove(id);
  done_.remove(id);
}

void TaskFolds::forgetIf(const std::function<bool(const QString& id)>& gone) {
  open_.removeIf(gone);
  done_.removeIf(gone);
}

bool TaskFolds::unfoldDrag() {
  if (!drag_) return false;
  open_.remove(*std::exchange(drag_, std::nullopt));
  return true;
}

QStringList TaskFolds::stored(bool doneSection) const {
  QStringList out;
  for (const QString& id : of(doneSection))
    if (doneSection || id != drag_) out.push_back(id);
  // A QSet has no fixed order; sorted, the same folds always give the same list.
  std::ranges::sort(out);
  return out;
}
