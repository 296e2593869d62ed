/*
 * Sends text and audio requests to the AI proxy, reads the replies and turns failures into
 * sentences for the user. A transcription runs from transcribe through _transcribe and
 * _transcribeRaw, by way of _uploadFile when the audio is large, into generate and _rawParts;
 * transcribeWords takes a separate path to the proxy's speech engine. _endpoint supplies address,
 * token and headers, and must finish before a request is built from them. Repeats are left to
 * _send and _sendPatiently, while _exceptionOf gives a failed reply the kind that later decides on
 * retries and wording. The base address and the token source are shared by the whole process until
 * resetForTests puts the defaults back.
 */
#include "ai/gemini.h"

#include <QtCore/QStringDecoder>

#include "ai/ai_time_limit.h"
#include "audio/audio_tools_io.h"
#include "base/clock.h"
#include "base/service_resets.h"
#include "base/uncaught.h"
#include "platform/drive_link.h"
#include "platform/http_io.h"
#include "platform/storage_io.h"
#include "platform/url_ids.h"

namespace {

// A request may wait this long for the proxy's first or next byte: the model
// and the speech engine think for minutes, and the callers keep their own limits.
constexpr qint64 kAiStallMs = 25 * 60'000;
// The 25 minutes lie above the 20 of kEngineTimeoutMs, so a silent engine request meets the limit
// of transcribeWords before this one.
const http_io::Limits kAiLimits{kAiStallMs, kAiStallMs, http_io::kMaxBodyBytes};
// Counted in UTF-16 units, as QString::size does.
constexpr int kMessageLimit = 200;
// With the pause below this makes 60 x 2 s, so about two minutes of waiting besides the time the
// requests themselves take.
constexpr int kUploadPolls = 60;
constexpr qint64 kUploadPollMs = 2000;

// Consulted only when a candidate brought no parts; an answer with parts is returned whatever its
// finish reason.
const QStringList kRefusingFinishReasons{QStringLiteral("SAFETY"),     QStringLiteral("PROHIBITED_CONTENT"),
                                         QStringLiteral("BLOCKLIST"),  QStringLiteral("SPII"),
                                         QStringLiteral("RECITATION"), QStringLiteral("IMAGE_SAFETY")};

// The names speakers, segments, speaker, start, end and text must agree with the schema in
// transcriptionConfig. The words "told below" rely on _transcribe appending the hint after this
// text.
const char kPrompt[] = R"qen(Transcribe this audio recording verbatim, with speaker diarization.

First fill "speakers": every distinct VOICE you hear, numbered 1, 2, 3… in order of first appearance (unless you are told below which numbers voices already have), each with a short description that tells it apart from the others — pitch, timbre, accent, pace, role (e.g. "deep male voice, slow, the lecturer"; "higher female voice, fast, asks questions") — and their name if someone says it.

Then fill "segments" in chronological order. Each segment is ONE sentence (or at most about 12 seconds of continuous speech) from ONE speaker. Fields: "speaker" — that voice's number; "start" and "end" — seconds from the beginning of THIS audio file (decimals allowed), as accurate as you can; "text" — the exact words spoken. Mark unintelligible passages as [inaudible].

Only write words that are actually spoken in this audio. Silence, background noise, music or breathing are NOT speech: leave those stretches out. If nobody speaks at all, return empty "speakers" and "segments" arrays. Never guess, invent or continue text you cannot hear.

Speaker rules:
- A number belongs to ONE voice for the whole recording. Decide whose voice a segment is by comparing the SOUND of the voice with the voices you listed — never by turn order, by topic, or by who you expect to speak next.
- Change speaker only when a different voice is actually talking. A long monologue, a pause, a change of topic or tone, reading aloud, or a question someone asks and answers themselves is still the same speaker.
- Never change speaker in the middle of a sentence unless another voice really cuts in.
- Never split one person into two numbers; when unsure, use the listed voice that sounds closest. If only one person speaks, every segment is speaker 1.

Output nothing but the JSON.)qen";

// Judges by the exception's text alone, so an error that is rethrown with other words would no
// longer be retried.
bool networkFailure(const std::exception& error) {
  return http_io::isNetworkError(QString::fromUtf8(error.what()));
}

