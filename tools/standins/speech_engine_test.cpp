// The stand-in speech engine: PocketSphinx's output read into the proxy's
// word entries, and the route on audio it can and cannot decode.
#include "speech_engine.h"

#include <gtest/gtest.h>

#include <QtCore/QStandardPaths>
#include <cmath>

#include "audio/audio_edit.h"
#include "base/stored_json.h"

namespace {

// One sample line for each case of the parser: the untimed transcript, the markers opening with
// "<" and "[", plain words, and a numbered pronunciation.
TEST(StandinSpeechEngineTest, ReadsTimedWordsAndLeavesOutMarkers) {
  const QString output = QStringLiteral(
      "well it is a test\n<s> 0.000 0.290 0.999600\nwell 0.300 0.650 0.999800\n<sil> 0.660 1.080 0.999800\n"
      "it 1.090 1.200 0.033055\n[NOISE] 1.200 1.250 0.5\non(2) 1.680 1.780 0.193053\n</s> 2.010 3.090 "
      "1.000000\n");
  // Compares the exact text, so key order and spacing count too. "well" at 0.300 to 0.650 becomes
  // 300 and 650.
  EXPECT_EQ(
      speech_engine::wordsReply(output),
      R"({"words":[[300,650,0," well"],[1090,1200,0," it"],[1680,1780,0," on"]],"engine":"pocketsphinx"})");
}

TEST(StandinSpeechEngineTest, AnswersWordsForAudioItDecodesAndRefusesOtherBytes) {
  FakeRequest garbage;
  garbage.body = "not audio at all";
  // Sent before the check for the program, because the expected answer depends on it: 409 without
  // the engine, 400 with it.
  const FakeResponse refused = speech_engine::transcribe(garbage);
  if (QStandardPaths::findExecutable(speech_engine::kProgram).isEmpty()) {
    EXPECT_EQ(refused.status, 409);
    EXPECT_TRUE(refused.body.contains("engine_unavailable"));
    GTEST_SKIP() << "PocketSphinx is not installed";
  }
  EXPECT_EQ(refused.status, 400);

  // Two seconds of a tone at 8 kHz, raised to the engine's 16 kHz.
  audio_edit::Samples samples(16000);
  // 16000 samples at 8000 a second make the two seconds. The rate is below the engine's, so this
  // takes the interpolating path.
  for (size_t i = 0; i < samples.size(); ++i)
    samples[i] = int16_t(5000 * std::sin(2 * M_PI * 300 * double(i) / 8000));
  FakeRequest request;
  request.body = audio_edit::encodeWavMono(samples, 8000);
  const FakeResponse reply = speech_engine::transcribe(request);
  ASSERT_EQ(reply.status, 200) << reply.body.constData();
  const std::optional<stored_json::Value> body = stored_json::parse(QString::fromUtf8(reply.body));
  ASSERT_TRUE(body);
  // Only the array's presence is checked, as a plain tone holds no speech and what the engine
  // hears in it is not fixed.
  ASSERT_TRUE(body->member(u"words") && body->member(u"words")->asArray());
  EXPECT_EQ(stored_json::stringOr(body->member(u"engine")), u"pocketsphinx");
}

}  // namespace
