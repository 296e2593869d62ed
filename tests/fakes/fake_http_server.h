#pragma once
// A small HTTP/1.1 server on 127.0.0.1 with an ephemeral port, for the
// loopback fakes of remote services: one request per connection, each
// answered by a handler, every request kept for the test to inspect.
#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtNetwork/QTcpServer>
#include <functional>
#include <memory>
#include <optional>

#include "platform/http_io.h"
#include "task_outcome.h"
#include "until.h"

class QTcpSocket;
class QNetworkAccessManager;

struct FakeRequest {
  QByteArray method;
  QByteArray target;                         // path and query as sent
  QString path;                              // percent-decoded
  QList<std::pair<QString, QString>> query;  // form-decoded, in order
  HttpHeaders headers;
  QByteArray body;

  QByteArray header(const QByteArray& name) const;
  bool hasHeader(const QByteArray& name) const;
  std::optional<QString> queryValue(const QString& name) const;
};

struct FakeResponse {
  int status = 200;
  HttpHeaders headers{};
  QByteArray body{};
  // Closes the connection without a reply: the client sees a transport failure.
  bool drop = false;
  // Keeps the connection open and never answers.
  bool hold = false;
  // A body without end after the head: a piece each time the socket has
  // drained or, with everyMs, a piece every everyMs on the clock.
  struct Endless {
    QByteArray piece;
    int everyMs = 0;
  };
  std::optional<Endless> endless{};
  // Answers (or drops) only after this many ms on the application's clock.
  qint64 delayMs = 0;

  static FakeResponse json(int status, const QString& text);
  static FakeResponse dropped();
  static FakeResponse never();
  static FakeResponse streaming(Endless endless);
};

class FakeHttpServer {
 public:
  using Handler = std::function<FakeResponse(const FakeRequest&)>;

  explicit FakeHttpServer(Handler handler);
  ~FakeHttpServer();
  FakeHttpServer(const FakeHttpServer&) = delete;
  FakeHttpServer& operator=(const FakeHttpServer&) = delete;

  // "http://127.0.0.1:" + port.
  QString base() const;
  quint16 port() const { return server_.serverPort(); }

  // From now on this thread's client (http_io) reaches this server
  // in-process, without a socket: a reply's body comes a piece at each turn
  // of the event loop, an endless one without end, a paced one on the clock.
  // Requests for other hosts still go out. One server at a time.
  void answerInProcess();
  // The most body bytes the in-process replies held at once that the client
  // had not read; clearPeakHeldBytes starts the count again from what is held.
  qint64 peakHeldBytes() const;
  void clearPeakHeldBytes();

  // What the in-process replies hold of their bodies.
  struct Holding {
    qint64 now = 0;
    qint64 peak = 0;
  };

  // The body bytes of endless replies written to sockets so far.
  qint64 streamedBytes() const;

  // Keeps the request and answers it.
  FakeResponse respond(const FakeRequest& request);

  // A request whose head runs past this is refused with 431, one whose body
  // is longer than maxRequestBodyBytes with 413, before the rest is read.
  static constexpr qint64 kMaxHeadBytes = 64 * 1024;
  qint64 maxRequestBodyBytes = 256 * 1024 * 1024;

  QList<FakeRequest> requests;
  // Off, requests keeps each request without its body: a benchmark's uploads
  // of hundreds of megabytes are not held for the run.
  bool keepBodies = true;
  // Takes over a connection that asks for a web-socket upgrade; the socket
  // then belongs to the hook (it answers the handshake itself).
  std::function<void(QTcpSocket* socket, const FakeRequest& request)> upgrade;

 private:
  void accept();
  void read(QTcpSocket* socket);
  void refuse(QTcpSocket* socket, int status);
  void answer(QTcpSocket* socket, const FakeResponse& response);
  void stream(QTcpSocket* socket, const FakeResponse& response);

  Handler handler_;
  QTcpServer server_;
  QHash<QTcpSocket*, QByteArray> pending_;
  std::shared_ptr<Holding> holding_ = std::make_shared<Holding>();
  std::shared_ptr<qint64> streamed_ = std::make_shared<qint64>(0);
  std::unique_ptr<QNetworkAccessManager> inProcess_;
};

namespace fakes {

// What a connection's read-ahead, the kernel's socket buffers (a receive
// buffer may grow to 32 MiB) and the server's own buffer may hold past a
// client's cap on a reply once the client stops reading.
constexpr qint64 kInFlightBytes = 48 * 1024 * 1024;

// Waits as until (until.h) while the server streams endless bodies to a client
// whose cap on a reply is capBytes: the body bytes the server streamed until
// done() held, or -1 when it had streamed 512 MiB past the cap first.
qint64 streamedUntil(const FakeHttpServer& server, qint64 capBytes, const std::function<bool()>& done);

// Starts task and waits (as until) until it has completed.
template <typename T>
std::shared_ptr<TaskOutcome<T>> finish(QCoro::Task<T>&& task) {
  auto outcome = watch(std::move(task));
  until([&] { return outcome->done; });
  return outcome;
}

// A port on 127.0.0.1 where nothing listens: connections are refused.
quint16 closedPort();

}  // namespace fakes
