// Listing, browsing and restoring backups. A restore merges the backed-up
// state into what is here and never deletes: edits made since survive, and
// documents deleted since come back.
#include <QtCore/QDebug>
#include <QtCore/QScopeGuard>
#include <algorithm>
#include <utility>
#include <vector>

#include "backup/backup_policy.h"
#include "backup/backup_state.h"
#include "backup/backups.h"
#include "base/doc_kinds.h"
#include "base/give_way.h"
#include "base/off_thread.h"
#include "base/uncaught.h"
#include "bridge/qen.h"
#include "platform/media_store_io.h"

using Repo::onDrive;

namespace {

// Opening a backup parses its manifest into the _backups.browse fields, which hold one backup at a
// time, and both browsing and restoring read from there. Document bytes come from those fields or,
// for documents known by checksum key, from Drive blobs that are checked and then cached beside
// them. A restore first merges the bytes into the live documents, then untrashes and moves those
// that were gone. A single document that still exists here is cloned as a copy instead. Long loops
// give way to the event loop between documents, so state may change at each co_await and is
// checked again afterwards.
const QString kPeekId = QStringLiteral("backup-peek");

// The counts and the slug are taken from the file name, so a listing needs no manifest download
// for them. The size is that of the manifest file alone until _withBlobSizes adds the blobs.
BackupRecord recordOf(const DriveBackup& backup) {
  const sync_policy::BackupNameInfo info = sync_policy::backupNameInfo(backup.name);
  return BackupRecord{backup.createdMs, backup.fileId, backup.name, info.docCount,
                      info.files,       info.missing,  info.slug,   backup.size};
}

// The "local:" prefix in fileId() is what later sends deleteBackup and _openBackup to the device
// store instead of Drive. The files count stays empty because a device backup names no blobs.
BackupRecord recordOf(const DeviceBackupRecord& device) {
  return BackupRecord{device.atMs, device.fileId(), device.key, device.docCount, std::nullopt,
                      0,           device.slug,     device.size};
}

// Runs read on the bytes imported under the peek id, which is removed afterwards.
template <typename T>
std::optional<T> peek(const QByteArray& bytes, const std::function<T(const QString&)>& read) {
  // Stays empty when loading or reading throws, so one undecodable document costs its own entry
  // and not the whole listing.
  std::optional<T> result;
  try {
    // All peeks share one id, so read has to finish synchronously. A suspension between load and
    // removal would let another peek load into the same document.
    qen::docLoad(kPeekId, bytes);
    result = read(kPeekId);
  } catch (...) {
  }
  try {
    // Removal has its own try and also runs after a failed read. A document left under this id
    // would be merged with the bytes of the next peek.
    if (qen::docExists(kPeekId)) qen::docRemove(kPeekId);
  } catch (...) {
  }
  return result;
}

// Trashed counts as gone here, unlike in the gone flag of BackupDocStatus. It selects the
// documents that _placeRestored may untrash and move.
bool goneHere(const QString& id) {
  const BackupDocStatus status = Repo::backupDocStatus(id);
  return status.gone || status.trashed;
}

BackupDocDetail detailOf(const QString& peekId) {
  BackupDocDetail detail;
  detail.kind = qen::docKind(peekId).value_or(QStringLiteral("note"));
  detail.title = qen::docTitle(peekId).trimmed();
  if (detail.title.isEmpty()) detail.title = doc_kinds::kUntitled;
  detail.updatedMs = qen::docUpdatedMs(peekId);
  if (detail.kind == u"note") {
    detail.text = qen::noteText(peekId).trimmed();
  } else if (detail.kind == u"tasklist") {
    for (const QString& task : Repo::_orderedTaskIds(peekId)) {
      detail.tasks.append(BackupTaskLine{
          qen::taskCompleted(peekId, task), qen::taskField(peekId, task, QStringLiteral("st")) == u"1",
          qen::taskField(peekId, task, QStringLiteral("title")).value_or(QString())});
    }
  } else if (detail.kind == u"flashcards") {
    for (const QString& card : Repo::_sortedCardIds(peekId)) {
      // Back first, then front: both are strings, so the compiler would not notice a swap.
      detail.cards.append(BackupCardLine{qen::cardBack(peekId, card).value_or(QString()).trimmed(),
                                         qen::cardFront(peekId, card).value_or(QString()).trimmed()});
    }
  } else if (detail.kind == u"sketchpad") {
    const int count = int(qen::sketchPageCount(peekId));
    // Caps the strokes copied for a preview. With 5 pages and a cap of 3, pages 0 to 2 are copied
    // and pagesLeftOut becomes 2.
    const int shown = std::min(count, Repo::kPreviewPagesMax);
    for (int page = 0; page < shown; ++page) {
      detail.pages.append(BackupSketchPage{qen::sketchPaper(peekId), qen::sketchPageSettings(peekId, page),
                                           qen::sketchStrokes(peekId, page),
                                           qen::sketchPageText(peekId, page)});
    }
    detail.pagesLeftOut = count - shown;
  }
  return detail;
}

}  // namespace

