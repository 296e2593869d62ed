// The transcription routes on generated recordings against the fake proxy:
// whole files, parts with overlap, the voice check before any request.
#include "ai/transcription_routes.h"

#include <gtest/gtest.h>

#include "ai/transcript_store.h"
#include "ai_test_kit.h"
#include "platform/media_store_io.h"
#include "speech_fixture.h"

namespace {

using namespace speech_fixture;

// Each test sets the proxy's answers, runs one route to its outcome, then checks the result
// together with the requests the proxy recorded. The number and order of requests matter as much
// as the transcript, because they show what was skipped, cut or retried.
class TranscriptionRouteTest : public AiClientTest {
 protected:
  // The check returns normally whenever a route calls it, so these tests do not take the cancelled
  // path.
  static transcription_routes::CancelCheck never() {
    return [] {};
  }
  static FakeResponse words(const QString& json) { return FakeAiProxy::json(200, json); }
  // A failed read gives nullopt as well, so a comparison with expected bytes fails cleanly instead
  // of reading a value that is not there.
  std::optional<QByteArray> stored(const SketchRecording& recording) {
    const auto outcome = settle(MediaStore::get(recording.transcriptId()));
    return outcome->succeeded() ? *outcome->value : std::nullopt;
  }
};

TEST_F(TranscriptionRouteTest, SixMinutesWithThreeHundredMsOfVoiceStoreTheNoSpeechMarkerWithoutARequest) {
  const QByteArray wav =
      audio_edit::encodeWavMono(bursts(360, [](double t) { return t >= 100 && t < 100.3; }), kRate);
  const SketchRecording recording = recordingOf(360'000);
  // The 0 is the number of speakers, and it means unknown: no speaker hint is made for it.
  const auto outcome = run(transcription_routes::_geminiTranscribe(recording, wav, 0, never(), {}));
  ASSERT_TRUE(outcome->succeeded()) << errorText(outcome->error);
  EXPECT_TRUE(outcome->value->silent);
  EXPECT_FALSE(outcome->value->transcript);
  EXPECT_TRUE(proxy.requests().isEmpty());
  // The route itself stores the marker under the recording's transcript id, even though the
  // outcome carries no transcript.
  EXPECT_EQ(stored(recording), Transcript::kNoSpeech.toUtf8());
}

TEST_F(TranscriptionRouteTest, TwentyMinutesGoInPartsOfAboutSixMinutesThatOverlapByTwentySeconds) {
  const audio_edit::Samples samples = bursts(1200, talking);
  const QByteArray wav = audio_edit::encodeWavMono(samples, kRate);
  const std::vector<int64_t> points = audio_edit::quietSplitPoints(samples, kRate, 360);
  // The points include both ends, so five points mean four parts: cuts near 360, 720 and 1080 s,
  // and a shorter rest up to 1200 s.
  ASSERT_EQ(points.size(), 5u);
  int part = 0;
  // The counter moves when a part is really answered, not when a request arrives. The overload
  // reply below leaves it alone, so the retry still gets the text of part 3.
  proxy.answer = [&part](const FakeRequest&) {
    ++part;
    // Times count from the start of the part. From the second part on, the line at 5 s lies in the
    // repeated 20 s and the one at 30 s in new audio, so each "Part n." must survive the join.
    return FakeAiProxy::candidate(aiReply(
        {{5, 7, QStringLiteral("Again %1.").arg(part)}, {30, 32, QStringLiteral("Part %1.").arg(part)}}));
  };
  // The third part's first answer is late and the service is overloaded: the one retry takes it.
  FakeResponse busy = FakeAiProxy::modelError(503, QStringLiteral("The model is overloaded."));
  busy.delayMs = 40'000;
  bool failedOnce = false;
  // This has to be a copy taken before the next assignment: the new handler calls it, and calling
  // proxy.answer there would call itself without end.
  const auto answer = proxy.answer;
  proxy.answer = [&](const FakeRequest& request) {
    // Two parts answered means that this request is for the third. The flag is needed because the
    // counter stays at 2 after the refusal, and without it the retry would be refused too.
    if (part == 2 && !failedOnce) {
      failedOnce = true;
      return busy;
    }
    return answer(request);
  };
  const SketchRecording recording = recordingOf(1'200'000);
  const auto outcome = run(transcription_routes::_geminiTranscribe(recording, wav, 2, never(), {}));
  ASSERT_TRUE(outcome->succeeded()) << errorText(outcome->error);
  ASSERT_TRUE(outcome->value->transcript);
  EXPECT_FALSE(outcome->value->silent);

  ASSERT_EQ(proxy.requests().size(), 5);  // four parts, one of them twice
  QList<FakeRequest> sent = proxy.requests();
  // The requests are part 1, part 2, part 3 refused, part 3 again, part 4. With the refused one
  // taken out of this copy, index i is part i + 1.
  sent.removeAt(2);
  for (int i = 0; i < 4; ++i) {
    const auto audio = sentAudio(sent[i].body);
    ASSERT_TRUE(audio) << i;
    // A later part starts 20 s before its cut, so a cut at 360 s gives a part from 340 s. The
    // first part has nothing before it to repeat.
    const int64_t from = i == 0 ? 0 : points[size_t(i)] - 20 * kRate;
    EXPECT_EQ(int64_t(audio->samples.size()), points[size_t(i) + 1] - from) << i;
    const QString prompt = sentPrompt(sent[i].body);
    EXPECT_TRUE(
        prompt.contains(u"Exactly 2 people speak in this recording: use only the speaker numbers 1 to 2."))
        << i;
    // The first part is sent without any context text, so the phrase must be missing at index 0
    // and present, with a number counted from 1, in the others.
    EXPECT_EQ(prompt.contains(QStringLiteral("This is part %1 of 4 of a longer recording").arg(i + 1)), i > 0)
        << i;
    // Later prompts describe the voices already numbered, so that a speaker number keeps its
    // meaning across the cuts.
    if (i > 0) {
      EXPECT_TRUE(prompt.contains(u"- Speaker 1: low voice")) << i;
    }
  }
  // Each cut at the quietest place within 10 s of 6 minutes after the one before.
  for (size_t i = 1; i < 4; ++i) EXPECT_NEAR(double(points[i] - points[i - 1]) / kRate, 360.0, 10.05) << i;
  QStringList texts;
  // Starting below zero lets a first segment at 0 ms pass the strict comparison.
  qint64 last = -1;
  for (const TranscriptSegment& segment : outcome->value->transcript->segments) {
    texts.append(segment.text);
    // Each answer has a line at 30 s of its own part. Without the shift to recording time these
    // would all start at 30,000 ms, and the strict order would fail.
    EXPECT_GT(segment.start, last);
    last = segment.start;
  }
  for (int i = 1; i <= 4; ++i) EXPECT_TRUE(texts.contains(QStringLiteral("Part %1.").arg(i))) << i;
  EXPECT_TRUE(outcome->value->transcript->aligned);
}

TEST_F(TranscriptionRouteTest, APartThatFailsTwiceFailsTheWholeRoute) {
  const QByteArray wav = audio_edit::encodeWavMono(bursts(1200, talking), kRate);
  proxy.answer = [this](const FakeRequest& request) {
    // The list already holds the request being answered. The first request therefore succeeds, and
    // the second and third, which are both tries at part 2, fail.
    if (proxy.requests().size() >= 2) return FakeAiProxy::modelError(400, QStringLiteral("bad audio"));
    Q_UNUSED(request);
    return FakeAiProxy::candidate(aiReply({{30, 32, QStringLiteral("Part.")}}));
  };
  const auto outcome =
      run(transcription_routes::_geminiTranscribe(recordingOf(1'200'000), wav, 0, never(), {}));
  EXPECT_EQ(failureOf(outcome).message, u"bad audio");
  // One request for part 1 and two for part 2: the route gives up there and does not send parts 3
  // and 4, nor return the text it already has.
  EXPECT_EQ(proxy.requests().size(), 3);
}

TEST_F(TranscriptionRouteTest, ASilentPartIsSkippedAndTheNextIsTakenAsTheFirst) {
  // Nobody speaks in the first 7 minutes.
  const QByteArray wav =
      audio_edit::encodeWavMono(bursts(1200, [](double t) { return t > 420 && talking(t); }), kRate);
  proxy.answer = [](const FakeRequest&) {
    return FakeAiProxy::candidate(aiReply({{30, 32, QStringLiteral("Hi.")}}));
  };
  const auto outcome =
      run(transcription_routes::_geminiTranscribe(recordingOf(1'200'000), wav, 0, never(), {}));
  ASSERT_TRUE(outcome->succeeded()) << errorText(outcome->error);
  // Four parts but three requests: the first part ends near 360 s, before the voice begins at 420
  // s, and fails the voice check.
  ASSERT_EQ(proxy.requests().size(), 3);
  // The first request is part 2. No lines or voices come before it, so it gets no part context.
  EXPECT_FALSE(sentPrompt(proxy.requests()[0].body).contains(u"This is part"));
  // The number still counts the skipped part, so the second request is part 3 and not part 2.
  EXPECT_TRUE(sentPrompt(proxy.requests()[1].body).contains(u"This is part 3 of 4"));
}

TEST_F(TranscriptionRouteTest, UndecodableLongAudioIsSentWholeAndNeitherAlignedNorFiltered) {
  proxy.queue(FakeAiProxy::candidate(aiReply({{1, 2, QStringLiteral("Hello there.")}})));
  // Seven minutes would normally be cut, but these bytes cannot be decoded, so there are no
  // samples to split, to check for voice or to align with.
  const auto outcome = run(transcription_routes::_geminiTranscribe(
      recordingOf(420'000, QStringLiteral("audio/mp4")), QByteArray(4000, 'm'), 1, never(), {}));
  ASSERT_TRUE(outcome->succeeded()) << errorText(outcome->error);
  ASSERT_TRUE(outcome->value->transcript);
  // The reply's 1 s is only converted to milliseconds, as no alignment moves it.
  EXPECT_EQ(outcome->value->transcript->segments[0].start, 1000);
  EXPECT_FALSE(outcome->value->transcript->aligned);
  ASSERT_EQ(proxy.requests().size(), 1);
  // The bytes go out under the recording's own type, not encoded again as WAV.
  EXPECT_TRUE(proxy.requests()[0].body.contains(R"({"inline_data":{"mime_type":"audio/mp4")"));
  EXPECT_TRUE(sentPrompt(proxy.requests()[0].body)
                  .endsWith(u"Only ONE person speaks in this recording: label every line Speaker 1."));
}

TEST_F(TranscriptionRouteTest, EngineGetsWholeFilesAndReadsItsWords) {
  // A word is start, end, speaker and text, with times in milliseconds. The speaker may be a
  // string or a number: "7" and 7 are one voice, so the two words form one segment.
  proxy.queue(FakeAiProxy::json(
      200, QStringLiteral(R"({"words":[[0,400,"7","Hello"],[450,900,7," world."]],"engine":"scribe"})")));
  const SketchRecording recording = recordingOf(1000, QStringLiteral("audio/mp4"));
  const auto outcome =
      run(transcription_routes::_engineTranscribe(recording, QByteArray(100, 'a'), never(), 1, {}));
  ASSERT_TRUE(outcome->succeeded()) << errorText(outcome->error);
  // The result has three levels: the run succeeded, the engine gave an answer, and the answer
  // holds speech. The cases below stop at the second and the third.
  ASSERT_TRUE(outcome->value->has_value());
  const std::optional<Transcript>& transcript = (*outcome->value)->transcript;
  ASSERT_TRUE(transcript);
  EXPECT_EQ(transcript->engine, u"scribe");
  EXPECT_EQ(transcript->segments[0].text, u"Hello world.");
  EXPECT_EQ(proxy.requests()[0].header("x-qen-ai-speakers"), "1");
  EXPECT_EQ(proxy.requests()[0].header("Content-Type"), "audio/mp4");

  // Not available: none; available without usable words: no speech.
  proxy.queue(FakeAiProxy::error(409, QStringLiteral("engine_unavailable"), QStringLiteral("x")));
  // An unavailable engine is a success with an empty value, not an error, so a caller can tell it
  // from a failed request.
  const auto unavailable =
      run(transcription_routes::_engineTranscribe(recording, QByteArray(100, 'a'), never(), 0, {}));
  ASSERT_TRUE(unavailable->succeeded());
  EXPECT_FALSE(unavailable->value->has_value());
  // A word that is only a space does not count, which leaves an answer without a transcript.
  proxy.queue(FakeAiProxy::json(200, QStringLiteral(R"({"words":[[0,1,0," "]]})")));
  const auto silent =
      run(transcription_routes::_engineTranscribe(recording, QByteArray(100, 'a'), never(), 0, {}));
  ASSERT_TRUE(silent->succeeded());
  ASSERT_TRUE(silent->value->has_value());
  EXPECT_FALSE((*silent->value)->transcript);
}

TEST_F(TranscriptionRouteTest, EngineCutsRecordingsPastNinetyMebibytesIntoWavPartsAndJoinsTheirWords) {
  // 6250 s at 8 kHz: 100 MB of WAV, two parts of at most an hour, the second from 30 s before its cut.
  const audio_edit::Samples samples = bursts(6250, talking);
  const std::vector<int64_t> points = audio_edit::quietSplitPoints(samples, kRate, 3600);
  ASSERT_EQ(points.size(), 3u);
  // The first part runs from 0 to the cut, so this is also the length that its request header must
  // state.
  const qint64 cutMs = std::llround(double(points[1]) * 1000 / kRate);
  const int64_t from = points[1] - 30 * kRate;
  // This is the second part's zero in recording time, about 30 s before the cut. Times in the
  // second reply are shifted by it.
  const qint64 r = std::llround(double(from) * 1000 / kRate);
  // The last two words lie 20 s and 5 s before the cut, inside the overlap. In the second part
  // they fall at 10 s and 25 s, where the next reply repeats them.
  proxy.queue(
      words(QStringLiteral(R"({"words":[[1000,1400,0,"Hello"],[%1,%2,0," again"],[%3,%4,1," other"]]})")
                .arg(cutMs - 20'000)
                .arg(cutMs - 19'000)
                .arg(cutMs - 5'000)
                .arg(cutMs - 4'500)));
  // In the overlap the same voices under other ids, then a new voice.
  proxy.queue(words(QStringLiteral(
      R"({"words":[[10000,11000,5," again"],[25000,25500,7," other"],[40000,41000,9," fresh."]],"engine":"scribe"})")));
  QByteArray wav = audio_edit::encodeWavMono(samples, kRate);
  // This guards the setup: 6250 s of 16-bit samples at 8 kHz are 100,000,000 bytes, above the
  // 94,371,840 of 90 MiB. A smaller file would go whole and test nothing here.
  ASSERT_GT(wav.size(), transcription_routes::kWholeEngineBytes);
  const auto outcome =
      run(transcription_routes::_engineTranscribe(recordingOf(6'250'000), wav, never(), 0, {}));
  ASSERT_TRUE(outcome->succeeded()) << errorText(outcome->error);
  ASSERT_EQ(proxy.requests().size(), 2);
  for (const FakeRequest& request : proxy.requests()) EXPECT_EQ(request.header("Content-Type"), "audio/wav");
  EXPECT_EQ(proxy.requests()[0].header("x-qen-ai-audio-ms"), QByteArray::number(cutMs));
  EXPECT_EQ(proxy.requests()[1].header("x-qen-ai-audio-ms"),
            QByteArray::number(std::llround(double(int64_t(samples.size()) - from) * 1000 / kRate)));
  ASSERT_TRUE(outcome->value->has_value());
  const std::optional<Transcript>& transcript = (*outcome->value)->transcript;
  ASSERT_TRUE(transcript);
  // Only the second reply names the engine, and the joined transcript must still carry it.
  EXPECT_EQ(transcript->engine, u"scribe");
  std::vector<std::pair<int, QString>> said;
  for (const TranscriptSegment& segment : transcript->segments)
    said.push_back({segment.speaker, segment.text});
  // The words of the overlap appear once. They also match the ids: 5 is the first reply's 0 and 7
  // is its 1, while 9 matches nobody and becomes speaker 3.
  EXPECT_EQ(said, (std::vector<std::pair<int, QString>>{{1, QStringLiteral("Hello")},
                                                        {1, QStringLiteral("again")},
                                                        {2, QStringLiteral("other")},
                                                        {3, QStringLiteral("fresh.")}}));
  EXPECT_EQ(transcript->segments[3].start, r + 40'000);

  // As large but not WAV: the engine route cannot cut it and gives none, without a request.
  wav.fill('x');
  const auto undecodable =
      run(transcription_routes::_engineTranscribe(recordingOf(6'250'000), wav, never(), 0, {}));
  ASSERT_TRUE(undecodable->succeeded()) << errorText(undecodable->error);
  EXPECT_FALSE(undecodable->value->has_value());
  // The count still stands at the two requests of the first run.
  EXPECT_EQ(proxy.requests().size(), 2);
}

TEST(TranscriptionRouteTextTest, SpeakerHintAndPartContext) {
  EXPECT_FALSE(transcription_routes::_speakerHint(0));
  EXPECT_EQ(transcription_routes::_speakerHint(3),
            u"Exactly 3 people speak in this recording: use only the speaker numbers 1 to 3.");
  // This line ends at 99 s, before the part starts at 100 s, so it is not quoted in the context,
  // though its speaker is still listed.
  TranscriptSegment early;
  early.speaker = 1;
  early.start = 90'000;
  early.end = 99'000;
  early.text = QStringLiteral("Before.");
  TranscriptSegment repeated = early;
  repeated.speaker = 2;
  repeated.start = 101'500;
  repeated.end = 104'300;
  repeated.text = QStringLiteral("In the overlap.");
  // The part index counts from 0, so 1 is printed as part 2. The last two arguments bound the
  // overlap in recording time: 101.5 s becomes 1.5 s, and the difference gives the 20 seconds. New
  // voices start at 3 because the highest number used is 2.
  EXPECT_EQ(transcription_routes::_partContext(1, 3, {early, repeated}, {{1, QStringLiteral("deep")}},
                                               100'000, 120'000),
            QStringLiteral(
                "This is part 2 of 3 of a longer recording; times must be measured from the start of THIS "
                "part.\nVoices already numbered in the earlier parts — keep these numbers for these voices, "
                "and number any new voice from 3:\n- Speaker 1: deep\n- Speaker 2: (no description)\n"
                "The first 20 seconds of this part repeat the end of the previous part, where these lines "
                "were already identified — listen to them to learn the voices:\n"
                "[1.5–4.3 s] Speaker 2: In the overlap."));
}

}  // namespace
