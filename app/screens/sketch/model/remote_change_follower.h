#pragma once
// Follows changes of a document made elsewhere: each is shown by a reload, at
// most one reload in kMinGapMs. While something under way would lose its work
// to a reload (a hold, a pan, a stroke, media work, a recording), the change
// waits and is applied as soon as that ends.
#include <QtCore/QtGlobal>
#include <functional>

#include "base/clock.h"

class RemoteChangeFollower {
 public:
  static constexpr qint64 kMinGapMs = 3000;
  // How soon a held change is looked at again.
  static constexpr qint64 kHeldRetryMs = 100;

  // `heldBack` answers whether a reload now would lose work under way; `reload` shows the changes.
  RemoteChangeFollower(std::function<bool()> heldBack, std::function<void()> reload);
  RemoteChangeFollower(const RemoteChangeFollower&) = delete;
  RemoteChangeFollower& operator=(const RemoteChangeFollower&) = delete;

  // A change from elsewhere arrived.
  void changed();
  // A change waits to be shown.
  bool waiting() const { return _trailingReload.isActive(); }
  // Nothing waiting is shown any more (the screen closes).
  void stop() { _trailingReload.stop(); }

 private:
  std::function<bool()> heldBack_;
  std::function<void()> reload_;
  Timer _trailingReload;
  qint64 _lastRemoteReload = 0;  // Clock::nowMs of the last reload
};
