#pragma once
// Selection mode: a long press on a row starts it with the row, or flips the row while it is on; every
// row shows the mode while it starts and ends, only the flipped row's look changes in between.
#include <QtCore/QString>

#include "screens/tasklist/model/task_list_model.h"

class SelectionMode {
 public:
  explicit SelectionMode(TaskListModel& model) : model_(model) {}
  SelectionMode(const SelectionMode&) = delete;
  SelectionMode& operator=(const SelectionMode&) = delete;

  // A long press on the row; nothing in a view-only list.
  void longPress(const QString& id);
  void enter(const QString& id);
  void toggle(const QString& id);
  void exit();

 private:
  TaskListModel& model_;
};