// ---- listing and deleting ----

QCoro::Task<QList<BackupRecord>> Repo::listBackups() {
  QList<BackupRecord> device;
  for (const DeviceBackupRecord& record : _localBackups()) device.append(recordOf(record));
  if (!_driveUsable()) co_return device;
  QList<DriveBackup> live;
  try {
    live = co_await _liveBackups();
  } catch (...) {
    // A Drive failure reaches the caller only when there is no device backup to show; otherwise
    // the device list stands in for the full one.
    if (device.isEmpty()) throw;
    co_return device;
  }
  QList<BackupRecord> all;
  for (const DriveBackup& backup : live) all.append(recordOf(backup));
  auto sizing = _withBlobSizes(live, all);
  all = co_await std::move(sizing);
  if (device.isEmpty()) co_return all;
  all.append(device);
  // Newest first. A backup without a time counts as 0 and sinks to the end, and the stable sort
  // keeps Drive backups ahead of device ones made at the same millisecond.
  std::stable_sort(all.begin(), all.end(), [](const BackupRecord& a, const BackupRecord& b) {
    return a.atMs.value_or(0) > b.atMs.value_or(0);
  });
  co_return all;
}

// Adds to each record the sizes of the blobs its manifest names. This is best effort: when the
// keys or the blob listing can't be had, the records come back with the manifest sizes they came
// with.
QCoro::Task<QList<BackupRecord>> Repo::_withBlobSizes(QList<DriveBackup> live, QList<BackupRecord> records) {
  // The manifest names its documents and attachments by the blobs that hold them.
  std::optional<BackupKeysRead> keys;
  OrderedMap<QString, DriveBackupBlob> blobs;
  try {
    auto reading = _keysOfBackups(live);
    keys = co_await std::move(reading);
    if (!keys) co_return records;
    // Manifests read for their keys need not be downloaded again by the next listing.
    if (keys->added) {
      auto writing = _writeBackupKeys(keys->keys);
      co_await std::move(writing);
    }
    auto listing = _listBackupBlobs();
    blobs = co_await std::move(listing);
  } catch (...) {
    co_return records;
  }
  for (BackupRecord& record : records) {
    const auto named = keys->keys.constFind(record.fileId);
    if (named == keys->keys.cend()) continue;
    qint64 size = std::max<qint64>(record.size, 0);
    // A blob named twice by one backup counts once: a manifest of 2000 bytes naming blobs of 500,
    // 300 and again 500 gives 2800. A blob shared by two backups counts in full for both, so the
    // records can add up to more than backupStorageBytes reports.
    QSet<QString> counted;
    for (const QString& key : *named) {
      const DriveBackupBlob* blob = blobs.find(key);
      // A key without a listed blob adds nothing, so the size then covers just the blobs that were
      // found.
      if (!blob || counted.contains(key)) continue;
      counted.insert(key);
      size += std::max<qint64>(blob->size, 0);
    }
    record.size = size;
  }
  co_return records;
}

