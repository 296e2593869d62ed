#pragma once

#include <QCoro/QCoroTask>
#include <QtCore/QByteArray>
#include <QtCore/QString>

// The local media store: one file per media id, named by its file-safe key, in
// the folder "qen_media" of the application-support directory.
class MediaStore {
 public:
  // The media file's path; whether it exists is not checked. Throws IoError when the folder cannot be made.
  static QCoro::Task<QString> fileForKey(QString mediaId);
  // Stores the bytes, replacing an earlier file in one rename. Throws IoError.
  static QCoro::Task<> put(QString mediaId, QByteArray bytes);

  static void reset();

 private:
  static QCoro::Task<QString> _open();
};
