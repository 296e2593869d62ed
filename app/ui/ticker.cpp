/*
 * Turns the scheduler's frame callbacks into a repeating tick by booking one more frame on each
 * tick.
 */
#include "ui/ticker.h"

#include "ui/frame_scheduler.h"

namespace ui {

Ticker::Ticker(std::function<void(qint64)> onTick) : onTick_(std::move(onTick)) {}

Ticker::~Ticker() { stop(); }

void Ticker::start() {
  stop();
  active_ = true;
  startMs_ = -1;
  schedule();
}

void Ticker::stop() {
  if (callbackId_) FrameScheduler::cancelFrameCallback(callbackId_);
  callbackId_ = 0;
  active_ = false;
}

void Ticker::schedule() {
  callbackId_ = FrameScheduler::scheduleFrameCallback([this](qint64 t) { tick(t); });
}

void Ticker::tick(qint64 frameTimeMs) {
  callbackId_ = 0;
  // The first frame sets the zero point: frames at 5000 and 5016 report 0 and 16.
  if (startMs_ < 0) startMs_ = frameTimeMs;
  // Reschedule first: the callback may stop or restart this ticker.
  schedule();
  onTick_(frameTimeMs - startMs_);
}

}  // namespace ui
