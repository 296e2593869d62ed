/*
 * Checks a recognition request in stages and lets the test decide the reply. Method, path, query
 * and content type are judged first, then the JSON body is read into a HandwritingRequest and kept
 * in the seen list, and the answer callback runs if the body had the right shape. The client finds
 * the fake through the host that install writes to the settings store.
 */
#include "fake_handwriting.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include "ink/ink_recognize.h"
#include "platform/kv_io.h"

namespace {

// The flag is cleared on trouble and never set, so one flag can gather the verdict of several
// calls. An item that is not a number is kept as 0, which leaves the positions of the others
// unchanged; a fraction is cut, 12.7 to 12, without clearing the flag.
QList<qint64> integers(const QJsonValue& value, bool& ok) {
  QList<qint64> out;
  if (!value.isArray()) ok = false;
  for (const QJsonValue& item : value.toArray()) {
    if (!item.isDouble()) ok = false;
    out.append(qint64(item.toDouble()));
  }
  return out;
}

}  // namespace

FakeHandwriting::FakeHandwriting() : server_([this](const FakeRequest& request) { return handle(request); }) {
  // Until a test sets its own answer, a well-formed line is answered with an empty candidate list.
  answer = [](const HandwritingRequest&) { return success({}); };
}

void FakeHandwriting::install() const { KV::set(QString::fromUtf16(ink_recognize::kHostKey), base()); }

FakeResponse FakeHandwriting::success(const QStringList& candidates) {
  QJsonArray texts;
  for (const QString& candidate : candidates) texts.append(candidate);
  // The candidates take the second place, after a fixed id; the empty array and object fill the
  // places behind them.
  const QJsonArray result{QStringLiteral("line"), texts, QJsonArray(), QJsonObject()};
  const QJsonArray reply{QStringLiteral("SUCCESS"), QJsonArray{result}};
  return FakeResponse::json(200, QString::fromUtf8(QJsonDocument(reply).toJson(QJsonDocument::Compact)));
}

HandwritingRequest FakeHandwriting::read(const FakeRequest& request) {
  HandwritingRequest out;
  const QJsonObject body = QJsonDocument::fromJson(request.body).object();
  const QJsonArray requests = body.value(u"requests").toArray();
  // One request carries exactly one line; an empty or longer list is malformed.
  bool ok = body.value(u"options").toString() == u"enable_pre_space" && requests.size() == 1;
  const QJsonObject line = requests.at(0).toObject();
  const QJsonObject guide = line.value(u"writing_guide").toObject();
  out.areaWidth = qint64(guide.value(u"writing_area_width").toDouble());
  out.areaHeight = qint64(guide.value(u"writing_area_height").toDouble());
  out.language = line.value(u"language").toString();
  for (const QJsonValue& stroke : line.value(u"ink").toArray()) {
    const QJsonArray parts = stroke.toArray();
    // A stroke has three parts, the third without elements. Strokes that break this are still
    // added, so a test can look at what was sent.
    ok = ok && parts.size() == 3 && parts.at(2).toArray().isEmpty();
    out.ink.append({integers(parts.at(0), ok), integers(parts.at(1), ok)});
  }
  out.wellFormed = ok && !out.ink.isEmpty();
  return out;
}

FakeResponse FakeHandwriting::handle(const FakeRequest& request) {
  const bool serviceQuery = request.queryValue(QStringLiteral("ime")) == u"handwriting" &&
                            request.queryValue(QStringLiteral("app")) == u"qen" &&
                            request.queryValue(QStringLiteral("oe")) == u"UTF-8";
  if (request.method != "POST" || request.path != u"/request" || !serviceQuery)
    return FakeResponse::json(404, QStringLiteral("{}"));
  // An exact comparison: a type with a charset parameter is refused as well.
  if (request.header("Content-Type") != "application/json")
    return FakeResponse::json(415, QStringLiteral("{}"));
  const HandwritingRequest line = read(request);
  // Kept before the shape is judged, so malformed bodies show up here, while requests refused
  // above appear in the server's own list alone.
  seen.append(line);
  if (!line.wellFormed) return FakeResponse::json(400, QStringLiteral("[\"FAILED_TO_PARSE_REQUEST_BODY\"]"));
  return answer(line);
}
