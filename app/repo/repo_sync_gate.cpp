// The one serial gate of the repository's Drive work, the token refresh
// timer, the error policy, and the shown-offline flag with its grace period
// and the probe that retries while the network is down.
#include "base/uncaught.h"
#include "repo/repo_internal.h"

namespace {

// Built on the first call and kept for the rest of the process, so the reference that
// offlineListenable() hands out stays valid.
Notifier& offlineNotifier() {
  static Notifier notifier;
  return notifier;
}

}  // namespace

// One link of the chain: it waits for the step before, freshens the token, then runs the
// operation. The wait stands outside any try, so an error left to escape from one step would end
// the next before its operation ran; that is why errors of run() stop here.
QCoro::Task<> Repo::_gateStep(SharedTask<> previous, std::function<QCoro::Task<>()> run) {
  co_await previous;
  // The local copy keeps the session object alive across the wait, even if _onDriveError() resets
  // _driveAuth meanwhile.
  if (const auto auth = _state._driveAuth) {
    try {
      co_await auth->ensureFresh(DriveAuth::kFreshMarginMs);
      // The refresh may have moved the expiry, so the timer is set anew from the current one.
      _scheduleTokenRefresh();
    } catch (const std::exception&) {
      // The operation runs regardless; a stale token shows as a 401 there.
    }
  }
  try {
    co_await run();
  } catch (...) {
    // The operation's caller gets its error; the chain goes on.
  }
}

// Stops the old timer before anything else, so a session that is gone or has no expiry leaves no
// refresh pending.
void Repo::_scheduleTokenRefresh() {
  if (_state._tokenRefreshTimer) _state._tokenRefreshTimer->stop();
  const auto auth = _state._driveAuth;
  if (!auth || !auth->expiresAt) return;
  // A token that expires ten minutes after the lead time gives a wait of ten minutes. One already
  // inside the lead, or expired, gives a value near or below zero, and the floor takes its place.
  const qint64 wait = std::max(*auth->expiresAt - Clock::nowMs() - kTokenRefreshLeadMs, kTokenRefreshFloorMs);
  if (!_state._tokenRefreshTimer) _state._tokenRefreshTimer = std::make_unique<Timer>();
  // The weak pointer keeps the timer from holding a dropped session alive, and the comparison
  // makes a tick for a replaced session do nothing.
  _state._tokenRefreshTimer->setCallback([session = std::weak_ptr<DriveAuth>(auth)] {
    const auto auth = session.lock();
    if (!auth || !_state._remote || _state._driveAuth != auth) return;
    // The session goes in as a parameter because parameters are copied into the coroutine's frame;
    // a capture would vanish with the temporary lambda at the first suspension.
    uncaught::launch([](std::shared_ptr<DriveAuth> auth) -> QCoro::Task<> {
      try {
        // The margin is a minute wider than the lead, so a tick that comes slightly early still
        // finds the token due for a refresh.
        co_await auth->ensureFresh(kTokenRefreshLeadMs + 60'000);
      } catch (const std::exception&) {
        co_return;  // the next gate step or connect tries again
      }
      // The session can change during the wait; only the current one may set the timer again.
      if (_state._driveAuth == auth) _scheduleTokenRefresh();
    }(auth));
  });
  _state._tokenRefreshTimer->start(wait);
}

// Rethrows the error to reach its message. A null pointer gives a null string, which matches none
// of the searches in _onDriveError().
QString Repo::_errorText(const std::exception_ptr& error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return QStringLiteral("unknown error");
  }
  return {};
}

