#pragma once
// What the attachment viewer knows of an attachment's file: its bytes from
// the local store (fetched first when they can be), its picture decoded off
// the UI thread within size limits, and the name, icon and tint of its kind.
#include <QCoro/QCoroTask>
#include <QtCore/QByteArray>
#include <QtCore/QSize>
#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QImage>
#include <optional>

#include "tasks/task_media.h"
#include "ui/icons.h"

namespace attachment_pager {

// Pictures larger than this are refused before any pixel is decoded.
inline constexpr int kMaxPictureSide = 20000;
inline constexpr qint64 kMaxPicturePixels = 100'000'000;

// The bytes under the media key from the local store, fetched first when
// they are not there and can be fetched; none when they cannot be had.
QCoro::Task<std::optional<QByteArray>> loadAttachmentBytes(QString key, std::optional<QString> forDoc);

// A picture decoded on a worker thread. Its size is read from the header
// first: over the limits above, `tooLarge` is set and nothing is decoded.
// Bytes that do not decode give a null image.
struct Picture {
  QImage image;
  QSize size;
  bool tooLarge = false;
};
QCoro::Task<Picture> decodePicture(QByteArray bytes);

// A short name of the entry's kind: its extension ("DOCX"), else the MIME
// subtype ("ZIP"), else "Image", "PDF", "Audio" or "File".
QString attachmentKindLabel(const TaskAtt& entry);
char16_t attachmentIcon(const QString& mime);
QColor attachmentTint(const QString& mime);

}  // namespace attachment_pager
