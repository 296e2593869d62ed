// The Google session of the repository: start-up reconnects, interactive
// sign-in, the binding of the session's account to the local store, sign-out
// and account switches, and the authentication state the sign-in gate shows.
#include <QtCore/QDebug>

#include "base/uncaught.h"
#include "bridge/qen.h"
#include "platform/kv_io.h"
#include "repo/repo_internal.h"

namespace {

// Read by _devBypassAuth alone, where only the exact value "1" turns the bypass on.
const QString kDevBypassAuth = QStringLiteral("qen:devBypassAuth");

}  // namespace

// The saved id wins, and the one in DriveAuth's settings is used only when none is saved. A saved
// empty string counts as saved and comes through, which is why the reconnects test for an empty
// id.
QString Repo::_clientIdInUse() { return storage_io::loadClientId().value_or(DriveAuth::settings().clientId); }

// Only gaining or losing a drive reaches the offline inputs; replacing one drive with another does
// not. The comparison has to run before the move, which empties the argument.
void Repo::_setRemote(std::shared_ptr<DriveStorage> remote) {
  const bool changed = bool(remote) != bool(_state._remote);
  _state._remote = std::move(remote);
  if (changed && _state._offlineGateOn) _onOfflineInputs();
}

// Keeps the plain field and the observable equal, so session email changes should go through here.
// The field takes a copy first because the next line moves the value away.
void Repo::_setSessionEmail(std::optional<QString> email) {
  _state._sessionEmail = email;
  sessionAccount.set(std::move(email));
}

// True only when a drive is present, its account is known and that account's namespace is the open
// store's. connectDrive clears the email, so this stays false until _bindOnce has matched store
// and account.
bool Repo::_syncSafeNow() {
  if (!_state._remote || !_state._sessionEmail) return false;
  return storage_io::storeNamespace(_state._sessionEmail) == _storeNs();
}

QCoro::Task<std::optional<QString>> Repo::_sessionAccessToken() {
  // The local pointer keeps this session alive across the await, even if signOutDrive drops it
  // meanwhile.
  const auto auth = _state._driveAuth;
  if (!auth || !_syncSafeNow()) co_return std::nullopt;
  try {
    co_await auth->ensureFresh();
  } catch (const std::exception&) {
    // The token as it stands; its use will tell.
  }
  // A copy first: GCC 12 moves a member named in co_return out of its object.
  const std::optional<QString> token = auth->accessToken;
  co_return token;
}

bool Repo::_devBypassAuth() {
#ifdef QEN_DEV_BUILD
  return KV::get(kDevBypassAuth) == QStringLiteral("1");
#else
  return false;
#endif
}

bool Repo::_isOAuthReturn() {
  // The browser never starts this program with a redirect address.
  return false;
}

// The order of the tests decides. The signed-out mark outranks saved credentials, so a refresh
// token with that mark still gives needsSignIn. Scopes that were never saved do not block: only a
// saved list without the Drive scope gives needsPermission.
void Repo::_recomputeAuthState() {
  if (_devBypassAuth()) {
    authState.set(AuthGateState::ready);
    return;
  }
  if (_state._accountSwitching || _isOAuthReturn()) {
    authState.set(AuthGateState::unknown);
    return;
  }
  const bool noCredentials =
      !storage_io::loadDriveRefreshToken() && !_state._remote && !storage_io::loadDriveToken();
  if (storage_io::loadDriveSignedOut() || noCredentials) {
    authState.set(AuthGateState::needsSignIn);
    return;
  }
  const auto scopes = storage_io::loadDriveScopes();
  if (scopes && !DriveAuth::hasDriveScope(*scopes)) {
    authState.set(AuthGateState::needsPermission);
    return;
  }
  authState.set(AuthGateState::ready);
}

QCoro::Task<> Repo::startupAuth() {
  if (_state._startupAuthDone) co_return;
  // Set before the first await, so a second call made while the first is still connecting returns
  // at once instead of starting another reconnect.
  _state._startupAuthDone = true;
  try {
    if (_isOAuthReturn()) {
      co_await handleOAuthReturn();
    } else {
      co_await tryAutoConnect();
    }
  } catch (const std::exception&) {
    // The state below is computed from what is saved.
  }
  _recomputeAuthState();
}

QCoro::Task<bool> Repo::handleOAuthReturn() {
  DriveAuth::completeAuthRedirect();
  _finishIdentityResolution();
  _recomputeAuthState();
  co_return false;
}

