/*
 * Picks the row the tab shows beside in a fixed order of precedence, and holds the active row lit
 * from the start of hovering to its end.
 */
#include "screens/tasklist/add_drop_tab.h"

#include <QtCore/QSet>
#include <utility>

AddDropTab::AddDropTab(TaskListModel& model, ActiveRow& active) : model_(model), active_(active) {}

std::optional<QString> AddDropTab::target() const {
  if (model_.selection().active()) return std::nullopt;
  if (active_.pressed()) return active_.pressed();
  if (hoverRow_) return hoverRow_;
  const std::optional<QString> active = active_.row();
  // The active row is set here, so an empty press row cannot equal it.
  if (!active || active == panelPressRow_.value()) return std::nullopt;
  return active;
}

void AddDropTab::setHover(const std::optional<QString>& row) {
  if (!model_.open() || row == hoverRow_) return;
  const std::optional<QString> before = std::exchange(hoverRow_, row);
  const bool had = before.has_value();
  // Only the rows that lose and gain the light are drawn again.
  QSet<QString> lit;
  for (const std::optional<QString>& id : {before, row})
    if (id) lit.insert(*id);
  model_.rows().restyled(lit);
  // Going straight from one tab to another keeps the one hold.
  if (!had && row) active_.hold(true);
  if (had && !row) active_.hold(false);
}
