// Animated values: the controller that moves a value over time, driven by the
// frame scheduler, and curved views of it.
#pragma once

#include <QtGlobal>
#include <memory>
#include <optional>

#include "base/observable.h"
#include "ui/curves.h"
#include "ui/simulation.h"
#include "ui/ticker.h"

namespace ui {

enum class AnimationStatus { Dismissed, Forward, Reverse, Completed };

class Animation {
 public:
  virtual ~Animation() = default;
  virtual double value() const = 0;
  virtual AnimationStatus status() const = 0;
  virtual Subscription listen(std::function<void()> listener) = 0;
  virtual Subscription listenStatus(std::function<void(AnimationStatus)> listener) = 0;
  bool isDismissed() const { return status() == AnimationStatus::Dismissed; }
  bool isCompleted() const { return status() == AnimationStatus::Completed; }
};

class AnimationController : public Animation {
 public:
  explicit AnimationController(qint64 durationMs = 0, double lowerBound = 0, double upperBound = 1);
  ~AnimationController() override;

  double value() const override { return value_; }
  AnimationStatus status() const override { return status_; }
  Subscription listen(std::function<void()> listener) override {
    return changed_.listen(std::move(listener));
  }
  Subscription listenStatus(std::function<void(AnimationStatus)> listener) override {
    return statusChanged_.add(std::move(listener));
  }

  qint64 durationMs() const { return durationMs_; }
  void setDurationMs(qint64 ms) { durationMs_ = ms; }
  // Used when running towards the lower bound; unset means the forward duration.
  void setReverseDurationMs(qint64 ms) { reverseDurationMs_ = ms; }
  double lowerBound() const { return lower_; }
  double upperBound() const { return upper_; }

  // Stops any motion and jumps.
  void setValue(double value);
  void forward();
  void forward(double from);
  void reverse();
  void reverse(double from);
  // Runs to `target` over `durationMs` (negative: the part of the full duration
  // the distance takes) along `curve`.
  void animateTo(double target, qint64 durationMs = -1, Curve curve = curves::linear);
  void animateBack(double target, qint64 durationMs = -1, Curve curve = curves::linear);
  // Runs between the bounds forever (optionally back and forth) with `periodMs` per leg.
  void repeat(bool reverse = false, qint64 periodMs = -1);
  // Follows a simulation; the value is clamped to the bounds.
  void animateWith(std::unique_ptr<Simulation> simulation, bool forward = true);
  // A critically damped spring towards the upper (velocity >= 0) or lower bound.
  void fling(double velocity = 1);
  void stop();

  bool isAnimating() const { return ticker_.isActive(); }
  // Units per second of the running motion; 0 when still.
  double velocity() const;

 private:
  void run(std::unique_ptr<Simulation> simulation, AnimationStatus direction);
  void animateInternal(double target, qint64 durationMs, Curve curve, bool forward);
  void tick(qint64 elapsedMs);
  void setStatus(AnimationStatus status);
  void statusFromValue();

  double lower_, upper_;
  qint64 durationMs_;
  qint64 reverseDurationMs_ = -1;
  double value_;
  AnimationStatus status_ = AnimationStatus::Dismissed;
  AnimationStatus direction_ = AnimationStatus::Forward;
  std::unique_ptr<Simulation> simulation_;
  double lastElapsedSeconds_ = 0;
  Ticker ticker_;
  Notifier changed_;
  observable_detail::Listeners<AnimationStatus> statusChanged_;
};

// A view of a parent animation through a curve; the reverse curve applies from
// the start of a reverse run until the run ends.
class CurvedAnimation : public Animation {
 public:
  CurvedAnimation(Animation& parent, Curve curve, Curve reverseCurve = {});
  double value() const override;
  AnimationStatus status() const override { return parent_.status(); }
  Subscription listen(std::function<void()> listener) override { return parent_.listen(std::move(listener)); }
  Subscription listenStatus(std::function<void(AnimationStatus)> listener) override {
    return parent_.listenStatus(std::move(listener));
  }

 private:
  void track(AnimationStatus status);
  Animation& parent_;
  Curve curve_;
  Curve reverseCurve_;
  std::optional<AnimationStatus> direction_;
  Subscription statusSubscription_;
};

}  // namespace ui
