#pragma once
// One turn of the event loop for work that gives way (base/give_way.h): its
// turns are zero delays on the clock service, which fall due on a manual
// clock only when it moves, so the turn moves the clock by nothing first.
#include <QtCore/QCoreApplication>

#include "base/clock.h"
#include "platform/file_io.h"

// The clock's due zero delays, the document writer's finished writes, then
// the events that came in, waiting up to waitMs for one when none has.
inline void giveWayTurn(ManualClock& clock, int waitMs = 0) {
  clock.advance(0);
  file_io::waitForWrites();
  if (waitMs > 0) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, waitMs);
  } else {
    QCoreApplication::processEvents();
  }
}
