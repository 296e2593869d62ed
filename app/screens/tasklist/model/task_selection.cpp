/*
 * Picked ids and the mode flag move together: toggling off the last picked row also ends
 * selection.
 */
#include "screens/tasklist/model/task_selection.h"

void TaskSelection::enter(const QString& id) {
  active_ = true;
  picked_.insert(id);
}

void TaskSelection::toggle(const QString& id) {
  if (!picked_.remove(id)) picked_.insert(id);
  if (picked_.isEmpty()) active_ = false;
}

void TaskSelection::exit() {
  active_ = false;
  picked_.clear();
}
