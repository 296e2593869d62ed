// The full sync pass: deletions in both directions, duplicate and stray
// Drive files merged in, the preference files, the pull of every changed
// document by four workers, and the push of what Drive has not received.
#include <QtCore/QDebug>

#include "base/give_way.h"
#include "base/off_thread.h"
#include "base/uncaught.h"
#include "bridge/qen.h"
#include "platform/http_io.h"
#include "repo/presence.h"
#include "repo/repo_internal.h"
#include "repo/sync_policy.h"

namespace {

using Pause = std::function<QCoro::Task<>()>;

Pause newBreather() {
  if (Repo::syncBreather) return Repo::syncBreather();
  return [] { return giveWay(); };
}

void removePending(const QSet<QString>& ids) {
  if (ids.isEmpty()) return;
  Repo::pendingRemoteIds = Repo::pendingRemoteIds - ids;
}

// Brings Drive's bytes into the core and the local store. An empty file is
// a document whose content has not arrived yet: nothing to merge. Drive
// holds the account's own stored documents, read in as the local files are.
QCoro::Task<> mergeInto(QString id, QByteArray bytes) {
  if (bytes.isEmpty()) co_return;
  qen::docLoad(id, bytes);
  co_await Repo::_writeDoc(id, Repo::_docStore());
}

// What the pull takes, split into the documents this device holds and those
// new to it; planned on a pool thread over the listing, which it hands back.
struct PullPlan {
  sync_policy::PullWaves waves;
  QSet<QString> updated;
  QSet<QString> missing;
  OrderedMap<QString, DriveDocEntry> remote;
};

PullPlan planPull(OrderedMap<QString, DriveDocEntry> remote, const QStringList& localIdList,
                  const OrderedMap<QString, QString>& remoteMod, const QSet<QString>& rebaselining) {
  const QSet<QString> localIds(localIdList.begin(), localIdList.end());
  OrderedMap<QString, sync_policy::RemoteDoc> remoteDocs;
  for (const auto& [id, entry] : remote)
    remoteDocs.set(id, sync_policy::RemoteDoc{entry.kind, entry.modified});
  PullPlan plan;
  plan.waves = sync_policy::planPullWaves(remoteDocs, localIds, remoteMod, rebaselining);
  for (const QString& id : plan.waves.first + plan.waves.second)
    (localIds.contains(id) ? plan.updated : plan.missing).insert(id);
  plan.remote = std::move(remote);
  return plan;
}

// State of one pass.
struct Pass {
  std::shared_ptr<DriveStorage> drive;
  OrderedMap<QString, DriveDocEntry> remote;
  QSet<QString> missing;
  QSet<QString> updated;
  int done = 0;
  int total = 0;
  qint64 lastTick = 0;
  bool ticked = false;
  std::exception_ptr pullError;
  Pause breathe;
};

QCoro::Task<> pullOne(std::shared_ptr<Pass> pass, QString id) {
  try {
    const DriveDocEntry entry = *pass->remote.find(id);
    const QByteArray bytes = co_await pass->drive->downloadFile(entry.fileId, entry.size);
    co_await pass->breathe();
    co_await mergeInto(id, bytes);
    Repo::_state._remoteMod.set(id, entry.modified);
    if (!bytes.isEmpty()) Repo::_state._lastPushFp.set(id, Repo::_fingerprint(bytes));
    if (!entry.kind) {
      if (const auto kind = qen::docKind(id)) {
        uncaught::launch(
            [](std::shared_ptr<DriveStorage> drive, QString fileId, QString kind) -> QCoro::Task<> {
              try {
                co_await drive->setDocKindMeta(fileId, kind);
              } catch (const std::exception&) {
                // The next pull tries again.
              }
            }(pass->drive, entry.fileId, *kind));
      }
    }
  } catch (...) {
    if (!pass->pullError) pass->pullError = std::current_exception();
  }
  ++pass->done;
  if (Repo::pendingRemoteIds.contains(id)) removePending({id});
  const ProgressCount progress{pass->done, pass->total};
  if (Repo::syncProgress.value() != progress) Repo::syncProgress.set(progress);
  const qint64 now = Clock::monotonicMs();
  if (pass->done == pass->total || !pass->ticked || now - pass->lastTick > Repo::kPullBumpSpacingMs) {
    pass->ticked = true;
    pass->lastTick = now;
    Repo::_notify({&Repo::notices.contents});
  }
}

QCoro::Task<> worker(std::shared_ptr<Pass> pass, std::shared_ptr<QStringList> wave,
                     std::shared_ptr<qsizetype> cursor) {
  while (*cursor < wave->size()) {
    const QString id = wave->at((*cursor)++);
    co_await pullOne(pass, id);
  }
}

QCoro::Task<> runWave(std::shared_ptr<Pass> pass, QStringList ids) {
  auto wave = std::make_shared<QStringList>(std::move(ids));
  auto cursor = std::make_shared<qsizetype>(0);
  QList<SharedTask<>> workers;
  for (int i = 0; i < Repo::kPullWorkers; ++i) workers.append(SharedTask<>(worker(pass, wave, cursor)));
  for (const SharedTask<>& running : workers) co_await running;
}

// A push failure that is about the connection, the session or the whole
// Drive, not about one document: the pass stops there.
bool stopsThePush(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const HttpReplyTooLarge&) {
    return false;
  } catch (const HttpTransportError&) {
    return true;
  } catch (const DriveError& drive) {
    const QString text = QString::fromUtf8(drive.what());
    for (const QString& status : {QStringLiteral("Drive 401"), QStringLiteral("Drive 403"),
                                  QStringLiteral("Drive 429"), QStringLiteral("Drive 5")})
      if (text.startsWith(status)) return true;
    return false;
  } catch (...) {
    return false;
  }
}

