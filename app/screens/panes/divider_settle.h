#pragma once
// The split shell's divider gliding, eased, from where it was released to
// where it rests, and what follows once it rests.
#include <functional>

#include "base/observable.h"
#include "ui/animation.h"

class DividerSettle {
 public:
  static constexpr qint64 kSettleMs = 200;

  // moved: the glide's ratio of this frame; rested: the glide reached its target, before what follows runs.
  DividerSettle(std::function<void(double ratio)> moved, std::function<void(double ratio)> rested);
  DividerSettle(const DividerSettle&) = delete;
  DividerSettle& operator=(const DividerSettle&) = delete;
  ~DividerSettle();

  // Glides from `from` to `to`; a move of less than half a pixel over a `travel` in pixels rests at once.
  void start(double from, double to, double travel, std::function<void()> done);
  // The glide stops where it is and what was to follow is dropped.
  void stop();

 private:
  void finish();

  std::function<void(double)> moved_;
  std::function<void(double)> rested_;
  ui::AnimationController ctl_{kSettleMs};
  double from_ = 0.5, to_ = 0.5;
  std::function<void()> done_;
  Subscription moveSub_;
  Subscription statusSub_;
};
