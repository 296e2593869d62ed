#pragma once
// The pure decisions about backups: what a manifest's name says, which
// automatic backups retention removes, which blobs no backup names any
// longer, and which documents a restore brings back.
#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <functional>
#include <optional>
#include <utility>

#include "base/ordered_map.h"

namespace sync_policy {

struct BackupNameInfo {
  qint64 docCount = 0;
  std::optional<qint64> files;  // none: a backup of an earlier form, naming no blobs
  qint64 missing = 0;
  QString slug = QStringLiteral("manual");
  bool operator==(const BackupNameInfo&) const = default;
};

BackupNameInfo backupNameInfo(const QString& name);

// backups: (file id, name), newest first. The automatic backups after the
// first keep ones; manual ones and those without a files count are never
// candidates.
QStringList backupsToPrune(const QList<std::pair<QString, QString>>& backups, int keep);

// The keys, in map order, not in use and created before the cut-off; a blob
// of unknown age is kept.
QStringList backupFilesToDelete(const OrderedMap<QString, std::optional<qint64>>& created,
                                const QSet<QString>& inUse, qint64 cutoffMs);

struct BackupRestorePlan {
  QStringList restore;
  QStringList skip;
  QStringList unTomb;
  bool operator==(const BackupRestorePlan&) const = default;
};

BackupRestorePlan planBackupRestore(const QStringList& ids,
                                    const std::function<bool(const QString&)>& isShared,
                                    const OrderedSet<QString>& tombs);

}  // namespace sync_policy
