// The automatic backup schedule, retention of automatic backups and the
// cleanup of blobs that no backup names any longer.
#include <QtCore/QDebug>

#include "backup/backup_policy.h"
#include "backup/backup_state.h"
#include "backup/backups.h"
#include "base/clock.h"
#include "base/off_thread.h"
#include "platform/kv_io.h"

using Repo::onDrive;

namespace {

// Stored under this name, once per store namespace, is a JSON object that maps each backup's file
// id to the array of checksum keys its manifest names, so that a cleanup need not download every
// manifest again.
const QString kBackupKeys = QStringLiteral("qen:backupKeys");

// Changes the preference map in memory first and then saves the map, so the saved copy already
// holds the new value.
void setPref(const QString& key, const QString& value) {
  Repo::_state._backupPrefs.set(key, value);
  Repo::_saveBackupPrefsMap();
}

// Compares calendar dates in local time, not a span of 24 hours: 23:50 and 00:10 twenty minutes
// later are different days.
bool sameLocalDay(qint64 a, qint64 b) {
  return QDateTime::fromMSecsSinceEpoch(a).date() == QDateTime::fromMSecsSinceEpoch(b).date();
}

// The newest live backup's time; none when there is none or it cannot be known.
QCoro::Task<std::optional<qint64>> newestBackupMs() {
  // A failed listing is swallowed and gives the same answer as an empty one, so callers go on to
  // make a backup rather than skip it.
  try {
    const QList<DriveBackup> live = co_await Repo::_liveBackups();
    if (!live.isEmpty()) co_return live.front().createdMs;
  } catch (...) {
  }
  co_return std::nullopt;
}

// The callable and the task are named locals, so they stay in the coroutine frame while the
// deletion is suspended. Failures reach the caller, which decides whether one undeleted file
// matters.
QCoro::Task<> deleteFile(QString fileId) {
  const QString id = fileId;
  std::function<QCoro::Task<>(DriveStorage&)> remove = [id](DriveStorage& drive) {
    return drive.deleteFilePermanently(id);
  };
  auto removing = Repo::_driveDo(remove);
  co_await std::move(removing);
}

// Whether the regular schedule wants a backup now; may record a backup found current.
QCoro::Task<bool> regularBackupDue(qint64 now) {
  const BackupSettings settings = Repo::backupSettings();
  if (settings.mode == u"off") co_return false;
  const bool daily = settings.mode == u"time";
  const qint64 spacing = qint64(settings.freqH) * 3'600'000;
  if (daily) {
    // A lastAt of 0 means no backup is recorded. Otherwise a backup at any time today blocks
    // another one, even if it ran before the set hour.
    if (settings.lastAt != 0 && sameLocalDay(settings.lastAt, now)) co_return false;
    if (QDateTime::fromMSecsSinceEpoch(now).time().hour() < settings.hour) co_return false;
  } else if (now - settings.lastAt < spacing) {
    co_return false;
  }
  // The local record says a backup is due, so the drive is asked only now, which spares a listing
  // on most of the early exits above.
  const std::optional<qint64> newest = co_await newestBackupMs();
  if (newest) {
    // In daily mode a backup counts only if made today at or after the set hour: with hour 3, one
    // from 04:00 today is current and one from 01:00 is not. In the other mode its age must be
    // below the spacing, so freqH 6 gives 21,600,000 ms.
    const bool current = daily ? sameLocalDay(*newest, now) &&
                                     QDateTime::fromMSecsSinceEpoch(*newest).time().hour() >= settings.hour
                               : now - *newest < spacing;
    if (current) {
      // Recording the time found lets the next check stop at the lastAt tests without listing the
      // drive.
      setPref(QStringLiteral("lastAt"), QString::number(*newest));
      co_return false;
    }
  }
  co_return true;
}

}  // namespace

