#pragma once
// A save after input: it runs once input pauses for pauseMs, or at the latest
// longestWaitMs after the first input it holds, so that steady input is still
// saved while it goes on.
#include <QtCore/QtGlobal>
#include <functional>

#include "base/clock.h"

class Debounce {
 public:
  Debounce(qint64 pauseMs, qint64 longestWaitMs, std::function<void()> onFire = {});

  void setCallback(std::function<void()> onFire);
  // An input: the pause starts again, the longest wait runs on from the first input held.
  void poke();
  // Drops what it holds; the next input starts a new longest wait.
  void stop();
  // An input waits for the callback.
  bool isActive() const;
  // The last input came less than the pause ago: a callback now came at the longest wait, while
  // input goes on.
  bool inputWithinPause() const;

 private:
  qint64 pauseMs_;
  qint64 longestWaitMs_;
  qint64 firstMs_ = 0;
  qint64 lastMs_ = 0;
  Timer timer_;
};
