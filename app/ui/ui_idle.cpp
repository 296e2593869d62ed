#include "ui/ui_idle.h"

#include <QCoreApplication>
#include <algorithm>
#include <coroutine>
#include <memory>
#include <set>
#include <vector>

#include "base/clock.h"
#include "base/give_way.h"
#include "base/observable.h"
#include "base/service_resets.h"
#include "ui/frame_scheduler.h"
#include "ui/pointer_router.h"

namespace {

// All in microseconds.
constexpr qint64 kFrameGap = 100'000;         // a longer gap between frames ends a burst
constexpr qint64 kTouchLinger = 500'000;      // the user counts as touching this long after input
constexpr qint64 kStuckPointer = 30'000'000;  // a pointer down without events for longer lost its release
constexpr qint64 kBusyBurst = 3'000'000;      // an animation without input stops counting as busy after this
constexpr qint64 kHoldStill = 50'000;
constexpr qint64 kTouchExtension = 30'000'000;
constexpr qint64 kBreatherBudget = 10'000'000;
// Milliseconds.
constexpr qint64 kRunRetryMs = 120;
constexpr qint64 kBreatherPollMs = 60;

struct PendingRun {
  std::function<void()> callback;
  qint64 deadline = 0;
  qint64 touchDeadline = 0;
  Timer retry;
};

struct IdleState {
  bool hooked = false;
  std::set<int> pointersDown;
  qint64 lastInput = 0;
  qint64 lastFrame = 0;
  qint64 burstStart = 0;
  qint64 frameCount = 0;
  qint64 holdStillUntil = 0;
  qint64 lastSlicedFrame = -1;
  Subscription frames;
  Subscription pointers;
  std::vector<std::shared_ptr<PendingRun>> runs;  // waiting for their next attempt
};

IdleState& state() {
  static IdleState s;
  return s;
}

qint64 wallMicros() { return Clock::nowMs() * 1000; }

void onFrame() {
  auto& s = state();
  const qint64 now = UiIdle::clock();
  if (now - s.lastFrame >= kFrameGap) s.burstStart = now;
  s.lastFrame = now;
  ++s.frameCount;
}

void onPointer(const ui::PointerEvent& event) {
  auto& s = state();
  switch (event.phase) {
    case ui::PointerPhase::Down:
      s.pointersDown.insert(event.pointer);
      break;
    case ui::PointerPhase::Up:
    case ui::PointerPhase::Cancel:
      s.pointersDown.erase(event.pointer);
      break;
    case ui::PointerPhase::Hover:
      return;
    case ui::PointerPhase::Move:
    case ui::PointerPhase::Scroll:
      break;
  }
  s.lastInput = UiIdle::clock();
}

void install() {
  auto& s = state();
  if (s.hooked) return;
  s.hooked = true;
  s.frames = ui::FrameScheduler::addPersistentFrameCallback([](qint64) { onFrame(); });
  s.pointers = ui::PointerRouter::addGlobalRoute(onPointer);
}

bool touching(qint64 now) {
  auto& s = state();
  if (!s.pointersDown.empty() && now - s.lastInput > kStuckPointer) s.pointersDown.clear();
  return !s.pointersDown.empty() || now - s.lastInput < kTouchLinger;
}

void attempt(const std::shared_ptr<PendingRun>& run) {
  auto& runs = state().runs;
  const qint64 now = UiIdle::clock();
  const bool wait = UiIdle::busy() && (now < run->deadline || (touching(now) && now < run->touchDeadline));
  if (wait) {
    if (std::find(runs.begin(), runs.end(), run) == runs.end()) runs.push_back(run);
    run->retry.start(kRunRetryMs);
    return;
  }
  auto callback = std::move(run->callback);
  std::erase(runs, run);
  callback();
}

// Completes after the end of the next frame, asking for one; the awaiting
// coroutine resumes on the next event-loop turn, outside the frame.
struct EndOfFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> handle) const {
    ui::FrameScheduler::addPostFrameCallback([handle](qint64) {
      QMetaObject::invokeMethod(
          qApp, [handle] { handle.resume(); }, Qt::QueuedConnection);
    });
    ui::FrameScheduler::scheduleFrame();
  }
  void await_resume() const noexcept {}
};

// One pause of a breather; `budget` is shared by the pauses of one pass.
QCoro::Task<> breathe(std::shared_ptr<qint64> budget) {
  if (*budget > 0 && UiIdle::busy()) {
    const qint64 start = UiIdle::clock();
    while (UiIdle::busy() && UiIdle::clock() - start < *budget) co_await Clock::delay(kBreatherPollMs);
    *budget -= UiIdle::clock() - start;
  }
  co_await Clock::delay(0);
}

}  // namespace

std::function<qint64()> UiIdle::clock = wallMicros;

bool UiIdle::busy() {
  install();
  const auto& s = state();
  const qint64 now = clock();
  if (touching(now)) return true;
  if (ui::FrameScheduler::transientCallbackCount() == 0 && now - s.lastFrame >= kFrameGap) return false;
  return now - std::max(s.burstStart, s.lastInput) < kBusyBurst;
}

void UiIdle::run(std::function<void()> callback, qint64 maxWaitMs) {
  install();
  auto pending = std::make_shared<PendingRun>();
  pending->callback = std::move(callback);
  pending->deadline = clock() + maxWaitMs * 1000;
  pending->touchDeadline = pending->deadline + kTouchExtension;
  std::weak_ptr<PendingRun> weak = pending;
  pending->retry.setCallback([weak] {
    if (auto run = weak.lock()) attempt(run);
  });
  attempt(pending);
}

QCoro::Task<> UiIdle::yieldSlice() {
  auto& s = state();
  if (busy() && clock() >= s.holdStillUntil) {
    while (true) {
      co_await EndOfFrame{};
      if (s.frameCount != s.lastSlicedFrame) {
        s.lastSlicedFrame = s.frameCount;
        co_return;
      }
      if (!busy()) co_return;
    }
  }
  // A zero-length timer fires after the frame work that is already due.
  co_await Clock::delay(0);
}

UiIdle::Pause UiIdle::breather() {
  install();
  auto budget = std::make_shared<qint64>(kBreatherBudget);
  return [budget] { return breathe(budget); };
}

qint64 UiIdle::holdingStill(bool on) {
  auto& s = state();
  s.holdStillUntil = on ? clock() + kHoldStill : 0;
  return s.holdStillUntil;
}

void UiIdle::resetForTests() {
  state() = IdleState{};
  clock = wallMicros;
}

namespace {
[[maybe_unused]] const bool joinedUiIdleResets = ServiceResets::join("UiIdle", &UiIdle::resetForTests);
// Passes below the UI layer pause between their slices as the UI's own loops do.
[[maybe_unused]] const bool installedSlicePause = (give_way::slicePause = &UiIdle::yieldSlice, true);
}  // namespace