// Runs the cheap checks first, then uploads local backups, and only then decides between the
// regular schedule and the single backup for a new build tag.
QCoro::Task<> Repo::_maybeAutoBackup() {
  if (!_driveUsable() || _backups.busy) co_return;
  const qint64 now = Clock::nowMs();
  if (_backups.autoCheckedAt >= 1 && now - _backups.autoCheckedAt < kAutoBackupSpacingMs) co_return;
  // Set before the first suspension, so a second call arriving while this one waits is turned away
  // by the spacing test.
  _backups.autoCheckedAt = now;
  co_await _uploadLocalBackups();
  // The wait after a failure holds back only new backups; the local ones were already offered for
  // upload above. A missing failAt converts to 0 and so does not block.
  if (now - _backupPref(QStringLiteral("failAt")).toLongLong() < kAutoBackupFailWaitMs) co_return;
  const QString lastTag = _backupPref(QStringLiteral("lastTag"));
  if (lastTag == _buildTag()) {
    if (co_await regularBackupDue(now)) co_await backupNow(QStringLiteral("auto"));
    co_return;
  }
  // A build not seen before for this account backs up once, whatever the mode.
  if (!lastTag.isEmpty()) {
    // With an earlier tag on record, a backup already made today stands in for the update backup,
    // and only the tag is stored. Without any earlier tag this shortcut is not taken.
    const std::optional<qint64> newest = co_await newestBackupMs();
    if (newest && sameLocalDay(*newest, now)) {
      setPref(QStringLiteral("lastTag"), _buildTag());
      co_return;
    }
  }
  const bool made =
      co_await backupNow(lastTag.isEmpty() ? QStringLiteral("first") : QStringLiteral("update"));
  // The tag is stored only after success, so a failed attempt leaves the build counted as new and
  // a later check tries again.
  if (made) setPref(QStringLiteral("lastTag"), _buildTag());
}

// A retCount below 1 turns pruning off, but the blob cleanup still runs. It comes last because
// deleting backups can leave blobs that no manifest names. Errors in listing or in a single
// deletion are swallowed so that the cleanup is reached.
QCoro::Task<> Repo::_pruneBackups() {
  const int keep = backupSettings().retCount;
  if (keep >= 1) {
    try {
      QList<std::pair<QString, QString>> listed;
      for (const DriveBackup& backup : co_await _liveBackups()) listed.append({backup.fileId, backup.name});
      for (const QString& id : sync_policy::backupsToPrune(listed, keep)) {
        try {
          co_await deleteFile(id);
        } catch (...) {
        }
      }
    } catch (...) {
    }
  }
  co_await _collectBackupFiles();
}

QCoro::Task<> Repo::_pruneLocalBackups() {
  const int keep = backupSettings().retCount;
  if (keep < 1) co_return;
  QStringList automatic;
  for (const DeviceBackupRecord& record : _localBackups()) {
    if (record.slug != u"manual") automatic.append(record.fileId());
  }
  // The first keep automatic records, in the order _localBackups gives them, stay. With keep 3 and
  // five records the fourth and fifth are dropped; with three or fewer, mid returns an empty list.
  // Manual backups are neither counted nor dropped.
  for (const QString& id : automatic.mid(keep)) co_await _dropLocalBackup(id);
}

// ---- the keys live backups name ----

QString Repo::_backupKeysKey() { return storage_io::_nsKey(kBackupKeys, _storeNs()); }

namespace {

// The stored keys of the live backups, by manifest; none when the text is not of that form.
QHash<QString, QStringList> keysCacheOf(const QString& stored) {
  const std::optional<stored_json::Value> parsed = stored_json::parse(stored);
  if (!parsed || !parsed->asObject()) return {};
  QHash<QString, QStringList> cache;
  for (const auto& [fileId, keys] : *parsed->asObject()) {
    // One malformed entry discards the whole cache instead of giving a partial key list, which
    // could make a blob in use look unused. Entries lost this way are read again from the
    // manifests by _keysOfBackups.
    if (!keys.asArray()) return {};
    QStringList list;
    for (const stored_json::Value& key : *keys.asArray()) {
      if (!key.asString()) return {};
      list.append(*key.asString());
    }
    cache.insert(fileId, list);
  }
  return cache;
}

}  // namespace

QHash<QString, QStringList> Repo::_backupKeysCache() {
  const std::optional<QString> stored = KV::get(_backupKeysKey());
  return stored ? keysCacheOf(*stored) : QHash<QString, QStringList>();
}

