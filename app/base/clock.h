#pragma once
// The application's one source of time: wall time, monotonic time, timers and
// delays, all on the UI thread's event loop. Tests install a ManualClock.
#include <QCoro/QCoroTask>
#include <QtCore/QtGlobal>
#include <functional>
#include <map>
#include <memory>
#include <set>

class QDateTime;

// One armed timer of a clock source; created by the source for a Timer.
class TimerBackend {
 public:
  virtual ~TimerBackend() = default;
  // Arms (or re-arms) the timer; a periodic timer fires every intervalMs.
  virtual void start(qint64 intervalMs, bool periodic) = 0;
  virtual void stop() = 0;
  virtual bool isActive() const = 0;
};

class ClockSource {
 public:
  virtual ~ClockSource() = default;
  virtual qint64 wallMs() const = 0;
  virtual qint64 monotonicMs() const = 0;
  // The same time in microseconds, for timing slices of work.
  virtual qint64 monotonicUs() const { return monotonicMs() * 1000; }
  // onFire runs on the UI thread each time the timer fires.
  virtual std::unique_ptr<TimerBackend> createTimer(std::function<void()> onFire) = 0;
};

class Clock {
 public:
  // Milliseconds since the epoch.
  static qint64 nowMs();
  // The same instant as a local date and time.
  static QDateTime now();
  // Milliseconds since an arbitrary origin; never goes backwards.
  static qint64 monotonicMs();
  static qint64 monotonicUs();
  // Completes after ms milliseconds of monotonic time.
  static QCoro::Task<> delay(qint64 ms);

  static ClockSource& source();
  // Replaces the source (nullptr restores the system clock). Timers armed
  // with the previous source stay with it until they are started again.
  static void install(ClockSource* source);
  // Changes whenever a source is installed, so a timer can tell that its
  // backend belongs to an older source.
  static quint64 generation();
};

// Monotonic time since its start or last reset, on the current clock source
// (so a test's manual clock moves it).
class Stopwatch {
 public:
  Stopwatch() : startMs_(Clock::monotonicMs()) {}
  qint64 elapsedMs() const { return Clock::monotonicMs() - startMs_; }
  void reset() { startMs_ = Clock::monotonicMs(); }

 private:
  qint64 startMs_;
};

// A restartable single-shot or periodic timer on the current clock source.
// Destroying it (also from inside its own callback) disarms it.
class Timer {
 public:
  explicit Timer(std::function<void()> onFire = {});
  ~Timer();
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  void setCallback(std::function<void()> onFire);
  // Fires once after ms; a running timer is restarted.
  void start(qint64 ms);
  // Fires every ms (at least 1); a running timer is restarted.
  void startPeriodic(qint64 ms);
  void stop();
  bool isActive() const;

 private:
  void arm(qint64 ms, bool periodic);
  void fire();

  std::function<void()> onFire_;
  std::unique_ptr<TimerBackend> backend_;
  quint64 generation_ = 0;
};

// A clock for tests: time stands still until advance() moves it, and due
// timers fire in order of their due time (then of their start) as it moves.
class ManualClock : public ClockSource {
 public:
  static constexpr qint64 kDefaultWallStartMs = 1'767'225'600'000;  // 2026-01-01T00:00:00Z

  explicit ManualClock(qint64 wallStartMs = kDefaultWallStartMs);
  ~ManualClock() override;

  qint64 wallMs() const override;
  qint64 monotonicMs() const override;
  std::unique_ptr<TimerBackend> createTimer(std::function<void()> onFire) override;

  // Moves time forward by ms, firing every timer that falls due on the way,
  // timers started by those callbacks included.
  void advance(qint64 ms);
  // Sets the wall time without moving monotonic time or firing timers.
  void setWallMs(qint64 wallMs);
  int pendingTimers() const;

 private:
  class ManualTimer;
  using Key = std::pair<qint64, quint64>;  // due time, start order

  void schedule(ManualTimer* timer, qint64 dueMs);
  void unschedule(ManualTimer* timer);

  qint64 nowMs_ = 0;
  qint64 wallOffsetMs_;
  quint64 nextOrder_ = 0;
  std::map<Key, ManualTimer*> due_;
  std::map<ManualTimer*, Key> keys_;
  std::set<ManualTimer*> timers_;  // every live timer made by this clock
};
