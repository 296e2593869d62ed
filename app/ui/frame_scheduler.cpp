/*
 * Collects requests for frames and runs them as one paced tick on a shared timer. A request arms
 * the timer; when it fires, handleFrame runs one-time callbacks, then persistent ones, then
 * post-frame ones, and passes them all the same timestamp. All state lives in one function-local
 * object, and nothing here takes a lock, so calls belong on one thread.
 */
#include "ui/frame_scheduler.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include "base/clock.h"
#include "base/service_resets.h"

namespace ui {
namespace {

struct SchedulerState {
  std::map<int, FrameScheduler::FrameCallback> transient;  // by id, so in order of scheduling
  std::map<int, FrameScheduler::FrameCallback> running;    // this frame's batch
  int nextId = 1;
  observable_detail::Listeners<qint64> persistent;
  std::vector<FrameScheduler::FrameCallback> postFrame;
  std::unique_ptr<Timer> pacer;
  bool scheduled = false;
  // Negative until the first frame has run, which lets that frame start without a wait.
  qint64 lastFrameMs = -1;
  qint64 frameTimeMs = 0;
  quint64 frameCount = 0;
  FramePhase phase = FramePhase::Idle;
};

SchedulerState& state() {
  static SchedulerState s;
  return s;
}

Timer& pacer() {
  auto& s = state();
  if (!s.pacer) s.pacer = std::make_unique<Timer>([] { FrameScheduler::handleFrame(); });
  return *s.pacer;
}

}  // namespace

qint64 FrameScheduler::frameIntervalMs() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  const double rate = screen && screen->refreshRate() > 1 ? screen->refreshRate() : 60.0;
  // Rounded down to whole milliseconds: 60 Hz gives 16 and 144 Hz gives 6. The floor of 1 keeps
  // very high rates from yielding 0.
  return std::max<qint64>(1, qint64(std::floor(1000.0 / rate)));
}

void FrameScheduler::scheduleFrame() {
  auto& s = state();
  if (s.scheduled) return;
  s.scheduled = true;
  const qint64 now = Clock::monotonicMs();
  // Measured from the start of the last frame, so time spent in callbacks counts towards the
  // interval. With a last frame at 1000 and an interval of 16, a request at 1005 waits 11 ms and
  // one at 1100 waits 0.
  const qint64 due = s.lastFrameMs < 0 ? now : s.lastFrameMs + frameIntervalMs();
  pacer().start(std::max<qint64>(0, due - now));
}

bool FrameScheduler::hasScheduledFrame() { return state().scheduled; }

int FrameScheduler::scheduleFrameCallback(FrameCallback callback) {
  auto& s = state();
  const int id = s.nextId++;
  s.transient.emplace(id, std::move(callback));
  scheduleFrame();
  return id;
}

void FrameScheduler::cancelFrameCallback(int id) {
  state().transient.erase(id);
  // A callback may cancel another one of the batch now running, which has already left the
  // transient map.
  state().running.erase(id);
}

int FrameScheduler::transientCallbackCount() { return int(state().transient.size()); }

Subscription FrameScheduler::addPersistentFrameCallback(FrameCallback callback) {
  return state().persistent.add(std::move(callback));
}

void FrameScheduler::addPostFrameCallback(FrameCallback callback) {
  state().postFrame.push_back(std::move(callback));
}

qint64 FrameScheduler::frameTimeMs() { return state().frameTimeMs; }
quint64 FrameScheduler::frameCount() { return state().frameCount; }
FramePhase FrameScheduler::phase() { return state().phase; }

void FrameScheduler::handleFrame() {
  auto& s = state();
  // Cleared before any callback runs; otherwise a request made during the frame would be taken as
  // already pending and no further frame would come.
  s.scheduled = false;
  // A direct call may find the timer still armed, and that tick would then give an extra frame.
  pacer().stop();
  const qint64 now = Clock::monotonicMs();
  s.lastFrameMs = now;
  s.frameTimeMs = now;
  ++s.frameCount;

  // Callbacks scheduled while these run belong to the next frame.
  s.phase = FramePhase::TransientCallbacks;
  s.running = std::exchange(s.transient, {});
  while (!s.running.empty()) {
    auto callback = std::move(s.running.begin()->second);
    // Each callback leaves the batch before it runs, so cancelling its own id or a later one does
    // not disturb the loop.
    s.running.erase(s.running.begin());
    callback(now);
  }

  s.phase = FramePhase::PersistentCallbacks;
  s.persistent.call(now);

  s.phase = FramePhase::PostFrameCallbacks;
  // Taken out first, so a callback added by one of these waits for the next frame instead of
  // growing the list during the loop.
  auto postFrame = std::exchange(s.postFrame, {});
  for (auto& callback : postFrame) callback(now);
  s.phase = FramePhase::Idle;
}

void FrameScheduler::reset() {
  // The id counter is left alone, so an id from before the reset cannot cancel a newer callback.
  auto& s = state();
  s.transient.clear();
  s.running.clear();
  s.postFrame.clear();
  s.persistent = {};
  s.pacer.reset();
  s.scheduled = false;
  s.lastFrameMs = -1;
  s.frameTimeMs = 0;
  s.frameCount = 0;
  s.phase = FramePhase::Idle;
}

}  // namespace ui

namespace {
[[maybe_unused]] const bool joinedFrameSchedulerResets =
    ServiceResets::join("FrameScheduler", &ui::FrameScheduler::reset);
}  // namespace
