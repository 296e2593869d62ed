#pragma once
// The state of the backup operations, shared by their sources and the tests.
#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <functional>
#include <optional>

#include "backup/backup_format.h"
#include "base/ordered_map.h"
#include "repo/repo_internal.h"

namespace Repo {

struct BackupState {
  bool busy = false;
  bool lastOnDevice = false;
  qint64 autoCheckedAt = 0;
  bool collecting = false;
  bool collectAgain = false;
  // The open backup: what the screens browse and restore from.
  std::optional<QString> browseId;
  OrderedMap<QString, BackupEntry> browseIndex;
  QStringList browseIds;
  OrderedMap<QString, QByteArray> browseBytes;
  OrderedMap<QString, QString> browseDocKeys;
  OrderedMap<QString, QString> browseMedia;
  std::optional<qint64> browseAt;
  std::optional<QString> browseContentsId;
  QList<BackupEntry> browseContents;
  // Restores still putting their documents' media back on Drive.
  int mediaRestores = 0;
};
inline BackupState _backups;

// A stored backup setting or mark; fallback when it was never stored.
inline QString _backupPref(const QString& key, const QString& fallback = {}) {
  const QString* value = _state._backupPrefs.find(key);
  return value ? *value : fallback;
}

// One operation of the Drive gate. The operation is named by the caller and
// outlives the wait.
template <typename T>
QCoro::Task<T> onDrive(const std::function<QCoro::Task<T>(DriveStorage&)>& operation) {
  auto running = _driveCall<T>(operation);
  co_return co_await std::move(running);
}

}  // namespace Repo