QCoro::Task<> Repo::deleteBackup(QString id) {
  if (id.startsWith(backup_format::kLocalPrefix)) {
    co_await _dropLocalBackup(id);
    co_return;
  }
  const QString fileId = id;
  std::function<QCoro::Task<>(DriveStorage&)> remove = [fileId](DriveStorage& drive) {
    return drive.deleteFilePermanently(fileId);
  };
  auto removing = _driveDo(remove);
  // A failed delete throws from here, before the browse state is reset, so the backup stays open
  // and listed.
  co_await std::move(removing);
  // Without this, _openBackup would take its early return and go on serving the deleted backup
  // from memory.
  if (_backups.browseId == id) _backups.browseId.reset();
  if (_backups.browseContentsId == id) _backups.browseContentsId.reset();
  // Has to follow the deletion, since blobs named by this manifest alone lose their last reference
  // with it. The caller does not wait for the collection.
  uncaught::launch(_collectBackupFiles());
}

// Gives the bytes used on Drive and the number of live backups there. Manifests of 2000 and 3000
// bytes with 10000 bytes of blobs give {15000, 2}, however many backups share a blob. None when
// Drive can't be used or a listing fails.
QCoro::Task<std::optional<std::pair<qint64, int>>> Repo::backupStorageBytes() {
  if (!_driveUsable()) co_return std::nullopt;
  try {
    const QList<DriveBackup> live = co_await _liveBackups();
    std::function<QCoro::Task<BackupFilesListing>(DriveStorage&)> list = [](DriveStorage& drive) {
      return drive.listBackupFiles();
    };
    const BackupFilesListing blobs = co_await onDrive(list);
    qint64 bytes = 0;
    for (const DriveBackup& backup : live) bytes += std::max<qint64>(backup.size, 0);
    for (const auto& [key, blob] : blobs.files) bytes += std::max<qint64>(blob.size, 0);
    co_return std::pair<qint64, int>{bytes, int(live.size())};
  } catch (...) {
  }
  co_return std::nullopt;
}

// ---- browsing ----

QCoro::Task<bool> Repo::_openBackup(QString id) {
  // The backup opened last is served from memory. On any failure below, the browse fields still
  // hold the earlier backup, because they are assigned after the new manifest has been parsed.
  if (_backups.browseId == id) co_return true;
  std::optional<QByteArray> json;
  if (id.startsWith(backup_format::kLocalPrefix)) {
    // The store knows the file by its bare key: "local:abc" is looked up as "abc".
    json = co_await MediaStore::get(id.mid(backup_format::kLocalPrefix.size()));
    if (!json) co_return false;
  } else {
    if (!_driveUsable()) co_return false;
    const QString fileId = id;
    std::function<QCoro::Task<QByteArray>(DriveStorage&)> download = [fileId](DriveStorage& drive) {
      return drive.downloadFile(fileId);
    };
    try {
      json = co_await onDrive(download);
    } catch (...) {
      // The failure is reported here and turned into false, so callers see a backup that did not
      // open and no exception.
      _driveFailed(std::current_exception());
      co_return false;
    }
  }
  const auto read = [bytes = *json] { return backup_format::readManifest(bytes); };
  QCoro::Task<std::optional<BackupManifest>> reading = off_thread::run(read);
  std::optional<BackupManifest> manifest = co_await std::move(reading);
  if (!manifest) {
    _driveFailed(std::make_exception_ptr(
        DriveError(QStringLiteral("backup ") + id + QStringLiteral(" is unreadable"))));
    co_return false;
  }
  // Moved, not copied: thousands of entries.
  _backups.browseId = id;
  // Must come before the moves below, which empty the maps the ids are taken from. No co_await
  // stands between these assignments, so no other coroutine sees the new id with the old maps.
  _backups.browseIds = manifest->docIds();
  _backups.browseIndex = std::move(manifest->index);
  _backups.browseBytes = std::move(manifest->docBytes);
  _backups.browseDocKeys = std::move(manifest->docKeys);
  _backups.browseMedia = std::move(manifest->media);
  _backups.browseAt = manifest->atMs;
  co_return true;
}

