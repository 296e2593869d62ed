/*
 * Puts together the list's bottom bar once, in the constructor: the add button and three chips are
 * made, sorted into left, centre and right zones, and handed to a three-zone bar that fills this
 * view. The add action is fixed at construction. The chips look up their public callbacks only
 * when pressed, so an owner may set these later or leave them empty.
 */
#include "screens/tasklist/task_bottom_bar.h"

#include "kit/glass_buttons.h"
#include "kit/three_zone_bar.h"
#include "ui/icons.h"
#include "ui/theme.h"

namespace {

// The arrange tint of the "Column" chip, from the green 0xFF2FA36B.
void arrangeTint(BarChipButton* chip) {
  // A surface under half lightness counts as dark and gets the stronger fill with the lighter ink.
  const bool dark = ui::Theme::of(chip).colors.surface.lightnessF() < 0.5;
  QColor green = QColor::fromRgba(0xFF2FA36B);
  QColor fill = green;
  fill.setAlphaF(dark ? 0.2f : 0.14f);
  QColor border = green;
  border.setAlphaF(0.55f);
  chip->fill = fill;
  chip->border = border;
  chip->ink = QColor::fromRgba(dark ? 0xFF5CC992 : 0xFF1E7A4E);
}

}  // namespace

TaskBottomBar::TaskBottomBar(std::function<void()> onAdd, QWidget* parent) : ui::View(parent) {
  add_ = new BarAddButton(QStringLiteral("Add task"));
  add_->onPressed = std::move(onAdd);
  columns_ = new BarChipButton(QStringLiteral("Column"), QStringLiteral("Column settings"));
  columns_->setIcon(icons::text(icons::tune));
  columns_->iconSize = 16;
  columns_->iconGap = 5;
  // Starting from the view's own font keeps its family; only size and weight differ.
  QFont label = font();
  label.setPixelSize(13);
  label.setWeight(QFont::DemiBold);
  columns_->font = label;
  columns_->setAccessibleName(QStringLiteral("Column settings"));
  columns_->onPressed = [this] {
    if (onColumns) onColumns();
  };
  settings_ = new BarChipButton({}, QStringLiteral("List settings"));
  settings_->setIcon(icons::text(icons::tune));
  settings_->setAccessibleName(QStringLiteral("List settings"));
  settings_->onPressed = [this] {
    if (onListSettings) onListSettings();
  };
  spacing_ = new BarChipButton({}, QStringLiteral("Line spacing"));
  spacing_->setIcon(icons::text(icons::lineSpacing));
  spacing_->setAccessibleName(QStringLiteral("Line spacing"));
  spacing_->onPressed = [this] {
    if (onLineSpacing) onLineSpacing();
  };
  ThreeZoneConfig c;
  c.left = {{spacing_}};
  c.centre = {{add_}};
  c.right = {{columns_}, {settings_}};
  c.glassCentre = false;
  c.itemGap = 8;
  bar_ = new ThreeZoneBar(std::move(c), this);
  arrangeTint(columns_);
}

// At a width of 400 the bar is 384 wide; below 16 its width stays at zero and does not turn
// negative.
void TaskBottomBar::layoutChildren() { bar_->setGeometry(8, 0, std::max(0, width() - 16), int(kHeight)); }
