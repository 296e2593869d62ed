/*
 * Both forms queue a post-frame callback and then request a frame, so the wait also ends when
 * nothing else asks for drawing.
 */
#include "ui/after_frame.h"

#include <QtCore/QPointer>

#include "ui/frame_scheduler.h"

namespace ui {

RouteFuture afterNextFrame() {
  auto state = std::make_shared<RouteFuture::State>();
  FrameScheduler::addPostFrameCallback([state](qint64) { RouteFuture::complete(state, {}); });
  FrameScheduler::scheduleFrame();
  return RouteFuture(state);
}

void afterNextFrame(const QObject* alive, std::function<void()> work) {
  FrameScheduler::addPostFrameCallback(
      [alive = QPointer<const QObject>(alive), work = std::move(work)](qint64) {
        // The QPointer turns null once the object is destroyed, which drops the work.
        if (alive) work();
      });
  FrameScheduler::scheduleFrame();
}

}  // namespace ui
