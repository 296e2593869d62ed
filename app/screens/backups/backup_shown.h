#pragma once
// A backup as the backups page lists it: what its contents and file pages are opened with.
#include <QtCore/QDateTime>
#include <QtCore/QString>
#include <optional>

struct BackupShown {
  QString fileId;
  std::optional<QDateTime> at;
  QString slug;
  qint64 size = 0;
};
