#pragma once
// Pure data work (hashing, parsing, writing or reading the stored forms of
// thousands of items) on a pool thread, so that the UI thread is not held by
// it. The work takes copies and touches no service; its result re-enters the
// UI thread through the worker hand-off, moved, not copied. Hand the work over
// with std::move, so that what it captures is freed on the pool thread too.
// Its users link Qt6::Concurrent.
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QtConcurrent/QtConcurrent>
#include <QtCore/QCoreApplication>
#include <QtCore/QThread>
#include <QtCore/QThreadPool>
#include <memory>
#include <optional>
#include <type_traits>

#include "base/worker_handoff.h"

namespace off_thread {

// The pool of bulk image work (covers painted, encoded and decoded by the
// hundred): two threads. glibc's malloc gives each thread that allocates an
// arena of its own, which keeps what it freed; on the global pool, a thread
// per core, large images would swell that many arenas.
inline QThreadPool& bulkPool() {
  static const std::unique_ptr<QThreadPool> pool = [] {
    auto two = std::make_unique<QThreadPool>();
    two->setMaxThreadCount(2);
    // Its work uses Qt's image and font services, which end with the program's
    // main: the application's end waits for it, as it does for the global pool.
    qAddPostRoutine([] { bulkPool().waitForDone(); });
    return two;
  }();
  return *pool;
}

// The pool that opens files from outside (PDFs) under a time limit: an open given up on may keep its
// thread until the engine returns, so the next open takes another of the four. The application's end
// waits a few seconds for an open still running.
inline QThreadPool& intakePool() {
  static const std::unique_ptr<QThreadPool> pool = [] {
    auto four = std::make_unique<QThreadPool>();
    four->setMaxThreadCount(4);
    qAddPostRoutine([] { intakePool().waitForDone(5000); });
    return four;
  }();
  return *pool;
}

// The pool of the start-up load's reads of stored documents, a thread per core, on its own so that a
// test can wait for what the load handed out.
inline QThreadPool& loadPool() {
  static const std::unique_ptr<QThreadPool> pool = [] {
    auto perCore = std::make_unique<QThreadPool>();
    perCore->setMaxThreadCount(QThread::idealThreadCount());
    qAddPostRoutine([] { loadPool().waitForDone(); });
    return perCore;
  }();
  return *pool;
}

// The pool of reads behind the first screen that keep every core busy for seconds (the task lists' rows
// after the start-up load): a thread per core at idle priority, so that they take only the time that the
// UI thread and the covers leave.
inline QThreadPool& idlePool() {
  static const std::unique_ptr<QThreadPool> pool = [] {
    auto perCore = std::make_unique<QThreadPool>();
    perCore->setMaxThreadCount(QThread::idealThreadCount());
    perCore->setThreadPriority(QThread::IdlePriority);
    qAddPostRoutine([] { idlePool().waitForDone(); });
    return perCore;
  }();
  return *pool;
}

// The pool of global search's reads of documents: one thread, since the core reads one document at a time
// under its lock, and a pool of its own so that a test can wait for a pass's pieces.
inline QThreadPool& searchPool() {
  static const std::unique_ptr<QThreadPool> pool = [] {
    auto one = std::make_unique<QThreadPool>();
    one->setMaxThreadCount(1);
    qAddPostRoutine([] { searchPool().waitForDone(); });
    return one;
  }();
  return *pool;
}

// On the global pool unless another is named.
template <typename Work>
QCoro::Task<std::invoke_result_t<Work>> run(Work work, QThreadPool& pool = *QThreadPool::globalInstance()) {
  using Result = std::invoke_result_t<Work>;
  auto slot = std::make_shared<std::optional<Result>>();
  Work job = std::move(work);
  QFuture<void> future =
      QtConcurrent::run(&pool, [slot, job = std::move(job)]() mutable { slot->emplace(job()); });
  co_await future;
  QCoro::Task<> handoff = WorkerHandoff::pass();
  co_await std::move(handoff);
  Result result = std::move(**slot);
  co_return result;
}

// Frees data on a pool thread: maps and lists of thousands of items, whose
// freeing alone would hold the UI thread. Hand it over with std::move.
template <typename Data>
QCoro::Task<> release(Data data) {
  auto drop = [data = std::move(data)]() mutable {
    const Data gone = std::move(data);
    return true;
  };
  co_await run(std::move(drop));
}

}  // namespace off_thread
