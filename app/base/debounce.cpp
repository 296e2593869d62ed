/*
 * Re-arms one single-shot timer on each input; whether that timer is active also tells poke if an
 * input is already held.
 */
#include "base/debounce.h"

#include <algorithm>

Debounce::Debounce(qint64 pauseMs, qint64 longestWaitMs, std::function<void()> onFire)
    : pauseMs_(pauseMs), longestWaitMs_(longestWaitMs), timer_(std::move(onFire)) {}

void Debounce::setCallback(std::function<void()> onFire) { timer_.setCallback(std::move(onFire)); }

void Debounce::poke() {
  const qint64 now = Clock::monotonicMs();
  if (!timer_.isActive()) firstMs_ = now;
  lastMs_ = now;
  // With a pause of 500, a longest wait of 2000 and the first input at 0, a poke at 1800 arms 200.
  timer_.start(std::min(pauseMs_, firstMs_ + longestWaitMs_ - now));
}

void Debounce::stop() { timer_.stop(); }

bool Debounce::isActive() const { return timer_.isActive(); }

bool Debounce::inputWithinPause() const { return Clock::monotonicMs() - lastMs_ < pauseMs_; }
