#include "service_test.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>

#include "base/worker_handoff.h"
#include "platform/app_env_io.h"
#include "platform/credentials.h"
#include "platform/file_io.h"
#include "platform/kv_io.h"
#include "platform/launch_bridge_io.h"
#include "platform/media_store_io.h"
#include "platform/prefs_io.h"
#include "platform/quick_launch.h"
#include "platform/raw_ink_io.h"
#include "platform/resume_state.h"
#include "platform/storage_io.h"
#include "platform/wake_lock_io.h"
#include "platform/widgets/keyboard_inset_io.h"
#include "repo/presence.h"
#include "repo/repo.h"
#include "share/share_client.h"

namespace {
const char* const kVariables[3] = {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"};
const char* const kFolders[3] = {"data", "cache", "config"};
// One turn per document of a save left running; more than any test leaves.
constexpr int kDrainTurns = 50;
}  // namespace

TempAppDirs::TempAppDirs() {
  for (int i = 0; i < 3; ++i) {
    wasSet_[i] = qEnvironmentVariableIsSet(kVariables[i]);
    saved_[i] = qgetenv(kVariables[i]);
    const QString folder = root_.filePath(QLatin1String(kFolders[i]));
    QDir().mkpath(folder);
    qputenv(kVariables[i], QFile::encodeName(folder));
  }
}

TempAppDirs::~TempAppDirs() {
  for (int i = 0; i < 3; ++i) {
    if (wasSet_[i])
      qputenv(kVariables[i], saved_[i]);
    else
      qunsetenv(kVariables[i]);
  }
}

ServiceTest::ServiceTest() {
  resetServices();
  Clock::install(&clock);
}

ServiceTest::~ServiceTest() {
  // Saves that a test left running end here, in its own directories, not in
  // the next test.
  for (int turn = 0; turn < kDrainTurns; ++turn) settleTurn();
  resetServices();
  Clock::install(nullptr);
}

void ServiceTest::settleTurn() {
  file_io::waitForWrites();
  QCoreApplication::processEvents();
}

void ServiceTest::settleWrites() {
  constexpr int kWriteTurns = 8;
  for (int turn = 0; turn < kWriteTurns; ++turn) settleTurn();
}

void ServiceTest::resetServices() {
  Repo::resetForTests();
  Presence::resetForTests();
  ShareStore::resetForTests();
  ShareSync::resetForTests();
  KV::resetForTests();
  Credentials::resetForTests();
  Prefs::resetForTests();
  prefs_io::resetForTests();
  ResumeState::resetForTests();
  LaunchBridge::resetForTests();
  QuickLaunch::resetForTests();
  AppEnv::resetForTests();
  KeyboardInset::resetForTests();
  WakeLock::resetForTests();
  RawInk::resetForTests();
  MediaStore::reset();
  WorkerHandoff::resetForTests();
}
