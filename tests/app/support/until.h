#pragma once
// Waits in a test for what loopback I/O or a worker thread delivers: turns of the event loop until a
// condition holds. The limit of real time only keeps a broken test from hanging; a test asserts what
// until returns, never how long it took.
#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <functional>

#include "platform/file_io.h"

// How long until waits unless told: far beyond what a busy machine takes.
inline constexpr qint64 kUntilLimitMs = 120'000;

// One turn: the events that came in, waiting a little for more.
inline void eventsTurn() { QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5); }

// The same after the document writer's writes have reached the disk.
inline void writesAndEventsTurn() {
  file_io::waitForWrites();
  eventsTurn();
}

// Runs `turn` until `done` holds or `limitMs` of real time has passed; whether `done` holds.
inline bool until(const std::function<bool()>& done, qint64 limitMs = kUntilLimitMs,
                  const std::function<void()>& turn = eventsTurn) {
  QDeadlineTimer limit(limitMs);
  while (!done() && !limit.hasExpired()) turn();
  return done();
}