// {"type": type} with its properties, all required and in this order.
void writeObjectSchema(stored_json::Writer& out, const QList<std::pair<QString, QString>>& properties) {
  // One property speaker of type INTEGER gives
  // {"type":"OBJECT","properties":{"speaker":{"type":"INTEGER"}},"required":["speaker"],"propertyOrdering":["speaker"]}.
  out.beginObject().key(u"type").string(u"OBJECT").key(u"properties").beginObject();
  for (const auto& [name, type] : properties)
    out.key(name).beginObject().key(u"type").string(type).endObject();
  out.endObject();
  for (const QStringView list : {u"required", u"propertyOrdering"}) {
    out.key(list).beginArray();
    for (const auto& property : properties) out.string(property.first);
    out.endArray();
  }
  out.endObject();
}

// With a file URI the audio bytes are ignored. Inline data grows by a third in Base64: the largest
// inline audio, 14,680,064 bytes, becomes 19,573,420 characters.
QString audioPart(const QString& mimeType, const std::optional<QString>& fileUri, const QByteArray& audio) {
  stored_json::Writer out;
  out.beginObject();
  if (fileUri) {
    out.key(u"file_data").beginObject().key(u"mime_type").string(mimeType).key(u"file_uri").string(*fileUri);
  } else {
    out.key(u"inline_data").beginObject().key(u"mime_type").string(mimeType);
    out.key(u"data").string(QString::fromLatin1(audio.toBase64()));
  }
  // Closes the inner object that either branch left open, then the part itself.
  out.endObject().endObject();
  return out.text();
}

QString textPart(const QString& text) {
  stored_json::Writer out;
  out.beginObject().key(u"text").string(text).endObject();
  return out.text();
}

// None for text that is not JSON and also for JSON whose top level is an array or a plain value,
// so callers can use member() at once.
std::optional<stored_json::Value> objectOf(const HttpResponse& response) {
  std::optional<stored_json::Value> value = stored_json::parse(Gemini::_replyText(response));
  if (!value || !value->asObject()) return std::nullopt;
  return value;
}

}  // namespace

// Returns a reference to the one stored value, so assigning through it redirects every endpoint
// made afterwards; endpoints already built keep their address.
QString& Gemini::baseAddress() {
  static QString base = QStringLiteral(QEN_AI_SERVICE_BASE);
  return base;
}

// Holds the function and not a token: _endpoint calls it anew for each endpoint, so a replaced
// source takes effect with the next one.
Gemini::AccessTokenSource& Gemini::accessToken() {
  static AccessTokenSource source = [] { return DriveLink::current().accessToken(); };
  return source;
}

// Seeded once, on first use, then shared by the action ids and the retry pauses.
std::mt19937_64& Gemini::_rand() {
  static std::mt19937_64 generator{std::random_device{}()};
  return generator;
}

// The distribution includes both its ends, hence bound - 1. The bound must be at least 1, since 0
// would put the upper end below the lower one.
qint64 Gemini::_randBelow(qint64 bound) {
  return std::uniform_int_distribution<qint64>(0, bound - 1)(_rand());
}

// Each digit carries 4 random bits, so 24 of them make 96 and ids need no central count to stay
// apart.
QString Gemini::_newActionId() {
  static const char kHex[] = "0123456789abcdef";
  QString id = QStringLiteral("a-");
  for (int i = 0; i < 24; ++i) id += QLatin1Char(kHex[_randBelow(16)]);
  return id;
}

// Looks at the stored account only and fetches no token, so _endpoint can still ask for a sign-in
// after this returned true.
bool Gemini::available() { return storage_io::loadDriveAccount().has_value(); }

// Both values must stay equal to the initial ones in baseAddress and accessToken, or code run
// after a reset would differ from code run in a fresh process.
void Gemini::resetForTests() {
  baseAddress() = QStringLiteral(QEN_AI_SERVICE_BASE);
  accessToken() = [] { return DriveLink::current().accessToken(); };
}

namespace {
// The initializer exists for its side effect, which registers the reset; nothing reads the
// variable itself.
[[maybe_unused]] const bool joinedGeminiResets = ServiceResets::join("Gemini", &Gemini::resetForTests);
}  // namespace

