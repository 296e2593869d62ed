/*
 * Moves a value by feeding the ticker's elapsed time to a simulation. Runs that take time go
 * through run(), which replaces the previous simulation, and tick() then clamps each result to the
 * bounds. Value listeners are told before status listeners, so a status listener already reads the
 * new value. CurvedAnimation keeps no value of its own: it reads the parent's and remembers only
 * which direction the run began in.
 */
#include "ui/animation.h"

#include <algorithm>
#include <cmath>

namespace ui {
namespace {

// Back and forth (or round and round) between two values, one leg per period.
class RepeatingSimulation : public Simulation {
 public:
  RepeatingSimulation(double initial, double min, double max, bool reverse, double periodSeconds)
      : min_(min), max_(max), reverse_(reverse), period_(periodSeconds) {
    // A head start that makes the first leg begin at the current value: 0.25 between 0 and 1 with
    // a 2 s period starts 0.5 s in.
    initialT_ = max > min ? (initial - min) / (max - min) * period_ : 0;
  }
  double x(double t) override {
    const double total = t + initialT_;
    const double legs = total / period_;
    const double fraction = legs - std::floor(legs);
    // Odd legs are mirrored when reversing: 1.25 legs in, the fraction 0.25 becomes 0.75, on the
    // way back to the minimum.
    const bool backwards = reverse_ && (int(std::floor(legs)) % 2 == 1);
    const double p = backwards ? 1 - fraction : fraction;
    return min_ + (max_ - min_) * p;
  }
  double dx(double) override { return (max_ - min_) / period_; }
  // A repeat lasts until stop() or another motion replaces it.
  bool isDone(double) override { return false; }

