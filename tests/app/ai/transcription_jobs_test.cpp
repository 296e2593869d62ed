// Background transcription jobs against the fake proxy: which route runs,
// what is stored, what the user is told, and that a failed or cancelled job
// leaves the earlier transcript as it was.
#include "ai/transcription_jobs.h"

#include <gtest/gtest.h>

#include "ai/transcript_store.h"
#include "ai_test_kit.h"
#include "audio/audio_job_state.h"
#include "audio/sketch_recordings.h"
#include "platform/media_store_io.h"
#include "speech_fixture.h"

namespace {

using namespace speech_fixture;
using transcription_jobs::Notice;

// The quotes belong to the value, so the expected notice texts join it in without adding any of
// their own.
const QString kName = QStringLiteral("\"Lecture\"");

// A test stores the audio, queues the proxy's replies in the order the job will ask for them,
// starts the job and lets finishJob run it to its end. Only then are the notices, the recorded
// requests and the stored bytes compared. The replies have to be queued before the clock moves,
// since the job sends its requests while finishJob turns the loop.
class TranscriptionJobTest : public AiClientTest {
 protected:
  // The audio goes under currentMediaId and the transcript under transcriptId, so storing one
  // leaves the other as it is. The ASSERT ends only this helper: after a failed put the calling
  // test still runs on.
  void storeAudio(const SketchRecording& recording, const QByteArray& bytes) {
    ASSERT_TRUE(settle(MediaStore::put(recording.currentMediaId(), bytes))->succeeded());
  }
  // The outcome wraps an optional in an optional. A failed read gives nullopt, just as a read that
  // succeeds with an empty value does.
  std::optional<QByteArray> stored(const SketchRecording& recording) {
    const auto outcome = settle(MediaStore::get(recording.transcriptId()));
    return outcome->succeeded() ? *outcome->value : std::nullopt;
  }
  // Each notice lands in the fixture's list through the captured this, so a job must end before
  // its test does. openTranscript stays empty here; the test that opens a stored transcript sets
  // its own.
  transcription_jobs::JobView view() {
    return {.shown = [] { return true; },
            .say = [this](const Notice& notice) { notices.append(notice); },
            .openTranscript = {}};
  }
  // The order of arrival is kept, so last() is the notice that closed the job.
  QStringList texts() const {
    QStringList out;
    for (const Notice& notice : notices) out.append(notice.text);
    return out;
  }
  // Runs the clock on until the recording's job has ended.
  void finishJob(const SketchRecording& recording, qint64 stepMs = 100) {
    // Looks the id up afresh on each call, because the job ends by leaving this set.
    const auto running = [&] { return transcription_jobs::transcribing().value().contains(recording.id); };
    // The bound turns a job that never ends into a failed check below instead of a hang. At the
    // default step it allows 200,000 × 100 ms = 20,000 s of simulated time. A job that has already
    // ended skips the loop.
    for (int step = 0; step < 200'000 && running(); ++step) {
      clock.advance(stepMs);
      pump();
    }
    // Comes after the loop so that a later stored() sees what the job wrote, not a write still
    // under way.
    settleWrites();
    EXPECT_FALSE(running());
  }
  static FakeResponse words(const QString& json) { return FakeAiProxy::json(200, json); }

