// The AI client's error model: error replies, empty and refused answers, the
// user's sentences, and the transcription route the service reports.
#include <gtest/gtest.h>

#include "ai_test_kit.h"

namespace {

// The body is raw bytes, so a caller can pass text that is not valid UTF-8. The default type names
// no charset, which leaves the choice of decoding to the code under test.
HttpResponse replyOf(int status, const QByteArray& body, const QByteArray& type = "application/json") {
  HttpResponse response;
  response.status = status;
  response.headers.append({"Content-Type", type});
  response.body = body;
  return response;
}

// The rows go straight to the mapping, with no proxy or clock. Two body forms occur: a flat one
// whose "error" is a code with "message" beside it, and a nested one whose "error" is an object
// holding the message.
TEST(GeminiErrorMappingTest, ReadsBothErrorFormsAndClassifiesThem) {
  struct Row {
    const char* why;
    int status;
    QByteArray body;
    QString message;
    GeminiErrorKind kind;
  };
  // Longer than the 200 units kept, so an uncut message would fail its row.
  const QString longText(250, u'm');
  // A known code decides the kind before the status does: 502 alone gives overloaded, but 502 with
  // "blocked" gives declined. Without a code, 503 depends on the message, matched in any case, and
  // 504 counts as overloaded, not timeout. Message and kind are read separately: a numeric message
  // falls back to the HTTP sentence while its "busy" code still sets the kind.
  const Row rows[] = {
      {"proxy code ai_disabled", 403, R"({"error":"ai_disabled","message":"Off today"})", "Off today",
       GeminiErrorKind::disabled},
      {"proxy code use_disabled", 403, R"({"error":"use_disabled","message":"No"})", "No",
       GeminiErrorKind::disabled},
      {"not configured", 500, R"({"error":"not_configured","message":"x"})", "x",
       GeminiErrorKind::unconfigured},
      {"busy", 500, R"({"error":"busy","message":"x"})", "x", GeminiErrorKind::overloaded},
      {"unreachable", 500, R"({"error":"unreachable","message":"x"})", "x", GeminiErrorKind::overloaded},
      {"timeout code", 500, R"({"error":"timeout","message":"x"})", "x", GeminiErrorKind::timeout},
      {"blocked", 400, R"({"error":"blocked","message":"x"})", "x", GeminiErrorKind::declined},
      {"a code wins over the status", 502, R"({"error":"blocked","message":"x"})", "x",
       GeminiErrorKind::declined},
      {"502 without code", 502, R"({"error":{"message":"upstream"}})", "upstream",
       GeminiErrorKind::overloaded},
      {"504 without code", 504, "", "AI request failed (HTTP 504)", GeminiErrorKind::overloaded},
      {"503 high demand", 503, R"({"error":{"message":"Model under HIGH DEMAND"}})",
       "Model under HIGH DEMAND", GeminiErrorKind::overloaded},
      {"503 other", 503, R"({"error":{"message":"maintenance"}})", "maintenance", GeminiErrorKind::other},
      {"500 not JSON", 500, "<html>oops</html>", "AI request failed (HTTP 500)", GeminiErrorKind::other},
      {"a message that is not text", 500, R"({"error":"busy","message":5})", "AI request failed (HTTP 500)",
       GeminiErrorKind::overloaded},
      {"a long message is cut to 200", 400, ("{\"error\":{\"message\":\"" + longText.toUtf8() + "\"}}"),
       longText.left(200), GeminiErrorKind::other},
  };
  for (const Row& row : rows) {
    const GeminiException error = Gemini::_exceptionOf(replyOf(row.status, row.body));
    EXPECT_EQ(error.message, row.message) << row.why;
    EXPECT_EQ(error.kind, row.kind) << row.why;
  }
}

// What the user reads depends on the kind first. The message shows through only for disabled, when
// it is not empty, and for other, after "AI failed: "; the "x" rows prove that the remaining kinds
// ignore it.
TEST(GeminiErrorMappingTest, UsersSentenceForEachKind) {
  struct Row {
    GeminiException error;
    QString sentence;
  };
  // The last row has a file path and a stack trace in its message; only "denied" may reach the
  // user.
  const Row rows[] = {
      {{QString(), GeminiErrorKind::disabled},
       "AI features are switched off right now. Please try again later."},
      {{QStringLiteral("AI is paused for your account."), GeminiErrorKind::disabled},
       "AI is paused for your account."},
      {{QStringLiteral("x"), GeminiErrorKind::unconfigured}, "AI isn't available yet."},
      {{QStringLiteral("x"), GeminiErrorKind::overloaded},
       "The AI service is busy right now — please try again in a minute."},
      {{QStringLiteral("x"), GeminiErrorKind::timeout},
       "The AI is taking too long right now — please try again in a minute."},
      {{QStringLiteral("x"), GeminiErrorKind::declined},
       "The AI couldn't help with this request — try rewording it."},
      {{QStringLiteral("bad key"), GeminiErrorKind::other}, "AI failed: bad key"},
      {{QStringLiteral("cannot read /home/u/.cache/qen/key.json: denied\n#0 0x7f12 trace"),
        GeminiErrorKind::other},
       "AI failed: denied"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(gemini::aiFailureMessage(row.error), row.sentence);
    // The overload for a stored exception must find the GeminiException inside and give the same
    // sentence as the direct call.
    EXPECT_EQ(gemini::aiFailureMessage(std::make_exception_ptr(row.error)), row.sentence);
  }
  // An exception of another type is worded like the kind other, from its what() text.
  EXPECT_EQ(gemini::aiFailureMessage(std::make_exception_ptr(std::runtime_error("disk full"))),
            u"AI failed: disk full");
  // Here the path follows the useful words, so the part before it is kept, without the colon.
  EXPECT_EQ(gemini::aiFailureMessage(std::make_exception_ptr(
                std::runtime_error("a document's file can no longer be read: /home/u/docs/x\n#0 trace"))),
            u"AI failed: a document's file can no longer be read");
  // Disabled and unconfigured would meet every further item of a batch too, so they end it; a busy
  // service or one declined request does not.
  EXPECT_TRUE(gemini_models::stopsBatch(GeminiErrorKind::disabled));
  EXPECT_TRUE(gemini_models::stopsBatch(GeminiErrorKind::unconfigured));
  EXPECT_FALSE(gemini_models::stopsBatch(GeminiErrorKind::overloaded));
  EXPECT_FALSE(gemini_models::stopsBatch(GeminiErrorKind::declined));
}

// The same word arrives in two encodings: é is the bytes C3 A9 in UTF-8 and the single byte E9 in
// Latin-1. Without a charset, JSON is read as UTF-8 and plain text as Latin-1; a charset in the
// header overrides either default.
TEST(GeminiErrorMappingTest, RepliesAreReadInTheirCharset) {
  EXPECT_EQ(Gemini::_replyText(replyOf(200, "caf\xc3\xa9")), u"café");
  EXPECT_EQ(Gemini::_replyText(replyOf(200, "caf\xe9", "text/plain")), u"café");
  EXPECT_EQ(Gemini::_replyText(replyOf(200, "caf\xc3\xa9", "text/plain; charset=UTF-8")), u"café");
  EXPECT_EQ(Gemini::_replyText(replyOf(200, "caf\xe9", "application/json; charset=iso-8859-1")), u"café");
}

TEST(AiTranscribeRouteTest, ReadsTheRouteAndDecidesWhichGoesFirst) {
  // Valid JSON that is not an object gives no route, whereas an empty object gives one made of
  // defaults.
  EXPECT_FALSE(AiTranscribeRoute::fromJson(*stored_json::parse(u"[1]")));
  const auto defaults = AiTranscribeRoute::fromJson(*stored_json::parse(u"{}"));
  ASSERT_TRUE(defaults);
  EXPECT_EQ(defaults->longEngine, u"elevenlabs");
  EXPECT_EQ(defaults->geminiUpToMs, 0);
  // The engine accepts a number as its text, and the limit drops its fraction: 1234.9 becomes
  // 1234, not 1235.
  const auto numeric =
      AiTranscribeRoute::fromJson(*stored_json::parse(uR"({"long":7,"geminiUpToMs":1234.9})"));
  EXPECT_EQ(numeric->longEngine, u"7");
  EXPECT_EQ(numeric->geminiUpToMs, 1234);
  // The conversion does not work the other way: a limit written as text counts as absent and gives
  // 0.
  EXPECT_EQ(AiTranscribeRoute::fromJson(*stored_json::parse(uR"({"geminiUpToMs":"9"})"))->geminiUpToMs, 0);

  // The limit is 600000 ms, ten minutes: five minutes go to Gemini first, eleven do not. A length
  // of 0 does not count as within the limit, and a true second argument rules Gemini out even for
  // five minutes.
  const auto upToTen =
      AiTranscribeRoute::fromJson(*stored_json::parse(uR"({"long":"elevenlabs","geminiUpToMs":600000})"));
  EXPECT_FALSE(upToTen->geminiOnly());
  EXPECT_TRUE(upToTen->geminiFirst(300'000, false));
  EXPECT_FALSE(upToTen->geminiFirst(300'000, true));
  EXPECT_FALSE(upToTen->geminiFirst(660'000, false));
  EXPECT_FALSE(upToTen->geminiFirst(0, false));
  // With Gemini as the long engine the limit no longer matters: it is 0 here, yet a length of 0
  // and one of 150 minutes both go to Gemini first, whatever the second argument.
  const auto aiOnly = AiTranscribeRoute::fromJson(*stored_json::parse(uR"({"long":"gemini"})"));
  EXPECT_TRUE(aiOnly->geminiOnly());
  EXPECT_TRUE(aiOnly->geminiFirst(0, true));
  EXPECT_TRUE(aiOnly->geminiFirst(9'000'000, false));
}

class GeminiAnswerTest : public AiClientTest {};

// Every reply has status 200, so the failure has to come from reading the body.
TEST_F(GeminiAnswerTest, EmptyAndRefusedAnswers) {
  struct Row {
    const char* why;
    QString body;
    QString message;
    GeminiErrorKind kind;
  };
  // With no parts to read, the finish reason decides: RECITATION and SAFETY are declined,
  // MAX_TOKENS is an empty answer and counts as overloaded. Parts that are there but hold no text,
  // or only white space, give a different message and the kind other.
  const Row rows[] = {
      {"no candidates", "{}", "The AI sent back an empty answer.", GeminiErrorKind::overloaded},
      {"an empty list", R"({"candidates":[]})", "The AI sent back an empty answer.",
       GeminiErrorKind::overloaded},
      {"a blocked prompt", R"({"promptFeedback":{"blockReason":"OTHER"}})",
       "The AI couldn't help with this request.", GeminiErrorKind::declined},
      {"recitation", R"({"candidates":[{"finishReason":"RECITATION"}]})",
       "The AI couldn't help with this request.", GeminiErrorKind::declined},
      {"safety with empty parts", R"({"candidates":[{"content":{"parts":[]},"finishReason":"SAFETY"}]})",
       "The AI couldn't help with this request.", GeminiErrorKind::declined},
      {"another finish reason", R"({"candidates":[{"finishReason":"MAX_TOKENS"}]})",
       "The AI sent back an empty answer.", GeminiErrorKind::overloaded},
      {"not an object", "[]", "Unexpected AI response", GeminiErrorKind::other},
      {"not JSON", "<html>", "Unexpected AI response", GeminiErrorKind::other},
      {"parts without text", R"({"candidates":[{"content":{"parts":[{"inline_data":{}}]}}]})",
       "AI returned an empty response", GeminiErrorKind::other},
      {"blank text", R"({"candidates":[{"content":{"parts":[{"text":"  \n"}]}}]})",
       "AI returned an empty response", GeminiErrorKind::other},
  };
  for (const Row& row : rows) {
    // The reply has to be queued before the call starts, because run drives the call to its end
    // before it returns.
    proxy.queue(FakeAiProxy::json(200, row.body));
    const auto outcome = run(Gemini::generate({QStringLiteral(R"({"text":"q"})")}, QString()));
    // If the call succeeded after all, this records a failure and returns an exception with an
    // empty message, so the comparisons below fail as well instead of crashing.
    const GeminiException error = failureOf(outcome);
    EXPECT_EQ(error.message, row.message) << row.why;
    EXPECT_EQ(error.kind, row.kind) << row.why;
  }
}

TEST_F(GeminiAnswerTest, AnErrorReplyOfGenerateThrowsItsMapping) {
  proxy.queue(FakeAiProxy::error(429, QStringLiteral("busy"), QStringLiteral("Too many requests")));
  const auto outcome = run(Gemini::generate({QStringLiteral(R"({"text":"q"})")}, QString()));
  // The outcome keeps its stored exception when it is rethrown, so it can be examined twice.
  EXPECT_EQ(failureOf(outcome).message, u"Too many requests");
  EXPECT_EQ(failureOf(outcome).kind, GeminiErrorKind::overloaded);
  // A single request shows that generate reports the overloaded reply at once and does not try
  // again by itself.
  EXPECT_EQ(proxy.requests().size(), 1);
}

}  // namespace
