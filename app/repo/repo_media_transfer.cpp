// Media traffic between the local media store and Drive: the pending
// uploads, the media known to be on Drive, the journal of upload owners,
// single uploads and downloads through the Drive gate, the one transfer
// value the screens show, and the sketchpad covers.
#include <QtCore/QDebug>
#include <cmath>

#include "base/uncaught.h"
#include "bridge/qen.h"
#include "drive/drive_storage.h"
#include "platform/drive_link.h"
#include "platform/media_store_io.h"
#include "repo/demo.h"
#include "repo/media_refs.h"
#include "repo/repo_internal.h"

namespace {

// Progress moves the screens only in steps at least this large.
constexpr double kTransferStep = 0.02;

// The repository's side of the link to Drive that the floors below it use.
class RepoDriveLink : public DriveLink {
 public:
  QCoro::Task<std::optional<QString>> accessToken() override { return Repo::googleAccessToken(); }
  bool canFetchMedia(const QString& id) override { return Repo::canFetchMedia(id); }
  // Arguments pass through unchanged, and the override uses the same rules as a direct call to the
  // repository.
  QCoro::Task<bool> fetchMedia(QString id, std::optional<QString> forDoc, bool force) override {
    return Repo::fetchMedia(std::move(id), std::move(forDoc), force);
  }
  // No document is named on this way, so _uploadOwner has to find the owner in the journal or
  // among the hints.
  QCoro::Task<> uploadMedia(QString id) override { return Repo::uploadMedia(std::move(id)); }
};

// Runs while the program's statics are set up. The comma expression turns the call into a value,
// so that a constant can carry it.
[[maybe_unused]] const bool providedDriveLink = (DriveLink::provide(std::make_unique<RepoDriveLink>()), true);

}  // namespace

// ---- stored sets ----

QString Repo::_pendingMediaKey() {
  return storage_io::_nsKey(QStringLiteral("qen:pendingMedia"), _storeNs());
}
QString Repo::_uploadedMediaKey() {
  return storage_io::_nsKey(QStringLiteral("qen:mediaUploadedOk"), _storeNs());
}
QString Repo::_mediaJournalKey() {
  return storage_io::_nsKey(QStringLiteral("qen:mediaJournal"), _storeNs());
}
// These sets are read from storage on each call, not held here. The helpers below read, change and
// write without a wait between; a copy kept over a co_await may be outdated and would overwrite
// newer entries if saved.
OrderedSet<QString> Repo::_pendingMedia() { return media_records::readIds(_pendingMediaKey()); }
OrderedSet<QString> Repo::_uploadedOk() { return media_records::readIds(_uploadedMediaKey()); }
UploadJournal Repo::_mediaJournal() { return media_records::readJournal(_mediaJournalKey()); }
void Repo::_savePendingMedia(const OrderedSet<QString>& ids) {
  media_records::writeIds(_pendingMediaKey(), ids);
}
void Repo::_saveMediaJournal(const UploadJournal& journal) {
  media_records::writeJournal(_mediaJournalKey(), journal);
}

void Repo::_markUploadedOk(const QString& id) {
  OrderedSet<QString> uploaded = _uploadedOk();
  uploaded.insert(id);
  media_records::writeIds(_uploadedMediaKey(), uploaded);
}

void Repo::_setPending(const QString& id, bool pending) {
  OrderedSet<QString> ids = _pendingMedia();
  if (pending) {
    ids.insert(id);
  } else {
    ids.remove(id);
  }
  _savePendingMedia(ids);
}

// Clears the ids from all three stored sets together, so a forgotten file is neither uploaded
// again by a drain nor taken for present on Drive.
void Repo::_forgetMediaUploads(const QList<QString>& ids) {
  OrderedSet<QString> pending = _pendingMedia();
  for (const QString& id : ids) pending.remove(id);
  _savePendingMedia(pending);
  OrderedSet<QString> uploaded = _uploadedOk();
  bool uploadedChanged = false;
  // The operator evaluates its right side each time. A short-circuiting or would stop removing
  // after the first hit.
  for (const QString& id : ids) uploadedChanged |= uploaded.remove(id);
  if (uploadedChanged) media_records::writeIds(_uploadedMediaKey(), uploaded);
  UploadJournal journal = _mediaJournal();
  bool journalChanged = false;
  for (const QString& id : ids) journalChanged |= journal.remove(id);
  if (journalChanged) _saveMediaJournal(journal);
}

