#pragma once

#include <QCoro/QCoroTask>
#include <QtCore/QByteArray>
#include <QtCore/QFile>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <memory>
#include <optional>

// The local media store: one file per media id, named by its file-safe key
// (bounded to the file system's name limit, the id of a bounded name kept in
// a file beside it), in the folder "qen_media" of the application-support
// directory. The ids "",
// "." and ".." name no media: writes of them are refused with IoError and
// reads find nothing.
class MediaStore {
 public:
  // The media file's path; whether it exists is not checked. Throws IoError when the folder cannot be made
  // or the id names no media.
  static QCoro::Task<QString> fileForKey(QString mediaId);
  // Stores the bytes, replacing an earlier file in one rename. Throws IoError.
  static QCoro::Task<> put(QString mediaId, QByteArray bytes);
  // The same write on the calling thread, for the program's last moments
  // when no event loop runs on. The caller waits for the writer first
  // (file_io::waitForWrites), so that no earlier write lands after it.
  // Throws IoError.
  static void putNow(const QString& mediaId, const QByteArray& bytes);
  // The whole file; none when it does not exist. Other failures throw IoError.
  static QCoro::Task<std::optional<QByteArray>> get(QString mediaId);
  static QCoro::Task<bool> contains(QString mediaId);
  // A missing file is no error; other failures throw IoError.
  static QCoro::Task<> remove(QString mediaId);
  // The ids of the stored files, leaving out write temporaries and partial downloads.
  static QCoro::Task<QStringList> list();
  // The file's length in bytes; none when it does not exist.
  static QCoro::Task<std::optional<qint64>> sizeOf(QString mediaId);

  // Lets go of bytes read from the store; large ones on a pool thread after
  // this turn of the event loop, since handing tens of megabytes back to the
  // system holds the thread that does it for milliseconds.
  static void release(QByteArray bytes);

  static bool isMediaId(const QString& mediaId);
  static void reset();

 private:
  friend class MediaBytesBuilder;
  static QCoro::Task<QString> _open();
  static QString _openNow();
};

// Assembles one media file from pieces written at their offsets, then moves
// it into the store. Its owner awaits each call before the next.
class MediaBytesBuilder {
 public:
  MediaBytesBuilder() = default;
  ~MediaBytesBuilder();
  MediaBytesBuilder(const MediaBytesBuilder&) = delete;
  MediaBytesBuilder& operator=(const MediaBytesBuilder&) = delete;

  // Throws IoError.
  QCoro::Task<> write(qint64 offset, QByteArray bytes);
  // Makes the assembled bytes the media file of the id; with nothing written,
  // an empty file. Throws IoError.
  QCoro::Task<> commit(QString mediaId);
  // Closes and deletes the partial file. Throws IoError.
  QCoro::Task<> discard();

 private:
  QCoro::Task<QFile*> _open();

  std::unique_ptr<QFile> handle_;
  std::optional<QString> partial_;
};