// The type is lowered first so that the searches ignore case. For application/json;
// charset="UTF-8" the text after the 8 characters of "charset=" is cut at a further semicolon,
// trimmed and freed of its quotes, which leaves utf-8.
QString Gemini::_replyText(const HttpResponse& response) {
  const QByteArray type = response.header("Content-Type").toLower();
  const qsizetype at = type.indexOf("charset=");
  if (at >= 0) {
    QByteArray charset = type.mid(at + 8);
    const qsizetype end = charset.indexOf(';');
    if (end >= 0) charset.truncate(end);
    charset = charset.trimmed();
    if (charset.startsWith('"') && charset.endsWith('"') && charset.size() >= 2)
      charset = charset.mid(1, charset.size() - 2);
    // A charset Qt doesn't know gives an invalid decoder, and the reply falls through to the
    // defaults below.
    QStringDecoder decoder(charset.constData());
    if (decoder.isValid()) return decoder.decode(response.body);
  }
  if (type.contains("json")) return QString::fromUtf8(response.body);
  return QString::fromLatin1(response.body);
}

// The parameters are taken by value because the coroutine suspends while the token is fetched, and
// references could outlive what the caller passed. A missing and an empty token are treated alike.
QCoro::Task<Gemini::Endpoint> Gemini::_endpoint(QString path, HttpHeaders headers, AiActionRef action) {
  auto fetch = accessToken()();
  const std::optional<QString> token = co_await fetch;
  if (!token || token->isEmpty())
    throw GeminiException(QStringLiteral("Sign in with Google to use AI features."), GeminiErrorKind::other);
  Endpoint endpoint;
  QString base = baseAddress();
  while (base.endsWith(u'/')) base.chop(1);
  endpoint.url = QUrl::fromEncoded((base + QStringLiteral("/api/ai") + path).toUtf8());
  // Checked before the token is added to the headers, so an address that fails the test never gets
  // an endpoint carrying it.
  if (!http_io::secureOrLoopback(endpoint.url))
    throw GeminiException(QStringLiteral("AI service address refused: not an https address"),
                          GeminiErrorKind::other);
  endpoint.headers = headers;
  endpoint.headers.append({"Authorization", "Bearer " + token->toUtf8()});
  if (action && !action->id.isEmpty()) endpoint.headers.append({"x-qen-ai-action", action->id.toUtf8()});
  co_return endpoint;
}

// Makes at most two attempts. A 502, a 504 or a network failure leads to the second, whose reply
// or exception goes to the caller as it is; a 503 or 429 is returned at once.
QCoro::Task<HttpResponse> Gemini::_send(Request request) {
  try {
    auto first = request();
    HttpResponse response = co_await first;
    if (response.status != 502 && response.status != 504) co_return response;
  } catch (const GeminiException&) {
    throw;
  } catch (const std::exception& error) {
    if (!networkFailure(error)) throw;
  }
  // Waits 800 to 1599 ms; the random part keeps clients that failed together from returning
  // together. The wait stands after the try block because co_await is not allowed inside a catch
  // handler.
  auto pause = Clock::delay(800 + _randBelow(800));
  co_await pause;
  auto second = request();
  HttpResponse response = co_await second;
  co_return response;
}

