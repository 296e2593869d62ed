/*
 * Decides how far a drag moves a scroll position, what the edges refuse and which simulation runs
 * after release. The base class passes each question up the parent chain and answers with a
 * default at its end, while a subclass answers what it overrides without asking its parent.
 * Clamping physics refuses movement past an edge; bouncing physics allows it, damps the pull and
 * returns by spring. The simulations give position and velocity as functions of the seconds since
 * they started.
 */
#include "ui/scroll_physics.h"

#include <algorithm>
#include <cmath>

#include "ui/pointer_event.h"

namespace ui {
namespace {

SpringDescription bounceSpring() { return SpringDescription::withDampingRatio(0.5, 100, 1.1); }

// Resistance while pulled past an edge, by how far past relative to the viewport.
double frictionFactor(double overscrollFraction) {
  // The factor is 0.52 at the edge, 0.13 at half a viewport past it and 0 from a full viewport on,
  // where pulling further moves nothing.
  const double f = std::clamp(1 - overscrollFraction, 0.0, 1.0);
  return 0.52 * f * f;
}

// A friction run that ends at the edges; the step that crosses one is left
// to the bounds, which report it as overscroll at the fling's velocity.
class ClampedFriction : public Simulation {
 public:
  ClampedFriction(double position, double velocity, double min, double max, Tolerance tolerance)
      : Simulation(tolerance), friction_(kFlingDrag, position, velocity, tolerance), min_(min), max_(max) {}
  // The position is not clamped here, so the crossing step still carries the excess that the
  // boundary check has to see.
  double x(double t) override { return friction_.x(t); }
  double dx(double t) override { return friction_.dx(t); }
  bool isDone(double t) override {
    const double x = friction_.x(t);
    return x <= min_ || x >= max_ || friction_.isDone(t);
  }

