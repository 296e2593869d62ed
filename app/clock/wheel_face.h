#pragma once
// The wheel face of the clock dialog: two drums, hours and minutes, that loop
// endlessly and snap to whole values. A drum turns with a mouse or finger drag,
// with the mouse wheel (one item a notch) and, through the dialog, with the
// keyboard. The drums are placed when the face is built; the face reports each
// new time through the change callback.
#include <QtCore/QTime>
#include <functional>

#include "clock/clock_rules.h"
#include "ui/animation.h"
#include "ui/view.h"

// One looping drum of `count` items.
class WheelDrum : public ui::View {
 public:
  static constexpr double kExtent = 48;  // one item's height
  static constexpr double kWidth = 88;

  WheelDrum(int count, std::function<QString(int)> label, int initialItem, double offAxis,
            std::function<void(int)> onSelected, QWidget* parent = nullptr);

  // The selected item, any integer since the drum loops.
  int selectedIndex() const { return selected_; }
  int selectedItem() const { return clock_rules::reduceItem(selected_, count_); }
  double position() const { return position_; }
  bool isSettling() const { return settle_.isAnimating(); }
  // Turns the drum by whole items with the snap animation.
  void step(int items);
  // Turns to the nearest index that shows `item`, unless it shows it already.
  void showItem(int item);
  QString labelAt(int index) const { return label_(clock_rules::reduceItem(index, count_)); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double scale() const { return height() / 280.0; }  // the face is designed 280 high
  void moveTo(double position);
  void settleTo(double target);

  int count_;
  std::function<QString(int)> label_;
  double offAxis_;
  std::function<void(int)> onSelected_;
  double position_;
  int selected_;
  double wheelRest_ = 0;  // scroll pixels short of a whole item
  double settleFrom_ = 0, settleTarget_ = 0;
  ui::AnimationController settle_{200};
};

class WheelFace : public ui::View {
 public:
  WheelFace(QTime time, bool h24, std::function<void(QTime)> onChanged, QWidget* parent = nullptr);

  // The dialog's rebuild: the drums stay where they are (the hour drum shows
  // only the hour within the half-day, so the AM/PM switch never moves it),
  // except that a time typed on the keyboard turns them to it.
  void setInputs(QTime time, bool h24);
  WheelDrum* hourDrum() const { return hours_; }
  WheelDrum* minuteDrum() const { return minutes_; }

 protected:
  void layoutChildren() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QTime time_;
  bool h24_;
  std::function<void(QTime)> onChanged_;
  WheelDrum* hours_;
  WheelDrum* minutes_;
};
