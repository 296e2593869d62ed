/*
 * Answers HTTP requests through one handler, by either of two ways. Over a loopback socket, bytes
 * are gathered per connection until parse finds a whole request, and the response is then written
 * out or streamed. In-process, a replacement network manager builds the same FakeRequest from the
 * client's call and plays the response back as a QNetworkReply, counting the bytes the client has
 * not read. Both ways meet in respond, which records the request and calls the handler. Delays and
 * paced bodies run on Timer, so a test that moves the clock by hand controls them.
 */
#include "fake_http_server.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QUrl>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QTcpSocket>
#include <cstring>

#include "base/clock.h"
#include "platform/http_io_stand_in.h"
#include "until.h"

namespace {

QString formDecode(QByteArray text) {
  // Has to come before the percent decoding: "a%2Bb+c" gives "a+b c", while the other order would
  // turn the encoded plus into a space too.
  text.replace('+', ' ');
  return QString::fromUtf8(QByteArray::fromPercentEncoding(text));
}

QByteArray reasonOf(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 204:
      return "No Content";
    case 206:
      return "Partial Content";
    case 302:
      return "Found";
    // Resumable uploads use 308 to say that a chunk was taken and more is expected, not to
    // redirect.
    case 308:
      return "Resume Incomplete";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 413:
      return "Content Too Large";
    case 416:
      return "Range Not Satisfiable";
    case 431:
      return "Request Header Fields Too Large";
    default:
      return "Status";
  }
}

// The path and query of the request's target.
void readTarget(FakeRequest& request) {
  // Split first and decode after, so that encoded delimiters stay part of their values:
  // "/a%3Fb?q=x%26y" has the path "/a?b" and one query item, q with "x&y".
  const qsizetype question = request.target.indexOf('?');
  const QByteArray path = question < 0 ? request.target : request.target.left(question);
  request.path = QString::fromUtf8(QByteArray::fromPercentEncoding(path));
  if (question < 0) return;
  for (const QByteArray& item : request.target.mid(question + 1).split('&')) {
    if (item.isEmpty()) continue;
    const qsizetype eq = item.indexOf('=');
    request.query.append({formDecode(item.left(eq)), eq < 0 ? QString() : formDecode(item.mid(eq + 1))});
  }
}

// A request as far as it has arrived.
struct Arrival {
  std::optional<FakeRequest> request;  // once all of it has arrived
  int refusal = 0;                     // the status that refuses it, when it is too large or malformed
};

// Keeps no state between calls: it gets all bytes received so far and starts over. A result with
// neither request nor refusal means that more bytes are needed.
Arrival parse(const QByteArray& data, qint64 maxBodyBytes) {
  const qsizetype headEnd = data.indexOf("\r\n\r\n");
  // An unfinished head is waited for until it passes the limit, so a client that never ends its
  // head cannot make the buffer grow without end.
  if (headEnd < 0) return {std::nullopt, data.size() > FakeHttpServer::kMaxHeadBytes ? 431 : 0};
  if (headEnd > FakeHttpServer::kMaxHeadBytes) return {std::nullopt, 431};
  const QList<QByteArray> lines = data.left(headEnd).split('\n');
  FakeRequest request;
  // value() gives an empty array for a missing word, so a broken request line yields an empty
  // method or target, not an access out of range.
  const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
  request.method = first.value(0);
  request.target = first.value(1);
  // Without a Content-Length the request counts as having no body and is complete at the end of
  // its head.
  qint64 length = 0;
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const qsizetype colon = lines[i].indexOf(':');
    if (colon < 0) continue;
    const QByteArray name = lines[i].left(colon).trimmed();
    const QByteArray value = lines[i].mid(colon + 1).trimmed();
    request.headers.append({name, value});
    if (name.compare("Content-Length", Qt::CaseInsensitive) != 0) continue;
    bool number = false;
    length = value.toLongLong(&number);
    if (!number || length < 0) return {std::nullopt, 400};
  }
  // Judged by the declared length, so an oversized upload is refused before its body has arrived.
  if (length > maxBodyBytes) return {std::nullopt, 413};
  // The 4 is the blank line that ends the head. With the head ending at 60 and a length of 10, the
  // body starts at 64 and 74 bytes are needed.
  if (data.size() < headEnd + 4 + length) return {};
  request.body = data.mid(headEnd + 4, qsizetype(length));
  readTarget(request);
  return {std::move(request), 0};
}

