#pragma once
// The list's column steps: making a column of a kind or under a name, dropping one (after a question
// when the user deletes it), renaming, reordering, showing and hiding one, each saved with the list's
// settings; the completed date's switch; the accounting settings of a column; and the columns flashed
// and scrolled to after they appeared.
#include <QCoro/QCoroTask>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "screens/tasklist/cell_editors.h"
#include "screens/tasklist/column_sizing.h"
#include "screens/tasklist/model/task_list_model.h"
#include "screens/tasklist/task_list_view.h"

class ColumnOps {
 public:
  // What the column steps need of the rest of the list.
  struct Steps {
    // A hold on the list, and so on these steps, while a step waits.
    std::function<std::shared_ptr<const void>()> keep;
    // Loads the whole list again.
    std::function<QCoro::Task<>()> reload;
  };

  ColumnOps(TaskListModel& model, CellEditors& cells, ColumnSizing& sizing, const TaskListView& view,
            Steps steps);
  ColumnOps(const ColumnOps&) = delete;
  ColumnOps& operator=(const ColumnOps&) = delete;

  // A new column of the kind, named through its dialog ("number": the accounting dialog; "files": no
  // dialog); its key, none when cancelled.
  QCoro::Task<std::optional<QString>> create(QString type);
  // The column under the name, shown: one the list has (by key or label, in any case), else a new one;
  // its key, empty in a view-only list.
  QCoro::Task<QString> addNamed(QString name, QString type);
  QCoro::Task<QString> createAmount(AmountSpec spec);
  // Removes the column from the list; with `forget`, that creation's undo entry goes instead of a new one.
  QCoro::Task<> drop(ColDef col, TaskEditPtr forget = nullptr);
  // Asks first, then drops the column.
  QCoro::Task<> remove(ColDef col);
  void rename(const QString& key, const QString& name);
  void reorder(int from, int to);
  void show(const QString& key);
  void toggle(const QString& key);
  // The panel's "shown" switch: shows through show(), hides through toggle().
  void setShown(const QString& key, bool shown);
  void toggleCompletedDate();
  // The accounting dialog for an existing column; nothing in a view-only list.
  QCoro::Task<> openAmountSettings(QString key);

  // Flashes the columns in every row ("*") or one row, then scrolls the table to the last of them.
  void reveal(const QString& rowId, const QStringList& keys, bool shrinkTitle);
  // The cells flashed last: a task id or "*", and the column keys.
  const std::optional<QString>& flashRow() const { return flashRow_; }
  const QStringList& flashCols() const { return flashCols_; }
  // The flash ran to its end.
  void clearFlash() {
    flashRow_.reset();
    flashCols_.clear();
  }

 private:
  // The change shows at once and is saved with the settings.
  void changed();

  TaskListModel& model_;
  CellEditors& cells_;
  ColumnSizing& sizing_;
  const TaskListView& view_;
  Steps steps_;
  std::optional<QString> flashRow_;
  QStringList flashCols_;
};