QCoro::Task<std::optional<QList<BackupEntry>>> Repo::loadBackupContents(QString id) {
  // A hit returns without opening the backup, so the other browse fields may belong to a different
  // one. Callers that need both, such as restoreBackupDoc, call _openBackup themselves first.
  if (_backups.browseContentsId == id) co_return _backups.browseContents;
  if (!co_await _openBackup(id)) co_return std::nullopt;
  QList<BackupEntry> entries;
  if (!_backups.browseIndex.isEmpty()) {
    for (const QString& doc : _backups.browseIds) {
      const BackupEntry* entry = _backups.browseIndex.find(doc);
      // A document the index lacks is still listed, with the default title and kind, so that it
      // can be restored.
      BackupEntry plain;
      plain.id = doc;
      entries.append(entry ? *entry : plain);
    }
  } else {
    // Without an index each inline document is decoded under the peek id to build its entry, and
    // those that don't decode are left out.
    for (const auto& [doc, bytes] : _backups.browseBytes) {
      const QString docId = doc;
      const std::function<BackupEntry(const QString&)> read = [docId](const QString& peekId) {
        return _entryOf(docId, peekId);
      };
      if (const std::optional<BackupEntry> entry = peek(bytes, read)) entries.append(*entry);
    }
  }
  _backups.browseContentsId = id;
  _backups.browseContents = entries;
  co_return entries;
}

// None means the fetch failed as a whole; an id the backup doesn't know is merely left out. With
// bytes for a, a key for b and nothing for c, asking for a, b, c gives a and b, so callers must
// check what they got.
QCoro::Task<std::optional<OrderedMap<QString, QByteArray>>> Repo::_backupDocs(QStringList ids) {
  OrderedMap<QString, QByteArray> found;
  QStringList keyed;
  for (const QString& id : ids) {
    if (const QByteArray* bytes = _backups.browseBytes.find(id)) {
      found.set(id, *bytes);
    } else if (_backups.browseDocKeys.contains(id)) {
      keyed.append(id);
    }
  }
  // Inline documents need no Drive, so a device backup can be read while Drive is unusable.
  if (keyed.isEmpty()) co_return found;
  if (!_driveUsable()) co_return std::nullopt;
  try {
    std::function<QCoro::Task<BackupFilesListing>(DriveStorage&)> list = [](DriveStorage& drive) {
      return drive.listBackupFiles();
    };
    BackupFilesListing blobs = co_await onDrive(list);
    // The gate runs downloads one after another; each blob is verified against its key.
    for (const QString& id : keyed) {
      const QString key = *_backups.browseDocKeys.find(id);
      const DriveBackupBlob* blob = blobs.files.find(key);
      // One missing blob fails the whole request, so that a restore never starts with part of its
      // documents.
      if (!blob) co_return std::nullopt;
      const QString blobId = blob->id;
      const qint64 size = blob->size;
      std::function<QCoro::Task<QByteArray>(DriveStorage&)> download = [blobId, size](DriveStorage& drive) {
        return drive.downloadFile(blobId, size);
      };
      const QByteArray bytes = co_await onDrive(download);
      // Checked before the bytes reach the result or the cache, so damaged content is neither
      // merged nor served later.
      if (!backup_format::matchesKey(bytes, key)) co_return std::nullopt;
      found.set(id, bytes);
      // Kept even if a later blob fails: a retry on the same open backup downloads just the rest.
      _backups.browseBytes.set(id, bytes);
    }
    co_await off_thread::release(std::move(blobs));
  } catch (...) {
    _driveFailed(std::current_exception());
    co_return std::nullopt;
  }
  // In the order of the ids asked for, put on a pool thread.
  const QStringList wanted = ids;
  // found holds the inline documents first and the downloaded ones after them. Asked for a, b with
  // a downloaded and b inline, it holds b, a; callers restore and place in the order they asked
  // for.
  auto order = [found = std::move(found), wanted] {
    OrderedMap<QString, QByteArray> ordered;
    for (const QString& id : wanted) {
      if (const QByteArray* bytes = found.find(id)) ordered.set(id, *bytes);
    }
    return ordered;
  };
  QCoro::Task<OrderedMap<QString, QByteArray>> ordering = off_thread::run(std::move(order));
  co_return co_await std::move(ordering);
}