namespace {

QString keysCacheText(const QHash<QString, QStringList>& cache) {
  // QHash has no fixed iteration order, so the ids are sorted to give the same text for the same
  // content.
  QStringList ids = cache.keys();
  std::sort(ids.begin(), ids.end());
  stored_json::Writer out;
  out.beginObject();
  for (const QString& id : ids) {
    out.key(id).beginArray();
    for (const QString& key : cache.value(id)) out.string(key);
    out.endArray();
  }
  out.endObject();
  return out.text();
}

QString storedKeysCache() { return KV::get(Repo::_backupKeysKey()).value_or(QString()); }

// The checksum keys a manifest names.
QStringList keysOfManifest(const QByteArray& json) {
  const std::optional<BackupManifest> manifest = backup_format::readManifest(json);
  // Throwing keeps an unreadable manifest from passing as one that names no keys; _keysOfBackups
  // turns the exception into an empty result.
  if (!manifest) throw DriveError(QStringLiteral("backup manifest is not a JSON object"));
  QStringList keys;
  for (const auto& [id, key] : manifest->docKeys) keys.append(key);
  for (const auto& [id, key] : manifest->media) keys.append(key);
  return keys;
}

}  // namespace

// Thousands of keys: the cache is read, changed and written on a pool thread.
QCoro::Task<> Repo::_saveBackupKeys(QString fileId, QStringList keys) {
  // The stored text is read here, on the calling thread, and moved into the closure, so the pool
  // thread does only parsing and writing of text and does not touch KV.
  auto add = [stored = storedKeysCache(), fileId, keys = std::move(keys)] {
    QHash<QString, QStringList> cache = keysCacheOf(stored);
    cache.insert(fileId, keys);
    return keysCacheText(cache);
  };
  QCoro::Task<QString> adding = off_thread::run(std::move(add));
  KV::set(_backupKeysKey(), co_await std::move(adding));
}

// Completes the cache by downloading the manifests of live backups it lacks. Backups whose name
// info has no files flag are passed over and add no keys. Entries for backups no longer live
// remain; _backupKeysInUse removes them.
QCoro::Task<std::optional<Repo::BackupKeysRead>> Repo::_keysOfBackups(QList<DriveBackup> live) {
  auto read = [stored = storedKeysCache()] { return keysCacheOf(stored); };
  QCoro::Task<QHash<QString, QStringList>> reading = off_thread::run(std::move(read));
  BackupKeysRead found;
  found.keys = co_await std::move(reading);
  for (const DriveBackup& backup : live) {
    if (found.keys.contains(backup.fileId) || !sync_policy::backupNameInfo(backup.name).files) continue;
    const QString id = backup.fileId;
    const qint64 size = backup.size;
    std::function<QCoro::Task<QByteArray>(DriveStorage&)> download = [id, size](DriveStorage& drive) {
      return drive.downloadFile(id, size);
    };
    try {
      const QByteArray json = co_await onDrive(download);
      found.keys.insert(id, keysOfManifest(json));
      found.added = true;
    } catch (...) {
      // A single failed manifest voids the whole result, since a set lacking its keys would let
      // the cleanup delete blobs that backup needs.
      co_return std::nullopt;
    }
  }
  co_return found;
}

// Replaces the stored cache outright, whereas _saveBackupKeys merges one entry into it.
QCoro::Task<> Repo::_writeBackupKeys(QHash<QString, QStringList> cache) {
  auto writing = [cache = std::move(cache)] { return keysCacheText(cache); };
  QCoro::Task<QString> text = off_thread::run(std::move(writing));
  KV::set(_backupKeysKey(), co_await std::move(text));
}

