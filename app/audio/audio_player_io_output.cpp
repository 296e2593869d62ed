/*
 * Plays samples on the default sound device through a QAudioSink in pull mode. The sink reads from
 * a sequential QIODevice, which turns each byte request into whole frames and asks the Pull
 * function for them, taking a short answer as the end. The sink's state changes then become
 * onDrained or onFailed. Callers get their output from a factory that is built on first use and
 * can be replaced.
 */
#include "audio/audio_player_io_output.h"

#include "audio/device_factory.h"

#include <QtCore/QIODevice>
#include <QtMultimedia/QAudioDevice>
#include <QtMultimedia/QAudioFormat>
#include <QtMultimedia/QAudioSink>
#include <QtMultimedia/QMediaDevices>

namespace {

// Hands the sink what the pull gives; ends when the pull falls short.
class PullDevice : public QIODevice {
 public:
  PullDevice(AudioOutput::Pull pull, int channels) : pull_(std::move(pull)), channels_(channels) {}
  bool isSequential() const override { return true; }
  bool atEnd() const override { return ended_; }
  bool ended() const { return ended_; }

 protected:
  // Rounds the request down to whole frames so that no read splits one: with 2 channels a frame is
  // 4 bytes, and 4098 bytes become 1024 frames, or 2048 samples.
  qint64 readData(char* data, qint64 maxSize) override {
    const qint64 frameBytes = qint64(sizeof(int16_t)) * channels_;
    const qint64 frames = maxSize / frameBytes;
    if (ended_ || frames == 0) return 0;
    const int got = pull_(std::span<int16_t>(reinterpret_cast<int16_t*>(data), size_t(frames * channels_)));
    // After a short answer pull_ is not called again; later reads give 0 bytes, so the sink plays
    // out its buffer and goes idle.
    if (got < frames) ended_ = true;
    return got * frameBytes;
  }
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  AudioOutput::Pull pull_;
  int channels_;
  bool ended_ = false;
};

class QtAudioOutput : public AudioOutput {
 public:
  ~QtAudioOutput() override { stop(); }

  bool start(PcmFormat format, Pull pull) override {
    stop();
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull()) return fail("no sound output device");
    QAudioFormat qformat;
    qformat.setSampleRate(format.sampleRate);
    qformat.setChannelCount(format.channels);
    qformat.setSampleFormat(QAudioFormat::Int16);
    if (!device.isFormatSupported(qformat)) return fail("the sound device cannot play this format");
    // The sink keeps a plain pointer to this device, so the device is made first, and stop()
    // destroys it last.
    source_ = std::make_unique<PullDevice>(std::move(pull), format.channels);
    source_->open(QIODevice::ReadOnly);
    sink_ = std::make_unique<QAudioSink>(device, qformat);
    QObject::connect(sink_.get(), &QAudioSink::stateChanged, sink_.get(),
                     [this](QAudio::State state) { onState(state); });
    sink_->start(source_.get());
    if (sink_->error() != QAudio::NoError) return fail("the sound device did not start");
    return true;
  }

  void stop() override {
    if (sink_) {
      // Disconnecting first keeps the state change caused by stopping away from onState.
      sink_->disconnect();
      sink_->stop();
    }
    sink_.reset();
    source_.reset();
  }

  void suspend() override {
    if (sink_) sink_->suspend();
  }
  void resume() override {
    if (sink_) sink_->resume();
  }
  int64_t playedUs() const override { return sink_ ? sink_->processedUSecs() : 0; }
  QString error() const override { return error_; }

 private:
  bool fail(const QString& text) {
    error_ = text;
    stop();
    return false;
  }

  // The sink also goes idle when it merely runs short of data, so idle counts as drained only once
  // the source has ended.
  void onState(QAudio::State state) {
    if (state == QAudio::IdleState && source_ && source_->ended()) {
      if (onDrained) onDrained();
    } else if (state == QAudio::StoppedState && sink_ && sink_->error() != QAudio::NoError) {
      error_ = "the sound device stopped";
      if (onFailed) onFailed(error_);
    }
  }

  std::unique_ptr<PullDevice> source_;
  std::unique_ptr<QAudioSink> sink_;
  QString error_;
};

DeviceFactory<AudioOutput, QtAudioOutput>& factory() {
  static DeviceFactory<AudioOutput, QtAudioOutput> made;
  return made;
}

}  // namespace

namespace audio_output {

std::unique_ptr<AudioOutput> make() { return factory().make(); }

void setFactory(std::function<std::unique_ptr<AudioOutput>()> made) { factory().replace(std::move(made)); }

void resetFactory() { factory().reset(); }

}  // namespace audio_output
