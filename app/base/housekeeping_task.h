#pragma once
// HousekeepingTask: a coroutine whose own code runs in the housekeeping zone,
// across its waits: the document edits it makes are not the user's authored
// edits. The zone holds only while its code runs (and what it calls, up to
// the callee's first wait), never while other code runs during its waits, so
// an edit the user makes meanwhile stays the user's.
#include <coroutine>
#include <exception>
#include <utility>

class HousekeepingTask {
 public:
  struct promise_type;
  using Handle = std::coroutine_handle<promise_type>;

  // Whether the code running now belongs to a housekeeping task.
  static bool running() { return depth_ > 0; }

  struct promise_type {
    std::coroutine_handle<> continuation;
    std::exception_ptr error;
    bool detached = false;  // its task object is gone: the frame ends itself

    HousekeepingTask get_return_object() { return HousekeepingTask(Handle::from_promise(*this)); }
    auto initial_suspend() noexcept { return Start{}; }
    auto final_suspend() noexcept { return Finish{}; }
    void return_void() {}
    void unhandled_exception() { error = std::current_exception(); }
    template <typename Awaitable>
    auto await_transform(Awaitable&& awaitable) {
      return Wait<decltype(awaiterOf(std::forward<Awaitable>(awaitable)))>{
          awaiterOf(std::forward<Awaitable>(awaitable))};
    }
  };

  HousekeepingTask(HousekeepingTask&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
  HousekeepingTask(const HousekeepingTask&) = delete;
  HousekeepingTask& operator=(const HousekeepingTask&) = delete;
  HousekeepingTask& operator=(HousekeepingTask&&) = delete;
  ~HousekeepingTask() {
    if (!handle_) return;
    if (handle_.done())
      handle_.destroy();
    else
      handle_.promise().detached = true;
  }

  // Awaited by another coroutine: resumes it when the body has ended, and
  // passes on what the body threw.
  auto operator co_await() const noexcept {
    struct Awaiter {
      Handle handle;
      bool await_ready() const noexcept { return handle.done(); }
      void await_suspend(std::coroutine_handle<> awaiting) const noexcept {
        handle.promise().continuation = awaiting;
      }
      void await_resume() const {
        if (handle.promise().error) std::rethrow_exception(handle.promise().error);
      }
    };
    return Awaiter{handle_};
  }

 private:
  explicit HousekeepingTask(Handle handle) : handle_(handle) {}

  struct Start {
    bool await_ready() const noexcept { return true; }
    void await_suspend(std::coroutine_handle<>) const noexcept {}
    void await_resume() const noexcept { ++depth_; }
  };
  struct Finish {
    bool await_ready() const noexcept { return false; }
    std::coroutine_handle<> await_suspend(Handle handle) const noexcept {
      --depth_;
      const std::coroutine_handle<> next = handle.promise().continuation;
      if (handle.promise().detached) handle.destroy();
      return next ? next : std::noop_coroutine();
    }
    void await_resume() const noexcept {}
  };

  template <typename Awaitable>
  static decltype(auto) awaiterOf(Awaitable&& awaitable) {
    if constexpr (requires { std::forward<Awaitable>(awaitable).operator co_await(); })
      return std::forward<Awaitable>(awaitable).operator co_await();
    else
      return std::forward<Awaitable>(awaitable);
  }

  // One wait of the body: out of the zone while suspended, back in when resumed.
  template <typename Awaiter>
  struct Wait {
    Awaiter inner;
    bool left = false;
    bool await_ready() { return inner.await_ready(); }
    template <typename Promise>
    auto await_suspend(std::coroutine_handle<Promise> handle) {
      --depth_;
      left = true;
      try {
        return inner.await_suspend(handle);
      } catch (...) {
        ++depth_;
        left = false;
        throw;
      }
    }
    decltype(auto) await_resume() {
      if (std::exchange(left, false)) ++depth_;
      return inner.await_resume();
    }
  };

  static inline int depth_ = 0;
  Handle handle_;
};
