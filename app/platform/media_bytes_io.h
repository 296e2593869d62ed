#pragma once

#include <QCoro/QCoroTask>
#include <QtCore/QByteArray>
#include <QtCore/QFile>
#include <QtCore/QString>

#include <cstdint>
#include <memory>
#include <optional>

// An open local media file for ranged reads.
class MediaBytesHandle {
 public:
  MediaBytesHandle(std::unique_ptr<QFile> file, int64_t size) : size(size), file_(std::move(file)) {}

  // The file's length when it was opened.
  int64_t size;

  // The bytes from start up to end, fewer when the file ends first. Throws IoError.
  QCoro::Task<QByteArray> read(int64_t start, int64_t end);
  QCoro::Task<> close();

 private:
  std::unique_ptr<QFile> file_;
};

namespace media_bytes_io {

// None when the media file does not exist; other failures throw IoError.
QCoro::Task<std::optional<MediaBytesHandle>> mediaOpenBytes(QString key);
QCoro::Task<> mediaPutBytes(QString key, QByteArray bytes);

}  // namespace media_bytes_io