// The timer of an answer that waits, owned by its socket.
class DelayedAnswer : public QObject {
 public:
  explicit DelayedAnswer(QObject* socket) : QObject(socket) {}
  Timer timer;
};

// A reply made in-process from a fake response. Its body arrives a piece at
// each turn of the event loop (an endless one until it is given up, a paced
// one on the clock) and stays held until the client reads it.
class InProcessReply : public QNetworkReply {
 public:
  // A body of 600 KiB arrives as pieces of 256, 256 and 88 KiB.
  static constexpr qsizetype kPieceBytes = 256 * 1024;

  InProcessReply(QNetworkAccessManager::Operation operation, const QNetworkRequest& request,
                 const FakeResponse& response, std::shared_ptr<FakeHttpServer::Holding> holding,
                 QObject* parent)
      : QNetworkReply(parent), holding_(std::move(holding)) {
    setOperation(operation);
    setRequest(request);
    setUrl(request.url());
    // Unbuffered, so that QIODevice does not move bytes into a buffer of its own: they stay in
    // body_, and in the held count, until the client asks for them.
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    // Even an answer without delay emits no signal from here: begin queues its signals, which
    // gives the caller time to connect to the reply it is about to get.
    if (response.delayMs <= 0) {
      begin(response);
      return;
    }
    delay_.setCallback([this, response] { begin(response); });
    delay_.start(response.delayMs);
  }
  // Takes what was never read out of the shared count. After an abort nothing is held, so nothing
  // is subtracted twice.
  ~InProcessReply() override { holding_->now -= held(); }

  qint64 bytesAvailable() const override { return held() + QNetworkReply::bytesAvailable(); }
  bool isSequential() const override { return true; }
  // As a real reply's, the bytes not yet read go with the abort.
  void abort() override {
    // The count has to go down before the buffer is cleared, since held() is worked out from the
    // buffer. On a reply already finished this still drops the unread bytes, and end then does
    // nothing.
    holding_->now -= held();
    body_.clear();
    read_ = 0;
    end(QNetworkReply::OperationCanceledError, QStringLiteral("Operation canceled"));
  }

 protected:
  // Returns 0 when nothing is held, also after the last byte; the client learns of the end from
  // finished().
  qint64 readData(char* data, qint64 maxSize) override {
    const qint64 count = std::min(maxSize, held());
    std::memcpy(data, body_.constData() + read_, size_t(count));
    read_ += count;
    holding_->now -= count;
    // The buffer is let go once all of it is read. Until then the bytes already read stay in front
    // of read_, and the held count leaves them out.
    if (read_ == body_.size()) {
      body_.clear();
      read_ = 0;
    }
    return count;
  }

 private:
  void begin(const FakeResponse& response) {
    if (isFinished()) return;
    // No signal follows, so the reply stays open until the client aborts or deletes it.
    if (response.hold) return;
    if (response.drop) {
      later([this] { end(QNetworkReply::RemoteHostClosedError, QStringLiteral("Connection closed")); });
      return;
    }
    setAttribute(QNetworkRequest::HttpStatusCodeAttribute, response.status);
    setAttribute(QNetworkRequest::HttpReasonPhraseAttribute, reasonOf(response.status));
    for (const auto& [name, value] : response.headers) setRawHeader(name, value);
    if (response.endless) {
      piece_ = response.endless->piece;
      // With an interval the timer brings each piece, the first after one full interval. Without
      // one, next() sends a piece at each turn of the event loop.
      if (response.endless->everyMs > 0) {
        pace_.setCallback([this] { arrive(piece_); });
        pace_.startPeriodic(response.endless->everyMs);
      }
    } else {
      setRawHeader("Content-Length", QByteArray::number(response.body.size()));
      setHeader(QNetworkRequest::ContentLengthHeader, response.body.size());
      rest_ = response.body;
    }
    // The status and headers are announced one turn later and before any byte from next(), the
    // order in which clients expect them.
    later([this] {
      emit metaDataChanged();
      next();
    });
  }

