/*
 * Turns the caller's four callbacks into a newly allocated bar: three become its tiles, and cancel
 * is handed to the bar itself.
 */
#include "screens/tasklist/task_selection_bar.h"

#include "ui/icons.h"

TileActionBar* taskSelectionBar(TaskSelectionActions actions, QWidget* parent) {
  // A braced list copies its elements into the vector, so a tile's callback must stay copyable.
  std::vector<TileAction> bulk{
      {icons::duplicate, QStringLiteral("Duplicate"), std::move(actions.duplicate)},
      {icons::swapHorizontal, QStringLiteral("Move / Copy to list"), std::move(actions.moveCopy)},
      {icons::remove, QStringLiteral("Delete selected"), std::move(actions.remove)}};
  return new TileActionBar(std::move(bulk), 0, std::move(actions.cancel), parent,
                           QStringLiteral("Cancel selection"));
}
