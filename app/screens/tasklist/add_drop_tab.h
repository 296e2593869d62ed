#pragma once
// Which row the row-add drop's tab shows beside: none in selection mode; else the row pressed, the row
// whose tab the mouse is over, or the active row unless a cell of it that opens a panel was just pressed.
#include <QtCore/QString>
#include <optional>

#include "base/observable.h"
#include "screens/tasklist/active_row.h"
#include "screens/tasklist/model/task_list_model.h"

class AddDropTab {
 public:
  AddDropTab(TaskListModel& model, ActiveRow& active);
  AddDropTab(const AddDropTab&) = delete;
  AddDropTab& operator=(const AddDropTab&) = delete;

  std::optional<QString> target() const;
  // The mouse came onto the tab of a row or left it; the row stays lit meanwhile.
  void setHover(const std::optional<QString>& row);
  const std::optional<QString>& hoverRow() const { return hoverRow_; }
  // The row of the cell that opens a panel, just pressed; none once the press is over.
  Observable<std::optional<QString>>& panelPressRow() { return panelPressRow_; }
  const Observable<std::optional<QString>>& panelPressRow() const { return panelPressRow_; }

 private:
  TaskListModel& model_;
  ActiveRow& active_;
  std::optional<QString> hoverRow_;
  Observable<std::optional<QString>> panelPressRow_;
};