void Repo::_finishIdentityResolution() {
  if (!_state._accountSwitching) return;
  _state._accountSwitching = false;
  // Launched, not awaited: the notice below goes out without waiting for the load to finish.
  uncaught::launch(_loadNamespace());
  _notify({&notices.account});
}

// For sessions built from saved credentials. The account comes from storage without a look-up,
// unlike connectDrive, which clears the email and asks Drive.
void Repo::_installSession(std::shared_ptr<DriveAuth> auth) {
  _state._driveAuth = auth;
  _setRemote(_newDrive(auth));
  _restoreSessionIdentity();
  _scheduleTokenRefresh();
  _notify({&notices.account});
}

QCoro::Task<bool> Repo::tryAutoConnect() {
  try {
    if (storage_io::loadDriveSignedOut()) co_return false;
    const QString clientId = _clientIdInUse();
    if (clientId.isEmpty() || _state._remote) co_return false;
    const auto savedToken = storage_io::loadDriveToken();
    // A token counts as valid only if it outlives the margin. Were the margin 60000 ms, a token
    // with 50000 ms left would be passed on below as absent.
    const bool savedValid = savedToken && Clock::nowMs() + DriveAuth::kFreshMarginMs < savedToken->expiryMs;
    const auto refreshToken = storage_io::loadDriveRefreshToken();
    if (!refreshToken) co_return co_await _tryLegacyAutoConnect(clientId, savedToken, savedValid);
    auto auth = std::make_shared<DriveAuth>(
        clientId, savedValid ? std::optional(savedToken->token) : std::nullopt,
        savedValid ? std::optional(savedToken->expiryMs) : std::nullopt, refreshToken);
    // A co_await may not stand inside a catch block, so the failure is carried out in this flag
    // and the fallback awaited afterwards.
    bool fresh = true;
    try {
      co_await auth->ensureFresh(DriveAuth::kFreshMarginMs);
    } catch (const std::exception&) {
      fresh = false;
    }
    if (!fresh) co_return co_await _tryLegacyAutoConnect(clientId, savedToken, savedValid);
    _installSession(auth);
    co_return true;
  } catch (const std::exception& error) {
    qDebug().noquote() << "drive reconnect failed: " + uncaught::errorText(error);
    co_return false;
  }
}

// Works without a refresh token. A still valid saved token becomes the session as it is, an
// expired one leads to a silent connect, and with none saved there is nothing to try.
QCoro::Task<bool> Repo::_tryLegacyAutoConnect(QString clientId, std::optional<DriveToken> savedToken,
                                              bool savedValid) {
  if (savedToken && savedValid) {
    _installSession(std::make_shared<DriveAuth>(clientId, savedToken->token, savedToken->expiryMs));
    co_return true;
  }
  if (!savedToken) co_return false;
  try {
    co_await connectDrive(clientId, std::nullopt, true);
    co_return true;
  } catch (const std::exception&) {
    co_return false;
  }
}

void Repo::_restoreSessionIdentity() {
  const auto account = storage_io::loadDriveAccount();
  // An empty saved email becomes none, so _syncSafeNow stays false until _confirmIdentity has
  // fetched the account.
  _setSessionEmail(account && !account->email.isEmpty() ? std::optional(account->email) : std::nullopt);
}

// The callbacks capture nothing and read _state when called, so a later change to the media tables
// is seen by a drive that already exists.
std::shared_ptr<DriveStorage> Repo::_newDrive(std::shared_ptr<DriveAuth> auth) {
  auto drive = std::make_shared<DriveStorage>(std::move(auth));
  drive->placeOf = [](const QString& id) { return _drivePlace(id); };
  // Answered from what the last media information refresh found.
  drive->mediaInfoOf = [](const QString& mediaId) -> std::optional<MediaFileInfo> {
    const auto it = _state._media.mediaInfo.constFind(mediaId);
    if (it == _state._media.mediaInfo.cend()) return std::nullopt;
    return *it;
  };
  drive->coverNameOf = [](const QString& docId) -> std::optional<QString> {
    const auto it = _state._media.coverNames.constFind(docId);
    if (it == _state._media.coverNames.cend()) return std::nullopt;
    return *it;
  };
  return drive;
}

