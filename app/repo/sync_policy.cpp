/*
 * Turns snapshots of the document tree, the trash, the tombstones and Drive's listing into plans:
 * sets and lists of ids for the caller to act on. The functions keep no state between calls and
 * change none of their inputs; some facts about a document are asked through callbacks. A
 * permanent deletion is worked out in two passes, first collecting what lies below the document,
 * then giving back what a surviving folder still lists.
 */
#include "repo/sync_policy.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "base/doc_kinds.h"

namespace sync_policy {

namespace {

// The depth-first walk below id: every child once, skipping what the core
// lacks and what is trashed on its own, descending into folders.
void walkDescendants(const QSet<QString>& allIds, const QHash<QString, QStringList>& childrenByFolder,
                     const QString& id, const QSet<QString>& trashedIds, OrderedSet<QString>& doomed) {
  const auto own = childrenByFolder.constFind(id);
  if (own == childrenByFolder.cend()) return;
  // Holding id from the start, the set ends the walk on a folder cycle that leads back to it; a
  // child listed by two folders is handled at first sight only.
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
    // The index moves on before anything is pushed, because emplace_back below may reallocate the
    // stack and leave children and next dangling. child refers to the hash's own list and stays
    // valid.
    const QString& child = (*children)[next++];
    if (visited.contains(child)) continue;
    visited.insert(child);
    // A trashed or absent child is not entered, so what lies below it is doomed only if another
    // path reaches it.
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
  // Starts from every listed folder outside doomed, trashed ones included. Say id A lists B and C,
  // B lists D, and a folder X that is not doomed also lists B: the loop removes B, queues B's
  // list, removes D, and leaves A and C.
  std::vector<const QStringList*> survivors;
  for (auto it = childrenByFolder.cbegin(); it != childrenByFolder.cend(); ++it) {
    if (!doomed.contains(it.key())) survivors.push_back(&it.value());
  }
  while (!survivors.empty()) {
    const QStringList* children = survivors.back();
    survivors.pop_back();
    for (const QString& child : *children) {
      // A child's list is queued only when the child actually leaves doomed, which happens once,
      // so cycles end. id stays doomed even if a surviving folder lists it.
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
  // Clamping first bounds the product at 8.64e16, well inside qint64; 30 days subtract
  // 2,592,000,000 ms.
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
  // NaN needs its own test because NaN < 0 is false, and converting it to qint64 would be
  // undefined. 7.9 gives 7, while -0.5 falls back to the device setting.
  if (!days || std::isnan(*days) || *days < 0) return deviceDays;
  // The limit is applied while the value is still a double, so a huge number or infinity becomes
  // kMaxRetentionDays instead of overflowing the conversion.
  return qint64(std::min(std::trunc(*days), double(kMaxRetentionDays)));
}

}  // namespace sync_policy

namespace sync_policy {

// With tombs {a}, remoteTombs {b, c}, untomb {c} and b shared, the candidates are a and b: a is
// tombed and needs a tombstone file, and the untomb set becomes {c, b}. untomb and cleared filter
// only the ids coming from Drive, not the local tombs.
TombPlan planTombReconcile(const QSet<QString>& cleared, const std::function<bool(const QString&)>& isLocal,
                           const std::function<bool(const QString&)>& isShared,
                           const std::function<bool(const QString&)>& isRemote,
                           const OrderedSet<QString>& remoteTombs, const OrderedSet<QString>& tombs,
                           const OrderedSet<QString>& untomb) {
  TombPlan plan;
  OrderedSet<QString> candidates = tombs;
  for (const QString& id : remoteTombs.values())
    if (!untomb.contains(id) && !cleared.contains(id)) candidates.insert(id);
  plan.untomb = untomb;
  for (const QString& id : candidates.values()) {
    if (isShared(id)) {
      plan.untomb.insert(id);
      continue;
    }
    plan.tombs.insert(id);
  }
  for (const QString& id : plan.tombs.values()) {
    if (isRemote(id)) plan.remoteDelete.insert(id);
    if (isLocal(id)) plan.localPurge.insert(id);
    if (!remoteTombs.contains(id)) plan.tombWrite.insert(id);
  }
  return plan;
}

DedupePlan planDocDedupe(const QList<DedupeCandidate>& candidates) {
  QList<DedupeCandidate> sorted = candidates;
  // For a missing time, ~ sorts after the digits that a year-first date begins with. Times are
  // compared as text, so they order by age only when written in one shared format.
  const auto created = [](const DedupeCandidate& c) {
    return c.created.isEmpty() ? QStringLiteral("~") : c.created;
  };
  std::stable_sort(sorted.begin(), sorted.end(), [&](const DedupeCandidate& a, const DedupeCandidate& b) {
    if (created(a) != created(b)) return created(a) < created(b);
    return a.fileId < b.fileId;
  });
  DedupePlan plan;
  if (sorted.isEmpty()) return plan;
  plan.keep = sorted.front().fileId;
  for (qsizetype i = 1; i < sorted.size(); ++i) plan.drop.append(sorted[i].fileId);
  return plan;
}

PullWaves planPullWaves(const OrderedMap<QString, RemoteDoc>& remote, const QSet<QString>& localIds,
                        const OrderedMap<QString, QString>& remoteMod, const QSet<QString>& rebaselining) {
  PullWaves waves;
  for (const auto& [id, entry] : remote) {
    const QString* seen = remoteMod.find(id);
    // All three must hold to skip: a document missing here is pulled even if its stamp is
    // unchanged, and so is one without a recorded stamp.
    if (seen && *seen == entry.modified && localIds.contains(id)) continue;
    if (rebaselining.contains(id)) continue;
    if (!entry.kind || *entry.kind == doc_kinds::kFolder)
      waves.first.append(id);
    else
      waves.second.append(id);
  }
  return waves;
}

}  // namespace sync_policy

namespace sync_policy {

OrderedSet<QString> rebaselineCandidates(const std::function<std::optional<QString>(const QString&)>& rootOf,
                                         const QStringList& docIds,
                                         const std::function<bool(const QString&)>& hasContent,
                                         const QString& rootDocId, const OrderedSet<QString>& keep) {
  OrderedSet<QString> candidates;
  for (const QString& id : docIds) {
    if (keep.contains(id)) continue;
    if (rootOf(id).value_or(rootDocId) == rootDocId && hasContent(id)) candidates.insert(id);
  }
  return candidates;
}

RebaselineOutcome verifyRebaselineOutcome(bool finalRound, const QStringList& docIds,
                                          const QSet<QString>& rebaselining,
                                          const std::function<bool(const QString&)>& hasContent) {
  RebaselineOutcome outcome;
  for (const QString& id : docIds)
    if (rebaselining.contains(id) && !hasContent(id)) outcome.missing.append(id);
  if (outcome.missing.isEmpty()) return outcome;
  // Reached only when something is missing; otherwise the default allHealed has already been
  // returned. An id in rebaselining that docIds lacks is not reported.
  outcome.verdict = finalRound ? RebaselineVerdict::restoreMissing : RebaselineVerdict::waitAnotherRound;
  return outcome;
}

QSet<QString> purgeDetachSet(bool detach, const QHash<QString, QStringList>& childrenByFolder,
                             const QSet<QString>& purgeIds) {
  QSet<QString> folders;
  if (!detach) return folders;
  for (auto it = childrenByFolder.cbegin(); it != childrenByFolder.cend(); ++it) {
    if (purgeIds.contains(it.key())) continue;
    for (const QString& child : it.value()) {
      if (!purgeIds.contains(child)) continue;
      folders.insert(it.key());
      break;
    }
  }
  return folders;
}

}  // namespace sync_policy
