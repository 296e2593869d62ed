#pragma once
// Observable state of the static services. A listener is held by a
// Subscription and ends with it; listeners may subscribe or unsubscribe (and
// even destroy the observable) while a notification runs.
#include <concepts>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

// Ends its listener when destroyed or cancelled; moves, never copies.
class Subscription {
 public:
  Subscription() = default;
  explicit Subscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
  Subscription(Subscription&& other) noexcept : cancel_(std::exchange(other.cancel_, {})) {}
  Subscription& operator=(Subscription&& other) noexcept {
    if (this != &other) {
      cancel();
      cancel_ = std::exchange(other.cancel_, {});
    }
    return *this;
  }
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;
  ~Subscription() { cancel(); }

  void cancel() {
    if (auto cancel = std::exchange(cancel_, {})) cancel();
  }
  bool active() const { return bool(cancel_); }

 private:
  std::function<void()> cancel_;
};

namespace observable_detail {

template <typename... Args>
class Listeners {
 public:
  using Listener = std::function<void(Args...)>;

  Subscription add(Listener listener) {
    auto entry = std::make_shared<Entry>(Entry{std::move(listener), true});
    state_->entries.push_back(entry);
    std::weak_ptr<State> weakState = state_;
    std::weak_ptr<Entry> weakEntry = entry;
    return Subscription([weakState, weakEntry] {
      const auto state = weakState.lock();
      const auto entry = weakEntry.lock();
      if (!state || !entry) return;
      entry->live = false;
      std::erase(state->entries, entry);
    });
  }

  // Calls the listeners present when the call starts, skipping any that
  // unsubscribe on the way.
  void call(const Args&... args) const {
    const auto state = state_;
    const auto snapshot = state->entries;
    for (const auto& entry : snapshot) {
      if (entry->live) entry->listener(args...);
    }
  }

  int count() const { return int(state_->entries.size()); }

 private:
  struct Entry {
    Listener listener;
    bool live;
  };
  struct State {
    std::vector<std::shared_ptr<Entry>> entries;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace observable_detail

// A change notice without a value.
class Notifier {
 public:
  Subscription listen(std::function<void()> listener) { return listeners_.add(std::move(listener)); }
  void notify() const { listeners_.call(); }
  int listenerCount() const { return listeners_.count(); }

 private:
  observable_detail::Listeners<> listeners_;
};

// A value that tells its listeners when it changes.
template <typename T>
class Observable {
 public:
  Observable() = default;
  explicit Observable(T value) : value_(std::move(value)) {}
  Observable(const Observable&) = delete;
  Observable& operator=(const Observable&) = delete;

  const T& value() const { return value_; }

  // Stores the value and notifies, unless it equals the current one.
  void set(T value) {
    if constexpr (std::equality_comparable<T>) {
      if (value_ == value) return;
    }
    // The argument is the listeners' copy of the new value.
    value_ = value;
    listeners_.call(value);
  }

  // Listeners receive the value as it was when the notification started,
  // even if one of them sets a new one.
  Subscription listen(std::function<void(const T&)> listener) { return listeners_.add(std::move(listener)); }
  void notify() const {
    const T current = value_;
    listeners_.call(current);
  }
  int listenerCount() const { return listeners_.count(); }

 private:
  T value_{};
  observable_detail::Listeners<T> listeners_;
};
