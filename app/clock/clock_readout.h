#pragma once
// The clock dialog's readout: the hour and minute boxes, which show the time in
// large digits and, with the dial face, pick the unit that the dial edits; and
// the AM/PM switch of the 12-hour clock.
#include <functional>

#include "ui/animation.h"
#include "ui/pressable.h"
#include "ui/view.h"

class ClockReadoutBox : public ui::Pressable {
 public:
  explicit ClockReadoutBox(QWidget* parent = nullptr);
  // `selected` animates the highlight; a box that is not `clickable` ignores the pointer.
  void setState(const QString& text, bool selected, bool clickable);
  // A thin ring while the keyboard edits this box's unit.
  void setKeyboardFocus(bool on);
  const QString& text() const { return text_; }
  bool selected() const { return selected_; }
  bool keyboardFocus() const { return keyboardFocus_; }
  double highlight() const { return highlight_.value(); }

 protected:
  void activate() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QString text_;
  bool selected_ = false;
  bool clickable_ = false;
  bool keyboardFocus_ = false;
  ui::AnimationController highlight_{200};
};

// "AM" over "PM" in a box 52 wide and 72 high; a click on a half picks it.
class AmPmSwitch : public ui::View {
 public:
  explicit AmPmSwitch(std::function<void(bool)> onPick, QWidget* parent = nullptr);
  void setPm(bool pm);
  bool pm() const { return pm_; }
  double fill() const { return fill_.value(); }  // 0 on AM, 1 on PM

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::function<void(bool)> onPick_;
  bool pm_ = false;
  ui::AnimationController fill_{200};
};

namespace clock_readout {
// The readout's digit style at `scale`: size 40, regular, tabular figures; never scaled by the system text
// size.
QFont digitFont(const QWidget* widget, double scale);
}  // namespace clock_readout
