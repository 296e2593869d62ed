#pragma once
// The application's lifecycle as three lists of callbacks: back in the
// foreground, going away, and either change of visibility. Fed by
// QGuiApplication's application state and aboutToQuit; a termination
// signal (SIGTERM, SIGHUP, SIGINT) ends the event loop as a quit does.
#include <QtCore/QList>
#include <functional>

// The lifecycle states the callbacks are told about.
enum class AppLifecycle { detached, resumed, inactive, hidden, paused };

class AppEnv {
 public:
  // Callbacks live for the process; there is no removal.
  static void onForeground(std::function<void()> callback);
  static void onGoingAway(std::function<void()> callback);
  static void onVisibilityChange(std::function<void(bool hidden)> callback);
  // True unless the current state is resumed.
  static bool hidden();
  // True once the application quits: its going-away is the last.
  static bool quitting() { return _state == AppLifecycle::detached; }

  // One lifecycle change: resumed runs the foreground callbacks, paused
  // and detached the going-away ones, each then the visibility callbacks.
  static void _didChangeState(AppLifecycle state);
  static AppLifecycle _stateOf(int qtApplicationState);

  static void resetForTests();

 private:
  static void _installObserver();

  static QList<std::function<void()>> _fore;
  static QList<std::function<void()>> _away;
  static QList<std::function<void(bool)>> _visibility;
  static bool _observerInstalled;
  static AppLifecycle _state;
};
