#pragma once
// The services that start-up brings up, one call per step. The base class
// calls the services of this build; a step whose subsystem is not part of
// the build yet is the service's absence and does nothing, until that
// subsystem's own call takes its place here. Tests install a recording
// stand-in (tests/fakes/recording_startup.h).
#include <QCoro/QCoroTask>
#include <QtCore/QString>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

// Where the keyboard-settle tracker reads and writes its remembered heights.
struct KeyboardRestHooks {
  std::function<std::optional<QString>()> load;
  std::function<void(const QString& text)> save;
};

class StartupServices {
 public:
  virtual ~StartupServices() = default;

  // Never null.
  static std::shared_ptr<StartupServices> current;

  // ---- the entry point's steps ----
  // The settings store (KV::init), then the credential store it names.
  virtual QCoro::Task<> loadSettings();
  // The theme controller (ThemeController::init).
  virtual void initTheme();
  // The raw stylus probe (RawInk::probe), started and not awaited.
  virtual void probeRawInk();
  // The keyboard-settle tracker's load and save hooks (KeyboardSettle).
  virtual void setKeyboardRestHooks(KeyboardRestHooks hooks);
  // The keyboard metrics observer (KeyboardInset::install).
  virtual void installKeyboardInset();
  // Mouse back-button presses as back requests (MouseBackButton::install).
  virtual void installMouseBackButton();
  // The share link saved before a restart becomes pending again (ShareLinks).
  virtual void loadPersistedShareLink();
  // The launch-request bridge to the host program (QuickLaunch::install).
  virtual void installQuickLaunch();
  // The root view in the host's window (QenApp).
  virtual void startRootView(QWidget* window);
  // The tracker of the last pointer-down; absent.
  virtual void installLastTap();

  // ---- core start's steps ----
  // The cover service starts listening to the repository; absent.
  virtual void bindCovers();
  // The repository (Repo::init).
  virtual QCoro::Task<> initRepo();
  // The in-app notification feed; absent.
  virtual void startNotificationCenter();
  // Calendar sync; absent.
  virtual void startCalendarSync();
  // Turns an interrupted recording's draft into a recording (RecordingCenter::recoverDraft).
  virtual QCoro::Task<> recoverRecordingDraft();
};
