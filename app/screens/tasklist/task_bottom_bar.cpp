#include "screens/tasklist/task_bottom_bar.h"

#include "kit/glass_buttons.h"
#include "kit/three_zone_bar.h"

TaskBottomBar::TaskBottomBar(std::function<void()> onAdd, QWidget* parent) : ui::View(parent) {
  add_ = new BarAddButton(QStringLiteral("Add task"));
  add_->onPressed = std::move(onAdd);
  ThreeZoneConfig c;
  c.centre = {{add_}};
  c.glassCentre = false;
  c.itemGap = 8;
  bar_ = new ThreeZoneBar(std::move(c), this);
}

void TaskBottomBar::layoutChildren() { bar_->setGeometry(8, 0, std::max(0, width() - 16), int(kHeight)); }
