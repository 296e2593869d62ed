/*
 * Serves canned HTTP replies to the AI client in tests. The server hands its requests to handle,
 * which notes the arrival time, then takes the first scripted reply or, failing that, calls
 * answer. The static builders make the JSON bodies, and the install methods write this fake's
 * address and token into Gemini's static settings, so one of them must run before the code under
 * test makes its calls.
 */
#include "fake_ai_proxy.h"

#include "ai/gemini.h"
#include "base/clock.h"
#include "base/stored_json.h"

FakeAiProxy::FakeAiProxy() : server_([this](const FakeRequest& request) { return handle(request); }) {
  // answer is public, so a test can replace it and still call routeDefault for the routes it
  // leaves alone.
  answer = [this](const FakeRequest& request) { return routeDefault(request); };
}

void FakeAiProxy::install() {
  server_.answerInProcess();
  installOverSocket();
}

void FakeAiProxy::installOverSocket() {
  Gemini::baseAddress() = base();
  Gemini::accessToken() = []() -> QCoro::Task<std::optional<QString>> { co_return kToken; };
}

int FakeAiProxy::count(const QString& pathPart) const {
  int n = 0;
  // Matches any part of the path: "files" counts the upload's start as well as the later state
  // checks.
  for (const FakeRequest& request : requests())
    if (request.path.contains(pathPart)) ++n;
  return n;
}

FakeResponse FakeAiProxy::candidate(const QString& text) {
  stored_json::Writer out;
  out.beginObject().key(u"candidates").beginArray().beginObject().key(u"content").beginObject();
  out.key(u"parts").beginArray().beginObject().key(u"text").string(text).endObject().endArray();
  out.endObject().key(u"finishReason").string(u"STOP").endObject().endArray().endObject();
  return FakeResponse::json(200, out.text());
}

FakeResponse FakeAiProxy::error(int status, const QString& code, const QString& message) {
  stored_json::Writer out;
  out.beginObject().key(u"error").string(code).key(u"message").string(message).endObject();
  return FakeResponse::json(status, out.text());
}

FakeResponse FakeAiProxy::modelError(int status, const QString& message) {
  stored_json::Writer out;
  out.beginObject().key(u"error").beginObject().key(u"message").string(message).endObject().endObject();
  return FakeResponse::json(status, out.text());
}

FakeResponse FakeAiProxy::routeDefault(const FakeRequest& request) const {
  const QString& path = request.path;
  if (path.endsWith(u":generateContent")) return candidate(QStringLiteral("ok"));
  if (path == u"/api/ai/upload/v1beta/files") {
    FakeResponse reply = FakeResponse::json(200, QStringLiteral("{}"));
    // This path must begin as the next branch expects, or the client's upload would end in the 404
    // below.
    reply.headers.append(
        {"X-Goog-Upload-URL", (base() + QStringLiteral("/api/ai/upload-session/1")).toUtf8()});
    return reply;
  }
  if (path.startsWith(u"/api/ai/upload-session/"))
    return FakeResponse::json(
        200,
        QStringLiteral(R"({"file":{"uri":"https://files.test/f1","name":"files/f1","state":"ACTIVE"}})"));
  if (path.startsWith(u"/api/ai/v1beta/files/"))
    return FakeResponse::json(200, QStringLiteral(R"({"state":"ACTIVE"})"));
  return error(404, QStringLiteral("not_found"), QStringLiteral("No such route"));
}

FakeResponse FakeAiProxy::handle(const FakeRequest& request) {
  arrivedAtMs.append(Clock::monotonicMs());
  // The script goes by order of arrival, not by route: a queued reply goes to whichever request
  // comes next.
  if (!script.isEmpty()) return script.takeFirst();
  return answer(request);
}
