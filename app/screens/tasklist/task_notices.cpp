/*
 * Passes notices to the view's hooks, skipping a hook that is unset; the order notice first hides
 * the one shown.
 */
#include "screens/tasklist/task_notices.h"

namespace task_notices {

void show(const TaskListView& view, const TaskNotice& notice) {
  if (view.showNotice) view.showNotice(notice);
}

void order(const TaskListView& view, const QString& text) {
  if (view.hideNotice) view.hideNotice();
  TaskNotice shown;
  shown.text = text;
  shown.durationMs = kOrderMs;
  show(view, shown);
}

}  // namespace task_notices
