#pragma once
// A loopback fake of the maker's AI proxy under "/api/ai": generateContent by
// model alias, the resumable upload with its session URL and file state, and
// the speech-engine route "/transcribe". Replies come from the script (status,
// body, headers and delay per request, in order) and, when it is empty, from
// the route's default answer; every request is kept in the log.
#include <QtCore/QList>
#include <QtCore/QString>
#include <functional>

#include "fake_http_server.h"

class FakeAiProxy {
 public:
  // The bearer token the fake hands the client.
  static inline const QString kToken = QStringLiteral("ya29.ai-token");

  FakeAiProxy();

  // Points the client at this fake, answered in-process, with kToken as the user's access token.
  void install();
  // The same, answered over the socket.
  void installOverSocket();
  QString base() const { return server_.base(); }
  const FakeHttpServer& server() const { return server_; }

  // The next requests' replies, the first queued first.
  void queue(FakeResponse reply) { script.append(std::move(reply)); }
  QList<FakeResponse> script;
  // The reply when the script is empty; by default the route's own answer.
  std::function<FakeResponse(const FakeRequest&)> answer;

  // The request log.
  const QList<FakeRequest>& requests() const { return server_.requests; }
  // When each request arrived, on the application's monotonic clock.
  QList<qint64> arrivedAtMs;
  int count(const QString& pathPart) const;

  // A generateContent answer whose one candidate holds text.
  static FakeResponse candidate(const QString& text);
  // The proxy's own error form {"error": code, "message": message}.
  static FakeResponse error(int status, const QString& code, const QString& message);
  // The model service's error form {"error": {"message": message}}.
  static FakeResponse modelError(int status, const QString& message);
  static FakeResponse json(int status, const QString& body) { return FakeResponse::json(status, body); }
  FakeResponse routeDefault(const FakeRequest& request) const;

 private:
  FakeResponse handle(const FakeRequest& request);

  FakeHttpServer server_;
};