  qint64 held() const { return body_.size() - read_; }

  // The call is queued on this object, so Qt drops it if the reply is deleted first.
  void later(std::function<void()> step) {
    QMetaObject::invokeMethod(this, std::move(step), Qt::QueuedConnection);
  }

  // The next piece of a body sent as fast as the client takes it.
  void next() {
    if (isFinished()) return;
    if (!piece_.isEmpty()) {
      if (pace_.isActive()) return;
      arrive(piece_);
      later([this] { next(); });
      return;
    }
    // Ends without an error whatever the status: a 404 shows in the status attribute, not as a
    // network error. After a body, the end comes one turn later than its last piece.
    if (rest_.isEmpty()) return end(QNetworkReply::NoError, {});
    arrive(rest_.left(kPieceBytes));
    rest_.remove(0, std::min(kPieceBytes, rest_.size()));
    later([this] { next(); });
  }

  // The counts are updated before readyRead, because a slot may read at once and lower them.
  // Nothing may follow the signal here: a slot may also abort the reply, which clears piece_, the
  // array that bytes can refer to.
  void arrive(const QByteArray& bytes) {
    if (isFinished()) return;
    body_ += bytes;
    holding_->now += bytes.size();
    holding_->peak = std::max(holding_->peak, holding_->now);
    emit readyRead();
  }

  // The one way for a reply to finish; the first caller wins, so finished() is emitted once. The
  // timers stop and the state is set before the signals, so a slot sees a reply that is already
  // finished.
  void end(QNetworkReply::NetworkError error, const QString& text) {
    if (isFinished()) return;
    pace_.stop();
    delay_.stop();
    rest_.clear();
    piece_.clear();
    if (error != QNetworkReply::NoError) setError(error, text);
    setFinished(true);
    if (error != QNetworkReply::NoError) emit errorOccurred(error);
    emit finished();
  }

  // Shared ownership, because a reply may outlive the server and still lowers the count when it is
  // destroyed.
  std::shared_ptr<FakeHttpServer::Holding> holding_;
  QByteArray body_;  // arrived, from read_ on not yet read
  qint64 read_ = 0;
  QByteArray rest_;   // of a body with an end, still to come
  QByteArray piece_;  // of a body without end
  Timer pace_;
  Timer delay_;
};

}  // namespace

// The client's requests for the server, answered without a socket.
class InProcessNetwork : public QNetworkAccessManager {
 public:
  InProcessNetwork(FakeHttpServer& server, std::shared_ptr<FakeHttpServer::Holding> holding)
      : server_(server), holding_(std::move(holding)) {
    setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    http_io::useManagerForTests(this);
  }
  // Unregisters the manager, so that the client is not left with a pointer to a destroyed object.
  ~InProcessNetwork() override { http_io::useManagerForTests(nullptr); }

 protected:
  QNetworkReply* createRequest(Operation operation, const QNetworkRequest& request,
                               QIODevice* outgoing) override {
    const QUrl url = request.url();
    // Requests for another host or port go out over the real network as usual.
    if (url.host() != QStringLiteral("127.0.0.1") || url.port() != server_.port())
      return QNetworkAccessManager::createRequest(operation, request, outgoing);
    FakeRequest fake;
    fake.method = methodOf(operation, request);
    fake.target = url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    readTarget(fake);
    for (const QByteArray& name : request.rawHeaderList())
      fake.headers.append({name, request.rawHeader(name)});
    // The whole body is read at once, and the size limits of parse play no part here. The headers
    // are those the client set itself; ones that Qt adds while sending, such as Host, are absent.
    if (outgoing) fake.body = outgoing->readAll();
    // The handler runs inside the client's own call, before the client has its reply object.
    const FakeResponse response = server_.respond(fake);
    // The client deletes it, and it may outlive this manager.
    return new InProcessReply(operation, request, response, holding_, nullptr);
  }