// Returns nothing when some manifest could not be read, which callers must keep apart from an
// empty set: the empty set means no key is in use. A failed listing of live backups is thrown
// instead.
QCoro::Task<std::optional<QSet<QString>>> Repo::_backupKeysInUse() {
  const QList<DriveBackup> live = co_await _liveBackups();
  auto reading = _keysOfBackups(live);
  std::optional<BackupKeysRead> read = co_await std::move(reading);
  if (!read) co_return std::nullopt;
  QHash<QString, QStringList> cache = std::move(read->keys);
  bool changed = read->added;
  QSet<QString> liveIds;
  for (const DriveBackup& backup : live) liveIds.insert(backup.fileId);
  // The keys of the live backups gathered, the cache of those only written, on a pool thread.
  auto gather = [cache = std::move(cache), liveIds, changed]() mutable {
    std::pair<QSet<QString>, std::optional<QString>> found;
    // keys() returns a separate list, so removing entries from the hash does not disturb this
    // loop.
    for (const QString& id : cache.keys()) {
      if (!liveIds.contains(id)) {
        cache.remove(id);
        changed = true;
      }
    }
    for (const QStringList& keys : std::as_const(cache))
      for (const QString& key : keys) found.first.insert(key);
    // The text is built only if a manifest was added or a dead entry removed, so an unchanged
    // cache costs no write.
    if (changed) found.second = keysCacheText(cache);
    return found;
  };
  QCoro::Task<std::pair<QSet<QString>, std::optional<QString>>> gathering =
      off_thread::run(std::move(gather));
  const std::pair<QSet<QString>, std::optional<QString>> found = co_await std::move(gathering);
  if (found.second) KV::set(_backupKeysKey(), *found.second);
  co_return found.first;
}

QCoro::Task<> Repo::_collectBackupFiles() {
  // Only one cleanup runs at a time. A call made meanwhile leaves a request for another pass and
  // returns without waiting for it.
  if (_backups.collecting) {
    _backups.collectAgain = true;
    co_return;
  }
  _backups.collecting = true;
  bool again = true;
  std::exception_ptr failure;
  try {
    while (again) {
      // Cleared at the start of the pass, so a request arriving at any later suspension is still
      // seen at the end of the loop.
      _backups.collectAgain = false;
      std::function<QCoro::Task<BackupFilesListing>(DriveStorage&)> list = [](DriveStorage& drive) {
        return drive.listBackupFiles();
      };
      BackupFilesListing listing = co_await onDrive(list);
      for (const QString& dupe : listing.dupes) co_await deleteFile(dupe);
      if (listing.files.isEmpty()) break;
      const qint64 cutoff = Clock::nowMs() - kBlobCleanupAgeMs;
      // The keys are read after the blobs are listed, so a backup that appears between the two
      // steps still protects the blobs it names.
      std::optional<QSet<QString>> inUse = co_await _backupKeysInUse();
      if (!inUse) break;
      // Thousands of blobs: chosen, and their listing freed, on a pool thread.
      auto choose = [files = std::move(listing.files), inUse = *inUse, cutoff] {
        OrderedMap<QString, std::optional<qint64>> created;
        for (const auto& [key, blob] : files) created.set(key, blob.createdMs);
        QList<std::pair<QString, QString>> chosen;  // key and file id
        for (const QString& key : sync_policy::backupFilesToDelete(created, inUse, cutoff))
          chosen.append({key, files.find(key)->id});
        return chosen;
      };
      QCoro::Task<QList<std::pair<QString, QString>>> choosing = off_thread::run(std::move(choose));
      const QList<std::pair<QString, QString>> candidates = co_await std::move(choosing);
      for (qsizetype i = 0; i < candidates.size(); ++i) {
        // Deleting many blobs takes time, during which new backups may name some of them, so the
        // keys are read again at intervals. The first candidate relies on the set just read. If a
        // reread fails, the remaining candidates are left alone.
        if (i != 0 && i % kKeysRereadEvery == 0) {
          inUse = co_await _backupKeysInUse();
          if (!inUse) break;
        }
        if (inUse->contains(candidates[i].first)) continue;
        // A blob that cannot be deleted is skipped and does not stop the rest; it can be chosen
        // again in a later pass.
        try {
          co_await deleteFile(candidates[i].second);
        } catch (...) {
        }
      }
      if (!candidates.isEmpty())
        qDebug().noquote() << "backup files: " + QString::number(candidates.size()) +
                                  " no backup uses removed";
      again = _backups.collectAgain;
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    qDebug().noquote() << "backup files: cleanup failed — " + _errorText(failure);
    _driveFailed(failure);
  }
  // Reached after success and failure alike, because the exception was caught and kept above; a
  // flag left set would turn away every later cleanup.
  _backups.collecting = false;
}
