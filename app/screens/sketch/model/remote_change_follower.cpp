#include "screens/sketch/model/remote_change_follower.h"

RemoteChangeFollower::RemoteChangeFollower(std::function<bool()> heldBack, std::function<void()> reload)
    : heldBack_(std::move(heldBack)), reload_(std::move(reload)) {
  _trailingReload.setCallback([this] { changed(); });
}

void RemoteChangeFollower::changed() {
  if (heldBack_()) {
    if (!_trailingReload.isActive()) _trailingReload.start(kHeldRetryMs);
    return;
  }
  const qint64 now = Clock::nowMs();
  if (now - _lastRemoteReload < kMinGapMs) {
    // Too soon after the last one: one trailing reload at the end of the gap, so the view never stays stale.
    if (!_trailingReload.isActive()) _trailingReload.start(_lastRemoteReload + kMinGapMs - now);
    return;
  }
  _trailingReload.stop();
  _lastRemoteReload = now;
  reload_();
}
