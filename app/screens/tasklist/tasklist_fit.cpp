// Column resize: a drag on a column's handle sets the user's width, a double click gives it back to the
// fitting (the title takes its fit width as the user's).
#include <algorithm>
#include <cmath>

#include "screens/tasklist/tasklist_screen.h"

void TaskListScreenState::_resizeColumn(const QString& key, double travel) {
  const ColDef* col = model_.columns().byKey(key);
  if (!col) return;
  const double base = col->userWidth ? col->width : fitting_.fittedOr(key, col->width);
  model_.columns().setUserWidth(key,
                                std::clamp(base + travel, ColumnFitting::kMinWidth, ColumnFitting::kWideCap));
  model_.rebuild();
}

void TaskListScreenState::_resetColumnWidth(const QString& key, std::optional<double> viewportWidth) {
  if (!model_.columns().has(key)) return;
  if (key == u"title") {
    // The title is never fitted on its own: its fit width becomes the user's.
    model_.columns().setUserWidth(key, _titleFitW(viewportWidth));
  } else {
    model_.columns().clearUserWidth(key);
    fitting_.forget(key);
  }
  model_.rebuild();
  _saveWidths();
}

double TaskListScreenState::_titleFitW(std::optional<double> viewportWidth) {
  const double cap = viewportWidth ? std::clamp(*viewportWidth - 48.5 - 44, 100.0, 600.0) : 600.0;
  double n = fitting_.textWidth(QStringLiteral("TASK"), 3) + 11 + 12 + 8 + 1;
  for (const TaskRow& row : model_.rows().all()) {
    for (const QString& line : row.fields.value(QStringLiteral("title")).split(u'\n')) {
      n = std::max(n, fitting_.textWidth(line, 0) + 17 + 2);
      if (n >= cap) return std::floor(cap);
    }
  }
  return std::ceil(std::clamp(n, 100.0, cap));
}

void TaskListScreenState::_fitColumns(const QFont& base, const QList<ColDef>& shown,
                                      const QList<TaskRow>& rows) {
  const std::optional<ColumnSort> sort = _activeSort();
  fitting_.fit(base, shown, rows,
               {.sortedKey = sort ? std::optional(sort->key) : std::nullopt,
                .viewOnly = store_->isViewOnly(docId_),
                .keepFitted = active_.editLocked(),
                .listSyncs = model_.listView().calendarSync()});
}

double TaskListScreenState::_measureCompletedW(const QFont& base) {
  return fitting_.completedWidth(base, store_->isViewOnly(docId_));
}