// The limit applies to each attempt separately, not to the whole call. With 30 s and three
// timeouts, the attempts end at about 30 s, 62 s and 97 s, and then the timeout error is thrown.
QCoro::Task<HttpResponse> Gemini::_sendPatiently(Request request, qint64 timeoutMs, AiActionRef action) {
  const qint64 startMs = Clock::monotonicMs();
  std::optional<HttpResponse> last;
  std::optional<GeminiException> remembered;
  for (int attempt = 1; attempt <= 3; ++attempt) {
    // Forgets the reply of the round before, so that what follows the loop reflects the latest
    // attempt: a 503 followed by a timeout ends as the timeout.
    last.reset();
    try {
      auto limited = ai_time_limit::within(request(), timeoutMs);
      HttpResponse response = co_await limited;
      // Client errors such as 429 are returned without a repeat; turning them into an exception is
      // left to the caller.
      if (response.status < 500) co_return response;
      const GeminiException error = _exceptionOf(response);
      // A 5xx reply is repeated only when its kind is overloaded or timeout. With another kind it
      // is final.
      if (error.kind != GeminiErrorKind::overloaded && error.kind != GeminiErrorKind::timeout)
        co_return response;
      last = response;
    } catch (const AiTimeLimitReached&) {
      // Only the wait has ended here. The abandoned request runs on beside the next attempt, and
      // its reply is dropped.
      remembered.emplace(QStringLiteral("The AI took too long to answer."), GeminiErrorKind::timeout);
    } catch (const GeminiException&) {
      throw;
    } catch (const std::exception& error) {
      if (!networkFailure(error)) throw;
      remembered.emplace(QStringLiteral("Couldn't reach the AI service — check your connection."),
                         GeminiErrorKind::overloaded);
    }
    // Checked before the pause, so neither the last attempt nor one that used up the patience
    // announces a retry or waits for nothing.
    if (attempt == 3 || Clock::monotonicMs() - startMs > kPatienceMs) break;
    if (action && action->onRetry) action->onRetry();
    // Gives 1500 to 2499 ms after the first attempt and 4000 to 4999 ms after the second.
    auto pause = Clock::delay((attempt == 1 ? 1500 : 4000) + _randBelow(1000));
    co_await pause;
  }
  // A round that neither returned nor threw has set either last or remembered. An older remembered
  // error may still be there beside a newer reply, so last must be looked at first.
  if (last) {
    HttpResponse response = *last;
    co_return response;
  }
  throw *remembered;
}

// Understands two shapes: {"error":"code","message":"text"}, which yields a code, and
// {"error":{"message":"text"}}, which yields none. Without a usable message the text names the
// status, as in "AI request failed (HTTP 503)".
GeminiException Gemini::_exceptionOf(const HttpResponse& response) {
  std::optional<QString> code;
  std::optional<QString> message;
  // The pointers below lead into body, which ends with this block, so the code and the message are
  // copied out before it closes.
  if (const std::optional<stored_json::Value> body = objectOf(response)) {
    const stored_json::Value* error = body->member(u"error");
    const stored_json::Value* text = nullptr;
    if (error && error->asString()) {
      code = *error->asString();
      text = body->member(u"message");
    } else if (error && error->asObject()) {
      text = error->member(u"message");
    }
    if (text && text->asString()) message = *text->asString();
  }
  QString shown = message.value_or(QStringLiteral("AI request failed (HTTP %1)").arg(response.status));
  // Cut before classifying, so the classifier sees the same text as the exception carries.
  if (shown.size() > kMessageLimit) shown.truncate(kMessageLimit);
  return GeminiException(shown, gemini_models::classifyGeminiError(response.status, shown, code));
}

