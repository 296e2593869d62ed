#pragma once

#include "audio/audio_player_io_decode.h"
#include "audio/audio_player_io_output.h"
#include "base/observable.h"

#include <QCoro/QCoroTask>
#include <QtCore/QString>

#include <cstdint>
#include <memory>
#include <optional>

enum class ProcessingState { idle, loading, ready, completed };

// What the player last reported: where it was, when (clock wall time) and in which state.
struct PlaybackEvent {
  int64_t positionMs = 0;
  int64_t reportedAtMs = 0;
  ProcessingState processingState = ProcessingState::idle;
  bool operator==(const PlaybackEvent&) const = default;
};

struct PlayerState {
  bool playing = false;
  ProcessingState processingState = ProcessingState::idle;
  bool operator==(const PlayerState&) const = default;
};

// Plays one audio file through an AudioOutput: decoding with FFmpeg, speed
// without a change of pitch, and seeking. Positions are in ms of the file.
class PlatformAudioPlayer {
 public:
  PlatformAudioPlayer();
  ~PlatformAudioPlayer();
  PlatformAudioPlayer(const PlatformAudioPlayer&) = delete;
  PlatformAudioPlayer& operator=(const PlatformAudioPlayer&) = delete;

  // Opens the file (on a worker thread: a long file is read through once).
  // Gives the reason when it cannot be played.
  QCoro::Task<std::optional<QString>> setFilePath(QString path);
  void play();
  void pause();
  void seek(int64_t ms);
  // 0.5 to 2.0.
  void setSpeed(double speed);
  void dispose();

  int64_t positionMs() const;
  std::optional<int64_t> durationMs() const;
  double speed() const { return speed_; }
  bool playing() const { return playing_; }

  Observable<PlaybackEvent>& playbackEvents() { return events_; }
  Observable<std::optional<int64_t>>& duration() { return duration_; }
  Observable<PlayerState>& playerState() { return state_; }
  const PlaybackEvent& playbackEvent() const { return events_.value(); }

 private:
  int pull(std::span<int16_t> out);
  bool startOutput();
  void reposition(int64_t ms);
  void onDrained();
  void onFailed(const QString& error);
  void report(ProcessingState state);

  std::shared_ptr<AudioFileDecoder> decoder_;
  std::unique_ptr<AudioOutput> output_;
  bool outputStarted_ = false;
  bool playing_ = false;
  double speed_ = 1.0;
  int64_t baseMs_ = 0;        // position at which the output last started or paused
  int64_t basePlayedUs_ = 0;  // the output's played time at that moment
  Observable<PlaybackEvent> events_;
  Observable<std::optional<int64_t>> duration_;
  Observable<PlayerState> state_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