// A pass whose session ended while it waited for the pool (a sign-out, a
// reset) stops there and changes nothing more.
void throwIfSessionEnded(const std::shared_ptr<DriveStorage>& drive) {
  if (Repo::_state._remote != drive)
    throw DriveError(QStringLiteral("the Drive session ended during the pass"));
}

QCoro::Task<> ignoring(QCoro::Task<> task) {
  try {
    co_await std::move(task);
  } catch (const std::exception&) {
  }
}

}  // namespace

QCoro::Task<int> Repo::syncNow() {
  if (!_state._remote) co_return 0;
  if (!_syncSafeNow()) {
    if (!_state._sessionEmail) {
      co_await _confirmIdentity();
    } else {
      co_await _bindSessionAccount(*_state._sessionEmail);
    }
    if (!_syncSafeNow()) co_return 0;
  }
  uncaught::launch(Presence::ping(storage_io::loadDriveAccount()));
  _syncEngine->shareTick();
  const auto drive = _state._remote;
  try {
    auto pass = _drive<int>([drive] { return _syncDrive(drive); });
    const int count = co_await std::move(pass);
    if (_state._remote != drive) co_return count;
    _setNetworkDown(false);
    _state._syncedNs = _storeNs();
    _offerOrganize();
    uncaught::launch(_drainPendingMedia());
    uncaught::launch([]() -> QCoro::Task<> {
      co_await _maybePurgeDriveTrash();
      co_await _maybeOrganize();
    }());
    if (_state._afterSyncPass) _state._afterSyncPass();
    co_return count;
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    if (_state._remote != drive) std::rethrow_exception(error);
    const QString text = _errorText(error);
    qDebug().noquote() << "drive sync failed: " + text;
    if (http_io::isNetworkError(text)) _setNetworkDown(true);
    _onDriveError(error);
    if (text.contains(QStringLiteral("storageQuotaExceeded")) && _state._afterSyncPass)
      _state._afterSyncPass();
    // The media pass runs after a failed pass too.
    uncaught::launch(_drainPendingMedia());
    std::rethrow_exception(error);
  }
}

