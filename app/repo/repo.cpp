// GCC 12 warns, wrongly, that copying an empty std::optional<QString> reads
// the unset string (optimiser false positive).
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include "repo/repo.h"

#include "bridge/native_lib.h"
#include "bridge/qen.h"
#include "platform/app_env_io.h"
#include "platform/kv_io.h"
#include "platform/uncaught.h"

Observable<bool> Repo::ready{false};
Observable<int> Repo::revision{0};
Observable<int> Repo::docUpdates{0};
Observable<int> Repo::localEdits{0};
Observable<std::optional<QString>> Repo::storageError;
Observable<std::optional<ProgressCount>> Repo::syncProgress;
Observable<std::optional<ProgressCount>> Repo::backupProgress;
Observable<int> Repo::syncHealth{0};
Observable<AuthGateState> Repo::authState{AuthGateState::unknown};
Observable<bool> Repo::driveFull{false};
Observable<bool> Repo::reconsentNeeded{false};
Observable<bool> Repo::networkDown{false};
Observable<QSet<QString>> Repo::heldForSync;
Observable<std::optional<MediaTransfer>> Repo::mediaTransfer;
Observable<int> Repo::tilePrefsChecked{0};
Observable<int> Repo::preparingShares{0};
Observable<int> Repo::organizeOffer{0};
Observable<std::optional<int>> Repo::organizeRemaining;

QSet<QString> Repo::updatedDocIds;
QSet<QString> Repo::pendingRemoteIds;
std::function<void(const QString&)> Repo::onDocPurged;

std::shared_ptr<SyncService> Repo::_syncEngine = std::make_shared<SyncService>();
std::shared_ptr<ShareService> Repo::_shareClient = std::make_shared<ShareService>();
std::shared_ptr<MediaService> Repo::_mediaPipeline = std::make_shared<MediaService>();

std::shared_ptr<IdbStorage> Repo::_store;
QSet<QString> Repo::_dirty;
QSet<QString> Repo::_remoteDirty;
QSet<QString> Repo::_demoSandboxIds;
std::unique_ptr<Timer> Repo::_flushTimer;
std::unique_ptr<Timer> Repo::_pushTimer;
std::map<QString, std::unique_ptr<Timer>> Repo::_folderShareTimers;
std::unique_ptr<Timer> Repo::_pollTimer;
std::unique_ptr<Timer> Repo::_preparingTimer;
QSet<QString> Repo::_preparingShells;
std::optional<qint64> Repo::_lastInk;
qint64 Repo::_lastId = 0;
bool Repo::_nativeReady = false;
bool Repo::_hooksInstalled = false;
Subscription Repo::_shareRevisionListener;
Subscription Repo::_settingsErrorListener;
bool Repo::_localSaveFailing = false;
bool Repo::_accountSwitching = false;
bool Repo::_trashPurgeBusy = false;
int Repo::_housekeepingDepth = 0;
storage_io::OverrideMap Repo::_tileOv;
storage_io::OverrideMap Repo::_cardOv;
QString Repo::_tilePrefsMod;
QString Repo::_cardPrefsMod;
bool Repo::_tilePrefsDirty = false;
bool Repo::_cardPrefsDirty = false;
StrokeCache Repo::_pageStrokes;
QHash<QString, std::pair<QByteArray, QStringList>> Repo::_page0Strokes;
QSet<QString> Repo::_rebaselining;
double Repo::_lastCopyOrder = 0;
OrderedSet<QString> Repo::_tombs;
OrderedSet<QString> Repo::_untomb;
storage_io::TextMap Repo::_lastPushFp;
storage_io::TextMap Repo::_remoteMod;
OrderedSet<QString> Repo::_shareMoveKeep;
storage_io::TextMap Repo::_mergePending;
storage_io::TextMap Repo::_backupPrefs;
QHash<QString, SharedTask<bool>> Repo::_docWrites;
std::optional<QHash<QString, qint64>> Repo::_authored;
std::optional<std::pair<QString, OrderedSet<QString>>> Repo::_syncHeldCache;

