/*
 * Runs one recording attempt around a PlatformAudioRecorder, which writes an M4A file in the cache
 * directory; the owner gets the sound back by reading that file, in chunks or whole. start() sets
 * file_ and recording_, and stop() or cancel() clears them. Recorder states pass through _onState,
 * where two flags tell a pause the user asked for from one the system imposed. Both ways of ending
 * drop the state subscription before stopping the recorder, since a deliberate end would otherwise
 * be reported as a loss.
 */
#include "audio/audio_recorder_io.h"

#include "base/app_dirs.h"
#include "base/clock.h"
#include "platform/unsupported_error.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <cmath>
#include <stdexcept>

namespace {
const QString kFilePattern = QStringLiteral("qen-rec-*.m4a");

const char* const kPermissionNeeded =
    "Microphone permission needed — allow it in Windows Settings → Privacy & security → Microphone → Let "
    "desktop apps access your microphone.";
}  // namespace

// File times are the file system's: they are compared with the real time, not the application's clock.
QStringList AudioRecorderSession::removeLeftFiles(const std::optional<QString>& live) {
  const QDir cache(app_dirs::cacheDir());
  // A sweep at 12:00 has its cutoff at 11:00: a file last written at 10:59 goes, one from 11:01
  // stays.
  const QDateTime before = QDateTime::currentDateTimeUtc().addMSecs(-kLeftFileAgeMs);
  QStringList removed;
  for (const QFileInfo& info : cache.entryInfoList({kFilePattern}, QDir::Files)) {
    if (live && QFileInfo(*live) == info) continue;
    if (info.lastModified().toUTC() > before) continue;
    if (QFile::remove(info.filePath())) removed.append(info.fileName());
  }
  return removed;
}

AudioRecorderSession::AudioRecorderSession() : recorder_(std::make_unique<PlatformAudioRecorder>()) {}

// A session dropped without stop or cancel leaves its file, finished, for recovery.
AudioRecorderSession::~AudioRecorderSession() {
  // Disposing an open recorder stops it, and _onState would take that for a loss, so the
  // subscription goes first.
  stateSubscription_.cancel();
  if (recorder_) recorder_->dispose();
}

QCoro::Task<> AudioRecorderSession::start() {
  if (!recorder_) throw std::runtime_error("the recording session has ended");
  if (!recorder_->hasPermission()) throw UnsupportedError(kPermissionNeeded);
  const QString dir = app_dirs::cacheDir();
  QDir().mkpath(dir);
  const QString path = QDir(dir).filePath("qen-rec-" + QString::number(Clock::nowMs()) + ".m4a");
  if (!recorder_->start(RecordConfig{}, path)) {
    throw std::runtime_error(("recorder start failed: " + recorder_->error()).toStdString());
  }
  file_ = path;
  recording_ = true;
  userPaused_ = false;
  systemPaused_ = false;
  started_ = Clock::nowMs();
  stateSubscription_ = recorder_->state().listen([this](RecordState state) { _onState(state); });
  co_return;
}

void AudioRecorderSession::_onState(RecordState state) {
  if (!recording_) return;
  switch (state) {
    case RecordState::stop:
      _lose();
      return;
    case RecordState::record:
      // The recorder returns to record by itself when an interruption ends, even if the user has
      // paused; pausing again keeps the user's choice.
      if (userPaused_) {
        recorder_->pause();
        return;
      }
      if (!systemPaused_) return;
      systemPaused_ = false;
      if (resumed) resumed();
      return;
    case RecordState::pause:
      if (userPaused_ || systemPaused_) return;
      systemPaused_ = true;
      if (paused) paused();
      return;
  }
}

void AudioRecorderSession::_lose() {
  if (!recording_) return;
  // Emptying the callback first keeps a second stop state from reporting the loss again. file_
  // stays set, so the owner can still fetch what was written through stop().
  if (auto callback = std::exchange(lost, nullptr)) callback();
}

