// Selection mode's steps over the model's picked rows.
#include "screens/tasklist/selection_mode.h"

void SelectionMode::longPress(const QString& id) {
  if (model_.viewOnly()) return;
  if (model_.selection().active())
    toggle(id);
  else
    enter(id);
}

void SelectionMode::enter(const QString& id) {
  model_.selection().enter(id);
  model_.rebuild();
}

void SelectionMode::toggle(const QString& id) {
  model_.selection().toggle(id);
  // A flip can leave nothing active and so end the mode. Then the whole list is rebuilt, as on
  // exit, because the other rows have to stop showing the mode too.
  if (model_.selection().active())
    model_.rows().restyled({id});
  else
    model_.rebuild();
}

void SelectionMode::exit() {
  model_.selection().exit();
  model_.rebuild();
}
