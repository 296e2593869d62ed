#pragma once
// Long loops on the UI thread in slices: between items the loop awaits
// giveWayAfter, which gives the event loop a turn once the slice has run its
// time.
#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <coroutine>

#include "base/clock.h"

// Resumes the awaiting coroutine on the event loop's next turn. Giving way is about the event loop, not
// about time passing: a test's manual clock, which fires timers only when the test moves it, must not
// hold the loop back (a test that waits for the work before it moves the clock would wait forever).
struct NextEventLoopTurn {
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> waiting) const {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [waiting] { waiting.resume(); }, Qt::QueuedConnection);
  }
  void await_resume() const noexcept {}
};

// Gives the event loop a turn once the stopwatch has run sliceMs, and restarts it.
inline QCoro::Task<> giveWayAfter(Stopwatch& stopwatch, qint64 sliceMs) {
  if (stopwatch.elapsedMs() < sliceMs) co_return;
  co_await NextEventLoopTurn{};
  stopwatch.reset();
}
