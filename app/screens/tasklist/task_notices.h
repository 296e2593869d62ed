#pragma once
// The notices a task list shows through its view.
#include <QtCore/QString>

#include "screens/tasklist/task_list_view.h"

namespace task_notices {

// How long the notice of the rows' order stays.
inline constexpr qint64 kOrderMs = 3000;

void show(const TaskListView& view, const TaskNotice& notice);
// A notice of the order under a column sort, in place of the one shown.
void order(const TaskListView& view, const QString& text);

}  // namespace task_notices
