/*
 * Maps finger travel past a scroll edge to a damped shift of the child, and hands that shift to a
 * spring when the finger lets go. Two values run side by side: `_rawPull` is the finger's travel
 * and `_pull` the shift on screen, tied together by visualPull() and its inverse rawPull().
 * Pointer events go through onDown() and onMove() to release(), which starts runSpring(); a fling
 * reported from inside enters runSpring() directly. A tracked pointer is dropped with
 * stopTracking() first, then release() settles the pull.
 */
#include "kit/elastic_pull.h"

#include <QLineF>
#include <algorithm>
#include <cmath>
#include <limits>

#include "ui/pointer_router.h"

namespace elastic_pull {

double reach(double height) { return std::max(height / 6, 80.0); }

// The shift nears `l` as the finger goes further. With l = 100, a travel of 100 gives 100 × (1 − 1
// / 1.55), about 35.5, and a travel of 300 about 62.3.
double visualPull(double raw, double l) {
  const double sign = raw < 0 ? -1 : 1;
  return sign * l * (1 - 1 / (1 + kSlope * std::abs(raw) / l));
}

// The derivative of visualPull() by `raw`: 0.55 at rest, about 0.23 at raw = l = 100.
double slopeAt(double raw, double l) {
  const double d = 1 + kSlope * std::abs(raw) / l;
  return kSlope / (d * d);
}

double rawPull(double visual, double l) {
  // At a shift of `l` or more the inverse has no finite value; the cap keeps the divisor below
  // from reaching 0.
  const double c = std::clamp(std::abs(visual) / l, 0.0, 0.999);
  const double sign = visual < 0 ? -1 : 1;
  return sign * (1 / (1 - c) - 1) / kSlope * l;
}

}  // namespace elastic_pull

namespace {

// A quarter of the largest double, so that the distance between the two bounds, half of it, stays
// finite.
constexpr double kUnbounded = std::numeric_limits<double>::max() / 4;
const ui::SpringDescription kSpring{1, 260, 30};

bool pullsWith(ui::PointerDevice device) {
  return device == ui::PointerDevice::Touch || device == ui::PointerDevice::Stylus ||
         device == ui::PointerDevice::Eraser;
}

}  // namespace

ElasticPull::ElasticPull(ui::ScrollView* controller, QWidget* child, std::function<void(double)> onPull,
                         std::shared_ptr<ElasticPullGate> gate, QWidget* parent)
    : ElasticPull(Position(), child, std::move(onPull), std::move(gate), parent) {
  controller_ = controller;
  // The QPointer turns empty when the scroll view is destroyed; onMove() then gets no metrics and
  // moves nothing.
  position_ = [this]() -> std::optional<ui::ScrollMetrics> {
    if (!controller_) return std::nullopt;
    return controller_->metrics();
  };
}

ElasticPull::ElasticPull(Position position, QWidget* child, std::function<void(double)> onPull,
                         std::shared_ptr<ElasticPullGate> gate, QWidget* parent)
    : ui::View(parent),
      position_(std::move(position)),
      child_(child),
      onPull_(std::move(onPull)),
      gate_(std::move(gate)) {
  // setParent() hides a widget, so the child has to be shown again.
  child_->setParent(this);
  child_->show();
  auto* detector = new ui::GestureDetector(this);
  detector->onPointer = [this](const ui::PointerEvent& e) { onPointer(e); };
  new ui::ScrollNotificationListener(
      this, [this](const ui::ScrollNotification& n) { return onInnerNotification(n); });
  _holdTimer.setCallback([this] { _held = true; });
}

ElasticPull::~ElasticPull() { _holdTimer.stop(); }

double ElasticPull::height600() const { return height() > 0 ? height() : 600; }

void ElasticPull::layoutChildren() { child_->setGeometry(0, int(std::lround(_pull)), width(), height()); }

void ElasticPull::onPointer(const ui::PointerEvent& e) {
  switch (e.phase) {
    case ui::PointerPhase::Down:
      onDown(e);
      break;
    case ui::PointerPhase::Move:
      if (_pointer == e.pointer) onMove(e);
      break;
    case ui::PointerPhase::Up:
    case ui::PointerPhase::Cancel:
      if (_pointer == e.pointer) {
        double velocity = 0;
        // Read before release(), which discards the tracker. A cancelled touch keeps velocity 0.
        if (e.phase == ui::PointerPhase::Up && _tracker) velocity = _tracker->velocity(e.timeMs).y();
        stopTracking();
        release(velocity);
      }
      break;
    default:
      break;
  }
}

void ElasticPull::onDown(const ui::PointerEvent& e) {
  if (_pointer) {
    // A second pointer lets go of the pull, and is not tracked either.
    stopTracking();
    release(0);
    return;
  }
  if (!pullsWith(e.device)) return;
  // Cleared before stop(), so that a notification sent while stopping is not taken for the end of
  // the run, which would set the pull to 0.
  springRunning_ = false;  // the spring stops where it is
  if (_spring) _spring->stop();
  _pointer = e.pointer;
  _downAt = e.globalPosition;
  _lastY = e.globalPosition.y();
  _held = false;
  _holdTimer.start(kHoldMs);
  _decided = false;
  _tracker.emplace();
  _tracker->addPosition(e.timeMs, e.globalPosition);
  // When a moving spring is caught, the travel is worked back from the shift on screen, so the
  // next pull goes on without a jump. At a height of 600, a shift of 35.5 becomes a travel of
  // about 100.
  setRawPull(_pull == 0 ? 0 : elastic_pull::rawPull(_pull, elastic_pull::reach(height600())));
}

