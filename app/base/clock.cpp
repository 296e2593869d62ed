/*
 * Answers every time query from the installed source, or from the system clock when none is
 * installed. A Timer keeps the callback and asks the current source for a backend when it is
 * started; the backend fires into the Timer, which then runs the callback. System backends wrap a
 * QTimer and fire from the event loop, while manual ones are entries in their clock's schedule and
 * fire only inside advance(). Delays are coroutines resumed by such a Timer.
 */
#include "base/clock.h"

#include <QtCore/QDateTime>
#include <QtCore/QTimer>
#include <algorithm>
#include <chrono>
#include <coroutine>

namespace {

class SystemTimer : public TimerBackend {
 public:
  explicit SystemTimer(std::function<void()> onFire) : onFire_(std::move(onFire)) {
    timer_->setTimerType(Qt::PreciseTimer);
    // The connection has no context object, so it lasts as long as the QTimer; the destructor has
    // to end it before the captured pointer goes stale.
    QObject::connect(timer_, &QTimer::timeout, [this] { fire(); });
  }

  ~SystemTimer() override {
    *alive_ = false;
    timer_->stop();
    // A QTimer must not be deleted while it emits timeout, which is the
    // case when the owner is destroyed from inside its own callback.
    if (firing_) {
      // The QTimer lives on until the event loop deletes it, so it is cut off from this object
      // first.
      QObject::disconnect(timer_, nullptr, nullptr, nullptr);
      timer_->deleteLater();
    } else {
      delete timer_;
    }
  }

  void start(qint64 intervalMs, bool periodic) override {
    timer_->setSingleShot(!periodic);
    timer_->start(std::chrono::milliseconds(intervalMs));
  }
  void stop() override { timer_->stop(); }
  bool isActive() const override { return timer_->isActive(); }

 private:
  void fire() {
    // This copy of the shared flag outlives the object, so it can still be read after a callback
    // that destroyed the timer.
    const auto alive = alive_;
    firing_ = true;
    onFire_();
    if (*alive) firing_ = false;
  }

  QTimer* timer_ = new QTimer;
  std::function<void()> onFire_;
  bool firing_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class SystemClock : public ClockSource {
 public:
  qint64 wallMs() const override { return QDateTime::currentMSecsSinceEpoch(); }
  qint64 monotonicMs() const override {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
  }
  qint64 monotonicUs() const override {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
  }
  std::unique_ptr<TimerBackend> createTimer(std::function<void()> onFire) override {
    return std::make_unique<SystemTimer>(std::move(onFire));
  }
};

SystemClock& systemClock() {
  static SystemClock clock;
  return clock;
}

// Not owned: an installed source must stay alive until another one replaces it.
ClockSource* installed = nullptr;
quint64 installGeneration = 1;

// Resumes the awaiting coroutine when its timer fires.
class DelayAwaiter {
 public:
  explicit DelayAwaiter(qint64 ms) : ms_(ms) {}
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> waiting) {
    // Resuming ends the wait and destroys this awaiter with its timer, from inside that timer's
    // own callback.
    timer_->setCallback([waiting] { waiting.resume(); });
    timer_->start(ms_);
  }
  void await_resume() const noexcept {}

 private:
  qint64 ms_;
  std::unique_ptr<Timer> timer_ = std::make_unique<Timer>();
};

}  // namespace

qint64 Clock::nowMs() { return source().wallMs(); }

QDateTime Clock::now() { return QDateTime::fromMSecsSinceEpoch(nowMs()); }

qint64 Clock::monotonicMs() { return source().monotonicMs(); }

qint64 Clock::monotonicUs() { return source().monotonicUs(); }

// Even a delay of 0 suspends and goes through a timer, so the caller never continues within the
// same call.
QCoro::Task<> Clock::delay(qint64 ms) { co_await DelayAwaiter(ms); }

ClockSource& Clock::source() { return installed ? *installed : systemClock(); }

void Clock::install(ClockSource* source) {
  installed = source;
  ++installGeneration;
}

quint64 Clock::generation() { return installGeneration; }

Timer::Timer(std::function<void()> onFire) : onFire_(std::move(onFire)) {}

Timer::~Timer() = default;

void Timer::setCallback(std::function<void()> onFire) { onFire_ = std::move(onFire); }