 private:
  FrictionSimulation friction_;
  double min_, max_;
};

}  // namespace

// Once a call is forwarded, the parent works with its own overrides: a tolerance() overridden in
// the child does not reach a simulation the parent creates.
double ScrollPhysics::applyPhysicsToUserOffset(const ScrollMetrics& metrics, double delta) const {
  return parent_ ? parent_->applyPhysicsToUserOffset(metrics, delta) : delta;
}

bool ScrollPhysics::shouldAcceptUserOffset(const ScrollMetrics& metrics) const {
  return parent_ ? parent_->shouldAcceptUserOffset(metrics) : metrics.maxExtent > metrics.minExtent;
}

// Without a parent nothing is refused, so plain ScrollPhysics has no edges.
double ScrollPhysics::applyBoundaryConditions(const ScrollMetrics& metrics, double value) const {
  return parent_ ? parent_->applyBoundaryConditions(metrics, value) : 0.0;
}

std::unique_ptr<Simulation> ScrollPhysics::createBallisticSimulation(const ScrollMetrics& metrics,
                                                                     double velocity) const {
  return parent_ ? parent_->createBallisticSimulation(metrics, velocity) : nullptr;
}

Tolerance ScrollPhysics::tolerance() const {
  // Half a physical pixel at ratio 1, and a velocity that moves it per frame.
  return parent_ ? parent_->tolerance() : Tolerance{0.5, 1e-3, 30};
}

double ScrollPhysics::minFlingVelocity() const {
  return parent_ ? parent_->minFlingVelocity() : gesture_settings::kMinFlingVelocity;
}

double ScrollPhysics::maxFlingVelocity() const {
  return parent_ ? parent_->maxFlingVelocity() : gesture_settings::kMaxFlingVelocity;
}

// Returns the signed excess, which the caller subtracts from `value`. With the end at 100, a move
// from 90 to 130 gives 30 and stops at 100. From 120, already past the end, a move to 130 gives 10
// and stays put, while a move back to 110 gives 0.
double ClampingScrollPhysics::applyBoundaryConditions(const ScrollMetrics& m, double value) const {
  if (value < m.pixels && m.pixels <= m.minExtent) return value - m.pixels;       // already at the start
  if (m.maxExtent <= m.pixels && m.pixels < value) return value - m.pixels;       // already at the end
  if (value < m.minExtent && m.minExtent < m.pixels) return value - m.minExtent;  // hits the start
  if (m.pixels < m.maxExtent && m.maxExtent < value) return value - m.maxExtent;  // hits the end
  return 0;
}

std::unique_ptr<Simulation> ClampingScrollPhysics::createBallisticSimulation(const ScrollMetrics& m,
                                                                             double velocity) const {
  const Tolerance tol = tolerance();
  // Clamping does not let a move leave the range, but the extents can shrink under the position; a
  // spring then brings it back to the edge it passed.
  if (m.outOfRange()) {
    const double edge = m.pixels > m.maxExtent ? m.maxExtent : m.minExtent;
    return std::make_unique<SpringSimulation>(bounceSpring(), m.pixels, edge, std::min(0.0, velocity), tol);
  }
  if (std::abs(velocity) < tol.velocity) return nullptr;
  // A fling pressing outwards at an edge has nowhere to go, so no simulation is made.
  if (velocity > 0 && m.pixels >= m.maxExtent) return nullptr;
  if (velocity < 0 && m.pixels <= m.minExtent) return nullptr;
  return std::make_unique<ClampedFriction>(m.pixels, velocity, m.minExtent, m.maxExtent, tol);
}

double BouncingScrollPhysics::applyPhysicsToUserOffset(const ScrollMetrics& m, double delta) const {
  // Resistance depends on where the step begins, so the step that first crosses an edge still
  // counts in full.
  if (!m.outOfRange()) return delta;
  const double pastStart = std::max(m.minExtent - m.pixels, 0.0);
  const double pastEnd = std::max(m.pixels - m.maxExtent, 0.0);
  const double past = std::max(pastStart, pastEnd);
  const bool easing = (pastStart > 0 && delta > 0) || (pastEnd > 0 && delta < 0);
  if (easing) return delta;  // back towards the content: no resistance
  // Keeps the division valid for a viewport of zero size. With a viewport of 400 and the position
  // 200 past the edge, a further pull of 10 moves 1.3.
  const double viewport = std::max(m.viewport, 1.0);
  return delta * frictionFactor(past / viewport);
}

std::unique_ptr<Simulation> BouncingScrollPhysics::createBallisticSimulation(const ScrollMetrics& m,
                                                                             double velocity) const {
  const Tolerance tol = tolerance();
  // Out of range even a zero velocity needs a simulation, or the content would stay pulled past
  // its edge.
  if (std::abs(velocity) < tol.velocity && !m.outOfRange()) return nullptr;
  return std::make_unique<BounceSimulation>(m, velocity, tol);
}

BounceSimulation::BounceSimulation(const ScrollMetrics& m, double velocity, Tolerance tolerance)
    : Simulation(tolerance) {
  // Starting out of range there is no friction phase: springTime_ is 0 and friction_ stays null,
  // so the simulation must not be asked about a negative time.
  if (m.pixels < m.minExtent || m.pixels > m.maxExtent) {
    const double edge = m.pixels < m.minExtent ? m.minExtent : m.maxExtent;
    spring_ = std::make_unique<SpringSimulation>(bounceSpring(), m.pixels, edge, velocity, tolerance);
    springTime_ = 0;
    return;
  }
  friction_ = std::make_unique<FrictionSimulation>(kFlingDrag, m.pixels, velocity, tolerance);
  // The resting point of the friction run tells in advance whether it meets an edge. From 900 with
  // the end at 1000 and a resting point of 1200, the spring takes over at the moment 1000 is
  // reached.
  const double end = friction_->finalX();
  double edge = kInfinity;
  if (velocity > 0 && end > m.maxExtent) edge = m.maxExtent;
  if (velocity < 0 && end < m.minExtent) edge = m.minExtent;
  // springTime_ stays infinite, so the null spring_ is not reached at any finite time.
  if (edge == kInfinity) return;
  springTime_ = friction_->timeAtX(edge);
  // Start and target are both the edge; the speed left over from friction carries the content past
  // it before the spring pulls it back.
  spring_ =
      std::make_unique<SpringSimulation>(bounceSpring(), edge, edge, friction_->dx(springTime_), tolerance);
}

double BounceSimulation::x(double t) {
  // The spring counts time from its own start, hence the subtraction.
  return t >= springTime_ ? spring_->x(t - springTime_) : friction_->x(t);
}
double BounceSimulation::dx(double t) {
  return t >= springTime_ ? spring_->dx(t - springTime_) : friction_->dx(t);
}
bool BounceSimulation::isDone(double t) {
  return t >= springTime_ ? spring_->isDone(t - springTime_) : friction_->isDone(t);
}

}  // namespace ui
