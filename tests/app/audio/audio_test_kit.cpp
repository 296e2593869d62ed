/*
 * Stands in for the sound hardware, so that tests decide when audio moves and no real device is
 * opened. A fixture installs factories; each device they make belongs to the code that asked for
 * it, while a raw pointer stays in the fixture's list for the test to drive. play() pulls samples
 * from the code under test and feed() pushes them into it, both on the calling thread. Files, by
 * contrast, go through the real encoder and decoder, so levels and durations are measured on true
 * AAC.
 */
#include "audio_test_kit.h"

#include "audio/audio_player_io_decode.h"
#include "audio/audio_recorder_io_encode.h"
#include "audio/audio_tools_io.h"
#include "audio/playback_center.h"
#include "audio/playback_gate.h"
#include "platform/media_store_io.h"

#include <gtest/gtest.h>
#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QThreadPool>

#include <algorithm>
#include <cmath>
#include <numbers>

// Nulls the slot instead of erasing it, so the indexes of later devices don't shift. registry is
// null once the fixture has gone, when there is no list left to touch.
FakeAudioOutput::~FakeAudioOutput() {
  if (registry)
    std::replace(registry->begin(), registry->end(), this, static_cast<FakeAudioOutput*>(nullptr));
}

bool FakeAudioOutput::start(PcmFormat f, Pull pull) {
  // Counted ahead of the refusal, so failed attempts show in starts as well.
  ++starts;
  if (refuse) return false;
  format = f;
  pull_ = std::move(pull);
  playedUs_ = 0;
  running = true;
  suspended = false;
  return true;
}

void FakeAudioOutput::stop() {
  running = false;
  pull_ = nullptr;
}

// In pulls of 10 ms, as a device asks for its buffer to be topped up.
void FakeAudioOutput::play(int64_t ms) {
  const int64_t frames = format.sampleRate / 100;
  std::vector<int16_t> buffer(size_t(frames * format.channels));
  // Checked before each pull, since the callback may stop or suspend the device. A length that
  // isn't a multiple of 10 is rounded up: play(15) makes two pulls.
  for (int64_t done = 0; done < ms && running && !suspended; done += 10) {
    const int got = pull_(buffer);
    framesPulled += got;
    playedUs_ += int64_t(got) * 1000000 / format.sampleRate;
    // A short pull means the source has run out. play() leaves running as it is; stopping is up to
    // the owner.
    if (got < frames) {
      if (onDrained) onDrained();
      return;
    }
  }
}

// Ends when the device is stopped or suspended, so it relies on the owner doing one of these in
// answer to onDrained.
void FakeAudioOutput::playToEnd() {
  while (running && !suspended) play(1000);
}

SyntheticInput::~SyntheticInput() {
  if (registry) std::replace(registry->begin(), registry->end(), this, static_cast<SyntheticInput*>(nullptr));
}

// The format asked for is ignored: samples come in format_, and converting them is left to the
// receiver.
bool SyntheticInput::start(PcmFormat) {
  if (refuseStart) {
    error_ = QStringLiteral("no microphone found");
    return false;
  }
  running = true;
  return true;
}

void SyntheticInput::feed(int64_t ms) {
  const int64_t block = format_.sampleRate / 100;
  for (int64_t done = 0; done < ms; done += 10) {
    // Time passes while the device is stopped or suspended, but frame_ stands still, so the signal
    // goes on afterwards where it left off.
    if (!running || suspended) continue;
    std::vector<int16_t> samples(size_t(block * format_.channels));
    for (int64_t i = 0; i < block; ++i, ++frame_) {
      const int16_t v = signal ? signal(frame_) : 0;
      for (int c = 0; c < format_.channels; ++c) samples[size_t(i * format_.channels + c)] = v;
    }
    if (onSamples) onSamples(samples);
  }
}

void SyntheticInput::interrupt() {
  if (onEvent) onEvent(Event::interrupted);
}

void SyntheticInput::comeBack() {
  if (onEvent) onEvent(Event::resumed);
}

void SyntheticInput::fail(const QString& why) {
  // Both fields are set before the event, so a handler already sees the reason and a stopped
  // device.
  error_ = why;
  running = false;
  if (onEvent) onEvent(Event::failed);
}

