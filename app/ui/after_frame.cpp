#include "ui/after_frame.h"

#include "ui/frame_scheduler.h"

namespace ui {

RouteFuture afterNextFrame() {
  auto state = std::make_shared<RouteFuture::State>();
  FrameScheduler::addPostFrameCallback([state](qint64) { RouteFuture::complete(state, {}); });
  FrameScheduler::scheduleFrame();
  return RouteFuture(state);
}

}  // namespace ui
