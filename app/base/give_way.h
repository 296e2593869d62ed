#pragma once
// Long loops on the UI thread in slices: between items the loop awaits
// giveWayAfter, which gives the event loop a turn once the slice has run its
// time. Loops that give way take turns: one of them resumes per turn of the
// event loop, so that the slices of several loops never run back to back.
#include <QCoro/QCoroTask>
#include <coroutine>
#include <deque>

#include "base/clock.h"
#include "base/uncaught.h"

namespace give_way {

// The loops waiting for their turn, first come first; a clock installed
// since they waited (a test's reset) leaves them behind.
struct Turns {
  std::deque<std::coroutine_handle<>> waiting;
  quint64 clockGeneration = 0;
  bool armed = false;
};
inline Turns turns;

void armTurn();

// Resumes the first loop waiting on the next turn of the event loop.
inline QCoro::Task<> nextTurn() {
  const quint64 generation = turns.clockGeneration;
  co_await Clock::delay(0);
  if (generation != turns.clockGeneration) co_return;
  turns.armed = false;
  if (turns.waiting.empty()) co_return;
  const std::coroutine_handle<> next = turns.waiting.front();
  turns.waiting.pop_front();
  if (!turns.waiting.empty()) armTurn();
  next.resume();
}

inline void armTurn() {
  turns.armed = true;
  uncaught::launch(nextTurn());
}

struct Turn {
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> waiting) {
    if (turns.clockGeneration != Clock::generation()) turns = Turns{{}, Clock::generation(), false};
    turns.waiting.push_back(waiting);
    if (!turns.armed) armTurn();
  }
  void await_resume() const noexcept {}
};

}  // namespace give_way

namespace give_way {
// The pause between the slices of a long pass on the UI thread. The UI layer installs its own, which lets
// at most one slice run per drawn frame while the user interacts; without it a pass gives way.
inline QCoro::Task<> (*slicePause)() = nullptr;
}  // namespace give_way

// Gives the event loop a turn now, in turn with the loops that give way.
inline QCoro::Task<> giveWay() { co_await give_way::Turn{}; }

// Gives the event loop a turn once the stopwatch has run sliceMs, and restarts it.
inline QCoro::Task<> giveWayAfter(Stopwatch& stopwatch, qint64 sliceMs) {
  if (stopwatch.elapsedMs() < sliceMs) co_return;
  co_await give_way::Turn{};
  stopwatch.reset();
}

// Awaited between the slices of a long pass on the UI thread: the installed pause, else a turn given way.
inline QCoro::Task<> pauseBetweenSlices() {
  if (give_way::slicePause)
    co_await give_way::slicePause();
  else
    co_await give_way::Turn{};
}
