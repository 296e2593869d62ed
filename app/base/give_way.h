#pragma once
// Long loops on the UI thread in slices: between items the loop awaits
// giveWayAfter, which gives the event loop a turn once the slice has run its
// time.
#include <QCoro/QCoroTask>

#include "base/clock.h"

// Gives the event loop a turn once the stopwatch has run sliceMs, and restarts it.
inline QCoro::Task<> giveWayAfter(Stopwatch& stopwatch, qint64 sliceMs) {
  if (stopwatch.elapsedMs() < sliceMs) co_return;
  co_await Clock::delay(0);
  stopwatch.reset();
}
