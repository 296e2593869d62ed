// Making backups: the device copy first, then the blobs and the manifest on
// Drive; the backup settings and the list of device backups.
#include <QtCore/QDebug>
#include <algorithm>

#include "backup/backup_state.h"
#include "backup/backups.h"
#include "base/clock.h"
#include "base/give_way.h"
#include "base/off_thread.h"
#include "base/uncaught.h"
#include "bridge/qen.h"
#include "platform/kv_io.h"
#include "platform/media_store_io.h"
#include "platform/update_service.h"
#include "repo/media_refs.h"
#include "repo/repo_internal.h"

using Repo::onDrive;

namespace {

const QString kLocalBackups = QStringLiteral("qen:localBackups");
const QString kManual = QStringLiteral("manual");

// Text that does not parse as an integer gives the fallback. "0" does parse, so a stored zero is
// kept and not replaced by the default.
int intPref(const QString& key, int fallback) {
  bool ok = false;
  const int value = Repo::_backupPref(key).toInt(&ok);
  return ok ? value : fallback;
}

QDateTime localTime(qint64 ms) { return QDateTime::fromMSecsSinceEpoch(ms); }

// Each failure is swallowed on its own, so one file that cannot be removed does not stop the rest.
// The list is taken by value because the task is launched without being awaited.
QCoro::Task<> deleteInBackground(QStringList fileIds) {
  for (const QString& id : fileIds) {
    std::function<QCoro::Task<>(DriveStorage&)> remove = [id](DriveStorage& drive) {
      return drive.deleteFilePermanently(id);
    };
    try {
      auto removing = Repo::_driveDo(remove);
      co_await std::move(removing);
    } catch (...) {
    }
  }
}

QString blobOf(const std::variant<QByteArray, QString>& source) {
  return std::holds_alternative<QString>(source) ? std::get<QString>(source) : QStringLiteral("bytes");
}

}  // namespace

// ---- settings ----

BackupSettings Repo::backupSettings() {
  BackupSettings settings;
  settings.freqH = intPref(QStringLiteral("freqH"), settings.freqH);
  settings.hour = intPref(QStringLiteral("hour"), settings.hour);
  settings.lastAt = Repo::_backupPref(QStringLiteral("lastAt")).toLongLong();
  settings.mode = Repo::_backupPref(QStringLiteral("mode"), settings.mode);
  settings.retCount = intPref(QStringLiteral("retCount"), settings.retCount);
  settings.tsel = Repo::_backupPref(QStringLiteral("tsel"), settings.tsel);
  return settings;
}

// Writes just the fields the change carries, so the hour can be altered without touching the mode.
// The run records kept in the same map, such as lastFp and lastAt, stay as they are.
void Repo::setBackupSettings(const BackupSettingsChange& change) {
  storage_io::TextMap& prefs = _state._backupPrefs;
  if (change.mode) prefs.set(QStringLiteral("mode"), *change.mode);
  if (change.tsel) prefs.set(QStringLiteral("tsel"), *change.tsel);
  if (change.freqH) prefs.set(QStringLiteral("freqH"), QString::number(*change.freqH));
  if (change.hour) prefs.set(QStringLiteral("hour"), QString::number(*change.hour));
  if (change.retCount) prefs.set(QStringLiteral("retCount"), QString::number(*change.retCount));
  _saveBackupPrefsMap();
}

void Repo::_saveBackupPrefsMap() {
  storage_io::saveSyncCacheMap(Repo::kBackupPrefsKey, _storeNs(), _state._backupPrefs);
}

// backupNow clears the flag when a run starts, and writeBackup sets it when the run ends with its
// backup kept on this device instead of on Drive.
bool Repo::lastBackupOnDevice() { return _backups.lastOnDevice; }

bool Repo::backupBusy() { return _backups.busy; }

QString& Repo::_buildTag() {
  static QString tag = UpdateService::buildTag();
  return tag;
}

// Replaces the whole in-memory state, the busy flag and the browsing caches included, so no run
// may be in progress: a second one could start beside it. The stored preferences and the stored
// device list are not touched.
void Repo::resetBackupsForTests() {
  _backups = BackupState();
  _buildTag() = UpdateService::buildTag();
}

void Repo::installBackups() {
  _state._afterSyncPass = [] { uncaught::launch(_maybeAutoBackup()); };
}

// ---- index entries ----

