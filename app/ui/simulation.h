// Physical motion over time (seconds): what drives flings, springs and any
// animation that is not a fixed-duration curve.
#pragma once

#include <functional>
#include <limits>
#include <memory>

namespace ui {

struct Tolerance {
  double distance = 1e-3;
  double time = 1e-3;
  double velocity = 1e-3;
};

class Simulation {
 public:
  explicit Simulation(Tolerance tolerance = {}) : tolerance_(tolerance) {}
  virtual ~Simulation() = default;
  virtual double x(double t) = 0;
  virtual double dx(double t) = 0;
  virtual bool isDone(double t) = 0;
  const Tolerance& tolerance() const { return tolerance_; }

 private:
  Tolerance tolerance_;
};

struct SpringDescription {
  double mass = 1;
  double stiffness = 100;
  double damping = 20;
  // Damping given as a ratio of critical damping.
  static SpringDescription withDampingRatio(double mass, double stiffness, double ratio);
};

// A damped spring from `start` towards `end` with an initial velocity.
class SpringSimulation : public Simulation {
 public:
  SpringSimulation(SpringDescription spring, double start, double end, double velocity,
                   Tolerance tolerance = {});
  double x(double t) override;
  double dx(double t) override;
  bool isDone(double t) override;
  double end() const { return end_; }

 private:
  enum class Kind { Critical, Over, Under };
  double offset(double t) const;  // displacement from end
  double offsetVelocity(double t) const;
  Kind kind_;
  double end_;
  double r1_ = 0, r2_ = 0, w_ = 0, c1_ = 0, c2_ = 0;
};

// The drag of a fling, as the platform's: its velocity decays as v * 0.135^t.
inline constexpr double kFlingDrag = 0.135;

// Motion slowed by a drag coefficient: velocity decays as v * drag^t.
class FrictionSimulation : public Simulation {
 public:
  FrictionSimulation(double drag, double position, double velocity, Tolerance tolerance = {});
  double x(double t) override;
  double dx(double t) override;
  bool isDone(double t) override;
  // Where the motion comes to rest.
  double finalX() const;
  // When the motion passes `x`; infinity when it never does.
  double timeAtX(double x) const;

 private:
  double drag_;
  double dragLog_;
  double x0_;
  double v0_;
};

// A fixed-duration move from `begin` to `end` along a curve.
class InterpolationSimulation : public Simulation {
 public:
  InterpolationSimulation(double begin, double end, double durationSeconds,
                          std::function<double(double)> curve);
  double x(double t) override;
  double dx(double t) override;
  bool isDone(double t) override { return t >= duration_; }

 private:
  double begin_, end_, duration_;
  std::function<double(double)> curve_;
};

inline constexpr double kInfinity = std::numeric_limits<double>::infinity();

}  // namespace ui
