#pragma once
// Waiting for a task at most so long on the application's clock. Only the
// wait ends: the task runs on, and what it gives later is dropped.
#include <QCoro/QCoroTask>
#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

#include "base/clock.h"

// The wait ran out before the task completed.
class AiTimeLimitReached : public std::runtime_error {
 public:
  AiTimeLimitReached() : std::runtime_error("time limit reached") {}
};

namespace ai_time_limit {

template <typename T>
struct Race {
  std::optional<T> value;
  std::exception_ptr error;
  bool done = false;
  bool timedOut = false;
  std::coroutine_handle<> waiter;
  std::unique_ptr<Timer> timer;

  void wake() {
    timer.reset();
    if (const std::coroutine_handle<> next = std::exchange(waiter, {})) next.resume();
  }
};

template <typename T>
QCoro::Task<> runInto(QCoro::Task<T> task, std::shared_ptr<Race<T>> race) {
  try {
    race->value.emplace(co_await std::move(task));
  } catch (...) {
    race->error = std::current_exception();
  }
  race->done = true;
  if (!race->timedOut) race->wake();
}

template <typename T>
struct RaceAwaiter {
  std::shared_ptr<Race<T>> race;
  qint64 ms;
  bool await_ready() const noexcept { return race->done; }
  void await_suspend(std::coroutine_handle<> waiting) {
    race->waiter = waiting;
    Race<T>* state = race.get();  // the timer belongs to the state
    race->timer = std::make_unique<Timer>([state] {
      state->timedOut = true;
      state->wake();
    });
    race->timer->start(ms);
  }
  void await_resume() const noexcept {}
};

// The task's result, or AiTimeLimitReached once ms have passed without one.
template <typename T>
QCoro::Task<T> within(QCoro::Task<T> task, qint64 ms) {
  auto race = std::make_shared<Race<T>>();
  auto run = runInto(std::move(task), race);
  RaceAwaiter<T> wait{race, ms};
  co_await wait;
  if (!race->done) throw AiTimeLimitReached();
  if (race->error) std::rethrow_exception(race->error);
  T value = std::move(*race->value);
  co_return value;
}

}  // namespace ai_time_limit
