// Requests of the AI client as the proxy sees them, and its retry rules.
#include <gtest/gtest.h>

#include <QtCore/QRegularExpression>

#include "ai_test_kit.h"
#include "audio/audio_edit.h"
#include "endless_replies.h"

namespace {

// A part is handed to generate as finished JSON text, not as plain words: it lands unchanged
// between the brackets of "parts", as the exact body in the first generate test shows.
const QString kPart = QStringLiteral(R"({"text":"hi"})");

// Without an action the request carries no action id header. The empty config and the missing time
// limit keep this the plain variant; the patient tests below pass a limit in milliseconds instead.
QCoro::Task<QString> askPlain(AiActionRef action = {}) {
  return Gemini::generate({kPart}, QString(), std::nullopt, action);
}

// An overload that a patient request may retry. The status alone does not decide that: a 503 with
// the code ai_disabled is final, as a later test shows.
FakeResponse overloaded503() {
  return FakeAiProxy::modelError(503, QStringLiteral("The model is overloaded. Please try again later."));
}

// The clock of these tests is moved by hand or by the kit's helpers, so limits of many minutes can
// be checked without waiting for them.
class GeminiRequestTest : public AiClientTest {};

TEST_F(GeminiRequestTest, WithoutAnAccessTokenNothingIsSent) {
  // accessToken() gives access to a replaceable function; a token of nullopt stands for a user who
  // is not signed in.
  Gemini::accessToken() = []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
  const QByteArray audio(64, 'a');
  // generate and transcribe both yield a QString and can share one loop. transcribeWords yields
  // another type, so its outcome is checked on its own.
  std::vector<std::shared_ptr<TaskOutcome<QString>>> texts{
      run(askPlain()), run(Gemini::transcribe(audio, QStringLiteral("audio/wav"), std::nullopt))};
  const auto words = run(Gemini::transcribeWords(audio, QStringLiteral("audio/wav"), 1000, 0));
  for (const auto& outcome : texts)
    EXPECT_EQ(failureOf(outcome).message, u"Sign in with Google to use AI features.");
  EXPECT_EQ(failureOf(words).message, u"Sign in with Google to use AI features.");
  EXPECT_EQ(failureOf(words).kind, GeminiErrorKind::other);
  // The missing token must be noticed before the first request, not through a rejected reply.
  EXPECT_TRUE(proxy.requests().isEmpty());
}

TEST_F(GeminiRequestTest, GenerateSendsTheTextAliasWithBearerTokenAndJoinsTheTextParts) {
  // The middle part has no text and must be skipped. The others are joined first and trimmed
  // afterwards: "  Hello" and " world  " give "  Hello world  ", then "Hello world". Trimming each
  // part would lose the space between the words.
  proxy.queue(FakeAiProxy::json(
      200, QStringLiteral(R"({"candidates":[{"content":{"parts":[{"text":"  Hello"},{"inline_data":{}},)"
                          R"({"text":" world  "}]}}]})")));
  const auto outcome = run(Gemini::generate({kPart}, QStringLiteral(R"({"temperature":0.2})")));
  ASSERT_TRUE(outcome->succeeded()) << errorText(outcome->error);
  EXPECT_EQ(*outcome->value, u"Hello world");
  ASSERT_EQ(proxy.requests().size(), 1);
  const FakeRequest& request = proxy.requests()[0];
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.path, u"/api/ai/v1beta/models/qen-text:generateContent");
  EXPECT_EQ(request.header("Authorization"), "Bearer " + FakeAiProxy::kToken.toUtf8());
  EXPECT_EQ(request.header("Content-Type"), "application/json");
  EXPECT_FALSE(request.hasHeader("x-qen-ai-action"));
  // Compared as a whole string, so the order of the keys counts too. The config is inserted as the
  // JSON it was passed as.
  EXPECT_EQ(request.body,
            R"({"contents":[{"parts":[{"text":"hi"}]}],"generationConfig":{"temperature":0.2}})");
}

