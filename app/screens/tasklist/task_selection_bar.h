#pragma once
// The bar that stands in for the header while tasks are selected: an amber
// rounded bar with the cancel button, the number of selected tasks and the
// bulk actions Duplicate, Move / Copy to list and Delete selected.
#include <functional>

#include "ui/view.h"

class TaskSelectionBar : public ui::View {
 public:
  struct Actions {
    std::function<void()> cancel, duplicate, moveCopy, remove;
  };
  explicit TaskSelectionBar(Actions actions, QWidget* parent = nullptr);
  void setCount(int count);
  int count() const { return count_; }
  // The buttons in order: cancel, duplicate, move or copy, delete.
  QWidget* button(int index) const { return buttons_.value(index); }
  QSize sizeHint() const override { return {400, 44}; }

 protected:
  void layoutChildren() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QList<QWidget*> buttons_;
  int count_ = 0;
};