QCoro::Task<> Repo::connectDrive(QString clientId, std::optional<QString> hintEmail, bool silent) {
  auto auth = std::make_shared<DriveAuth>(clientId);
  // Everything that changes state comes after this await, so a sign-in that throws leaves the
  // previous session in place.
  co_await auth->signIn(silent, hintEmail);
  _state._driveAuth = auth;
  _setRemote(_newDrive(auth));
  // The old email must not vouch for the new session, which may belong to another account.
  _setSessionEmail(std::nullopt);
  storage_io::saveClientId(clientId);
  storage_io::saveDriveSignedOut(false);
  _scheduleTokenRefresh();
  // The session is passed as a parameter because parameters are kept in the coroutine's frame,
  // while a capture would die with the temporary lambda at the first suspension.
  uncaught::launch([](std::shared_ptr<DriveAuth> session) -> QCoro::Task<> {
    const auto account = co_await session->fetchAccount();
    // A sign-out or another connect may have happened during the look-up; a late answer must not
    // be saved as the current account.
    if (_state._driveAuth != session) co_return;
    if (account && !account->email.isEmpty()) {
      storage_io::saveDriveAccount(account->email, account->name, account->picture);
      storage_io::rememberKnownAccount(account->email, account->name, account->picture);
      co_await _bindSessionAccount(account->email);
    } else {
      storage_io::clearDriveAccount();
    }
    _notify({&notices.account});
  }(auth));
  _notify({&notices.account});
}

QCoro::Task<> Repo::beginDriveSignIn(std::optional<QString> hintEmail) {
  const QString clientId = _clientIdInUse();
  flushSync();
  storage_io::saveClientId(clientId);
  lastSignInError.reset();
  // The silent attempt comes first, and its success ends the method. The sync pass is launched, so
  // the caller gets control back without waiting for it.
  try {
    co_await connectDrive(clientId, std::nullopt, true);
    _recomputeAuthState();
    uncaught::launch([]() -> QCoro::Task<> {
      try {
        co_await syncNow();
      } catch (const std::exception&) {
        // The pass has logged and classified it.
      }
    }());
    co_return;
  } catch (const std::exception&) {
    // No silent session on this platform: the browser flow follows.
  }
  try {
    co_await connectDrive(clientId, hintEmail, false);
  } catch (const std::exception& error) {
    lastSignInError = uncaught::errorText(error);
    qDebug().noquote() << "Drive sign-in failed: " + uncaught::errorText(error);
    _recomputeAuthState();
    _notify({&notices.account});
    co_return;
  }
  _recomputeAuthState();
  uncaught::launch([]() -> QCoro::Task<> {
    try {
      co_await syncNow();
    } catch (const std::exception&) {
    }
  }());
}

// Fills in the account when the session is not yet matched to the store, for instance after a
// failed look-up.
QCoro::Task<> Repo::_confirmIdentity() {
  const auto auth = _state._driveAuth;
  if (_syncSafeNow() || !auth) co_return;
  const qint64 now = Clock::nowMs();
  if (now - _state._lastIdentityFetch < kIdentitySpacingMs) co_return;
  // Stamped before the fetch, so a failed look-up also counts towards the spacing.
  _state._lastIdentityFetch = now;
  const auto account = co_await auth->fetchAccount();
  if (!account || account->email.isEmpty() || _state._driveAuth != auth) co_return;
  storage_io::saveDriveAccount(account->email, account->name, account->picture);
  storage_io::rememberKnownAccount(account->email, account->name, account->picture);
  co_await _bindSessionAccount(account->email);
  _notify({&notices.account});
}

QCoro::Task<bool> Repo::_whenReady() {
  if (ready.value()) co_return true;
  // Counts the delays, not elapsed time: a limit of 1000 would allow ten of them. The value is
  // read once more at the end, so becoming ready during the last delay still counts.
  qint64 waited = 0;
  // Ready is checked on every turn of the clock's 100 ms steps.
  while (!ready.value() && waited < kReadyWaitMs) {
    co_await Clock::delay(100);
    waited += 100;
  }
  co_return ready.value();
}

QCoro::Task<> Repo::_bindSessionAccount(QString email) {
  // A second binding (the account look-up after a connect and a sync pass)
  // waits for the first and then compares the owner afresh.
  static SharedTask<> running;
  // Each binding waits for the one before it and becomes the new tail: with calls A, B and C, C
  // waits for B, which waits for A.
  const SharedTask<> previous = running;
  const SharedTask<> mine([](SharedTask<> previous, QString email) -> QCoro::Task<> {
    try {
      co_await previous;
    } catch (...) {
      // The earlier binding's failure is its own caller's.
    }
    co_await _bindOnce(email);
  }(previous, email));
  running = mine;
  co_await mine;
}

