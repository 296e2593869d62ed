#pragma once

#include <QString>

namespace host_paths {

// The application library, in the engine folder "data" next to the executable.
QString appLibraryPath(const QString& executableDir);

// The native document core, beside the executable.
QString nativeLibraryPath(const QString& executableDir);

}  // namespace host_paths