void Timer::start(qint64 ms) { arm(std::max<qint64>(ms, 0), false); }

// An interval of 0 would keep a manual timer due at the same instant, and advance() would never
// end.
void Timer::startPeriodic(qint64 ms) { arm(std::max<qint64>(ms, 1), true); }

void Timer::stop() {
  if (backend_) backend_->stop();
}

bool Timer::isActive() const { return backend_ && backend_->isActive(); }

void Timer::arm(qint64 ms, bool periodic) {
  // A restart reuses the backend unless another source was installed since it was made.
  if (!backend_ || generation_ != Clock::generation()) {
    backend_.reset();
    backend_ = Clock::source().createTimer([this] { fire(); });
    generation_ = Clock::generation();
  }
  backend_->start(ms, periodic);
}

void Timer::fire() {
  // The callback may destroy or restart this timer; keep our own copy.
  auto callback = onFire_;
  if (callback) callback();
}

class ManualClock::ManualTimer : public TimerBackend {
 public:
  ManualTimer(ManualClock* clock, std::function<void()> onFire) : clock_(clock), onFire_(std::move(onFire)) {}

  ~ManualTimer() override {
    // The clock is null once it has been destroyed before its timer; every call is then without
    // effect.
    if (!clock_) return;
    clock_->unschedule(this);
    clock_->timers_.erase(this);
  }

  void start(qint64 intervalMs, bool periodic) override {
    if (!clock_) return;
    intervalMs_ = intervalMs;
    periodic_ = periodic;
    clock_->schedule(this, clock_->nowMs_ + intervalMs);
  }
  void stop() override {
    if (clock_) clock_->unschedule(this);
  }
  bool isActive() const override { return clock_ && clock_->keys_.count(const_cast<ManualTimer*>(this)) > 0; }

  ManualClock* clock_;
  std::function<void()> onFire_;
  qint64 intervalMs_ = 0;
  bool periodic_ = false;
};

ManualClock::ManualClock(qint64 wallStartMs) : wallOffsetMs_(wallStartMs) {}

ManualClock::~ManualClock() {
  // The timers belong to their Timer objects and may outlive the clock, so they are detached here.
  for (ManualTimer* timer : timers_) timer->clock_ = nullptr;
}

qint64 ManualClock::wallMs() const { return wallOffsetMs_ + nowMs_; }

qint64 ManualClock::monotonicMs() const { return nowMs_; }

std::unique_ptr<TimerBackend> ManualClock::createTimer(std::function<void()> onFire) {
  auto timer = std::make_unique<ManualTimer>(this, std::move(onFire));
  timers_.insert(timer.get());
  return timer;
}

// A periodic timer of 40 started at 0 fires at 40 and 80 during advance(100), which leaves the
// time at 100 and the timer due at 120.
void ManualClock::advance(qint64 ms) {
  const qint64 target = nowMs_ + std::max<qint64>(ms, 0);
  while (!due_.empty() && due_.begin()->first.first <= target) {
    ManualTimer* timer = due_.begin()->second;
    // Time stands at the due moment during the callback, so timers it starts count from there and
    // not from the target.
    nowMs_ = due_.begin()->first.first;
    unschedule(timer);
    // Scheduled again before the callback runs, so that the callback can still stop or restart the
    // timer.
    if (timer->periodic_) schedule(timer, nowMs_ + timer->intervalMs_);
    // The callback may destroy the timer: nothing of it is touched after.
    timer->onFire_();
  }
  nowMs_ = target;
}

// With 500 elapsed, setting 2000 stores an offset of 1500, and wallMs() gives 1500 + 500.
void ManualClock::setWallMs(qint64 wallMs) { wallOffsetMs_ = wallMs - nowMs_; }

int ManualClock::pendingTimers() const { return int(due_.size()); }

void ManualClock::schedule(ManualTimer* timer, qint64 dueMs) {
  unschedule(timer);
  // The order number keeps keys unique, so timers due at the same moment don't replace each other.
  const Key key{dueMs, nextOrder_++};
  due_[key] = timer;
  keys_[timer] = key;
}

void ManualClock::unschedule(ManualTimer* timer) {
  const auto found = keys_.find(timer);
  if (found == keys_.end()) return;
  due_.erase(found->second);
  keys_.erase(found);
}