 private:
  static QByteArray methodOf(Operation operation, const QNetworkRequest& request) {
    switch (operation) {
      case HeadOperation:
        return "HEAD";
      case GetOperation:
        return "GET";
      case PutOperation:
        return "PUT";
      case PostOperation:
        return "POST";
      case DeleteOperation:
        return "DELETE";
      default:
        // Verbs without an operation of their own, such as PATCH, are sent as custom requests and
        // named in this attribute.
        return request.attribute(QNetworkRequest::CustomVerbAttribute).toByteArray();
    }
  }

  FakeHttpServer& server_;
  std::shared_ptr<FakeHttpServer::Holding> holding_;
};

// The first match wins and an absent header reads as empty; hasHeader tells that apart from a
// header sent with an empty value.
QByteArray FakeRequest::header(const QByteArray& name) const {
  for (const auto& [key, value] : headers)
    if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
  return {};
}

bool FakeRequest::hasHeader(const QByteArray& name) const {
  for (const auto& [key, value] : headers)
    if (key.compare(name, Qt::CaseInsensitive) == 0) return true;
  return false;
}

std::optional<QString> FakeRequest::queryValue(const QString& name) const {
  for (const auto& [key, value] : query)
    if (key == name) return value;
  return std::nullopt;
}

FakeResponse FakeResponse::json(int status, const QString& text) {
  return FakeResponse{status, {{"Content-Type", "application/json; charset=UTF-8"}}, text.toUtf8(), false};
}

FakeResponse FakeResponse::dropped() {
  FakeResponse response;
  response.drop = true;
  return response;
}

FakeResponse FakeResponse::never() {
  FakeResponse response;
  response.hold = true;
  return response;
}

FakeResponse FakeResponse::streaming(Endless endless) {
  FakeResponse response;
  response.endless = std::move(endless);
  return response;
}

FakeHttpServer::FakeHttpServer(Handler handler) : handler_(std::move(handler)) {
  QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] { accept(); });
  // Port 0 lets the system pick a free port, which base() can name from here on.
  server_.listen(QHostAddress::LocalHost, 0);
}

FakeHttpServer::~FakeHttpServer() {
  // Goes first, while the server it refers to is still whole; this also detaches it from the
  // client.
  inProcess_.reset();
  server_.close();
  // Sockets still open are children of the server and close after the members
  // below it are gone: they must not report their end to this server any more.
  for (QTcpSocket* socket : server_.findChildren<QTcpSocket*>())
    QObject::disconnect(socket, nullptr, nullptr, nullptr);
}

FakeResponse FakeHttpServer::respond(const FakeRequest& request) {
  // Recorded before the handler runs, so a handler that looks at the list finds its own request
  // last.
  requests.append(request);
  // Empties the recorded copy alone; the handler still gets the body. This keeps tests with large
  // uploads from piling them up in memory.
  if (!keepBodies) requests.last().body.clear();
  return handler_(request);
}

void FakeHttpServer::answerInProcess() { inProcess_ = std::make_unique<InProcessNetwork>(*this, holding_); }

qint64 FakeHttpServer::peakHeldBytes() const { return holding_->peak; }

// Falls back to what is held now, not to 0, since unread bytes of open replies still count.
void FakeHttpServer::clearPeakHeldBytes() { holding_->peak = holding_->now; }

qint64 FakeHttpServer::streamedBytes() const { return *streamed_; }

QString FakeHttpServer::base() const { return QStringLiteral("http://127.0.0.1:%1").arg(port()); }

void FakeHttpServer::accept() {
  // One signal can stand for several waiting connections, so the queue is emptied each time.
  while (QTcpSocket* socket = server_.nextPendingConnection()) {
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { read(socket); });
    QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
      // Drops a half-received request, so that a later socket at the same address does not start
      // with these bytes.
      pending_.remove(socket);
      socket->deleteLater();
    });
  }
}