// None covers a backup that can't be opened, an id it doesn't hold and bytes that don't decode
// alike.
QCoro::Task<std::optional<BackupDocDetail>> Repo::loadBackupDoc(QString backupId, QString docId) {
  if (!co_await _openBackup(backupId)) co_return std::nullopt;
  const QStringList wanted{docId};
  const std::optional<OrderedMap<QString, QByteArray>> bytes = co_await _backupDocs(wanted);
  if (!bytes || !bytes->contains(docId)) co_return std::nullopt;
  const std::function<BackupDocDetail(const QString&)> read = detailOf;
  co_return peek(*bytes->find(docId), read);
}

BackupDocStatus Repo::backupDocStatus(const QString& id) {
  // A tombstoned document is gone even while its data is still loaded. The trashed flag is filled
  // just for documents that exist, so gone and trashed are never both true.
  if (qen::docExists(id) && !_state._tombs.contains(id)) return BackupDocStatus{false, qen::isTrashed(id)};
  return BackupDocStatus{true, false};
}

// ---- restoring ----

QCoro::Task<BackupRestoreResult> Repo::_restoreDocsBytes(OrderedMap<QString, QByteArray> bytes,
                                                         std::shared_ptr<QSet<QString>> restored) {
  // The ids that succeeded go out through restored, because the result carries counts alone and
  // _placeRestored needs to know which documents were merged.
  const auto share = _shareClient;
  const std::function<bool(const QString&)> shared = [share](const QString& id) {
    return share->infoFor(id).has_value();
  };
  const sync_policy::BackupRestorePlan plan =
      sync_policy::planBackupRestore(bytes.keys(), shared, _state._tombs);
  if (!plan.unTomb.isEmpty()) {
    for (const QString& id : plan.unTomb) {
      // Tombstones are lifted and saved before the merge. While one stands, backupDocStatus calls
      // the document gone and _placeRestored refuses it as a target folder.
      _state._tombs.remove(id);
      _state._untomb.insert(id);
    }
    _saveSyncCaches();
  }
  BackupRestoreResult result;
  QStringList done;
  const std::shared_ptr<IdbStorage> store = _docStore();
  // Every document is merged and its write handed on before the first write is awaited: the
  // writes then follow one another on the writer without a turn of the event loop between them. A
  // document the merge left as it was is neither written nor marked changed again: what is stored,
  // or a write in flight, already holds it.
  std::vector<std::pair<QString, std::optional<QCoro::Task<bool>>>> writes;
  // The plan took its turn; the merge starts on a turn of its own.
  co_await giveWay();
  Stopwatch slice;
  for (const QString& id : plan.restore) {
    try {
      // The exports before and after the merge are compared byte for byte. A document that did not
      // exist has no earlier export and so is written in every case.
      const std::optional<QByteArray> before = qen::docExport(id);
      qen::docLoad(id, *bytes.find(id));
      if (before && before == qen::docExport(id)) {
        writes.emplace_back(id, std::nullopt);
      } else {
        QCoro::Task<bool> writing = _writeDoc(id, store);
        writes.emplace_back(id, std::move(writing));
      }
    } catch (...) {
      // A failed document is logged and gets no entry in writes, so it is missing from restored
      // and from the count while the others go on.
      qDebug().noquote() << "backup restore: doc " + id + " failed: " + _errorText(std::current_exception());
    }
    co_await giveWayAfter(slice, kBackupSliceMs);
  }
  for (auto& [id, writing] : writes) {
    std::exception_ptr failure;
    try {
      if (writing) {
        co_await std::move(*writing);
        _touch(id, doc_change::kAnyKind, false);
      }
      // Unchanged documents count as restored too: one whose tombstone was merely lifted may still
      // need to be put back into its folder.
      restored->insert(id);
      done.append(id);
      ++result.restored;
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) qDebug().noquote() << "backup restore: doc " + id + " failed: " + _errorText(failure);
    // Writes that ended already are not waited for: the loop gives way here.
    co_await giveWayAfter(slice, kBackupSliceMs);
  }
  _notify({&notices.contents});
  // Started without waiting, so the result is returned while attachments are still being brought
  // back.
  if (!done.isEmpty()) uncaught::launch(_restoreMediaFromBackup(done));
  result.skippedShared = int(plan.skip.size());
  co_await off_thread::release(std::make_pair(std::move(bytes), std::move(done)));
  co_return result;
}

