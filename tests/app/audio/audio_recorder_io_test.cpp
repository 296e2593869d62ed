/*
 * Drives a recording session against a synthetic microphone and judges the result by decoding the
 * bytes it hands back. Building a session makes its input device through the fixture's factory, so
 * a test can reach that device with input() even before start(). feed() then pushes blocks of
 * samples synchronously, the session encodes them into a file, and stop() returns that file's
 * bytes and removes it. Durations and levels are compared with tolerances, because AAC is lossy
 * and works in frames of 1024 samples.
 */
#include "audio/audio_recorder_io.h"

#include "audio_test_kit.h"
#include "base/app_dirs.h"
#include "platform/unsupported_error.h"
#include "task_outcome.h"

#include <gtest/gtest.h>
#include <QCoro/QCoroTask>
#include <QtCore/QDir>
#include <QtCore/QFile>

#include <cmath>

namespace {

using audio_test_kit::decodeBytes;
using audio_test_kit::Decoded;

// A 440 Hz sine with peak 16000 has an RMS level of 20·log10(16000/√2/32768) dBFS.
const double kSineDb = 20 * std::log10(16000 / std::sqrt(2.0) / 32768);

class AudioRecorderTest : public AudioTest {
 protected:
  // The signal may be set after start() because the synthetic device delivers samples in feed()
  // and at no other time. It is made at the device's rate, not the file's, so the tone stays 440
  // Hz through resampling.
  void startSession(AudioRecorderSession& session) {
    QCoro::waitFor(session.start());
    input().signal = audio_test_kit::sine(440, 16000, inputFormat.sampleRate);
  }
  Decoded decode(const QByteArray& bytes) { return decodeBytes(bytes, dirs.root()); }
};

TEST_F(AudioRecorderTest, TheRecordingIsRealAacThatDecodesBackToWhatWasSaid) {
  struct Case {
    const char* name;
    PcmFormat device;
  };
  const Case cases[] = {
      {"the asked format", {44100, 1}},
      {"a stereo 48 kHz microphone, resampled and mixed down", {48000, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Must precede the session: its constructor makes the device, and the factory passes
    // inputFormat on at that moment.
    inputFormat = c.device;
    AudioRecorderSession session;
    startSession(session);
    input().feed(3000);
    const auto bytes = QCoro::waitFor(session.stop());
    ASSERT_TRUE(bytes);
    const Decoded decoded = decode(*bytes);
    ASSERT_TRUE(decoded.ok) << decoded.error.toStdString();
    EXPECT_EQ(decoded.sampleRate, 44100);
    EXPECT_EQ(decoded.channels, 1);
    EXPECT_NEAR(decoded.durationMs, 3000, 50);
    // About -9.2 dBFS. The device writes the same value to both stereo channels, so mixing them
    // down by averaging leaves the level alone.
    EXPECT_NEAR(decoded.rmsDb, kSineDb, 1.0);
    // The next round's input() must again find its device at index 0. The session still alive here
    // later looks for itself in the emptied list and finds nothing to replace.
    inputs.clear();
  }
}

TEST_F(AudioRecorderTest, TheFileLivesInTheCacheDirectoryUntilStopTakesIt) {
  AudioRecorderSession session;
  EXPECT_EQ(session.mime, "audio/mp4");
  startSession(session);
  // The name can be worked out here because it is built from the fixture's clock, which this test
  // doesn't move after start().
  const QString expected =
      QDir(app_dirs::cacheDir()).filePath("qen-rec-" + QString::number(clock.wallMs()) + ".m4a");
  ASSERT_EQ(session.file(), std::optional<QString>(expected));
  EXPECT_EQ(session.started(), clock.wallMs());
  EXPECT_TRUE(QFile::exists(expected));
  input().feed(500);
  ASSERT_TRUE(QCoro::waitFor(session.stop()));
  EXPECT_FALSE(QFile::exists(expected));
  EXPECT_FALSE(session.file());
  EXPECT_FALSE(QCoro::waitFor(session.stop())) << "a second stop has nothing to give";
}

TEST_F(AudioRecorderTest, AMicrophoneThatGaveNothingStopsWithNothingAndNoFile) {
  AudioRecorderSession session;
  startSession(session);
  // Copied before stop(), after which file() has no value.
  const QString path = *session.file();
  EXPECT_FALSE(QCoro::waitFor(session.stop()));
  EXPECT_FALSE(QFile::exists(path));
}

TEST_F(AudioRecorderTest, APrefixReadMidRecordingPlaysUpToItsLastWholeFragment) {
  AudioRecorderSession session;
  startSession(session);
  input().feed(2500);
  const QByteArray prefix = QCoro::waitFor(session.chunkBytesFrom(0));
  EXPECT_EQ(session.chunkCount(), prefix.size());
  const Decoded early = decode(prefix);
  ASSERT_TRUE(early.ok) << early.error.toStdString();
  // A fragment is cut once it holds a second: 44 AAC frames of 1024 samples,
  // 1.02 s. Two are whole by 2.5 s.
  EXPECT_NEAR(early.durationMs, 2 * 1022, 30);
  EXPECT_NEAR(early.rmsDb, kSineDb, 1.0);

  input().feed(2000);
  const QByteArray rest = QCoro::waitFor(session.chunkBytesFrom(prefix.size()));
  EXPECT_FALSE(rest.isEmpty());
  // The draft joins its chunks; the join is the file as it stands.
  const QByteArray joined = prefix + rest;
  EXPECT_EQ(joined, audio_test_kit::readFile(*session.file()));
  const Decoded later = decode(joined);
  ASSERT_TRUE(later.ok);
  // The 4.5 s fed so far make four whole fragments, 4.09 s; a fifth would need 5.11 s.
  EXPECT_NEAR(later.durationMs, 4 * 1022, 30);
}

TEST_F(AudioRecorderTest, AFileTornAtAnyByteStillPlaysWhatItHolds) {
  AudioRecorderSession session;
  startSession(session);
  input().feed(4000);
  const auto whole = QCoro::waitFor(session.stop());
  ASSERT_TRUE(whole);
  int64_t previous = 0;
  // The first cut, at 20 percent, must already hold enough to open. Later cuts hold more of the
  // same bytes, so the playable length may stay level but must not shrink.
  for (int percent = 20; percent <= 100; percent += 10) {
    SCOPED_TRACE(percent);
    const Decoded torn = decode(whole->left(whole->size() * percent / 100));
    ASSERT_TRUE(torn.ok) << torn.error.toStdString();
    EXPECT_GE(torn.durationMs, previous);
    EXPECT_LE(torn.durationMs, 4050);
    previous = torn.durationMs;
  }
  // previous now comes from the uncut file. Three whole fragments would give 3.07 s, so the
  // unfinished fourth must be in it too.
  EXPECT_NEAR(previous, 4000, 50);
}

TEST_F(AudioRecorderTest, ChunkAtTheEndIsEmptyAndCountsTheLengthOnce) {
  AudioRecorderSession session;
  startSession(session);
  input().feed(1500);
  const int64_t length = QFile(*session.file()).size();
  EXPECT_TRUE(QCoro::waitFor(session.chunkBytesFrom(length)).isEmpty());
  EXPECT_EQ(session.chunkCount(), length);
  // Between 1.5 s and 2.5 s the second fragment becomes whole, so the file must have grown.
  input().feed(1000);
  EXPECT_GT(session.chunkCount(), length) << "then the file's current length";
  session.cancel();
  EXPECT_EQ(session.chunkCount(), 0);
  EXPECT_TRUE(QCoro::waitFor(session.chunkBytesFrom(0)).isEmpty());
}

TEST_F(AudioRecorderTest, ASourceThatFailsMidwayIsReportedOnceAndKeepsWhatWasRecorded) {
  AudioRecorderSession session;
  int lost = 0;
  session.lost = [&] { ++lost; };
  startSession(session);
  input().feed(1500);
  input().fail("microphone unplugged");
  EXPECT_EQ(lost, 1);
  // The synthetic device sends its event again, so dropping the repeat is the session's work.
  input().fail("again");
  EXPECT_EQ(lost, 1);
  const auto bytes = QCoro::waitFor(session.stop());
  ASSERT_TRUE(bytes);
  const Decoded decoded = decode(*bytes);
  ASSERT_TRUE(decoded.ok);
  EXPECT_NEAR(decoded.durationMs, 1500, 50) << "the half-made last fragment is kept too";
}

TEST_F(AudioRecorderTest, ASystemInterruptionPausesAndResumesThroughTheCallbacks) {
  AudioRecorderSession session;
  int paused = 0, resumed = 0;
  session.paused = [&] { ++paused; };
  session.resumed = [&] { ++resumed; };
  startSession(session);
  input().feed(1000);
  input().interrupt();
  // interrupt() sends its event on both calls; the second must not reach the callback.
  input().interrupt();
  EXPECT_EQ(paused, 1);
  input().feed(1000);  // not recorded: the recorder is paused
  input().comeBack();
  EXPECT_EQ(resumed, 1);
  input().feed(1000);
  const Decoded decoded = decode(*QCoro::waitFor(session.stop()));
  // 1000 + 1000 ms: the middle second is left out, not filled with silence.
  EXPECT_NEAR(decoded.durationMs, 2000, 50);
}

TEST_F(AudioRecorderTest, TheOwnersPauseHoldsWhenTheSystemGivesTheInputBack) {
  AudioRecorderSession session;
  int callbacks = 0;
  session.paused = [&] { ++callbacks; };
  session.resumed = [&] { ++callbacks; };
  startSession(session);
  input().feed(1000);
  input().interrupt();
  EXPECT_EQ(callbacks, 1);
  session.pause();
  input().comeBack();  // the platform starts recording again; the session pauses it
  // Still the one from interrupt(): neither the owner's own pause nor the return of the input is
  // announced.
  EXPECT_EQ(callbacks, 1);
  input().feed(1000);
  EXPECT_TRUE(input().suspended);
  session.resume();
  input().feed(500);
  const Decoded decoded = decode(*QCoro::waitFor(session.stop()));
  EXPECT_NEAR(decoded.durationMs, 1500, 50);
}

TEST_F(AudioRecorderTest, SilenceIsHeardAsSilence) {
  AudioRecorderSession session;
  EXPECT_FALSE(QCoro::waitFor(session.silent())) << "not recording";
  startSession(session);
  input().feed(200);
  EXPECT_FALSE(QCoro::waitFor(session.silent()));
  // The loud 200 ms already asked about must not colour the next answer.
  input().signal = audio_test_kit::silence();
  input().feed(200);
  EXPECT_TRUE(QCoro::waitFor(session.silent()));
  EXPECT_TRUE(QCoro::waitFor(session.silent())) << "a microphone that gives nothing at all is silent too";
  EXPECT_EQ(QCoro::waitFor(session.callActive()), std::nullopt);
}

TEST_F(AudioRecorderTest, StartFailuresReachTheCaller) {
  {
    AudioRecorderSession session;
    input().permit = false;
    const auto started = watch(session.start());
    // Has to be fatal: rethrowing a null exception_ptr is undefined.
    ASSERT_TRUE(started->failed());
    try {
      std::rethrow_exception(started->error);
    } catch (const UnsupportedError& e) {
      EXPECT_STREQ(e.what(),
                   "Microphone permission needed — allow it in Windows Settings → Privacy & security → "
                   "Microphone → Let desktop apps access your microphone.");
    }
    EXPECT_FALSE(session.file());
  }
  {
    AudioRecorderSession session;
    // Index 1, because the first session's device left a null in its slot when it was destroyed.
    input(1).refuseStart = true;
    const auto started = watch(session.start());
    ASSERT_TRUE(started->failed());
    EXPECT_THROW(std::rethrow_exception(started->error), std::runtime_error);
    EXPECT_FALSE(session.recording());
  }
}

TEST_F(AudioRecorderTest, CancelThrowsTheRecordingAway) {
  AudioRecorderSession session;
  int lost = 0;
  session.lost = [&] { ++lost; };
  startSession(session);
  input().feed(500);
  const QString file = *session.file();
  session.cancel();
  EXPECT_FALSE(QFile::exists(file));
  EXPECT_FALSE(session.recording());
  EXPECT_EQ(lost, 0) << "a cancel is not a loss";
  EXPECT_FALSE(QCoro::waitFor(session.stop()));
}

}  // namespace