// ---- owners ----

std::optional<QString> Repo::_uploadOwner(const QString& id, const std::optional<QString>& forDoc) {
  std::optional<QString> owner;
  if (forDoc && !isDemoDoc(*forDoc)) owner = forDoc;
  if (!owner) {
    const UploadJournal journal = _mediaJournal();
    if (const UploadNote* note = journal.find(id)) owner = note->owner;
  }
  for (const QString& prefix : {media_refs::kTranscriptPrefix, media_refs::kOriginalPrefix}) {
    if (owner || !id.startsWith(prefix)) continue;
    // For an id made of a prefix and m1, the hint of m1 is used. This works if the base file's
    // owner was found earlier in this run, since the hints live in memory.
    if (const auto it = _state._media.ownerHint.constFind(id.mid(prefix.size()));
        it != _state._media.ownerHint.cend())
      owner = *it;
  }
  if (owner) _state._media.ownerHint.insert(id, *owner);
  return owner;
}

void Repo::_noteUpload(const QString& id, const std::optional<QString>& owner) {
  if (!owner) return;
  UploadJournal journal = _mediaJournal();
  const UploadNote* note = journal.find(id);
  // The same owner keeps the first time noted. _commitTileSession compares that time with the
  // closing of the window, and a retry that renewed it would push the upload past the cutoff.
  if (note && note->owner == *owner) return;
  journal.set(id, UploadNote{*owner, Clock::nowMs()});
  _saveMediaJournal(journal);
}

void Repo::_dropUploadNote(const QString& id) {
  UploadJournal journal = _mediaJournal();
  if (journal.remove(id)) _saveMediaJournal(journal);
}

// The note goes once the document really references the file. Until then it keeps the file out of
// the tidy and lets a session commit find it if the reference never comes.
void Repo::_confirmUploadOwner(const QString& id, const std::optional<QString>& owner) {
  if (owner && qen::docExists(*owner) && _refsOf(*owner).files().contains(id)) _dropUploadNote(id);
}

void Repo::_driveWriteOk() {
  // Set on a change alone, so that ordinary successful writes do not touch the value.
  if (driveFull.value()) driveFull.set(false);
}

bool Repo::_driveUsable() { return driveConnected() && _syncSafe(); }

namespace {

// Store and operation are taken by value, so the coroutine's frame keeps both alive until the
// operation is over.
QCoro::Task<> runOn(std::shared_ptr<DriveStorage> store,
                    std::function<QCoro::Task<>(DriveStorage&)> operation) {
  co_await operation(*store);
}

}  // namespace

// The engine may throw from here. Callers that hold state, such as the shown transfer or the tidy
// flag, clean it up and pass the exception on.
void Repo::_driveFailed(const std::exception_ptr& error) { _syncEngine->onDriveError(error); }

// Runs an operation through the engine's Drive gate and waits for it. Without a store it throws a
// DriveError, which callers take the same way as a failed transfer.
QCoro::Task<> Repo::_driveDo(std::function<QCoro::Task<>(DriveStorage&)> operation) {
  const std::shared_ptr<DriveStorage> store = _syncEngine->driveStorage();
  if (!store) throw DriveError(QStringLiteral("Drive is not connected"));
  // Made outside the co_await: GCC 12 destroys a capturing lambda that is a temporary of a co_await
  // expression twice.
  const auto engine = _syncEngine;
  // The lambda holds the store itself, so a disconnect while the operation waits its turn does not
  // leave it without one.
  auto running = engine->drive([store, operation] { return runOn(store, operation); });
  co_await std::move(running);
}

// ---- the pipeline as the repository's media service ----

void RepoMediaPipeline::releaseTileFiles(const QString& id) { Repo::_releaseTileFiles(id); }

