/*
 * Keeps a list of pause callbacks, one per owner, and the player that started last. A starting
 * player has the others paused before it is published as active, and a player that goes away
 * clears active only if it is still the one there. The recording flag is only stored here for
 * canPlay to read; setting it pauses nothing, which takes a call to pauseAll.
 */
#include "audio/playback_gate.h"

#include <algorithm>

#include "base/service_resets.h"

Observable<AudioPlayerController*> PlaybackGate::active{nullptr};
Observable<bool> PlaybackGate::recording{false};
std::vector<PlaybackGate::Pauser> PlaybackGate::_pausers;

namespace {
bool isRegistered(const std::vector<PlaybackGate::Pauser>& pausers, const void* owner) {
  return std::any_of(pausers.begin(), pausers.end(), [owner](const auto& p) { return p.owner == owner; });
}
}  // namespace

void PlaybackGate::registerPauser(Pauser pauser) {
  // The first registration of an owner stays; a second one is dropped together with its callback.
  if (!isRegistered(_pausers, pauser.owner)) _pausers.push_back(std::move(pauser));
}

void PlaybackGate::unregisterPauser(const void* owner) {
  std::erase_if(_pausers, [owner](const Pauser& p) { return p.owner == owner; });
}

void PlaybackGate::starting(AudioPlayerController* player, const void* ownPauser) {
  // Over a copy, skipping any that a pause on the way has ended: a listener may dispose a player.
  const std::vector<Pauser> pausers = _pausers;
  for (const Pauser& p : pausers) {
    if (p.owner != ownPauser && isRegistered(_pausers, p.owner)) p.pause();
  }
  active.set(player);
}

void PlaybackGate::gone(AudioPlayerController* player) {
  // When A started, then B, the end of A must leave B active.
  if (active.value() == player) active.set(nullptr);
}

void PlaybackGate::pauseAll() {
  const std::vector<Pauser> pausers = _pausers;
  for (const Pauser& p : pausers) {
    if (isRegistered(_pausers, p.owner)) p.pause();
  }
}

void PlaybackGate::reset() {
  _pausers.clear();
  active.set(nullptr);
  recording.set(false);
}

namespace {
[[maybe_unused]] const bool joinedPlaybackGateResets =
    ServiceResets::join("PlaybackGate", &PlaybackGate::reset);
}  // namespace