QStringList Repo::_orderedTaskIds(const QString& listId) {
  // The order values are looked up once per task before sorting, because the comparator runs many
  // times. Tasks that compare equal keep the order in which qen lists them.
  QStringList ids = qen::taskIds(listId);
  QHash<QString, double> order;
  for (const QString& id : ids) order.insert(id, _taskOrderMs(listId, id));
  std::stable_sort(ids.begin(), ids.end(), [&](const QString& a, const QString& b) {
    return task_sort::manualOrderCmp(a, b, order.value(a), order.value(b)) < 0;
  });
  return ids;
}

namespace {

// Takes the first four texts that are not empty once reduced to one line. Lines "a", "" and "b"
// give "a · b"; texts after the fourth kept one are not looked at.
QString joinedFirstFour(const QStringList& texts) {
  QStringList kept;
  for (const QString& text : texts) {
    const QString line = backup_format::oneLine(text);
    if (!line.isEmpty()) kept.append(line);
    if (kept.size() == 4) break;
  }
  return kept.join(QStringLiteral(" · "));
}

}  // namespace

// Describes one document for a backup's index. The two ids differ when the document is read out of
// a backup: sourceId is then the peek id its bytes were imported under, while id is the one
// recorded in the entry. During a backup run both are the document's own id.
BackupEntry Repo::_entryOf(const QString& id, const QString& sourceId) {
  BackupEntry entry;
  entry.id = id;
  entry.kind = qen::docKind(sourceId).value_or(QStringLiteral("note"));
  const QString title = qen::docTitle(sourceId).trimmed();
  if (!title.isEmpty()) entry.title = title;
  if (entry.kind == u"folder") {
    entry.children = qen::folderChildren(sourceId);
  } else if (entry.kind == u"note") {
    entry.summary = backup_format::oneLine(qen::noteText(sourceId)).left(200);
  } else if (entry.kind == u"tasklist") {
    QStringList titles;
    for (const QString& task : _orderedTaskIds(sourceId)) {
      // total counts every task, open those not completed, and the summary takes up to four open
      // titles that are not blank. Five tasks, two of them completed and one of the open ones
      // untitled, give total 5, open 3 and a summary of two titles.
      ++entry.total;
      if (qen::taskCompleted(sourceId, task)) continue;
      ++entry.open;
      if (titles.size() < 4) {
        const QString line = backup_format::oneLine(
            qen::taskField(sourceId, task, QStringLiteral("title")).value_or(QString()));
        if (!line.isEmpty()) titles.append(line);
      }
    }
    entry.summary = titles.join(QStringLiteral(" · "));
  } else if (entry.kind == u"flashcards") {
    const QStringList cards = _sortedCardIds(sourceId);
    // Cards have no completed state here, so open equals total. The summary reads the first four
    // cards only; a blank front among them is dropped and the fifth card does not take its place.
    entry.total = entry.open = cards.size();
    QStringList fronts;
    for (const QString& card : cards.mid(0, 4))
      fronts.append(qen::cardFront(sourceId, card).value_or(QString()));
    entry.summary = joinedFirstFour(fronts);
  } else if (entry.kind == u"sketchpad") {
    entry.total = entry.open = qen::sketchPageCount(sourceId);
  }
  entry.updatedMs = qen::docUpdatedMs(sourceId);
  return entry;
}

// A digest over each document's id and digest, so that an edit, an addition or a removal shows. It
// depends on the map's order, which documentsToBackUp fixes by sorting the ids. Changing the "v3|"
// prefix makes every stored fingerprint stop matching, so the next automatic run writes a full
// backup.
QString Repo::_backupFingerprint(const OrderedMap<QString, QByteArray>& docs) {
  QStringList parts;
  for (const auto& [id, bytes] : docs) parts.append(id + u':' + _fingerprint(bytes));
  return _fingerprint((QStringLiteral("v3|") + parts.join(u',')).toUtf8());
}

// ---- device backups ----

QString Repo::_localBackupsKey() { return storage_io::_nsKey(kLocalBackups, _storeNs()); }

QList<DeviceBackupRecord> Repo::_localBackups() {
  const std::optional<QString> stored = KV::get(_localBackupsKey());
  if (!stored) return {};
  return backup_format::readDeviceList(*stored);
}

void Repo::_saveLocalBackupList(const QList<DeviceBackupRecord>& records) {
  if (records.isEmpty()) {
    KV::remove(_localBackupsKey());
    return;
  }
  KV::set(_localBackupsKey(), backup_format::writeDeviceList(records));
}

