#pragma once
// A repository signed in to the loopback Drive, which runs on a thread of its
// own in this same process, and a watch of the longest stretch the event loop
// was held.
#include <QtCore/QElapsedTimer>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <cstdio>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

#include "drive/drive_storage.h"
#include "fake_drive.h"
#include "memory_credentials.h"
#include "repo/repo_internal.h"
#include "repo/repo_sync_engine.h"
#include "repo_bench_kit.h"

namespace repo_bench_kit {

// Records the longest time between two turns of the event loop, by the wall
// clock and by the CPU time the UI thread spent in it (on a loaded machine a
// slice's wall time is mostly the thread waiting for a core). With
// QEN_BENCH_SLICES_MS set, each slice longer than that many ms of wall time
// is printed as "slice <start> <end> cpu <ms>", start and end in
// monotonic-clock nanoseconds, to be laid beside a profile's samples (perf
// record -k CLOCK_MONOTONIC).
class SliceWatch {
 public:
  SliceWatch() {
    bool printing = false;
    const qint64 printFromNs = qEnvironmentVariableIntValue("QEN_BENCH_SLICES_MS", &printing) * 1'000'000LL;
    QObject::connect(&timer_, &QTimer::timeout, [this, printing, printFromNs] {
      const qint64 now = clock_.nsecsElapsed();
      const double cpuMs = threadCpuMs();
      longestNs = std::max(longestNs, now - lastNs_);
      longestCpuMs = std::max(longestCpuMs, cpuMs - lastCpuMs_);
      if (printing && now - lastNs_ > printFromNs) {
        const qint64 origin = clock_.msecsSinceReference() * 1'000'000LL;
        std::fprintf(stderr, "slice %lld %lld cpu %.3f\n", static_cast<long long>(origin + lastNs_),
                     static_cast<long long>(origin + now), cpuMs - lastCpuMs_);
      }
      lastNs_ = now;
      lastCpuMs_ = cpuMs;
    });
    clock_.start();
    lastCpuMs_ = threadCpuMs();
    timer_.start(0);
  }
  qint64 longestNs = 0;
  double longestCpuMs = 0;

 private:
  QTimer timer_;
  QElapsedTimer clock_;
  qint64 lastNs_ = 0;
  double lastCpuMs_ = 0;
};

// The loopback Drive on a thread of its own, so that its request handling is
// not counted as the program's: the event loop watched is the program's alone.
class DriveThread {
 public:
  DriveThread() {
    anchor_.moveToThread(&thread_);
    thread_.start();
    onItsThread([this] {
      drive_ = std::make_unique<FakeDrive>();
      drive_->http.keepBodies = false;
      host_ = drive_->host();
    });
  }
  ~DriveThread() {
    onItsThread([this] { drive_.reset(); });
    thread_.quit();
    thread_.wait();
  }
  DriveThread(const DriveThread&) = delete;
  DriveThread& operator=(const DriveThread&) = delete;

  QString host() const { return host_; }

  // Runs read on the fake's thread, between its requests, and returns what it returns.
  template <typename F>
  auto look(F read) {
    std::invoke_result_t<F, const FakeDrive&> result{};
    onItsThread([&] { result = read(std::as_const(*drive_)); });
    return result;
  }

 private:
  void onItsThread(const std::function<void()>& step) {
    QMetaObject::invokeMethod(&anchor_, step, Qt::BlockingQueuedConnection);
  }

  QThread thread_;
  QObject anchor_;
  std::unique_ptr<FakeDrive> drive_;
  QString host_;
};

struct Connected {
  Connected() {
    DriveStorage::apiHost() = drive.host();
    runNow(storage_io::initCredentials(std::make_unique<MemoryCredentialBackend>(credentials)));
    storage_io::saveDriveToken(QStringLiteral("ya29.drive"), Clock::nowMs() + 24 * 3'600'000LL);
    storage_io::saveDriveAccount(QStringLiteral("ada@example.com"), QStringLiteral("Ada"), {});
    storage_io::saveStoreOwner(QStringLiteral("ada@example.com"));
    workspace.start();
    Repo::_syncEngine = std::make_shared<DriveSyncEngine>();
    bool connected = false;
    [](bool& connected) -> QCoro::Task<> { connected = co_await Repo::tryAutoConnect(); }(connected);
    while (!connected) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  static int sync() {
    int count = -1;
    [](int& count) -> QCoro::Task<> {
      try {
        count = co_await Repo::syncNow();
      } catch (const std::exception&) {
        count = -2;
      }
    }(count);
    while (count == -1) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return count;
  }

  Workspace workspace;
  DriveThread drive;
  std::shared_ptr<MemoryCredentialState> credentials = std::make_shared<MemoryCredentialState>();
};

}  // namespace repo_bench_kit
