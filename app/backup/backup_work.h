#pragma once
// Pure data work of the backup operations (hashing media, writing and reading
// the stored forms of thousands of documents) on a pool thread, so that the
// UI thread is not held by it. The work takes copies and touches no service.
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QtConcurrent/QtConcurrent>
#include <type_traits>

#include "base/worker_handoff.h"

namespace backup_work {

template <typename Work>
QCoro::Task<std::invoke_result_t<Work>> offThread(Work work) {
  QFuture<std::invoke_result_t<Work>> future = QtConcurrent::run(std::move(work));
  std::invoke_result_t<Work> result = co_await future;
  QCoro::Task<> handoff = WorkerHandoff::pass();
  co_await std::move(handoff);
  co_return result;
}

}  // namespace backup_work
