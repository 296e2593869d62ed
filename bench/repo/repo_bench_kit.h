#pragma once
// What the repository's benchmarks share: running a step that completes
// without waiting, a started repository over a fresh directory, and texts
// of the sizes that documents hold.
#include <benchmark/benchmark.h>
#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <ctime>
#include <exception>

#include "bridge/native_lib.h"
#include "built_paths.h"
#include "platform/kv_io.h"
#include "platform/media_store_io.h"
#include "repo/repo.h"

namespace repo_bench_kit {

// The benchmark program's body, inside an application named as the app is,
// so that the settings and store paths are the app's own.
template <typename App = QCoreApplication>
int runBenchmarks(int argc, char** argv) {
  QCoreApplication::setOrganizationName(QStringLiteral("Marrowleaf"));
  QCoreApplication::setApplicationName(QStringLiteral("Marrowleaf"));
  App app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

// The CPU time the calling thread has used, in milliseconds: what it worked,
// without the time the machine gave to other processes meanwhile.
inline double threadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Runs a task to its end; a step that saves waits for the writer thread,
// whose result comes back through the event loop. What the task throws is
// thrown here, so that a failed step ends the run instead of waiting for ever.
template <typename T>
void runNow(QCoro::Task<T> task) {
  bool done = false;
  std::exception_ptr failure;
  [](QCoro::Task<T> task, bool& done, std::exception_ptr& failure) -> QCoro::Task<> {
    try {
      co_await std::move(task);
    } catch (...) {
      failure = std::current_exception();
    }
    done = true;
  }(std::move(task), done, failure);
  while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  if (failure) std::rethrow_exception(failure);
}

// A fresh, empty application-support directory and a started repository;
// or, given a directory, that one with the store it holds.
class Workspace {
 public:
  Workspace() : Workspace(QString()) {}
  explicit Workspace(const QString& dir) {
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.isEmpty() ? dir_.path() : dir));
    // A profile may point at a stripped copy of the core.
    if (!qEnvironmentVariableIsSet(NativeLib::kLibraryDirVariable))
      qputenv(NativeLib::kLibraryDirVariable, built_paths::bytesOf(QEN_REAL_DIR));
    Repo::resetForTests();
    KV::resetForTests();
    MediaStore::reset();  // its folder is the workspace's
    runNow(KV::init());
  }
  ~Workspace() {
    Repo::resetForTests();
    KV::resetForTests();
  }
  void start() { runNow(Repo::init()); }

 private:
  QTemporaryDir dir_;
};

inline QString filler(qsizetype length) {
  QString text;
  text.reserve(length);
  while (text.size() < length) text += QStringLiteral("The quick brown fox jumps over the lazy dog. ");
  text.truncate(length);
  return text;
}

inline QString strokeText(int n) {
  QString points;
  for (int i = 0; i < 60; ++i) points += QStringLiteral("[%1.25,%2.5,0.5],").arg(n % 900 + i).arg(i * 3);
  points.chop(1);
  return QStringLiteral(R"({"c":"#1e2a3b","w":2.5,"t":"pen","p":[%1]})").arg(points);
}

}  // namespace repo_bench_kit
