// The column sort's labels, its header clicks and the notice of the order,
// and where a new row goes.
#include <algorithm>
#include <ranges>

#include "base/uncaught.h"
#include "screens/tasklist/tasklist_screen.h"

// ---- frozen order and sort pins ----

void TaskListScreenState::_orderLockToast(const QString& text) {
  if (view_.hideNotice) view_.hideNotice();
  TaskNotice shown;
  shown.text = text;
  shown.durationMs = kOrderNoticeMs;
  notice(shown);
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
  uncaught::launch(model_.saveSettings());
}
