#pragma once
// The repository's pure decisions about deleting documents: what a
// permanent deletion takes along, which trashed documents the automatic
// purge removes, and how long the trash keeps them.
#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>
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

}  // namespace sync_policy
