// The media copy queue, which gives a copied document files of its own, and
// the media delete queue, which removes files nothing needs any more, on the
// device and then on Drive, never one a living document still owns.
#include <QtCore/QDebug>

#include "base/uncaught.h"
#include "bridge/qen.h"
#include "drive/drive_storage.h"
#include "platform/kv_io.h"
#include "platform/media_store_io.h"
#include "repo/media_refs.h"
#include "repo/repo_internal.h"
#include "repo/sync_policy_media.h"

namespace {

// Works through two stored queues whose entries outlast a run. _giveCopyOwnMedia renames a copied
// document's media and queues the files, and _drainMediaCopies finds each one a source: Drive, a
// backup, or this device. Deletions are queued per file, or as a tile marker that stands for
// everything Drive lists under a document; _drainMediaDeletes expands the markers, spares files in
// use or awaited by a copy, then deletes locally and on Drive. Queues are read again after a
// co_await, since other code may change them meanwhile.
const QString kTilePrefix = QStringLiteral("tile:");
// How long a copy waits for a source that never reached Drive.
constexpr qint64 kCopyPatienceMs = 2'592'000'000;
// _filesInUse gives the event loop a turn after this many documents.
constexpr int kInUseYieldEvery = 8;

// Clears a flag when the scope ends, also through a failure.
struct FlagScope {
  // The flag is cleared at the end, not put back to an earlier value, so both drains test it
  // before making a scope.
  explicit FlagScope(bool& flag) : flag_(flag) { flag_ = true; }
  ~FlagScope() { flag_ = false; }
  bool& flag_;
};

}  // namespace

// ---- stored queues ----

QString Repo::_mediaCopiesKey() { return storage_io::_nsKey(QStringLiteral("qen:mediaCopies"), _storeNs()); }
// Nothing is cached here: callers read, change and save the queue with no co_await in between, or
// they would overwrite entries added meanwhile.
MediaCopyQueue Repo::_mediaCopies() { return media_records::readCopies(_mediaCopiesKey()); }
void Repo::_saveMediaCopies(const MediaCopyQueue& queue) {
  media_records::writeCopies(_mediaCopiesKey(), queue);
}

QString Repo::_mediaDeletesKey() {
  return storage_io::_nsKey(QStringLiteral("qen:mediaDeletes"), _storeNs());
}
MediaDeleteQueue Repo::_mediaDeletes() { return media_records::readDeletes(_mediaDeletesKey()); }
void Repo::_saveMediaDeletes(const MediaDeleteQueue& queue) {
  media_records::writeDeletes(_mediaDeletesKey(), queue);
}

QString Repo::_deadMediaKey() { return storage_io::_nsKey(QStringLiteral("qen:deadMedia"), _storeNs()); }
// A plain id list without owners or times; _adoptDeadMedia moves it into the delete queue.
OrderedSet<QString> Repo::_deadMedia() { return media_records::readIds(_deadMediaKey()); }

// ---- copies ----

QCoro::Task<> Repo::_giveCopyOwnMedia(QString id, std::optional<QHash<QString, QString>> backupKeys) {
  if (isDemoDoc(id) || !qen::docExists(id)) co_return;
  const MediaRefCollector refs = _docMediaRefs(id);
  if (refs.ids.isEmpty()) co_return;
  MediaIdMap map;
  for (const QString& old : refs.ids.values()) map.insert(old, mintLike(old, repo::newId()));
  // The document points at the new names before the first co_await, so from here on it no longer
  // shares files with its original, even though the new files may not exist yet.
  _remapDocMedia(id, map);
  const OrderedMap<QString, QString> pairs = mediaFilePairs(refs.files().values(), map);
  // Only references that stand for files give pairs, so this can be empty although refs.ids was
  // not.
  if (pairs.isEmpty()) co_return;
  // A missing local source is fine: the drain finds the file elsewhere.
  for (const auto& [old, fresh] : pairs) co_await _copyLocal(old, fresh);
  // Read only after the local copies are made, so that entries queued during those waits are kept.
  MediaCopyQueue queue = _mediaCopies();
  const qint64 stamp = Clock::nowMs();
  for (const auto& [old, fresh] : pairs) {
    MediaCopyEntry entry{old, id, stamp, std::nullopt};
    // The backup key is recorded under the old name, for use when Drive has no copy of the source.
    if (backupKeys && backupKeys->contains(old)) entry.backupKey = backupKeys->value(old);
    queue.set(fresh, entry);
  }
  _saveMediaCopies(queue);
  // Launched, not awaited: the caller gets its copy without waiting for Drive, and what is left
  // stays queued.
  uncaught::launch(_drainMediaCopies());
}

