// File types by extension and MIME type, the length of audio bytes, and
// picking a file, with the open dialog replaced.
#include "audio/audio_tools_io.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QThreadPool>
#include <cmath>

#include "audio_test_kit.h"
#include "base/app_dirs.h"

namespace {

using namespace audio_tools_io;

class AudioToolsTest : public AudioTest {
 protected:
  // The choosers installed below capture test locals by reference, so the real one is put back as
  // each test ends; one left in place would outlive what it refers to.
  ~AudioToolsTest() override { resetFileChooser(); }
  // Lists leftovers by name. The pattern has to match the names the probe gives its temporary
  // files, or the check for an empty list would pass without proving anything.
  QStringList probeFiles() const {
    return QDir(app_dirs::cacheDir()).entryList({QStringLiteral("qen-probe-*")}, QDir::Files);
  }
};

TEST(AudioToolsNames, ExtensionsAndMimeTypes) {
  // No extension, an empty one and an unknown one such as docx all give no type, which leaves the
  // choice of a fallback to the caller.
  const std::pair<std::optional<QString>, std::optional<QString>> byExtension[] = {
      {QStringLiteral("JPG"), QStringLiteral("image/jpeg")},  // compared in lower case
      {QStringLiteral("jpeg"), QStringLiteral("image/jpeg")},
      {QStringLiteral("m4a"), QStringLiteral("audio/mp4")},
      {QStringLiteral("Mp3"), QStringLiteral("audio/mpeg")},
      {QStringLiteral("pdf"), QStringLiteral("application/pdf")},
      {QStringLiteral("heif"), QStringLiteral("image/heif")},
      {QStringLiteral("txt"), QStringLiteral("text/plain")},
      {QStringLiteral("docx"), std::nullopt},
      {QString(), std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const auto& [ext, mime] : byExtension)
    EXPECT_EQ(_mimeForExtension(ext), mime) << ext.value_or("none").toStdString();

  // Unlike the lookup above, this one gives an extension even for an empty type, namely webm. Case
  // and parameters don't count: "audio/ogg; codecs=opus" is ogg. MP4 video and bare AAC both
  // become m4a.
  const std::pair<const char*, const char*> byMime[] = {
      {"audio/x-m4a", "m4a"}, {"audio/webm", "webm"}, {"", "webm"},         {"audio/mpeg", "mp3"},
      {"video/mp4", "m4a"},   {"AUDIO/WAV", "wav"},   {"audio/aac", "m4a"}, {"audio/ogg; codecs=opus", "ogg"},
  };
  for (const auto& [mime, ext] : byMime) EXPECT_EQ(audioExtension(QString::fromLatin1(mime)), ext) << mime;
}

TEST(AudioToolsDecoding, WavFilesDecodeToMonoAtMostAtTheRateAskedAndNothingElseDoes) {
  // One second at 44100 Hz. The rate passed to the decoder is a ceiling, so this file is brought
  // down to 16000, while the 8000 Hz file below keeps its rate and its 8000 samples.
  const QByteArray fast = audio_edit::encodeWavMono(audio_edit::Samples(44100, 100), 44100);
  const auto lowered = decodeAudioMono(fast, 16000);
  ASSERT_TRUE(lowered);
  EXPECT_EQ(lowered->rate, 16000);
  const auto slow = decodeAudioMono(audio_edit::encodeWavMono(audio_edit::Samples(8000, 100), 8000));
  ASSERT_TRUE(slow);
  EXPECT_EQ(slow->rate, 8000);
  EXPECT_EQ(slow->samples.size(), 8000u);
  // The space after \x04 ends the hex escape; without it the "a" that follows would be read as
  // another hex digit.
  EXPECT_FALSE(decodeAudioMono(QByteArray("ID3\x04 an mp3 file")));

  // Written again as WAV: 40 ms is too short, 60 ms is kept at 16 kHz.
  EXPECT_FALSE(trimAudio(audio_edit::encodeWavMono(audio_edit::Samples(640, 100), 16000)));
  // 2646 samples at 44100 Hz are 0.06 s, which at 16000 Hz makes the 960 samples expected below.
  // The 640 samples refused above are 640 / 16000 = 0.04 s.
  const auto kept = trimAudio(audio_edit::encodeWavMono(audio_edit::Samples(2646, 100), 44100));
  ASSERT_TRUE(kept);
  EXPECT_DOUBLE_EQ(kept->seconds, 0.06);
  const auto reread = audio_edit::parseWav(kept->bytes);
  ASSERT_TRUE(reread);
  EXPECT_EQ(reread->rate, 16000);
  EXPECT_EQ(reread->samples.size(), 960u);
  EXPECT_FALSE(trimAudio(QByteArray("not audio")));
}

// The recorder's own files are AAC in MP4: the editor reads them through FFmpeg.
TEST_F(AudioToolsTest, RecordedAacDecodesToMonoAtTheRateAskedAndGarbageDoesNot) {
  const QString path = QDir(app_dirs::cacheDir()).filePath(QStringLiteral("tone.m4a"));
  audio_test_kit::writeSineFile(path, 2000);
  const QByteArray aac = audio_test_kit::readFile(path);
  EXPECT_FALSE(decodeAudioMono(aac)) << "WAV only";
  const auto lowered = decodeAnyAudioMono(aac, 16000);
  ASSERT_TRUE(lowered);
  EXPECT_EQ(lowered->rate, 16000);
  // AAC is coded in whole frames with padding, so the decoded length is only near the two seconds
  // written.
  EXPECT_NEAR(double(lowered->samples.size()) / 16000, 2.0, 0.1);
  // Root mean square of the samples. A sine with peak 16000 has about 16000 / √2 ≈ 11300, so 5000
  // leaves room for coding loss and still fails on silence.
  double energy = 0;
  for (const int16_t sample : lowered->samples) energy += double(sample) * sample;
  EXPECT_GT(std::sqrt(energy / double(lowered->samples.size())), 5000) << "the tone, not silence";
  // A rate of 0 sets no ceiling: the samples come at the file's own rate.
  const auto own = decodeAnyAudioMono(aac, 0);
  ASSERT_TRUE(own);
  EXPECT_EQ(own->rate, 44100);

  // WAV bytes go through the same call and are not raised to the rate asked: 8000 Hz stays 8000
  // Hz.
  const auto wav = decodeAnyAudioMono(audio_edit::encodeWavMono(audio_edit::Samples(8000, 100), 8000), 16000);
  ASSERT_TRUE(wav);
  EXPECT_EQ(wav->rate, 8000);
  EXPECT_EQ(wav->samples.size(), 8000u);
  EXPECT_FALSE(decodeAnyAudioMono(QByteArray("ID3\x04 not really audio"), 16000));
  EXPECT_FALSE(decodeAnyAudioMono(aac.left(aac.size() / 40), 16000)) << "a header without audio";
}

TEST_F(AudioToolsTest, AProbeGivesTheLengthOrZeroAndLeavesNoFileBehind) {
  const QString path = QDir(dirs.root()).filePath(QStringLiteral("sine.m4a"));
  audio_test_kit::writeSineFile(path, 2500);
  const QByteArray aac = audio_test_kit::readFile(path);
  struct Case {
    const char* why;
    QByteArray bytes;
    double seconds;
  };
  // Bytes that cannot be decoded count as length 0 and not as a failure, so the task has to
  // succeed in all three cases.
  const Case cases[] = {
      {"a real AAC file", aac, 2.5},
      {"bytes that are no audio", QByteArray("not audio at all"), 0},
      {"nothing", QByteArray(), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // The task is watched and not settled, because it needs both worker threads and clock steps,
    // which the loop below supplies. The loop is bounded at 500 steps of 20 ms, ten seconds on the
    // manual clock, so a stuck probe fails the test instead of hanging it.
    auto outcome = watch(probeAudioDuration(c.bytes, QStringLiteral("audio/mp4")));
    // The decoder opens the file on a worker; its poll waits on the clock.
    for (int step = 0; step < 500 && !outcome->done; ++step) {
      // The order matters: the worker ends first, then a turn lets its result arrive, and the
      // clock moves to the next poll only if the task is still waiting.
      QThreadPool::globalInstance()->waitForDone();
      settleTurn();
      if (!outcome->done) clock.advance(20);
    }
    ASSERT_TRUE(outcome->succeeded());
    EXPECT_NEAR(*outcome->value, c.seconds, 0.05);
    // Checked after the failing inputs too, since the temporary file must go on those paths as
    // well.
    EXPECT_TRUE(probeFiles().isEmpty());
  }
}

TEST_F(AudioToolsTest, AChosenFileWithoutAudioIsRefusedWithItsNotice) {
  const QString path = QDir(dirs.root()).filePath(QStringLiteral("tone.m4a"));
  audio_test_kit::writeSineFile(path, 1000);
  const QByteArray aac = audio_test_kit::readFile(path);
  // No refusal means the file may be attached. The empty notice is for zero bytes; a WAV header
  // without samples has bytes but nothing to play, so it gets the undecodable one.
  const struct {
    const char* why;
    QByteArray bytes;
    std::optional<QString> refusal;
  } cases[] = {
      {"recorded AAC", aac, std::nullopt},
      {"a WAV file", audio_edit::encodeWavMono(audio_edit::Samples(800, 100), 8000), std::nullopt},
      {"nothing", QByteArray(), kEmptyAudioFile},
      {"a WAV header without samples", audio_edit::encodeWavMono({}, 8000), kUndecodableAudioFile},
      {"an MP4 header cut off before its audio", aac.left(aac.size() / 40), kUndecodableAudioFile},
      {"bytes that are no audio", QByteArray("ID3\x04 not really audio"), kUndecodableAudioFile},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    // The plain check and the notice must agree: a file decodes exactly when it has no refusal.
    EXPECT_EQ(decodesAsAudio(c.bytes), !c.refusal);
    auto outcome = watch(audioFileRefusal(c.bytes));
    // The clock stands still here, unlike in the probe test, so the answer may depend on workers
    // and turns but not on a timer.
    for (int step = 0; step < 100 && !outcome->done; ++step) {
      QThreadPool::globalInstance()->waitForDone();
      settleTurn();
    }
    ASSERT_TRUE(outcome->succeeded());
    EXPECT_EQ(*outcome->value, c.refusal);
  }
}

TEST_F(AudioToolsTest, APickedFileComesWithItsBytesTypeAndName) {
  struct Case {
    const char* why;
    QString name;
    QString pattern;
    QString fallback;
    QString mime;
  };
  // The extension decides the type and the fallback fills in when there is none: memo.m4a is
  // audio/mp4 although its fallback says audio/mpeg.
  const Case cases[] = {
      {"known extension in capitals", QStringLiteral("Photo.JPG"), QStringLiteral("image/*"),
       QStringLiteral("image/jpeg"), QStringLiteral("image/jpeg")},
      {"no extension takes the fallback", QStringLiteral("README"), QStringLiteral("*/*"),
       QStringLiteral("application/octet-stream"), QStringLiteral("application/octet-stream")},
      {"an audio file", QStringLiteral("memo.m4a"), QStringLiteral("audio/*"), QStringLiteral("audio/mpeg"),
       QStringLiteral("audio/mp4")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const QString path = QDir(dirs.root()).filePath(c.name);
    audio_test_kit::writeFile(path, QByteArray("bytes of ") + c.name.toUtf8());
    QString asked;
    setFileChooser([&](const QString& pattern) {
      asked = pattern;
      return std::optional<QString>(path);
    });
    auto outcome = settle(pickDeviceFile(c.pattern, c.fallback));
    ASSERT_TRUE(outcome->succeeded());
    // Two layers: the outer value is the task's result, the inner one is empty when the user
    // cancelled.
    ASSERT_TRUE(*outcome->value);
    const DeviceFile& file = **outcome->value;
    EXPECT_EQ(asked, c.pattern);
    EXPECT_EQ(file.name, c.name);
    EXPECT_EQ(file.mime, c.mime);
    EXPECT_EQ(file.bytes, QByteArray("bytes of ") + c.name.toUtf8());
  }

  // Cancelling is a success without a file, to be told apart from the read failure below, where
  // the path was chosen but nothing was ever written there.
  setFileChooser([](const QString&) { return std::nullopt; });
  auto cancelled = settle(pickAudioFromDevice());
  ASSERT_TRUE(cancelled->succeeded());
  EXPECT_FALSE(*cancelled->value);

  setFileChooser([&](const QString&) { return std::optional<QString>(dirs.root() + "/gone.wav"); });
  EXPECT_FALSE(settle(pickAudioFromDevice())->succeeded()) << "a file that cannot be read reaches the caller";
}

}  // namespace
