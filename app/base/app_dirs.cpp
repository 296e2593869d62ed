#include "base/app_dirs.h"

#include <QtCore/QDir>
#include <QtCore/QStandardPaths>

namespace app_dirs {

namespace {
QString existing(QStandardPaths::StandardLocation location) {
  const QString path = QStandardPaths::writableLocation(location);
  // A failure shows up at the first file written into it.
  QDir().mkpath(path);
  return path;
}
}  // namespace

QString supportDir() { return existing(QStandardPaths::AppDataLocation); }

QString cacheDir() { return existing(QStandardPaths::CacheLocation); }

}  // namespace app_dirs