QCoro::Task<int> Repo::_syncDrive(std::shared_ptr<DriveStorage> drive) {
  auto pass = std::make_shared<Pass>();
  pass->drive = drive;
  syncProgress.set(ProgressCount{0, 0});
  try {
    DocsListing listing = co_await drive->listDocsMeta();
    _setNetworkDown(false);
    pass->remote = std::move(listing.docs);

    // Tombstones this device no longer wants on Drive.
    QSet<QString> cleared;
    for (const QString& id : _state._untomb.values()) {
      try {
        co_await drive->removeTombstone(id);
        _state._untomb.remove(id);
        cleared.insert(id);
      } catch (const std::exception&) {
        // Tried again by the next pass.
      }
    }

    // The listing ended its turn; the plans take their own.
    co_await giveWay();
    const sync_policy::TombPlan plan = sync_policy::planTombReconcile(
        cleared, [](const QString& id) { return qen::docExists(id); },
        [](const QString& id) { return bool(_shareClient->infoFor(id)); },
        [&pass](const QString& id) { return pass->remote.contains(id); }, listing.tombs, _state._tombs,
        _state._untomb);
    for (const QString& id : plan.untomb.values()) {
      if (_state._untomb.contains(id)) continue;
      _state._untomb.insert(id);
      try {
        co_await drive->removeTombstone(id);
        _state._untomb.remove(id);
      } catch (const std::exception&) {
      }
    }
    _state._tombs = plan.tombs;
    bool purged = false;
    for (const QString& id : plan.localPurge.values()) {
      if (!qen::docExists(id)) continue;
      _releaseTileFiles(id, true);
      co_await _purgeLocal(id);
      purged = true;
    }
    for (const QString& id : plan.remoteDelete.values()) {
      pass->remote.remove(id);
      co_await ignoring(drive->deleteDoc(id));
    }
    for (const QString& id : plan.tombWrite.values()) co_await ignoring(drive->putTombstone(id));
    if (purged) _notify({&notices.contents});

    // Further files of one document: merged in now, deleted after the push.
    OrderedMap<QString, QStringList> merged;
    for (const auto& [id, dropped] : listing.dupes) {
      if (_state._tombs.contains(id)) {
        for (const QString& fileId : dropped) co_await ignoring(drive->deleteFilePermanently(fileId));
        continue;
      }
      try {
        for (const QString& fileId : dropped) {
          const QByteArray bytes = co_await drive->downloadFile(fileId);
          if (!bytes.isEmpty()) qen::docLoad(id, bytes);
        }
        co_await _writeDoc(id, _docStore());
        _state._remoteDirty.insert(id);
        merged.set(id, dropped);
      } catch (const std::exception&) {
        // Abandoned for this pass; what was imported stays.
      }
    }

    for (const auto& [id, files] : listing.strays) {
      if (_state._tombs.contains(id)) continue;
      for (const DriveFileStamp& file : files) {
        if (_state._strayMod.contains(file.fileId) && _state._strayMod.value(file.fileId) == file.modified)
          continue;
        try {
          co_await mergeInto(id, co_await drive->downloadFile(file.fileId));
          _state._remoteDirty.insert(id);
          _state._strayMod.insert(file.fileId, file.modified);
        } catch (const std::exception&) {
          // Skipped for this pass.
        }
      }
    }

    co_await ignoring(_syncTilePrefs(drive, listing.prefs));
    co_await ignoring(_syncCardPrefs(drive, listing.cardPrefs));

    // The pull: folders and documents of unknown kind first.
    co_await giveWay();
    auto pullPlan = [remote = std::move(pass->remote), localIds = qen::listDocIds(),
                     remoteMod = _state._remoteMod, rebaselining = _state._rebaselining]() mutable {
      return planPull(std::move(remote), localIds, remoteMod, rebaselining);
    };
    QCoro::Task<PullPlan> planning = off_thread::run(std::move(pullPlan));
    PullPlan pull = co_await std::move(planning);
    throwIfSessionEnded(drive);
    pass->remote = std::move(pull.remote);
    pass->updated = std::move(pull.updated);
    pass->missing = std::move(pull.missing);
    const sync_policy::PullWaves& waves = pull.waves;
    pendingRemoteIds = pendingRemoteIds | pass->missing;
    pass->total = int(waves.first.size() + waves.second.size());
    syncProgress.set(ProgressCount{0, pass->total});
    if (!pendingRemoteIds.isEmpty()) _notify({&notices.contents});
    pass->breathe = newBreather();
    co_await runWave(pass, waves.first);
    co_await runWave(pass, waves.second);
    removePending(pass->missing);

    // The push: what Drive lacks or what changed since the last upload.
    co_await giveWay();
    QStringList candidates;
    for (const QString& id : qen::listDocIds())
      if (!_state._demoSandboxIds.contains(id) && !_state._tombs.contains(id) && !isSyncHeld(id))
        candidates.append(id);
    QStringList pushed;
    std::exception_ptr pushError;
    int count = 0;
    for (const QString& id : candidates) {
      ++count;
      if (count % 3 == 0 || (uiBusy && uiBusy())) co_await pass->breathe();
      const auto bytes = qen::docExport(id);
      if (!bytes) continue;
      const QString stamp = qen::docChangeStamp(id);
      const QString fingerprint = _fingerprint(*bytes);
      const QString* last = _state._lastPushFp.find(id);
      // Taken off the dirty set as exported: an edit made from here on marks
      // it again, for the push that edit arms.
      const bool wasDirty = _state._remoteDirty.remove(id);
      if (pass->remote.contains(id) && last && *last == fingerprint && !wasDirty) continue;
      try {
        co_await drive->putDoc(id, *bytes, qen::docKind(id));
      } catch (...) {
        _state._remoteDirty.insert(id);
        if (stopsThePush(std::current_exception())) throw;
        qDebug().noquote() << QStringLiteral("drive push of %1 failed: ").arg(id) +
                                  _errorText(std::current_exception());
        if (!pushError) pushError = std::current_exception();
        continue;
      }
      if (driveFull.value()) driveFull.set(false);
      _state._lastPushFp.set(id, fingerprint);
      pushed.append(id);
      try {
        const auto store = _docStore();
        co_await store->putDoc(id, *bytes);
        // The file holds the document as exported: unless it changed since, the core may drop its state.
        if (const auto path = store->plainDocPath(id)) qen::docKeepStored(id, *path, stamp);
      } catch (...) {
        // Drive has it; the local file is written again by the next save.
        qDebug().noquote() << QStringLiteral("local store write of %1 failed: ").arg(id) +
                                  _errorText(std::current_exception());
        if (!pushError) pushError = std::current_exception();
      }
    }
    for (const QString& id : _state._remoteDirty.values())
      if (_state._tombs.contains(id) || !qen::docExists(id)) _state._remoteDirty.remove(id);
    heldForSync.set({});

    for (const auto& [id, dropped] : merged) {
      if (!pushed.contains(id)) continue;
      for (const QString& fileId : dropped) co_await ignoring(drive->deleteFilePermanently(fileId));
      qDebug().noquote() << QStringLiteral("drive dedupe: doc %1 — merged + deleted %2 extra copy(ies)")
                                .arg(id)
                                .arg(dropped.size());
    }

    if (!pushed.isEmpty()) {
      try {
        DocsListing after = co_await drive->listDocsMeta();
        for (const QString& id : pushed)
          if (const DriveDocEntry* entry = after.docs.find(id)) _state._remoteMod.set(id, entry->modified);
        co_await off_thread::release(std::move(after));
      } catch (const std::exception&) {
        // The next pass learns them.
      }
    }
    // The listings of every document, and what was planned from them, are freed on a pool thread.
    const int candidateCount = int(candidates.size());
    co_await off_thread::release(
        std::make_tuple(std::move(listing), std::move(pass->remote), std::move(pull), std::move(candidates)));
    throwIfSessionEnded(drive);

    _saveSyncCaches();
    _notifyDocUpdates(pass->updated);
    _notify({&notices.contents});
    if (pass->pullError) std::rethrow_exception(pass->pullError);
    if (pushError) std::rethrow_exception(pushError);
    removePending(pass->missing);
    syncProgress.set(std::nullopt);
    co_return candidateCount;
  } catch (...) {
    removePending(pass->missing);
    syncProgress.set(std::nullopt);
    throw;
  }
}