// Brings back the attachments of the given documents: from the backup's blob where the manifest
// names one that is listed, otherwise by uploading the media through uploadMedia. One failing
// attachment does not stop the rest.
QCoro::Task<> Repo::_restoreMediaFromBackup(QStringList ids) {
  ++_backups.mediaRestores;
  // The guard lowers the counter on every way out, including the early return without Drive and an
  // exception.
  const auto ended = qScopeGuard([] { _backups.mediaRestores = std::max(0, _backups.mediaRestores - 1); });
  // Started at the end of a merge's turn: the walk takes turns of its own.
  co_await giveWay();
  QStringList here;
  QHash<QString, QStringList> mediaOf;
  Stopwatch slice;
  for (const QString& id : ids) {
    // A document may have gone while the loop gave way.
    if (!qen::docExists(id)) continue;
    here.append(id);
    QStringList media = _docMediaRefs(id).files().values();
    mediaOf.insert(id, media);
    // The tile is added after the list was stored in mediaOf, so its pending delete is cancelled
    // but the loop below neither restores nor uploads it.
    media.append(QStringLiteral("tile:") + id);
    _cancelMediaDeletes(media);
    co_await giveWayAfter(slice, kBackupSliceMs);
  }
  // Comes after the walk on purpose: pending deletes have to be cancelled even when Drive can't be
  // used.
  if (!_driveUsable()) co_return;
  OrderedMap<QString, DriveBackupBlob> blobs;
  if (!_backups.browseMedia.isEmpty()) {
    try {
      std::function<QCoro::Task<BackupFilesListing>(DriveStorage&)> list = [](DriveStorage& drive) {
        return drive.listBackupFiles();
      };
      // If this listing fails, blobs stays empty and every attachment takes the upload path below.
      blobs = (co_await onDrive(list)).files;
    } catch (...) {
    }
  }
  for (const QString& id : here) {
    for (const QString& media : mediaOf.value(id)) {
      const QString* key = _backups.browseMedia.find(media);
      const DriveBackupBlob* blob = key ? blobs.find(*key) : nullptr;
      try {
        if (!blob) {
          const std::optional<QString> forDoc = id;
          co_await uploadMedia(media, forDoc);
          continue;
        }
        const QString blobId = blob->id;
        const QString mediaId = media;
        const QString owner = id;
        std::function<QCoro::Task<>(DriveStorage&)> restore = [blobId, mediaId, owner](DriveStorage& drive) {
          return drive.restoreMediaFromBackup(blobId, mediaId, owner);
        };
        auto restoring = _driveDo(restore);
        co_await std::move(restoring);
        // Reached just when the copy from the backup succeeded; a failure jumps to the catch and
        // leaves the media unmarked.
        _markUploadedOk(media);
      } catch (...) {
      }
    }
  }
}

