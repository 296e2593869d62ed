/*
 * Runs an animation controller that turns each tick into an eased ratio for moved_, while
 * completion and starts too short to animate both end in finish().
 */
#include "screens/panes/divider_settle.h"

#include <cmath>

#include "ui/curves.h"

DividerSettle::DividerSettle(std::function<void(double ratio)> moved,
                             std::function<void(double ratio)> rested)
    : moved_(std::move(moved)), rested_(std::move(rested)) {
  moveSub_ = ctl_.listen([this] {
    const double t = ui::curves::easeOutCubic(ctl_.value());
    moved_(from_ + (to_ - from_) * t);
  });
  statusSub_ = ctl_.listenStatus([this](ui::AnimationStatus status) {
    if (status == ui::AnimationStatus::Completed) finish();
  });
}

DividerSettle::~DividerSettle() {
  statusSub_.cancel();
  moveSub_.cancel();
}

void DividerSettle::start(double from, double to, double travel, std::function<void()> done) {
  from_ = from;
  to_ = to;
  done_ = std::move(done);
  // Over 1000 px, going from 0.5 to 0.5004 is 0.4 px and rests at once.
  if (std::abs(to - from) * travel >= 0.5) {
    ctl_.forward(0);
  } else {
    finish();
  }
}

void DividerSettle::stop() {
  ctl_.stop();
  done_ = nullptr;
}

void DividerSettle::finish() {
  // done_ is emptied before the calls, so a callback may call start() with a new one.
  std::function<void()> done = std::exchange(done_, nullptr);
  rested_(to_);
  if (done) done();
}