QCoro::Task<> RepoMediaPipeline::giveCopyOwnMedia(const QString& id,
                                                  const std::optional<QHash<QString, QString>>& backupKeys) {
  return Repo::_giveCopyOwnMedia(id, backupKeys);
}

// Started without waiting; the caller gets control back before the queue is empty.
void RepoMediaPipeline::drainMediaDeletes() { uncaught::launch(Repo::_drainMediaDeletes()); }

// ---- uploads ----

QCoro::Task<> Repo::uploadMedia(QString id, std::optional<QString> forDoc) {
  // Held files and files queued for deletion are not marked pending either, so a held file needs
  // another uploadMedia call after its release.
  if (_state._media.heldMedia.contains(id) || _mediaDeletes().contains(id)) co_return;
  const std::optional<QString> owner = _uploadOwner(id, forDoc);
  if (!_driveUsable()) {
    // Without Drive the file waits in the pending set for _drainPendingMedia. Owner and session
    // are noted if the bytes are here, since otherwise there is nothing to upload.
    _setPending(id, true);
    const bool local = co_await MediaStore::contains(id);
    if (local) {
      _noteUpload(id, owner);
      _noteSessionFile(id, owner);
    }
    co_return;
  }
  // Marked before the first wait, so an upload cut off by the end of the program is found again by
  // the next drain.
  _setPending(id, true);
  std::optional<QByteArray> bytes;
  try {
    bytes = co_await MediaStore::get(id);
  } catch (const std::exception& error) {
    // Stays pending: the next drain tries again.
    qDebug().noquote() << QStringLiteral("media upload failed: ") + QString::fromUtf8(error.what());
    co_return;
  }
  if (!bytes) {
    // No local bytes means there is nothing to send. Left pending, the id would be tried in vain
    // on each drain.
    _setPending(id, false);
    _dropUploadNote(id);
    co_return;
  }
  // Noted before the transfer starts, so the tidy and the session commit know of the upload even
  // if the document does not reference it yet.
  _noteUpload(id, owner);
  _noteSessionFile(id, owner);
  const std::optional<QString> name = _driveName(id, owner);
  const std::function<void(qint64, qint64)> progress = [id](qint64 sent, qint64 total) {
    // An unknown total is skipped, which avoids a division by zero. 30 of 120 bytes gives 0.25.
    if (total > 0) _postTransfer(id, false, double(sent) / double(total));
  };
  std::exception_ptr failure;
  try {
    auto uploading = _driveDo([id, data = *bytes, name, progress, owner](DriveStorage& drive) {
      return drive.putMediaBlob(id, data, name, progress, owner);
    });
    co_await std::move(uploading);
  } catch (...) {
    failure = std::current_exception();
  }
  MediaStore::release(std::move(*bytes));
  bytes.reset();
  // On success the id moves from the pending set to the uploaded one. On failure it stays pending,
  // and the shown transfer is cleared on both ways out.
  if (!failure) {
    _driveWriteOk();
    _setPending(id, false);
    _markUploadedOk(id);
    _confirmUploadOwner(id, owner);
  } else {
    try {
      _driveFailed(failure);
    } catch (...) {
      mediaTransfer.set(std::nullopt);
      throw;
    }
  }
  mediaTransfer.set(std::nullopt);
  // Also reached after a failed upload that _driveFailed did not throw for: the bytes are local,
  // so the share can still be given them.
  _seedIfShared(id);
}

QCoro::Task<> Repo::ensureMediaUploaded(QList<QString> ids, std::optional<QString> forDoc) {
  const OrderedSet<QString> uploaded = _uploadedOk();
  for (const QString& id : ids) {
    // Asked before each file, because an earlier upload in the list may have ended in a state
    // where Drive is no longer usable.
    if (!_driveUsable()) co_return;
    // A file known to be on Drive is not sent again but is still offered to a share it belongs to.
    if (uploaded.contains(id)) {
      _seedIfShared(id);
      continue;
    }
    co_await uploadMedia(id, forDoc);
  }
}

