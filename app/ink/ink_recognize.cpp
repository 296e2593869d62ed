/*
 * Reads handwriting by posting strokes to a web service and parsing the candidate texts it
 * returns. recognizeHandwriting groups the strokes that are not shapes into lines and starts a
 * lineOf task per line before awaiting the first. Each task runs recognizeLine, which checks the
 * address, builds the body, posts it and decodes the reply. A failed line is noted in the Batch
 * the tasks share and thrown only once the tasks have all been awaited.
 */
#include "ink/ink_recognize.h"

#include <QtCore/QLocale>
#include <QtCore/QStringDecoder>
#include <QtCore/QUrl>
#include <cmath>
#include <memory>
#include <optional>

#include "base/stored_json.h"
#include "ink/ink_neaten.h"
#include "platform/http_io.h"
#include "platform/kv_io.h"

namespace {

const QString kOffline = QStringLiteral("Handwriting recognition needs an internet connection.");
const QString kUnreadable = QStringLiteral("Could not read that handwriting.");

QString failedStatus(int status) { return QStringLiteral("Recognition failed (%1).").arg(status); }

// Thousandths of the page width, halves away from zero.
qint64 thousandths(double value) { return std::llround(value * 1000); }

// The language code sent to the service; Chinese by its script or region.
QString language() {
  // The region counts even against the script: Chinese in Hans script with region HK gives zh_TW.
  const QLocale locale;
  const QString code = QLocale::languageToCode(locale.language());
  if (code != u"zh") return code;
  const QString script = QLocale::scriptToCode(locale.script());
  const QString country = QLocale::territoryToCode(locale.territory());
  const bool traditional = script == u"Hant" || country == u"TW" || country == u"HK";
  return traditional ? QStringLiteral("zh_TW") : QStringLiteral("zh_CN");
}

// Coordinates go out as whole numbers relative to the top left of the line's box: with box.left()
// at 0.2, an x of 0.25 becomes 50. The extra 10 keeps the area above zero for a flat box: a width
// of 0.3 is sent as 310, a width of 0 as 10.
QString requestBody(const InkStrokeList& line) {
  const QRectF box = ink_neaten::inkBounds(line);
  stored_json::Writer w;
  w.beginObject().key(u"options").string(u"enable_pre_space").key(u"requests").beginArray().beginObject();
  w.key(u"writing_guide")
      .beginObject()
      .key(u"writing_area_width")
      .integer(thousandths(box.right() - box.left()) + 10)
      .key(u"writing_area_height")
      .integer(thousandths(box.bottom() - box.top()) + 10)
      .endObject();
  w.key(u"ink").beginArray();
  for (const InkStrokePtr& stroke : line) {
    w.beginArray().beginArray();
    for (const QPointF& p : stroke->pts) w.integer(thousandths(p.x() - box.left()));
    w.endArray().beginArray();
    for (const QPointF& p : stroke->pts) w.integer(thousandths(p.y() - box.top()));
    w.endArray().beginArray().endArray().endArray();
  }
  w.endArray();
  w.key(u"language").string(language());
  w.endObject().endArray().endObject();
  return w.text();
}

// The service's address for a request; none when the setting is not an
// https address (or plain http to a loopback host).
std::optional<QUrl> requestUrl() {
  QString base = KV::get(QString::fromUtf16(ink_recognize::kHostKey)).value_or(QString());
  if (base.trimmed().isEmpty()) base = QString::fromUtf16(ink_recognize::kDefaultHost);
  while (base.endsWith(u'/')) base.chop(1);
  QUrl url(base.trimmed() + QStringLiteral("/request?ime=handwriting&app=qen&dbg=0&cs=1&oe=UTF-8"),
           QUrl::StrictMode);
  if (!http_io::secureOrLoopback(url)) return std::nullopt;
  return url;
}

// The candidates of a reply ["SUCCESS", [[id, [texts...], ...], ...], ...],
// trimmed, blanks dropped; none for any other shape.
std::optional<QStringList> candidatesOf(const QByteArray& body) {
  QStringDecoder decoder(QStringDecoder::Utf8);
  const QString text = decoder(body);
  if (decoder.hasError()) return std::nullopt;
  const auto reply = stored_json::parse(text);
  if (!reply) return std::nullopt;
  const stored_json::Array* top = reply->asArray();
  if (!top || top->empty() || !(*top)[0].asString() || *(*top)[0].asString() != u"SUCCESS")
    return std::nullopt;
  const stored_json::Array* results = top->size() > 1 ? (*top)[1].asArray() : nullptr;
  if (!results || results->empty()) return std::nullopt;
  const stored_json::Array* first = (*results)[0].asArray();
  if (!first || first->size() < 2) return std::nullopt;
  const stored_json::Array* texts = (*first)[1].asArray();
  if (!texts) return std::nullopt;
  QStringList candidates;
  for (const stored_json::Value& value : *texts) {
    const QString* candidate = value.asString();
    // One entry that is not a string rejects the whole reply, while a blank one is only skipped.
    // An empty list is therefore a valid answer, distinct from nullopt, which recognizeLine turns
    // into an error.
    if (!candidate) return std::nullopt;
    const QString trimmed = candidate->trimmed();
    if (!trimmed.isEmpty()) candidates.append(trimmed);
  }
  return candidates;
}

// The strokes are taken by value so that the coroutine frame holds its own list across the
// co_await.
QCoro::Task<QStringList> recognizeLine(InkStrokeList line) {
  const auto url = requestUrl();
  if (!url) throw HandwritingException(kOffline);
  HttpHeaders headers;
  headers.append({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")});
  HttpResponse response;
  try {
    response =
        co_await http_io::send("POST", *url, headers, requestBody(line).toUtf8(), ink_recognize::kTimeoutMs);
  } catch (const std::exception&) {
    throw HandwritingException(kOffline);
  }
  if (response.status != 200) throw HandwritingException(failedStatus(response.status));
  auto candidates = candidatesOf(response.body);
  if (!candidates) throw HandwritingException(kUnreadable);
  co_return *candidates;
}

// The lines of one call: each line's candidates, and the first failure in
// the order the failures came.
struct Batch {
  std::optional<QString> firstFailure;
};

// Turns a HandwritingException into an empty list and a note in the batch, so that the caller's
// loop goes on to await the remaining lines. The shared_ptr keeps the batch alive while a task may
// still write to it.
QCoro::Task<QStringList> lineOf(InkStrokeList line, std::shared_ptr<Batch> batch) {
  try {
    co_return co_await recognizeLine(std::move(line));
  } catch (const HandwritingException& failure) {
    if (!batch->firstFailure) batch->firstFailure = failure.message;
  }
  co_return QStringList();
}

}  // namespace

namespace ink_recognize {

QCoro::Task<QStringList> recognizeHandwriting(InkStrokeList strokes) {
  InkStrokeList written;
  for (const InkStrokePtr& stroke : strokes)
    if (!stroke->shape) written.append(stroke);
  if (written.isEmpty()) co_return QStringList();

  auto batch = std::make_shared<Batch>();
  std::vector<QCoro::Task<QStringList>> pending;
  for (const QList<qsizetype>& indexes : ink_neaten::inkLines(written)) {
    InkStrokeList line;
    // The indexes refer to written, not to strokes, which may still hold shapes.
    for (const qsizetype i : indexes) line.append(written[i]);
    pending.push_back(lineOf(std::move(line), batch));
  }
  QList<QStringList> results;
  // Awaiting in the order of pending keeps the results in line order, whichever reply arrives
  // first.
  for (auto& task : pending) results.append(co_await std::move(task));
  // One failed line fails the whole call, even when others were read.
  if (batch->firstFailure) throw HandwritingException(*batch->firstFailure);

  if (results.size() == 1) co_return results.first();
  QStringList firsts;
  // value(0) yields an empty string for a line without candidates, so a middle line leaves a blank
  // row in the joined text; trimmed() removes such rows at the two ends.
  for (const QStringList& candidates : results) firsts.append(candidates.value(0));
  const QString joined = firsts.join(u'\n').trimmed();
  if (joined.isEmpty()) co_return QStringList();
  co_return QStringList{joined};
}

}  // namespace ink_recognize
