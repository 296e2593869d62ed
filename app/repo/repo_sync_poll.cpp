// The light poll between full passes, automatic and manual sync, and the
// sync service the repository's timers and hooks call into.
#include "base/uncaught.h"
#include "bridge/qen.h"
#include "platform/app_env_io.h"
#include "repo/repo_internal.h"
#include "repo/repo_sync_engine.h"

namespace {

// One listing drives the whole poll. Tombstones come first, so a document deleted elsewhere is
// already in _tombs when the document loop decides what to skip. A failed listing or document
// download ends the poll and reaches _pollRemote; only failures around the preference files are
// swallowed here.
QCoro::Task<> pollOnce(std::shared_ptr<DriveStorage> drive) {
  const DocsListing listing = co_await drive->listDocsMeta();

  bool changed = false;
  for (const QString& id : listing.tombs.values()) {
    // An id in _untomb still waits for its tombstone to be taken off Drive. Obeying that tombstone
    // would delete the document this device wants back.
    if (Repo::_state._untomb.contains(id)) continue;
    if (!Repo::_shareClient->infoFor(id)) {
      if (!Repo::_state._tombs.contains(id)) {
        Repo::_state._tombs.insert(id);
        changed = true;
      }
      // Tested apart from the insert above, so a document that still exists here is purged even
      // when its tombstone was already known.
      if (qen::docExists(id)) {
        // Deleted elsewhere: the Drive copies of its media are that device's to delete.
        Repo::_releaseTileFiles(id, true);
        co_await Repo::_purgeLocal(id);
        changed = true;
      }
    } else if (Repo::_state._tombs.remove(id)) {
      // A document the share client knows is not deleted by a tombstone. The id is queued instead,
      // and the next full pass removes the tombstone from Drive.
      Repo::_state._untomb.insert(id);
      Repo::_saveSyncCaches();
    }
  }
  if (changed) {
    Repo::_saveSyncCaches();
    Repo::_notify({&Repo::notices.contents});
  }

  QSet<QString> pulled;
  for (const auto& [id, entry] : listing.docs) {
    if (Repo::_state._tombs.contains(id) || Repo::_state._rebaselining.contains(id)) continue;
    const QString* seen = Repo::_state._remoteMod.find(id);
    // The stamps are compared for equality, not for age, so a file whose stamp moved backwards is
    // fetched too.
    if (seen && *seen == entry.modified) continue;
    const QByteArray bytes = co_await drive->downloadFile(entry.fileId, entry.size);
    // An empty file is a document whose content has not arrived yet.
    if (!bytes.isEmpty()) {
      qen::docLoad(id, bytes);
      co_await Repo::_writeDoc(id, Repo::_docStore());
      // The full pass compares its export with this fingerprint; without it, the document just
      // pulled would be uploaded again.
      Repo::_state._lastPushFp.set(id, Repo::_fingerprint(bytes));
    }
    // Set only after the download and the write succeeded, so a failure leaves the document due
    // for the next poll. An empty file gets its stamp too and is not fetched again until that
    // changes.
    Repo::_state._remoteMod.set(id, entry.modified);
    pulled.insert(id);
  }
  if (!pulled.isEmpty()) {
    Repo::_saveSyncCaches();
    Repo::_notify({&Repo::notices.contents});
    Repo::_notifyDocUpdates(pulled);
  }

  // The saved stamp moves only once the file parsed as an object and was merged. After a failed
  // download or unreadable content it still differs, and the next poll tries again.
  if (listing.prefs && listing.prefs->modified != Repo::_state._tilePrefsMod) {
    try {
      const QByteArray bytes = co_await drive->downloadFile(listing.prefs->fileId);
      const auto json = stored_json::parse(QString::fromUtf8(bytes));
      if (json && json->asObject()) {
        const Repo::PrefsMerge merge = Repo::_mergeTilePrefs(*json->asObject());
        Repo::_state._tilePrefsMod = listing.prefs->modified;
        if (merge.remoteBehind) {
          Repo::_state._tilePrefsDirty = true;
          Repo::_armPushTimer();
        }
        Repo::_saveTilePrefsSync();
        if (merge.localChanged) {
          Repo::_saveTileOv();
          Repo::_notify({&Repo::notices.settings});
        }
      }
    } catch (const std::exception&) {
      // A poll leaves the preference state as it was.
    }
  }
  // With no file on Drive there is nothing to wait for. Otherwise the stamps match only after a
  // merge, so a failed attempt above does not count as checked.
  if (!listing.prefs || listing.prefs->modified == Repo::_state._tilePrefsMod) Repo::_markTilePrefsChecked();

  if (listing.cardPrefs && listing.cardPrefs->modified != Repo::_state._cardPrefsMod) {
    try {
      const QByteArray bytes = co_await drive->downloadFile(listing.cardPrefs->fileId);
      const auto json = stored_json::parse(QString::fromUtf8(bytes));
      if (json && json->asObject()) {
        const Repo::PrefsMerge merge = Repo::_mergeCardPrefs(*json->asObject());
        Repo::_state._cardPrefsMod = listing.cardPrefs->modified;
        if (merge.remoteBehind) {
          Repo::_state._cardPrefsDirty = true;
          Repo::_armPushTimer();
        }
        Repo::_saveCardPrefsSync();
        if (merge.localChanged) Repo::_saveCardOv();
      }
    } catch (const std::exception&) {
    }
  }
}

}  // namespace

