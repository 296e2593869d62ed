#pragma once
// The HTTP client of the application code on QNetworkAccessManager: one
// request, its whole reply. A reply of any status is a result; only a failure
// to get one (no connection, failed name lookup, reset connection) throws.
#include <QCoro/QCoroTask>
#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <memory>
#include <stdexcept>
#include <utility>

class QNetworkAccessManager;

// The transport failed; the message is the HTTP client's own.
class HttpTransportError : public std::runtime_error {
 public:
  explicit HttpTransportError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// The reply ran past the bytes the caller accepts; it was cut off there.
class HttpReplyTooLarge : public HttpTransportError {
 public:
  using HttpTransportError::HttpTransportError;
};

using HttpHeaders = QList<std::pair<QByteArray, QByteArray>>;

struct HttpResponse {
  int status = 0;
  HttpHeaders headers;
  QByteArray body;

  // The first header of that name (case-insensitive), empty when absent.
  QByteArray header(const QByteArray& name) const;
  // The body decoded by the charset its Content-Type names: UTF-8, else
  // Latin-1 (also when none is named).
  QString text() const;
};

namespace http_io {

// No byte moving in either direction for this long fails a request.
constexpr qint64 kStallTimeoutMs = 60'000;
// A request that has not ended this long after it started fails, however
// steadily its bytes trickle.
constexpr qint64 kTotalTimeoutMs = 15 * 60'000;
// A reply body longer than this is cut off as it arrives and fails the
// request.
constexpr qint64 kMaxBodyBytes = 64 * 1024 * 1024;

// The bounds of one request.
struct Limits {
  qint64 stallMs = kStallTimeoutMs;
  qint64 totalMs = kTotalTimeoutMs;
  qint64 maxBodyBytes = kMaxBodyBytes;
};

// Sends one request and waits for the whole reply. Redirects are handed to
// the caller, never followed. body may be a view of the caller's bytes
// (QByteArray::fromRawData) that outlives the call. A failed transport
// raises HttpTransportError whose text starts with the name of Qt's network
// error ("ConnectionRefusedError: ...", "TimeoutError: ..." for a stall or
// the total deadline); a body past the limit raises HttpReplyTooLarge.
QCoro::Task<HttpResponse> send(QByteArray method, QUrl url, HttpHeaders headers = {}, QByteArray body = {},
                               qint64 stallMs = kStallTimeoutMs);
QCoro::Task<HttpResponse> send(QByteArray method, QUrl url, HttpHeaders headers, QByteArray body,
                               Limits limits);

// Parts of at least this many bytes are sent from the network thread.
constexpr qint64 kOffThreadPartBytes = 256 * 1024;

// As send, with the length bytes of whole from offset on as the body; whole
// is shared, not copied. A part of kOffThreadPartBytes or more goes out from
// a thread of its own, so that copying it into the connection never holds
// the calling thread; its stall is still timed on the calling thread's clock.
QCoro::Task<HttpResponse> sendPart(QByteArray method, QUrl url, HttpHeaders headers, QByteArray whole,
                                   qint64 offset, qint64 length, qint64 stallMs = kStallTimeoutMs);

// A ranged GET's reply; when it is a 206 whose body fits the buffer from the
// offset on, the body was copied there and is left empty here.
struct ReceivedPart {
  HttpResponse response;
  qint64 landed = -1;  // bytes written into the buffer; -1: none, the body is in response
};

// A GET from the network thread whose 206 body is written into into at
// offset there, so that megabytes of reply never pass through the calling
// thread. The caller must leave into alone until the call ends; into is
// shared so that a caller that goes away cannot pull it from under the
// network thread. Throws as send does, also for a body longer than the
// buffer from offset on; stalls and the total deadline are timed on the
// calling thread's clock.
QCoro::Task<ReceivedPart> receivePart(QUrl url, HttpHeaders headers, std::shared_ptr<QByteArray> into,
                                      qint64 offset, qint64 stallMs = kStallTimeoutMs);

// UTF-8 percent-encoding of a query value, with a space as "+".
QByteArray formComponent(const QString& value);
// UTF-8 percent-encoding of one part of an address (a path segment or a query value): every character
// but the unreserved ones.
QString percentEncoded(const QString& text);

// Whether two addresses have the same scheme, host and port: an address a reply names is used only
// on the service that gave it.
bool sameOrigin(const QUrl& a, const QUrl& b);

// Whether an address may carry a token: valid, with a host, over https or over plain http to this machine.
bool secureOrLoopback(const QUrl& url);

// Whether an error's text names a failure to reach the network (the connection, the name lookup, TLS, a
// proxy or the client's stall time-out), not an answer of the other side.
bool isNetworkError(const QString& errorText);

// The manager every request goes through; made on first use.
QNetworkAccessManager& manager();

}  // namespace http_io
