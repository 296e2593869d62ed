// The base of controls that react to a press: a tap (or Space and Enter with
// focus) activates; hover and press states animate a state layer that the
// control paints.
#pragma once

#include <functional>

#include "ui/animation.h"
#include "ui/view.h"

namespace ui {

class TapGestureRecognizer;

class Pressable : public View {
 public:
  explicit Pressable(QWidget* parent = nullptr);
  std::function<void()> onPressed;
  void setEnabled(bool enabled);
  // 0 at rest, up to 1 while pressed: the state layer's strength.
  double stateLayer() const;
  bool isHovered() const { return hovered_; }

 protected:
  virtual void activate();
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  AnimationController press_{100};
  AnimationController hover_{100};
  bool hovered_ = false;
};

}  // namespace ui