// Given a timeout, the request goes through _sendPatiently; without one it goes through _send, and
// the caller must keep a limit of its own.
QCoro::Task<stored_json::Array> Gemini::_rawParts(GeminiKind kind, QString body,
                                                  std::optional<qint64> timeoutMs, AiActionRef action) {
  const QString path =
      QStringLiteral("/v1beta/models/") + gemini_models::aliasOf(kind) + QStringLiteral(":generateContent");
  auto made = _endpoint(path, {{"Content-Type", "application/json"}}, action);
  const Endpoint endpoint = co_await made;
  const QByteArray bytes = body.toUtf8();
  // Captures copies because the function may be called again for a retry; every call starts a new
  // task with the same token and body.
  Request request = [endpoint, bytes] {
    return http_io::send("POST", endpoint.url, endpoint.headers, bytes, kAiLimits);
  };
  std::optional<HttpResponse> reply;
  if (timeoutMs) {
    auto sent = _sendPatiently(request, *timeoutMs, action);
    reply = co_await sent;
  } else {
    auto sent = _send(request);
    reply = co_await sent;
  }
  if (reply->status != 200) throw _exceptionOf(*reply);
  const std::optional<stored_json::Value> answer = objectOf(*reply);
  const auto unexpected = [] {
    return GeminiException(QStringLiteral("Unexpected AI response"), GeminiErrorKind::other);
  };
  if (!answer) throw unexpected();
  // A missing, null or empty list means no candidate and is explained further down. A value of
  // another type is an unexpected answer.
  const stored_json::Value* candidates = answer->member(u"candidates");
  const stored_json::Value* first = nullptr;
  if (candidates && !candidates->isNull()) {
    if (!candidates->asArray()) throw unexpected();
    if (!candidates->asArray()->empty()) first = &candidates->asArray()->front();
  }
  if (first && !first->asObject()) throw unexpected();
  if (first) {
    const stored_json::Value* content = first->member(u"content");
    const stored_json::Value* parts = content ? content->member(u"parts") : nullptr;
    // Copies the array out, since parts points into answer, which ends with this coroutine.
    if (parts && parts->asArray() && !parts->asArray()->empty()) co_return *parts->asArray();
  }
  const stored_json::Value* feedback = answer->member(u"promptFeedback");
  // Tells why there are no parts: a block reason on the prompt or a refusing finish reason means
  // declined. Anything else counts as an empty answer of kind overloaded, which the user reads as
  // a busy service.
  const bool blocked =
      feedback && feedback->member(u"blockReason") && !feedback->member(u"blockReason")->isNull();
  const bool refused =
      first && kRefusingFinishReasons.contains(stored_json::memberText(*first, u"finishReason"));
  if (blocked || refused)
    throw GeminiException(QStringLiteral("The AI couldn't help with this request."),
                          GeminiErrorKind::declined);
  throw GeminiException(QStringLiteral("The AI sent back an empty answer."), GeminiErrorKind::overloaded);
}

// The parts and the config go into the body raw, without escaping, so each must already be valid
// JSON; audioPart and textPart produce such parts. An empty config becomes {}.
QCoro::Task<QString> Gemini::generate(QStringList parts, QString config, std::optional<qint64> timeoutMs,
                                      AiActionRef action) {
  stored_json::Writer body;
  body.beginObject().key(u"contents").beginArray().beginObject().key(u"parts").beginArray();
  for (const QString& part : parts) body.raw(part);
  body.endArray().endObject().endArray();
  body.key(u"generationConfig").raw(config.isEmpty() ? QStringLiteral("{}") : config);
  body.endObject();
  auto asked = _rawParts(GeminiKind::text, body.text(), timeoutMs, action);
  const stored_json::Array answer = co_await asked;
  // Pieces are joined without a separator and trimmed only as a whole, so "Hel" and "lo " give
  // "Hello" and spaces between pieces survive. Parts without text are skipped.
  QString text;
  for (const stored_json::Value& part : answer)
    if (part.asObject())
      if (const stored_json::Value* piece = part.member(u"text"); piece && piece->asString())
        text += *piece->asString();
  text = text.trimmed();
  if (text.isEmpty())
    throw GeminiException(QStringLiteral("AI returned an empty response"), GeminiErrorKind::other);
  co_return text;
}

QString Gemini::transcriptionPrompt() { return QString::fromUtf8(kPrompt); }

// Describes an object with two arrays, speakers and segments, whose items are objects made by
// writeObjectSchema. Key and object calls must stay balanced, as each endObject closes the
// innermost open object.
QString Gemini::transcriptionConfig() {
  stored_json::Writer out;
  out.beginObject().key(u"responseMimeType").string(u"application/json").key(u"responseSchema");
  out.beginObject().key(u"type").string(u"OBJECT").key(u"properties").beginObject();
  out.key(u"speakers").beginObject().key(u"type").string(u"ARRAY").key(u"items");
  writeObjectSchema(out, {{QStringLiteral("speaker"), QStringLiteral("INTEGER")},
                          {QStringLiteral("voice"), QStringLiteral("STRING")}});
  out.endObject();
  out.key(u"segments").beginObject().key(u"type").string(u"ARRAY").key(u"items");
  writeObjectSchema(out, {{QStringLiteral("speaker"), QStringLiteral("INTEGER")},
                          {QStringLiteral("start"), QStringLiteral("NUMBER")},
                          {QStringLiteral("end"), QStringLiteral("NUMBER")},
                          {QStringLiteral("text"), QStringLiteral("STRING")}});
  out.endObject();
  out.endObject();
  // Puts speakers before segments, in line with the prompt, so the voices are listed before
  // segments refer to their numbers.
  for (const QStringView list : {u"required", u"propertyOrdering"})
    out.key(list).beginArray().string(u"speakers").string(u"segments").endArray();
  out.endObject().endObject();
  return out.text();
}

