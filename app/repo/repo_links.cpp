// What the repository asks of the Drive sync engine and of live sharing:
// the share role of a document, the sync-hold set, the authored map, the
// push and poll timers, and the bridge handed to the share client.
#include "base/stored_json.h"
#include "bridge/qen.h"
#include "platform/kv_io.h"
#include "repo/repo_internal.h"

namespace {

// Answers sharing and sync questions from _shareClient and _syncEngine, and keeps small id sets
// and maps in step with the key-value store. Sync holds and authored times are read on first use,
// served from _state and written back after a change. Shells announced through
// _notePreparingShells count as preparing until _shellResolved or their own timer ends the wait.
// The push and poll timers call into _syncEngine, and the callbacks built in _shareBridge lead
// back into these functions, the engine and the qen calls.
const QString kSyncHoldPrefix = QStringLiteral("qen:syncHold:");
// Used as it stands, without the store namespace that the sync-hold key gets.
const QString kShareAuthored = QStringLiteral("qen:shareAuthored");

// A missing key, unreadable text and a value that is not an array all come back as an empty set,
// so callers cannot tell them from a stored empty list.
OrderedSet<QString> readIdList(const QString& key) {
  OrderedSet<QString> ids;
  const auto text = KV::get(key);
  const auto json = text ? stored_json::parse(*text) : std::nullopt;
  const stored_json::Array* items = json ? json->asArray() : nullptr;
  if (!items) return ids;
  for (const auto& item : *items) {
    const QString* id = item.asString();
    // A list that is not all ids was not written by this program.
    if (!id) return {};
    ids.insert(*id);
  }
  return ids;
}

QHash<QString, qint64> readAuthored() {
  QHash<QString, qint64> map;
  const auto text = KV::get(kShareAuthored);
  const auto json = text ? stored_json::parse(*text) : std::nullopt;
  const stored_json::Object* members = json ? json->asObject() : nullptr;
  if (!members) return map;
  for (const auto& [id, value] : *members) {
    // JSON numbers arrive as doubles; whole milliseconds survive the cast exactly up to 2^53. A
    // member that is not a number is skipped and the rest are kept, unlike readIdList, which gives
    // up the whole list.
    if (const double* ms = value.asNumber()) map.insert(id, qint64(*ms));
  }
  return map;
}

}  // namespace

bool Repo::driveConnected() { return _syncEngine->hasDriveStore(); }

bool Repo::_syncSafe() { return _syncEngine->syncSafe(); }

QCoro::Task<std::optional<QString>> Repo::googleAccessToken() {
  // The local copy keeps the call on one engine across the co_await, even if _syncEngine is
  // reassigned meanwhile.
  const auto engine = _syncEngine;
  co_return co_await engine->accessToken();
}

bool Repo::isViewOnly(const QString& id) {
  const auto share = _shareClient->infoFor(id);
  // A document outside any share has no info and so is not view-only.
  return share && share->myRole == ShareRole::viewer;
}

bool Repo::isShareRoot(const QString& id) {
  const auto share = _shareClient->infoFor(id);
  // infoFor also answers for documents inside a share, where docId names the root. With root A
  // holding B, A passes here and B passes isInSharedShare; an unshared document passes neither.
  return share && share->docId == id;
}

bool Repo::isInSharedShare(const QString& id) {
  const auto share = _shareClient->infoFor(id);
  return share && share->docId != id;
}

std::optional<QString> Repo::shareRootOf(const QString& id) {
  const auto share = _shareClient->infoFor(id);
  if (!share) return std::nullopt;
  return share->docId;
}

// The cache remembers the full key it was read under, so a change of store namespace makes the
// next call read the other store's set. That replaces the cached pair, so a reference returned
// earlier must not be kept across such a change.
const OrderedSet<QString>& Repo::_syncHeld() {
  const QString key = kSyncHoldPrefix + _storeNs();
  if (!_state._syncHeldCache || _state._syncHeldCache->first != key)
    _state._syncHeldCache.emplace(key, readIdList(key));
  return _state._syncHeldCache->second;
}