// Puts restored documents back where the backup had them. It must run after the merge, and ids
// should hold just documents that were gone or trashed before it, since others would be moved out
// of the folders they are in now.
QCoro::Task<> Repo::_placeRestored(QString backupId, OrderedMap<QString, QByteArray> bytes,
                                   QSet<QString> ids) {
  if (ids.isEmpty()) co_return;
  const std::optional<QList<BackupEntry>> entries = co_await loadBackupContents(backupId);
  QHash<QString, QString> parent;
  for (const BackupEntry& entry : entries.value_or(QList<BackupEntry>())) {
    if (entry.kind != u"folder") continue;
    for (const QString& child : entry.children) {
      // The first folder listing a child wins: if F and then G both name d, d goes to F.
      if (!parent.contains(child)) parent.insert(child, entry.id);
    }
  }
  const std::function<bool(const QString&)> trashedThen = [](const QString& peekId) {
    return qen::isTrashed(peekId);
  };
  QStringList order;
  for (const QString& id : bytes.keys()) {
    if (ids.contains(id)) order.append(id);
  }
  co_await giveWay();
  Stopwatch slice;
  // Untrashing is a pass of its own, ahead of the moves, so that a restored folder is already live
  // when liveFolder tests it as a target.
  for (const QString& id : order) {
    co_await giveWayAfter(slice, kBackupSliceMs);
    if (!qen::docExists(id) || !qen::isTrashed(id)) continue;
    // A document that was in the trash when the backup was made stays there. If its bytes can't be
    // decoded, it counts as not trashed and is taken out.
    if (!peek(*bytes.find(id), trashedThen).value_or(false)) co_await restoreDoc(id);
  }
  QStringList folders;
  // Collected after the merge, so folders that the restore itself brought back are included.
  for (const QString& doc : qen::listDocIds()) {
    if (qen::docKind(doc) == u"folder") folders.append(doc);
    co_await giveWayAfter(slice, kBackupSliceMs);
  }
  const auto liveFolder = [](const QString& id) {
    return qen::docExists(id) && !_state._tombs.contains(id) && qen::docKind(id) == u"folder" &&
           !qen::isTrashed(id) && !isViewOnly(id);
  };
  for (const QString& id : order) {
    co_await giveWayAfter(slice, kBackupSliceMs);
    if (!qen::docExists(id)) continue;
    // A document covered by the share of another document, in which this user is a viewer, is left
    // where it is.
    if (const std::optional<ShareInfo> share = _shareClient->infoFor(id);
        share && share->docId != id && share->myRole == ShareRole::viewer)
      continue;
    const QString wanted = parent.value(id);
    // With no parent in the backup, or one that isn't a live, editable folder, the target is
    // empty, which means the top level.
    const QString target = !wanted.isEmpty() && wanted != id && liveFolder(wanted) ? wanted : QString();
    QStringList holders;
    for (const QString& folder : folders) {
      if (folder != id && qen::folderChildren(folder).contains(id)) holders.append(folder);
    }
    // In place means that the target is the sole holder. With target F and holders F and G the
    // document is still moved, so that it doesn't stay in both.
    const bool inPlace = target.isEmpty() ? holders.isEmpty() : holders == QStringList{target};
    if (!inPlace) co_await moveDoc(id, target);
  }
  _notify({&notices.contents});
}

// None means nothing was merged: the backup didn't open or not all the blobs it needs could be
// fetched. Failures of single documents during the merge just lower the count.
QCoro::Task<std::optional<BackupRestoreResult>> Repo::restoreBackup(QString id) {
  if (!co_await _openBackup(id)) co_return std::nullopt;
  std::optional<OrderedMap<QString, QByteArray>> bytes = co_await _backupDocs(_backups.browseIds);
  if (!bytes) co_return std::nullopt;
  // The documents gone here are placed after the merge: their bytes are kept for it.
  QSet<QString> targets;
  OrderedMap<QString, QByteArray> gone;
  co_await giveWay();
  Stopwatch slice;
  for (const auto& [doc, data] : *bytes) {
    // Has to be asked before the merge, which lifts tombstones and makes the documents exist;
    // afterwards a deleted one would no longer be recognised.
    if (goneHere(doc)) {
      targets.insert(doc);
      gone.set(doc, data);
    }
    co_await giveWayAfter(slice, kBackupSliceMs);
  }
  const auto restored = std::make_shared<QSet<QString>>();
  QCoro::Task<BackupRestoreResult> merging = _restoreDocsBytes(std::move(*bytes), restored);
  const BackupRestoreResult result = co_await std::move(merging);
  // The intersection leaves out documents that failed to merge and those that were live before.
  // With restored {a, b} and targets {b, c}, just b is placed.
  co_await _placeRestored(id, std::move(gone), *restored & targets);
  co_return result;
}

