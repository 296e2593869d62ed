#pragma once
// Sound without a sound card: an output that a test plays by hand, a made-up
// microphone, AAC files made on the spot and decoded back, and a fixture that
// installs them around each test.
#include "audio/audio_player_io_output.h"
#include "audio/audio_recorder_io_input.h"
#include "service_test.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <functional>
#include <vector>

class FakeAudioOutput : public AudioOutput {
 public:
  ~FakeAudioOutput() override;
  bool start(PcmFormat format, Pull pull) override;
  void stop() override;
  void suspend() override { suspended = true; }
  void resume() override { suspended = false; }
  int64_t playedUs() const override { return playedUs_; }
  QString error() const override { return refuse ? QStringLiteral("no sound card") : QString(); }

  // Lets the device play ms of audio from its source; at the end of the source it reports drained.
  void play(int64_t ms);
  // Plays until the source ends.
  void playToEnd();

  std::vector<FakeAudioOutput*>* registry = nullptr;  // forgets this output when it goes
  PcmFormat format;
  bool running = false;
  bool suspended = false;
  bool refuse = false;
  int starts = 0;
  int64_t framesPulled = 0;

 private:
  Pull pull_;
  int64_t playedUs_ = 0;
};

// A microphone that gives a signal of the test's choosing, in blocks of 10 ms as a device would.
class SyntheticInput : public AudioInput {
 public:
  using Signal = std::function<int16_t(int64_t frame)>;

  explicit SyntheticInput(PcmFormat format) : format_(format) {}
  ~SyntheticInput() override;
  bool permitted() override { return permit; }
  bool start(PcmFormat) override;
  PcmFormat format() const override { return format_; }
  void suspend() override { suspended = true; }
  void resume() override { suspended = false; }
  void stop() override { running = false; }
  QString error() const override { return error_; }

  // Delivers ms of the signal; nothing while suspended or stopped, as a real device.
  void feed(int64_t ms);
  void interrupt();
  void comeBack();
  void fail(const QString& why);

  std::vector<SyntheticInput*>* registry = nullptr;
  Signal signal;
  bool permit = true;
  bool running = false;
  bool suspended = false;
  bool refuseStart = false;

 private:
  PcmFormat format_;
  int64_t frame_ = 0;
  QString error_;
};

namespace audio_test_kit {

// A sine of the given frequency and peak amplitude at rate.
SyntheticInput::Signal sine(double hz, double amplitude, int rate);
SyntheticInput::Signal silence();

// Writes ms of a 440 Hz sine, peak 16000, as AAC in MP4 to path.
void writeSineFile(const QString& path, int64_t ms);

struct Decoded {
  bool ok = false;
  QString error;
  int64_t durationMs = 0;  // of the samples decoded
  int sampleRate = 0;
  int channels = 0;
  double rmsDb = -160.0;  // level of the decoded samples in dBFS
};
Decoded decodeFile(const QString& path);
Decoded decodeBytes(const QByteArray& bytes, const QString& scratchDir);

QByteArray readFile(const QString& path);

// Players read their files on workers of the global thread pool. Each turn waits for the workers to end,
// delivers their results and runs `turn`, until done() holds or a bounded number of turns has passed.
void runWorkersUntil(const std::function<bool()>& done, const std::function<void()>& turn);
void writeFile(const QString& path, const QByteArray& bytes);

// Chosen audio files without audio, each with the notice that refuses to attach it.
struct RefusedAudioFile {
  const char* why;
  QByteArray bytes;
  QString notice;
};
std::vector<RefusedAudioFile> refusedAudioFiles();

}  // namespace audio_test_kit

// Makes every player's sound device a FakeAudioOutput, listed in made, while it lives; for fixtures that
// are not an AudioTest.
class FakeSoundCard {
 public:
  FakeSoundCard();
  ~FakeSoundCard();
  FakeSoundCard(const FakeSoundCard&) = delete;
  FakeSoundCard& operator=(const FakeSoundCard&) = delete;

  // The first device that is playing, or none.
  FakeAudioOutput* running() const;

  std::vector<FakeAudioOutput*> made;  // an entry is none once its device is gone
};

// Temporary directories and the manual clock, plus a fake sound card and
// microphone; the gate, the playback position and the media store start empty.
class AudioTest : public ServiceTest {
 protected:
  AudioTest();
  ~AudioTest() override;

  // The output the n-th player made (0 is the first).
  FakeAudioOutput& output(size_t n = 0);
  SyntheticInput& input(size_t n = 0);

  PcmFormat inputFormat{44100, 1};
  std::vector<FakeAudioOutput*> outputs;
  std::vector<SyntheticInput*> inputs;
};