// One limit covers everything beneath it: upload, polling, the model's answer and a second try as
// WAV. When it runs out the inner work continues, but its text is dropped.
QCoro::Task<QString> Gemini::transcribe(QByteArray audio, QString mimeType, std::optional<QString> hint,
                                        qint64 timeoutMs, AiActionRef action) {
  try {
    auto limited = ai_time_limit::within(_transcribe(audio, mimeType, hint, action), timeoutMs);
    QString text = co_await limited;
    co_return text;
  } catch (const AiTimeLimitReached&) {
    throw GeminiException(QStringLiteral("AI took too long to answer — try again"), GeminiErrorKind::other);
  }
}

// Tries the audio as it came, then once more as WAV if the format may have been the trouble. Both
// tries use the same prompt, including the hint.
QCoro::Task<QString> Gemini::_transcribe(QByteArray audio, QString mimeType, std::optional<QString> hint,
                                         AiActionRef action) {
  QString prompt = transcriptionPrompt();
  if (hint) prompt += QStringLiteral("\n\n") + *hint;
  std::optional<GeminiException> first;
  try {
    auto raw = _transcribeRaw(audio, mimeType, prompt, action);
    QString text = co_await raw;
    co_return text;
  } catch (const GeminiException& error) {
    // Uses contains because the type may carry parameters, as in audio/webm;codecs=opus. Other
    // formats, and kinds for which stopsBatch holds, pass the error on at once.
    const bool reencodable = mimeType.contains(u"webm") || mimeType.contains(u"ogg");
    if (gemini_models::stopsBatch(error.kind) || !reencodable) throw;
    // Kept for the case that no WAV can be made, when the caller gets this first error. The second
    // try waits until after the handler, where co_await is allowed.
    first = error;
  }
  const std::optional<audio_tools_io::WavResult> wav = audio_tools_io::trimAudio(audio);
  if (!wav) throw *first;
  // _transcribeRaw measures the size afresh, so a WAV above the inline limit is uploaded even if
  // the original was sent inline. A failure here replaces the first one.
  auto again = _transcribeRaw(wav->bytes, QStringLiteral("audio/wav"), prompt, action);
  QString text = co_await again;
  co_return text;
}

QCoro::Task<QString> Gemini::_transcribeRaw(QByteArray audio, QString mimeType, QString prompt,
                                            AiActionRef action) {
  std::optional<QString> uri;
  // Audio of exactly kInlineAudioBytes still goes inline; one byte more is uploaded and sent as a
  // URI.
  if (audio.size() > kInlineAudioBytes) {
    auto upload = _uploadFile(audio, mimeType, action);
    uri = co_await upload;
  }
  const QStringList parts{audioPart(mimeType, uri, audio), textPart(prompt)};
  // Passes no timeout, because transcribe already limits the whole work.
  auto asked = generate(parts, transcriptionConfig(), std::nullopt, action);
  QString text = co_await asked;
  co_return text;
}

