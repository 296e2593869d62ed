#pragma once
// Where a worker thread's result re-enters the UI thread. In the application a result passes at once. A
// test may hold the results: each then waits here until the test releases it, so that what the test
// checks in between does not depend on how fast the worker ran.
#include <QCoro/QCoroTask>

class WorkerHandoff {
 public:
  // Awaited on the UI thread once a worker's result has arrived, before the result is used.
  static QCoro::Task<> pass();

  // Tests: the results that arrive from now on wait.
  static void hold();
  // Resumes the waiting results in the order they arrived, and lets later ones pass at once.
  static void release();
  // How many results wait.
  static int waiting();
  // Releases what waits.
  static void resetForTests();
};
