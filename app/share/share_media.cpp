// Media of shared documents through the share service: uploads whole or in
// parts, downloads whole or in ranges, the download back-off and the ranged
// downloads parked for a later attempt.
#include <QtCore/QDebug>
#include <cmath>

#include "base/clock.h"
#include "base/uncaught.h"
#include "platform/http_io.h"
#include "platform/media_store_io.h"
#include "platform/url_ids.h"
#include "share/share_client.h"

using stored_json::Object;
using stored_json::Writer;

// Moves media files between the local store and the share service. An upload checks role, refusal
// and running uploads, then sends the file whole or in numbered parts. A download asks for the
// size, then fetches the file whole or in ranges, and a ranged one that stalls is parked with its
// bytes for the next attempt. The sets and hashes below carry the outcome between calls, keyed by
// media id: what needs no upload, what is too large, what was already reported and how long to
// hold off. _resetMedia clears them, except for the uploads still running.
QSet<QString> ShareSync::_mediaSeeded;
QSet<QString> ShareSync::_mediaRefused;
// An entry exists from the start of an upload until its handle is closed, and keeps a second
// upload of the same file from starting.
QSet<QString> ShareSync::_mediaUploadsInFlight;
// Limits the failed-upload notice to one per file until the next reset, however often the upload
// is retried.
QSet<QString> ShareSync::_mediaFailNotified;
QHash<QString, ShareSync::MediaBackoff> ShareSync::_mediaBackoff;
// Holds only downloads at rest: a running one takes its entry out and puts it back if it has to
// park.
QHash<QString, ShareSync::PartialDownload> ShareSync::_partialDownloads;

namespace {

// One plain path segment: unreserved URI characters only, and not "." or "..".
bool plainSegment(const QString& text) {
  if (text.isEmpty() || text == u"." || text == u"..") return false;
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '-' ||
                    u == '_' || u == '.' || u == '~';
    if (!ok) return false;
  }
  return true;
}

// Removes a partial file without making the caller wait. The builder is passed as a parameter and
// not captured, because the lambda object is gone once the statement ends while the coroutine may
// still be suspended.
void discardLater(std::shared_ptr<MediaBytesBuilder> builder) {
  if (!builder) return;
  uncaught::launch([](std::shared_ptr<MediaBytesBuilder> b) -> QCoro::Task<> {
    try {
      co_await b->discard();
    } catch (const std::exception& error) {
      qDebug().noquote() << QStringLiteral("share media partial file not removed: ") + error.what();
    }
  }(std::move(builder)));
}

// Swallows failures so that the caller's clean-up after it still runs.
QCoro::Task<> closeQuietly(std::shared_ptr<MediaBytesHandle> handle) {
  if (!handle) co_return;
  try {
    co_await handle->close();
  } catch (...) {
  }
}

}  // namespace

std::optional<QString> ShareSync::_mediaPath(const QString& shareId, const QString& mediaId) {
  // Checked before the path is built, so an id that is not plain gives none instead of an
  // exception. sharePath can still throw RefusedId for a plain id of the wrong shape.
  if (!plainSegment(shareId) || !plainSegment(mediaId)) return std::nullopt;
  return share_api::sharePath(shareId) + QStringLiteral("/media/") +
         url_ids::segment(url_ids::IdKind::shareItem, mediaId);
}

QString ShareSync::_fmtMB(qint64 bytes) {
  // Counts in units of 1,048,576 bytes and rounds to the nearest: the cap of 512,000,000 bytes
  // reads "488 MB", and a file of 300,000 bytes reads "0 MB".
  return QString::number(qint64(std::llround(double(bytes) / 1'048'576.0))) + QStringLiteral(" MB");
}

// False while a ranged download is running, even a resumed one, since its entry has been taken
// out.
bool ShareSync::hasPartialDownload(const QString& mediaId) { return _partialDownloads.contains(mediaId); }

void ShareSync::_resetMedia() {
  _mediaSeeded.clear();
  _mediaRefused.clear();
  _mediaFailNotified.clear();
  _mediaBackoff.clear();
  // Moved out first, so the hash is already empty when the discards start. Running uploads are
  // left in their set because each takes its own entry out when it ends.
  const QHash<QString, PartialDownload> parked = std::move(_partialDownloads);
  _partialDownloads.clear();
  for (const PartialDownload& download : parked) discardLater(download.buf);
}

