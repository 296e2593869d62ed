/*
 * Gives position and velocity as closed formulas of elapsed time for springs, friction and timed
 * curves. Nothing is stepped or stored between calls, so the times may be asked in any order. The
 * constructors work out the constants that x(), dx() and isDone() then evaluate.
 */
#include "ui/simulation.h"

#include <cmath>

namespace ui {

SpringDescription SpringDescription::withDampingRatio(double mass, double stiffness, double ratio) {
  // Critical damping is 2 * sqrt(mass * stiffness): mass 1, stiffness 100 and ratio 1 give 20.
  return {mass, stiffness, ratio * 2.0 * std::sqrt(mass * stiffness)};
}

SpringSimulation::SpringSimulation(SpringDescription spring, double start, double end, double velocity,
                                   Tolerance tolerance)
    : Simulation(tolerance), end_(end) {
  const double distance = start - end;
  const double m = spring.mass, k = spring.stiffness, c = spring.damping;
  // The sign of the discriminant picks the form of motion. For mass 1 and stiffness 100, damping
  // 20 gives 0 (critical), 30 gives 500 (over) and 10 gives -300 (under). The mass must not be
  // zero, as the roots divide by it.
  const double cmk = c * c - 4 * m * k;
  if (cmk == 0) {
    kind_ = Kind::Critical;
    r1_ = -c / (2 * m);
    c1_ = distance;
    // In each case c1_ and c2_ are chosen so that at t = 0 the offset equals distance and its
    // derivative equals velocity.
    c2_ = velocity - r1_ * distance;
  } else if (cmk > 0) {
    kind_ = Kind::Over;
    r1_ = (-c - std::sqrt(cmk)) / (2 * m);
    r2_ = (-c + std::sqrt(cmk)) / (2 * m);
    c2_ = (velocity - r1_ * distance) / (r2_ - r1_);
    c1_ = distance - c2_;
  } else {
    kind_ = Kind::Under;
    w_ = std::sqrt(4 * m * k - c * c) / (2 * m);
    r1_ = -c / (2 * m);
    c1_ = distance;
    c2_ = (velocity - r1_ * distance) / w_;
  }
}

double SpringSimulation::offset(double t) const {
  switch (kind_) {
    case Kind::Critical:
      return (c1_ + c2_ * t) * std::exp(r1_ * t);
    case Kind::Over:
      return c1_ * std::exp(r1_ * t) + c2_ * std::exp(r2_ * t);
    case Kind::Under:
      return std::exp(r1_ * t) * (c1_ * std::cos(w_ * t) + c2_ * std::sin(w_ * t));
  }
  return 0;
}

double SpringSimulation::offsetVelocity(double t) const {
  // The exact derivative of offset() case by case, so the two must change together.
  switch (kind_) {
    case Kind::Critical: {
      const double e = std::exp(r1_ * t);
      return r1_ * (c1_ + c2_ * t) * e + c2_ * e;
    }
    case Kind::Over:
      return c1_ * r1_ * std::exp(r1_ * t) + c2_ * r2_ * std::exp(r2_ * t);
    case Kind::Under: {
      const double e = std::exp(r1_ * t);
      return e * (c2_ * w_ * std::cos(w_ * t) - c1_ * w_ * std::sin(w_ * t)) +
             r1_ * e * (c1_ * std::cos(w_ * t) + c2_ * std::sin(w_ * t));
    }
  }
  return 0;
}

double SpringSimulation::x(double t) { return end_ + offset(t); }
double SpringSimulation::dx(double t) { return offsetVelocity(t); }

bool SpringSimulation::isDone(double t) {
  // Both limits are needed: an oscillating spring crosses its end at speed, and stands still for
  // an instant at each turning point.
  return std::abs(offset(t)) < tolerance().distance && std::abs(offsetVelocity(t)) < tolerance().velocity;
}

FrictionSimulation::FrictionSimulation(double drag, double position, double velocity, Tolerance tolerance)
    : Simulation(tolerance), drag_(drag), dragLog_(std::log(drag)), x0_(position), v0_(velocity) {}

double FrictionSimulation::x(double t) { return x0_ + v0_ * (std::pow(drag_, t) - 1) / dragLog_; }
double FrictionSimulation::dx(double t) { return v0_ * std::pow(drag_, t); }
bool FrictionSimulation::isDone(double t) { return std::abs(dx(t)) < tolerance().velocity; }
// The limit of x() as the power fades to zero. With drag 0.135, a start at 0 and velocity 1000 it
// is about 499.
double FrictionSimulation::finalX() const { return x0_ - v0_ / dragLog_; }

double FrictionSimulation::timeAtX(double x) const {
  if (x == x0_) return 0;
  // Positions behind the start or beyond the resting point are not reached; sorting them out also
  // keeps the logarithm's argument from going negative.
  if (v0_ == 0 || (v0_ > 0 ? (x < x0_ || x > finalX()) : (x > x0_ || x < finalX()))) return kInfinity;
  return std::log(dragLog_ * (x - x0_) / v0_ + 1) / dragLog_;
}

InterpolationSimulation::InterpolationSimulation(double begin, double end, double durationSeconds,
                                                 std::function<double(double)> curve)
    : begin_(begin), end_(end), duration_(durationSeconds), curve_(std::move(curve)) {}

double InterpolationSimulation::x(double t) {
  // Ends exactly on end_ whatever the curve returns, and avoids dividing by a zero duration.
  if (duration_ <= 0 || t >= duration_) return end_;
  const double p = std::max(0.0, t / duration_);
  return begin_ + (end_ - begin_) * curve_(p);
}

double InterpolationSimulation::dx(double t) {
  const double step = 1e-3;
  // The curve has no known derivative, so the speed is the slope between samples 1 ms either side.
  return (x(t + step) - x(t - step)) / (2 * step);
}

}  // namespace ui
