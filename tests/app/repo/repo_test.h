#pragma once
// Base fixture of the repository's tests: the real core (the qenlib of this
// build), an initialised settings store, the recording services installed,
// and helpers to start, close or crash and start again, and read the local
// store.
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QThreadPool>
#include <functional>

#include "base/app_dirs.h"
#include "bridge/native_lib.h"
#include "bridge/qen.h"
#include "built_paths.h"
#include "platform/file_io.h"
#include "platform/fs_keys.h"
#include "platform/kv_io.h"
#include "program_end.h"
#include "recording_services.h"
#include "repo/doc_log.h"
#include "repo/repo_internal.h"
#include "service_test.h"
#include "task_outcome.h"

class RepoTest : public ServiceTest {
 protected:
  RepoTest() {
    qputenv(NativeLib::kLibraryDirVariable, built_paths::bytesOf(QEN_REAL_DIR));
    EXPECT_TRUE(watch(KV::init())->succeeded());
    services.install();
  }
  ~RepoTest() override { qunsetenv(NativeLib::kLibraryDirVariable); }

  // Runs Repo::init to its end.
  static void start() {
    const auto outcome = settle(Repo::init());
    ASSERT_TRUE(outcome->done);
    ASSERT_FALSE(outcome->failed()) << failureText(outcome->error);
  }

  // Closes the program as closing its window does (the going-away save,
  // then nothing more runs), then starts it again on what the close left on
  // the disk; whileDown runs between the two.
  void restart(const std::function<void()>& whileDown = {}) {
    endProgram();
    startAgain(whileDown);
  }

  // Ends the repository without its close, as a crash does once the writes
  // under way have landed (the documents' writer, the sync caches, the
  // settings), then starts it again on what the disk holds; whileDown runs
  // between the two.
  void crashAndRestart(const std::function<void()>& whileDown = {}) {
    file_io::waitForWrites();
    awaitSyncCaches();
    ASSERT_TRUE(settle(KV::flush())->succeeded());
    startAgain(whileDown);
  }

  // A new process's start on what the disk holds, after the test ended the
  // program: the repository, the settings and the lifecycle's callbacks as
  // at launch, the same services.
  void startAgain(const std::function<void()>& whileDown = {}) {
    Repo::resetForTests();
    if (whileDown) whileDown();
    KV::resetForTests();
    AppEnv::resetForTests();
    ASSERT_TRUE(watch(KV::init())->succeeded());
    services.install();
    start();
  }

  // Lets the write of the sync caches end: its work on the pool thread, then
  // the turn that stores what that work made.
  static void awaitSyncCaches() {
    for (int turn = 0; turn < kSettleTurns && !Repo::_state._syncCachesWrite.isDone(); ++turn) {
      QThreadPool::globalInstance()->waitForDone();
      settleTurn();
    }
    ASSERT_TRUE(Repo::_state._syncCachesWrite.isDone());
  }

  static void await(QCoro::Task<> task) {
    const auto outcome = settle(std::move(task));
    ASSERT_TRUE(outcome->done);
    ASSERT_FALSE(outcome->failed()) << failureText(outcome->error);
  }

  static std::string failureText(const std::exception_ptr& error) {
    if (!error) return {};
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      return e.what();
    } catch (...) {
      return "unknown error";
    }
  }

  // A note with the text, edit-marked as the editor would.
  static void writeNote(const QString& id, const QString& text) {
    if (!qen::docExists(id)) qen::createDoc(id, QStringLiteral("note"), repo::nowMs());
    qen::noteSetText(id, text, repo::nowMs());
    Repo::_touch(id);
  }

  // The directory of a namespace's document store.
  static QString storeDir(const QString& ns = {}) {
    const QString name = ns.isEmpty() ? QStringLiteral("qen-docs") : QStringLiteral("qen-docs@") + ns;
    return app_dirs::supportDir() + QStringLiteral("/qen_store/") + fs_keys::encodeFsKey(name);
  }
  static QString docPath(const QString& id, const QString& ns = {}) {
    return storeDir(ns) + u'/' + fs_keys::encodeFsKey(id);
  }
  static std::optional<QByteArray> storedBytes(const QString& id, const QString& ns = {}) {
    QFile file(docPath(id, ns));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return file.readAll();
  }

  // What the store holds of a document: its file, then its log's records,
  // read into a scratch document and exported again.
  static std::optional<QByteArray> storedState(const QString& id, const QString& ns = {}) {
    const auto file = storedBytes(id, ns);
    if (!file) return std::nullopt;
    const QString scratch = QStringLiteral("#stored-state");
    qen::docImport(scratch, *file);
    QFile log(storeDir(ns) + QStringLiteral("/#logs/") + fs_keys::boundedFsKey(id));
    if (log.open(QIODevice::ReadOnly)) {
      for (const QByteArray& update : doc_log::read(log.readAll()).updates) qen::docImport(scratch, update);
    }
    const auto state = qen::docExport(scratch);
    qen::docRemove(scratch);
    return state;
  }

  RecordingServices services;
};