// ---- uploads ----

QCoro::Task<> ShareSync::seedMedia(QString docId, QString mediaId) {
  if (!bridge || !bridge->syncAllowed()) co_return;
  const auto share = ShareStore::infoFor(docId);
  // Viewers may not add files to a share, so they never upload.
  if (!share || share->myRole == ShareRole::viewer) co_return;
  if (_mediaSeeded.contains(mediaId) || _mediaRefused.contains(mediaId)) co_return;
  const std::optional<QString> path = _mediaPath(share->shareId, mediaId);
  if (!path) {
    qDebug().noquote() << QStringLiteral("share media seed skipped: not a plain media id");
    co_return;
  }
  try {
    // Asking first spares sending a file that another member has already put there.
    auto asking = share_api::exists(*bridge, *path);
    if (co_await std::move(asking)) {
      _mediaSeeded.insert(mediaId);
      co_return;
    }
    auto uploading = _uploadMediaIfLocal(share->shareId, mediaId);
    co_await std::move(uploading);
  } catch (...) {
    qDebug().noquote() << QStringLiteral("share media seed failed (") + mediaId + QStringLiteral("): ") +
                              uncaught::errorText(std::current_exception());
  }
}

void ShareSync::_wantMedia(const ShareBridge& room, const QString& shareId, const QString& rootId,
                           const QString& mediaId) {
  if (mediaId.isEmpty() || !_mediaPath(shareId, mediaId)) return;
  const auto share = ShareStore::rootInfoFor(rootId);
  if (!share || share->shareId != shareId || share->myRole == ShareRole::viewer) return;
  // The room may only have files that the share's own documents refer to.
  if (!room.sharesMedia || !room.sharesMedia(rootId, mediaId)) return;
  // The request means the service lacks the file after all. Dropping the mark lets a later
  // seedMedia try again should this upload fail.
  _mediaSeeded.remove(mediaId);
  // Goes through the room's own bridge, not the installed one, which may be another by the time
  // the upload runs.
  uncaught::launch(_uploadMediaIfLocal(shareId, mediaId, room));
}

QCoro::Task<> ShareSync::_uploadMediaIfLocal(QString shareId, QString mediaId,
                                             std::optional<ShareBridge> via) {
  if (!via && !bridge) co_return;
  const ShareBridge b = via ? *via : *bridge;
  if (_mediaRefused.contains(mediaId)) co_return;
  const std::optional<QString> path = _mediaPath(shareId, mediaId);
  if (!path || _mediaUploadsInFlight.contains(mediaId)) co_return;
  // No suspension lies between the check and this insert, so two calls on the same thread cannot
  // both get past it.
  _mediaUploadsInFlight.insert(mediaId);
  std::shared_ptr<MediaBytesHandle> handle;
  try {
    auto opening = media_bytes_io::mediaOpenBytes(mediaId);
    std::optional<MediaBytesHandle> opened = co_await std::move(opening);
    if (opened) handle = std::make_shared<MediaBytesHandle>(std::move(*opened));
    // A file that is not stored locally counts as size 0, like an empty one: nothing is sent and
    // no notice appears.
    const qint64 size = handle ? qint64(handle->size) : 0;
    if (size > kMediaCapBytes) {
      _refuseMedia(mediaId, size);
    } else if (size > 0) {
      bool ok = false;
      // A file of exactly 8,388,608 bytes still goes in one request; one byte more makes it
      // chunked.
      if (size > kPartBytes) {
        auto putting = _putMediaChunked(b, shareId, mediaId, handle);
        ok = co_await std::move(putting);
      } else {
        auto reading = handle->read(0, size);
        QByteArray bytes = co_await std::move(reading);
        auto putting = share_api::putBytes(b, *path, std::move(bytes));
        ok = co_await std::move(putting);
      }
      if (ok) {
        // A refused file has had its own notice from _refuseMedia, so it gets no second one here.
        _mediaSeeded.insert(mediaId);
      } else if (!_mediaRefused.contains(mediaId) && !_mediaFailNotified.contains(mediaId)) {
        _mediaFailNotified.insert(mediaId);
        ShareStore::pushNotices({QStringLiteral("A shared file (") + _fmtMB(size) +
                                 QStringLiteral(") failed to upload for sharing — it retries automatically "
                                                "while collaborators wait.")});
      }
    }
  } catch (...) {
    qDebug().noquote() << QStringLiteral("share media seed failed (") + mediaId + QStringLiteral("): ") +
                              uncaught::errorText(std::current_exception());
  }
  // Stands after the handler because co_await is not allowed inside a catch block; success and
  // failure both pass here. The entry goes last, so no new upload starts before the handle is
  // closed.
  co_await closeQuietly(handle);
  _mediaUploadsInFlight.remove(mediaId);
}

