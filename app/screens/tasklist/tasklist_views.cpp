// The column sort's header clicks and the notice of the order.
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

void TaskListScreenState::_onHeaderSort(const QString& key) {
  model_.pins().clear();
  pinSettle_.cancel();
  model_.sort().cycle(key);
  model_.rebuild();
  uncaught::launch(model_.saveSettings());
}