void Repo::_saveSyncHeld() {
  const auto& held = _syncHeld();
  if (held.isEmpty()) {
    // An empty set is stored as no key at all, which readIdList reads back as empty.
    KV::remove(_state._syncHeldCache->first);
    return;
  }
  stored_json::Writer writer;
  writer.beginArray();
  for (const QString& id : held.values()) writer.string(id);
  writer.endArray();
  KV::set(_state._syncHeldCache->first, writer.text());
}

bool Repo::isSyncHeld(const QString& id) { return _syncHeld().contains(id); }

void Repo::releaseDocSync(const QString& id, bool push) {
  if (!isSyncHeld(id)) return;
  // isSyncHeld above has filled the cache for the current store, so it can be dereferenced here.
  // The shorter set is saved before _touch, so whatever that starts already finds the document
  // released.
  _state._syncHeldCache->second.remove(id);
  _saveSyncHeld();
  if (push && qen::docExists(id)) _touch(id, {}, false);
}

void Repo::_saveShareMoveKeep() {
  storage_io::TextMap keep;
  // Only the keys carry information; the value is the same for each id.
  for (const QString& id : _state._shareMoveKeep.values()) keep.set(id, QStringLiteral("1"));
  storage_io::saveSyncCacheMap(QStringLiteral("qen:shareMoveKeep"), _storeNs(), keep);
}

QCoro::Task<> Repo::_endShare(ShareInfo share) {
  // Held locally so that the catch block acts on the same client that was asked to end the share.
  const auto client = _shareClient;
  try {
    if (share.myRole == ShareRole::owner) {
      co_await client->deleteShare(share.docId);
    } else {
      co_await client->leaveShare(share.docId);
    }
  } catch (...) {
    // A failed call does not reach the caller: the share is removed from the client instead, for
    // owner and member alike.
    client->remove(share.docId);
  }
}

// A counter rather than a state: each bump gives a new value, even when nothing else about the
// health differs.
void Repo::_bumpHealth() { syncHealth.set(syncHealth.value() + 1); }

void Repo::_pushIfQuiet() {
  if (_inkQuiet()) {
    _syncEngine->pushPending();
    return;
  }
  // The timer calls this same function, so the push is put off again every kPushRetryMs until the
  // ink is quiet. It is created once and reused.
  if (!_state._pushTimer) _state._pushTimer = std::make_unique<Timer>(&Repo::_pushIfQuiet);
  _state._pushTimer->start(kPushRetryMs);
}

void Repo::_startPolling() {
  // The timer's existence marks polling as started, which makes further calls harmless repeats.
  if (_state._pollTimer) return;
  _state._pollTimer = std::make_unique<Timer>([] {
    const auto engine = _syncEngine;
    engine->pollRemote();
    engine->shareTick();
  });
  _state._pollTimer->startPeriodic(kPollIntervalMs);
}

void Repo::_autoSync() { _syncEngine->autoSync(); }

void Repo::_syncFolderShare(const QString& rootId) { _syncEngine->syncFolderShare(rootId); }

void Repo::_notePreparingShells(const QSet<QString>& ids) {
  if (ids.isEmpty()) return;
  // All ids become pending, also those already preparing, but only new shells get a timer below.
  // _holdsAllTiles in the media queues reads both sets, so a waiting shell also holds back
  // decisions that need the full set of documents.
  pendingRemoteIds = pendingRemoteIds | ids;
  for (const QString& id : ids) {
    if (_state._preparingShells.contains(id)) continue;
    _state._preparingShells.insert(id);
    // A share whose content never arrives must not hide its folder's
    // members for the rest of the run; later shells do not extend its wait.
    auto timer = std::make_unique<Timer>([id] {
      const QString shell = id;  // the timer goes with the shell
      pendingRemoteIds = pendingRemoteIds - QSet<QString>{shell};
      _shellResolved(shell);
      _notify({&notices.shares, &notices.contents});
    });
    timer->start(kPreparingShellsMs);
    _state._preparingTimers[id] = std::move(timer);
  }
  preparingShares.set(int(_state._preparingShells.size()));
}

