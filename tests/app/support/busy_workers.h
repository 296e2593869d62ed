#pragma once

#include <QtCore/QSemaphore>
#include <QtCore/QThreadPool>
#include <limits>
#include <memory>

// Keeps every worker of a thread pool (the global one unless named) busy until released (at the latest
// when it goes), so work sent there meanwhile is under way but not done: a test can look at what holds
// while it waits. The constructor returns once every worker holds: a hold only queued could be overtaken
// by work of a higher priority sent after it (an idle pool queues what it is given at the lowest
// priority), and a worker busy with other work would take the hold only after it. The semaphores the
// workers wait on outlive this object.
class BusyWorkers {
 public:
  explicit BusyWorkers(QThreadPool* pool = QThreadPool::globalInstance()) : count_(pool->maxThreadCount()) {
    for (int i = 0; i < count_; ++i) {
      pool->start(
          [held = held_, free = free_] {
            held->release();
            free->acquire();
          },
          std::numeric_limits<int>::max());
    }
    held_->acquire(count_);
  }
  ~BusyWorkers() { release(); }
  BusyWorkers(const BusyWorkers&) = delete;
  BusyWorkers& operator=(const BusyWorkers&) = delete;

  void release() {
    free_->release(count_);
    count_ = 0;
  }

 private:
  std::shared_ptr<QSemaphore> held_ = std::make_shared<QSemaphore>();
  std::shared_ptr<QSemaphore> free_ = std::make_shared<QSemaphore>();
  int count_;
};
