#pragma once
// Where the application keeps its files: the per-user application-support
// and cache directories of the platform.
#include <QtCore/QString>

namespace app_dirs {

// The application-support directory (not created here).
QString supportDir();
// The cache directory (not created here).
QString cacheDir();

}  // namespace app_dirs