// Works in three steps that depend on each other: open a session, send all bytes to its address,
// then poll until the file is ACTIVE. The returned URI is what audioPart puts into the request.
QCoro::Task<QString> Gemini::_uploadFile(QByteArray audio, QString mimeType, AiActionRef action) {
  const HttpHeaders startHeaders{{"X-Goog-Upload-Protocol", "resumable"},
                                 {"X-Goog-Upload-Command", "start"},
                                 {"X-Goog-Upload-Header-Content-Length", QByteArray::number(audio.size())},
                                 {"X-Goog-Upload-Header-Content-Type", mimeType.toUtf8()},
                                 {"Content-Type", "application/json"}};
  auto made = _endpoint(QStringLiteral("/upload/v1beta/files"), startHeaders, action);
  const Endpoint start = co_await made;
  const QByteArray startBody = R"({"file":{"display_name":"recording"}})";
  Request starting = [start, startBody] {
    return http_io::send("POST", start.url, start.headers, startBody, kAiLimits);
  };
  // This step may be repeated by _send, since it carries only the announcement and none of the
  // audio.
  auto started = _send(starting);
  const HttpResponse session = co_await started;
  if (session.status != 200) throw _exceptionOf(session);
  const QByteArray uploadUrl = session.header("x-goog-upload-url");
  if (uploadUrl.isEmpty())
    throw GeminiException(QStringLiteral("AI upload: no session URL"), GeminiErrorKind::other);

  // Sent once: a repeated upload would store the file twice.
  auto common = _endpoint(
      QString(), {{"X-Goog-Upload-Offset", "0"}, {"X-Goog-Upload-Command", "upload, finalize"}}, action);
  // Made with an empty path: its URL serves only to compare origins, while its headers, with a
  // newly requested token, go out with the bytes.
  const Endpoint bytesEndpoint = co_await common;
  // The session comes from the proxy's reply: the token and the audio go nowhere else.
  const QUrl sessionUrl = QUrl::fromEncoded(uploadUrl);
  if (!http_io::sameOrigin(sessionUrl, bytesEndpoint.url))
    throw GeminiException(QStringLiteral("AI upload: session URL refused: not on the AI service"),
                          GeminiErrorKind::other);
  auto sent = http_io::send("POST", sessionUrl, bytesEndpoint.headers, audio, kAiLimits);
  const HttpResponse uploaded = co_await sent;
  if (uploaded.status != 200) throw _exceptionOf(uploaded);
  const std::optional<stored_json::Value> reply = objectOf(uploaded);
  const stored_json::Value* file = reply ? reply->member(u"file") : nullptr;
  const stored_json::Value* uri = file ? file->member(u"uri") : nullptr;
  const stored_json::Value* name = file ? file->member(u"name") : nullptr;
  // Both are needed: the URI is for the model's request, the name for the polling address.
  if (!uri || !uri->asString() || !name || !name->asString())
    throw GeminiException(QStringLiteral("AI upload: malformed response"), GeminiErrorKind::other);
  const QString fileUri = *uri->asString();
  // The file's name is "files/" and its id.
  const QString fileName = *name->asString();
  // "files/" has 6 characters, so files/abc leaves abc. The id becomes part of a request path and
  // is therefore checked before the path is built.
  if (!fileName.startsWith(u"files/") || !url_ids::accepted(url_ids::IdKind::aiFile, fileName.mid(6)))
    throw GeminiException(QStringLiteral("AI upload: malformed file name"), GeminiErrorKind::other);
  const QString filePath =
      QStringLiteral("/v1beta/files/") + url_ids::segment(url_ids::IdKind::aiFile, fileName.mid(6));
  const stored_json::Value* stateValue = file->member(u"state");
  // A missing state here counts as still processing, so polling settles it. In a polling reply it
  // counts as FAILED, which ends the loop.
  QString state =
      stateValue && stateValue->asString() ? *stateValue->asString() : QStringLiteral("PROCESSING");
  // A file that is ACTIVE right after the upload skips the loop without a pause.
  for (int poll = 0; poll < kUploadPolls && state == u"PROCESSING"; ++poll) {
    auto pause = Clock::delay(kUploadPollMs);
    co_await pause;
    // A new endpoint for each poll asks the token source again instead of holding one token
    // through the whole wait.
    auto polling = _endpoint(filePath, {}, action);
    const Endpoint stateEndpoint = co_await polling;
    Request asking = [stateEndpoint] {
      return http_io::send("GET", stateEndpoint.url, stateEndpoint.headers, {}, kAiLimits);
    };
    auto asked = _send(asking);
    const HttpResponse answer = co_await asked;
    if (answer.status != 200) throw _exceptionOf(answer);
    const std::optional<stored_json::Value> body = objectOf(answer);
    const stored_json::Value* now = body ? body->member(u"state") : nullptr;
    state = now && now->asString() ? *now->asString() : QStringLiteral("FAILED");
  }
  // Also reached with PROCESSING when the polls are used up, so slow processing and failed
  // processing give the same error.
  if (state != u"ACTIVE")
    throw GeminiException(QStringLiteral("AI could not process the audio file"), GeminiErrorKind::other);
  co_return fileUri;
}

