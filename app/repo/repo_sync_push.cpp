// The push path: documents edited since their last upload reach Drive a few
// seconds after the edit, with the preference files when they changed; and
// the hold that keeps chosen documents away from Drive.
#include "base/off_thread.h"
#include "bridge/qen.h"
#include "repo/repo_internal.h"

QCoro::Task<> Repo::_pushRemote() {
  const auto drive = _state._remote;
  if (!drive) co_return;
  if (_state._remoteDirty.isEmpty() && !_state._tilePrefsDirty && !_state._cardPrefsDirty) co_return;
  if (!_syncSafeNow()) co_return;
  // In edit order; edits made from here on go into the emptied set and the
  // next push.
  const QStringList taken = _state._remoteDirty.values();
  _state._remoteDirty.clear();
  _bumpHealth();
  try {
    auto pushing = _drive<void>([drive, taken]() -> QCoro::Task<> {
      for (const QString& id : taken) {
        if (_state._tombs.contains(id)) continue;
        const auto bytes = qen::docExport(id);
        if (!bytes) continue;
        co_await drive->putDoc(id, *bytes, qen::docKind(id));
        _state._lastPushFp.set(id, _fingerprint(*bytes));
        driveFull.set(false);
      }
      if (_state._tilePrefsDirty || _state._cardPrefsDirty) {
        DocsListing listing = co_await drive->listDocsMeta();
        if (_state._tilePrefsDirty) co_await _syncTilePrefs(drive, listing.prefs);
        if (_state._cardPrefsDirty) co_await _syncCardPrefs(drive, listing.cardPrefs);
        co_await off_thread::release(std::move(listing));
      }
      try {
        DocsListing listing = co_await drive->listDocsMeta();
        for (const QString& id : taken)
          if (const DriveDocEntry* entry = listing.docs.find(id)) _state._remoteMod.set(id, entry->modified);
        // The listing of every document is freed on a pool thread.
        co_await off_thread::release(std::move(listing));
      } catch (const std::exception&) {
        // The next pass learns the stamps.
      }
      _saveSyncCaches();
    });
    co_await std::move(pushing);
  } catch (...) {
    for (const QString& id : taken) _state._remoteDirty.insert(id);
    _bumpHealth();
    _onDriveError(std::current_exception());
  }
}

void Repo::holdDocSync(const QString& id) {
  if (isSyncHeld(id)) return;
  _syncHeld();
  _state._syncHeldCache->second.insert(id);
  _saveSyncHeld();
}
