// GCC 12 warns, wrongly, that copying an empty std::optional of a struct with a
// QString reads the unset struct (optimiser false positive).
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include "audio/audio_player_io.h"

#include "audio/playback_center.h"
#include "audio/playback_gate.h"
#include "platform/media_store_io.h"

#include <QtCore/QDebug>
#include <QtCore/QFileInfo>

#include <cmath>

namespace {
const QString kEmptyRecording = QStringLiteral("This recording is empty — nothing was captured.");
const QString kUndecodable = QStringLiteral(
    "This recording's audio could not be decoded. If it was cut short by the app closing, the file can be "
    "left without a readable header.");
}  // namespace

// Without a media key the recording's id also names its file. The callbacks registered here hold
// this, so dispose has to withdraw them before the object goes.
AudioPlayerController::AudioPlayerController(QString id, bool publishesPlayback,
                                             std::optional<QString> mediaKey)
    : id(id), mediaKey(mediaKey.value_or(id)), publishesPlayback(publishesPlayback) {
  PlaybackGate::registerPauser({this, [this] { pause(); }});
  subscriptions_.push_back(player_.playbackEvents().listen([this](const PlaybackEvent&) {
    if (!disposed_) _tickClock();
  }));
  subscriptions_.push_back(player_.duration().listen([this](const std::optional<int64_t>& ms) {
    // A missing or zero duration is ignored, so the last known one stays.
    if (!disposed_ && ms && *ms > 0) duration.set(double(*ms) / 1000.0);
  }));
  subscriptions_.push_back(player_.playerState().listen([this](const PlayerState& state) {
    if (!disposed_) _onPlayerState(state);
  }));
}

AudioPlayerController::~AudioPlayerController() { dispose(); }

QCoro::Task<bool> AudioPlayerController::load() {
  // The coroutine keeps its own share of the flag, because the controller may be destroyed during
  // either wait. After each wait the flag is tested before any member is touched.
  const auto alive = alive_;
  const QString file = co_await MediaStore::fileForKey(mediaKey);
  if (!*alive || !QFileInfo::exists(file)) co_return false;
  const std::optional<QString> failure = co_await player_.setFilePath(file);
  if (!*alive) co_return true;
  if (failure) {
    const qint64 length = QFileInfo(file).size();  // 0 when it cannot be read
    // Both cases fail to decode; the file's length only chooses which message is shown.
    error.set(length == 0 ? kEmptyRecording : kUndecodable);
    qDebug().noquote() << "audio " + id + ": decode failed (" + *failure + ")";
  }
  co_return true;
}

void AudioPlayerController::_onPlayerState(const PlayerState& state) {
  if (state.processingState == ProcessingState::completed) {
    playing.set(false);
    _stopClock();
    // Must follow _stopClock, whose last tick may publish a position again.
    SketchPlayback::current.set(std::nullopt);
    return;
  }
  playing.set(state.playing);
  if (state.playing) {
    _startClock();
  } else {
    _stopClock();
  }
}

// Playing after the end starts over from 0; otherwise it goes on from the player's position.
// Either way _ask records the starting point, so the clock can tell when sound really moves.
void AudioPlayerController::play() {
  if (disposed_ || !PlaybackGate::canPlay()) return;
  PlaybackGate::starting(this, this);
  if (player_.playbackEvent().processingState == ProcessingState::completed) {
    player_.seek(0);
    _ask(0);
    position.set(0.0);
  } else {
    _ask(player_.positionMs());
  }
  player_.play();
  _startClock();
}

void AudioPlayerController::pause() {
  // Only asks the player. The playing flag and the clock follow when the player reports its new
  // state.
  if (!disposed_) player_.pause();
}

void AudioPlayerController::seek(double seconds) {
  if (disposed_) return;
  const int64_t ms = std::llround(seconds * 1000.0);
  _ask(ms);
  player_.seek(ms);
  // Shown at once, without waiting for the player to report the new position.
  position.set(seconds);
  _pushPlayback();
}

void AudioPlayerController::setSpeed(double factor) {
  if (disposed_) return;
  speed.set(factor);
  player_.setSpeed(factor);
}

void AudioPlayerController::_ask(int64_t ms) {
  askedMs_ = ms;
  moving_ = false;
  firstTickMs_.reset();
}

void AudioPlayerController::_startClock() {
  if (clock_ && clock_->isActive()) return;
  if (!clock_) clock_ = std::make_unique<Timer>([this] { _tickClock(); });
  clock_->startPeriodic(kClockMs);
}

void AudioPlayerController::_stopClock() {
  if (clock_) clock_->stop();
  // One more tick after stopping, so that the shown position settles on the player's own report
  // instead of the last estimate.
  _tickClock();
}

void AudioPlayerController::_tickClock() {
  if (disposed_) return;
  const PlaybackEvent& event = player_.playbackEvent();
  const bool running = player_.playing() && event.processingState == ProcessingState::ready;
  const int64_t now = Clock::nowMs();
  double ms = double(event.positionMs);
  if (running) {
    if (!moving_) {
      if (!firstTickMs_) firstTickMs_ = now;
      // While the player still reports exactly the asked position, time is not added until 350 ms
      // have passed since the first running tick; otherwise the display would run ahead of the
      // sound.
      moving_ = !(event.positionMs == askedMs_ && now - *firstTickMs_ <= kSettleMs);
    }
    // Adds the time since the report, scaled by speed: a report of 2000 ms made 100 ms ago at
    // speed 1.5 shows 2150 ms.
    if (moving_) ms += double(now - event.reportedAtMs) * player_.speed();
    const std::optional<int64_t> known = player_.durationMs();
    if (known && ms > double(*known)) ms = double(*known);
  } else {
    firstTickMs_.reset();
  }
  const double seconds = ms / 1000.0;
  const double shown = position.value();
  // While running, a small step back is held: with 10.0 shown, 9.2 is ignored but 8.0 is taken as
  // a real jump.
  if (running && seconds < shown && shown - seconds < kLagSeconds) return;
  if (seconds == shown) return;
  position.set(seconds);
  _pushPlayback();
}

void AudioPlayerController::_pushPlayback() {
  if (!publishesPlayback) return;
  const int64_t ms = std::llround(position.value() * 1000.0);
  // Publishes the place in the source recording, not in the edited audio.
  SketchPlayback::current.set(SketchPlayback::Position{audio_edit::mapToRecording(ms, segments), id});
}

void AudioPlayerController::dispose() {
  if (disposed_) return;
  // Set first, so that a callback arriving during the teardown below does nothing. It also lets
  // the destructor call dispose again without harm.
  disposed_ = true;
  *alive_ = false;
  clock_.reset();
  PlaybackGate::unregisterPauser(this);
  PlaybackGate::gone(this);
  subscriptions_.clear();
  player_.dispose();
  SketchPlayback::current.set(std::nullopt);
}
