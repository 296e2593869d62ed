#pragma once
// The widths of the list's columns: the fitting of the shown columns in the table's font, a drag on a
// column's handle that sets the user's width, a double click that gives it back to the fitting (the
// title takes its fit width as the user's), and the user's widths kept on this device.
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtGui/QFont>
#include <optional>

#include "screens/tasklist/active_row.h"
#include "screens/tasklist/column_fitting.h"
#include "screens/tasklist/model/task_list_model.h"

class ColumnSizing {
 public:
  ColumnSizing(TaskListModel& model, ColumnFitting& fitting, const ActiveRow& active);
  ColumnSizing(const ColumnSizing&) = delete;
  ColumnSizing& operator=(const ColumnSizing&) = delete;

  // Fits the shown columns that the user has not sized to their widest content among the rows; a
  // fitted column keeps its width while a row is edited.
  void fit(const QFont& base, const QList<ColDef>& shown, const QList<TaskRow>& rows);
  double completedWidth(const QFont& base);
  // Widens or narrows a column by the drag's travel; its width is the user's from now on.
  void resize(const QString& key, double travel);
  // A double click on a column's handle: the title takes its fit width, another column is fitted again.
  void reset(const QString& key, std::optional<double> viewportWidth);
  // Writes the widths the user set, on this device only.
  void saveWidths() const;
  // The title's fit width: its longest line within the sideways view.
  double titleFitWidth(std::optional<double> viewportWidth);

 private:
  // Whether the rows measured are every row of the list, each once: no find narrows them and no task
  // shows again as the head of another section's sub-tasks.
  bool measuresWholeList(const QList<TaskRow>& rows) const;

  TaskListModel& model_;
  ColumnFitting& fitting_;
  const ActiveRow& active_;
};