// Accepts the file id with its local prefix or the bare key. The record leaves the list before the
// body is removed, so a failed removal, which is swallowed, leaves a body that no record names and
// not a record without a body.
QCoro::Task<> Repo::_dropLocalBackup(QString id) {
  const QString key =
      id.startsWith(backup_format::kLocalPrefix) ? id.mid(backup_format::kLocalPrefix.size()) : id;
  QList<DeviceBackupRecord> records = _localBackups();
  records.removeIf([&](const DeviceBackupRecord& record) { return record.key == key; });
  _saveLocalBackupList(records);
  if (_backups.browseId == id) _backups.browseId.reset();
  if (_backups.browseContentsId == id) _backups.browseContentsId.reset();
  try {
    co_await MediaStore::remove(key);
  } catch (...) {
  }
}

// Stores the documents and the index together as one device backup and gives its file id. A
// failure is logged and becomes nullopt instead of an exception, because the run can still succeed
// through Drive; writeBackup decides what a missing device copy means.
QCoro::Task<std::optional<QString>> Repo::_keepLocalBackup(QDateTime time,
                                                           OrderedMap<QString, QByteArray> docs,
                                                           QString fingerprint,
                                                           OrderedMap<QString, BackupEntry> index,
                                                           QString slug) {
  try {
    const QString key = QStringLiteral("lbk-") + backup_format::stamp(time) + u'-' + repo::newId();
    const qsizetype docCount = docs.size();
    BackupManifest backup;
    backup.atMs = time.toMSecsSinceEpoch();
    backup.slug = slug;
    backup.docBytes = std::move(docs);
    backup.index = std::move(index);
    // Moved, not copied: copies of thousands of entries, and freeing them, would hold the UI thread.
    auto write = [backup = std::move(backup)] { return backup_format::writeDeviceBackup(backup); };
    QCoro::Task<QByteArray> writing = off_thread::run(std::move(write));
    const QByteArray body = co_await std::move(writing);
    // The body is stored before the record is listed, so a failed put leaves the list as it was.
    co_await MediaStore::put(key, body);
    DeviceBackupRecord record;
    record.key = key;
    record.atMs = time.toMSecsSinceEpoch();
    record.slug = slug;
    record.docCount = docCount;
    record.fp = fingerprint;
    record.size = body.size();
    // Read after the awaits above, not before them, so that records added or dropped in the
    // meantime are not overwritten.
    QList<DeviceBackupRecord> records = _localBackups();
    records.prepend(record);
    _saveLocalBackupList(records);
    co_return record.fileId();
  } catch (...) {
    qDebug().noquote() << "backup: could not keep a copy on this device — " +
                              _errorText(std::current_exception());
  }
  co_return std::nullopt;
}

// ---- Drive backups ----

QCoro::Task<QList<DriveBackup>> Repo::_liveBackups() {
  // Gives the Drive backups that count, leaving out manifests of size 0. An empty one is deleted
  // in the background once it is past the grace period or if it has no creation time; a younger
  // one is only left out. Any other size passes, even a negative one, which is why callers clamp
  // sizes at 0.
  std::function<QCoro::Task<QList<DriveBackup>>(DriveStorage&)> list = [](DriveStorage& drive) {
    return drive.listBackups();
  };
  const QList<DriveBackup> listed = co_await onDrive(list);
  const qint64 now = Clock::nowMs();
  QStringList empty;
  QList<DriveBackup> live;
  for (const DriveBackup& backup : listed) {
    if (backup.size != 0) {
      live.append(backup);
    } else if (!backup.createdMs || now - *backup.createdMs > kEmptyManifestGraceMs) {
      empty.append(backup.fileId);
    }
  }
  if (!empty.isEmpty()) uncaught::launch(deleteInBackground(empty));
  co_return live;
}