void Repo::_shellResolved(const QString& id) {
  // A second call for the same shell ends here, so the timer and an arriving document may both
  // report it. pendingRemoteIds is left alone; the timer callback takes the id out itself.
  if (!_state._preparingShells.remove(id)) return;
  _state._preparingTimers.erase(id);
  preparingShares.set(int(_state._preparingShells.size()));
}

QHash<QString, qint64>& Repo::_authoredMap() {
  // Read once and then kept in memory; later calls return the same map, and changes to it last
  // only once _saveAuthored has run.
  if (!_state._authored) _state._authored = readAuthored();
  return *_state._authored;
}

void Repo::_saveAuthored() {
  QStringList ids = _authoredMap().keys();
  // QHash has no fixed order; sorting gives the same text for the same map.
  std::sort(ids.begin(), ids.end());
  stored_json::Writer writer;
  writer.beginObject();
  for (const QString& id : ids) writer.key(id).integer(_state._authored->value(id));
  writer.endObject();
  KV::set(kShareAuthored, writer.text());
}

std::optional<qint64> Repo::_shareAuthoredAt(const QString& id) {
  const auto& map = _authoredMap();
  const auto it = map.constFind(id);
  if (it == map.cend()) return std::nullopt;
  return *it;
}

void Repo::_shareAuthoredSent(const QString& id, qint64 ms) {
  auto& map = _authoredMap();
  const auto it = map.find(id);
  // Only a time up to ms counts as sent. With 500 stored, a report for 400 leaves the entry
  // because newer work is still unsent, while 500 or 600 removes it.
  if (it == map.end() || *it > ms) return;
  map.erase(it);
  _saveAuthored();
}

// The callbacks capture nothing and look up _syncEngine and _shareClient when called, so the
// bridge need not be rebuilt when either is replaced.
ShareBridge Repo::_shareBridge() {
  ShareBridge bridge;
  bridge.accessToken = [] { return googleAccessToken(); };
  bridge.savedAccount = [] { return storage_io::loadDriveAccount(); };
  bridge.syncAllowed = [] { return _syncSafe(); };
  bridge.inkQuiet = [] { return _inkQuiet(); };
  bridge.exportDoc = [](const QString& id) { return qen::docExport(id); };
  bridge.stateVector = [](const QString& id) { return qen::docStateVector(id); };
  bridge.diff = [](const QString& id, const QByteArray& stateVector) {
    return qen::docDiff(id, stateVector);
  };
  bridge.deviceClientId = [] { return _deviceClientId(); };
  bridge.authoredAt = [](const QString& id) { return _shareAuthoredAt(id); };
  bridge.authoredSent = [](const QString& id, qint64 ms) { _shareAuthoredSent(id, ms); };
  bridge.applyRemote = [](const QString& id, const QList<QByteArray>& updates) {
    // Updates are applied one by one in list order.
    for (const QByteArray& update : updates) _syncEngine->applyShareRemote(id, update);
  };
  bridge.shareRemoved = [](const QString&) { _notify({&notices.shares, &notices.contents}); };
  bridge.docsChanged = [](const QString& rootId, const QStringList& added, const QStringList& removed) {
    _syncEngine->onShareDocsChanged(rootId, added, removed);
  };
  bridge.sharesMedia = [](const QString& rootId, const QString& mediaId) {
    const auto share = _shareClient->infoFor(rootId);
    // infoFor also answers for a member document, so the docId test makes sure rootId really is
    // the root before its files are searched.
    return share && share->docId == rootId && _shareFiles(*share).contains(mediaId);
  };
  bridge.rebaseline = [](const QString& rootId, const QStringList& ids) -> QCoro::Task<> {
    const auto engine = _syncEngine;
    auto purging = engine->onShareRebaseline(rootId, ids);
    co_await std::move(purging);
  };
  return bridge;
}
