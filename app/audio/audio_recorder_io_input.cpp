/*
 * Captures 16-bit PCM from the system's default microphone through Qt Multimedia and passes it on
 * through the callbacks of AudioInput. A start settles on a format the device accepts; after that,
 * data arriving on the stream goes out through onSamples, and state changes of the source become
 * events. The owner sets both callbacks and reads format() once start has succeeded. A replaceable
 * factory decides which input make() hands out.
 */
#include "audio/audio_recorder_io_input.h"

#include "audio/device_factory.h"

#include <QtCore/QIODevice>
#include <QtMultimedia/QAudioDevice>
#include <QtMultimedia/QAudioFormat>
#include <QtMultimedia/QAudioSource>
#include <QtMultimedia/QMediaDevices>

#include <cstring>
#include <vector>

namespace {

class QtAudioInput : public AudioInput {
 public:
  ~QtAudioInput() override { stop(); }

  // The desktop has no per-application microphone permission to ask for.
  bool permitted() override { return true; }

  bool start(PcmFormat wanted) override {
    stop();
    const QAudioDevice device = QMediaDevices::defaultAudioInput();
    if (device.isNull()) return fail("no microphone found");
    QAudioFormat qformat;
    qformat.setSampleRate(wanted.sampleRate);
    qformat.setChannelCount(wanted.channels);
    qformat.setSampleFormat(QAudioFormat::Int16);
    if (!device.isFormatSupported(qformat)) {
      // The encoder resamples; only the sample type must be ours.
      qformat = device.preferredFormat();
      // The preferred format may use another sample type, and forcing Int16 gives a combination
      // not yet checked, so support is tested again.
      qformat.setSampleFormat(QAudioFormat::Int16);
      if (!device.isFormatSupported(qformat)) return fail("the microphone gives no 16-bit audio");
    }
    // Holds what was really opened, which may be 48000 Hz stereo when 44100 Hz mono was wanted;
    // readAvailable rounds by these channels.
    format_ = PcmFormat{qformat.sampleRate(), qformat.channelCount()};
    source_ = std::make_unique<QAudioSource>(device, qformat);
    QObject::connect(source_.get(), &QAudioSource::stateChanged, source_.get(),
                     [this](QAudio::State state) { onState(state); });
    stream_ = source_->start();
    if (!stream_ || source_->error() != QAudio::NoError) return fail("the microphone did not start");
    QObject::connect(stream_, &QIODevice::readyRead, source_.get(), [this] { readAvailable(); });
    return true;
  }

  PcmFormat format() const override { return format_; }

  void suspend() override {
    // Set before the source is suspended, so that onState can tell this suspension from one made
    // by the system.
    suspendAsked_ = true;
    if (source_) source_->suspend();
  }

  void resume() override {
    suspendAsked_ = false;
    if (source_) source_->resume();
  }

  void stop() override {
    if (source_) {
      // Disconnected first, or the stop below would come back to onState as a state change.
      source_->disconnect();
      source_->stop();
      // Later: stop may come from inside one of the source's own signals.
      source_.release()->deleteLater();
    }
    stream_ = nullptr;
  }

  QString error() const override { return error_; }

 private:
  bool fail(const QString& text) {
    error_ = text;
    stop();
    return false;
  }

  void readAvailable() {
    const QByteArray bytes = stream_->readAll();
    // Rounds down to whole frames: 10 bytes of stereo are 5 samples, of which 4 are passed on.
    const size_t samples = size_t(bytes.size()) / sizeof(int16_t) / format_.channels * format_.channels;
    if (samples == 0 || !onSamples) return;
    std::vector<int16_t> pcm(samples);
    std::memcpy(pcm.data(), bytes.constData(), samples * sizeof(int16_t));
    onSamples(pcm);
  }

  void onState(QAudio::State state) {
    if (state == QAudio::StoppedState && source_ && source_->error() != QAudio::NoError) {
      error_ = "the microphone stopped";
      if (onEvent) onEvent(Event::failed);
    } else if (state == QAudio::SuspendedState && !suspendAsked_) {
      // Remembered so that the next ActiveState is reported as resumed; the one that follows an
      // ordinary start raises no event.
      interrupted_ = true;
      if (onEvent) onEvent(Event::interrupted);
    } else if (state == QAudio::ActiveState && interrupted_) {
      interrupted_ = false;
      if (onEvent) onEvent(Event::resumed);
    }
  }

  std::unique_ptr<QAudioSource> source_;
  QIODevice* stream_ = nullptr;
  PcmFormat format_;
  bool suspendAsked_ = false;
  bool interrupted_ = false;
  QString error_;
};

DeviceFactory<AudioInput, QtAudioInput>& inputFactory() {
  static DeviceFactory<AudioInput, QtAudioInput> made;
  return made;
}

}  // namespace

namespace audio_input {

std::unique_ptr<AudioInput> make() { return inputFactory().make(); }

void setFactory(std::function<std::unique_ptr<AudioInput>()> made) {
  inputFactory().replace(std::move(made));
}

void resetFactory() { inputFactory().reset(); }

}  // namespace audio_input