  QList<Notice> notices;
  // 4000 ms matches the 4 s of sound generated below; change the two together.
  SketchRecording recording = recordingOf(4000);
  QByteArray audio = audio_edit::encodeWavMono(bursts(4, talking), kRate);
  // Kept in encoded form so that tests can compare the store byte for byte and notice any rewrite,
  // not just a change of wording.
  const QByteArray earlier =
      Transcript({TranscriptSegment{1, 0, 900, QStringLiteral("Earlier."), false, nullptr}}, true)
          .encode()
          .toUtf8();
};

TEST_F(TranscriptionJobTest, WithoutARouteTheEngineTranscribesAndTheTranscriptIsStored) {
  storeAudio(recording, audio);
  // The words are joined as they come: "Hello" and " world." give "Hello world.", the gap being
  // the space that leads the second word.
  proxy.queue(words(QStringLiteral(R"({"words":[[0,400,0,"Hello"],[450,900,0," world."]]})")));
  transcription_jobs::_startTranscription(view(), recording, QStringLiteral("doc"), true);
  // Checked before the clock moves: the job counts as busy as soon as the start call returns.
  EXPECT_EQ(transcription_jobs::transcriptState(recording.id), AudioJobState::busy);
  // A second start while it runs changes nothing.
  transcription_jobs::_startTranscription(view(), recording, QStringLiteral("doc"), true);
  finishJob(recording);
  // The whole list is compared, so a notice from the second start would fail here, as its request
  // would in the count below.
  EXPECT_EQ(texts(),
            (QStringList{QStringLiteral("Transcribing ") + kName +
                             QStringLiteral(" in the background — the Transcribe button turns orange when "
                                            "it's ready."),
                         QStringLiteral("The transcript of ") + kName +
                             QStringLiteral(" is ready — click the orange Transcribe button to open it.")}));
  ASSERT_EQ(proxy.requests().size(), 1);
  EXPECT_EQ(proxy.requests()[0].path, u"/api/ai/transcribe");
  EXPECT_TRUE(proxy.requests()[0].header("x-qen-ai-action").startsWith("a-"));
  const auto transcript = transcript_store::parseTranscriptBytes(stored(recording));
  ASSERT_TRUE(transcript);
  EXPECT_EQ(transcript->engine, u"speech");
  EXPECT_EQ(transcript->segments[0].text, u"Hello world.");
  EXPECT_EQ(transcription_jobs::transcriptState(recording.id), AudioJobState::ready);
}

TEST_F(TranscriptionJobTest, AnUnavailableEngineHandsOverToTheAiRoute) {
  storeAudio(recording, audio);
  // A 404 from the engine means it is not there, so the job moves on to the next route. An engine
  // that answers with a 500 is asked again instead, as the test of a failed re-transcription
  // shows.
  proxy.queue(FakeAiProxy::error(404, QStringLiteral("not_found"), QStringLiteral("no engine")));
  proxy.queue(FakeAiProxy::candidate(aiReply({{0, 0.8, QStringLiteral("Hello.")}})));
  transcription_jobs::_startTranscription(view(), recording, QStringLiteral("doc"), true);
  finishJob(recording);
  // Stops the test before requests()[1] is read from a shorter list; the notices in the message
  // tell how far the job got.
  ASSERT_EQ(proxy.requests().size(), 2) << texts().join(u'|').toStdString();
  EXPECT_TRUE(proxy.requests()[1].path.endsWith(u"qen-text:generateContent"));
  // One action for the whole job.
  EXPECT_EQ(proxy.requests()[0].header("x-qen-ai-action"), proxy.requests()[1].header("x-qen-ai-action"));
  const auto transcript = transcript_store::parseTranscriptBytes(stored(recording));
  ASSERT_TRUE(transcript);
  EXPECT_EQ(transcript->segments[0].text, u"Hello.");
}

TEST_F(TranscriptionJobTest, AFailedReTranscriptionLeavesTheEarlierTranscript) {
  storeAudio(recording, audio);
  // Stored under the key a new transcript would use, so an overwrite by the failing job would
  // show.
  ASSERT_TRUE(settle(MediaStore::put(recording.transcriptId(), earlier))->succeeded());
  // Failed twice: once more after 2 s, then the job fails.
  // The engine's message names a path the user is not shown.
  const QString crashed = QStringLiteral("cannot read /srv/ai/engine/model.bin: engine crashed");
  // Both replies are used up by the engine: this error leads to one repeat, not to the AI route.
  proxy.queue(FakeAiProxy::modelError(500, crashed));
  proxy.queue(FakeAiProxy::modelError(500, crashed));
  // The final 2 is the speaker count, which reaches the proxy in the x-qen-ai-speakers header.
  transcription_jobs::_startTranscription(view(), recording, QStringLiteral("doc"), false, earlier, true, 2);
  finishJob(recording);
  EXPECT_EQ(proxy.requests().size(), 2);
  EXPECT_EQ(proxy.requests()[0].header("x-qen-ai-speakers"), "2");
  // Only the part after the path is left: "cannot read /srv/ai/engine/model.bin: engine crashed"
  // is shown as "engine crashed".
  EXPECT_EQ(texts().last(), u"Transcription failed: engine crashed");
  EXPECT_EQ(stored(recording), earlier);
}

TEST_F(TranscriptionJobTest, ACancelDuringTheRequestStoresNothing) {
  storeAudio(recording, audio);
  ASSERT_TRUE(settle(MediaStore::put(recording.transcriptId(), earlier))->succeeded());
  // Marks the transcript as present before the job starts, so the last check shows that a cancel
  // leads back to ready, not to idle.
  transcript_store::markTranscript(recording.id, true);
  transcription_jobs::currentRoute() = AiTranscribeRoute{QStringLiteral("gemini"), 0};
  FakeResponse late = FakeAiProxy::candidate(aiReply({{0, 0.8, QStringLiteral("New words.")}}));
  // Holds the reply back so that the cancel arrives while the request is still open.
  late.delayMs = 30'000;
  proxy.queue(late);
  transcription_jobs::_startTranscription(view(), recording, QStringLiteral("doc"), false, earlier, true);
  // Turns the loop only until the request is out. finishJob would run on to the reply and leave
  // nothing to cancel.
  for (int turn = 0; turn < 200 && proxy.requests().isEmpty(); ++turn) settleTurn();
  EXPECT_EQ(proxy.requests().size(), 1);
  transcription_jobs::cancel(recording.id);
  finishJob(recording);
  EXPECT_EQ(texts().last(), QStringLiteral("Transcription of ") + kName + QStringLiteral(" cancelled"));
  EXPECT_EQ(stored(recording), earlier);
  EXPECT_EQ(transcription_jobs::transcriptState(recording.id), AudioJobState::ready);
}

TEST_F(TranscriptionJobTest, AiOnlyRouteFindsNoSpeechWithoutARequest) {
  const SketchRecording quiet = recordingOf(360'000);
  // Six minutes of audio with sound only from 100 s to 100.3 s, too little to count as speech.
  storeAudio(quiet,
             audio_edit::encodeWavMono(bursts(360, [](double t) { return t >= 100 && t < 100.3; }), kRate));
  transcription_jobs::currentRoute() = AiTranscribeRoute{QStringLiteral("gemini"), 0};
  transcription_jobs::_startTranscription(view(), quiet, QStringLiteral("doc"), false);
  finishJob(quiet);
  EXPECT_TRUE(proxy.requests().isEmpty());
  EXPECT_EQ(texts().last(),
            QStringLiteral("No speech was found in ") + kName + QStringLiteral(" — nothing to transcribe"));
  // The outcome is stored as a marker in the transcript's place. It is not a transcript to open,
  // so the state goes to idle and not to ready.
  EXPECT_EQ(stored(quiet), Transcript::kNoSpeech.toUtf8());
  EXPECT_EQ(transcription_jobs::transcriptState(quiet.id), AudioJobState::idle);
}

TEST_F(TranscriptionJobTest, ANewTranscriptOfARetryOffersUndo) {
  storeAudio(recording, audio);
  ASSERT_TRUE(settle(MediaStore::put(recording.transcriptId(), earlier))->succeeded());
  proxy.queue(words(QStringLiteral(R"({"words":[[0,400,0,"Fresh."]]})")));
  transcription_jobs::_startTranscription(view(), recording, QStringLiteral("doc"), false, earlier, true);
  finishJob(recording);
  // last() must not be called on an empty list.
  ASSERT_FALSE(notices.isEmpty());
  const Notice& last = notices.last();
  EXPECT_EQ(last.text, QStringLiteral("The new transcript of ") + kName +
                           QStringLiteral(" is ready — click the orange Transcribe button to open it."));
  EXPECT_EQ(last.durationMs, 10'000);
  EXPECT_EQ(last.action, u"Undo");
  EXPECT_NE(stored(recording), earlier);
  // Runs what a tap on Undo would. The earlier bytes come back through a write, which has to
  // settle before stored() reads them.
  last.onAction();
  settleWrites();
  EXPECT_EQ(stored(recording), earlier);
}

TEST_F(TranscriptionJobTest, MissingAudioAndGoneViews) {
  // A view that is no longer shown gets no job at all, so its empty callbacks are not needed.
  transcription_jobs::_startTranscription({.shown = [] { return false; }, .say = {}, .openTranscript = {}},
                                          recording, QStringLiteral("doc"), false);
  EXPECT_TRUE(transcription_jobs::_transcribeJobs().empty());
  // No audio was stored in this test, so the job ends at reading it, before any request.
  transcription_jobs::_startTranscription(view(), recording, QStringLiteral("doc"), false);
  finishJob(recording);
  EXPECT_EQ(texts().last(), u"Couldn't transcribe — the audio isn't on this device");
  EXPECT_TRUE(proxy.requests().isEmpty());
  SketchRecording untitled = recording;
  // A title of spaces alone counts as none, and the fallback name carries no quotes.
  untitled.title = QStringLiteral("   ");
  EXPECT_EQ(transcription_jobs::_named(untitled), u"the recording");
}

TEST_F(TranscriptionJobTest, ThePlayersCheckMarksOnlyReadableTranscriptsReady) {
  settle(transcript_store::checkTranscriptReady(recording));
  EXPECT_EQ(transcription_jobs::transcriptState(recording.id), AudioJobState::idle);
  ASSERT_TRUE(settle(MediaStore::put(recording.transcriptId(), earlier))->succeeded());
  settle(transcript_store::checkTranscriptReady(recording));
  EXPECT_EQ(transcription_jobs::transcriptState(recording.id), AudioJobState::ready);
  // The first round starts from the ready state set above, so it also shows that the check takes
  // ready back. The byte 0xff never occurs in UTF-8, which makes the second value undecodable.
  for (const QByteArray& unreadable : {Transcript::kNoSpeech.toUtf8(), QByteArray("\xff\xfe not UTF-8")}) {
    ASSERT_TRUE(settle(MediaStore::put(recording.transcriptId(), unreadable))->succeeded());
    settle(transcript_store::checkTranscriptReady(recording));
    EXPECT_EQ(transcription_jobs::transcriptState(recording.id), AudioJobState::idle);
  }
}

TEST_F(TranscriptionJobTest, AStoredTranscriptOpensAndARetryResultTranscribesAgainWithItsSpeakers) {
  storeAudio(recording, audio);
  ASSERT_TRUE(settle(MediaStore::put(recording.transcriptId(), earlier))->succeeded());
  std::vector<Transcript> opened;
  std::optional<QString> result;
  transcription_jobs::JobView tapped = view();
  // A coroutine lambda reaches its captures through the closure object, so that object must live
  // until the task ends; settle sees to this by waiting while tapped is in scope. Because result
  // is captured by reference, the test can change the answer between two calls.
  tapped.openTranscript = [&opened, &result](Transcript shown) -> QCoro::Task<std::optional<QString>> {
    opened.push_back(shown);
    const std::optional<QString> answer = result;
    co_return answer;
  };
  // Closed without a result: nothing runs.
  settle(transcription_jobs::transcribeRecording(tapped, recording, QStringLiteral("doc")));
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].segments.at(0).text, u"Earlier.");
  EXPECT_EQ(transcription_jobs::transcriptState(recording.id), AudioJobState::ready);
  EXPECT_TRUE(proxy.requests().isEmpty());

  // The same view now answers with a retry. The number after the colon becomes the speaker count
  // of the new request, checked in its header below.
  result = QStringLiteral("retry:2");
  proxy.queue(words(QStringLiteral(R"({"words":[[0,400,1,"Fresh."]]})")));
  settle(transcription_jobs::transcribeRecording(tapped, recording, QStringLiteral("doc")));
  // transcribeRecording returns once the job has started and does not wait for it, hence busy here
  // and finishJob next.
  EXPECT_EQ(transcription_jobs::transcriptState(recording.id), AudioJobState::busy);
  finishJob(recording);
  ASSERT_EQ(proxy.requests().size(), 1);
  EXPECT_EQ(proxy.requests()[0].header("x-qen-ai-speakers"), "2");
  ASSERT_FALSE(notices.isEmpty());
  EXPECT_EQ(notices.last().action, u"Undo") << "the earlier transcript can come back";
  EXPECT_NE(stored(recording), earlier);
}

TEST_F(TranscriptionJobTest, TheSpeakerCountOfARetryResult) {
  // The number after the last colon counts, so "retry:1:4" gives 4. A missing, empty or
  // non-numeric count gives 0.
  const std::pair<const char*, int> cases[] = {
      {"retry:3", 3}, {"retry", 0}, {"retry:", 0}, {"retry:two", 0}, {"retry:1:4", 4},
  };
  for (const auto& [text, speakers] : cases)
    EXPECT_EQ(transcription_jobs::_retrySpeakers(QString::fromLatin1(text)), speakers) << text;
}

}  // namespace