// Opens an upload, sends the parts in order and completes it with the tag of each part. Returns
// true only after the service has accepted the completion; failures after the opening lead to an
// abort.
QCoro::Task<bool> ShareSync::_putMediaChunked(ShareBridge b, QString shareId, QString mediaId,
                                              std::shared_ptr<MediaBytesHandle> handle) {
  const QString path = _mediaPath(shareId, mediaId).value_or(QString());
  const qint64 size = handle->size;
  // Declared outside the try so that the abort below can see it. It is still empty when the
  // opening failed, and then there is nothing to abort.
  QString uploadId;
  try {
    Writer create;
    create.beginObject().key(u"size").integer(size).endObject();
    auto creating =
        share_api::call(b, QStringLiteral("POST"), path + QStringLiteral("/mp/create"), create.text());
    const Object answer = co_await std::move(creating);
    uploadId = stored_json::textForm(stored_json::memberOf(answer, u"uploadId"));
    if (uploadId.isEmpty()) co_return false;
    QList<std::pair<int, QString>> parts;
    int n = 1;
    // Parts are numbered from 1 and only the last may be short: 20,000,000 bytes give offsets 0,
    // 8,388,608 and 16,777,216, the third part holding 3,222,784 bytes.
    for (qint64 offset = 0; offset < size; offset += kPartBytes, ++n) {
      // Holds each part back while inkQuiet says no, for at most 40 waits of 250 ms, which is 10
      // s; then the part is sent regardless, so the upload cannot stall for good.
      for (int wait = 0; wait < kInkWaits && b.inkQuiet && !b.inkQuiet(); ++wait)
        co_await Clock::delay(kInkWaitMs);
      auto reading = handle->read(offset, std::min(offset + kPartBytes, size));
      const QByteArray bytes = co_await std::move(reading);
      const QString partPath = path + QStringLiteral("/mp/part?uploadId=") +
                               http_io::percentEncoded(uploadId) + QStringLiteral("&n=") + QString::number(n);
      // Each part gets two tries. One that fails both ends the whole upload, since completion
      // needs a tag for every part.
      auto first = _tryPutPart(b, partPath, bytes);
      std::optional<QString> tag = co_await std::move(first);
      if (!tag) {
        auto second = _tryPutPart(b, partPath, bytes);
        tag = co_await std::move(second);
      }
      if (!tag)
        throw ShareException(0, QStringLiteral("part ") + QString::number(n) + QStringLiteral(" failed"));
      parts.append({n, *tag});
    }
    Writer complete;
    complete.beginObject().key(u"uploadId").string(uploadId).key(u"parts").beginArray();
    for (const auto& [number, tag] : parts)
      complete.beginObject().key(u"n").integer(number).key(u"etag").string(tag).endObject();
    complete.endArray().endObject();
    auto completing =
        share_api::call(b, QStringLiteral("POST"), path + QStringLiteral("/mp/complete"), complete.text());
    co_await std::move(completing);
    co_return true;
  } catch (const ShareException& error) {
    // 413 means too large for the service, so the file is refused for good instead of retried. A
    // part that failed twice arrives here with status 0 and is only logged.
    if (error.status() == 413)
      _refuseMedia(mediaId, size);
    else
      qDebug().noquote() << QStringLiteral("share media chunked upload failed (") + mediaId +
                                QStringLiteral("): ") + error.what();
  } catch (const std::exception& error) {
    qDebug().noquote() << QStringLiteral("share media chunked upload failed (") + mediaId +
                              QStringLiteral("): ") + error.what();
  }
  _abortUpload(b, path, uploadId);
  co_return false;
}