void FakeHttpServer::read(QTcpSocket* socket) {
  QByteArray& data = pending_[socket];
  data += socket->readAll();
  const Arrival arrival = parse(data, maxRequestBodyBytes);
  if (arrival.refusal) return refuse(socket, arrival.refusal);
  // Not complete yet: the bytes stay in pending_, and the next readyRead parses them again
  // together with the new ones.
  if (!arrival.request) return;
  const FakeRequest* request = &*arrival.request;
  // Ends the life of the buffer that data refers to. The request is a copy of its own and stays
  // valid.
  pending_.remove(socket);
  if (upgrade && request->header("Upgrade").toLower() == "websocket") {
    // An upgrade bypasses respond, so it has to be recorded here. Cutting all connections then
    // hands the socket over entirely: its new owner also has to see to its deletion.
    requests.append(*request);
    QObject::disconnect(socket, nullptr, nullptr, nullptr);
    upgrade(socket, *request);
    return;
  }
  const FakeResponse response = respond(*request);
  if (response.delayMs <= 0) return answer(socket, response);
  // On the application's clock, so that a test's manual clock paces it; the
  // timer goes with the socket.
  auto* delay = new DelayedAnswer(socket);
  delay->timer.setCallback([this, socket, response] { answer(socket, response); });
  delay->timer.start(response.delayMs);
}

void FakeHttpServer::refuse(QTcpSocket* socket, int status) {
  pending_.remove(socket);
  // What the client still sends is read and dropped until the answer is out
  // and the connection closes.
  QObject::disconnect(socket, &QTcpSocket::readyRead, nullptr, nullptr);
  // Closing a socket with unread input can make TCP reset the connection, and the client could
  // then lose the refusal before reading it.
  QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] { socket->readAll(); });
  answer(socket, FakeResponse{status, {}, {}});
}

void FakeHttpServer::answer(QTcpSocket* socket, const FakeResponse& response) {
  if (response.drop) {
    socket->abort();
    return;
  }
  // The socket stays open without an answer until the client gives up or the server goes.
  if (response.hold) return;
  if (response.endless) return stream(socket, response);
  QByteArray out =
      "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonOf(response.status) + "\r\n";
  for (const auto& [name, value] : response.headers) out += name + ": " + value + "\r\n";
  // Each connection carries one request, so bytes after the first request are never looked at.
  out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\nConnection: close\r\n\r\n";
  out += response.body;
  socket->write(out);
  // Closes once the written bytes have gone out, so a large body is not cut short.
  socket->disconnectFromHost();
}

void FakeHttpServer::stream(QTcpSocket* socket, const FakeResponse& response) {
  QByteArray head =
      "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonOf(response.status) + "\r\n";
  for (const auto& [name, value] : response.headers) head += name + ": " + value + "\r\n";
  // No Content-Length is sent: the body lasts as long as the connection does.
  socket->write(head + "Connection: close\r\n\r\n");
  const QByteArray piece = response.endless->piece;
  // Counts bytes handed to the socket, which can run ahead of what the client has read. The
  // counter is shared, so the callback does not need the server object for it.
  const auto send = [socket, piece, streamed = streamed_] { *streamed += socket->write(piece); };
  if (response.endless->everyMs > 0) {
    // On the application's clock, so that a test's manual clock paces it.
    auto* pace = new Timer(send);
    QObject::connect(socket, &QObject::destroyed, [pace] { delete pace; });
    pace->startPeriodic(response.endless->everyMs);
    return;
  }
  // Refills when less than one piece is still unsent, so under two pieces wait here at a time and
  // a client that reads slowly holds the stream back.
  QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [socket, piece, send] {
    if (socket->bytesToWrite() < piece.size()) send();
  });
  send();
}

namespace fakes {

// Gives the bytes streamed since the call, or -1 if done() does not hold at the end. The wait
// stops past capBytes plus 512 MiB: with a cap of 8 MiB, after more than 520 MiB. done() is asked
// again for the result, so it must bear being called repeatedly.
qint64 streamedUntil(const FakeHttpServer& server, qint64 capBytes, const std::function<bool()>& done) {
  const qint64 before = server.streamedBytes();
  const qint64 limit = before + capBytes + 512 * 1024 * 1024;
  until([&] { return done() || server.streamedBytes() > limit; });
  return done() ? server.streamedBytes() - before : -1;
}

// Lets the system pick a free port and gives it up again, so connections to it are refused until
// something else binds it.
quint16 closedPort() {
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  const quint16 port = probe.serverPort();
  probe.close();
  return port;
}

}  // namespace fakes