namespace audio_test_kit {

SyntheticInput::Signal sine(double hz, double amplitude, int rate) {
  return [=](int64_t frame) {
    // The phase comes from the absolute frame number, so the wave runs on smoothly from block to
    // block.
    return int16_t(std::lround(amplitude * std::sin(2 * std::numbers::pi * hz * double(frame) / rate)));
  };
}

SyntheticInput::Signal silence() {
  return [](int64_t) { return int16_t(0); };
}

// Writes whole blocks of 100 ms, so 250 ms becomes 300. A failed ASSERT leaves this helper but not
// the calling test.
void writeSineFile(const QString& path, int64_t ms) {
  AacMp4Writer writer;
  ASSERT_TRUE(writer.open(path, PcmFormat{44100, 1})) << writer.error().toStdString();
  const auto signal = sine(440, 16000, 44100);
  std::vector<int16_t> block(4410);
  int64_t frame = 0;
  for (int64_t done = 0; done < ms; done += 100) {
    for (auto& s : block) s = signal(frame++);
    ASSERT_TRUE(writer.write(block)) << writer.error().toStdString();
  }
  ASSERT_TRUE(writer.finish()) << writer.error().toStdString();
}

Decoded decodeFile(const QString& path) {
  Decoded result;
  AudioFileDecoder decoder;
  if (!decoder.open(path)) {
    result.error = decoder.error();
    return result;
  }
  result.ok = true;
  result.sampleRate = decoder.format().sampleRate;
  result.channels = decoder.format().channels;
  std::vector<int16_t> buffer(size_t(4096 * result.channels));
  int64_t frames = 0;
  double sum = 0;
  while (const int got = decoder.read(buffer)) {
    for (int i = 0; i < got * result.channels; ++i) sum += double(buffer[size_t(i)]) * buffer[size_t(i)];
    frames += got;
  }
  result.durationMs = frames * 1000 / result.sampleRate;
  // Silence has no logarithm, so rmsDb then keeps its initial value. A sine of peak 16000 has a
  // mean square of 128000000: 81.07 - 90.31 = -9.24 dB.
  if (frames > 0 && sum > 0)
    result.rmsDb = 10 * std::log10(sum / double(frames * result.channels)) - 20 * std::log10(32768.0);
  return result;
}

Decoded decodeBytes(const QByteArray& bytes, const QString& scratchDir) {
  // One fixed name: each call overwrites the file of the call before.
  const QString path = QDir(scratchDir).filePath(QStringLiteral("decode-me.m4a"));
  writeFile(path, bytes);
  return decodeFile(path);
}

QByteArray readFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

std::vector<RefusedAudioFile> refusedAudioFiles() {
  return {
      {"empty", QByteArray(), audio_tools_io::kEmptyAudioFile},
      {"a WAV header without samples", audio_edit::encodeWavMono({}, 16000),
       audio_tools_io::kUndecodableAudioFile},
      {"bytes no decoder reads", QByteArray("not really audio"), audio_tools_io::kUndecodableAudioFile},
  };
}

void writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  ASSERT_EQ(file.write(bytes), bytes.size());
}

void runWorkersUntil(const std::function<bool()>& done, const std::function<void()>& turn) {
  constexpr int kTurns = 4000;  // 20 s on the manual clock: more than any player needs
  for (int i = 0; i < kTurns && !done(); ++i) {
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    turn();
  }
}

}  // namespace audio_test_kit

FakeSoundCard::FakeSoundCard() {
  audio_output::setFactory([this] {
    auto device = std::make_unique<FakeAudioOutput>();
    device->registry = &made;
    made.push_back(device.get());
    return device;
  });
}

FakeSoundCard::~FakeSoundCard() {
  // The factory captures this, so it must go first. Devices that outlive the card then lose their
  // way back to its list.
  audio_output::resetFactory();
  for (FakeAudioOutput* o : made)
    if (o) o->registry = nullptr;
}

FakeAudioOutput* FakeSoundCard::running() const {
  for (FakeAudioOutput* o : made)
    if (o && o->running && !o->suspended) return o;
  return nullptr;
}

namespace {
void resetAudio() {
  PlaybackCenter::reset();
  PlaybackGate::reset();
  SketchPlayback::reset();
  MediaStore::reset();
  audio_output::resetFactory();
  audio_input::resetFactory();
}
}  // namespace

AudioTest::AudioTest() {
  resetAudio();
  audio_output::setFactory([this] {
    auto made = std::make_unique<FakeAudioOutput>();
    made->registry = &outputs;
    outputs.push_back(made.get());
    return made;
  });
  audio_input::setFactory([this] {
    auto made = std::make_unique<SyntheticInput>(inputFormat);
    made->registry = &inputs;
    inputs.push_back(made.get());
    return made;
  });
}

AudioTest::~AudioTest() {
  // Runs while both lists still exist, so a device destroyed by the reset can still null its slot.
  // Whatever survives is detached below.
  resetAudio();
  for (auto* o : outputs) {
    if (o) o->registry = nullptr;
  }
  for (auto* i : inputs) {
    if (i) i->registry = nullptr;
  }
}

// n counts devices in the order they were made, destroyed ones included. An n past the end fails
// the check and then throws from at().
FakeAudioOutput& AudioTest::output(size_t n) {
  EXPECT_LT(n, outputs.size());
  EXPECT_NE(outputs.at(n), nullptr);
  return *outputs.at(n);
}

SyntheticInput& AudioTest::input(size_t n) {
  EXPECT_LT(n, inputs.size());
  EXPECT_NE(inputs.at(n), nullptr);
  return *inputs.at(n);
}