// Over the socket, as the program reaches the proxy.
class GeminiOverSocketTest : public ServiceTest {
 protected:
  // The body of the constructor runs after the members are built, so proxy already exists when it
  // is installed.
  GeminiOverSocketTest() { proxy.installOverSocket(); }
  FakeAiProxy proxy;
};

TEST_F(GeminiOverSocketTest, AReplyWithoutEndIsCutAtItsCap) {
  // The call has no time limit here, so the size cap on the body has to end it.
  proxy.answer = [](const FakeRequest&) { return FakeResponse::streaming({QByteArray(256 * 1024, 'x')}); };
  const auto outcome = watch(Gemini::generate({kPart}, QStringLiteral("{}")));
  fakes::expectCutAtCap(proxy.server(), outcome, http_io::kMaxBodyBytes);
  // A reply cut at the cap is final: asking again would only fetch the same excess once more.
  EXPECT_EQ(proxy.requests().size(), 1);
}

TEST_F(GeminiRequestTest, RequestsOfOneActionShareItsIdAndAnotherActionHasItsOwn) {
  // Two requests, one after the other, under the same action reference. The id belongs to the
  // action, so passing the reference on is what links them.
  std::function<QCoro::Task<QString>(AiActionRef)> twice = [](AiActionRef action) -> QCoro::Task<QString> {
    auto first = askPlain(action);
    co_await first;
    auto second = askPlain(action);
    co_return co_await second;
  };
  // The first run ends before the second begins, so requests 0 and 1 belong to the first action, 2
  // and 3 to the second.
  ASSERT_TRUE(run(Gemini::action(twice))->succeeded());
  ASSERT_TRUE(run(Gemini::action(twice))->succeeded());
  ASSERT_EQ(proxy.requests().size(), 4);
  const QByteArray first = proxy.requests()[0].header("x-qen-ai-action");
  const QByteArray other = proxy.requests()[2].header("x-qen-ai-action");
  // An id is "a-" and 24 lowercase hex digits, 26 characters in all.
  EXPECT_TRUE(
      QRegularExpression(QStringLiteral("^a-[0-9a-f]{24}$")).match(QString::fromLatin1(first)).hasMatch())
      << first.constData();
  EXPECT_EQ(proxy.requests()[1].header("x-qen-ai-action"), first);
  EXPECT_EQ(proxy.requests()[3].header("x-qen-ai-action"), other);
  EXPECT_NE(first, other);
}

// _send hands back an HTTP error as an ordinary reply with its status; a call fails only when no
// reply came at all. A second attempt follows a 502, a 504 or a dropped connection, and its result
// stands whatever it is.
TEST_F(GeminiRequestTest, PlainSendRetriesOnlyBadGatewaysAndNetworkFailuresOnce) {
  struct Row {
    const char* why;
    QList<FakeResponse> replies;
    // Also tells the loop whether a wait has to be played through: with 2, the clock must move
    // before the second request appears.
    int requests;
    int status;  // of the reply returned; 0: the call fails
  };
  const Row rows[] = {
      {"a 500 is returned at once",
       {FakeAiProxy::error(500, QStringLiteral("x"), QStringLiteral("boom"))},
       1,
       500},
      {"a 429 is returned at once", {FakeAiProxy::modelError(429, QStringLiteral("slow down"))}, 1, 429},
      {"a 502 then a 502: the second is returned",
       {FakeAiProxy::json(502, QStringLiteral("{}")), FakeAiProxy::json(502, QStringLiteral("{}"))},
       2,
       502},
      {"a 504 then success",
       {FakeAiProxy::json(504, QStringLiteral("{}")), FakeAiProxy::json(200, QStringLiteral("{}"))},
       2,
       200},
      {"a dropped connection then success",
       {FakeResponse::dropped(), FakeAiProxy::json(200, QStringLiteral("{}"))},
       2,
       200},
      {"two dropped connections fail", {FakeResponse::dropped(), FakeResponse::dropped()}, 2, 0},
  };
  for (const Row& row : rows) {
    const int before = int(proxy.requests().size());
    // Each row sets its own list of replies, so the expected count of requests and the replies
    // belong together.
    proxy.script = row.replies;
    const auto url = QUrl(proxy.base() + QStringLiteral("/api/ai/x"));
    // A function and not a task, because a task stands for one send. For a second attempt _send
    // has to call it again to get a new one.
    Gemini::Request request = [url] { return http_io::send("GET", url); };
    // watch and not run, since the test itself moves the clock and has to look at the state
    // between two attempts.
    const auto outcome = watch(Gemini::_send(request));
    pump();
    if (row.requests == 2) {
      // Brackets the wait before the second attempt: after 799 ms nothing more was sent, after 799
      // + 800 = 1599 ms the second request must be there.
      clock.advance(799);
      pump();
      EXPECT_EQ(proxy.requests().size() - before, 1) << row.why;
      clock.advance(800);
      pump();
    }
    ASSERT_TRUE(outcome->done) << row.why;
    EXPECT_EQ(proxy.requests().size() - before, row.requests) << row.why;
    if (row.status == 0) {
      // Two dropped connections leave no reply to return, so the failure itself comes out.
      EXPECT_TRUE(outcome->failed()) << row.why;
    } else {
      ASSERT_TRUE(outcome->succeeded()) << row.why << errorText(outcome->error);
      EXPECT_EQ(outcome->value->status, row.status) << row.why;
    }
  }
}

