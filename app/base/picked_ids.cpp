/*
 * Keeps the mode flag in step with the picked set: letting go the last id, or exit, turns it off.
 */
#include "base/picked_ids.h"

void PickedIds::enter(const QString& id) {
  active_ = true;
  picked_.insert(id);
}

void PickedIds::toggle(const QString& id) {
  if (!picked_.remove(id)) picked_.insert(id);
  if (picked_.isEmpty()) active_ = false;
}

void PickedIds::addAll(const QStringList& ids) {
  for (const QString& id : ids) picked_.insert(id);
}

void PickedIds::exit() {
  active_ = false;
  picked_.clear();
}
