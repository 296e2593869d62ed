#pragma once

#include <QtCore/QSemaphore>
#include <QtCore/QThreadPool>
#include <memory>

// Keeps every worker of a thread pool (the global one unless named) busy until released (at the latest
// when it goes), so work sent there meanwhile is under way but not done: a test can look at what holds
// while it waits. A worker that was busy with other work takes its turn later; the semaphore it waits on
// outlives this object.
class BusyWorkers {
 public:
  explicit BusyWorkers(QThreadPool* pool = QThreadPool::globalInstance()) : count_(pool->maxThreadCount()) {
    for (int i = 0; i < count_; ++i) pool->start([free = free_] { free->acquire(); });
  }
  ~BusyWorkers() { release(); }
  BusyWorkers(const BusyWorkers&) = delete;
  BusyWorkers& operator=(const BusyWorkers&) = delete;

  void release() {
    free_->release(count_);
    count_ = 0;
  }

 private:
  std::shared_ptr<QSemaphore> free_ = std::make_shared<QSemaphore>();
  int count_;
};
