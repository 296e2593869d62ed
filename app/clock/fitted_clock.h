#pragma once
// The plain time picker that callers get without the wheel flag: the
// toolkit's own time editor ("Select time", the editor, "Cancel" and "OK") in a
// frame that fits it to the window (`_FittedClock`).
#include <QtCore/QTime>

#include "clock/clock_rules.h"
#include "ui/popups.h"

class QTimeEdit;
namespace ui {
class Button;
}

class FittedClock : public ui::PopupCard {
 public:
  explicit FittedClock(QTime initial, bool h24, QWidget* parent = nullptr);
  QTimeEdit* editor() const { return editor_; }
  ui::Button* cancelButton() const { return cancel_; }
  ui::Button* okButton() const { return ok_; }
  const FittedClockLayout& fit() const { return fit_; }
  // Fits the picker into `space`, the window's rect.
  void placeIn(const QRect& space);
  QSize sizeHint() const override;

 protected:
  void layoutChildren() override;
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QTimeEdit* editor_;
  ui::Button* cancel_;
  ui::Button* ok_;
  FittedClockLayout fit_;
};
