#pragma once
// The task list's bottom bar, 44 high with 8 at each side: the round
// "Add task" button in the centre of a three-zone bar.
#include <functional>

#include "ui/view.h"

class BarAddButton;
class ThreeZoneBar;

class TaskBottomBar : public ui::View {
 public:
  static constexpr double kHeight = 44;

  explicit TaskBottomBar(std::function<void()> onAdd, QWidget* parent = nullptr);
  BarAddButton* addButton() const { return add_; }
  QSize sizeHint() const override { return {400, int(kHeight)}; }

 protected:
  void layoutChildren() override;

 private:
  BarAddButton* add_ = nullptr;
  ThreeZoneBar* bar_ = nullptr;
};
