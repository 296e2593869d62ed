#pragma once
// The task list's bottom bar, 44 high with 8 at each side: the round
// "Add task" button in the centre of a three-zone bar and, at the right,
// the "Column" chip in the arrange tint that opens the columns panel and the
// chip of the list settings, and at the left the line spacing chip.
#include <functional>

#include "ui/view.h"

class BarAddButton;
class BarChipButton;
class ThreeZoneBar;

class TaskBottomBar : public ui::View {
 public:
  static constexpr double kHeight = 44;

  explicit TaskBottomBar(std::function<void()> onAdd, QWidget* parent = nullptr);
  // The "Column" chip's action.
  std::function<void()> onColumns;
  // The "Line spacing" chip's action.
  std::function<void()> onLineSpacing;
  // The "List settings" chip's action.
  std::function<void()> onListSettings;
  BarAddButton* addButton() const { return add_; }
  BarChipButton* columnsChip() const { return columns_; }
  BarChipButton* listSettingsChip() const { return settings_; }
  BarChipButton* lineSpacingChip() const { return spacing_; }
  QSize sizeHint() const override { return {400, int(kHeight)}; }

 protected:
  void layoutChildren() override;

 private:
  BarAddButton* add_ = nullptr;
  BarChipButton* columns_ = nullptr;
  BarChipButton* settings_ = nullptr;
  BarChipButton* spacing_ = nullptr;
  ThreeZoneBar* bar_ = nullptr;
};
