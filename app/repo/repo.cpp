// GCC 12 warns, wrongly, that copying an empty std::optional<QString> reads
// the unset string (optimiser false positive).
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include "repo/repo_internal.h"
#include "repo/repo_sync_engine.h"

#include "base/service_resets.h"
#include "base/uncaught.h"
#include "bridge/native_lib.h"
#include "bridge/qen.h"
#include "platform/app_env_io.h"
#include "platform/credentials_notice.h"
#include "platform/kv_io.h"
#include "platform/resume_state.h"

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

// The credential store could not keep the sign-in: the storage banner says so,
// once in a run, since the store is not asked again.
void showSignInNotKept(const std::optional<QString>& reason) {
  if (!reason) return;
  Repo::storageError.set(QStringLiteral("Marrowleaf could not keep your sign-in on this device (") + *reason +
                         QStringLiteral("). You stay signed in until you close Marrowleaf; next time it will "
                                        "ask you to sign in again."));
}

Subscription& credentialsListener() {
  static Subscription listening;
  return listening;
}

}  // namespace

QCoro::Task<> Repo::init() {
  if (ready.value()) co_return;
  if (!_state._nativeReady) {
    co_await NativeLib::instance().init();
    _state._nativeReady = true;
    qen::setClientId(double(_deviceClientId()));
  }
  // A retry opens the store anew: a failed attempt's store keeps its
  // directory failure and may belong to an owner adopted only now.
  _state._store.reset();
  adoptStoreOwner();
  // A retried start must not listen twice, nor hand the share client a
  // second set of hooks.
  if (!_state._shareRevisionListener.active())
    _state._shareRevisionListener = _shareClient->listenRevision([] { _notify({&notices.shares}); });
  if (!_state._settingsErrorListener.active()) {
    _state._settingsErrorListener = KV::saveError.listen(&Repo::_showSettingsSaveError);
    _showSettingsSaveError(KV::saveError.value());
  }
  _showSettingsUnreadable();
  if (!credentialsListener().active()) {
    credentialsListener() = credentials_notice::notKept().listen(&showSignInNotKept);
    showSignInNotKept(credentials_notice::notKept().value());
  }
  _shareClient->setBridge(_shareBridge());
  _shareClient->setInfoRefreshedHook([](const ShareInfo& info) { _syncEngine->onShareInfoRefreshed(info); });
  _loadSyncCaches();
  _state._accountSwitching = false;
  co_await _loadNamespace();
  if (!_state._hooksInstalled) {
    _state._hooksInstalled = true;
    AppEnv::onGoingAway([] { flushSync(); });
    AppEnv::onForeground([] { _autoSync(); });
  }
  _startPolling();
  // Demo-sandbox documents are never resumed.
  ResumeState::setDemoDocCheck([](const QString& id) { return isDemoDoc(id); });
  ready.set(true);
  _armTilesWait();
  _notify({&notices.account, &notices.shares, &notices.contents, &notices.settings});
  uncaught::launch(runTrashAutoPurge());
  uncaught::launch(_resumeRebaselines());
}

void Repo::resetForTests() {
  if (NativeLib::instance().initialised()) {
    for (const QString& id : qen::listDocIds()) qen::docRemove(id);
  }
  NativeLib::resetForTests();

  ready.set(false);
  tilesShown.set(false);
  tilesAwaited = false;
  for (Observable<int>* kind : {&notices.account, &notices.shares, &notices.contents, &notices.settings})
    kind->set(0);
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
  changes.resetForTests();
  pendingRemoteIds = {};
  onDocPurged = {};

  sessionAccount.set(std::nullopt);
  lastSignInError.reset();
  _offlineShown.set(false);
  syncBreather = {};
  uiBusy = {};
  _syncEngine = std::make_shared<DriveSyncEngine>();
  _shareClient = std::make_shared<ShareService>();
  _mediaPipeline = std::make_shared<RepoMediaPipeline>();

  _state = State();
}

namespace {
[[maybe_unused]] const bool joinedRepoResets = ServiceResets::join("Repo", &Repo::resetForTests);
}  // namespace
