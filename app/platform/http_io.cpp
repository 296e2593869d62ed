#include "platform/http_io.h"

#include <QCoro/QCoroNetworkReply>
#include <QtCore/QCoreApplication>
#include <QtCore/QMetaEnum>
#include <QtCore/QPointer>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>
#include <memory>

#include "base/clock.h"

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

QNetworkAccessManager& manager() {
  // Owned by the application object, so it goes before the event loop does.
  static QPointer<QNetworkAccessManager> shared;
  if (!shared) {
    shared = new QNetworkAccessManager(QCoreApplication::instance());
    shared->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
  }
  return *shared;
}

QCoro::Task<HttpResponse> send(QByteArray method, QUrl url, HttpHeaders headers, QByteArray body,
                               qint64 stallMs) {
  QNetworkRequest request(url);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  for (const auto& [name, value] : headers) request.setRawHeader(name, value);
  QNetworkAccessManager& network = manager();
  std::unique_ptr<QNetworkReply, ReplyDeleter> reply(method == "GET" && body.isEmpty()
                                                         ? network.get(request)
                                                         : network.sendCustomRequest(request, method, body));
  // A request that moves no byte for stallMs is given up: one hung
  // connection must not hold up the work queued behind it.
  bool stalled = false;
  Timer stall([&stalled, raw = reply.get()] {
    stalled = true;
    // From the event loop: the reply's end resumes this coroutine, which
    // must not happen inside the timer's own callback.
    QMetaObject::invokeMethod(raw, &QNetworkReply::abort, Qt::QueuedConnection);
  });
  stall.start(stallMs);
  const auto progressed = [&stall, stallMs](qint64, qint64) { stall.start(stallMs); };
  const auto downloads = QObject::connect(reply.get(), &QNetworkReply::downloadProgress, progressed);
  const auto uploads = QObject::connect(reply.get(), &QNetworkReply::uploadProgress, progressed);
  co_await reply.get();
  QObject::disconnect(downloads);
  QObject::disconnect(uploads);
  stall.stop();
  if (stalled)
    throw HttpTransportError(QStringLiteral("TimeoutError: no progress for %1 s").arg(stallMs / 1000));
  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (!status.isValid() || isTransportFailure(reply->error()))
    throw HttpTransportError(failureText(reply.get()));
  HttpResponse response;
  response.status = status.toInt();
  for (const auto& pair : reply->rawHeaderPairs()) response.headers.append({pair.first, pair.second});
  response.body = reply->readAll();
  co_return response;
}

QByteArray formComponent(const QString& value) { return QUrl::toPercentEncoding(value).replace("%20", "+"); }

}  // namespace http_io
