#include "platform/http_io.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroNetworkReply>
#include <QtCore/QCoreApplication>
#include <QtCore/QMetaEnum>
#include <QtCore/QPointer>
#include <QtCore/QPromise>
#include <QtCore/QThread>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>
#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>

#include "base/clock.h"
#include "platform/http_io_stand_in.h"

namespace {

struct ReplyDeleter {
  void operator()(QNetworkReply* reply) const { reply->deleteLater(); }
};

// Connection, proxy and protocol failures. The other codes of the enum
// stand for an HTTP status (ProtocolInvalidOperationError is a 400), which
// is a reply like any other.
bool isTransportFailure(QNetworkReply::NetworkError error) {
  return (error > QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied) ||
         error == QNetworkReply::ProtocolUnknownError || error == QNetworkReply::ProtocolFailure;
}

// The client's own text for a failed transport: the name of Qt's error
// first, so that callers can tell a network failure by its name.
QString failureText(QNetworkReply* reply) {
  const char* name = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(reply->error());
  return QString::fromLatin1(name ? name : "UnknownNetworkError") + QStringLiteral(": ") +
         reply->errorString();
}

// What the connection reads ahead of the reply's reader. Without a bound Qt's
// HTTP thread reads a reply as fast as it comes and holds it, unreported,
// for as long as more of it keeps arriving.
constexpr qint64 kReadAheadBytes = 1024 * 1024;

QNetworkRequest requestFor(const QUrl& url, const HttpHeaders& headers) {
  QNetworkRequest request(url);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  for (const auto& [name, value] : headers) request.setRawHeader(name, value);
  return request;
}

QNetworkReply* start(QNetworkAccessManager& network, const QNetworkRequest& request, const QByteArray& method,
                     const QByteArray& body) {
  QNetworkReply* reply = method == "GET" && body.isEmpty() ? network.get(request)
                                                           : network.sendCustomRequest(request, method, body);
  reply->setReadBufferSize(kReadAheadBytes);
  // Qt hands the bound to the connection only once the request is under way,
  // which a request with a body may not be yet; by the reply's head it is.
  QObject::connect(reply, &QNetworkReply::metaDataChanged, reply,
                   [reply] { reply->setReadBufferSize(kReadAheadBytes); });
  return reply;
}

// Why a request was given up before its end.
enum class Cut { none, stalled, late, tooLarge, callerGone };

// The failure a cut request raises.
[[noreturn]] void throwCut(Cut cut, const http_io::Limits& limits) {
  if (cut == Cut::tooLarge)
    throw HttpReplyTooLarge(
        QStringLiteral("ReplyTooLargeError: the reply ran past %1 bytes").arg(limits.maxBodyBytes));
  if (cut == Cut::late)
    throw HttpTransportError(
        QStringLiteral("TimeoutError: no whole reply within %1 s").arg(limits.totalMs / 1000));
  throw HttpTransportError(QStringLiteral("TimeoutError: no progress for %1 s").arg(limits.stallMs / 1000));
}

// The reply's body as it arrives, up to a limit.
class BodyIntake {
 public:
  explicit BodyIntake(qint64 maxBodyBytes) : maxBodyBytes_(maxBodyBytes) {}

  // Moves what has arrived into the body; false once the reply has run past
  // the limit, or announces that it will.
  bool take(QNetworkReply* reply) {
    if (reply->header(QNetworkRequest::ContentLengthHeader).toLongLong() > maxBodyBytes_) return false;
    if (body_.size() + reply->bytesAvailable() > maxBodyBytes_) return false;
    body_ += reply->readAll();
    return true;
  }

  QByteArray takeBody() { return std::exchange(body_, {}); }

 private:
  const qint64 maxBodyBytes_;
  QByteArray body_;
};

// The reply of a finished request, or why there is none.
struct Outcome {
  HttpResponse response;
  QString failure;  // empty when there is a reply
  Cut cut = Cut::none;
};

// The outcome of a finished reply whose body intake took.
Outcome outcomeOf(QNetworkReply* reply, BodyIntake& intake) {
  Outcome outcome;
  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (!status.isValid() || isTransportFailure(reply->error())) {
    outcome.failure = failureText(reply);
    return outcome;
  }
  if (!intake.take(reply)) {
    outcome.cut = Cut::tooLarge;
    return outcome;
  }
  outcome.response.status = status.toInt();
  for (const auto& pair : reply->rawHeaderPairs()) outcome.response.headers.append({pair.first, pair.second});
  outcome.response.body = intake.takeBody();
  return outcome;
}

// Requests with large bodies go out from here. QNetworkAccessManager copies
// a body into the connection, piece by piece, on the thread that owns the
// request; for megabytes that is milliseconds at a time.
class NetworkThread {
 public:
  static NetworkThread& get() {
    static NetworkThread* running = nullptr;
    if (!running) {
      running = new NetworkThread;
      // Before the application object goes, while the thread can still
      // take its manager down.
      qAddPostRoutine([] {
        delete running;
        running = nullptr;
      });
    }
    return *running;
  }

