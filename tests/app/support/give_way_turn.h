#pragma once
// One turn of the event loop for work that gives way (base/give_way.h): its
// turns are zero delays on the clock service, which fall due on a manual
// clock only when it moves, so the turn moves the clock by nothing first.
// Such work also hands pieces to the pool (base/off_thread.h): the turn
// waits for the pool and for the search's, so that their results come back
// in it however slowly the pool ran.
#include <QtCore/QCoreApplication>
#include <QtCore/QThreadPool>

#include "base/clock.h"
#include "base/off_thread.h"
#include "platform/file_io.h"

// The clock's due zero delays, the pool's and the document writer's finished
// work, then the events that came in, waiting up to waitMs for one when none
// has.
inline void giveWayTurn(ManualClock& clock, int waitMs = 0) {
  clock.advance(0);
  QThreadPool::globalInstance()->waitForDone();
  off_thread::searchPool().waitForDone();
  file_io::waitForWrites();
  if (waitMs > 0) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, waitMs);
  } else {
    QCoreApplication::processEvents();
  }
}