QCoro::Task<bool> Repo::_copyLocal(QString source, QString target) {
  try {
    // False covers both a missing source and a failed read or write; callers treat them alike and
    // look elsewhere.
    const auto bytes = co_await MediaStore::get(source);
    if (!bytes) co_return false;
    co_await MediaStore::put(target, *bytes);
    co_return true;
  } catch (const std::exception&) {
    co_return false;
  }
}

QCoro::Task<bool> Repo::_fetchIntoCopy(QString source, QString target, QString owner) {
  const std::optional<QString> forDoc = owner;
  // The source is fetched on behalf of the owner and lands under its old name, so a local copy to
  // the new name has to follow.
  const bool fetched = co_await fetchMedia(source, forDoc);
  if (!fetched) co_return false;
  const bool copied = co_await _copyLocal(source, target);
  co_return copied;
}

QCoro::Task<OrderedMap<QString, DriveBackupBlob>> Repo::_listBackupBlobs() {
  std::function<QCoro::Task<BackupFilesListing>(DriveStorage&)> list = [](DriveStorage& drive) {
    return drive.listBackupFiles();
  };
  auto listing = _driveCall<BackupFilesListing>(list);
  co_return (co_await std::move(listing)).files;
}

QCoro::Task<bool> Repo::_restoreCopyFromBackup(OrderedMap<QString, DriveBackupBlob> blobs, QString key,
                                               QString target, QString owner) {
  const DriveBackupBlob* blob = blobs.find(key);
  // False means only that the listing lacks the key. A failed restore throws instead, and the
  // drain then keeps the entry.
  if (!blob) co_return false;
  const QString blobId = blob->id;
  std::function<QCoro::Task<>(DriveStorage&)> restore = [blobId, target, owner](DriveStorage& drive) {
    return drive.restoreMediaFromBackup(blobId, target, owner);
  };
  auto restoring = _driveDo(restore);
  co_await std::move(restoring);
  co_return true;
}

