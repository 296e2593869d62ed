/*
 * Fetches the bytes of an attachment, decodes pictures on a worker thread, and picks a label, an
 * icon and a tint for an entry. Loading and decoding are separate steps that the caller chains,
 * passing the loaded bytes on to the decoder.
 */
#include "screens/panes/attachments/attachment_files.h"

#include <QBuffer>
#include <QCoro/QCoroFuture>
#include <QImageReader>
#include <QtConcurrent/QtConcurrent>

#include "base/worker_handoff.h"
#include "platform/media_store_io.h"
#include "repo/repo_docs.h"
#include "repo/repo_media.h"

namespace attachment_pager {

QCoro::Task<std::optional<QByteArray>> loadAttachmentBytes(QString key, std::optional<QString> forDoc) {
  std::optional<QByteArray> bytes = co_await MediaStore::get(key);
  // Bytes held locally are returned without a fetch; when the key cannot be fetched either, the
  // same line returns none.
  if (bytes || !Repo::canFetchMedia(key)) co_return bytes;
  const bool fetched = co_await Repo::fetchMedia(key, forDoc);
  if (!fetched) co_return std::nullopt;
  // The fetch reports only success, so the bytes are read from the store again, and may still be
  // absent.
  bytes = co_await MediaStore::get(key);
  co_return bytes;
}

QCoro::Task<Picture> decodePicture(QByteArray bytes) {
  // Capturing by value lets the worker hold its own share of the bytes, independent of this
  // coroutine's frame.
  QFuture<Picture> decoding = QtConcurrent::run([bytes] {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    Picture picture;
    // The size is read without decoding the pixels, so an oversized picture is refused before
    // memory is set aside for it. The product below is widened to 64 bits so that it cannot
    // overflow an int.
    picture.size = reader.size();
    if (picture.size.width() > kMaxPictureSide || picture.size.height() > kMaxPictureSide ||
        qint64(picture.size.width()) * picture.size.height() > kMaxPicturePixels) {
      picture.tooLarge = true;
      return picture;
    }
    // Room for the largest picture allowed at four bytes a pixel; the reader's default is less.
    reader.setAllocationLimit(int(kMaxPicturePixels * 4 / (1 << 20)));
    // A failed decode leaves the image null with tooLarge unset, which tells it apart from a
    // refused size.
    picture.image = reader.read();
    return picture;
  });
  Picture picture = co_await decoding;
  co_await WorkerHandoff::pass();
  co_return picture;
}

QString attachmentKindLabel(const TaskAtt& entry) {
  const QString& name = entry.name;
  const qsizetype dot = name.lastIndexOf(u'.');
  // The difference counts the dot, so up to five characters pass: "scan.jpeg" gives 9 - 4 = 5 and
  // "JPEG". Unlike typeLabel(), the extension is tried before the MIME type.
  if (dot > 0 && dot < name.size() - 1 && name.size() - dot <= 6) return name.mid(dot + 1).toUpper();
  const qsizetype slash = entry.mime.indexOf(u'/');
  const QString subtype = slash < 0 ? QString() : entry.mime.mid(slash + 1);
  if (!subtype.isEmpty() && subtype != u"*" && subtype.size() <= 6) return subtype.toUpper();
  if (task_media::isImageMime(entry.mime)) return QStringLiteral("Image");
  if (task_media::isPdfMime(entry.mime)) return QStringLiteral("PDF");
  if (task_media::isAudioMime(entry.mime)) return QStringLiteral("Audio");
  return QStringLiteral("File");
}

char16_t attachmentIcon(const QString& mime) {
  if (task_media::isImageMime(mime)) return icons::image;
  if (task_media::isPdfMime(mime)) return icons::pdf;
  if (task_media::isAudioMime(mime)) return icons::history;
  return icons::file;
}

// Tests the types in the same order as attachmentIcon(), so icon and tint agree. The tints are
// fixed and do not follow the theme.
QColor attachmentTint(const QString& mime) {
  if (task_media::isImageMime(mime)) return QColor(0xFF6AA8FF);
  if (task_media::isPdfMime(mime)) return QColor(0xFFFF6B6B);
  if (task_media::isAudioMime(mime)) return QColor(0xFFFFA24C);
  return QColor(0xFFB8C0CC);
}

}  // namespace attachment_pager
