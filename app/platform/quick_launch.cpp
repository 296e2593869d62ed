/*
 * Queues launch requests from the host and keeps the quick-add and PDF settings of the current
 * account. A map from the bridge becomes a LaunchRequest and joins the end of pending, from which
 * takeNext removes the oldest. The settings don't pass through that queue: they are read from and
 * written to the key store on each call, under keys that end in the store owner's namespace.
 */
#include "platform/quick_launch.h"

#include <cmath>

#include "base/service_resets.h"
#include "platform/kv_io.h"
#include "platform/launch_bridge_io.h"
#include "platform/storage_io.h"

namespace {

// The owner is loaded anew on each call, so the key follows a change of account; a key kept by a
// caller would not.
QString accountKey(const char* base) {
  return QLatin1String(base) + storage_io::storeNamespace(storage_io::loadStoreOwner());
}

std::optional<QString> nonEmptyText(std::optional<QString> value) {
  if (value && value->isEmpty()) return std::nullopt;
  return value;
}

void setOrRemove(const QString& key, const std::optional<QString>& value) {
  if (value)
    KV::set(key, *value);
  else
    KV::remove(key);
}

// Marked noreturn because the callers go on to use the value as if the check had passed.
[[noreturn]] void wrongKind(const QString& key) {
  throw MethodCallError(QStringLiteral("bad-request"), QStringLiteral("wrong kind of value for ") + key);
}

// Searches from the end, so the last of several equal keys wins. The pointer leads into the map
// and is valid only as long as the map is unchanged.
const MethodValue* member(const MethodMap& map, const QString& key) {
  for (auto it = map.rbegin(); it != map.rend(); ++it)
    if (it->first == key) return &it->second;
  return nullptr;
}

std::optional<QString> textOf(const MethodMap& map, const QString& key) {
  const MethodValue* value = member(map, key);
  if (!value || value->isNull()) return std::nullopt;
  if (!value->asString()) wrongKind(key);
  return *value->asString();
}

// Floats are accepted and cut toward zero, so -2.7 gives -2. The bound 9.2e18 lies just under
// 2^63, about 9.223e18, which keeps the conversion to qint64 in range; beyond it, or for a
// non-finite number, the request is refused.
std::optional<qint64> integerOf(const MethodMap& map, const QString& key) {
  const MethodValue* value = member(map, key);
  if (!value || value->isNull()) return std::nullopt;
  if (const qint64* integer = value->asInt()) return *integer;
  const double* number = value->asFloat();
  if (!number || !std::isfinite(*number) || std::fabs(*number) >= 9.2e18) wrongKind(key);
  return qint64(std::trunc(*number));
}

}  // namespace

LaunchRequest LaunchRequest::fromMap(const MethodMap& map) {
  LaunchRequest request;
  // A missing type becomes empty text, which install takes as the sign to drop the request.
  request.type = textOf(map, QStringLiteral("type")).value_or(QString());
  request.kind = textOf(map, QStringLiteral("kind"));
  request.docId = textOf(map, QStringLiteral("docId"));
  request.path = textOf(map, QStringLiteral("path"));
  request.name = textOf(map, QStringLiteral("name"));
  request.error = textOf(map, QStringLiteral("error"));
  request.link = textOf(map, QStringLiteral("link"));
  request.widgetId = integerOf(map, QStringLiteral("widgetId"));
  request.widgetType = textOf(map, QStringLiteral("widgetType"));
  return request;
}

Observable<QList<LaunchRequest>> QuickLaunch::pending;

void QuickLaunch::install() {
  LaunchBridge::install([](const MethodMap& map) {
    const LaunchRequest request = LaunchRequest::fromMap(map);
    if (request.type.isEmpty()) return;
    QList<LaunchRequest> next = pending.value();
    next.append(request);
    pending.set(next);
  });
}

// The shortened queue is set before the request is returned, so a request is handed out once.
std::optional<LaunchRequest> QuickLaunch::takeNext() {
  if (pending.value().isEmpty()) return std::nullopt;
  QList<LaunchRequest> rest = pending.value();
  const LaunchRequest first = rest.takeFirst();
  pending.set(rest);
  return first;
}

// "" is Home, a choice of its own: only an absent setting means that none was made.
std::optional<QString> QuickLaunch::folder() { return KV::get(accountKey("qen:quickAddFolder:")); }

void QuickLaunch::setFolder(const std::optional<QString>& folderId) {
  setOrRemove(accountKey("qen:quickAddFolder:"), folderId);
}

// Empty text counts as no choice here, unlike in folder().
std::optional<QString> QuickLaunch::pdfFolder() {
  return nonEmptyText(KV::get(accountKey("qen:pdfSaveFolder:")));
}

std::optional<PdfLimbo> QuickLaunch::pdfLimbo() {
  const auto text = KV::get(accountKey("qen:pdfLimbo:"));
  if (!text) return std::nullopt;
  const qsizetype bar = text->indexOf(u'|');
  // Covers both a missing bar (-1) and an empty part before it (0).
  if (bar <= 0) return std::nullopt;
  // Splits at the first bar, so "d1|ab12" gives the id "d1" and the hash "ab12"; an id containing
  // a bar would not survive the round trip.
  return PdfLimbo{text->mid(bar + 1), text->left(bar)};
}

void QuickLaunch::setPdfLimbo(const std::optional<PdfLimbo>& limbo) {
  setOrRemove(accountKey("qen:pdfLimbo:"),
              limbo ? std::optional<QString>(limbo->docId + u'|' + limbo->hash) : std::nullopt);
}

// 32-bit FNV-1a taken over whole UTF-16 units instead of bytes, so texts beyond Latin-1 hash
// differently from their UTF-8 form. The product wraps at 32 bits. The hex text has no leading
// zeros; empty text gives "811c9dc5".
QString QuickLaunch::fingerprintHash(const QString& text) {
  quint32 hash = 0x811C9DC5u;
  for (const QChar unit : text) {
    hash ^= unit.unicode();
    hash *= 16777619u;
  }
  return QString::number(hash, 16);
}

void QuickLaunch::resetForTests() { pending.set({}); }

namespace {
[[maybe_unused]] const bool joinedQuickLaunchResets =
    ServiceResets::join("QuickLaunch", &QuickLaunch::resetForTests);
}  // namespace