QCoro::Task<> Repo::_drainMediaCopies() {
  // No co_await lies between this test and the setting of the flag, so two drains cannot overlap.
  if (!_driveUsable() || _state._media.copiesBusy || _mediaCopies().isEmpty()) co_return;
  const FlagScope busy(_state._media.copiesBusy);
  const MediaCopyQueue queue = _mediaCopies();
  QSet<QString> done;
  // Each owner's files are collected once per drain, however many entries it has.
  QHash<QString, OrderedSet<QString>> ownerFiles;
  // Listed on the first entry that needs a backup's copy of its source.
  std::optional<OrderedMap<QString, DriveBackupBlob>> backupBlobs;
  // Entries handled here leave the queue as it stands then, so that entries
  // queued meanwhile stay.
  const auto saveDone = [&done] {
    MediaCopyQueue now = _mediaCopies();
    for (const QString& name : done) now.remove(name);
    _saveMediaCopies(now);
  };
  try {
    for (const auto& [fresh, entry] : queue) {
      if (!ownerFiles.contains(entry.owner)) {
        // An owner that no longer exists gets an empty set, which makes the next test drop its
        // entries.
        ownerFiles.insert(entry.owner,
                          qen::docExists(entry.owner) ? _refsOf(entry.owner).files() : OrderedSet<QString>());
      }
      // An entry without a source, or whose document no longer refers to the new file, has nothing
      // left to do and leaves the queue.
      if (entry.from.isEmpty() || !ownerFiles.value(entry.owner).contains(fresh)) {
        done.insert(fresh);
        continue;
      }
      std::exception_ptr failure;
      bool handled = false;
      try {
        const QString source = entry.from;
        const QString target = fresh;
        const QString owner = entry.owner;
        const auto name = _driveName(target, owner);
        // Made outside the co_await: GCC 12 destroys a capturing lambda that is a temporary of a
        // co_await expression twice.
        auto copying = _driveCall<bool>([source, target, name, owner](DriveStorage& drive) {
          return drive.copyMediaBlob(source, target, name, owner);
        });
        // Sources are tried in order: a copy made on Drive itself, then the backup, then the file
        // on this device, and last a download. A later one is tried only if the earlier ones found
        // nothing; an exception ends the attempt.
        bool copied = co_await std::move(copying);
        if (!copied && entry.backupKey) {
          if (!backupBlobs) {
            auto listing = _listBackupBlobs();
            backupBlobs = co_await std::move(listing);
          }
          auto restoring = _restoreCopyFromBackup(*backupBlobs, *entry.backupKey, target, owner);
          copied = co_await std::move(restoring);
        }
        // Transcripts are not fetched from their source, and they get no waiting time either: with
        // no copy on Drive, in a backup or on the device, the entry is dropped at once.
        const bool transcript = source.startsWith(media_refs::kTranscriptPrefix);
        bool local = false;
        if (!copied) local = co_await MediaStore::contains(target);
        bool fetched = false;
        if (!copied && !local && !transcript) fetched = co_await _fetchIntoCopy(source, target, owner);
        if (copied) {
          // Drive already holds the file under its new name, so it is marked as uploaded instead
          // of being sent from here.
          _markUploadedOk(target);
          handled = true;
        } else if (local || fetched) {
          // The file is on the device now, so the entry is finished before the upload starts and
          // leaves the queue even if uploadMedia throws.
          done.insert(target);
          co_await uploadMedia(target, owner);
        } else if (!transcript && Clock::nowMs() - entry.at <= kCopyPatienceMs) {
          // The source may still reach Drive from another device.
        } else {
          // Reached at once for a transcript, otherwise after kCopyPatienceMs, which is 30 days:
          // an entry queued 29 days ago still waits, one queued 31 days ago is dropped.
          qDebug().noquote() << QStringLiteral("media copy: dropped ") + target + QStringLiteral(" \u2014 ") +
                                    source + QStringLiteral(" never reached Drive");
          handled = true;
        }
      } catch (...) {
        failure = std::current_exception();
      }
      if (handled) done.insert(fresh);
      // One failure ends the pass. Entries finished so far are still taken out by saveDone, and
      // the others wait for a later drain.
      if (failure) {
        _driveFailed(failure);
        break;
      }
    }
  } catch (...) {
    // Reached by failures outside the inner try, such as while collecting an owner's files;
    // finished work is recorded before the error goes on.
    saveDone();
    throw;
  }
  saveDone();
}

// ---- deletions ----

void Repo::_queueMediaDeletes(const QList<QString>& ids, const std::optional<QString>& owner, bool local) {
  MediaDeleteQueue queue = _mediaDeletes();
  const qint64 now = Clock::nowMs();
  for (const QString& id : ids) {
    const MediaDeleteEntry* previous = queue.find(id);
    MediaDeleteEntry entry;
    // Queueing an id again without an owner keeps the owner already known.
    entry.owner = owner ? owner : (previous ? previous->owner : std::nullopt);
    entry.at = now;
    // Local-only holds just while every request says so. Once an entry also covers Drive, a later
    // local request cannot narrow it; a local entry is widened by a request with local false.
    entry.local = local && (!previous || previous->local);
    queue.set(id, entry);
  }
  _saveMediaDeletes(queue);
}