  QObject* context() { return context_; }

  // On the thread only.
  QNetworkAccessManager& manager() {
    if (!manager_) {
      manager_ = new QNetworkAccessManager;
      manager_->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    }
    return *manager_;
  }

 private:
  NetworkThread() {
    thread_.setObjectName(QStringLiteral("http_io network"));
    context_ = new QObject;
    context_->moveToThread(&thread_);
    thread_.start();
  }
  ~NetworkThread() {
    QMetaObject::invokeMethod(
        context_,
        [this] {
          delete manager_;
          manager_ = nullptr;
          context_->deleteLater();  // as the thread ends
        },
        Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
  }

  QThread thread_;
  QObject* context_ = nullptr;
  QNetworkAccessManager* manager_ = nullptr;
};

// What the two threads share of one request on the network thread.
struct Exchange {
  explicit Exchange(qint64 maxBodyBytes) : intake(maxBodyBytes) {}
  QPromise<Outcome> done;
  std::atomic<bool> moved{false};  // bytes moved since the stall watch last looked
  QNetworkReply* reply = nullptr;  // network thread only
  Cut cut = Cut::none;             // network thread only
  BodyIntake intake;               // network thread only
};

// What the network thread does with a finished request's outcome before the
// caller sees it.
using Landing = std::function<void(Outcome&)>;

// Starts the request on the network thread; whole stays shared until the
// reply is gone. landing, when given, runs on the network thread once the
// reply has ended.
QFuture<Outcome> startOnNetworkThread(std::shared_ptr<Exchange> exchange, QByteArray method, QUrl url,
                                      HttpHeaders headers, QByteArray whole, qint64 offset, qint64 length,
                                      Landing landing = {}) {
  exchange->done.start();
  QFuture<Outcome> future = exchange->done.future();
  NetworkThread& network = NetworkThread::get();
  QMetaObject::invokeMethod(network.context(), [&network, exchange, method, url, headers, whole, offset,
                                                length, landing] {
    const QByteArray part = QByteArray::fromRawData(whole.constData() + offset, length);
    QNetworkReply* reply = start(network.manager(), requestFor(url, headers), method, part);
    exchange->reply = reply;
    const auto moved = [exchange](qint64, qint64) { exchange->moved.store(true, std::memory_order_relaxed); };
    QObject::connect(reply, &QNetworkReply::uploadProgress, moved);
    QObject::connect(reply, &QNetworkReply::downloadProgress, moved);
    // Every arrival, not only the progress reports, which Qt spaces out.
    QObject::connect(reply, &QNetworkReply::readyRead, [exchange, reply] {
      exchange->moved.store(true, std::memory_order_relaxed);
      if (exchange->cut != Cut::none || exchange->intake.take(reply)) return;
      exchange->cut = Cut::tooLarge;
      QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
    });
    QObject::connect(reply, &QNetworkReply::finished, [exchange, whole, reply, landing] {
      exchange->reply = nullptr;
      Outcome outcome = outcomeOf(reply, exchange->intake);
      if (exchange->cut != Cut::none) outcome.cut = exchange->cut;
      if (landing && outcome.failure.isEmpty() && outcome.cut == Cut::none) landing(outcome);
      exchange->done.addResult(std::move(outcome));
      exchange->done.finish();
      reply->deleteLater();
    });
  });
  return future;
}

// Gives up a request on the network thread; nothing when it has ended.
void abandon(const std::shared_ptr<Exchange>& exchange, Cut cut) {
  QMetaObject::invokeMethod(NetworkThread::get().context(), [exchange, cut] {
    if (!exchange->reply) return;
    if (exchange->cut == Cut::none) exchange->cut = cut;
    exchange->reply->abort();
  });
}

// The requests under way, for tests that move a manual clock only while none is.
std::atomic<int> inFlight{0};

struct InFlight {
  InFlight() { inFlight.fetch_add(1, std::memory_order_relaxed); }
  ~InFlight() { inFlight.fetch_sub(1, std::memory_order_relaxed); }
  InFlight(const InFlight&) = delete;
  InFlight& operator=(const InFlight&) = delete;
};

// Waits for a request started on the network thread. The stall watch and the
// total deadline run here, on this thread's clock: the watch looks sixty
// times per stallMs and gives up once it has seen nothing move for stallMs.
// A failed transport throws.
QCoro::Task<Outcome> awaitOffThread(std::shared_ptr<Exchange> exchange, QFuture<Outcome> future,
                                    http_io::Limits limits) {
  const InFlight counted;
  const qint64 lookMs = std::max<qint64>(limits.stallMs / 60, 1);
  const qint64 looksToStall = std::max<qint64>(limits.stallMs / lookMs, 1);
  qint64 quiet = 0;
  Timer watch([&quiet, looksToStall, exchange] {
    if (exchange->moved.exchange(false, std::memory_order_relaxed)) {
      quiet = 0;
    } else if (++quiet == looksToStall) {
      abandon(exchange, Cut::stalled);
    }
  });
  watch.startPeriodic(lookMs);
  Timer deadline([exchange] { abandon(exchange, Cut::late); });
  deadline.start(limits.totalMs);
  // Given up when this caller is gone, too.
  struct Abandoner {
    std::shared_ptr<Exchange> exchange;
    bool ended = false;
    ~Abandoner() {
      if (!ended) abandon(exchange, Cut::callerGone);
    }
  } abandoner{exchange};
  Outcome outcome = co_await future;
  abandoner.ended = true;
  watch.stop();
  deadline.stop();
  if (outcome.cut != Cut::none) throwCut(outcome.cut, limits);
  if (!outcome.failure.isEmpty()) throw HttpTransportError(outcome.failure);
  co_return outcome;
}

}  // namespace

QByteArray HttpResponse::header(const QByteArray& name) const {
  for (const auto& [key, value] : headers)
    if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
  return {};
}

QString HttpResponse::text() const {
  const QByteArray type = header("Content-Type").toLower();
  const qsizetype at = type.indexOf("charset=");
  if (at >= 0) {
    QByteArray charset = type.mid(at + 8);
    charset = charset.left(charset.indexOf(';')).trimmed();
    if (charset.startsWith('"')) charset = charset.mid(1, charset.size() - 2);
    if (charset == "utf-8" || charset == "utf8") return QString::fromUtf8(body);
  }
  return QString::fromLatin1(body);
}

namespace http_io {

namespace {

QPointer<QNetworkAccessManager>& standIn() {
  static QPointer<QNetworkAccessManager> network;
  return network;
}

}  // namespace

QNetworkAccessManager& manager() {
  if (standIn()) return *standIn();
  // Owned by the application object, so it goes before the event loop does.
  static QPointer<QNetworkAccessManager> shared;
  if (!shared) {
    shared = new QNetworkAccessManager(QCoreApplication::instance());
    shared->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
  }
  return *shared;
}

void useManagerForTests(QNetworkAccessManager* network) { standIn() = network; }

int requestsInFlightForTests() { return inFlight.load(std::memory_order_relaxed); }

QCoro::Task<HttpResponse> send(QByteArray method, QUrl url, HttpHeaders headers, QByteArray body,
                               qint64 stallMs) {
  Limits limits;
  limits.stallMs = stallMs;
  co_return co_await send(std::move(method), std::move(url), std::move(headers), std::move(body), limits);
}

QCoro::Task<HttpResponse> send(QByteArray method, QUrl url, HttpHeaders headers, QByteArray body,
                               Limits limits) {
  const InFlight counted;
  QNetworkAccessManager& network = manager();
  std::unique_ptr<QNetworkReply, ReplyDeleter> reply(start(network, requestFor(url, headers), method, body));
  // A request that moves no byte for stallMs, or has not ended by its
  // deadline, is given up: one hung connection must not hold up the work
  // queued behind it.
  Cut cut = Cut::none;
  // The first reason holds; a later one asks for the end again.
  const auto cutOff = [&cut, raw = reply.get()](Cut why) {
    if (cut == Cut::none) cut = why;
    // From the event loop: the reply's end resumes this coroutine, which
    // must not happen inside a timer's or a signal's own callback.
    QMetaObject::invokeMethod(raw, &QNetworkReply::abort, Qt::QueuedConnection);
  };
  Timer stall([&cutOff] { cutOff(Cut::stalled); });
  stall.start(limits.stallMs);
  Timer deadline([&cutOff] { cutOff(Cut::late); });
  deadline.start(limits.totalMs);
  BodyIntake intake(limits.maxBodyBytes);
  // Every arrival, not only the progress reports, which Qt spaces out.
  const auto downloads = QObject::connect(reply.get(), &QNetworkReply::readyRead,
                                          [&stall, &cutOff, &intake, &cut, limits, raw = reply.get()] {
                                            stall.start(limits.stallMs);
                                            if (cut == Cut::none && !intake.take(raw)) cutOff(Cut::tooLarge);
                                          });
  const auto uploads = QObject::connect(reply.get(), &QNetworkReply::uploadProgress,
                                        [&stall, limits](qint64, qint64) { stall.start(limits.stallMs); });
  co_await reply.get();
  QObject::disconnect(downloads);
  QObject::disconnect(uploads);
  stall.stop();
  deadline.stop();
  if (cut != Cut::none) throwCut(cut, limits);
  Outcome outcome = outcomeOf(reply.get(), intake);
  if (outcome.cut != Cut::none) throwCut(outcome.cut, limits);
  if (!outcome.failure.isEmpty()) throw HttpTransportError(outcome.failure);
  co_return std::move(outcome.response);
}

QCoro::Task<HttpResponse> sendPart(QByteArray method, QUrl url, HttpHeaders headers, QByteArray whole,
                                   qint64 offset, qint64 length, qint64 stallMs) {
  if (offset < 0 || length < 0 || offset + length > whole.size())
    throw std::out_of_range("http_io::sendPart: the part lies outside the bytes");
  Limits limits;
  limits.stallMs = stallMs;
  if (length < kOffThreadPartBytes) {
    auto sending = send(std::move(method), std::move(url), std::move(headers),
                        QByteArray::fromRawData(whole.constData() + offset, length), limits);
    co_return co_await std::move(sending);
  }
  auto exchange = std::make_shared<Exchange>(limits.maxBodyBytes);
  QFuture<Outcome> future = startOnNetworkThread(exchange, method, url, headers, whole, offset, length);
  auto waiting = awaitOffThread(exchange, future, limits);
  Outcome outcome = co_await std::move(waiting);
  co_return std::move(outcome.response);
}

QCoro::Task<ReceivedPart> receivePart(QUrl url, HttpHeaders headers, std::shared_ptr<QByteArray> into,
                                      qint64 offset, qint64 stallMs) {
  if (!into || offset < 0 || offset > into->size())
    throw std::out_of_range("http_io::receivePart: the offset lies outside the buffer");
  auto landed = std::make_shared<qint64>(-1);
  // Locals, not the parameters themselves, go into the lambda (GCC 12).
  const std::shared_ptr<QByteArray> buffer = into;
  const qint64 at = offset;
  // On the network thread, while the caller leaves the buffer alone.
  const Landing land = [buffer, at, landed](Outcome& outcome) {
    QByteArray& body = outcome.response.body;
    if (outcome.response.status != 206 || body.size() > buffer->size() - at) return;
    std::memcpy(buffer->data() + at, body.constData(), size_t(body.size()));
    *landed = body.size();
    body = QByteArray();
  };
  Limits limits;
  limits.stallMs = stallMs;
  limits.maxBodyBytes = into->size();
  auto exchange = std::make_shared<Exchange>(limits.maxBodyBytes);
  QFuture<Outcome> future = startOnNetworkThread(exchange, "GET", url, headers, {}, 0, 0, land);
  auto waiting = awaitOffThread(exchange, future, limits);
  Outcome outcome = co_await std::move(waiting);
  ReceivedPart received;
  received.response = std::move(outcome.response);
  received.landed = *landed;
  co_return received;
}

QByteArray formComponent(const QString& value) { return QUrl::toPercentEncoding(value).replace("%20", "+"); }

QString percentEncoded(const QString& text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); }

bool sameOrigin(const QUrl& a, const QUrl& b) {
  return a.scheme() == b.scheme() && a.host() == b.host() && a.port() == b.port();
}

bool secureOrLoopback(const QUrl& url) {
  if (!url.isValid() || url.host().isEmpty()) return false;
  if (url.scheme() == u"https") return true;
  // QUrl gives an IPv6 host without its brackets.
  const QString host = url.host();
  return url.scheme() == u"http" && (host == u"127.0.0.1" || host == u"localhost" || host == u"::1");
}

bool isNetworkError(const QString& errorText) {
  // How the HTTP client names a failure to reach the other side (the name of
  // Qt's network error, or the client's own stall time-out).
  static const QStringList kNetworkMarkers{
      QStringLiteral("ConnectionRefusedError"),     QStringLiteral("RemoteHostClosedError"),
      QStringLiteral("HostNotFoundError"),          QStringLiteral("TimeoutError"),
      QStringLiteral("SslHandshakeFailedError"),    QStringLiteral("TemporaryNetworkFailureError"),
      QStringLiteral("NetworkSessionFailedError"),  QStringLiteral("BackgroundRequestNotAllowedError"),
      QStringLiteral("UnknownNetworkError"),        QStringLiteral("ProxyConnectionRefusedError"),
      QStringLiteral("ProxyConnectionClosedError"), QStringLiteral("ProxyNotFoundError"),
      QStringLiteral("ProxyTimeoutError"),          QStringLiteral("UnknownProxyError")};
  for (const QString& marker : kNetworkMarkers)
    if (errorText.contains(marker)) return true;
  return false;
}

}  // namespace http_io
