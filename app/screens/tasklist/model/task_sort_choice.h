#pragma once
// How a task list's rows are sorted: in manual order, by a mode of the list's older settings
// ("deadline", "number"), or by a column ascending or descending; and whether the completed section
// shows its oldest first. This device's view preferences hold it, the list's settings before them.
#include <QtCore/QString>
#include <optional>

#include "base/stored_json.h"
#include "screens/tasklist/model/column_def.h"

class TaskSortChoice {
 public:
  // "manual", "deadline" or "number".
  const QString& mode() const { return mode_; }
  const std::optional<ColumnSort>& column() const { return column_; }
  bool completedOldestFirst() const { return completedOldestFirst_; }
  // The sort the rows follow: the column's, else the mode's; none in manual order.
  std::optional<ColumnSort> active() const;
  bool byColumn() const { return column_ || mode_ != u"manual"; }

  // From the view preferences ("sm", "cs", "ca"), else the list's settings ("sortMode", "columnSort",
  // "completedSortAsc"), else the defaults.
  void read(const stored_json::Object* prefs, const stored_json::Object& settings);
  // The view preferences that hold the choice.
  stored_json::Object prefs() const;

  void setColumn(std::optional<ColumnSort> sort) { column_ = std::move(sort); }
  // A click on a column's header: ascending, descending, then no column sort.
  void cycle(const QString& key);
  // The column went or hides: a sort by it goes.
  void forgetColumn(const QString& key);
  void flipCompleted() { completedOldestFirst_ = !completedOldestFirst_; }

 private:
  QString mode_ = QStringLiteral("manual");
  std::optional<ColumnSort> column_;
  bool completedOldestFirst_ = false;
};
