#pragma once
// Where the application keeps its files: the per-user application-support
// and cache directories of the platform.
#include <QtCore/QString>

namespace app_dirs {

// The application-support directory, created with its parents when missing
// (as the platforms' own lookups do), so that files can be written into it.
QString supportDir();
// The cache directory, created the same way.
QString cacheDir();

}  // namespace app_dirs