// Sees to it that each document and attachment has a blob on Drive under its content key, sending
// only what the store lacks, and returns the maps the manifest is made from. Content that was
// stored already goes into reused for _recheckBackupContent. An attachment found neither on Drive
// nor here does not fail the backup, but an error from Drive does, after the progress is cleared.
QCoro::Task<StoredBackupContent> Repo::_storeBackupContent(OrderedMap<QString, QByteArray> docs) {
  StoredBackupContent content;
  // Maps each media id to the first document that names it. An attachment used by three documents
  // is therefore handled once, and if it is missing it is recorded against the first of them.
  OrderedMap<QString, QString> referencedBy;
  // The walks over every document start on turns of their own, not in the turn that resumed this.
  co_await giveWay();
  Stopwatch slice;
  for (const QString& id : docs.keys()) {
    for (const QString& media : _docMediaRefs(id).files().values()) {
      if (!referencedBy.contains(media)) referencedBy.set(media, id);
    }
    co_await giveWayAfter(slice, kBackupSliceMs);
  }
  QStringList mediaIds = referencedBy.keys();
  std::sort(mediaIds.begin(), mediaIds.end());
  // Documents and attachments count alike: 40 documents and 12 attachments give 52. done also
  // rises for items that were stored already or are missing, so it ends at the total.
  const int total = int(docs.size() + mediaIds.size());
  int done = 0;
  // The documents' keys are hashed on a pool thread, in the documents' order.
  QList<QByteArray> exports;
  exports.reserve(docs.size());
  // Copies of a QByteArray share their data, so no bytes are duplicated here. The order must stay
  // that of docs, because keyIndex below pairs keys with documents by position.
  for (const auto& [id, bytes] : docs) exports.append(bytes);
  auto hashAll = [exports = std::move(exports)] {
    QStringList keys;
    keys.reserve(exports.size());
    for (const QByteArray& bytes : exports) keys.append(backup_format::contentKey(bytes));
    return keys;
  };
  QCoro::Task<QStringList> hashing = off_thread::run(std::move(hashAll));
  const QStringList docKeys = co_await std::move(hashing);
  try {
    if (!mediaIds.isEmpty()) {
      std::function<QCoro::Task<QHash<QString, DriveMediaChecksum>>(DriveStorage&)> listMedia =
          [](DriveStorage& drive) { return drive.listMediaChecksums(); };
      content.live = co_await onDrive(listMedia);
    }
    std::function<QCoro::Task<QHash<QString, DocChecksum>>(DriveStorage&)> listDocs =
        [](DriveStorage& drive) { return drive._listChecksums(); };
    QHash<QString, DocChecksum> driveDocs = co_await onDrive(listDocs);
    std::function<QCoro::Task<BackupFilesListing>(DriveStorage&)> listBlobs = [](DriveStorage& drive) {
      return drive.listBackupFiles();
    };
    content.store = (co_await onDrive(listBlobs)).files;
    backupProgress.set(ProgressCount{0, total});

    qsizetype keyIndex = 0;
    for (const auto& [id, bytes] : docs) {
      // Blobs stored already need no request: without one, the loop gives way here.
      co_await giveWayAfter(slice, kBackupSliceMs);
      const QString key = docKeys.at(keyIndex++);
      // Two documents with equal bytes have the same key: the first stores the blob and adds it to
      // content.store, so the second finds it there and sends nothing.
      if (!content.store.contains(key)) {
        // If Drive's own file of this document has the same key, the blob is stored from that file
        // and not from the bytes held here. A document Drive does not list gives a default
        // DocChecksum, and the test for an empty id keeps that from serving as a source.
        const DocChecksum onDriveDoc = driveDocs.value(id);
        const bool sameOnDrive = onDriveDoc.key == key && !onDriveDoc.id.isEmpty();
        const QString source = onDriveDoc.id;
        const QByteArray data = bytes;
        std::function<QCoro::Task<QString>(DriveStorage&)> store = [sameOnDrive, source, key,
                                                                    data](DriveStorage& drive) {
          return sameOnDrive ? drive.storeBackupFile(source, key) : drive.putBackupFile(key, data);
        };
        const QString blobId = co_await onDrive(store);
        content.store.set(key, DriveBackupBlob{std::nullopt, blobId, bytes.size()});
      } else if (!content.reused.contains(key)) {
        // The exact bytes are kept, since a fresh export made later could differ and would no
        // longer fit the key.
        content.reused.set(key, bytes);
      }
      content.docs.set(id, key);
      backupProgress.set(ProgressCount{++done, total});
    }

    for (const QString& media : mediaIds) {
      co_await giveWayAfter(slice, kBackupSliceMs);
      const auto live = content.live.constFind(media);
      // An attachment on Drive with content and a known key is stored from there, without reading
      // it on this device. One that has no key or is empty on Drive is looked for in the device's
      // media store.
      if (live != content.live.cend() && live->size >= 1 && live->key) {
        const QString key = *live->key;
        if (!content.store.contains(key)) {
          const QString source = live->id;
          std::function<QCoro::Task<QString>(DriveStorage&)> copy = [source, key](DriveStorage& drive) {
            return drive.storeBackupFile(source, key);
          };
          const QString blobId = co_await onDrive(copy);
          content.store.set(key, DriveBackupBlob{std::nullopt, blobId, live->size});
        } else if (!content.reused.contains(key)) {
          content.reused.set(key, media);
        }
        content.media.set(media, key);
      } else if (co_await MediaStore::contains(media)) {
        const std::optional<QByteArray> bytes = co_await MediaStore::get(media);
        if (bytes && !bytes->isEmpty()) {
          const auto hash = [data = *bytes] { return backup_format::contentKey(data); };
          QCoro::Task<QString> hashing = off_thread::run(hash);
          const QString key = co_await std::move(hashing);
          if (!content.store.contains(key)) {
            const QByteArray data = *bytes;
            std::function<QCoro::Task<QString>(DriveStorage&)> upload = [key, data](DriveStorage& drive) {
              return drive.putBackupFile(key, data);
            };
            const QString blobId = co_await onDrive(upload);
            content.store.set(key, DriveBackupBlob{std::nullopt, blobId, bytes->size()});
          } else if (!content.reused.contains(key)) {
            content.reused.set(key, media);
          }
          content.media.set(media, key);
        }
      } else if (!media.startsWith(media_refs::kTranscriptPrefix)) {
        // A transcript found nowhere is left out without a record, so it does not raise the
        // missing count in the manifest's name.
        content.missing.set(media, *referencedBy.find(media));
      }
      backupProgress.set(ProgressCount{++done, total});
    }
    co_await off_thread::release(std::make_pair(std::move(docs), std::move(driveDocs)));
  } catch (...) {
    backupProgress.set(std::nullopt);
    throw;
  }
  backupProgress.set(std::nullopt);
  co_return content;
}