void Repo::_cancelMediaDeletes(const QList<QString>& ids) {
  MediaDeleteQueue queue = _mediaDeletes();
  bool removed = false;
  for (const QString& id : ids) removed |= queue.remove(id);
  // The queue is written back only if something was actually taken out.
  if (removed) _saveMediaDeletes(queue);
}

void Repo::_releaseTileFiles(const QString& id, bool local) {
  // The file list is read from the document, so this has to run while the document still exists.
  if (isDemoDoc(id) || !qen::docExists(id)) return;
  _queueMediaDeletes(_docMediaRefs(id).files().values(), id, local);
  // The marker later brings in whatever Drive lists as owned by the document, including files its
  // references no longer name. A local release leaves Drive alone and needs none.
  if (!local) _queueMediaDeletes({kTilePrefix + id}, id, false);
}

bool Repo::_holdsAllTiles() {
  // True only when the current store has synced and no document is pending or preparing. Until
  // then a file that looks unused may belong to a document that has yet to arrive.
  return _state._syncedNs == _storeNs() && pendingRemoteIds.isEmpty() && _state._preparingShells.isEmpty();
}

QCoro::Task<QSet<QString>> Repo::_filesInUse() {
  QSet<QString> inUse;
  int walked = 0;
  for (const QString& id : qen::listDocIds()) {
    // Yields before the 8th, 16th, 24th document and so on. Documents can vanish during that turn,
    // hence the existence test that follows.
    if (++walked % kInUseYieldEvery == 0) co_await Clock::delay(0);
    if (!qen::docExists(id)) continue;
    for (const QString& file : _refsOf(id).files().values()) inUse.insert(file);
  }
  co_return inUse;
}

QCoro::Task<> Repo::_drainMediaDeletes() {
  if (_state._media.deletesRunning) {
    // A call during a running drain returns at once and leaves a request for one more pass, so
    // entries queued after the running pass took its list are not left behind.
    _state._media.deletesAgain = true;
    co_return;
  }
  const FlagScope running(_state._media.deletesRunning);
  do {
    // Cleared before the pass, not after it, so that a request made during the pass survives.
    _state._media.deletesAgain = false;
    co_await _drainMediaDeletesOnce();
  } while (_state._media.deletesAgain);
}

void Repo::_adoptDeadMedia() {
  const OrderedSet<QString> dead = _deadMedia();
  if (dead.isEmpty()) return;
  MediaDeleteQueue queue = _mediaDeletes();
  const qint64 now = Clock::nowMs();
  for (const QString& id : dead.values()) {
    // An id already queued keeps its entry, with its owner. Adopted ids have no owner and cover
    // Drive too.
    if (!queue.contains(id)) queue.set(id, MediaDeleteEntry{std::nullopt, now, false});
  }
  _saveMediaDeletes(queue);
  // The old list goes only after the queue is saved. A stop between the two leaves ids in both
  // places, which the contains test above absorbs.
  KV::remove(_deadMediaKey());
}

QCoro::Task<> Repo::_expandTileMarkers(bool usable) {
  for (const QString& key : _mediaDeletes().keys()) {
    if (!key.startsWith(kTilePrefix)) continue;
    // The marker is the prefix plus the document id: "tile:d7" gives "d7".
    const QString doc = key.mid(kTilePrefix.size());
    if (qen::docExists(doc)) {
      // The document exists, so its marker is dropped without asking Drive what it owns.
      MediaDeleteQueue queue = _mediaDeletes();
      if (queue.remove(key)) _saveMediaDeletes(queue);
      continue;
    }
    // Leaves this and the remaining markers queued until Drive can be used and all documents are
    // here.
    if (!usable || !_holdsAllTiles()) co_return;
    std::exception_ptr failure;
    try {
      auto listing =
          _driveCall<QSet<QString>>([doc](DriveStorage& drive) { return drive.listOwnedMedia(doc); });
      const QSet<QString> owned = co_await std::move(listing);
      MediaDeleteQueue queue = _mediaDeletes();
      // The marker may have been cancelled while Drive was listing; the result is then discarded.
      if (!queue.remove(key)) continue;
      const qint64 now = Clock::nowMs();
      for (const QString& id : owned) {
        // Files already queued keep their own entry, so its time and local setting are not
        // overwritten.
        if (!queue.contains(id)) queue.set(id, MediaDeleteEntry{doc, now, false});
      }
      _saveMediaDeletes(queue);
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) {
      _driveFailed(failure);
      co_return;
    }
  }
}