// Sends the audio as the plain request body, with duration and speaker count in headers. None
// means the engine route can't be used, which differs from a failure, and that is thrown.
QCoro::Task<std::optional<stored_json::Value>> Gemini::transcribeWords(QByteArray audio, QString mimeType,
                                                                       qint64 durationMs, int speakers,
                                                                       AiActionRef action) {
  HttpHeaders headers{
      {"Content-Type", mimeType.isEmpty() ? QByteArray("application/octet-stream") : mimeType.toUtf8()}};
  // Zero or a negative number means unknown, and the header is left out; the same goes for the
  // speakers.
  if (durationMs > 0) headers.append({"x-qen-ai-audio-ms", QByteArray::number(durationMs)});
  if (speakers > 0) headers.append({"x-qen-ai-speakers", QByteArray::number(speakers)});
  auto made = _endpoint(QStringLiteral("/transcribe"), headers, action);
  const Endpoint endpoint = co_await made;
  const QByteArray bytes = audio;  // a local for the lambda (GCC 12)
  Request request = [endpoint, bytes] {
    return http_io::send("POST", endpoint.url, endpoint.headers, bytes, kAiLimits);
  };
  std::optional<HttpResponse> reply;
  try {
    // The limit spans both attempts of _send and the pause between them.
    auto limited = ai_time_limit::within(_send(request), kEngineTimeoutMs);
    reply = co_await limited;
  } catch (const AiTimeLimitReached&) {
    throw GeminiException(QStringLiteral("Transcription took too long to answer — try again"),
                          GeminiErrorKind::other);
  }
  if (reply->status == 404) co_return std::nullopt;
  // Only a 409 that names engine_unavailable counts as an absent engine; any other 409 becomes an
  // exception below.
  if (reply->status == 409 && _replyText(*reply).contains(u"engine_unavailable")) co_return std::nullopt;
  if (reply->status != 200) throw _exceptionOf(*reply);
  std::optional<stored_json::Value> body = objectOf(*reply);
  const stored_json::Value* words = body ? body->member(u"words") : nullptr;
  // Checks that words is a list but not what its entries hold, which is left to the reader of the
  // result.
  if (!words || !words->asArray())
    throw GeminiException(QStringLiteral("Unexpected transcription response"), GeminiErrorKind::other);
  co_return body;
}

// Only the kinds disabled and other show the exception's own message; the rest have fixed
// sentences, so changing their message doesn't alter what the user reads.
QString gemini::aiFailureMessage(const GeminiException& error) {
  switch (error.kind) {
    case GeminiErrorKind::disabled:
      return error.message.isEmpty()
                 ? QStringLiteral("AI features are switched off right now. Please try again later.")
                 : error.message;
    case GeminiErrorKind::unconfigured:
      return QStringLiteral("AI isn't available yet.");
    case GeminiErrorKind::overloaded:
      return QStringLiteral("The AI service is busy right now — please try again in a minute.");
    case GeminiErrorKind::timeout:
      return QStringLiteral("The AI is taking too long right now — please try again in a minute.");
    case GeminiErrorKind::declined:
      return QStringLiteral("The AI couldn't help with this request — try rewording it.");
    case GeminiErrorKind::other:
      break;
  }
  return QStringLiteral("AI failed: ") + uncaught::shownReason(error.message);
}

// Rethrows the stored error because that is how its type can be found out. A null pointer throws
// nothing and, like an exception not derived from std::exception, ends at the last line.
QString gemini::aiFailureMessage(const std::exception_ptr& error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const GeminiException& caught) {
    return aiFailureMessage(caught);
  } catch (const std::exception& caught) {
    return QStringLiteral("AI failed: ") + uncaught::shownReason(caught);
  } catch (...) {
  }
  return QStringLiteral("AI failed: ") + uncaught::shownReason(uncaught::errorText(error));
}
