#pragma once
// The application's own clock dialog: "Select time", a readout of the hour and
// the minute (with the AM/PM switch on the 12-hour clock), the dial face or the
// wheel face, the face switch, "Cancel" and "OK". The 24-hour mode and the face
// are taken from the preferences when it opens; the face switch stores the
// face chosen. Besides the mouse it takes the keyboard: digits type the hour
// and then the minute, Up and Down step the unit, Left and Right move between
// the units, A and P pick the half-day, Enter confirms and Esc cancels.
#include <QtCore/QTime>

#include "clock/clock_rules.h"
#include "ui/popups.h"

class AmPmSwitch;
class ClockInstrument;
class ClockReadoutBox;
class DialFace;
class StyleSwitch;
class WheelFace;
namespace ui {
class Button;
}

class ClockDialog : public ui::PopupCard {
 public:
  explicit ClockDialog(QTime initial, QWidget* parent = nullptr);

  QTime time() const { return _time; }
  bool h24() const { return _h24; }
  bool wheel() const { return _wheel; }
  ClockUnit unit() const { return _unit; }
  bool _pm() const { return clock_rules::isPm(_time); }
  // The layout chosen for the space the dialog was last given.
  const ClockDialogLayout& chosenLayout() const { return layout_; }
  // The medium haptic impacts given so far, one per change of the time.
  int haptics() const { return haptics_; }

  void _setTime(QTime time);
  void _setPm(bool pm);
  void _setStyle(bool wheel);
  void _setUnit(ClockUnit unit);
  // Places the dialog in `space` (the window's rect): the layout, its scale and the centring.
  // Again whenever the window changes size while the dialog is open.
  void placeIn(const QRect& space);

  ClockReadoutBox* hourBox() const { return hourBox_; }
  ClockReadoutBox* minuteBox() const { return minuteBox_; }
  AmPmSwitch* amPmSwitch() const { return amPm_; }  // none in 24-hour mode
  StyleSwitch* styleSwitch() const { return styleSwitch_; }
  ClockInstrument* instrument() const { return instrument_; }
  DialFace* dialFace() const;    // none while the wheel face is shown
  WheelFace* wheelFace() const;  // none while the dial face is shown
  ui::Button* cancelButton() const { return cancel_; }
  ui::Button* okButton() const { return ok_; }

 protected:
  void layoutChildren() override;
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* _instrument();
  void rebuild();
  QRectF design(double x, double y, double w, double h) const;

  QTime _time;
  bool _h24;
  bool _wheel;
  ClockUnit _unit = ClockUnit::hour;
  ClockDialogLayout layout_;
  int haptics_ = 0;
  QString pending_;  // digits typed into the unit that a next digit may extend
  bool keyboardUsed_ = false;
  bool watchingBarrier_ = false;

  ClockReadoutBox* hourBox_;
  ClockReadoutBox* minuteBox_;
  AmPmSwitch* amPm_ = nullptr;
  StyleSwitch* styleSwitch_;
  ClockInstrument* instrument_;
  ui::Button* cancel_;
  ui::Button* ok_;
};
