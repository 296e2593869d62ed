#pragma once

#include "audio/audio_recorder_io_encode.h"

#include <QtCore/QString>

#include <functional>
#include <memory>
#include <span>

// Where a recorder's sound comes from: the microphone, or in tests a made-up
// signal. Samples and events arrive on the UI thread.
class AudioInput {
 public:
  enum class Event {
    interrupted,  // the system took the input away for a while
    resumed,      // and gave it back
    failed,       // the input is gone for good
  };

  virtual ~AudioInput() = default;
  // Whether the user lets the application use the microphone.
  virtual bool permitted() = 0;
  // Starts capturing, as close to wanted as the device allows; format() tells what it gives.
  virtual bool start(PcmFormat wanted) = 0;
  virtual PcmFormat format() const = 0;
  virtual void suspend() = 0;
  virtual void resume() = 0;
  virtual void stop() = 0;
  virtual QString error() const = 0;

  std::function<void(std::span<const int16_t>)> onSamples;
  std::function<void(Event)> onEvent;
};

namespace audio_input {
// The input recorders use: the default microphone unless a test installed another.
std::unique_ptr<AudioInput> make();
void setFactory(std::function<std::unique_ptr<AudioInput>()> factory);
void resetFactory();
}  // namespace audio_input
