// Column fitting, resize and reset, and the user's widths on this device.
#include "screens/tasklist/column_sizing.h"

#include <algorithm>
#include <cmath>

#include "platform/kv_io.h"

ColumnSizing::ColumnSizing(TaskListModel& model, ColumnFitting& fitting, const ActiveRow& active)
    : model_(model), fitting_(fitting), active_(active) {}

// anyCompleted looks at all of the model's rows and not at the rows passed, so a find that hides
// the completed tasks doesn't change what the completed header must fit.
void ColumnSizing::fit(const QFont& base, const QList<ColDef>& shown, const QList<TaskRow>& rows) {
  const std::optional<ColumnSort> sort = model_.sort().active();
  fitting_.fit(base, shown, rows,
               {.sortedKey = sort ? std::optional(sort->key) : std::nullopt,
                .viewOnly = model_.viewOnly(),
                .keepFitted = active_.editLocked(),
                .listSyncs = model_.listView().calendarSync(),
                .amounts = &model_.amounts(),
                .anyCompleted = std::ranges::any_of(model_.rows().all(), &TaskRow::completed),
                .wholeList = measuresWholeList(rows)});
}

bool ColumnSizing::measuresWholeList(const QList<TaskRow>& rows) const {
  const TaskRows& list = model_.rows();
  return rows.size() == list.all().size() && !list.finding() && list.open().ghosts.isEmpty() &&
         list.completed().ghosts.isEmpty();
}

double ColumnSizing::completedWidth(const QFont& base) {
  return fitting_.completedWidth(base, model_.viewOnly());
}

void ColumnSizing::resize(const QString& key, double travel) {
  const ColDef* col = model_.columns().byKey(key);
  if (!col) return;
  // The drag starts from the width on screen, so a column never sized before doesn't jump. A
  // fitted 180 dragged by -150 gives 30, which the clamp raises to 50.
  const double base = col->userWidth ? col->width : fitting_.fittedOr(key, col->width);
  model_.columns().setUserWidth(key,
                                std::clamp(base + travel, ColumnFitting::kMinWidth, ColumnFitting::kWideCap));
  model_.rebuild();
}

void ColumnSizing::reset(const QString& key, std::optional<double> viewportWidth) {
  if (!model_.columns().has(key)) return;
  if (key == u"title") {
    // The title is never fitted on its own: its fit width becomes the user's.
    model_.columns().setUserWidth(key, titleFitWidth(viewportWidth));
  } else {
    model_.columns().clearUserWidth(key);
    // Clearing the user's width alone would bring back the old fitted width, so that one goes too.
    fitting_.forget(key);
  }
  model_.rebuild();
  saveWidths();
}

void ColumnSizing::saveWidths() const {
  KV::set(TaskColumns::widthsKey(model_.docId()), model_.columns().userWidthsText());
}

double ColumnSizing::titleFitWidth(std::optional<double> viewportWidth) {
  // A view of 500 gives a cap of 407.5, and a view of 120 gives 27.5, raised to 100. The cap is
  // thus at least 100, which the clamp at the end needs for its bounds.
  const double cap = viewportWidth ? std::clamp(*viewportWidth - 48.5 - 44, 100.0, 600.0) : 600.0;
  double n = fitting_.textWidth(QStringLiteral("TASK"), 3) + 11 + 12 + 8 + 1;
  for (const TaskRow& row : model_.rows().all()) {
    for (const QString& line : row.fields.value(QStringLiteral("title")).split(u'\n')) {
      n = std::max(n, fitting_.textWidth(line, 0) + 17 + 2);
      // Once a line reaches the cap no later one can change the result, so the measuring stops.
      // The floor keeps the width within the view: 407.5 becomes 407.
      if (n >= cap) return std::floor(cap);
    }
  }
  return std::ceil(std::clamp(n, 100.0, cap));
}
