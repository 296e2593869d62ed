#include "main/startup_services.h"

#include "platform/keyboard_inset_io.h"
#include "platform/kv_io.h"
#include "platform/raw_ink_io.h"
#include "base/uncaught.h"
#include "platform/quick_launch.h"
#include "repo/repo.h"

std::shared_ptr<StartupServices> StartupServices::current = std::make_shared<StartupServices>();

QCoro::Task<> StartupServices::loadSettings() { return KV::init(); }
void StartupServices::initTheme() {}
void StartupServices::probeRawInk() { uncaught::launch(RawInk::probe()); }
void StartupServices::setKeyboardRestHooks(KeyboardRestHooks) {}
void StartupServices::installKeyboardInset() { KeyboardInset::install(); }
void StartupServices::installMouseBackButton() {}
void StartupServices::loadPersistedShareLink() {}
void StartupServices::installQuickLaunch() { QuickLaunch::install(); }
void StartupServices::startRootView(QWidget*) {}
void StartupServices::installLastTap() {}

void StartupServices::bindCovers() {}
QCoro::Task<> StartupServices::initRepo() { return Repo::init(); }
void StartupServices::startNotificationCenter() {}
void StartupServices::startCalendarSync() {}
QCoro::Task<> StartupServices::recoverRecordingDraft() { co_return; }
