#pragma once
// The grip over the split shell's divider: a band that a drag along the split's
// axis moves, with a pill and a round swap button. The handle shows while the
// pointer is over the band or a drag holds it, a tap shows it for a while or
// hides it, and a shown handle hides itself after a delay when asked.
#include <functional>
#include <optional>

#include "base/clock.h"
#include "screens/panes/split_layout.h"
#include "ui/animation.h"
#include "ui/view.h"

class SplitSwapButton;
namespace ui {
class GestureDetector;
}

struct SplitGripHooks {
  std::function<void()> dragStart;
  std::function<void(double delta)> dragUpdate;
  std::function<void()> dragEnd;
  std::function<void()> swap;
};

class SplitGrip : public ui::View {
 public:
  static constexpr qint64 kTapHideMs = 3000;
  static constexpr qint64 kReleaseHideMs = 2000;

  SplitGrip(SplitGripHooks hooks, QWidget* parent);
  ~SplitGrip() override;

  void setAxis(split_layout::Axis axis);
  // Shows or hides the handle; a shown one hides itself after `autoHideMs` when given.
  void setHandle(bool shown, std::optional<qint64> autoHideMs = std::nullopt);
  bool handleShown() const { return handleShown_; }
  QWidget* swap() const;
  // Held by a pointer dragging the divider.
  bool held() const { return held_; }
  void setHeld(bool held) { held_ = held; }

 protected:
  void layoutChildren() override;
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void syncSwap();

  SplitGripHooks hooks_;
  SplitSwapButton* swap_;
  ui::GestureDetector* detector_ = nullptr;
  ui::AnimationController fade_;
  split_layout::Axis axis_ = split_layout::Axis::horizontal;
  bool held_ = false;
  bool handleShown_ = false;
  Timer handleTimer_;
};
