#include "repo/sync_policy.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace sync_policy {

namespace {

// The depth-first walk below id: every child once, skipping what the core
// lacks and what is trashed on its own, descending into folders.
void walkDescendants(const QSet<QString>& allIds, const QHash<QString, QStringList>& childrenByFolder,
                     const QString& id, const QSet<QString>& trashedIds, OrderedSet<QString>& doomed) {
  const auto own = childrenByFolder.constFind(id);
  if (own == childrenByFolder.cend()) return;
  QSet<QString> visited{id};
  // (folder, next child index); an explicit stack, so a deep chain of
  // folders from another device cannot exhaust the call stack.
  std::vector<std::pair<const QStringList*, qsizetype>> stack;
  stack.emplace_back(&*own, 0);
  while (!stack.empty()) {
    auto& [children, next] = stack.back();
    if (next == children->size()) {
      stack.pop_back();
      continue;
    }
    const QString& child = (*children)[next++];
    if (visited.contains(child)) continue;
    visited.insert(child);
    if (!allIds.contains(child) || trashedIds.contains(child)) continue;
    doomed.insert(child);
    const auto grandchildren = childrenByFolder.constFind(child);
    if (grandchildren != childrenByFolder.cend()) stack.emplace_back(&*grandchildren, 0);
  }
}

// Takes out of doomed every child (other than id) of a folder that survives,
// and again for every folder that survives that way.
void spareChildrenOfSurvivors(const QHash<QString, QStringList>& childrenByFolder, const QString& id,
                              OrderedSet<QString>& doomed) {
  std::vector<const QStringList*> survivors;
  for (auto it = childrenByFolder.cbegin(); it != childrenByFolder.cend(); ++it) {
    if (!doomed.contains(it.key())) survivors.push_back(&it.value());
  }
  while (!survivors.empty()) {
    const QStringList* children = survivors.back();
    survivors.pop_back();
    for (const QString& child : *children) {
      if (child == id || !doomed.remove(child)) continue;
      const auto own = childrenByFolder.constFind(child);
      if (own != childrenByFolder.cend()) survivors.push_back(&*own);
    }
  }
}

}  // namespace

OrderedSet<QString> deleteForeverDoomed(const QSet<QString>& allIds,
                                        const QHash<QString, QStringList>& childrenByFolder,
                                        const QString& id, bool idIsFolder, const QSet<QString>& trashedIds) {
  OrderedSet<QString> doomed;
  doomed.insert(id);
  if (!idIsFolder) return doomed;
  walkDescendants(allIds, childrenByFolder, id, trashedIds, doomed);
  spareChildrenOfSurvivors(childrenByFolder, id, doomed);
  return doomed;
}

QStringList autoPurgeCandidates(qint64 nowMs, qint64 days, const OrderedMap<QString, qint64>& trashedAtById) {
  const qint64 cutoff = nowMs - std::clamp<qint64>(days, 0, kMaxRetentionDays) * kDayMs;
  QStringList out;
  for (const auto& [id, trashedAt] : trashedAtById) {
    if (trashedAt > 0 && trashedAt <= cutoff) out.push_back(id);
  }
  return out;
}

std::optional<qint64> trashRetentionDays(const stored_json::Value* synced, std::optional<qint64> deviceDays) {
  if (!synced) return deviceDays;
  if (synced->isNull()) return std::nullopt;
  if (const QString* text = synced->asString(); text && *text == QLatin1String("off")) return std::nullopt;
  const double* days = synced->asNumber();
  if (!days || std::isnan(*days) || *days < 0) return deviceDays;
  return qint64(std::min(std::trunc(*days), double(kMaxRetentionDays)));
}

}  // namespace sync_policy
