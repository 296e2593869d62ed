/*
 * Decides from names, times and sets handed in, and changes nothing itself: the caller carries out
 * the answer. backupsToPrune rests on backupNameInfo, so how a name parses settles whether
 * retention may touch a backup. The other two functions sort blob keys and document ids
 * independently of that.
 */
#include "backup/backup_policy.h"

#include <QtCore/QRegularExpression>

namespace sync_policy {

// "x~daily~42~f57m2.json" gives slug daily, docCount 42, files 57 and missing 2. With fewer than
// three parts the defaults stay, so an unknown name counts as manual and is not pruned.
BackupNameInfo backupNameInfo(const QString& name) {
  static const QRegularExpression kFiles(QStringLiteral("^f(\\d+)(?:m(\\d+))?$"));
  QString rest = name;
  if (rest.endsWith(QStringLiteral(".json"))) rest.chop(5);
  const QStringList parts = rest.split(u'~');
  BackupNameInfo info;
  if (parts.size() >= 4) {
    const QRegularExpressionMatch match = kFiles.match(parts[3]);
    if (match.hasMatch()) {
      info.files = match.captured(1).toLongLong();
      info.missing = match.captured(2).toLongLong();
    }
  }
  if (parts.size() >= 3) {
    info.slug = parts[1];
    info.docCount = parts[2].toLongLong();
  }
  return info;
}

QStringList backupsToPrune(const QList<std::pair<QString, QString>>& backups, int keep) {
  // A keep below 1 prunes nothing, where mid(0) would return every candidate.
  if (keep < 1) return {};
  QStringList candidates;
  for (const auto& [fileId, name] : backups) {
    const BackupNameInfo info = backupNameInfo(name);
    if (info.slug != u"manual" && info.files) candidates.append(fileId);
  }
  return candidates.mid(keep);
}

QStringList backupFilesToDelete(const OrderedMap<QString, std::optional<qint64>>& created,
                                const QSet<QString>& inUse, qint64 cutoffMs) {
  QStringList keys;
  for (const auto& [key, at] : created) {
    if (!inUse.contains(key) && at && *at < cutoffMs) keys.append(key);
  }
  return keys;
}

BackupRestorePlan planBackupRestore(const QStringList& ids,
                                    const std::function<bool(const QString&)>& isShared,
                                    const OrderedSet<QString>& tombs) {
  BackupRestorePlan plan;
  for (const QString& id : ids) {
    if (isShared(id)) {
      plan.skip.append(id);
      continue;
    }
    plan.restore.append(id);
    if (tombs.contains(id)) plan.unTomb.append(id);
  }
  return plan;
}

}  // namespace sync_policy
