/*
 * Turns picked files into stored card media and opens a side's images in the full-screen preview.
 * Both store coroutines follow the same path: a fresh prefixed id, the bytes put into MediaStore
 * under it, then an upload launched without waiting for it. The caller therefore gets its id or
 * recording while the upload may still be running. The preview wraps bare image ids as attachment
 * entries, and a download names its file from the entry and the kind read from the bytes.
 */
#include "screens/cards/card_media.h"

#include <cmath>

#include "base/clock.h"
#include "base/uncaught.h"
#include "platform/image_downscale_io.h"
#include "platform/media_store_io.h"
#include "repo/repo_docs.h"
#include "repo/repo_media.h"
#include "screens/panes/attachments/attachment_pager.h"
#include "screens/panes/attachments/attachments_window.h"

namespace card_data {

// The MIME type wins over the name: "a.mp3" sent as image/png is not audio, while "Talk.MP3" sent
// as application/octet-stream is, through its lowercased extension. A name without a dot is not
// audio.
bool isAudioPick(const audio_tools_io::DeviceFile& file) {
  if (file.mime.startsWith(u"audio/")) return true;
  if (file.mime.startsWith(u"image/")) return false;
  const qsizetype dot = file.name.lastIndexOf(u'.');
  if (dot < 0) return false;
  static const QStringList kAudioExtensions{
      QStringLiteral("mp3"),  QStringLiteral("m4a"),  QStringLiteral("mp4a"), QStringLiteral("aac"),
      QStringLiteral("wav"),  QStringLiteral("ogg"),  QStringLiteral("oga"),  QStringLiteral("opus"),
      QStringLiteral("weba"), QStringLiteral("flac"), QStringLiteral("caf"),  QStringLiteral("amr"),
      QStringLiteral("aiff"), QStringLiteral("aif"),  QStringLiteral("wma")};
  return kAudioExtensions.contains(file.name.mid(dot + 1).toLower());
}

QCoro::Task<QString> storeCardImage(QByteArray bytes, QString deckId) {
  QByteArray stored = co_await image_downscale_io::downscaleImageJpeg(bytes);
  // An empty result from the downscaler means there is no smaller version, so the picked bytes are
  // stored as they are.
  if (stored.isEmpty()) stored = bytes;
  const QString id = QStringLiteral("img-") + repo::newId();
  // Awaited before the upload starts, because the upload is given only the id and not the bytes.
  co_await MediaStore::put(id, stored);
  uncaught::launch(Repo::uploadMedia(id, deckId));
  co_return id;
}

QCoro::Task<SketchRecording> storeCardAudio(audio_tools_io::DeviceFile file, QString deckId) {
  const QString id = QStringLiteral("rec-") + repo::newId();
  // A file accepted by its extension alone has no audio type, so audio/mpeg goes to the probe and
  // into the recording.
  const QString mime = file.mime.startsWith(u"audio/") ? file.mime : QStringLiteral("audio/mpeg");
  co_await MediaStore::put(id, file.bytes);
  uncaught::launch(Repo::uploadMedia(id, deckId));
  const double seconds = co_await audio_tools_io::probeAudioDuration(file.bytes, mime);
  SketchRecording rec;
  rec.id = id;
  rec.title = file.name;
  rec.at = Clock::nowMs();
  // The probe gives seconds and the recording keeps whole milliseconds: 2.3456 becomes 2346.
  rec.dur = qint64(std::llround(seconds * 1000));
  rec.mime = mime;
  rec.len = file.bytes.size();
  co_return rec;
}

QList<TaskAtt> lightboxEntries(const QStringList& imageIds) {
  QList<TaskAtt> entries;
  for (qsizetype i = 0; i < imageIds.size(); ++i) {
    TaskAtt att;
    att.id = imageIds[i];
    att.name = imageIds.size() == 1 ? QStringLiteral("Image") : QStringLiteral("Image %1").arg(i + 1);
    att.mime = QStringLiteral("image/*");
    entries.append(att);
  }
  return entries;
}

std::pair<QString, QString> imageKind(const QByteArray& bytes) {
  if (bytes.size() >= 2) {
    // Plain char may be signed, so without the cast a byte such as 0x89 could compare as negative
    // and never match.
    const auto b0 = quint8(bytes[0]), b1 = quint8(bytes[1]);
    if (b0 == 0x89 && b1 == 0x50) return {QStringLiteral("png"), QStringLiteral("image/png")};
    if (b0 == 0xFF && b1 == 0xD8) return {QStringLiteral("jpg"), QStringLiteral("image/jpeg")};
    if (b0 == 0x47 && b1 == 0x49) return {QStringLiteral("gif"), QStringLiteral("image/gif")};
    if (b0 == 0x52 && b1 == 0x49) return {QStringLiteral("webp"), QStringLiteral("image/webp")};
  }
  return {QStringLiteral("bin"), QStringLiteral("application/octet-stream")};
}

void showImageLightbox(QWidget* context, const QStringList& imageIds, int index) {
  if (imageIds.isEmpty()) return;
  // The preview can outlast the widget that opened it, so the callback holds a QPointer and does
  // nothing once the widget is gone. The second of two PNG images is saved as "Image 2.png".
  attachment_pager::Download download = [context = QPointer<QWidget>(context)](const TaskAtt& entry,
                                                                               const QByteArray& bytes) {
    if (context)
      attachments_window::saveAttachmentBytes(context, entry.name + u'.' + imageKind(bytes).first, bytes);
  };
  uncaught::launch(attachment_pager::showAttachmentsPreview(context, lightboxEntries(imageIds), index,
                                                            std::move(download)));
}

}  // namespace card_data
