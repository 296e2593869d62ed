// GCC 12 warns, wrongly, that copying an empty std::optional of a struct with a
// QString reads the unset struct (optimiser false positive).
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include "audio/playback_center.h"

#include "audio/audio_player_io.h"
#include "base/service_resets.h"
#include "platform/kv_io.h"

#include <algorithm>
#include <cmath>

Observable<std::optional<SketchPlayback::Position>> SketchPlayback::current;

void SketchPlayback::reset() { current.set(std::nullopt); }

// ---- background playback ----

Observable<std::shared_ptr<BackgroundPlayback>> PlaybackCenter::current;

// The playing check comes before stop, so a refused player leaves the earlier background playback
// running.
bool PlaybackCenter::adopt(QString docId, std::any recording, std::unique_ptr<AudioPlayerController>& player,
                           AdoptOptions options) {
  if (!player || !player->playing.value()) return false;
  stop();
  auto playback = std::make_shared<BackgroundPlayback>();
  playback->docId = std::move(docId);
  playback->recording = std::move(recording);
  playback->player = std::move(player);
  playback->taskId = std::move(options.taskId);
  playback->tag = std::move(options.tag);
  current.set(std::move(playback));
  return true;
}

std::optional<BackgroundPlayback> PlaybackCenter::reclaim(const QString& docId) {
  // This reference keeps the playback alive once the centre drops its own on the next set.
  const std::shared_ptr<BackgroundPlayback> held = current.value();
  if (!held || held->docId != docId) return std::nullopt;
  current.set(nullptr);
  // The player is moved out and not disposed, so it plays on with the caller; anyone else still
  // holding the shared pointer finds its player empty.
  return std::move(*held);
}

void PlaybackCenter::stop() {
  // Held locally so that the player outlives the clearing of current. A listener that calls stop
  // again finds nothing there, so the player is disposed once.
  const std::shared_ptr<BackgroundPlayback> held = current.value();
  if (!held) return;
  // Listeners see the centre empty before the player goes.
  current.set(nullptr);
  if (held->player) held->player->dispose();
}

void PlaybackCenter::reset() { stop(); }

// ---- speed ----

double PlaybackSpeed::preferred() {
  bool ok = false;
  const double stored = KV::get(QString::fromLatin1(kKey)).value_or(QString()).trimmed().toDouble(&ok);
  // Missing or non-numeric text leaves ok false. The exact comparison works because 1.0, 1.5 and
  // 2.0 have exact binary forms; a stored 1.25 gives 1.0.
  if (ok && std::find(steps.begin(), steps.end(), stored) != steps.end()) return stored;
  return 1.0;
}

QString PlaybackSpeed::label(double speed) {
  // Whole speeds go through an integer to lose their decimals: 2.0 gives "2" and 1.5 stays "1.5"
  // before the sign is added.
  const QString number =
      speed == std::floor(speed) ? QString::number(int64_t(speed)) : QString::number(speed, 'g', 15);
  return number + QChar(0x00D7);
}

double PlaybackSpeed::next(double speed) {
  const auto at = std::find(steps.begin(), steps.end(), speed);
  // The end test must come first, since at + 1 is only valid for a found step. 2.0 is the last
  // step and wraps to 1.0; 1.25 is not found and also gives 1.0.
  if (at == steps.end() || at + 1 == steps.end()) return steps.front();
  return *(at + 1);
}

void PlaybackSpeed::set(AudioPlayerController& player, double speed) {
  player.setSpeed(speed);
  // Decimal text with at least one decimal: 1.0, 1.5, 2.0.
  QString text = QString::number(speed, 'g', 15);
  if (!text.contains(u'.')) text += QStringLiteral(".0");
  KV::set(QString::fromLatin1(kKey), text);
}

// ---- collapsed bars ----

namespace {
// A setting that was never stored compares unequal to "1", so bars start expanded.
bool storedCollapsed() { return KV::get(QString::fromLatin1(PlayerCollapse::kKey)) == QStringLiteral("1"); }
}  // namespace

Observable<bool>& PlayerCollapse::collapsed() {
  // A function-local static puts off reading the settings until the first call, rather than during
  // static initialisation.
  static Observable<bool> value{storedCollapsed()};
  return value;
}

void PlayerCollapse::set(bool value) {
  collapsed().set(value);
  KV::set(QString::fromLatin1(kKey), value ? QStringLiteral("1") : QStringLiteral("0"));
}

void PlayerCollapse::reset() { collapsed().set(storedCollapsed()); }

namespace {
// The constants exist for their initialisers, which register each reset during static
// initialisation; their values are not used.
[[maybe_unused]] const bool joinedSketchPlaybackResets =
    ServiceResets::join("SketchPlayback", &SketchPlayback::reset);
[[maybe_unused]] const bool joinedPlaybackCenterResets =
    ServiceResets::join("PlaybackCenter", &PlaybackCenter::reset);
[[maybe_unused]] const bool joinedPlayerCollapseResets =
    ServiceResets::join("PlayerCollapse", &PlayerCollapse::reset);
}  // namespace
