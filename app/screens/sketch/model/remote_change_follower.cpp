#include "screens/sketch/model/remote_change_follower.h"

RemoteChangeFollower::RemoteChangeFollower(std::function<bool()> heldBack, std::function<void()> reload)
    : heldBack_(std::move(heldBack)), reload_(std::move(reload)) {
  trailing_.setCallback([this] { changed(); });
}

void RemoteChangeFollower::changed() {
  if (heldBack_()) {
    if (!trailing_.isActive()) trailing_.start(kHeldRetryMs);
    return;
  }
  const qint64 now = Clock::nowMs();
  if (lastReloadMs_ && now - *lastReloadMs_ < kMinGapMs) {
    // Too soon after the last one: one trailing reload at the end of the gap, so the view never stays stale.
    if (!trailing_.isActive()) trailing_.start(*lastReloadMs_ + kMinGapMs - now);
    return;
  }
  trailing_.stop();
  lastReloadMs_ = now;
  reload_();
}
