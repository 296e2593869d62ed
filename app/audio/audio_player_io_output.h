#pragma once

#include "audio/audio_recorder_io_encode.h"

#include <QtCore/QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>

// The sound device a player plays through. It pulls interleaved 16-bit samples
// from its source as it needs them; the source gives fewer frames than asked
// only when the audio has ended.
class AudioOutput {
 public:
  using Pull = std::function<int(std::span<int16_t>)>;

  virtual ~AudioOutput() = default;
  // Starts playing from pull. False with error() set when the device cannot play the format.
  virtual bool start(PcmFormat format, Pull pull) = 0;
  // Stops and drops what the device still holds.
  virtual void stop() = 0;
  virtual void suspend() = 0;
  virtual void resume() = 0;
  // Microseconds of audio the device has played since start.
  virtual int64_t playedUs() const = 0;
  virtual QString error() const = 0;

  // The device has played everything its source gave and the source has ended.
  std::function<void()> onDrained;
  // The device failed while playing.
  std::function<void(const QString&)> onFailed;
};

namespace audio_output {
// The output players use: the default sound device unless a test installed another.
std::unique_ptr<AudioOutput> make();
void setFactory(std::function<std::unique_ptr<AudioOutput>()> factory);
void resetFactory();
}  // namespace audio_output