// Runs after the manifest is written. A blob that was in the store when the run listed it may have
// been deleted before the manifest named it; if it is gone now, it is stored again from the source
// kept in reused.
QCoro::Task<> Repo::_recheckBackupContent(StoredBackupContent content) {
  for (const auto& [key, source] : content.reused) {
    const DriveBackupBlob* blob = content.store.find(key);
    if (!blob) continue;
    const QString blobId = blob->id;
    std::function<QCoro::Task<bool>(DriveStorage&)> exists = [blobId](DriveStorage& drive) {
      return drive.fileExists(blobId);
    };
    if (co_await onDrive(exists)) continue;
    const QString blobKey = key;
    std::optional<QByteArray> bytes;
    std::optional<QString> copyFrom;
    if (std::holds_alternative<QByteArray>(source)) {
      bytes = std::get<QByteArray>(source);
    } else {
      const QString media = std::get<QString>(source);
      const auto live = content.live.constFind(media);
      // The live file may serve as the source only while its listed key equals the blob's key. An
      // absent key compares unequal, and the bytes then come from the device.
      if (live != content.live.cend() && live->key == key) {
        copyFrom = live->id;
      } else {
        bytes = co_await MediaStore::get(media);
      }
    }
    // With no source left the blob cannot be put back here. If its key begins with s, the checksum
    // comparison in _writeDriveBackup then finds it absent and throws.
    if (!bytes && !copyFrom) continue;
    std::function<QCoro::Task<QString>(DriveStorage&)> restore = [blobKey, bytes,
                                                                  copyFrom](DriveStorage& drive) {
      return copyFrom ? drive.storeBackupFile(*copyFrom, blobKey) : drive.putBackupFile(blobKey, *bytes);
    };
    co_await onDrive(restore);
    qDebug().noquote() << "backup: re-stored " + key + " (removed while backing up) from " + blobOf(source);
  }
  co_await off_thread::release(std::move(content));
}

