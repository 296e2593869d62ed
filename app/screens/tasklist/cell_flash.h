#pragma once
// The flash of the cells of columns that just appeared: over each cell of
// those columns, in the flashed row or in every row, a rounded box in the
// primary colour glows up and fades once over 2.1 s. When it ends the list
// forgets which cells flashed, unless another flash began meanwhile.
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <optional>

#include "base/observable.h"
#include "ui/animation.h"

class ColumnOps;
class TaskListModel;
class TaskRowView;
class TaskTable;

class CellFlash : public QObject {
 public:
  static constexpr qint64 kFlashMs = 2100;

  CellFlash(TaskListModel& model, ColumnOps& columnOps, TaskTable& table);
  ~CellFlash() override;

  // Whether a flash plays now.
  bool playing() const { return flash_.isAnimating(); }
  // The glow's level now, 0..1.
  double level() const;

 private:
  // Starts a run when the list names other cells to flash than the run before.
  void follow();
  // Puts the boxes over the flashed cells of the rows the table shows now, and takes them off the others.
  void place();
  void placeOn(TaskRowView* row, bool flashed);
  void end();

  TaskListModel& model_;
  ColumnOps& columnOps_;
  TaskTable& table_;
  ui::AnimationController flash_{kFlashMs};
  Subscription ticks_;
  Subscription status_;
  Subscription revisions_;
  // What the running flash was started for: a task id or "*", and the columns.
  std::optional<QString> row_;
  QStringList cols_;
};
