/*
 * Asks Qt's standard paths for the two per-user directories, afresh on each call.
 */
#include "platform/app_dirs.h"

#include <QtCore/QStandardPaths>

namespace app_dirs {

QString supportDir() { return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation); }

QString cacheDir() { return QStandardPaths::writableLocation(QStandardPaths::CacheLocation); }

}  // namespace app_dirs
