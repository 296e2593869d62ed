/*
 * Locates the settings file and its sidecar folder under the app's support directory, and lets
 * tests plant, read and list files there behind the store's back. Both paths ask supportDir() at
 * every call, so nothing is cached between tests.
 */
#pragma once
// Paths and file helpers shared by the settings-store tests.
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QStringList>
#include <optional>

#include "base/app_dirs.h"

inline QString settingsPath() { return app_dirs::supportDir() + "/qen_kv.json"; }
inline QString sidecarDir() { return app_dirs::supportDir() + "/qen_kv_big"; }

// nullopt means the file could not be opened; an empty file gives an empty array.
inline std::optional<QByteArray> fileBytes(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  return file.readAll();
}

// ASSERT_TRUE only returns from this helper, so after a failed open the calling test still runs
// on.
inline void writeBytes(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
  file.write(bytes);
}

inline QStringList sidecarNames() {
  return QDir(sidecarDir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}
