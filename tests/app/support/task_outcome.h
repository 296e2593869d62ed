#pragma once
// Watches a QCoro task from a test: whether it has completed, and with what.
#include <QCoro/QCoroTask>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

template <typename T>
struct TaskOutcome {
  bool done = false;
  std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
  std::exception_ptr error;

  bool failed() const { return done && error; }
  bool succeeded() const { return done && !error; }
};

namespace task_outcome_detail {
template <typename T>
QCoro::Task<> capture(QCoro::Task<T> task, std::shared_ptr<TaskOutcome<T>> outcome) {
  try {
    if constexpr (std::is_void_v<T>) {
      co_await std::move(task);
      outcome->value = true;
    } else {
      outcome->value.emplace(co_await std::move(task));
    }
  } catch (...) {
    outcome->error = std::current_exception();
  }
  outcome->done = true;
}
}  // namespace task_outcome_detail

// Starts watching task; the outcome fills in when it completes.
template <typename T>
std::shared_ptr<TaskOutcome<T>> watch(QCoro::Task<T>&& task) {
  auto outcome = std::make_shared<TaskOutcome<T>>();
  task_outcome_detail::capture(std::move(task), outcome);
  return outcome;
}

// The text of a failed outcome's error.
inline std::string errorText(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& caught) {
    return caught.what();
  } catch (...) {
    return "(not a std::exception)";
  }
}
