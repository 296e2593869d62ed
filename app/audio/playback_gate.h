#pragma once

#include "base/observable.h"

#include <functional>
#include <vector>

class AudioPlayerController;

// Lets one player play at a time, and none while a recording runs.
class PlaybackGate {
 public:
  // One pause callback per live player; two are the same when they belong to the same owner.
  struct Pauser {
    const void* owner = nullptr;
    std::function<void()> pause;
  };

  // The player that started last, cleared when it goes away.
  static Observable<AudioPlayerController*> active;
  // A recording is running; kept by the recording centre.
  static Observable<bool> recording;

  static void registerPauser(Pauser pauser);
  static void unregisterPauser(const void* owner);
  // Pauses every other player, then makes this one the active one.
  static void starting(AudioPlayerController* player, const void* ownPauser);
  static void gone(AudioPlayerController* player);
  static void pauseAll();
  static bool canPlay() { return !recording.value(); }
  // One per live player.
  static int pauserCount() { return int(_pausers.size()); }

  static void reset();

 private:
  static std::vector<Pauser> _pausers;
};
