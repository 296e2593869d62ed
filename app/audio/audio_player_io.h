#pragma once

#include "audio/audio_edit.h"
#include "audio/audio_player_io_platform.h"
#include "base/clock.h"
#include "base/observable.h"

#include <QCoro/QCoroTask>
#include <QtCore/QString>

#include <memory>
#include <optional>
#include <vector>

// Plays one stored recording from the local media store and publishes its
// position, smoothed by a 40 ms clock between the player's reports.
class AudioPlayerController {
 public:
  static constexpr int64_t kClockMs = 40;
  // Right after an ask the player may still report the old position for a while.
  static constexpr int64_t kSettleMs = 350;
  // A report this much behind the shown position is taken as lag, not a jump back.
  static constexpr double kLagSeconds = 1.5;

  AudioPlayerController(QString id, bool publishesPlayback, std::optional<QString> mediaKey = std::nullopt);
  ~AudioPlayerController();
  AudioPlayerController(const AudioPlayerController&) = delete;
  AudioPlayerController& operator=(const AudioPlayerController&) = delete;

  // False when the media file does not exist; true otherwise, with error set when it cannot be decoded.
  QCoro::Task<bool> load();
  void play();
  void pause();
  void seek(double seconds);
  void setSpeed(double speed);
  void dispose();

  const QString id;
  const QString mediaKey;
  const bool publishesPlayback;
  QString title;
  std::optional<audio_edit::Segments> segments;

  Observable<double> position{0.0};
  Observable<double> duration{0.0};
  Observable<bool> playing{false};
  Observable<std::optional<QString>> error;
  Observable<double> speed{1.0};

 private:
  void _onPlayerState(const PlayerState& state);
  void _ask(int64_t ms);
  void _startClock();
  void _stopClock();
  void _tickClock();
  void _pushPlayback();

  PlatformAudioPlayer player_;
  std::vector<Subscription> subscriptions_;
  bool disposed_ = false;
  std::unique_ptr<Timer> clock_;
  int64_t askedMs_ = 0;
  bool moving_ = false;
  std::optional<int64_t> firstTickMs_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