 private:
  double min_, max_;
  bool reverse_;
  double period_;
  double initialT_;
};

}  // namespace

AnimationController::AnimationController(qint64 durationMs, double lowerBound, double upperBound)
    : lower_(lowerBound),
      upper_(upperBound),
      durationMs_(durationMs),
      value_(lowerBound),
      ticker_([this](qint64 elapsed) { tick(elapsed); }) {}

AnimationController::~AnimationController() = default;

void AnimationController::setValue(double value) {
  stop();
  const double clamped = std::clamp(value, lower_, upper_);
  const bool changed = clamped != value_;
  value_ = clamped;
  if (changed) changed_.notify();
  // Runs even if the value is unchanged, since stopping at a bound must still settle the status
  // there.
  statusFromValue();
}

void AnimationController::forward() {
  direction_ = AnimationStatus::Forward;
  animateInternal(upper_, -1, curves::linear, true);
}

void AnimationController::forward(double from) {
  setValue(from);
  forward();
}

void AnimationController::reverse() {
  direction_ = AnimationStatus::Reverse;
  animateInternal(lower_, -1, curves::linear, false);
}

void AnimationController::reverse(double from) {
  setValue(from);
  reverse();
}

void AnimationController::animateTo(double target, qint64 durationMs, Curve curve) {
  direction_ = AnimationStatus::Forward;
  animateInternal(target, durationMs, std::move(curve), true);
}

void AnimationController::animateBack(double target, qint64 durationMs, Curve curve) {
  direction_ = AnimationStatus::Reverse;
  animateInternal(target, durationMs, std::move(curve), false);
}

void AnimationController::animateInternal(double target, qint64 durationMs, Curve curve, bool forward) {
  stop();
  target = std::clamp(target, lower_, upper_);
  if (durationMs < 0) {
    // The reverse duration counts only for backward runs, and only once set.
    const qint64 full = forward || reverseDurationMs_ < 0 ? durationMs_ : reverseDurationMs_;
    const double range = upper_ - lower_;
    // The share of the range left to cover: from 0.25 to 1 with a full duration of 200 ms, 0.75
    // gives 150 ms. An empty range counts as the whole duration, which avoids dividing by zero.
    const double remaining = range > 0 ? std::abs(target - value_) / range : 1.0;
    durationMs = qint64(std::llround(double(full) * remaining));
  }
  // With no time or distance to run, the value lands at once and the ticker stays off. The end
  // status follows the direction, even for a target between the bounds.
  if (durationMs <= 0 || value_ == target) {
    const bool changed = value_ != target;
    value_ = target;
    if (changed) changed_.notify();
    setStatus(forward ? AnimationStatus::Completed : AnimationStatus::Dismissed);
    return;
  }
  run(std::make_unique<InterpolationSimulation>(value_, target, double(durationMs) / 1000.0,
                                                std::move(curve)),
      forward ? AnimationStatus::Forward : AnimationStatus::Reverse);
}

void AnimationController::repeat(bool reverse, qint64 periodMs) {
  const qint64 period = periodMs > 0 ? periodMs : durationMs_;
  // A zero period would be a divisor in the simulation; returning here leaves a motion already
  // running as it was.
  if (period <= 0) return;
  direction_ = AnimationStatus::Forward;
  run(std::make_unique<RepeatingSimulation>(value_, lower_, upper_, reverse, double(period) / 1000.0),
      AnimationStatus::Forward);
}

// Takes ownership of the simulation, which must not be null: run() asks it for its start value at
// once.
void AnimationController::animateWith(std::unique_ptr<Simulation> simulation, bool forward) {
  direction_ = forward ? AnimationStatus::Forward : AnimationStatus::Reverse;
  run(std::move(simulation), direction_);
}

void AnimationController::fling(double velocity) {
  // Critically damped, aimed just past the bound so that it finishes on it.
  const auto spring = SpringDescription::withDampingRatio(1, 500, 1);
  // A spring only creeps up on its target, so the clamp in tick() does the landing: with an upper
  // bound of 1, a position of 1.0004 becomes exactly 1.
  const double target = velocity < 0 ? lower_ - 1e-3 : upper_ + 1e-3;
  direction_ = velocity < 0 ? AnimationStatus::Reverse : AnimationStatus::Forward;
  run(std::make_unique<SpringSimulation>(spring, value_, target, velocity), direction_);
}

void AnimationController::run(std::unique_ptr<Simulation> simulation, AnimationStatus direction) {
  stop();
  simulation_ = std::move(simulation);
  lastElapsedSeconds_ = 0;
  // Asking for time 0 also primes a simulation that keeps state, such as SteadyClock, whose first
  // call only records the time.
  const double start = std::clamp(simulation_->x(0), lower_, upper_);
  const bool changed = start != value_;
  value_ = start;
  ticker_.start();
  if (changed) changed_.notify();
  setStatus(direction);
}

void AnimationController::tick(qint64 elapsedMs) {
  if (!simulation_) return;
  const double t = double(elapsedMs) / 1000.0;
  lastElapsedSeconds_ = t;
  value_ = std::clamp(simulation_->x(t), lower_, upper_);
  // Asked with the same time as x(), so a simulation with state must not advance twice for one
  // time.
  const bool done = simulation_->isDone(t);
  if (done) {
    // Cleared before the listeners are told, so on the last frame they read a velocity() of 0.
    ticker_.stop();
    simulation_.reset();
  }
  changed_.notify();
  if (done)
    setStatus(direction_ == AnimationStatus::Forward ? AnimationStatus::Completed
                                                     : AnimationStatus::Dismissed);
}

// Leaves value and status alone: a run stopped midway still reports Forward or Reverse.
void AnimationController::stop() {
  ticker_.stop();
  simulation_.reset();
}

double AnimationController::velocity() const {
  return simulation_ && ticker_.isActive() ? simulation_->dx(lastElapsedSeconds_) : 0.0;
}

void AnimationController::setStatus(AnimationStatus status) {
  // Listeners hear changes only, so restarting in the same direction midway tells them nothing.
  if (status == status_) return;
  status_ = status;
  statusChanged_.call(status);
}

void AnimationController::statusFromValue() {
  // A bound decides the status whatever the direction. Between the bounds the last direction is
  // reported, although nothing moves.
  if (value_ == lower_)
    setStatus(AnimationStatus::Dismissed);
  else if (value_ == upper_)
    setStatus(AnimationStatus::Completed);
  else
    setStatus(direction_ == AnimationStatus::Forward ? AnimationStatus::Forward : AnimationStatus::Reverse);
}

CurvedAnimation::CurvedAnimation(Animation& parent, Curve curve, Curve reverseCurve)
    : parent_(parent), curve_(std::move(curve)), reverseCurve_(std::move(reverseCurve)) {
  // The parent may already be running when the view is made, and no status change would report
  // that. It is held by reference and must outlive the view.
  track(parent_.status());
  statusSubscription_ = parent_.listenStatus([this](AnimationStatus status) { track(status); });
}

void CurvedAnimation::track(AnimationStatus status) {
  if (status == AnimationStatus::Dismissed || status == AnimationStatus::Completed)
    direction_.reset();
  else if (!direction_)
    direction_ = status;
}

double CurvedAnimation::value() const {
  const double t = parent_.value();
  // Without a reverse curve, the forward one serves both ways.
  const bool useReverse = reverseCurve_ && (direction_ ? *direction_ == AnimationStatus::Reverse
                                                       : parent_.status() == AnimationStatus::Reverse);
  // The ends bypass the curve, so they stay exact whatever it returns there.
  if (t <= 0 || t >= 1) return t;
  return useReverse ? reverseCurve_(t) : curve_(t);
}

}  // namespace ui
