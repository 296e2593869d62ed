/*
 * Joins an AudioInput to an AacMp4Writer and publishes the result as an observable RecordState.
 * Samples from the input are measured for their peak and written only in the record state; input
 * events and user calls move between record and pause. Failures while recording go through
 * endOnFailure(), which finishes the file and sets the stop state. dispose() ends the object's
 * use, as the input is made only in the constructor.
 */
#include "audio/audio_recorder_io_platform.h"

#include <QtCore/QDebug>

#include <cmath>
#include <cstdlib>

PlatformAudioRecorder::PlatformAudioRecorder() : input_(audio_input::make()) {
  input_->onSamples = [this](std::span<const int16_t> samples) { onSamples(samples); };
  input_->onEvent = [this](AudioInput::Event event) { onInputEvent(event); };
}

PlatformAudioRecorder::~PlatformAudioRecorder() { dispose(); }

bool PlatformAudioRecorder::hasPermission() { return input_ && input_->permitted(); }

bool PlatformAudioRecorder::start(const RecordConfig& config, const QString& path) {
  error_.clear();
  captured_ = false;
  if (!input_) {
    error_ = "the recorder was disposed";
    return false;
  }
  // The writer encodes only its own fixed settings, so any other request is refused before the
  // microphone is started.
  if (config.bitRate != AacMp4Writer::kBitRate || config.sampleRate != AacMp4Writer::kSampleRate ||
      config.channels != 1) {
    error_ = "unsupported recording settings";
    return false;
  }
  if (!input_->start(PcmFormat{config.sampleRate, config.channels})) {
    error_ = input_->error();
    return false;
  }
  // The device may not deliver the wanted format, so the writer opens with the one the input
  // reports after starting.
  if (!writer_.open(path, input_->format())) {
    error_ = writer_.error();
    input_->stop();
    return false;
  }
  path_ = path;
  peak_ = -1;
  state_.set(RecordState::record);
  return true;
}

void PlatformAudioRecorder::onSamples(std::span<const int16_t> samples) {
  if (state_.value() != RecordState::record) return;
  // Widened to int because the magnitude of -32768 does not fit in 16 bits.
  for (const int16_t s : samples) peak_ = std::max(peak_, std::abs(int(s)));
  if (!writer_.write(samples)) {
    endOnFailure(writer_.error());
    return;
  }
  if (!samples.empty()) captured_ = true;
}

void PlatformAudioRecorder::onInputEvent(AudioInput::Event event) {
  switch (event) {
    case AudioInput::Event::interrupted:
      if (state_.value() != RecordState::record) return;
      writer_.flushFragment();
      state_.set(RecordState::pause);
      return;
    case AudioInput::Event::resumed:
      if (state_.value() == RecordState::pause) state_.set(RecordState::record);
      return;
    case AudioInput::Event::failed:
      if (state_.value() != RecordState::stop) endOnFailure(input_->error());
      return;
  }
}

void PlatformAudioRecorder::endOnFailure(const QString& error) {
  // Stored before stop(), which keeps an existing error, so the first cause survives a failure
  // while finishing.
  error_ = error;
  qDebug().noquote() << "recorder stopped (" + error + ")";
  stop();
}

void PlatformAudioRecorder::pause() {
  if (state_.value() != RecordState::record) return;
  // Suspended before the cut, so that the fragment ends where the input stopped.
  input_->suspend();
  // Whatever was said up to the pause reaches the file, for the draft.
  if (!writer_.flushFragment()) {
    endOnFailure(writer_.error());
    return;
  }
  state_.set(RecordState::pause);
}

void PlatformAudioRecorder::resume() {
  if (state_.value() != RecordState::pause) return;
  input_->resume();
  state_.set(RecordState::record);
}

void PlatformAudioRecorder::cutFragment() {
  if (state_.value() == RecordState::stop) return;
  if (!writer_.flushFragment()) endOnFailure(writer_.error());
}

// The state is left as it is: a stop would report the recording lost.
void PlatformAudioRecorder::drain() {
  if (state_.value() == RecordState::stop) return;
  // A drained writer refuses samples, and a refused write would end the recording as a failure, so
  // the input stops first.
  if (input_) input_->stop();
  if (!writer_.drain()) error_ = writer_.error();
}

std::optional<QString> PlatformAudioRecorder::stop() {
  // An open writer marks a recording in progress; a second stop() therefore returns none.
  if (!writer_.isOpen()) return std::nullopt;
  if (input_) input_->stop();
  if (!writer_.finish() && error_.isEmpty()) error_ = writer_.error();
  // Listeners hear of the stop only after the file has been finished and closed.
  state_.set(RecordState::stop);
  return path_;
}

void PlatformAudioRecorder::dispose() {
  if (!input_) return;
  // The file is finished while the input still exists. captured_ and error_ outlive the disposal
  // and can still be read.
  if (writer_.isOpen()) stop();
  input_->onSamples = nullptr;
  input_->onEvent = nullptr;
  input_.reset();
}

// Taking the peak resets it to -1. A peak of 16384 is half of full scale, about -6 dB; 0 and -1
// have no usable logarithm and give kSilenceDb.
double PlatformAudioRecorder::amplitudeDb() {
  const int peak = std::exchange(peak_, -1);
  if (peak <= 0) return kSilenceDb;
  return std::max(kSilenceDb, 20.0 * std::log10(peak / 32768.0));
}
