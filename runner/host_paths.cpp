/*
 * Joins the executable's folder with library names fixed at build time, one set for Windows and
 * one for other systems, without checking that the files exist.
 */
#include "host_paths.h"

#include <QDir>

namespace host_paths {

namespace {
#ifdef _WIN32
constexpr const char* kAppFile = "app.dll";
constexpr const char* kNativeFile = "qenlib.dll";
#else
constexpr const char* kAppFile = "libapp.so";
constexpr const char* kNativeFile = "libqenlib.so";
#endif
}  // namespace

QString appLibraryPath(const QString& executableDir) {
  return QDir(executableDir).filePath(QStringLiteral("data/") + kAppFile);
}

QString nativeLibraryPath(const QString& executableDir) { return QDir(executableDir).filePath(kNativeFile); }

}  // namespace host_paths
