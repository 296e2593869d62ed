#pragma once
// A task whose outcome many can await, any number of times: the "future"
// that a service keeps and hands out again (a save chain, a directory that is
// opened once). A failure is rethrown to every awaiter.
#include <QCoro/QCoroTask>
#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

template <typename T = void>
class SharedTask {
  struct Empty {};
  using Stored = std::conditional_t<std::is_void_v<T>, Empty, T>;

  struct State {
    bool done = false;
    std::optional<Stored> value;
    std::exception_ptr error;
    std::vector<std::coroutine_handle<>> waiters;
  };

 public:
  // An already completed task (only for void).
  SharedTask() requires std::is_void_v<T> : state_(std::make_shared<State>()) { state_->done = true; }

  // Starts awaiting task at once.
  explicit SharedTask(QCoro::Task<T> task) : state_(std::make_shared<State>()) {
    drive(std::move(task), state_);
  }

  bool isDone() const { return state_->done; }

  auto operator co_await() const noexcept {
    struct Awaiter {
      std::shared_ptr<State> state;
      bool await_ready() const noexcept { return state->done; }
      void await_suspend(std::coroutine_handle<> waiting) { state->waiters.push_back(waiting); }
      T await_resume() const {
        if (state->error) std::rethrow_exception(state->error);
        if constexpr (!std::is_void_v<T>) return *state->value;
      }
    };
    return Awaiter{state_};
  }

  // A fresh task that completes with this one, for callers that want a Task.
  QCoro::Task<T> wait() const {
    const SharedTask self = *this;
    co_return co_await self;
  }

 private:
  static QCoro::Task<> drive(QCoro::Task<T> task, std::shared_ptr<State> state) {
    try {
      if constexpr (std::is_void_v<T>) {
        co_await std::move(task);
      } else {
        state->value.emplace(co_await std::move(task));
      }
    } catch (...) {
      state->error = std::current_exception();
    }
    state->done = true;
    const auto waiters = std::move(state->waiters);
    for (auto waiting : waiters) waiting.resume();
  }

  std::shared_ptr<State> state_;
};