// Three outcomes: the account's own store is already open and only the email is set; another
// account's store is open and gets replaced; or the store has no owner and its contents are merged
// into the account's.
QCoro::Task<> Repo::_bindOnce(QString email) {
  const QString ns = storage_io::storeNamespace(email);
  if (ns.isEmpty()) co_return;
  if (!co_await _whenReady()) co_return;
  if (ns == _storeNs()) {
    _setSessionEmail(email);
    endAccountSwitch();
    co_return;
  }
  _state._accountSwitching = true;
  _notify({&notices.account});
  if (!_storeNs().isEmpty()) {
    // Must come before the documents are removed, so that unsaved edits reach the old account's
    // store.
    co_await flush();
    for (const QString& id : qen::listDocIds()) {
      if (!_state._demoSandboxIds.contains(id)) qen::docRemove(id);
    }
    // These marks speak of the old account's documents and must not carry over to the new store.
    _state._dirty.clear();
    _state._remoteDirty.clear();
    _state._store = storage_io::createStorage(ns);
    _state._docWrites.clear();
    storage_io::saveStoreOwner(email);
    _setSessionEmail(email);
    _loadSyncCaches();
    co_await _loadAll();
  } else {
    const auto anonymous = _docStore();
    const auto target = storage_io::createStorage(ns);
    co_await flush();
    co_await _mergeStoreInto(anonymous, target);
    // The aliasing pointer points at the settings copy but shares ownership of the whole anonymous
    // store, which therefore outlives the merge.
    co_await _mergeStoreInto(std::shared_ptr<Storage>(anonymous, &anonymous->settingsCopy()), target);
    // Swapped only after both merges, so one that throws leaves the anonymous store open. The
    // documents in memory stay, hence no _loadAll here.
    _state._store = target;
    storage_io::saveStoreOwner(email);
    _setSessionEmail(email);
    _loadSyncCaches();
  }
  _state._accountSwitching = false;
  _notify({&notices.account});
}

QCoro::Task<> Repo::_trySilentReconnect() {
  if (_state._accountSwitching || _state._reconnecting || _state._remote || storage_io::loadDriveSignedOut())
    co_return;
  const QString clientId = _clientIdInUse();
  if (clientId.isEmpty()) co_return;
  const qint64 now = Clock::nowMs();
  if (now - _state._lastReconnectAttempt < kReconnectSpacingMs) co_return;
  // Stamped before the attempt so failures are spaced too; the flag keeps a second call out while
  // this one is suspended.
  _state._lastReconnectAttempt = now;
  _state._reconnecting = true;
  try {
    co_await connectDrive(clientId, std::nullopt, true);
    co_await autoSyncNow();
  } catch (const std::exception&) {
    // A quiet attempt; the next one is a minute away at least.
  }
  _state._reconnecting = false;
}

QCoro::Task<> Repo::signOutDrive() {
  if (_state._tokenRefreshTimer) _state._tokenRefreshTimer->stop();
  // Kept so the session can be signed out last, after the local state is cleared; a failure there
  // cannot bring the session back.
  const auto dropped = _state._driveAuth;
  _state._driveAuth.reset();
  _setRemote(nullptr);
  _setSessionEmail(std::nullopt);
  storage_io::saveDriveSignedOut(true);
  storage_io::clearDriveAccount();
  storage_io::clearDriveToken();
  _state._remoteMod.clear();
  _saveSyncCaches();
  reconsentNeeded.set(false);
  authState.set(AuthGateState::needsSignIn);
  _notify({&notices.account});
  if (dropped) co_await dropped->signOut();
}

QCoro::Task<> Repo::switchAccount(QString clientId, std::optional<QString> hintEmail) {
  beginAccountSwitch();
  try {
    co_await flush();
    // Runs while the old session is still installed, since the sign-in launched below replaces it.
    co_await _pushRemote();
  } catch (const std::exception&) {
    // Leaving the account goes on; what was not pushed stays dirty here.
  }
  // Saved first because beginDriveSignIn takes its id from _clientIdInUse.
  storage_io::saveClientId(clientId);
  uncaught::launch(beginDriveSignIn(hintEmail));
}

void Repo::beginAccountSwitch() {
  _state._accountSwitching = true;
  _notify({&notices.account});
}

void Repo::endAccountSwitch() {
  // Lets _bindOnce call this on every same-store binding without sending a needless notice.
  if (!_state._accountSwitching) return;
  _state._accountSwitching = false;
  _notify({&notices.account});
}