QCoro::Task<> Repo::_drainMediaDeletesOnce() {
  // Adopting old ids and expanding markers come first, so that the files they bring in are handled
  // in this same pass.
  _adoptDeadMedia();
  if (_mediaDeletes().isEmpty()) co_return;
  const bool usable = _driveUsable();
  co_await _expandTileMarkers(usable);

  const QSet<QString> inUse = co_await _filesInUse();
  QSet<QString> copySources;
  // A file that a queued copy still names as its source must outlive that copy.
  for (const auto& [name, entry] : _mediaCopies()) copySources.insert(entry.from);
  const bool holdsAll = _holdsAllTiles();
  QSet<QString> done;
  QList<QString> gone;
  for (const auto& item : _mediaDeletes()) {
    const QString id = item.first;
    const MediaDeleteEntry queued = item.second;
    if (id.startsWith(kTilePrefix)) continue;
    if (inUse.contains(id)) {
      // Something still refers to the file, so its entry is dropped and nothing is deleted.
      done.insert(id);
      continue;
    }
    // Unlike a file in use, this one stays queued and is deleted by a pass after the copy has left
    // its queue.
    if (copySources.contains(id)) continue;
    // The loop runs over a list taken before its waits; an entry cancelled since then must not be
    // acted on.
    if (!_mediaDeletes().contains(id)) continue;
    try {
      co_await MediaStore::remove(id);
    } catch (const std::exception&) {
      // The entry goes on; a file that cannot be deleted here is no reason to keep it on Drive.
    }
    gone.append(id);
    if (queued.local) {
      done.insert(id);
      continue;
    }
    // The local file is gone, but the entry stays so that a later pass can deal with Drive.
    if (!usable) continue;
    std::exception_ptr failure;
    try {
      auto listing =
          _driveCall<QList<DriveMediaCopy>>([id](DriveStorage& drive) { return drive.mediaCopiesOf(id); });
      const QList<DriveMediaCopy> listed = co_await std::move(listing);
      // Read again after the listing: a cancelled entry stops the Drive deletion, and a changed
      // owner is taken into account.
      const MediaDeleteQueue requeued = _mediaDeletes();
      if (const MediaDeleteEntry* current = requeued.find(id)) {
        QList<sync_policy::MediaCopy> copies;
        for (const DriveMediaCopy& copy : listed) copies.append({copy.fileId, copy.owner});
        // The decision rests on each copy's owner, on which documents have a tombstone, on whether
        // all documents are here, and on the owner named in the entry.
        const auto verdict = sync_policy::mediaCopiesToDelete(
            copies, [](const QString& doc) { return _state._tombs.contains(doc); }, holdsAll, current->owner);
        if (!verdict.deleteIds.isEmpty()) {
          auto deleting = _driveDo([id, ids = verdict.deleteIds](DriveStorage& drive) {
            return drive.deleteMediaCopies(id, ids);
          });
          co_await std::move(deleting);
        }
        // The policy can ask to keep the entry, even after some copies were deleted, so that the
        // rest is looked at again later.
        if (!verdict.keepQueued) done.insert(id);
      }
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) {
      _driveFailed(failure);
      // The failed entry and those after it stay queued, while the results gathered so far are
      // still saved below.
      break;
    }
  }
  // Covers each id that went through local removal, also those whose Drive part is still to come.
  if (!gone.isEmpty()) _forgetMediaUploads(gone);
  if (!done.isEmpty()) {
    // The finished ids are taken out of a fresh read, so that entries added during the pass
    // survive.
    MediaDeleteQueue queue = _mediaDeletes();
    for (const QString& id : done) queue.remove(id);
    _saveMediaDeletes(queue);
  }
}
