#pragma once
// Moving open tasks by their handle: which rows may move and why a locked one is locked, the lift that
// folds a row's expanded cells to one line, the drag that folds a parent over its sub-tasks, and the
// drop that gives the moved block new orders with one undo step. Under a column sort a row only goes
// beside rows of the same value (its band) and no parent's place in the sort changes by the drop.
#include <QCoro/QCoroTask>
#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <functional>
#include <memory>
#include <optional>

#include "base/clock.h"
#include "screens/tasklist/cell_unfolds.h"
#include "screens/tasklist/model/task_list_model.h"

class RowReorder {
 public:
  // A drag let go where it started: its folds come back after this pause.
  static constexpr qint64 kRestoreMs = 450;
  // A press on an open row's handle by a finger or pen arms its hold after this long.
  static constexpr qint64 kHoldMs = 120;

  // What the reorder needs of the rest of the list.
  struct Steps {
    // A hold on the list, and so on this reorder, while a step waits.
    std::function<std::shared_ptr<const void>()> keep;
    // Loads the whole list again.
    std::function<QCoro::Task<>()> reload;
    // A short notice of why the order is locked.
    std::function<void(const QString& text)> lockNotice;
  };

  RowReorder(TaskListModel& model, CellUnfolds& unfolds, Steps steps);
  RowReorder(const RowReorder&) = delete;
  RowReorder& operator=(const RowReorder&) = delete;

  // Whether the open row at this index of the shown open rows may be dragged to a new place.
  bool canDrag(qsizetype index) const;
  // Why the row's handle is locked under a column sort; none when it is not.
  std::optional<QString> lockReason(qsizetype index) const;

  // Folds the expanded cells of the held row to one line for its lift.
  void foldForLift(qsizetype index);
  void unfoldLift();
  // The lifted row; none while no row is lifted.
  const std::optional<QString>& liftRow() const { return liftRow_; }
  bool liftDragging() const { return liftDragging_; }

  void dragStart(qsizetype index);
  // The drop: to is the drop place in the open rows without the dragged one.
  QCoro::Task<> drop(qsizetype from, qsizetype to);
  void dragEnd();
  // The lift's and the drag's folds come back.
  void restore();

  // Under a column sort while a row is dragged: the rows beside which it may land.
  const std::optional<QSet<QString>>& sortBand() const { return sortBand_; }
  QSet<QString> sortBandFor(qsizetype index) const;

  // The hold of a handle armed: its haptic plays, and the check circle's tap of the same press plays none.
  void holdArmed();
  // The haptic of a press on the check circle; none when the hold that armed it played one.
  void pressHaptic();
  // Whether the press's hold played the haptic.
  bool holdPlayedHaptic() const { return holdPlayedHaptic_; }
  // The press ended: the next one plays its own haptic.
  void pressEnded() { holdPlayedHaptic_ = false; }

 private:
  struct SortedDrop {
    std::optional<QString> adopt;  // the parent the row becomes a sub-task of
    std::optional<double> anchor;  // the order the block goes after; none: before every row
  };
  QCoro::Task<> reorder(qsizetype from, qsizetype to);
  // Decides a drop under a column sort; none when it would break the sort.
  std::optional<SortedDrop> sortedDrop(const std::function<double(const TaskRow&)>& blockEnd,
                                       const QSet<QString>& moving, qsizetype n, qsizetype j,
                                       const TaskRow& item, bool isSub, const QList<TaskRow>& others) const;
  QString sortDropRefusal() const;
  // The open rows are drawn again, faded or not by the sort band.
  void restyleOpen();

  TaskListModel& model_;
  CellUnfolds& unfolds_;
  Steps steps_;
  std::optional<QSet<QString>> sortBand_;
  std::optional<QString> liftRow_;
  std::optional<CellUnfolds::Open> liftOpen_;
  bool liftDragging_ = false;
  bool dragging_ = false;
  bool dropped_ = false;
  bool holdPlayedHaptic_ = false;
  Timer restoreTimer_;
};
