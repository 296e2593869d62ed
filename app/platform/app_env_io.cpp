#include "platform/app_env_io.h"

#include <QtGui/QGuiApplication>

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
}

void AppEnv::resetForTests() {
  _fore.clear();
  _away.clear();
  _visibility.clear();
  _state = AppLifecycle::resumed;
  // The Qt connections stay, like the observer of a running application.
}
