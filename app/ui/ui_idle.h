// Whether the user is interacting with the UI, so that background work can
// wait for a quiet moment or yield between slices without making scrolling,
// drawing or animations stutter. It watches drawn frames and pointer events.
#pragma once

#include <QCoro/QCoroTask>
#include <QtGlobal>
#include <functional>

class UiIdle {
 public:
  // A pause between the steps of a long pass; see breather().
  using Pause = std::function<QCoro::Task<>()>;

  static bool busy();
  // Runs `callback` once: at once when idle, else when the UI turns idle or
  // after `maxWaitMs`, extended by up to 30 s while a pointer stays down.
  static void run(std::function<void()> callback, qint64 maxWaitMs = 3000);
  // The pause to await between slices of a long loop: while busy, at most one
  // slice per drawn frame.
  static QCoro::Task<> yieldSlice();
  // A pause function with a budget of 10 s of waiting for idleness; once it is
  // spent the pauses only yield.
  static Pause breather();
  // On: yieldSlice stops waiting for frames for the next 50 ms; off: at once.
  // Returns the new deadline.
  static qint64 holdingStill(bool on);

  // Microseconds; replaceable in tests.
  static std::function<qint64()> clock;

  // Forgets the observers and all state (tests, after the frame scheduler
  // and pointer routes were reset).
  static void resetForTests();
};