// Restores a document with everything beneath it in the backup's folder tree. What exists already
// is not merged into but restored as a copy.
QCoro::Task<std::optional<BackupRestoreResult>> Repo::restoreBackupDoc(QString backupId, QString docId) {
  if (!co_await _openBackup(backupId)) co_return std::nullopt;
  const std::optional<QList<BackupEntry>> entries = co_await loadBackupContents(backupId);
  if (!entries) co_return std::nullopt;
  QHash<QString, QStringList> childrenOf;
  for (const BackupEntry& entry : *entries) childrenOf.insert(entry.id, entry.children);
  QStringList collected;
  QStringList pending{docId};
  while (!pending.isEmpty()) {
    const QString id = pending.takeFirst();
    // Skips children the backup doesn't hold and ids already collected, which also ends the walk
    // when folders contain each other.
    if (!_backups.browseIds.contains(id) || collected.contains(id)) continue;
    collected.append(id);
    // Children go in front of what is pending, giving parents before children, depth first: F with
    // children a and G, and G with child b, gives F, a, G, b.
    pending = childrenOf.value(id) + pending;
  }
  // A document unknown to the backup gives a result with zero restored, unlike none, which stands
  // for a failure.
  if (collected.isEmpty()) co_return BackupRestoreResult{};
  const std::optional<OrderedMap<QString, QByteArray>> bytes = co_await _backupDocs(collected);
  // _backupDocs leaves out ids it has no bytes for, so the sizes are compared to refuse a folder
  // that would come back incomplete.
  if (!bytes || bytes->size() != collected.size()) co_return std::nullopt;
  // gone is false for a trashed document as well, so that one gets a copy too and stays in the
  // trash itself.
  if (!backupDocStatus(docId).gone) co_return co_await _restoreAsCopy(docId, *bytes);
  QSet<QString> targets{docId};
  for (const QString& id : collected) {
    if (goneHere(id)) targets.insert(id);
  }
  const auto restored = std::make_shared<QSet<QString>>();
  // Passes a copy of the map, because the placement below still needs the bytes to see what was
  // trashed at backup time.
  const BackupRestoreResult result = co_await _restoreDocsBytes(*bytes, restored);
  co_await _placeRestored(backupId, *bytes, *restored & targets);
  co_return result;
}

QCoro::Task<BackupRestoreResult> Repo::_restoreAsCopy(QString docId, OrderedMap<QString, QByteArray> bytes) {
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  QString label = QStringLiteral("restored");
  if (_backups.browseAt) {
    const QDate day = QDateTime::fromMSecsSinceEpoch(*_backups.browseAt).date();
    // QDate counts months from 1, the table from 0. A backup made on 5 March in local time gives
    // "restored 5 Mar"; one without a time gives plain "restored".
    label += u' ' + QString::number(day.day()) + u' ' + QString::fromLatin1(kMonths[day.month() - 1]);
  }
  QString folder = parentFolderOf(docId).value_or(QString());
  QString note = QStringLiteral("Restored a copy beside the original.");
  // A copy placed in a shared or view-only folder would fall under that share, so it goes to Home
  // instead and the note tells the user.
  if (!folder.isEmpty() && (isShareCovered(folder) || isViewOnly(folder))) {
    note = QStringLiteral("Restored a copy to Home — the original's folder is shared.");
    folder.clear();
  }
  DocBytesMap byId;
  for (const auto& [id, data] : bytes) byId.insert(id, data);
  const QString suffix = QStringLiteral(" (") + label + QStringLiteral(")");
  QHash<QString, QString> backupKeys;
  for (const auto& [media, key] : _backups.browseMedia) backupKeys.insert(media, key);
  auto cloning = _cloneDocsFromBytes(byId, docId, suffix, backupKeys);
  const std::optional<QString> copy = co_await std::move(cloning);
  // A clone that failed or is already gone gives an empty result, with no note and a count of
  // zero.
  if (!copy || !qen::docExists(*copy)) co_return BackupRestoreResult{};
  // The copy can inherit the trashed and archived state held in the backed-up bytes; both are
  // cleared so that it shows up beside the original.
  if (qen::isTrashed(*copy)) co_await restoreDoc(*copy);
  if (qen::isArchived(*copy)) co_await unarchiveDoc(*copy);
  if (!folder.isEmpty() && canMoveDoc(*copy)) co_await moveDoc(*copy, folder);
  _notify({&notices.contents});
  // Counts the documents handed to the clone, so a folder with three children reports 4.
  co_return BackupRestoreResult{note, int(bytes.size()), 0};
}
