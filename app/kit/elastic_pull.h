// A rubber-band edge for a scrollable text body: a finger or pen dragging the
// content past its top or bottom moves it with growing resistance, and it
// springs back on release; a fling that hits an edge bounces. Mouse input
// never pulls.
#pragma once

#include <QPointF>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

#include "base/clock.h"
#include "kit/scroll_behavior.h"
#include "ui/animation.h"
#include "ui/scroll_view.h"
#include "ui/velocity_tracker.h"
#include "ui/view.h"

namespace elastic_pull {

inline constexpr double kSlope = 0.55;
inline constexpr double kMaxSpringVelocity = 4000;

// The pull's reach: a sixth of the view's height, at least 80 (600 tall while unsized).
double reach(double height);
// What the content shows for a finger travel `raw` past the edge.
double visualPull(double raw, double reach);
// The rate at which the shown pull follows the finger at `raw`.
double slopeAt(double raw, double reach);
// The finger travel that shows `visual` (to catch a moving spring).
double rawPull(double visual, double reach);

}  // namespace elastic_pull

class ElasticPull : public ui::View {
 public:
  static constexpr qint64 kHoldMs = 350;
  static constexpr double kSlop = 18;

  ElasticPull(ui::ScrollView* controller, QWidget* child, std::function<void(double)> onPull,
              std::shared_ptr<ElasticPullGate> gate, QWidget* parent = nullptr);
  // Around a field that scrolls itself (a text editor): `position` gives its scroll metrics, none while
  // it has none. No overscroll notifications go up from such a pull.
  using Position = std::function<std::optional<ui::ScrollMetrics>()>;
  ElasticPull(Position position, QWidget* child, std::function<void(double)> onPull,
              std::shared_ptr<ElasticPullGate> gate, QWidget* parent = nullptr);
  ~ElasticPull() override;

  double pull() const { return _pull; }
  bool tracking() const { return _pointer.has_value(); }
  QWidget* child() const { return child_; }

  // Lets go of the pull with a finger velocity (pixels per second).
  void release(double velocity = 0);

 protected:
  void layoutChildren() override;

 private:
  void onPointer(const ui::PointerEvent& event);
  void onDown(const ui::PointerEvent& event);
  void onMove(const ui::PointerEvent& event);
  void stopTracking();
  void setRawPull(double raw);
  void setPull(double pull);
  bool onInnerNotification(const ui::ScrollNotification& n);
  void runSpring(double from, double velocity);
  double height600() const;

  QPointer<ui::ScrollView> controller_;
  Position position_;
  QWidget* child_;
  std::function<void(double)> onPull_;
  std::shared_ptr<ElasticPullGate> gate_;

  std::unique_ptr<ui::AnimationController> _spring;
  Subscription springSub_;
  bool springRunning_ = false;
  std::optional<int> _pointer;
  QPointF _downAt;
  bool _held = false;
  Timer _holdTimer;
  double _lastY = 0;
  bool _decided = false;
  double _rawPull = 0;
  double _pull = 0;
  std::optional<ui::VelocityTracker> _tracker;
};
