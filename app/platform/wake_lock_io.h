#pragma once
// Keeps the machine awake while a recording runs. Windows is told through
// SetThreadExecutionState; elsewhere the lock is only kept as a state.
// Failures are ignored: a machine that sleeps anyway ends the recording
// through the recorder, which keeps its draft.
class WakeLock {
 public:
  static void acquire();
  static void release();
  static bool held() { return _held; }
  // Calls made to the platform, for tests.
  static int acquires() { return _acquires; }

  static void resetForTests();

 private:
  static bool _held;
  static int _acquires;
};
