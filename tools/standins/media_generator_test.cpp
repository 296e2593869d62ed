// The stand-in media models: a sound and a picture that follow their text,
// and speech by espeak-ng answered as the speech model answers, which the
// program's own client turns into a WAV file over loopback.
#include "media_generator.h"

#include <gtest/gtest.h>

#include <QtCore/QEventLoop>
#include <QtCore/QStandardPaths>
#include <QtCore/QTimer>
#include <QtGui/QImage>

#include "ai/gemini.h"
#include "ai_standin.h"
#include "audio/audio_edit.h"
#include "fake_ai_proxy.h"
#include "task_outcome.h"

namespace {

// The event loop runs until the loopback answer came, at most 60 s.
template <typename T>
void awaitReal(const std::shared_ptr<TaskOutcome<T>>& outcome) {
  for (int turn = 0; turn < 3000 && !outcome->done; ++turn) {
    QEventLoop loop;
    QTimer::singleShot(20, &loop, &QEventLoop::quit);
    loop.exec();
  }
}

class StandinMediaTest : public ::testing::Test {
 protected:
  StandinMediaTest() {
    proxy.answer = [this](const FakeRequest& request) { return ai_standin::answer(proxy, request); };
    Gemini::baseAddress() = proxy.base();
    Gemini::accessToken() = []() -> QCoro::Task<std::optional<QString>> { co_return FakeAiProxy::kToken; };
  }
  ~StandinMediaTest() override { Gemini::resetForTests(); }

  FakeAiProxy proxy;
};

TEST_F(StandinMediaTest, ASoundIsAToneOrANoiseThatFollowsItsDescription) {
  const QByteArray bell = media_generator::soundFor(QStringLiteral("a bell ringing"));
  EXPECT_EQ(bell, media_generator::soundFor(QStringLiteral("A bell ringing")))
      << "the same words, the same sound";
  const std::optional<audio_edit::DecodedAudio> tone = audio_edit::parseWav(bell);
  ASSERT_TRUE(tone);
  EXPECT_EQ(tone->rate, 22050);
  EXPECT_EQ(tone->samples.size(), 33075u) << "1.5 s";
  const std::optional<audio_edit::DecodedAudio> rain =
      audio_edit::parseWav(media_generator::soundFor(QStringLiteral("rain on a window")));
  ASSERT_TRUE(rain);
  // A tone crosses zero at twice its pitch; noise far more often.
  const auto crossings = [](const audio_edit::Samples& samples) {
    int n = 0;
    for (size_t i = 1; i < samples.size(); ++i) n += (samples[i - 1] < 0) != (samples[i] < 0);
    return n;
  };
  EXPECT_LT(crossings(tone->samples), 2 * 800 * 1.5 + 50);
  EXPECT_GT(crossings(rain->samples), crossings(tone->samples));
  EXPECT_NE(bell, media_generator::soundFor(QStringLiteral("a dog barking")));

  // Through the program's client: the sound keeps its type.
  const auto made = watch(Gemini::soundEffect(QStringLiteral("a bell ringing")));
  awaitReal(made);
  ASSERT_TRUE(made->succeeded());
  EXPECT_EQ(made->value->mimeType, u"audio/wav");
  EXPECT_EQ(made->value->bytes, bell);
}

TEST_F(StandinMediaTest, APictureShowsThePromptsWordsOnItsOwnColour) {
  const auto made = watch(Gemini::generateImage(QStringLiteral("A picture of apple")));
  awaitReal(made);
  ASSERT_TRUE(made->succeeded());
  EXPECT_EQ(made->value->mimeType, u"image/png");
  const QImage apple = QImage::fromData(made->value->bytes, "PNG");
  ASSERT_FALSE(apple.isNull());
  EXPECT_EQ(apple.size(), QSize(512, 512));
  const QImage pear =
      QImage::fromData(media_generator::pictureFor(QStringLiteral("A picture of pear")), "PNG");
  EXPECT_NE(apple.pixel(100, 100), pear.pixel(100, 100)) << "another prompt, another colour";
  // The words are drawn in dark ink in the middle.
  int dark = 0;
  for (int y = 200; y < 312; ++y)
    for (int x = 60; x < 452; ++x) dark += qGray(apple.pixel(x, y)) < 90;
  EXPECT_GT(dark, 200);
}

TEST_F(StandinMediaTest, SpeechIsSpokenByEspeakInTheVoiceOfTheAccentAsked) {
  EXPECT_EQ(
      media_generator::splitSpeechPrompt(QStringLiteral("Say in a native Spanish (Spain) accent: la vaca")),
      std::pair(QStringLiteral("la vaca"), QStringLiteral("Spanish (Spain)")));
  EXPECT_EQ(media_generator::splitSpeechPrompt(QStringLiteral("-v hello")),
            std::pair(QStringLiteral("-v hello"), QString()));
  if (QStandardPaths::findExecutable(media_generator::kSpeechProgram).isEmpty()) {
    if (qEnvironmentVariableIsSet("CI")) FAIL() << "espeak-ng is missing (tools/debian-packages.txt)";
    GTEST_SKIP() << "espeak-ng is not installed";
  }
  // Text that looks like an option is spoken, not obeyed.
  for (const QString& text : {QStringLiteral("-x hello there"), QStringLiteral("manzana")}) {
    SCOPED_TRACE(text.toStdString());
    const auto spoken = watch(Gemini::speak(text, QStringLiteral("Spanish (Spain)")));
    awaitReal(spoken);
    ASSERT_TRUE(spoken->succeeded());
    const std::optional<audio_edit::DecodedAudio> wav = audio_edit::parseWav(*spoken->value);
    ASSERT_TRUE(wav);
    EXPECT_EQ(wav->rate, 22050) << "espeak-ng's rate, from the reply's MIME type";
    EXPECT_GT(wav->samples.size(), 22050u / 4) << "a quarter second at least";
  }
  EXPECT_EQ(proxy.count(QStringLiteral("/qen-tts:generateContent")), 2);
}

}  // namespace
