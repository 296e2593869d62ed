#pragma once

#include <QtCore/QSemaphore>
#include <QtCore/QThreadPool>
#include <memory>

// Keeps every worker of the global thread pool busy until released (at the latest when it goes), so work
// sent there meanwhile is under way but not done: a test can look at what holds while it waits. A worker
// that was busy with other work takes its turn later; the semaphore it waits on outlives this object.
class BusyWorkers {
 public:
  BusyWorkers() : count_(QThreadPool::globalInstance()->maxThreadCount()) {
    for (int i = 0; i < count_; ++i)
      QThreadPool::globalInstance()->start([free = free_] { free->acquire(); });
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
