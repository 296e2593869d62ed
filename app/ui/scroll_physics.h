// How a scrollable answers the hand and a fling: a chain of physics objects,
// each handing what it does not decide to its parent.
#pragma once

#include <memory>

#include "ui/simulation.h"

namespace ui {

struct ScrollMetrics {
  double pixels = 0;
  double minExtent = 0;
  double maxExtent = 0;
  double viewport = 0;
  bool outOfRange() const { return pixels < minExtent || pixels > maxExtent; }
  bool atEdge() const { return pixels == minExtent || pixels == maxExtent; }
};

class ScrollPhysics {
 public:
  explicit ScrollPhysics(std::shared_ptr<const ScrollPhysics> parent = nullptr)
      : parent_(std::move(parent)) {}
  virtual ~ScrollPhysics() = default;
  const ScrollPhysics* parent() const { return parent_.get(); }

  // The change of position a drag of `delta` (in pixels of position) makes.
  virtual double applyPhysicsToUserOffset(const ScrollMetrics& metrics, double delta) const;
  // Whether the hand may move the view at all (a view whose content fits does not, by default).
  virtual bool shouldAcceptUserOffset(const ScrollMetrics& metrics) const;
  // The part of a move to `value` that the bounds refuse (0: all of it is allowed).
  virtual double applyBoundaryConditions(const ScrollMetrics& metrics, double value) const;
  // What runs after the hand lets go with `velocity` (pixels of position per second); none stays put.
  virtual std::unique_ptr<Simulation> createBallisticSimulation(const ScrollMetrics& metrics,
                                                                double velocity) const;
  virtual Tolerance tolerance() const;
  virtual double minFlingVelocity() const;
  virtual double maxFlingVelocity() const;

 private:
  std::shared_ptr<const ScrollPhysics> parent_;
};

// Stops hard at the edges.
class ClampingScrollPhysics : public ScrollPhysics {
 public:
  using ScrollPhysics::ScrollPhysics;
  double applyBoundaryConditions(const ScrollMetrics& metrics, double value) const override;
  std::unique_ptr<Simulation> createBallisticSimulation(const ScrollMetrics& metrics,
                                                        double velocity) const override;
};

// Lets the content be pulled past its edges with growing resistance and springs back.
class BouncingScrollPhysics : public ScrollPhysics {
 public:
  using ScrollPhysics::ScrollPhysics;
  double applyPhysicsToUserOffset(const ScrollMetrics& metrics, double delta) const override;
  double applyBoundaryConditions(const ScrollMetrics&, double) const override { return 0; }
  std::unique_ptr<Simulation> createBallisticSimulation(const ScrollMetrics& metrics,
                                                        double velocity) const override;
};

// Accepts the hand even when the content fits.
class AlwaysScrollableScrollPhysics : public ScrollPhysics {
 public:
  using ScrollPhysics::ScrollPhysics;
  bool shouldAcceptUserOffset(const ScrollMetrics&) const override { return true; }
};

// A friction run that hands over to a spring where it crosses an edge, or a
// spring straight back when it starts out of range.
class BounceSimulation : public Simulation {
 public:
  BounceSimulation(const ScrollMetrics& metrics, double velocity, Tolerance tolerance);
  double x(double t) override;
  double dx(double t) override;
  bool isDone(double t) override;

 private:
  std::unique_ptr<FrictionSimulation> friction_;
  std::unique_ptr<SpringSimulation> spring_;
  double springTime_ = kInfinity;
};

}  // namespace ui
