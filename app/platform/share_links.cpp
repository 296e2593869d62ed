#include "platform/share_links.h"

#include <QtCore/QStringList>

#include "base/service_resets.h"
#include "platform/kv_io.h"

Observable<std::optional<ShareLink>>& ShareLinks::pending() {
  static Observable<std::optional<ShareLink>> value;
  return value;
}

void ShareLinks::_loadPersisted() {
  const std::optional<QString> saved = KV::get(kPendingKey);
  if (!saved || saved->isEmpty()) return;
  const QStringList parts = saved->split(u'/');
  if (parts.size() != 2) {
    KV::remove(kPendingKey);
    return;
  }
  pending().set(ShareLink{parts[0], parts[1]});
}

void ShareLinks::consume() {
  KV::remove(kPendingKey);
  pending().set(std::nullopt);
}

void ShareLinks::resetForTests() { pending().set(std::nullopt); }

QString ShareLinks::buildUrl(const QString& shareId, const QString& secret) {
  return QStringLiteral("#/s/") + shareId + u'/' + secret;
}

namespace {
[[maybe_unused]] const bool joinedShareLinksResets =
    ServiceResets::join("ShareLinks", &ShareLinks::resetForTests);
}  // namespace
