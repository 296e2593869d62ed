#include "service_test.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>

#include "base/off_thread.h"
#include "base/service_resets.h"
#include "platform/file_io.h"
#include "repo/repo.h"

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
  // Files being opened (a PDF's check and load) finish before the turn delivers what they gave.
  off_thread::intakePool().waitForDone();
  // So are the start-up load's reads of the stored documents.
  off_thread::loadPool().waitForDone();
  // And the reads of the task lists' rows after the load.
  off_thread::idlePool().waitForDone();
  // And the pieces of a search pass.
  off_thread::searchPool().waitForDone();
  QCoreApplication::processEvents();
}

void ServiceTest::settleWrites() {
  constexpr int kWriteTurns = 8;
  for (int turn = 0; turn < kWriteTurns; ++turn) settleTurn();
}

void ServiceTest::resetServices() {
  ServiceResets::resetAll();
  // The repository keeps its observables in its header, so a program can use them without linking the
  // file that joins its reset to the list; called here, the reset is in every such program.
  Repo::resetForTests();
}