QCoro::Task<> Repo::_pollRemote() {
  const auto drive = _state._remote;
  // A poll that meets one of these conditions is dropped, not queued. _autoSyncBusy keeps it from
  // running beside an automatic full pass, which covers the same ground.
  if (_state._accountSwitching || !drive || !_syncSafeNow() || AppEnv::hidden() || _state._autoSyncBusy ||
      !_inkQuiet())
    co_return;
  try {
    auto polling = _drive<void>([drive] { return pollOnce(drive); });
    co_await std::move(polling);
  } catch (...) {
    _onDriveError(std::current_exception());
  }
}

QCoro::Task<> Repo::_autoSyncRun() {
  if (_state._accountSwitching || _state._autoSyncBusy || AppEnv::hidden()) co_return;
  // Without a session this run only tries to reconnect; syncing is left to a later call.
  if (!_state._remote) {
    co_await _trySilentReconnect();
    co_return;
  }
  // Set before the first wait of the pass, so that another automatic run or a poll arriving
  // meanwhile returns at once.
  _state._autoSyncBusy = true;
  bool synced = false;
  try {
    co_await autoSyncNow();
    synced = true;
  } catch (const std::exception&) {
    // The pass has logged and classified it.
  }
  if (synced) uncaught::launch(runTrashAutoPurge());
  _state._autoSyncBusy = false;
}

// Both this and manualSync let the pass's exception through to the caller and leave _autoSyncBusy
// alone; _autoSyncRun handles both around its own call.
QCoro::Task<int> Repo::autoSyncNow() { co_return co_await syncNow(); }

QCoro::Task<int> Repo::manualSync() { co_return co_await syncNow(); }

// ---- the sync service ----

bool DriveSyncEngine::hasDriveStore() { return bool(Repo::_state._remote); }

bool DriveSyncEngine::syncSafe() { return Repo::_syncSafeNow(); }

QCoro::Task<std::optional<QString>> DriveSyncEngine::accessToken() { return Repo::_sessionAccessToken(); }

void DriveSyncEngine::pushPending() { uncaught::launch(Repo::_pushRemote()); }

void DriveSyncEngine::pollRemote() { uncaught::launch(Repo::_pollRemote()); }

void DriveSyncEngine::autoSync() { uncaught::launch(Repo::_autoSyncRun()); }

QCoro::Task<> DriveSyncEngine::deleteFromDrive(const QStringList& idsRef) {
  // Copied before the first suspension: the caller's list may be gone when the loop resumes.
  const QStringList ids = idsRef;
  const auto drive = Repo::_state._remote;
  if (!drive || !Repo::_syncSafeNow()) co_return;
  for (const QString& id : ids) {
    try {
      auto deleting = Repo::_drive<void>([drive, id]() -> QCoro::Task<> {
        // The tombstone goes first. If the deletion then fails, other devices still learn that the
        // document is gone. Each id has its own try, so one failure does not stop the rest.
        co_await drive->putTombstone(id);
        co_await drive->deleteDoc(id);
      });
      co_await std::move(deleting);
    } catch (...) {
      Repo::_onDriveError(std::current_exception());
    }
  }
}

std::shared_ptr<DriveStorage> DriveSyncEngine::driveStorage() { return Repo::_state._remote; }

QCoro::Task<> DriveSyncEngine::drive(std::function<QCoro::Task<>()> operation) {
  return Repo::_drive<void>(std::move(operation));
}

void DriveSyncEngine::onDriveError(const std::exception_ptr& error) { Repo::_onDriveError(error); }

QCoro::Task<> DriveSyncEngine::onShareRebaseline(QString rootId, QStringList ids) {
  // Only the share's own documents are candidates.
  auto purging = Repo::_onShareRebaseline(rootId, ids);
  co_await std::move(purging);
}
