#pragma once
// A recording stand-in for the services that start-up brings up: each call
// is appended to one log as "service.call", and the repository's start
// follows a script of failures a test sets.
#include <QtCore/QStringList>
#include <deque>
#include <functional>
#include <stdexcept>

#include "main/startup_services.h"
#include "memory_credentials.h"
#include "platform/kv_io.h"
#include "platform/storage_io.h"
#include "repo/repo.h"

class RecordingStartup : public StartupServices {
 public:
  // The settings store, and an in-memory credential store in place of the system's.
  QCoro::Task<> loadSettings() override {
    log.append(QStringLiteral("kv.init"));
    co_await KV::init();
    co_await storage_io::initCredentials(std::make_unique<MemoryCredentialBackend>(credentials));
  }
  void initTheme() override { log.append(QStringLiteral("theme.init")); }
  void probeRawInk() override { log.append(QStringLiteral("rawInk.probe")); }
  void setKeyboardRestHooks(KeyboardRestHooks hooks) override {
    log.append(QStringLiteral("keyboardSettle.hooks"));
    keyboardRest = std::move(hooks);
  }
  void installKeyboardInset() override { log.append(QStringLiteral("keyboardInset.install")); }
  void installMouseBackButton() override { log.append(QStringLiteral("mouseBackButton.install")); }
  void loadPersistedShareLink() override { log.append(QStringLiteral("shareLinks.loadPersisted")); }
  void installQuickLaunch() override { log.append(QStringLiteral("quickLaunch.install")); }
  void startRootView(QWidget* window) override {
    log.append(QStringLiteral("rootView.start"));
    rootWindow = window;
    repoReadyAtRootView = Repo::ready.value();
  }
  void installLastTap() override { log.append(QStringLiteral("lastTap.install")); }

  void bindCovers() override { log.append(QStringLiteral("covers.bind")); }
  // Throws the next scripted error, if any; then succeeds as the
  // repository's start would, by setting ready, or runs the real one.
  QCoro::Task<> initRepo() override {
    log.append(QStringLiteral("repo.init"));
    if (!repoFailures.empty()) {
      const std::string error = repoFailures.front();
      repoFailures.pop_front();
      throw std::runtime_error(error);
    }
    if (realRepo) {
      co_await StartupServices::initRepo();
      co_return;
    }
    Repo::ready.set(true);
  }
  void startNotificationCenter() override {
    log.append(QStringLiteral("notifications.start"));
    if (notificationsThrow) throw std::runtime_error("notification centre broke");
  }
  void startCalendarSync() override { log.append(QStringLiteral("calendar.start")); }
  QCoro::Task<> recoverRecordingDraft() override {
    log.append(QStringLiteral("recordings.recoverDraft"));
    co_return;
  }

  QStringList log;
  std::shared_ptr<MemoryCredentialState> credentials = std::make_shared<MemoryCredentialState>();
  std::deque<std::string> repoFailures;
  bool notificationsThrow = false;
  bool realRepo = false;
  KeyboardRestHooks keyboardRest;
  QWidget* rootWindow = nullptr;
  bool repoReadyAtRootView = true;
};
