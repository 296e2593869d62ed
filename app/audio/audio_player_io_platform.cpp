/*
 * Plays a file by letting the output pull samples straight from the decoder. The position is not
 * counted from decoded samples but derived from the device's played time, added to a base that is
 * set anew at each start, pause, seek or change of speed. Seeking and changing speed both restart
 * the output through reposition. Each change is published by report, which reads the fields, so
 * they must be updated before it is called.
 */
#include "audio/audio_player_io_platform.h"

#include "base/clock.h"
#include "base/worker_handoff.h"

#include <QCoro/QCoroFuture>
#include <QtConcurrent/QtConcurrent>

#include <algorithm>
#include <cmath>

namespace {
// Between these reports the owner extrapolates; one a second keeps it in step with the device.
constexpr int64_t kReportEveryMs = 1000;
}  // namespace

PlatformAudioPlayer::PlatformAudioPlayer() = default;

PlatformAudioPlayer::~PlatformAudioPlayer() { dispose(); }

QCoro::Task<std::optional<QString>> PlatformAudioPlayer::setFilePath(QString path) {
  // The coroutine holds its own reference to the flag, because the player may be destroyed while
  // the file opens; it is checked before members are touched again.
  const auto alive = alive_;
  if (output_) output_->stop();
  outputStarted_ = false;
  playing_ = false;
  decoder_.reset();
  report(ProcessingState::loading);
  // The future is made outside the co_await: GCC 12 destroys a capturing
  // lambda that is a temporary of a co_await expression twice.
  QFuture<std::shared_ptr<AudioFileDecoder>> opening = QtConcurrent::run([path] {
    auto decoder = std::make_shared<AudioFileDecoder>();
    decoder->open(path);
    return decoder;
  });
  const std::shared_ptr<AudioFileDecoder> opened = co_await opening;
  QCoro::Task<> handoff = WorkerHandoff::pass();
  co_await std::move(handoff);
  if (!*alive) co_return QStringLiteral("disposed");
  if (!opened->error().isEmpty()) {
    report(ProcessingState::idle);
    co_return opened->error();
  }
  // Without a decoder setSpeed only stores the value, so it is applied here.
  if (speed_ != 1.0) opened->setTempo(speed_);
  decoder_ = opened;
  baseMs_ = 0;
  basePlayedUs_ = 0;
  duration_.set(decoder_->durationMs());
  report(ProcessingState::ready);
  co_return std::nullopt;
}

// Played time is scaled by the speed to give time in the file: a base of 10000 ms plus 2000000 us
// played at speed 1.5 gives 13000 ms. The result is capped at the duration.
int64_t PlatformAudioPlayer::positionMs() const {
  int64_t ms = baseMs_;
  if (playing_ && outputStarted_) {
    ms += std::llround((output_->playedUs() - basePlayedUs_) / 1000.0 * speed_);
  }
  if (decoder_) ms = std::min(ms, decoder_->durationMs());
  return ms;
}

std::optional<int64_t> PlatformAudioPlayer::durationMs() const { return duration_.value(); }

void PlatformAudioPlayer::play() {
  if (!decoder_ || playing_) return;
  // At the end play does nothing; a seek, which reports ready, has to come first.
  if (events_.value().processingState == ProcessingState::completed) return;
  if (outputStarted_) {
    // What was played before the pause is already in baseMs_, so counting starts again from the
    // device's present total.
    basePlayedUs_ = output_->playedUs();
    output_->resume();
  } else if (!startOutput()) {
    return;
  }
  playing_ = true;
  report(ProcessingState::ready);
}

void PlatformAudioPlayer::pause() {
  if (!playing_) return;
  // Read while playing_ is still true, since positionMs adds played time only then.
  baseMs_ = positionMs();
  if (outputStarted_) output_->suspend();
  playing_ = false;
  report(events_.value().processingState);
}

void PlatformAudioPlayer::seek(int64_t ms) {
  if (!decoder_) return;
  reposition(std::clamp<int64_t>(ms, 0, decoder_->durationMs()));
  report(ProcessingState::ready);
}

void PlatformAudioPlayer::setSpeed(double speed) {
  speed = std::clamp(speed, 0.5, 2.0);
  if (speed == speed_) return;
  if (!decoder_) {
    speed_ = speed;
    return;
  }
  // Taken before speed_ changes, or the time already played would be scaled by the new speed.
  const int64_t at = positionMs();
  speed_ = speed;
  decoder_->setTempo(speed);
  // The stretcher starts afresh, so the audio restarts where it was.
  reposition(at);
  report(events_.value().processingState);
}

// Stopping the output first drops audio queued from the old place. When paused, nothing is
// started, and the next play() opens the output afresh.
void PlatformAudioPlayer::reposition(int64_t ms) {
  if (outputStarted_) output_->stop();
  outputStarted_ = false;
  decoder_->seek(ms);
  baseMs_ = ms;
  basePlayedUs_ = 0;
  if (playing_ && !startOutput()) playing_ = false;
}

bool PlatformAudioPlayer::startOutput() {
  if (!output_) {
    output_ = audio_output::make();
    output_->onDrained = [this] { onDrained(); };
    output_->onFailed = [this](const QString& error) { onFailed(error); };
  }
  basePlayedUs_ = 0;
  outputStarted_ = output_->start(decoder_->format(), [this](std::span<int16_t> out) { return pull(out); });
  if (!outputStarted_) qDebug().noquote() << "audio output failed (" + output_->error() + ")";
  return outputStarted_;
}

int PlatformAudioPlayer::pull(std::span<int16_t> out) {
  if (!decoder_) return 0;
  const int frames = decoder_->read(out);
  if (playing_ && Clock::nowMs() - events_.value().reportedAtMs >= kReportEveryMs) {
    report(ProcessingState::ready);
  }
  return frames;
}

void PlatformAudioPlayer::onDrained() {
  if (!decoder_ || !playing_) return;
  output_->stop();
  outputStarted_ = false;
  playing_ = false;
  baseMs_ = decoder_->durationMs();
  report(ProcessingState::completed);
}

void PlatformAudioPlayer::onFailed(const QString& error) {
  qDebug().noquote() << "audio output failed (" + error + ")";
  if (!playing_) return;
  baseMs_ = positionMs();
  output_->stop();
  outputStarted_ = false;
  playing_ = false;
  // The decoder has read ahead of what was heard, so it goes back to the last position for the
  // next play().
  decoder_->seek(baseMs_);
  report(ProcessingState::ready);
}

void PlatformAudioPlayer::report(ProcessingState state) {
  events_.set(PlaybackEvent{positionMs(), Clock::nowMs(), state});
  state_.set(PlayerState{playing_, state});
}

// Clearing the flag makes a setFilePath still in progress end with "disposed". The output goes
// before the decoder it pulls from. A second call, as from the destructor, finds nothing left to
// stop.
void PlatformAudioPlayer::dispose() {
  *alive_ = false;
  if (output_) {
    output_->onDrained = nullptr;
    output_->onFailed = nullptr;
    output_->stop();
  }
  output_.reset();
  outputStarted_ = false;
  playing_ = false;
  decoder_.reset();
}