// The cases are tried in order and the first match decides. A full Drive leaves the session alone,
// a lost scope drops it until the user consents again, and a 401 drops only the remote and
// reconnects. Other errors change nothing here.
void Repo::_onDriveError(const std::exception_ptr& error) {
  const QString text = _errorText(error);
  if (text.contains(QStringLiteral("storageQuotaExceeded"))) {
    driveFull.set(true);
    return;
  }
  bool scopeLost = text.contains(QStringLiteral("Drive 403")) &&
                   text.contains(QStringLiteral("ACCESS_TOKEN_SCOPE_INSUFFICIENT"));
  // Rethrown only to test the type: a lost scope may arrive as its own exception without the two
  // texts searched for above.
  try {
    if (error) std::rethrow_exception(error);
  } catch (const DriveScopeInsufficient&) {
    scopeLost = true;
  } catch (...) {
  }
  if (scopeLost) {
    if (_state._tokenRefreshTimer) _state._tokenRefreshTimer->stop();
    _state._driveAuth.reset();
    _setRemote(nullptr);
    _setSessionEmail(std::nullopt);
    storage_io::clearDriveScopes();
    reconsentNeeded.set(true);
    _notify({&notices.account});
    _bumpHealth();
    return;
  }
  if (text.contains(QStringLiteral("Drive 401"))) {
    // With a refresh token saved, the next reconnect refreshes instead of
    // installing the token Drive has just refused.
    if (storage_io::loadDriveRefreshToken()) storage_io::clearDriveToken();
    _setRemote(nullptr);
    _notify({&notices.account});
    _bumpHealth();
    uncaught::launch(_trySilentReconnect());
  }
}

// Repeated reports of the same state return early, so a failing probe does not restart its own
// timer. The periodic timer runs only while the network counts as down.
void Repo::_setNetworkDown(bool down) {
  if (networkDown.value() == down) return;
  networkDown.set(down);
  if (_state._probeTimer) _state._probeTimer->stop();
  if (!down) return;
  if (!_state._probeTimer) _state._probeTimer = std::make_unique<Timer>([] { uncaught::launch(_probe()); });
  _state._probeTimer->startPeriodic(kProbeIntervalMs);
}

// The flag keeps a tick from starting a second probe while one is still waiting. A pass that gets
// through calls _setNetworkDown(false), which stops the ticks.
QCoro::Task<> Repo::_probe() {
  if (_state._probing || !_state._remote) co_return;
  _state._probing = true;
  try {
    co_await autoSyncNow();
  } catch (const std::exception&) {
    // Still down; the next tick tries again.
  }
  _state._probing = false;
}

// Before the auth gate is ready nothing counts as offline. After that, a missing remote or a
// pending consent does, whatever the network's state.
bool Repo::_rawOffline() {
  if (authState.value() != AuthGateState::ready) return false;
  if (_state._remote && !reconsentNeeded.value()) return networkDown.value();
  return true;
}

// Going online shows at once, and so does a network known to be down. A merely missing session
// first gets the grace period, so a short reconnect never shows. A running timer is left alone, or
// frequent inputs would keep pushing its end back.
void Repo::_onOfflineInputs() {
  const bool raw = _rawOffline();
  if (!raw) {
    if (_state._offlineTimer) _state._offlineTimer->stop();
    _offlineShown.set(false);
  } else if (!_offlineShown.value()) {
    if (networkDown.value()) {
      if (_state._offlineTimer) _state._offlineTimer->stop();
      _offlineShown.set(true);
    } else if (!_state._offlineTimer || !_state._offlineTimer->isActive()) {
      if (!_state._offlineTimer)
        _state._offlineTimer = std::make_unique<Timer>([] { _offlineShown.set(_rawOffline()); });
      _state._offlineTimer->start(kOfflineGraceMs);
    }
  }
  offlineNotifier().notify();
}

// Installed on first use and only once. The closing call computes the first value, since the
// listeners report only later changes.
void Repo::_ensureOfflineGate() {
  if (_state._offlineGateOn) return;
  _state._offlineGateOn = true;
  _state._offlineInputs.push_back(authState.listen([](const AuthGateState&) { _onOfflineInputs(); }));
  // The remote itself has no listener here; _onDriveError() bumps the health after dropping it,
  // and that brings the change to this gate.
  _state._offlineInputs.push_back(syncHealth.listen([](const int&) { _onOfflineInputs(); }));
  _state._offlineInputs.push_back(reconsentNeeded.listen([](const bool&) { _onOfflineInputs(); }));
  _state._offlineInputs.push_back(networkDown.listen([](const bool&) { _onOfflineInputs(); }));
  _state._offlineInputs.push_back(_offlineShown.listen([](const bool&) { offlineNotifier().notify(); }));
  _onOfflineInputs();
}

bool Repo::isOffline() {
  _ensureOfflineGate();
  return _offlineShown.value();
}

Notifier& Repo::offlineListenable() {
  _ensureOfflineGate();
  return offlineNotifier();
}
