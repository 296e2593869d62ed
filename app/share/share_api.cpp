// The share service's request envelope and its media requests.
#include <QtCore/QDebug>
#include <QtCore/QUrl>
#include <cmath>

#include "platform/http_io.h"
#include "platform/url_ids.h"
#include "share/share_client.h"

using stored_json::Object;
using stored_json::Value;

// what() carries the combined form, such as "ShareException(401): not signed in", while message()
// keeps the bare text.
ShareException::ShareException(int status, const QString& message)
    : std::runtime_error(
          (QStringLiteral("ShareException(") + QString::number(status) + QStringLiteral("): ") + message)
              .toStdString()),
      status_(status),
      message_(message) {}

namespace {

// The token of the bridge; none also when the bridge itself fails.
QCoro::Task<std::optional<QString>> tokenOf(ShareBridge bridge) {
  std::optional<QString> token;
  try {
    // The bridge was taken by value, so its callback stays alive in this coroutine's frame while
    // the token is awaited.
    QCoro::Task<std::optional<QString>> asking = bridge.accessToken();
    token = co_await std::move(asking);
  } catch (...) {
    token.reset();
  }
  // An empty token counts as signed out, so no request goes out with a bare "Bearer " header.
  if (token && token->isEmpty()) token.reset();
  co_return token;
}

HttpHeaders authorization(const QString& token) { return {{"Authorization", "Bearer " + token.toUtf8()}}; }

// The answer's text: JSON without a charset is UTF-8, a named charset is
// honoured, anything else is Latin-1.
QString answerText(const HttpResponse& reply) {
  const QByteArray type = reply.header("Content-Type").toLower();
  if (type.startsWith("application/json") && !type.contains("charset")) return QString::fromUtf8(reply.body);
  return reply.text();
}

bool success(int status) { return status >= 200 && status <= 299; }

QCoro::Task<HttpResponse> sendTo(QByteArray method, QString path, HttpHeaders headers, QByteArray body = {}) {
  // A refused address throws inside this coroutine, so the caller meets it at its co_await, just
  // like a failed transfer.
  const QUrl url = share_api::addressOf(path);
  // No time-out of its own: a request lives as long as its connection.
  QCoro::Task<HttpResponse> sending = http_io::send(method, url, std::move(headers), std::move(body));
  co_return co_await std::move(sending);
}

}  // namespace

// Returns a reference to the one stored base; assigning to it redirects later requests, because
// addressOf reads it anew for each of them.
QString& share_api::baseAddress() {
  static QString base = QStringLiteral(QEN_SHARE_SERVICE_BASE);
  return base;
}

QUrl share_api::addressOf(const QString& path) {
  // Paths such as the one from sharePath begin with a slash, so trailing slashes are cut from the
  // base to keep the joint single.
  QString base = baseAddress();
  while (base.endsWith(u'/')) base.chop(1);
  // The path is taken as already percent-encoded, so ids must be escaped before they are put into
  // it.
  const QUrl url = QUrl::fromEncoded((base + path).toUtf8());
  // sendTo builds the address before it sends, so this throw stops a request, with its bearer
  // token, before anything leaves the device.
  if (!http_io::secureOrLoopback(url))
    throw HttpTransportError(QStringLiteral("share service address refused: not an https address"));
  return url;
}

QString share_api::sharePath(const QString& shareId) {
  return QStringLiteral("/api/shares/") + url_ids::segment(url_ids::IdKind::shareItem, shareId);
}

// Unlike the media requests below, this reports each failure by throwing: 401 without a token, the
// transport's own error, or the service's status. A return therefore means a 2xx answer, and an
// empty body gives an empty object.
QCoro::Task<Object> share_api::call(ShareBridge bridge, QString method, QString path,
                                    std::optional<QString> jsonBody) {
  auto step1 = tokenOf(bridge);
  const std::optional<QString> token = co_await std::move(step1);
  if (!token) throw ShareException(401, QStringLiteral("not signed in"));
  HttpHeaders headers = authorization(*token);
  QByteArray body;
  if (jsonBody) {
    headers.push_back({"Content-Type", "application/json"});
    body = jsonBody->toUtf8();
  }
  auto step2 = sendTo(method.toLatin1(), path, std::move(headers), std::move(body));
  const HttpResponse reply = co_await std::move(step2);
  const QString text = answerText(reply);
  Object result;
  if (!text.isEmpty()) {
    std::optional<Value> decoded = stored_json::parse(text);
    // Parsing comes before the status check, so a non-JSON body ends here whatever the status;
    // only JSON or empty answers reach the ShareException below.
    if (!decoded) throw std::runtime_error("FormatException: share answer is not JSON");
    // Callers always get an object: an answer of [1,2] is wrapped as {"value":[1,2]}.
    if (const Object* object = decoded->asObject())
      result = *object;
    else
      result.push_back({QStringLiteral("value"), std::move(*decoded)});
  }
  if (success(reply.status)) co_return result;
  const Value* error = stored_json::memberOf(result, u"error");
  // With {"error":"full"} the message is "full"; without that member it is the whole answer text.
  throw ShareException(reply.status, error ? stored_json::textForm(error) : text);
}