// Turns an exception into an empty result, so the caller handles a thrown error and a missing tag
// alike.
QCoro::Task<std::optional<QString>> ShareSync::_tryPutPart(ShareBridge b, QString path, QByteArray bytes) {
  try {
    auto putting = share_api::putPart(b, path, std::move(bytes));
    co_return co_await std::move(putting);
  } catch (const std::exception& error) {
    qDebug().noquote() << QStringLiteral("share media part attempt failed: ") + error.what();
    co_return std::nullopt;
  }
}

void ShareSync::_abortUpload(ShareBridge b, QString mediaPath, QString uploadId) {
  if (uploadId.isEmpty()) return;
  Writer w;
  w.beginObject().key(u"uploadId").string(uploadId).endObject();
  // Runs detached and ignores failure, since the upload has already been given up. Everything it
  // needs travels as parameters, which live in the coroutine's frame.
  uncaught::launch([](ShareBridge b, QString path, QString body) -> QCoro::Task<> {
    try {
      auto posting = share_api::call(b, QStringLiteral("POST"), path, body);
      co_await std::move(posting);
    } catch (...) {
    }
  }(std::move(b), mediaPath + QStringLiteral("/mp/abort"), w.text()));
}

// Reached both for a file over the local cap and for a 413 from the service. The mark keeps later
// uploads from trying until a reset, and it limits the notice to one per file.
void ShareSync::_refuseMedia(const QString& mediaId, qint64 size) {
  if (_mediaRefused.contains(mediaId)) return;
  _mediaRefused.insert(mediaId);
  qDebug().noquote() << QStringLiteral("share media ") + mediaId + QStringLiteral(" refused: ") +
                            _fmtMB(size) + QStringLiteral(" over cap");
  ShareStore::pushNotices(
      {QStringLiteral("A ") + _fmtMB(size) +
       QStringLiteral(" file in a shared doc is too large to sync to collaborators (limit ") +
       _fmtMB(kMediaCapBytes) + QStringLiteral(").")});
}

// ---- downloads ----

QCoro::Task<bool> ShareSync::fetchSharedMedia(QString mediaId, std::optional<QString> docId, bool force,
                                              Progress progress) {
  if (!bridge || !bridge->syncAllowed()) co_return false;
  // Drops the failure count along with the waiting time, so a forced attempt that fails starts the
  // back-off again from its first step.
  if (force) _mediaBackoff.remove(mediaId);
  // Compared on the monotonic clock, so a change of the system time neither stretches nor skips
  // the wait.
  if (const auto it = _mediaBackoff.constFind(mediaId);
      it != _mediaBackoff.cend() && Clock::monotonicMs() < it->next)
    co_return false;
  QList<ShareInfo> candidates;
  if (docId) {
    if (auto share = ShareStore::infoFor(*docId)) candidates.append(*share);
  }
  // Without a document, or when no share covers it, all shares are searched.
  if (candidates.isEmpty()) candidates = ShareStore::allShares();
  const ShareBridge b = *bridge;
  bool awaited = false;
  for (const ShareInfo& share : candidates) {
    const std::optional<QString> path = _mediaPath(share.shareId, mediaId);
    if (!path) continue;
    auto sizing = share_api::headSize(b, *path);
    const std::optional<qint64> size = co_await std::move(sizing);
    if (size && *size >= kRangedFromBytes) {
      auto downloading = _downloadRanged(b, *path, mediaId, *size, progress);
      if (co_await std::move(downloading)) {
        _mediaBackoff.remove(mediaId);
        co_return true;
      }
      // A parked download keeps its bytes, so it waits a fixed 15 s and the failure count stays as
      // it was. Other shares are not tried.
      const int fails = _mediaBackoff.value(mediaId).fails;
      _mediaBackoff.insert(mediaId, MediaBackoff{fails, Clock::monotonicMs() + kParkedBackoffMs});
      co_return false;
    }
    // A second attempt is made only when the service says the file is pending and worth waiting
    // for; other failures move on to the next share.
    for (int attempt = 0; attempt < 2; ++attempt) {
      std::optional<QByteArray> bytes;
      bool retry = false;
      try {
        auto getting = share_api::getBytes(b, *path);
        bytes = co_await std::move(getting);
      } catch (const ShareMediaPending& pending) {
        retry = pending.retry;
      } catch (const std::exception&) {
      }
      if (retry) {
        co_await Clock::delay(kAwaitedRetryMs);
        awaited = true;
        continue;
      }
      // A whole answer that disagrees with the size the service reported
      // is not the file.
      if (!bytes || bytes->isEmpty() || (size && *size != bytes->size())) break;
      try {
        auto storing = media_bytes_io::mediaPutBytes(mediaId, *bytes);
        co_await std::move(storing);
      } catch (const std::exception& error) {
        qDebug().noquote() << QStringLiteral("share media not stored (") + mediaId + QStringLiteral("): ") +
                                  error.what();
        break;
      }
      _mediaBackoff.remove(mediaId);
      if (progress) progress(bytes->size(), bytes->size());
      co_return true;
    }
  }
  // Waiting for a file not yet uploaded is not a failure, so it holds off a fixed 30 s without
  // raising the count. Otherwise the wait doubles from 15 s: 30, 60, 120, 240 and, from the sixth
  // failure on, 480 s.
  const int fails = _mediaBackoff.value(mediaId).fails;
  if (awaited) {
    _mediaBackoff.insert(mediaId, MediaBackoff{fails, Clock::monotonicMs() + kAwaitedBackoffMs});
  } else {
    const int n = std::min(fails + 1, 6);
    _mediaBackoff.insert(mediaId, MediaBackoff{n, Clock::monotonicMs() + (kBackoffBaseMs << (n - 1))});
  }
  co_return false;
}