// The order matters: blobs first, then the manifest that names them, then the recheck of reused
// blobs, and last the comparison of checksums. A failure in storing, rechecking or comparing is
// thrown, so the caller receives a file id only for a backup that passed them all, and records
// nothing otherwise.
QCoro::Task<QString> Repo::_writeDriveBackup(QDateTime time, OrderedMap<QString, QByteArray> docs,
                                             OrderedMap<QString, BackupEntry> index, QString slug) {
  const qsizetype docCount = docs.size();
  QCoro::Task<StoredBackupContent> storing = _storeBackupContent(std::move(docs));
  StoredBackupContent content = co_await std::move(storing);
  // The counts go into the file name, where backupNameInfo reads them back, so a listing can show
  // them without opening the manifest.
  const QString name =
      backup_format::manifestName(time, slug, docCount, content.media.size(), content.missing.size());
  BackupManifest manifest;
  manifest.atMs = time.toMSecsSinceEpoch();
  manifest.slug = slug;
  manifest.docKeys = std::move(content.docs);
  manifest.index = std::move(index);
  manifest.media = std::move(content.media);
  manifest.missing = std::move(content.missing);
  // Written, with the keys it names, and freed on a pool thread.
  auto write = [manifest = std::move(manifest)] {
    QStringList keys;
    for (const auto& [id, key] : manifest.docKeys) keys.append(key);
    for (const auto& [id, key] : manifest.media) keys.append(key);
    keys.removeDuplicates();
    return std::pair(backup_format::writeManifest(manifest), keys);
  };
  QCoro::Task<std::pair<QByteArray, QStringList>> writing = off_thread::run(std::move(write));
  std::pair<QByteArray, QStringList> written = co_await std::move(writing);
  const QByteArray json = written.first;
  QStringList keys = std::move(written.second);
  qDebug().noquote() << "backup: writing " + slug + " (" + QString::number(json.size()) + " bytes, " +
                            name.section(u'~', 3).chopped(5) + ")";
  std::function<QCoro::Task<QString>(DriveStorage&)> put = [name, json](DriveStorage& drive) {
    return drive.putBackup(name, json);
  };
  const QString fileId = co_await onDrive(put);
  _driveWriteOk();
  co_await _saveBackupKeys(fileId, keys);
  QCoro::Task<> rechecking = _recheckBackupContent(std::move(content));
  co_await std::move(rechecking);
  // Until every blob it names is on Drive with its content, the backup does not count, and so no
  // retention run removes an older one on its account.
  std::function<QCoro::Task<QHash<QString, QString>>(DriveStorage&)> listSums = [](DriveStorage& drive) {
    return drive.listBackupFileChecksums();
  };
  QHash<QString, QString> sums = co_await onDrive(listSums);
  // Checked, and the listing and the keys freed, on a pool thread.
  auto check = [sums = std::move(sums), keys = std::move(keys)]() -> std::optional<QString> {
    for (const QString& key : keys) {
      // Only keys that begin with s take part. A blob absent from the listing gives an empty
      // value, which differs from its key, so a missing blob is reported just like one with other
      // content.
      if (key.startsWith(u's') && sums.value(key) != key) return key;
    }
    return std::nullopt;
  };
  QCoro::Task<std::optional<QString>> checking = off_thread::run(std::move(check));
  const std::optional<QString> mismatch = co_await std::move(checking);
  if (mismatch)
    throw DriveError(QStringLiteral("backup blob ") + *mismatch +
                     QStringLiteral(" does not match its checksum"));
  co_return fileId;
}

// The fingerprint and the file id let the next automatic run see that nothing changed, and
// removing failAt ends the record of an earlier failure. Call it only when a copy of the backup
// exists, on Drive or on this device.
void Repo::_backupWritten(const QString& fingerprint, const QString& id) {
  storage_io::TextMap& prefs = _state._backupPrefs;
  prefs.set(QStringLiteral("lastFp"), fingerprint);
  prefs.set(QStringLiteral("lastFpFile"), id);
  prefs.set(QStringLiteral("lastAt"), QString::number(Clock::nowMs()));
  prefs.remove(QStringLiteral("failAt"));
  _saveBackupPrefsMap();
}

// ---- one backup run ----

namespace {

// Tells whether the backup behind the last fingerprint can still be found. If Drive is not usable
// or its listing fails the answer is false, so the run writes a new backup and does not rely on
// one it cannot see.
QCoro::Task<bool> lastBackupStillExists(bool drive) {
  const QString file = Repo::_backupPref(QStringLiteral("lastFpFile"));
  if (file.startsWith(backup_format::kLocalPrefix)) {
    for (const DeviceBackupRecord& record : Repo::_localBackups()) {
      if (record.fileId() == file) co_return true;
    }
    co_return false;
  }
  if (!drive) co_return false;
  try {
    for (const DriveBackup& backup : co_await Repo::_liveBackups()) {
      if (backup.fileId == file) co_return true;
    }
  } catch (...) {
  }
  co_return false;
}

// The exports, in slices that give way to the event loop.
QCoro::Task<OrderedMap<QString, QByteArray>> documentsToBackUp() {
  // Sorting gives the exports a fixed order, so unchanged documents give the same fingerprint
  // whatever order qen lists them in.
  QStringList ids = qen::listDocIds();
  std::sort(ids.begin(), ids.end());
  OrderedMap<QString, QByteArray> docs;
  co_await giveWay();
  Stopwatch slice;
  for (const QString& id : ids) {
    // Documents in the demo sandbox and those sync holds back stay out of the backup, and so does
    // an export of two bytes or less.
    if (Repo::_state._demoSandboxIds.contains(id) || Repo::_syncHeld().contains(id)) continue;
    const std::optional<QByteArray> bytes = qen::docExport(id);
    if (bytes && bytes->size() > 2) docs.set(id, *bytes);
    co_await giveWayAfter(slice, Repo::kBackupSliceMs);
  }
  co_return docs;
}

}  // namespace

