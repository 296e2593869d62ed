// One frame scheduler per process: frame ticks paced to the display through the
// clock service, so a test moves frames by advancing its manual clock.
#pragma once

#include <QtGlobal>
#include <functional>

#include "base/observable.h"

namespace ui {

enum class FramePhase {
  Idle,
  TransientCallbacks,  // animation tickers
  MidFrameMicrotasks,
  PersistentCallbacks,  // every frame, e.g. layout and paint observers
  PostFrameCallbacks,
};

class FrameScheduler {
 public:
  using FrameCallback = std::function<void(qint64 frameTimeMs)>;

  // Asks for a frame; several asks before it comes give one frame.
  static void scheduleFrame();
  static bool hasScheduledFrame();

  // Runs once with the next frame (and schedules it). Returns an id for cancelling.
  static int scheduleFrameCallback(FrameCallback callback);
  static void cancelFrameCallback(int id);
  static int transientCallbackCount();

  // Runs with every frame for as long as the subscription lives.
  static Subscription addPersistentFrameCallback(FrameCallback callback);
  // Runs once after the next frame's persistent callbacks; does not schedule a frame.
  static void addPostFrameCallback(FrameCallback callback);

  // The time of the frame being run, or of the last one.
  static qint64 frameTimeMs();
  static quint64 frameCount();
  static FramePhase phase();
  // Milliseconds between frames at the display's refresh rate.
  static qint64 frameIntervalMs();

  // Runs a frame now, scheduled or not; the pacing timer calls it.
  static void handleFrame();

  // Drops every callback and the pending frame (tests).
  static void reset();
};

}  // namespace ui
