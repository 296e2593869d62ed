// The application's scroll physics and the one behaviour that gives every
// scrollable its physics, its drag devices and its scrollbar.
#pragma once

#include <QMargins>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <set>

#include "ui/pointer_event.h"
#include "ui/scroll_physics.h"

namespace ui {
class ScrollView;
}

// A fling that runs on friction and, where it crosses an edge, hands over to a
// spring that overshoots by at most 140 px and returns to the edge; a release
// out of range springs straight back.
class DocBounceSimulation : public ui::Simulation {
 public:
  static constexpr double kMaxOvershoot = 140;
  static constexpr double kBaseOmega = 20;

  DocBounceSimulation(ui::Tolerance tolerance, double leadingExtent, double start, double trailingExtent,
                      double velocity);
  double x(double t) override;
  double dx(double t) override;
  bool isDone(double t) override;

  double springTime() const { return _springTime; }
  // The angular frequency of the spring phase; 0 when there is none.
  double springOmega() const { return omega_; }
  // Peak displacement per unit of start velocity of the base spring started at rest.
  static double peakPerVelocity();

 private:
  std::unique_ptr<ui::SpringSimulation> _springTo(double end, double start, double velocity);
  bool inSpring(double t) const;

  double leadingExtent_;
  double trailingExtent_;
  std::unique_ptr<ui::FrictionSimulation> _friction;
  std::unique_ptr<ui::SpringSimulation> _spring;
  double _springTime = ui::kInfinity;
  double omega_ = 0;
};

// Bouncing page physics whose fling is a DocBounceSimulation.
class DocPagePhysics : public ui::ScrollPhysics {
 public:
  using ui::ScrollPhysics::ScrollPhysics;
  std::unique_ptr<ui::Simulation> createBallisticSimulation(const ui::ScrollMetrics& metrics,
                                                            double velocity) const override;

  // Over bouncing over always-scrollable physics: drags and bounces even when the content fits.
  static std::shared_ptr<const ui::ScrollPhysics> topLevel();
  // Over bouncing physics alone: bounces only when the content overflows.
  static std::shared_ptr<const ui::ScrollPhysics> nested();
};

// The task table's physics; while unlocked it is its parent's.
class LockableScrollPhysics : public ui::ScrollPhysics {
 public:
  LockableScrollPhysics(std::shared_ptr<const ui::ScrollPhysics> parent, std::function<bool()> isLocked);
  double applyPhysicsToUserOffset(const ui::ScrollMetrics& metrics, double delta) const override;
  std::unique_ptr<ui::Simulation> createBallisticSimulation(const ui::ScrollMetrics& metrics,
                                                            double velocity) const override;

 private:
  std::function<bool()> isLocked_;
};

// Shared between an elastic pull and the field it wraps: while pulling, the
// field does not scroll.
struct ElasticPullGate {
  bool pulling = false;
};

class ElasticPullScrollPhysics : public ui::ClampingScrollPhysics {
 public:
  ElasticPullScrollPhysics(std::shared_ptr<const ui::ScrollPhysics> parent,
                           std::shared_ptr<ElasticPullGate> gate);
  double applyPhysicsToUserOffset(const ui::ScrollMetrics& metrics, double delta) const override;

 private:
  std::shared_ptr<ElasticPullGate> gate_;
};

// The app-wide scroll behaviour: which physics a scrollable gets from where it
// sits, which devices drag it, and its scrollbar.
class AppScrollBehavior {
 public:
  static constexpr double kFastFlingVelocity = 24000;

  AppScrollBehavior() = default;

  // The physics for a scrollable widget (a ui::ScrollView, or any widget, which
  // counts as not scrollable).
  std::shared_ptr<const ui::ScrollPhysics> getScrollPhysics(const QWidget* context) const;

  struct Changes {
    std::optional<bool> scrollbars{};
    std::optional<std::set<ui::PointerDevice>> dragDevices{};
    std::shared_ptr<const ui::ScrollPhysics> physics{};
  };
  // A clamping physics asked for is dropped: the copy keeps choosing as above.
  AppScrollBehavior copyWith(const Changes& changes) const;

  // Mouse drags do not scroll; the wheel and the scrollbar do.
  const std::set<ui::PointerDevice>& dragDevices() const { return dragDevices_; }
  bool scrollbars() const { return scrollbars_; }

  // Gives `view` its physics, drag devices and scrollbar, and keeps the
  // scrollbar following the mouse-activity flag.
  void apply(ui::ScrollView* view) const;
  // As apply, keeping the physics and drag devices the view's owner chose.
  void adopt(ui::ScrollView* view) const;
  // Makes this the behaviour of every scroll view of the process, each adopted when first polished.
  void install() const;
  // The scrollbar half of apply.
  void buildScrollbar(ui::ScrollView* view) const;
  // Keeps the track of the scrollbar built for `view` clear of these margins (a bar floating over
  // the view's bottom); nothing when none was built.
  static void setScrollbarPadding(ui::ScrollView* view, QMarginsF padding);

 private:
  std::shared_ptr<const ui::ScrollPhysics> physics_;
  std::set<ui::PointerDevice> dragDevices_{ui::PointerDevice::Touch, ui::PointerDevice::Stylus,
                                           ui::PointerDevice::Eraser, ui::PointerDevice::Trackpad};
  bool scrollbars_ = true;
};
