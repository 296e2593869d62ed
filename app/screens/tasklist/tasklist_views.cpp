// The column sort's labels, its header clicks and the notice of the order,
// and where a new row goes.
#include <algorithm>
#include <ranges>

#include "base/uncaught.h"
#include "screens/tasklist/tasklist_screen.h"

std::optional<ColumnSort> TaskListScreenState::_activeSort() const { return model_.sort().active(); }

bool TaskListScreenState::_sortedByColumn() const { return model_.sort().byColumn(); }

// ---- frozen order and sort pins ----

void TaskListScreenState::_orderLockToast(const QString& text) {
  if (view_.hideNotice) view_.hideNotice();
  TaskNotice shown;
  shown.text = text;
  shown.durationMs = kOrderNoticeMs;
  notice(shown);
}

QString TaskListScreenState::_colLabel(const QString& key) const {
  const ColDef* col = model_.columns().byKey(key);
  return col ? col->label : key;
}

QString TaskListScreenState::_sortLabel() const {
  if (!model_.sort().column()) return model_.sort().mode();
  const QString label = _colLabel(model_.sort().column()->key);
  return label.isEmpty() ? QStringLiteral("that column") : u'"' + label + u'"';
}

// ---- where a new row goes ----

std::optional<QString> TaskListScreenState::_addAnchorRow() const {
  if (active_.editingRow()) return active_.editingRow();
  return active_.row();
}

void TaskListScreenState::_onHeaderSort(const QString& key) {
  model_.pins().clear();
  pinSettle_.cancel();
  model_.sort().cycle(key);
  model_.rebuild();
  uncaught::launch(_saveSettings());
}
