#include "platform/media_store_io.h"

#include "base/app_dirs.h"
#include "platform/file_io.h"
#include "platform/fs_keys.h"

#include <QtCore/QDir>

#include <optional>

namespace {
std::optional<QString> folder;  // once made in this run
quint64 writeCounter = 0;
}  // namespace

// Only a folder that was made is remembered, so a failure is tried again next time.
QCoro::Task<QString> MediaStore::_open() {
  // A copy: QCoro's co_return moves from an lvalue, which would empty the memo.
  if (folder) co_return QString(*folder);
  const QString path = QDir(app_dirs::supportDir()).filePath(QStringLiteral("qen_media"));
  if (!QDir().mkpath(path)) throw IoError(QStringLiteral("cannot create %1").arg(path));
  folder = path;
  co_return path;
}

QCoro::Task<QString> MediaStore::fileForKey(QString mediaId) {
  const QString dir = co_await _open();
  co_return QDir(dir).filePath(fs_keys::encodeFsKey(mediaId));
}

QCoro::Task<> MediaStore::put(QString mediaId, QByteArray bytes) {
  const QString dir = co_await _open();
  const quint64 n = writeCounter++;
  const QString key = fs_keys::encodeFsKey(mediaId);
  const QString temp = QDir(dir).filePath(QStringLiteral("#w%1-%2").arg(n).arg(key));
  file_io::writeAtomic(QDir(dir).filePath(key), temp, bytes);
}

void MediaStore::reset() {
  folder.reset();
  writeCounter = 0;
}