namespace {

// A saved account whose e-mail is known becomes the owner of the local
// store when none is recorded yet (an install from before store owners).
// Without a saved account, account stores on disk mean that the settings
// were lost (nothing clears an owner once set): the account whose store was
// written last owned it, and its documents are loaded again.
void adoptStoreOwner() {
  if (storage_io::loadStoreOwner()) return;
  if (const auto account = storage_io::loadDriveAccount()) {
    if (!account->email.isEmpty()) storage_io::saveStoreOwner(account->email);
    return;
  }
  if (const auto ns = storage_io::lastWrittenAccountStore()) {
    qInfo().noquote() << "no store owner saved; the local store of " + *ns + " is the last written";
    storage_io::saveStoreOwner(*ns);
  }
}

}  // namespace

QCoro::Task<> Repo::init() {
  if (ready.value()) co_return;
  if (!_nativeReady) {
    co_await NativeLib::instance().init();
    _nativeReady = true;
    qen::setClientId(double(_deviceClientId()));
  }
  // A retry opens the store anew: a failed attempt's store keeps its
  // directory failure and may belong to an owner adopted only now.
  _store.reset();
  adoptStoreOwner();
  // A retried start must not listen twice, nor hand the share client a
  // second set of hooks.
  if (!_shareRevisionListener.active())
    _shareRevisionListener = _shareClient->listenRevision([] { _bump(); });
  if (!_settingsErrorListener.active()) {
    _settingsErrorListener = KV::saveError.listen(&Repo::_showSettingsSaveError);
    _showSettingsSaveError(KV::saveError.value());
  }
  _shareClient->setBridge(_shareBridge());
  _shareClient->setInfoRefreshedHook([](const ShareInfo& info) { _syncEngine->onShareInfoRefreshed(info); });
  _loadSyncCaches();
  _accountSwitching = false;
  co_await _loadNamespace();
  if (!_hooksInstalled) {
    _hooksInstalled = true;
    AppEnv::onGoingAway([] { flushSync(); });
    AppEnv::onForeground([] { _autoSync(); });
  }
  _startPolling();
  ready.set(true);
  _bump();
  uncaught::launch(runTrashAutoPurge());
}

void Repo::resetForTests() {
  if (NativeLib::instance().initialised()) {
    for (const QString& id : qen::listDocIds()) qen::docRemove(id);
  }
  NativeLib::resetForTests();

  ready.set(false);
  revision.set(0);
  docUpdates.set(0);
  localEdits.set(0);
  storageError.set(std::nullopt);
  syncProgress.set(std::nullopt);
  backupProgress.set(std::nullopt);
  syncHealth.set(0);
  authState.set(AuthGateState::unknown);
  driveFull.set(false);
  reconsentNeeded.set(false);
  networkDown.set(false);
  heldForSync.set({});
  mediaTransfer.set(std::nullopt);
  tilePrefsChecked.set(0);
  preparingShares.set(0);
  organizeOffer.set(0);
  organizeRemaining.set(std::nullopt);
  updatedDocIds = {};
  pendingRemoteIds = {};
  onDocPurged = {};

  _syncEngine = std::make_shared<SyncService>();
  _shareClient = std::make_shared<ShareService>();
  _mediaPipeline = std::make_shared<MediaService>();

  _store.reset();
  _dirty.clear();
  _remoteDirty.clear();
  _demoSandboxIds.clear();
  _flushTimer.reset();
  _pushTimer.reset();
  _folderShareTimers.clear();
  _pollTimer.reset();
  _preparingTimer.reset();
  _preparingShells.clear();
  _lastInk.reset();
  _lastId = 0;
  _nativeReady = false;
  _hooksInstalled = false;
  _shareRevisionListener.cancel();
  _settingsErrorListener.cancel();
  _localSaveFailing = false;
  _accountSwitching = false;
  _trashPurgeBusy = false;
  _housekeepingDepth = 0;
  _tileOv.clear();
  _cardOv.clear();
  _tilePrefsMod.clear();
  _cardPrefsMod.clear();
  _tilePrefsDirty = false;
  _cardPrefsDirty = false;
  _pageStrokes = StrokeCache();
  _page0Strokes.clear();
  _rebaselining.clear();
  _lastCopyOrder = 0;
  _tombs.clear();
  _untomb.clear();
  _lastPushFp.clear();
  _remoteMod.clear();
  _shareMoveKeep.clear();
  _mergePending.clear();
  _backupPrefs.clear();
  _docWrites.clear();
  _authored.reset();
  _syncHeldCache.reset();
}
