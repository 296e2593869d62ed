#pragma once
// The clock dialog's face switch: a pill with "Wheel" on the left and "Clock
// face" on the right, and a thumb that slides behind the chosen one.
#include <functional>

#include "ui/animation.h"
#include "ui/pressable.h"
#include "ui/view.h"

class StyleSwitchSegment;

class StyleSwitch : public ui::View {
 public:
  StyleSwitch(bool wheel, std::function<void(bool)> onPick, QWidget* parent = nullptr);
  void setWheel(bool wheel);
  bool wheel() const { return wheel_; }
  double thumb() const { return thumb_.value(); }  // 0 left (wheel), 1 right (dial)
  ui::Pressable* wheelSegment() const;
  ui::Pressable* dialSegment() const;

 protected:
  void layoutChildren() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  bool wheel_;
  ui::AnimationController thumb_{260};
  StyleSwitchSegment* wheelSegment_;
  StyleSwitchSegment* dialSegment_;
};