TEST_F(GeminiRequestTest, PatientRequestTriesThreeTimesOnOverloadAndCallsTheRetryCallbackBeforeEachWait) {
  // As many replies as there are attempts. With fewer, a later attempt would meet another answer
  // and the call might succeed.
  for (int i = 0; i < 3; ++i) proxy.queue(overloaded503());
  int retries = 0;
  std::function<QCoro::Task<QString>(AiActionRef)> body = [](AiActionRef action) {
    return Gemini::generate({kPart}, QString(), 30'000, action);
  };
  // The callback is given to the action, not to generate. It reaches the retry loop through the
  // action reference that body passes on.
  const auto outcome = watch(Gemini::action(body, [&retries] { ++retries; }));
  runOut(outcome);
  const GeminiException error = failureOf(outcome);
  EXPECT_EQ(error.kind, GeminiErrorKind::overloaded);
  EXPECT_EQ(error.message, u"The model is overloaded. Please try again later.");
  // Three attempts have two waits between them. After the last failure no wait follows, so the
  // callback is not called a third time.
  EXPECT_EQ(retries, 2);
  ASSERT_EQ(proxy.arrivedAtMs.size(), 3);
  const qint64 firstWait = proxy.arrivedAtMs[1] - proxy.arrivedAtMs[0];
  const qint64 secondWait = proxy.arrivedAtMs[2] - proxy.arrivedAtMs[1];
  // Steps of 100 ms on the clock: a wait shows rounded up to the next step.
  EXPECT_GE(firstWait, 1500);
  // The upper bounds include one clock step: a wait of up to 2500 ms may show as 2600, and one of
  // up to 5000 ms as 5100.
  EXPECT_LE(firstWait, 2600);
  EXPECT_GE(secondWait, 4000);
  EXPECT_LE(secondWait, 5100);
}

TEST_F(GeminiRequestTest, PatientRequestStopsAtTheFirstReplyItCannotRetry) {
  struct Row {
    const char* why;
    FakeResponse reply;
    GeminiErrorKind kind;
  };
  // The code in the reply weighs more than its status: a 500 with "blocked" is declined and a
  // plain 500 is other, while a 503 with "ai_disabled" is not treated as overload.
  const Row rows[] = {
      {"blocked", FakeAiProxy::error(500, QStringLiteral("blocked"), QStringLiteral("no")),
       GeminiErrorKind::declined},
      {"a plain 500", FakeAiProxy::modelError(500, QStringLiteral("internal")), GeminiErrorKind::other},
      {"a 400", FakeAiProxy::modelError(400, QStringLiteral("bad")), GeminiErrorKind::other},
      {"disabled", FakeAiProxy::error(503, QStringLiteral("ai_disabled"), QStringLiteral("off")),
       GeminiErrorKind::disabled},
  };
  for (const Row& row : rows) {
    const int before = int(proxy.requests().size());
    proxy.queue(row.reply);
    const auto outcome = run(Gemini::generate({kPart}, QString(), 30'000));
    EXPECT_EQ(failureOf(outcome).kind, row.kind) << row.why;
    // Requests add up over the rows, so each row counts from where it began. One request means
    // that no retry followed.
    EXPECT_EQ(proxy.requests().size() - before, 1) << row.why;
  }
}

TEST_F(GeminiRequestTest, NoSecondPatientAttemptAfterSeventyFiveSeconds) {
  FakeResponse late = overloaded503();
  // One second past the window in which a new attempt may start. The limit of 120 s for the
  // request is longer on purpose: with a shorter one the reply would end as a timeout and never be
  // read as overload.
  late.delayMs = 76'000;
  proxy.queue(late);
  const auto outcome = run(Gemini::generate({kPart}, QString(), 120'000));
  EXPECT_EQ(failureOf(outcome).kind, GeminiErrorKind::overloaded);
  EXPECT_EQ(proxy.requests().size(), 1);
}

TEST_F(GeminiRequestTest, PatientAttemptsThatRunOutOfTimeOrCannotConnectFailWithTheirOwnText) {
  // The limit counts for each attempt, and a timeout is retried like an overload. Three times 10 s
  // and waits of at most about 7.5 s stay well below 75 s, so all three attempts take place.
  for (int i = 0; i < 3; ++i) proxy.queue(FakeResponse::never());
  const auto slow = run(Gemini::generate({kPart}, QString(), 10'000));
  EXPECT_EQ(failureOf(slow).message, u"The AI took too long to answer.");
  EXPECT_EQ(failureOf(slow).kind, GeminiErrorKind::timeout);
  EXPECT_EQ(proxy.requests().size(), 3);

  for (int i = 0; i < 3; ++i) proxy.queue(FakeResponse::dropped());
  const auto unreachable = run(Gemini::generate({kPart}, QString(), 10'000));
  EXPECT_EQ(failureOf(unreachable).message, u"Couldn't reach the AI service — check your connection.");
  // A connection that fails shares its kind with an overloaded model. Code that tells them apart
  // has to use the message.
  EXPECT_EQ(failureOf(unreachable).kind, GeminiErrorKind::overloaded);
  EXPECT_EQ(proxy.requests().size(), 6);

  // A slow first attempt and a good second one: the answer of the second counts.
  proxy.queue(FakeResponse::never());
  const auto recovered = run(Gemini::generate({kPart}, QString(), 10'000));
  ASSERT_TRUE(recovered->succeeded()) << errorText(recovered->error);
  EXPECT_EQ(*recovered->value, u"ok");
}

TEST_F(GeminiRequestTest, TranscribeSendsAudioInlineUpToFourteenMebibytesAndUploadsLarger) {
  // Exactly at the limit, which still counts as inline. The later case has one byte more and takes
  // the upload.
  const QByteArray exact(Gemini::kInlineAudioBytes, 'x');
  const auto inlined =
      run(Gemini::transcribe(exact, QStringLiteral("audio/mp4"), QStringLiteral("Two voices.")));
  ASSERT_TRUE(inlined->succeeded()) << errorText(inlined->error);
  ASSERT_EQ(proxy.requests().size(), 1);
  const QByteArray body = proxy.requests()[0].body;
  EXPECT_TRUE(body.startsWith(R"({"contents":[{"parts":[{"inline_data":{"mime_type":"audio/mp4","data":")"));
  // 300 is a multiple of 3, so these bytes encode without padding and their base64 is a true
  // prefix of the whole. With 301 bytes the text would end in "=" and not be found.
  EXPECT_TRUE(body.contains(exact.left(300).toBase64()));
  // The prompt, a blank line and the hint, then the transcript's schema.
  const QString prompt = Gemini::transcriptionPrompt();
  // Pins the prompt by its length: a change to its wording that alters the length has to be made
  // here as well.
  EXPECT_EQ(prompt.size(), 1827);
  // Quoted in the same way as in the request, since line breaks and quotation marks are escaped
  // inside the JSON.
  EXPECT_TRUE(body.contains(stored_json::quote(prompt + QStringLiteral("\n\nTwo voices.")).toUtf8()));
  EXPECT_TRUE(
      body.endsWith(R"("generationConfig":{"responseMimeType":"application/json","responseSchema":)"
                    R"({"type":"OBJECT","properties":{"speakers":{"type":"ARRAY","items":{"type":"OBJECT",)"
                    R"("properties":{"speaker":{"type":"INTEGER"},"voice":{"type":"STRING"}},)"
                    R"("required":["speaker","voice"],"propertyOrdering":["speaker","voice"]}},)"
                    R"("segments":{"type":"ARRAY","items":{"type":"OBJECT","properties":{"speaker":)"
                    R"({"type":"INTEGER"},"start":{"type":"NUMBER"},"end":{"type":"NUMBER"},"text":)"
                    R"({"type":"STRING"}},"required":["speaker","start","end","text"],"propertyOrdering":)"
                    R"(["speaker","start","end","text"]}}},"required":["speakers","segments"],)"
                    R"("propertyOrdering":["speakers","segments"]}}})"));

  // Runs inside an action so that the steps of the upload can be compared by their id.
  std::function<QCoro::Task<QString>(AiActionRef)> larger = [](AiActionRef action) {
    return Gemini::transcribe(QByteArray(Gemini::kInlineAudioBytes + 1, 'y'), QStringLiteral("audio/mp4"),
                              std::nullopt, Gemini::kTranscribeTimeoutMs, action);
  };
  const auto uploaded = run(Gemini::action(larger));
  ASSERT_TRUE(uploaded->succeeded()) << errorText(uploaded->error);
  // One inline request from above, then three for the upload: its start, the bytes, and the
  // generate call that names the file.
  ASSERT_EQ(proxy.requests().size(), 4);
  const FakeRequest& start = proxy.requests()[1];
  EXPECT_EQ(start.path, u"/api/ai/upload/v1beta/files");
  EXPECT_EQ(start.header("X-Goog-Upload-Protocol"), "resumable");
  EXPECT_EQ(start.header("X-Goog-Upload-Command"), "start");
  // 14 MiB are 14 × 1024 × 1024 = 14680064 bytes; the recording has one more.
  EXPECT_EQ(start.header("X-Goog-Upload-Header-Content-Length"), "14680065");
  EXPECT_EQ(start.header("X-Goog-Upload-Header-Content-Type"), "audio/mp4");
  EXPECT_EQ(start.body, R"({"file":{"display_name":"recording"}})");
  const FakeRequest& bytes = proxy.requests()[2];
  EXPECT_EQ(bytes.path, u"/api/ai/upload-session/1");
  // Offset 0 together with "upload, finalize" sends the whole recording in one piece and closes
  // the session.
  EXPECT_EQ(bytes.header("X-Goog-Upload-Offset"), "0");
  EXPECT_EQ(bytes.header("X-Goog-Upload-Command"), "upload, finalize");
  EXPECT_EQ(bytes.header("Authorization"), "Bearer " + FakeAiProxy::kToken.toUtf8());
  EXPECT_EQ(bytes.header("x-qen-ai-action"), start.header("x-qen-ai-action"));
  EXPECT_EQ(bytes.body.size(), Gemini::kInlineAudioBytes + 1);
  EXPECT_TRUE(proxy.requests()[3].body.startsWith(
      R"({"contents":[{"parts":[{"file_data":{"mime_type":"audio/mp4","file_uri":"https://files.test/f1"}})"));
}

TEST_F(GeminiRequestTest, AnUploadThatNeverBecomesActiveFails) {
  struct Row {
    const char* why;
    QString pollReply;
    int polls;
  };
  const Row rows[] = {
      {"processing for ever: 60 polls", QStringLiteral(R"({"state":"PROCESSING"})"), 60},
      {"a poll without state ends it", QStringLiteral("{}"), 1},
      {"failed", QStringLiteral(R"({"state":"FAILED"})"), 1},
  };
  for (const Row& row : rows) {
    proxy.requests();
    // The slash at the end matters: polls go to files/f2 and match, while the upload's start goes
    // to .../v1beta/files and does not.
    const int before = proxy.count(QStringLiteral("/v1beta/files/"));
    proxy.answer = [this, &row](const FakeRequest& request) {
      // The file comes back without a state, so the client has to poll for it. Requests not
      // handled here, such as the start, take the default route.
      if (request.path.startsWith(u"/api/ai/upload-session/"))
        return FakeAiProxy::json(200, QStringLiteral(R"({"file":{"uri":"u","name":"files/f2"}})"));
      if (request.path == u"/api/ai/v1beta/files/f2") return FakeAiProxy::json(200, row.pollReply);
      return proxy.routeDefault(request);
    };
    const auto outcome = watch(Gemini::_uploadFile(QByteArray(10, 'z'), QStringLiteral("audio/mp4"), {}));
    // Steps of 500 ms, up to ten minutes on the clock: more than enough for all polls, so the
    // client's own limit on them ends the call.
    const qint64 took = runOut(outcome, 10 * 60'000, 500);
    EXPECT_EQ(failureOf(outcome).message, u"AI could not process the audio file") << row.why;
    EXPECT_EQ(proxy.count(QStringLiteral("/v1beta/files/")) - before, row.polls) << row.why;
    if (row.polls == 60) {
      // 60 polls over at least 120 s make about 2 s for each.
      EXPECT_GE(took, 120'000) << row.why;
    }
  }
}

TEST_F(GeminiRequestTest, UploadRepliesWithoutASessionOrAFileFail) {
  // A success status is not enough: without the header that names the session there is no place to
  // send the bytes.
  proxy.queue(FakeAiProxy::json(200, QStringLiteral("{}")));
  const auto noSession = run(Gemini::_uploadFile(QByteArray(10, 'z'), QStringLiteral("audio/mp4"), {}));
  EXPECT_EQ(failureOf(noSession).message, u"AI upload: no session URL");

  proxy.answer = [this](const FakeRequest& request) {
    if (request.path.startsWith(u"/api/ai/upload-session/"))
      return FakeAiProxy::json(200, QStringLiteral(R"({"file":{"uri":"u"}})"));
    return proxy.routeDefault(request);
  };
  const auto malformed = run(Gemini::_uploadFile(QByteArray(10, 'z'), QStringLiteral("audio/mp4"), {}));
  EXPECT_EQ(failureOf(malformed).message, u"AI upload: malformed response");

  // The name goes into the address of the polls: one of another shape is not polled.
  for (const char* name : {"files/../../transcribe", "files/f1/x", "files/", "f1", "files/f1?alt=media"}) {
    // The five names climb out of the folder, add a segment, leave the id empty, lack the prefix
    // and carry a query. "files/f2" in the test above has the accepted shape.
    proxy.answer = [this, name](const FakeRequest& request) {
      if (request.path.startsWith(u"/api/ai/upload-session/"))
        return FakeAiProxy::json(200, QStringLiteral(R"({"file":{"uri":"u","name":"%1"}})").arg(name));
      return proxy.routeDefault(request);
    };
    const qsizetype before = proxy.requests().size();
    const auto refused = run(Gemini::_uploadFile(QByteArray(10, 'z'), QStringLiteral("audio/mp4"), {}));
    EXPECT_EQ(failureOf(refused).message, u"AI upload: malformed file name") << name;
    const QList<FakeRequest>& sent = proxy.requests();
    ASSERT_EQ(sent.size() - before, 2) << name << " the upload's start and bytes only";
    EXPECT_TRUE(sent.back().path.startsWith(u"/api/ai/upload-session/")) << name;
  }
}

TEST_F(GeminiRequestTest, TheTokenGoesOnlyToSafeAddressesOfTheService) {
  Gemini::baseAddress() = QStringLiteral("http://ai.example.com");
  const auto plain = run(askPlain());
  EXPECT_EQ(failureOf(plain).message, u"AI service address refused: not an https address");

  proxy.install();
  // The reply to the upload's start points to another host. Its address is https, so the refusal
  // must come from the host and not from the scheme.
  FakeResponse elsewhere = FakeAiProxy::json(200, QStringLiteral("{}"));
  elsewhere.headers.append(
      {QByteArray("X-Goog-Upload-URL"), QByteArray("https://upload.example.com/session")});
  proxy.queue(elsewhere);
  const auto upload = run(Gemini::_uploadFile(QByteArray(10, 'z'), QStringLiteral("audio/mp4"), {}));
  EXPECT_EQ(failureOf(upload).message, u"AI upload: session URL refused: not on the AI service");
  // Just the upload's start was sent. Neither the token nor the audio followed to the other
  // address.
  EXPECT_EQ(proxy.requests().size(), 1);
}

TEST_F(GeminiRequestTest, ARejectedWebmRecordingIsSentOnceMoreAsWavUnlessTheKindStopsTheBatch) {
  // WAV bytes under a webm type: the only audio this platform decodes again.
  const QByteArray wav = audio_edit::encodeWavMono(audio_edit::Samples(16000, 1000), 16000);
  // Only the first attempt is rejected; the second, now labelled audio/wav, gets the default
  // answer.
  proxy.queue(FakeAiProxy::modelError(400, QStringLiteral("unsupported audio")));
  const auto again = run(Gemini::transcribe(wav, QStringLiteral("audio/webm"), std::nullopt));
  ASSERT_TRUE(again->succeeded()) << errorText(again->error);
  ASSERT_EQ(proxy.requests().size(), 2);
  EXPECT_TRUE(proxy.requests()[1].body.contains(R"("inline_data":{"mime_type":"audio/wav")"));

  // Switched-off AI would refuse a WAV just the same, so this kind ends the call after one
  // request: 2 + 1 = 3.
  proxy.queue(FakeAiProxy::error(403, QStringLiteral("ai_disabled"), QStringLiteral("AI is off")));
  const auto disabled = run(Gemini::transcribe(wav, QStringLiteral("audio/webm"), std::nullopt));
  EXPECT_EQ(failureOf(disabled).kind, GeminiErrorKind::disabled);
  EXPECT_EQ(proxy.requests().size(), 3);

  // The same bytes and the same rejection, but under audio/mp4. The type given decides about the
  // second try, so the error comes out at once.
  proxy.queue(FakeAiProxy::modelError(400, QStringLiteral("unsupported audio")));
  const auto mp4 = run(Gemini::transcribe(wav, QStringLiteral("audio/mp4"), std::nullopt));
  EXPECT_EQ(failureOf(mp4).message, u"unsupported audio");
  EXPECT_EQ(proxy.requests().size(), 4);
}

TEST_F(GeminiRequestTest, TranscribeGivesUpAfterItsTimeLimit) {
  proxy.queue(FakeResponse::never());
  const auto outcome =
      watch(Gemini::transcribe(QByteArray(8, 'a'), QStringLiteral("audio/wav"), std::nullopt));
  // The last argument is the clock step. It explains the tolerance of 1000 ms below, which also
  // leaves no room for a second attempt.
  const qint64 took = runOut(outcome, 10 * 60'000, 1000);
  EXPECT_EQ(failureOf(outcome).message, u"AI took too long to answer — try again");
  EXPECT_GE(took, Gemini::kTranscribeTimeoutMs);
  EXPECT_LE(took, Gemini::kTranscribeTimeoutMs + 1000);
}

TEST_F(GeminiRequestTest, EngineRouteSendsTheAudioWithItsLengthAndSpeakers) {
  proxy.queue(FakeAiProxy::json(200, QStringLiteral(R"({"words":[[0,400,0,"Hi"]],"engine":"speech"})")));
  // An empty type is sent as application/octet-stream. The length goes out in milliseconds, as
  // given.
  const auto outcome = run(Gemini::transcribeWords(QByteArray("RIFF"), QString(), 61'000, 2));
  ASSERT_TRUE(outcome->succeeded()) << errorText(outcome->error);
  // Two layers: the task succeeded, and the optional inside holds a reply. An empty optional is a
  // success too, and means that the route is not available.
  ASSERT_TRUE(outcome->value->has_value());
  EXPECT_EQ(stored_json::stringOr((*outcome->value)->member(u"engine")), u"speech");
  const FakeRequest& request = proxy.requests()[0];
  EXPECT_EQ(request.path, u"/api/ai/transcribe");
  EXPECT_EQ(request.header("Content-Type"), "application/octet-stream");
  EXPECT_EQ(request.header("x-qen-ai-audio-ms"), "61000");
  EXPECT_EQ(request.header("x-qen-ai-speakers"), "2");
  EXPECT_EQ(request.body, "RIFF");

  proxy.queue(FakeAiProxy::json(200, QStringLiteral(R"({"words":[]})")));
  // With a length and a speaker count of 0 the headers are left out, not sent as "0".
  run(Gemini::transcribeWords(QByteArray("RIFF"), QStringLiteral("audio/wav"), 0, 0));
  EXPECT_EQ(proxy.requests()[1].header("Content-Type"), "audio/wav");
  EXPECT_FALSE(proxy.requests()[1].hasHeader("x-qen-ai-audio-ms"));
  EXPECT_FALSE(proxy.requests()[1].hasHeader("x-qen-ai-speakers"));
}

TEST_F(GeminiRequestTest, EngineRouteUnavailableOrMalformed) {
  struct Row {
    const char* why;
    FakeResponse reply;
    const char* error;  // empty: no route
  };
  // An absent route is no error: a 404 and a 409 with "engine_unavailable" succeed with an empty
  // optional. Any other 409 fails with the message of the service. A 200 whose body has the wrong
  // shape fails with a text of the client's own.
  const Row rows[] = {
      {"404: not there", FakeAiProxy::error(404, QStringLiteral("not_found"), QStringLiteral("no")), ""},
      {"409 engine_unavailable",
       FakeAiProxy::error(409, QStringLiteral("engine_unavailable"), QStringLiteral("x")), ""},
      {"another 409", FakeAiProxy::error(409, QStringLiteral("conflict"), QStringLiteral("busy engine")),
       "busy engine"},
      {"words not a list", FakeAiProxy::json(200, QStringLiteral(R"({"words":{}})")),
       "Unexpected transcription response"},
      {"not an object", FakeAiProxy::json(200, QStringLiteral("[1]")), "Unexpected transcription response"},
  };
  for (const Row& row : rows) {
    proxy.queue(row.reply);
    const auto outcome = run(Gemini::transcribeWords(QByteArray("RIFF"), QStringLiteral("audio/wav"), 10, 0));
    // Tests the first character: an empty string is the mark for "no route".
    if (!*row.error) {
      ASSERT_TRUE(outcome->succeeded()) << row.why << errorText(outcome->error);
      EXPECT_FALSE(outcome->value->has_value()) << row.why;
    } else {
      EXPECT_EQ(failureOf(outcome).message, QString::fromUtf8(row.error)) << row.why;
    }
  }
}

TEST_F(GeminiRequestTest, EngineRouteGivesUpAfterTwentyMinutes) {
  proxy.queue(FakeResponse::never());
  const auto outcome = watch(Gemini::transcribeWords(QByteArray("RIFF"), QStringLiteral("audio/wav"), 10, 0));
  // The ceiling of 30 minutes lies above the limit of the request, so the call has to end by
  // itself. Steps of 10 s keep the number of rounds small.
  const qint64 took = runOut(outcome, 30 * 60'000, 10'000);
  EXPECT_EQ(failureOf(outcome).message, u"Transcription took too long to answer — try again");
  EXPECT_GE(took, Gemini::kEngineTimeoutMs);
}

}  // namespace
