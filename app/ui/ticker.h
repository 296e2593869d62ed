// Calls back once per frame with the time since it started, until stopped.
// Unregisters from the frame scheduler when destroyed.
#pragma once

#include <QtGlobal>
#include <functional>

namespace ui {

class Ticker {
 public:
  explicit Ticker(std::function<void(qint64 elapsedMs)> onTick);
  ~Ticker();
  Ticker(const Ticker&) = delete;
  Ticker& operator=(const Ticker&) = delete;

  // The first tick comes with the next frame, with elapsed 0.
  void start();
  void stop();
  bool isActive() const { return active_; }

 private:
  void schedule();
  void tick(qint64 frameTimeMs);

  std::function<void(qint64)> onTick_;
  bool active_ = false;
  int callbackId_ = 0;
  qint64 startMs_ = -1;
};

}  // namespace ui
