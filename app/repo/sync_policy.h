#pragma once
// The repository's pure decisions about deleting documents: what a
// permanent deletion takes along, which trashed documents the automatic
// purge removes, and how long the trash keeps them.
#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <functional>
#include <optional>

#include "base/ordered_map.h"
#include "base/stored_json.h"

namespace sync_policy {

constexpr qint64 kDayMs = 86'400'000;
// Keeps days × kDayMs inside 64 bits.
constexpr qint64 kMaxRetentionDays = 1'000'000'000;

// The documents that deleting id for good removes, id first, then in the
// order of a depth-first walk. childrenByFolder holds the child list of every
// folder the core has. A folder takes its untrashed descendants along; a
// trashed descendant stays (and keeps its own children); a document that a
// surviving folder also lists survives with everything below it.
OrderedSet<QString> deleteForeverDoomed(const QSet<QString>& allIds,
                                        const QHash<QString, QStringList>& childrenByFolder,
                                        const QString& id, bool idIsFolder, const QSet<QString>& trashedIds);

// The trashed documents, in the given order, whose trash time is set and at
// least days old at nowMs. A negative days counts as 0, so the cut-off never
// lies after now.
QStringList autoPurgeCandidates(qint64 nowMs, qint64 days, const OrderedMap<QString, qint64>& trashedAtById);

// The retention in days (none: never purge) from the synced value under "r"
// (nullptr when the entry lacks it) and the device setting. "off" and null
// mean never; a number gives its integer part. Anything else, a negative
// number included, came from a device that wrote something this one cannot
// use: the device setting decides, so a bad value never empties the trash.
std::optional<qint64> trashRetentionDays(const stored_json::Value* synced, std::optional<qint64> deviceDays);

// ---- the full sync pass ----

struct TombPlan {
  OrderedSet<QString> remoteDelete;  // tombed ids that Drive still has a file for
  OrderedSet<QString> localPurge;    // tombed ids this device still holds
  OrderedSet<QString> tombs;         // the new tombstone set
  OrderedSet<QString> untomb;        // the new untomb set
  OrderedSet<QString> tombWrite;     // tombed ids without a tombstone file on Drive
};

// Deletions in both directions: the local tombs plus the tombstones found on
// Drive (unless being removed or just removed), with shared documents moved
// to the untomb set instead of being tombed. Whether a document is here or
// on Drive is asked of the tombed ones only.
TombPlan planTombReconcile(const QSet<QString>& cleared, const std::function<bool(const QString&)>& isLocal,
                           const std::function<bool(const QString&)>& isShared,
                           const std::function<bool(const QString&)>& isRemote,
                           const OrderedSet<QString>& remoteTombs, const OrderedSet<QString>& tombs,
                           const OrderedSet<QString>& untomb);

struct DedupeCandidate {
  QString created;  // Drive's creation time, possibly empty
  QString fileId;
};
struct DedupePlan {
  QStringList drop;
  QString keep;
};
// The oldest file is kept (a file without a creation time after every dated
// one; equal times by id).
DedupePlan planDocDedupe(const QList<DedupeCandidate>& candidates);

struct RemoteDoc {
  std::optional<QString> kind;
  QString modified;
};
struct PullWaves {
  QStringList first;   // folders and documents of unknown kind
  QStringList second;  // everything else
};
// What to pull: documents whose Drive stamp moved or that are missing here,
// never one being rebaselined.
PullWaves planPullWaves(const OrderedMap<QString, RemoteDoc>& remote, const QSet<QString>& localIds,
                        const OrderedMap<QString, QString>& remoteMod, const QSet<QString>& rebaselining);

// ---- rebaselines ----

enum class RebaselineVerdict { allHealed, waitAnotherRound, restoreMissing };

// The documents of the share rooted at rootDocId that have content and are
// not kept apart (keep): a document no share covers counts as the root's.
OrderedSet<QString> rebaselineCandidates(const std::function<std::optional<QString>(const QString&)>& rootOf,
                                         const QStringList& docIds,
                                         const std::function<bool(const QString&)>& hasContent,
                                         const QString& rootDocId, const OrderedSet<QString>& keep);

struct RebaselineOutcome {
  QStringList missing;
  RebaselineVerdict verdict = RebaselineVerdict::allHealed;
};
// The ids still being rebaselined that have no content yet, and what to do.
RebaselineOutcome verifyRebaselineOutcome(bool finalRound, const QStringList& docIds,
                                          const QSet<QString>& rebaselining,
                                          const std::function<bool(const QString&)>& hasContent);

// The folders that lose purged children: not purged themselves and holding
// at least one purged id; none unless detaching.
QSet<QString> purgeDetachSet(bool detach, const QHash<QString, QStringList>& childrenByFolder,
                             const QSet<QString>& purgeIds);

}  // namespace sync_policy