// True only for a 200. False also covers a missing token and a failed request, so it does not
// prove that the file is absent.
QCoro::Task<bool> share_api::exists(ShareBridge bridge, QString path) {
  auto step3 = tokenOf(bridge);
  const std::optional<QString> token = co_await std::move(step3);
  if (!token) co_return false;
  try {
    auto step4 = sendTo("HEAD", path, authorization(*token));
    const HttpResponse reply = co_await std::move(step4);
    co_return reply.status == 200;
  } catch (...) {
    co_return false;
  }
}

QCoro::Task<std::optional<qint64>> share_api::headSize(ShareBridge bridge, QString path) {
  auto step5 = tokenOf(bridge);
  const std::optional<QString> token = co_await std::move(step5);
  if (!token) co_return std::nullopt;
  HttpResponse reply;
  try {
    auto step6 = sendTo("HEAD", path, authorization(*token));
    reply = co_await std::move(step6);
  } catch (...) {
    co_return std::nullopt;
  }
  if (reply.status != 200) co_return std::nullopt;
  // The service's own size header wins over content-length, which is read only when the first is
  // missing or empty; a first header that is not a number gives nullopt without trying the second.
  QByteArray size = reply.header("x-qen-size");
  if (size.isEmpty()) size = reply.header("content-length");
  bool ok = false;
  const qint64 value = size.trimmed().toLongLong(&ok);
  if (!ok) co_return std::nullopt;
  co_return value;
}

// Missing token, transport failure and refusal all come back as false; only the transport failure
// is logged.
QCoro::Task<bool> share_api::putBytes(ShareBridge bridge, QString path, QByteArray bytes) {
  auto step7 = tokenOf(bridge);
  const std::optional<QString> token = co_await std::move(step7);
  if (!token) co_return false;
  HttpHeaders headers = authorization(*token);
  headers.push_back({"Content-Type", "application/octet-stream"});
  try {
    auto step8 = sendTo("PUT", path, std::move(headers), std::move(bytes));
    const HttpResponse reply = co_await std::move(step8);
    co_return success(reply.status);
  } catch (const std::exception& error) {
    qDebug().noquote() << QStringLiteral("share media upload failed (") + path + QStringLiteral("): ") +
                              error.what();
    co_return false;
  }
}

// Returns the part's etag. nullopt stands for no token, a failed transfer or a 2xx answer without
// an etag, whereas a refusal by the service throws with its status, so the caller can tell the two
// apart.
QCoro::Task<std::optional<QString>> share_api::putPart(ShareBridge bridge, QString path, QByteArray bytes) {
  auto step9 = tokenOf(bridge);
  const std::optional<QString> token = co_await std::move(step9);
  if (!token) co_return std::nullopt;
  HttpHeaders headers = authorization(*token);
  headers.push_back({"Content-Type", "application/octet-stream"});
  HttpResponse reply;
  try {
    auto step10 = sendTo("PUT", path, std::move(headers), std::move(bytes));
    reply = co_await std::move(step10);
  } catch (const std::exception& error) {
    qDebug().noquote() << QStringLiteral("share media part failed (") + path + QStringLiteral("): ") +
                              error.what();
    co_return std::nullopt;
  }
  // This check must stay outside the try: ShareException is a std::exception, so the handler above
  // would swallow it and turn the refusal into nullopt.
  if (!success(reply.status)) throw ShareException(reply.status, answerText(reply));
  const std::optional<Value> json = stored_json::parse(answerText(reply));
  const Value* etag = json ? json->member(u"etag") : nullptr;
  const QString text = stored_json::textForm(etag);
  if (text.isEmpty()) co_return std::nullopt;
  co_return text;
}

