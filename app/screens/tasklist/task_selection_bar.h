#pragma once
// The bar that stands in for the header while tasks are selected: the gold
// selection bar with the cancel button, the number of selected tasks and the
// bulk actions Duplicate, Move / Copy to list and Delete selected.
#include <functional>

#include "kit/tile_action_bar.h"

struct TaskSelectionActions {
  std::function<void()> cancel, duplicate, moveCopy, remove;
};

TileActionBar* taskSelectionBar(TaskSelectionActions actions, QWidget* parent = nullptr);
