/*
 * Turns the request to keep the system awake on and off and records it in shared static state;
 * release does nothing unless the lock is held.
 */
#include "platform/wake_lock_io.h"

#include <QtCore/QtGlobal>

#include "base/service_resets.h"

#ifdef Q_OS_WIN
#include <windows.h>
#endif

bool WakeLock::_held = false;
int WakeLock::_acquires = 0;

// Acquiring again refreshes the request, as after the machine woke up.
void WakeLock::acquire() {
  ++_acquires;
  _held = true;
#ifdef Q_OS_WIN
  SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED);
#endif
}

void WakeLock::release() {
  if (!_held) return;
  _held = false;
#ifdef Q_OS_WIN
  // ES_CONTINUOUS alone clears the request made by acquire.
  SetThreadExecutionState(ES_CONTINUOUS);
#endif
}

void WakeLock::resetForTests() {
  _held = false;
  _acquires = 0;
}

namespace {
[[maybe_unused]] const bool joinedWakeLockResets = ServiceResets::join("WakeLock", &WakeLock::resetForTests);
}  // namespace