QCoro::Task<std::optional<QByteArray>> share_api::getBytes(ShareBridge bridge, QString path) {
  auto step11 = tokenOf(bridge);
  const std::optional<QString> token = co_await std::move(step11);
  if (!token) co_return std::nullopt;
  HttpResponse reply;
  try {
    auto step12 = sendTo("GET", path, authorization(*token));
    reply = co_await std::move(step12);
  } catch (const std::exception& error) {
    qDebug().noquote() << QStringLiteral("share media fetch failed (") + path + QStringLiteral("): ") +
                              error.what();
    co_return std::nullopt;
  }
  if (success(reply.status)) co_return reply.body;
  // A 404 whose body is a JSON object is raised as pending media; a 404 with any other body falls
  // through to nullopt, as other refusals do.
  if (reply.status == 404) {
    const std::optional<Value> json = stored_json::parse(answerText(reply));
    if (json && json->asObject()) {
      const Value* retry = json->member(u"retry");
      // The flag is true only when "retry" is the JSON value true; a missing or non-boolean member
      // counts as false.
      throw ShareMediaPending(retry && retry->asBool() && *retry->asBool());
    }
  }
  co_return std::nullopt;
}

QCoro::Task<std::optional<QByteArray>> share_api::getRange(ShareBridge bridge, QString path, qint64 first,
                                                           qint64 last) {
  auto step13 = tokenOf(bridge);
  const std::optional<QString> token = co_await std::move(step13);
  if (!token) co_return std::nullopt;
  HttpHeaders headers = authorization(*token);
  // Both ends are inclusive in HTTP: first 0 and last 1023 ask for 1024 bytes.
  headers.push_back({"Range", "bytes=" + QByteArray::number(first) + '-' + QByteArray::number(last)});
  try {
    auto step14 = sendTo("GET", path, std::move(headers));
    const HttpResponse reply = co_await std::move(step14);
    // 206 is the requested slice. A server may ignore Range and answer 200 with the whole file,
    // and that body is passed on as it came, so its length can differ from last - first + 1.
    if (reply.status == 206 || reply.status == 200) co_return reply.body;
    co_return std::nullopt;
  } catch (const std::exception& error) {
    qDebug().noquote() << QStringLiteral("share media range failed (") + path + QStringLiteral(" @") +
                              QString::number(first) + QStringLiteral("): ") + error.what();
    co_return std::nullopt;
  }
}

// ---- small readers shared by the client ----

std::optional<qint64> share_client::integerOf(const Value* value) {
  const double* number = value ? value->asNumber() : nullptr;
  if (!number || std::isnan(*number)) return std::nullopt;
  // Converting a double outside the qint64 range is undefined, so the value is first clamped to
  // just under 2^63, about 9.223e18. Thus 1e300 becomes 9.2e18, and -2.7 is truncated to -2.
  constexpr double kMax = 9.2e18;
  return qint64(std::trunc(std::clamp(*number, -kMax, kMax)));
}

const stored_json::Array* share_client::arrayOf(const Object& object, QStringView key) {
  const Value* value = stored_json::memberOf(object, key);
  return value ? value->asArray() : nullptr;
}

// Looks up one client's clock in an encoded state vector: a count, then that many client and clock
// pairs, all variable-length integers. The bytes 01 05 AC 02 hold one pair, client 5 with clock 44
// + (2 << 7) = 300. An absent client and truncated data both give 0.
qint64 share_client::_svClock(const QByteArray& sv, qint64 clientId) {
  qsizetype at = 0;
  auto readVar = [&](quint64& out) {
    out = 0;
    int shift = 0;
    while (at < sv.size()) {
      const quint8 byte = quint8(sv[at++]);
      // Seven bits are taken per byte, lowest group first. Shifting by 64 or more would be
      // undefined, so the bits of overlong numbers are dropped while their bytes are still
      // consumed, keeping the position right for the next number.
      if (shift < 64) out |= quint64(byte & 0x7F) << shift;
      shift += 7;
      if (byte < 0x80) return true;
    }
    return false;
  };
  quint64 count = 0;
  if (!readVar(count)) return 0;
  // The count comes from the data and may be far too large; the loop still ends, because readVar
  // fails once the bytes run out.
  for (quint64 i = 0; i < count; ++i) {
    quint64 client = 0;
    quint64 clock = 0;
    if (!readVar(client) || !readVar(clock)) return 0;
    if (client == quint64(clientId)) return qint64(clock);
  }
  return 0;
}