// Fetches the file range by range into a builder and commits it at the end. Returns false when
// parked; a failed write or commit throws.
QCoro::Task<bool> ShareSync::_downloadRanged(ShareBridge b, QString mediaPath, QString mediaId, qint64 total,
                                             Progress progress) {
  PartialDownload download;
  if (const auto it = _partialDownloads.constFind(mediaId); it != _partialDownloads.cend()) {
    // Copied before the removal, which invalidates the iterator. A parked part is resumed only
    // when the reported size is unchanged, since another size means it belongs to different
    // content.
    download = *it;
    _partialDownloads.remove(mediaId);
    if (download.total != total) {
      discardLater(std::move(download.buf));
      download = PartialDownload{};
    }
  }
  if (!download.buf) download = PartialDownload{std::make_shared<MediaBytesBuilder>(), 0, total};
  if (progress) progress(download.got, total);
  while (download.got < total) {
    // Both ends are inclusive. For 40,000,000 bytes the ranges are 0 to 16,777,215, then up to
    // 33,554,431, then up to 39,999,999, the last asking for 6,445,568 bytes.
    const qint64 last = std::min(download.got + kRangeBytes, total) - 1;
    const qint64 wanted = last - download.got + 1;
    std::optional<QByteArray> piece;
    // Three tries for each range, with a pause of 4 s before the second and 8 s before the third.
    for (int attempt = 0; attempt < 3; ++attempt) {
      if (attempt > 0) co_await Clock::delay(attempt == 1 ? 4'000 : 8'000);
      auto getting = share_api::getRange(b, mediaPath, download.got, last);
      piece = co_await std::move(getting);
      // Only exactly the asked range is written: a whole-file answer or a
      // short one would misplace bytes.
      if (piece && piece->size() == wanted) break;
      piece.reset();
    }
    if (!piece) {
      // `got` counts only bytes already written, so the next attempt goes on exactly where this
      // one stopped.
      _partialDownloads.insert(mediaId, download);
      qDebug().noquote() << QStringLiteral("share media ranged download parked (") + mediaId +
                                QStringLiteral(" @") + QString::number(download.got) + u'/' +
                                QString::number(total) + u')';
      co_return false;
    }
    std::exception_ptr failure;
    try {
      auto writing = download.buf->write(download.got, *piece);
      co_await std::move(writing);
    } catch (...) {
      failure = std::current_exception();
    }
    // After a failed write the contents of the buffer are uncertain, so it is discarded instead of
    // parked and the next attempt starts from zero.
    if (failure) {
      discardLater(download.buf);
      std::rethrow_exception(failure);
    }
    // Moved on only once the write has finished, so it never runs ahead of the stored bytes.
    download.got += piece->size();
    if (progress) progress(download.got, total);
  }
  std::exception_ptr failure;
  try {
    // Reached only with all bytes written; until this succeeds the download does not count as
    // done.
    auto committing = download.buf->commit(mediaId);
    co_await std::move(committing);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    discardLater(download.buf);
    std::rethrow_exception(failure);
  }
  co_return true;
}
