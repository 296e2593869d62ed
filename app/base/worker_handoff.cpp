/*
 * Parks coroutines that await pass while holding is set, and resumes them on release; with holding
 * clear, pass finishes without suspending. The flag and the handles have no lock, so all calls
 * belong on one thread.
 */
#include "base/worker_handoff.h"

#include <coroutine>
#include <utility>
#include <vector>

#include "base/service_resets.h"

namespace {

struct HandoffState {
  bool holding = false;
  std::vector<std::coroutine_handle<>> waiting;
};

HandoffState& state() {
  static HandoffState s;
  return s;
}

struct HeldResult {
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> handle) { state().waiting.push_back(handle); }
  void await_resume() const noexcept {}
};

}  // namespace

QCoro::Task<> WorkerHandoff::pass() {
  if (state().holding) co_await HeldResult{};
}

void WorkerHandoff::hold() { state().holding = true; }

void WorkerHandoff::release() {
  // Cleared before the loop, and the list is swapped out, so a resumed coroutine can call pass
  // without changing the list being walked.
  state().holding = false;
  // A resumed result may start work whose result arrives while this runs; it passes at once.
  for (std::coroutine_handle<> handle : std::exchange(state().waiting, {})) handle.resume();
}

int WorkerHandoff::waiting() { return int(state().waiting.size()); }

void WorkerHandoff::resetForTests() { release(); }

namespace {
[[maybe_unused]] const bool joinedWorkerHandoffResets =
    ServiceResets::join("WorkerHandoff", &WorkerHandoff::resetForTests);
}  // namespace