void ElasticPull::onMove(const ui::PointerEvent& e) {
  if (_tracker) _tracker->addPosition(e.timeMs, e.globalPosition);
  const double dy = e.globalPosition.y() - _lastY;
  // Updated before the drag is decided too, so the travel used up by the slop is not added to the
  // pull in one jump.
  _lastY = e.globalPosition.y();
  if (!_decided) {
    const QPointF total = e.globalPosition - _downAt;
    if (QLineF(QPointF(), total).length() < kSlop) return;
    if (_held || std::abs(total.y()) < std::abs(total.x())) {
      // A held press, or a sideways drag, is not a pull.
      stopTracking();
      release(0);
      return;
    }
    _decided = true;
  }
  const std::optional<ui::ScrollMetrics> position = position_ ? position_() : std::nullopt;
  if (!position) return;
  const ui::ScrollMetrics m = *position;
  // A pull starts only at an edge, within half a pixel; once started, it no longer depends on the
  // scroll position.
  if (_rawPull == 0) {
    const bool downAtTop = dy > 0 && m.pixels <= m.minExtent + 0.5;
    const bool upAtBottom = dy < 0 && m.pixels >= m.maxExtent - 0.5;
    if (!downAtTop && !upAtBottom) return;
  }
  // From a travel of 10, a move of −25 gives −15, which becomes 0; the rest of that move is
  // dropped.
  double raw = _rawPull + dy;
  // The pull ends at the edge and never flips to the other side.
  if (_rawPull != 0 && (raw == 0 || (raw > 0) != (_rawPull > 0))) raw = 0;
  setRawPull(raw);
  const double old = _pull;
  setPull(elastic_pull::visualPull(raw, elastic_pull::reach(height600())));
  if (_pull == old || !controller_) return;
  ui::ScrollNotification n;
  n.kind = ui::ScrollNotification::Kind::Overscroll;
  n.source = controller_;
  n.metrics = m;
  // Counts the shift on screen, not the finger's travel: a top pull growing from 0 to 5 reports
  // −5.
  n.overscroll = old - _pull;
  n.delta = dy;
  n.byUser = true;
  // Listeners are asked from the nearest ancestor upwards until one returns true. The pull's own
  // listener is passed over, and each scroll view on the way adds to the depth before its
  // listeners are asked.
  for (QWidget* w = this; w; w = w->parentWidget()) {
    if (w != this && dynamic_cast<ui::ScrollView*>(w)) ++n.depth;
    for (QObject* child : w->children())
      if (auto* l = dynamic_cast<ui::ScrollNotificationListener*>(child);
          l && l->onNotification && w != this && l->onNotification(n))
        return;
  }
}

void ElasticPull::stopTracking() {
  _pointer.reset();
  _holdTimer.stop();
}

// The gate follows the finger's travel only: release() zeroes it before the spring starts, so the
// gate is open again while the content springs back.
void ElasticPull::setRawPull(double raw) {
  _rawPull = raw;
  if (gate_) gate_->pulling = raw != 0;
}

void ElasticPull::setPull(double pull) {
  if (pull == _pull) return;
  _pull = pull;
  // The child sits on whole pixels, while `onPull_` gets the unrounded shift.
  child_->move(0, int(std::lround(_pull)));
  if (onPull_) onPull_(_pull);
}

void ElasticPull::release(double velocity) {
  const double p = _rawPull;
  setRawPull(0);
  _tracker.reset();
  if (_pull == 0) return;
  // Turns finger speed into content speed, using the travel saved before it was zeroed: 1000 px/s
  // at a travel and reach of 100 becomes about 229.
  double u = velocity * elastic_pull::slopeAt(p, elastic_pull::reach(height600()));
  // A speed back towards rest is dropped, and the spring starts from a standstill.
  if ((u > 0) != (_pull > 0)) u = 0;
  runSpring(_pull, std::clamp(u, -elastic_pull::kMaxSpringVelocity, elastic_pull::kMaxSpringVelocity));
}

void ElasticPull::runSpring(double from, double velocity) {
  if (!_spring) {
    _spring = std::make_unique<ui::AnimationController>(0, -kUnbounded, kUnbounded);
    springSub_ = _spring->listen([this] {
      if (!springRunning_) return;
      const bool done = !_spring->isAnimating();
      // The end sets exactly 0, which release() and onInnerNotification() compare against.
      setPull(done ? 0 : _spring->value());
      if (done) springRunning_ = false;
    });
  }
  // Off during setValue(): the controller is not animating yet, so the listener would take a
  // notification for the end.
  springRunning_ = false;
  _spring->setValue(from);
  springRunning_ = true;
  _spring->animateWith(std::make_unique<ui::SpringSimulation>(kSpring, from, 0, velocity));
}

bool ElasticPull::onInnerNotification(const ui::ScrollNotification& n) {
  // A fling of the field that runs into an edge bounces the content.
  if (n.kind != ui::ScrollNotification::Kind::Overscroll || !n.ballistic || n.velocity == 0 || _pointer ||
      _pull != 0 || !n.source || n.source->axis() != ui::ScrollAxis::Vertical)
    return false;
  // The content moves against the scroll direction: a fling at 6000 into the bottom edge starts
  // the spring at −4000, after the clamp.
  runSpring(0, std::clamp(-n.velocity, -elastic_pull::kMaxSpringVelocity, elastic_pull::kMaxSpringVelocity));
  return false;
}