QCoro::Task<> Repo::ensureDocMediaUploaded(QString id) {
  if (!_driveUsable() || isDemoDoc(id) || isSyncHeld(id) || !qen::docExists(id)) co_return;
  OrderedSet<QString> files;
  _collectDocMedia(id, files);
  if (!files.isEmpty()) co_await ensureMediaUploaded(files.values(), id);
}

void Repo::_collectDocMedia(const QString& id, OrderedSet<QString>& into) {
  // Adds to the caller's set, so _shareFiles can gather several documents and a file used twice
  // appears once.
  for (const QString& file : _refsOf(id).files().values()) into.insert(file);
}

// True tells the caller that this call made the hold. A caller that gets false found another hold
// in place and should not release it, as holds are not counted.
bool Repo::holdMediaUpload(const QString& id) {
  if (_state._media.heldMedia.contains(id)) return false;
  _state._media.heldMedia.insert(id);
  return true;
}

bool Repo::releaseMediaUpload(const QString& id) { return _state._media.heldMedia.remove(id); }

// The order matters: uploads and copies go first, and the tidy runs before the deletes so that
// what it queues is worked off in the same drain. The stale commits are started here but not
// awaited.
QCoro::Task<> Repo::_drainPendingMedia() {
  _commitStaleSessions();
  // The loop walks a list taken at the start, while uploadMedia changes the stored set underneath.
  for (const QString& id : _pendingMedia().values()) {
    if (!_driveUsable()) co_return;
    co_await uploadMedia(id, std::nullopt);
  }
  co_await _drainMediaCopies();
  co_await _tidyMediaOnce();
  co_await _drainMediaDeletes();
}

// ---- downloads ----

QCoro::Task<bool> Repo::fetchMedia(QString id, std::optional<QString> forDoc, bool force) {
  // Published demo media comes from its public file, without an account of its own.
  if (const std::optional<QString> demoFile = demo::demoMediaFileId(id)) {
    // Tries the demo source, then Drive, then the shares. Demo media already in the local store
    // needs no download, and an empty demo answer falls through to the other sources.
    auto present = MediaStore::contains(id);
    if (co_await std::move(present)) co_return true;
    auto fetching = demo::fetchDemoMediaBytes(*demoFile);
    const std::optional<QByteArray> demoBytes = co_await std::move(fetching);
    if (demoBytes && !demoBytes->isEmpty()) {
      co_await MediaStore::put(id, *demoBytes);
      co_return true;
    }
  }
  if (!_driveUsable()) co_return co_await _fetchSharedMediaFallback(id, forDoc, force);
  const std::function<void(qint64, qint64)> progress = [id](qint64 received, qint64 total) {
    if (total > 0) _postTransfer(id, true, double(received) / double(total));
  };
  std::optional<QByteArray> bytes;
  std::exception_ptr failure;
  try {
    auto downloading = _driveCall<std::optional<QByteArray>>(
        [id, progress](DriveStorage& drive) { return drive.getMediaBlob(id, progress); });
    bytes = co_await std::move(downloading);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    try {
      _driveFailed(failure);
    } catch (...) {
      mediaTransfer.set(std::nullopt);
      throw;
    }
  } else if (bytes && !bytes->isEmpty()) {
    co_await MediaStore::put(id, *bytes);
    MediaStore::release(std::move(*bytes));
    bytes.reset();
    // A file that came from Drive is evidently there, so ensureMediaUploaded need not send it
    // back.
    _markUploadedOk(id);
    mediaTransfer.set(std::nullopt);
    co_return true;
  }
  // Reached when Drive had no bytes for the id, or failed without _driveFailed throwing.
  auto fallback = _fetchSharedMediaFallback(id, forDoc, force);
  mediaTransfer.set(std::nullopt);
  co_return co_await std::move(fallback);
}