void AudioRecorderSession::pause() {
  // Set before the recorder is told, so the pause state this causes is not taken for a system
  // interruption.
  userPaused_ = true;
  if (recorder_) recorder_->pause();
}

void AudioRecorderSession::resume() {
  userPaused_ = false;
  systemPaused_ = false;
  if (recorder_) recorder_->resume();
}

void AudioRecorderSession::_forgetFile() {
  recording_ = false;
  file_.reset();
  lastChunkEnd_.reset();
  stateSubscription_.cancel();
}

QCoro::Task<std::optional<QByteArray>> AudioRecorderSession::stop() {
  if (!file_) co_return std::nullopt;
  const QString path = *file_;
  _forgetFile();
  if (recorder_) {
    recorder_->stop();
    recorder_->dispose();
  }
  // A microphone that never gave a sample leaves a file of headers: nothing was recorded.
  if (!captured()) {
    QFile::remove(path);
    co_return std::nullopt;
  }
  QFile file(path);
  // A file that cannot be opened or read in full is not deleted; it stays in the cache, where
  // removeLeftFiles can find it once it is old enough.
  if (!file.open(QIODevice::ReadOnly)) co_return std::nullopt;
  const QByteArray bytes = file.readAll();
  const bool readFailed = file.error() != QFileDevice::NoError;
  file.close();
  if (readFailed) co_return std::nullopt;
  QFile::remove(path);
  if (bytes.isEmpty()) co_return std::nullopt;
  co_return bytes;
}

void AudioRecorderSession::cancel() {
  const std::optional<QString> path = file_;
  _forgetFile();
  if (recorder_) {
    recorder_->stop();
    recorder_->dispose();
  }
  if (path) QFile::remove(*path);
}

void AudioRecorderSession::cutFragment() {
  if (recording_ && recorder_) recorder_->cutFragment();
}

void AudioRecorderSession::drain() {
  if (recording_ && recorder_) recorder_->drain();
}

QCoro::Task<QByteArray> AudioRecorderSession::chunkBytesFrom(int64_t offset) {
  co_return chunkBytesFromNow(offset);
}

// Reads from offset to the length the file had when opened, and notes the end of the read for
// chunkCount(). With 5000 bytes on disk, offset 4000 returns 1000 bytes and notes 5000; offset
// 5000 returns nothing and also notes 5000.
QByteArray AudioRecorderSession::chunkBytesFromNow(int64_t offset) {
  if (!file_) return QByteArray();
  QFile file(*file_);
  if (!file.open(QIODevice::ReadOnly)) return QByteArray();
  const int64_t length = file.size();
  if (offset >= length) {
    lastChunkEnd_ = length;
    return QByteArray();
  }
  if (offset < 0 || !file.seek(offset)) return QByteArray();
  QByteArray bytes = file.read(length - offset);
  if (file.error() != QFileDevice::NoError) return QByteArray();
  lastChunkEnd_ = offset + bytes.size();
  return bytes;
}

int64_t AudioRecorderSession::chunkCount() {
  // The file may have grown since the read, and a reader continuing from its present size would
  // skip the bytes between.
  if (lastChunkEnd_) return *std::exchange(lastChunkEnd_, std::nullopt);
  if (!file_) return 0;
  QFileInfo info(*file_);
  return info.exists() ? info.size() : 0;
}

QCoro::Task<bool> AudioRecorderSession::silent() {
  if (!recording_ || !recorder_) co_return false;
  const double db = recorder_->amplitudeDb();
  // The smallest nonzero peak, 1 of 32768, is about -90 dB, so only a peak of zero or no samples,
  // reported as -160, falls below the limit. Each reading resets the recorder's peak.
  co_return !std::isnan(db) && db <= kSilentDb;
}

QCoro::Task<std::optional<bool>> AudioRecorderSession::callActive() { co_return std::nullopt; }
