#include "fake_http_server.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QUrl>
#include <QtNetwork/QTcpSocket>

#include "base/clock.h"

namespace {

QString formDecode(QByteArray text) {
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
    case 416:
      return "Range Not Satisfiable";
    default:
      return "Status";
  }
}

// The request when all of it has arrived, else none.
std::optional<FakeRequest> parse(const QByteArray& data) {
  const qsizetype headEnd = data.indexOf("\r\n\r\n");
  if (headEnd < 0) return std::nullopt;
  const QList<QByteArray> lines = data.left(headEnd).split('\n');
  FakeRequest request;
  const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
  request.method = first.value(0);
  request.target = first.value(1);
  qsizetype length = 0;
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const qsizetype colon = lines[i].indexOf(':');
    if (colon < 0) continue;
    const QByteArray name = lines[i].left(colon).trimmed();
    const QByteArray value = lines[i].mid(colon + 1).trimmed();
    request.headers.append({name, value});
    if (name.compare("Content-Length", Qt::CaseInsensitive) == 0) length = value.toLongLong();
  }
  if (data.size() < headEnd + 4 + length) return std::nullopt;
  request.body = data.mid(headEnd + 4, length);
  const qsizetype question = request.target.indexOf('?');
  const QByteArray path = question < 0 ? request.target : request.target.left(question);
  request.path = QString::fromUtf8(QByteArray::fromPercentEncoding(path));
  if (question >= 0) {
    for (const QByteArray& item : request.target.mid(question + 1).split('&')) {
      if (item.isEmpty()) continue;
      const qsizetype eq = item.indexOf('=');
      request.query.append({formDecode(item.left(eq)), eq < 0 ? QString() : formDecode(item.mid(eq + 1))});
    }
  }
  return request;
}

}  // namespace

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
  server_.listen(QHostAddress::LocalHost, 0);
}

FakeHttpServer::~FakeHttpServer() {
  server_.close();
  // Sockets still open are children of the server and close after the members
  // below it are gone: they must not report their end to this server any more.
  for (QTcpSocket* socket : server_.findChildren<QTcpSocket*>())
    QObject::disconnect(socket, nullptr, nullptr, nullptr);
}

QString FakeHttpServer::base() const { return QStringLiteral("http://127.0.0.1:%1").arg(port()); }

void FakeHttpServer::accept() {
  while (QTcpSocket* socket = server_.nextPendingConnection()) {
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { read(socket); });
    QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
      pending_.remove(socket);
      socket->deleteLater();
    });
  }
}

void FakeHttpServer::read(QTcpSocket* socket) {
  QByteArray& data = pending_[socket];
  data += socket->readAll();
  const std::optional<FakeRequest> request = parse(data);
  if (!request) return;
  pending_.remove(socket);
  requests.append(*request);
  if (upgrade && request->header("Upgrade").toLower() == "websocket") {
    QObject::disconnect(socket, nullptr, nullptr, nullptr);
    upgrade(socket, *request);
    return;
  }
  const FakeResponse response = handler_(*request);
  if (response.drop) {
    socket->abort();
    return;
  }
  if (response.hold) return;
  if (response.endless) return stream(socket, response);
  QByteArray out =
      "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonOf(response.status) + "\r\n";
  for (const auto& [name, value] : response.headers) out += name + ": " + value + "\r\n";
  out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\nConnection: close\r\n\r\n";
  out += response.body;
  socket->write(out);
  socket->disconnectFromHost();
}

void FakeHttpServer::stream(QTcpSocket* socket, const FakeResponse& response) {
  QByteArray head =
      "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonOf(response.status) + "\r\n";
  for (const auto& [name, value] : response.headers) head += name + ": " + value + "\r\n";
  socket->write(head + "Connection: close\r\n\r\n");
  const QByteArray piece = response.endless->piece;
  if (response.endless->everyMs > 0) {
    // On the application's clock, so that a test's manual clock paces it.
    auto* pace = new Timer([socket, piece] { socket->write(piece); });
    QObject::connect(socket, &QObject::destroyed, [pace] { delete pace; });
    pace->startPeriodic(response.endless->everyMs);
    return;
  }
  QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [socket, piece] {
    if (socket->bytesToWrite() < piece.size()) socket->write(piece);
  });
  socket->write(piece);
}

namespace fakes {

bool waitUntil(const std::function<bool()>& done) {
  QDeadlineTimer limit(120'000);
  while (!done() && !limit.hasExpired()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
  return done();
}

quint16 closedPort() {
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  const quint16 port = probe.serverPort();
  probe.close();
  return port;
}

}  // namespace fakes