namespace {

// The documents of one run and their index.
struct BackupParts {
  OrderedMap<QString, QByteArray> docs;
  OrderedMap<QString, BackupEntry> index;
};

// Steps after the documents are taken: the fingerprint check, the device copy, then Drive. Throws
// what fails when no device copy holds the backup.
QCoro::Task<bool> writeBackup(QString kind, bool drive, OrderedMap<QString, QByteArray> docs) {
  // Fingerprinted on a pool thread, which hands the documents back.
  auto print = [docs = std::move(docs)]() mutable {
    // Computed in a statement of its own, because the next line moves docs away.
    QString fingerprint = Repo::_backupFingerprint(docs);
    return std::pair(std::move(fingerprint), std::move(docs));
  };
  QCoro::Task<std::pair<QString, OrderedMap<QString, QByteArray>>> printing =
      off_thread::run(std::move(print));
  std::pair<QString, OrderedMap<QString, QByteArray>> printed = co_await std::move(printing);
  const QString fingerprint = printed.first;
  docs = std::move(printed.second);
  // A manual backup is written even if nothing changed. An automatic one is skipped when the
  // fingerprint matches and the earlier backup still exists; lastAt moves forward all the same,
  // and the run counts as made.
  if (kind != kManual && fingerprint == Repo::_backupPref(QStringLiteral("lastFp"))) {
    const bool current = co_await lastBackupStillExists(drive);
    if (current) {
      Repo::_state._backupPrefs.set(QStringLiteral("lastAt"), QString::number(Clock::nowMs()));
      Repo::_saveBackupPrefsMap();
      co_await off_thread::release(std::move(docs));
      co_return true;
    }
  }
  OrderedMap<QString, BackupEntry> index;
  co_await giveWay();
  Stopwatch slice;
  for (const QString& id : docs.keys()) {
    // A document may go while the loops give way. Its bytes then stay in the backup, but it gets
    // no index entry.
    if (qen::docExists(id)) index.set(id, Repo::_entryOf(id, id));
    co_await giveWayAfter(slice, Repo::kBackupSliceMs);
  }
  const QDateTime time = localTime(Clock::nowMs());
  BackupParts parts{std::move(docs), std::move(index)};
  // The device copy and Drive's each take their own; the copies are made on a pool thread.
  BackupParts copies;
  if (drive) {
    auto copy = [parts = std::move(parts)]() mutable {
      BackupParts copied = parts;
      return std::pair(std::move(parts), std::move(copied));
    };
    QCoro::Task<std::pair<BackupParts, BackupParts>> copying = off_thread::run(std::move(copy));
    std::pair<BackupParts, BackupParts> both = co_await std::move(copying);
    parts = std::move(both.first);
    copies = std::move(both.second);
  } else {
    copies = std::move(parts);
  }
  // The device copy is made before Drive is tried, so a Drive failure still leaves a backup. It is
  // dropped again once Drive holds the same content.
  QCoro::Task<std::optional<QString>> keeping =
      Repo::_keepLocalBackup(time, std::move(copies.docs), fingerprint, std::move(copies.index), kind);
  const std::optional<QString> local = co_await std::move(keeping);
  if (drive) {
    std::optional<QString> fileId;
    std::exception_ptr driveFailure;
    try {
      QCoro::Task<QString> writing =
          Repo::_writeDriveBackup(time, std::move(parts.docs), std::move(parts.index), kind);
      fileId = co_await std::move(writing);
    } catch (...) {
      driveFailure = std::current_exception();
    }
    // Without a device copy nothing was kept, so the caller must see the failure. With one, the
    // failure is logged and passed to _driveFailed below, and the run goes on to record the device
    // copy.
    if (driveFailure && !local) std::rethrow_exception(driveFailure);
    if (fileId) {
      if (local) co_await Repo::_dropLocalBackup(*local);
      Repo::_backupWritten(fingerprint, *fileId);
      qDebug().noquote() << "backup: wrote " + kind;
      uncaught::launch(Repo::_pruneBackups());
      co_return true;
    }
    qDebug().noquote() << "backup: " + kind +
                              " kept on this device — Drive: " + Repo::_errorText(driveFailure);
    Repo::_driveFailed(driveFailure);
  }
  // Reached in a run without Drive or after Drive failed. In the second case a missing device copy
  // has been thrown above already, so this answers for the first.
  if (!local) co_return false;
  Repo::_backupWritten(fingerprint, *local);
  Repo::_backups.lastOnDevice = true;
  uncaught::launch(Repo::_pruneLocalBackups());
  co_return true;
}

}  // namespace

