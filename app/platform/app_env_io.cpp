#include "platform/app_env_io.h"

#include <QtGui/QGuiApplication>

#include "base/service_resets.h"

#ifndef _WIN32
#include <sys/socket.h>
#include <unistd.h>
#include <QtCore/QSocketNotifier>
#include <csignal>
#endif

namespace {

#ifndef _WIN32
// The handler's only work: one byte into the socket that the event loop watches.
int endSignalSocket[2] = {-1, -1};
volatile std::sig_atomic_t endSignalsSeen = 0;

void onEndSignal(int number) {
  // A second one ends the process at once, as it would have without this handler.
  if (endSignalsSeen) {
    std::signal(number, SIG_DFL);
    std::raise(number);
    return;
  }
  endSignalsSeen = 1;
  const char byte = 1;
  if (::write(endSignalSocket[1], &byte, 1) < 0) std::signal(number, SIG_DFL);
}

// A kill, a hang-up at the end of the session and Ctrl+C end the event loop
// as a quit does, so that what is going away is written first.
void installEndSignals(QCoreApplication* app) {
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, endSignalSocket) != 0) return;
  auto* notifier = new QSocketNotifier(endSignalSocket[0], QSocketNotifier::Read, app);
  QObject::connect(notifier, &QSocketNotifier::activated, app, [] {
    char byte = 0;
    if (::read(endSignalSocket[0], &byte, 1) < 0) return;
    QCoreApplication::quit();
  });
  struct sigaction action = {};
  action.sa_handler = onEndSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int number : {SIGTERM, SIGHUP, SIGINT}) sigaction(number, &action, nullptr);
}
#else
// Windows tells a session's end through the window, which Qt turns into aboutToQuit.
void installEndSignals(QCoreApplication*) {}
#endif

}  // namespace

QList<std::function<void()>> AppEnv::_fore;
QList<std::function<void()>> AppEnv::_away;
QList<std::function<void(bool)>> AppEnv::_visibility;
bool AppEnv::_observerInstalled = false;
AppLifecycle AppEnv::_state = AppLifecycle::resumed;

void AppEnv::onForeground(std::function<void()> callback) {
  _installObserver();
  _fore.append(std::move(callback));
}

void AppEnv::onGoingAway(std::function<void()> callback) {
  _installObserver();
  _away.append(std::move(callback));
}

void AppEnv::onVisibilityChange(std::function<void(bool)> callback) {
  _installObserver();
  _visibility.append(std::move(callback));
}

bool AppEnv::hidden() {
  _installObserver();
  return _state != AppLifecycle::resumed;
}

AppLifecycle AppEnv::_stateOf(int qtApplicationState) {
  switch (Qt::ApplicationState(qtApplicationState)) {
    case Qt::ApplicationActive:
      return AppLifecycle::resumed;
    case Qt::ApplicationHidden:
      return AppLifecycle::hidden;
    case Qt::ApplicationSuspended:
      return AppLifecycle::paused;
    case Qt::ApplicationInactive:
      break;
  }
  return AppLifecycle::inactive;
}

void AppEnv::_didChangeState(AppLifecycle state) {
  _state = state;
  const bool foreground = state == AppLifecycle::resumed;
  if (!foreground && state != AppLifecycle::paused && state != AppLifecycle::detached) return;
  // Copies, so that a callback added meanwhile waits for the next change.
  const auto callbacks = foreground ? _fore : _away;
  const auto visibility = _visibility;
  for (const auto& callback : callbacks) callback();
  for (const auto& callback : visibility) callback(!foreground);
}

void AppEnv::_installObserver() {
  if (_observerInstalled) return;
  _observerInstalled = true;
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  if (!app) return;  // no UI toolkit, no lifecycle
  _state = _stateOf(QGuiApplication::applicationState());
  QObject::connect(app, &QGuiApplication::applicationStateChanged, app,
                   [](Qt::ApplicationState state) { _didChangeState(_stateOf(state)); });
  QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] { _didChangeState(AppLifecycle::detached); });
  installEndSignals(app);
}

void AppEnv::resetForTests() {
  _fore.clear();
  _away.clear();
  _visibility.clear();
  _state = AppLifecycle::resumed;
  // The Qt connections stay, like the observer of a running application.
}

namespace {
[[maybe_unused]] const bool joinedAppEnvResets = ServiceResets::join("AppEnv", &AppEnv::resetForTests);
}  // namespace
