#pragma once
// Revealing a task in the table: a folded parent opens, a hidden completed
// section shows for the rest of the visit (the setting is not saved), the
// row scrolls to 30 % of the view and a pulse in the primary colour plays
// over it once. A task the list no longer holds is said to be gone.
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <functional>
#include <optional>

#include "base/observable.h"
#include "ui/animation.h"

class TaskListModel;
class TaskRowView;
class TaskTable;
class QWidget;

class TaskReveal : public QObject {
 public:
  static constexpr qint64 kPulseMs = 1400;

  TaskReveal(TaskListModel& model, TaskTable& table, std::function<void(const QString&)> notice);
  ~TaskReveal() override;

  // After the next frame reveals the task; none does nothing. With `reportMissing` a task that no row
  // of the list has any more is said to be gone.
  void revealAfterFrame(std::optional<QString> id, bool reportMissing);
  // Reveals the task now; false when neither section shows it.
  bool reveal(const QString& id);
  // Scrolls to the row and pulses it, without unfolding anything.
  void revealRow(const QString& id, bool doneSection);
  // The row whose pulse plays; none once it ended.
  const std::optional<QString>& pulsing() const { return pulsing_.value(); }
  Observable<std::optional<QString>>& pulsingChanges() { return pulsing_; }
  // The overlay drawing the pulse; none while no pulse plays.
  QWidget* pulseOverlay() const { return overlay_; }

 private:
  // Puts the overlay over the row's view wherever the table shows it now.
  void placeOverlay();
  void endPulse();

  TaskListModel& model_;
  TaskTable& table_;
  std::function<void(const QString&)> notice_;
  ui::AnimationController pulse_{kPulseMs};
  Subscription pulseTicks_;
  Subscription pulseStatus_;
  Observable<std::optional<QString>> pulsing_{std::nullopt};
  bool pulsingDone_ = false;
  QPointer<QWidget> overlay_;
};
