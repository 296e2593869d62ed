#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>

// A file or folder of the build, named relative to the test program's own folder (qen_test_paths); an
// absolute name is taken as it is.
namespace built_paths {

inline QString of(const char* path) {
  const QString name = QString::fromUtf8(path);
  if (QDir::isAbsolutePath(name)) return name;
  return QDir::cleanPath(QCoreApplication::applicationDirPath() + QLatin1Char('/') + name);
}

inline QByteArray bytesOf(const char* path) { return QFile::encodeName(of(path)); }

}  // namespace built_paths