// Makes one backup and tells whether it was made. It answers false at once if another run is busy,
// or if there is neither Drive nor a store namespace. A failure while writing is logged and given
// to _driveFailed, not thrown. The slug is also the kind: "manual" turns off the skipping of
// unchanged documents and the failAt record.
QCoro::Task<bool> Repo::backupNow(QString slug) {
  if (_backups.busy) co_return false;
  const bool drive = _driveUsable();
  if (!drive && _storeNs().isEmpty()) co_return false;
  // Set before the first suspension: nothing is awaited between the test of busy and this line, so
  // a second call made while the documents are exported finds it set and leaves.
  _backups.busy = true;
  _backups.lastOnDevice = false;
  const QString kind = slug;
  OrderedMap<QString, QByteArray> docs = co_await documentsToBackUp();
  if (docs.isEmpty()) {
    _backups.busy = false;
    co_return false;
  }
  std::exception_ptr failure;
  bool made = false;
  try {
    QCoro::Task<bool> writing = writeBackup(kind, drive, std::move(docs));
    made = co_await std::move(writing);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    qDebug().noquote() << "backup: " + kind + " failed — " + _errorText(failure);
    // Only automatic runs leave a failAt time. The next backup that is recorded, manual or not,
    // removes it.
    if (kind != kManual) {
      _state._backupPrefs.set(QStringLiteral("failAt"), QString::number(Clock::nowMs()));
      _saveBackupPrefsMap();
    }
    _driveFailed(failure);
  }
  _backups.busy = false;
  co_return made;
}

// Moves the backups kept on this device to Drive, oldest first, as the list holds the newest at
// its front. It shares the busy flag with backupNow, so the two exclude each other. The first
// failure ends the loop: what was moved stays moved, and the rest wait on the device for a later
// call.
QCoro::Task<> Repo::_uploadLocalBackups() {
  QList<DeviceBackupRecord> records = _localBackups();
  std::reverse(records.begin(), records.end());
  if (records.isEmpty() || _backups.busy) co_return;
  _backups.busy = true;
  std::exception_ptr failure;
  try {
    for (const DeviceBackupRecord& record : records) {
      const std::optional<QByteArray> file = co_await MediaStore::get(record.key);
      const auto read = [bytes = file.value_or(QByteArray())] { return backup_format::readManifest(bytes); };
      QCoro::Task<std::optional<BackupManifest>> reading = off_thread::run(read);
      const std::optional<BackupManifest> backup = co_await std::move(reading);
      // A body that cannot be read or holds no documents can never become a Drive backup. Its
      // record is dropped, or each later call would try it again.
      if (!backup || backup->docBytes.isEmpty()) {
        co_await _dropLocalBackup(record.fileId());
        continue;
      }
      const QString fileId =
          co_await _writeDriveBackup(localTime(record.atMs), backup->docBytes, backup->index, record.slug);
      // The last fingerprint must follow the backup to Drive. Otherwise lastBackupStillExists
      // would look for a device record that is gone, and the next automatic run would write the
      // same content again.
      if (Repo::_backupPref(QStringLiteral("lastFpFile")) == record.fileId()) {
        _state._backupPrefs.set(QStringLiteral("lastFpFile"), fileId);
        _saveBackupPrefsMap();
      }
      co_await _dropLocalBackup(record.fileId());
      qDebug().noquote() << "backup: moved " + record.key + " to Drive";
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    qDebug().noquote() << "backup: device backups not moved to Drive yet — " + _errorText(failure);
    _driveFailed(failure);
  }
  _backups.busy = false;
  uncaught::launch(_pruneBackups());
}
