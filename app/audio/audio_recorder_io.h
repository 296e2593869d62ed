#pragma once

#include "audio/audio_recorder_io_platform.h"
#include "base/observable.h"

#include <QCoro/QCoroTask>
#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <memory>
#include <optional>

// One recording attempt: the microphone into a temporary file in the cache
// directory, which the owner reads in chunks while it grows and takes whole at
// the end. Interruptions and loss reach the owner through its callbacks.
class AudioRecorderSession {
 public:
  static constexpr double kSilentDb = -120.0;
  // A temporary file untouched this long is no other running program's.
  static constexpr qint64 kLeftFileAgeMs = 60 * 60 * 1000;

  // Deletes the temporary files that an ended process left, all but `live` and any written to within
  // kLeftFileAgeMs; the names deleted.
  static QStringList removeLeftFiles(const std::optional<QString>& live);

  AudioRecorderSession();
  ~AudioRecorderSession();
  AudioRecorderSession(const AudioRecorderSession&) = delete;
  AudioRecorderSession& operator=(const AudioRecorderSession&) = delete;

  // Throws UnsupportedError without microphone permission, std::runtime_error when the recorder fails.
  QCoro::Task<> start();
  void pause();
  void resume();
  QCoro::Task<std::optional<QByteArray>> stop();
  void cancel();
  QCoro::Task<QByteArray> chunkBytesFrom(int64_t offset);
  // The same read on the calling thread; empty when it fails or nothing follows offset.
  QByteArray chunkBytesFromNow(int64_t offset);
  // The sound the encoder holds back reaches the file: up to now, or with drain all of it,
  // after which the session takes no more (for the end of the process).
  void cutFragment();
  void drain();
  // The end offset of the last chunk read (once), else the file's current length.
  int64_t chunkCount();
  QCoro::Task<bool> silent();
  // Whether a phone call holds the microphone; the desktop cannot tell.
  QCoro::Task<std::optional<bool>> callActive();

  const QString mime = QStringLiteral("audio/mp4");
  bool recording() const { return recording_; }
  std::optional<QString> file() const { return file_; }
  std::optional<int64_t> started() const { return started_; }
  // Whether the microphone gave any sound since start, also after stop.
  bool captured() const { return recorder_ && recorder_->captured(); }

  std::function<void()> lost;
  std::function<void()> paused;
  std::function<void()> resumed;

 private:
  void _onState(RecordState state);
  void _lose();
  void _forgetFile();

  std::unique_ptr<PlatformAudioRecorder> recorder_;
  std::optional<QString> file_;
  bool recording_ = false;
  std::optional<int64_t> lastChunkEnd_;
  std::optional<int64_t> started_;
  Subscription stateSubscription_;
  bool userPaused_ = false;
  bool systemPaused_ = false;
};