QCoro::Task<bool> Repo::_fetchSharedMediaFallback(QString id, std::optional<QString> forDoc, bool force) {
  mediaTransfer.set(MediaTransfer{id, true, 0, true});
  const std::function<void(qint64, qint64)> progress = [id](qint64 received, qint64 total) {
    // Unlike the Drive progress, an unknown total is posted as 0, so the screens still show that a
    // share transfer is running.
    _postTransfer(id, true, total > 0 ? double(received) / double(total) : 0, true);
  };
  bool fetched = false;
  try {
    const auto shares = _shareClient;
    fetched = co_await shares->fetchSharedMedia(id, forDoc, force, progress);
  } catch (const std::exception&) {
    // A failed share download is an ordinary false for the caller, not an exception.
    fetched = false;
  }
  // Another transfer may have taken the one shown value during the wait; it is cleared just when
  // it still belongs to this file.
  if (mediaTransfer.value() && mediaTransfer.value()->mediaId == id) mediaTransfer.set(std::nullopt);
  co_return fetched;
}

bool Repo::canFetchMedia(const QString& id) {
  // Tells whether a try makes sense, not whether the file exists. Drive being connected is enough,
  // though fetchMedia itself also asks _syncSafe.
  return driveConnected() || demo::demoMediaFileId(id).has_value();
}

bool Repo::hasPartialMediaDownload(const QString& id) { return _shareClient->hasPartialDownload(id); }

void Repo::_postTransfer(const QString& id, bool download, double fraction, bool viaShare) {
  const auto& current = mediaTransfer.value();
  // Steps are measured from the last value posted, so small ones add up. After 0.50 a report of
  // 0.51 is dropped and 0.53 is shown. A fraction of 1, another file or another direction passes
  // at once.
  if (current && current->mediaId == id && current->download == download && fraction < 1 &&
      std::abs(fraction - current->fraction) < kTransferStep) {
    return;
  }
  mediaTransfer.set(MediaTransfer{id, download, fraction, viaShare});
}

// ---- sharing ----

bool Repo::isShareCovered(const QString& id) { return _shareClient->infoFor(id).has_value(); }

OrderedSet<QString> Repo::_shareFiles(const ShareInfo& share) {
  OrderedSet<QString> files;
  for (const QString& doc : share.allDocIds()) {
    if (qen::docExists(doc)) _collectDocMedia(doc, files);
  }
  return files;
}

void Repo::_seedIfShared(const QString& id) {
  if (!_driveUsable()) return;
  for (const ShareInfo& share : _shareClient->allShares()) {
    // Viewers do not seed. The first share that contains the file gets it and the search ends
    // there, even if others contain it too.
    if (share.myRole == ShareRole::viewer || !_shareFiles(share).contains(id)) continue;
    _shareClient->seedMedia(share.docId, id);
    return;
  }
}

void Repo::seedShareMedia(const QString& rootId) {
  if (!_driveUsable()) return;
  const auto share = _shareClient->infoFor(rootId);
  // The id must be the root of the share; a document merely covered by one is turned away, as is a
  // viewer.
  if (!share || share->docId != rootId || share->myRole == ShareRole::viewer) return;
  for (const QString& file : _shareFiles(*share).values()) _shareClient->seedMedia(rootId, file);
}

// ---- covers ----

QCoro::Task<std::optional<QByteArray>> Repo::fetchSketchCover(QString id) {
  if (!_driveUsable() || isDemoDoc(id)) co_return std::nullopt;
  std::exception_ptr failure;
  try {
    auto fetching =
        _driveCall<std::optional<QByteArray>>([id](DriveStorage& drive) { return drive.getCover(id); });
    // The await stays inside the try so that a failure of the download lands in the catch. No
    // value can mean no cover or a failed request; the caller cannot tell them apart.
    co_return co_await std::move(fetching);
  } catch (...) {
    failure = std::current_exception();
  }
  _driveFailed(failure);
  co_return std::nullopt;
}

// A cover has no pending entry. If the push fails, the error goes to _driveFailed and nothing here
// tries again.
QCoro::Task<> Repo::pushSketchCover(QString id, QByteArray png) {
  if (!_driveUsable() || isDemoDoc(id)) co_return;
  std::exception_ptr failure;
  try {
    auto pushing = _driveDo([id, png](DriveStorage& drive) { return drive.putCover(id, png); });
    co_await std::move(pushing);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) _driveFailed(failure);
}
