/*
 * Turns share addresses into links and keeps at most one pending, in memory for observers and in
 * the key-value store for the next run. fromAddress only parses; open saves and publishes its
 * result, _loadPersisted restores it, and consume clears both copies.
 */
#include "platform/share_links.h"

#include <QtCore/QStringList>
#include <QtCore/QUrl>

#include "base/service_resets.h"
#include "platform/kv_io.h"
#include "platform/url_ids.h"

Observable<std::optional<ShareLink>>& ShareLinks::pending() {
  static Observable<std::optional<ShareLink>> value;
  return value;
}

void ShareLinks::_loadPersisted() {
  const std::optional<QString> saved = KV::get(kPendingKey);
  if (!saved || saved->isEmpty()) return;
  const QStringList parts = saved->split(u'/');
  // split keeps empty parts: "a/b" gives two, "a/b/c" three, which drops the key.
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

std::optional<ShareLink> ShareLinks::fromAddress(const QString& address) {
  if (address.isEmpty() || address.size() > kLongestAddress || address.trimmed() != address)
    return std::nullopt;
  const QUrl url(address, QUrl::StrictMode);
  // QUrl lower-cases scheme and host, so capitals there still match; port() is -1 when none is
  // given.
  if (!url.isValid() || url.scheme() != kScheme || url.host() != kHost || !url.userInfo().isEmpty() ||
      url.port() != -1 || url.hasQuery() || (!url.path().isEmpty() && url.path() != u"/"))
    return std::nullopt;
  // Encoded as it came: an escaped character is not of the id shape, so nothing is decoded.
  const QString fragment = url.fragment(QUrl::FullyEncoded);
  const QString prefix = QStringLiteral("/s/");
  if (!fragment.startsWith(prefix)) return std::nullopt;
  // "/s/ab/cd" leaves "ab/cd", two parts; a trailing slash would add an empty third and be
  // refused.
  const QStringList parts = fragment.mid(prefix.size()).split(u'/');
  if (parts.size() != 2) return std::nullopt;
  for (const QString& part : parts)
    if (!url_ids::accepted(url_ids::IdKind::shareItem, part)) return std::nullopt;
  return ShareLink{parts[0], parts[1]};
}

void ShareLinks::open(const ShareLink& link) {
  // Saved before publishing, so an observer calling consume() from set() is not undone by a later
  // save.
  KV::set(kPendingKey, link.shareId + u'/' + link.secret);
  pending().set(link);
}

// The saved key stays, so _loadPersisted can still restore the link.
void ShareLinks::resetForTests() { pending().set(std::nullopt); }

QString ShareLinks::buildUrl(const QString& shareId, const QString& secret) {
  return kScheme + QStringLiteral("://") + kHost + QStringLiteral("#/s/") + shareId + u'/' + secret;
}

namespace {
[[maybe_unused]] const bool joinedShareLinksResets =
    ServiceResets::join("ShareLinks", &ShareLinks::resetForTests);
}  // namespace
