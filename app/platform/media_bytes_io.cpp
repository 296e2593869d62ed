/*
 * Reads byte ranges of a stored media file through a handle that owns the open QFile.
 * mediaOpenBytes gets the path from MediaStore, opens the file and records its size; read then
 * serves ranges until close, after which it throws. Writing goes straight to MediaStore::put.
 */
#include "platform/media_bytes_io.h"

#include "platform/file_io.h"
#include "platform/media_store_io.h"

QCoro::Task<QByteArray> MediaBytesHandle::read(int64_t start, int64_t end) {
  if (!file_ || !file_->isOpen()) throw IoError(QStringLiteral("media file is closed"));
  if (start < 0 || end < start) {
    throw IoError(QStringLiteral("bad range %1-%2 of %3").arg(start).arg(end).arg(file_->fileName()));
  }
  if (!file_->seek(start)) {
    throw IoError(QStringLiteral("cannot seek in %1: %2").arg(file_->fileName(), file_->errorString()));
  }
  // The end is exclusive: start 10 and end 15 ask for 5 bytes, at positions 10 to 14.
  QByteArray bytes = file_->read(end - start);
  if (file_->error() != QFileDevice::NoError) {
    throw IoError(QStringLiteral("cannot read %1: %2").arg(file_->fileName(), file_->errorString()));
  }
  co_return bytes;
}

QCoro::Task<> MediaBytesHandle::close() {
  if (file_) file_->close();
  co_return;
}

namespace media_bytes_io {

QCoro::Task<std::optional<MediaBytesHandle>> mediaOpenBytes(QString key) {
  const QString path = co_await MediaStore::fileForKey(key);
  auto file = std::make_unique<QFile>(path);
  if (!file->open(QIODevice::ReadOnly)) {
    // Asked only after open failed, to tell a missing file from one that exists but cannot be
    // opened.
    if (!file->exists()) co_return std::nullopt;
    throw IoError(QStringLiteral("cannot open %1: %2").arg(path, file->errorString()));
  }
  const int64_t size = file->size();
  co_return MediaBytesHandle(std::move(file), size);
}

QCoro::Task<> mediaPutBytes(QString key, QByteArray bytes) {
  co_await MediaStore::put(key, std::move(bytes));
}

}  // namespace media_bytes_io
