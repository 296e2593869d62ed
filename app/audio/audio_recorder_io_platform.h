#pragma once

#include "audio/audio_recorder_io_encode.h"
#include "audio/audio_recorder_io_input.h"
#include "base/observable.h"

#include <QtCore/QString>

#include <memory>
#include <optional>

enum class RecordState { stop, record, pause };

// What the recorder is asked to make. The desktop input applies no gain
// control, echo cancellation or noise suppression, so there is nothing to turn off.
struct RecordConfig {
  int bitRate = AacMp4Writer::kBitRate;
  int sampleRate = AacMp4Writer::kSampleRate;
  int channels = 1;
};

// Records an AudioInput into an AAC file in fragmented MP4. An interruption of
// the input pauses the recording and its end resumes it; an input that fails
// or a file that cannot be written stops it, keeping what was written.
class PlatformAudioRecorder {
 public:
  static constexpr double kSilenceDb = -160.0;

  PlatformAudioRecorder();
  ~PlatformAudioRecorder();
  PlatformAudioRecorder(const PlatformAudioRecorder&) = delete;
  PlatformAudioRecorder& operator=(const PlatformAudioRecorder&) = delete;

  bool hasPermission();
  // False with error() set when the input or the file cannot be started.
  bool start(const RecordConfig& config, const QString& path);
  void pause();
  void resume();
  // Cuts a fragment now, so the file holds what was encoded up to here.
  void cutFragment();
  // Ends the input and brings all the sound taken into the file, which stays open until stop().
  void drain();
  // Finishes the file; its path, or none when nothing was recording.
  std::optional<QString> stop();
  void dispose();
  // Peak level in dBFS of what came in since the last call; kSilenceDb when nothing did.
  double amplitudeDb();
  // Whether any sound reached the file since start; a file of headers alone holds no recording.
  bool captured() const { return captured_; }

  Observable<RecordState>& state() { return state_; }
  QString error() const { return error_; }

 private:
  void onSamples(std::span<const int16_t> samples);
  void onInputEvent(AudioInput::Event event);
  void endOnFailure(const QString& error);

  std::unique_ptr<AudioInput> input_;
  AacMp4Writer writer_;
  QString path_;
  int peak_ = -1;
  bool captured_ = false;  // largest magnitude since the last amplitude reading; -1 when nothing came
  Observable<RecordState> state_{RecordState::stop};
  QString error_;
};
