/*
 * Decides how scroll views move and how their scrollbars look. AppScrollBehavior uses its own
 * physics if it has one, and otherwise picks by where the view sits: fast clamping physics inside
 * text fields, DocPagePhysics elsewhere, whose releases become a friction phase followed by a
 * spring. install() gives ui::ScrollView a copy of the behaviour that passes views to adopt(),
 * while apply() sets up one view outright. Both reach buildScrollbar(), which hooks the pointer
 * stream and leaves a ScrollbarBinding as a child of the view, where setScrollbarPadding() later
 * finds it.
 */
#include "kit/scroll_behavior.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <cmath>
#include <typeinfo>

#include "kit/scroll_room.h"
#include "ui/scroll_view.h"
#include "ui/scrollbar.h"
#include "ui/simulation.h"
#include "ui/text_field.h"

namespace {

// Above 1 the spring does not oscillate and both roots are real. kRoot1 and kRoot2 must be
// recomputed whenever this or kBaseOmega changes.
constexpr double kDampingRatio = 1.05;

// The roots of s^2 + 42 s + 400, the base spring (omega 20, ratio 1.05).
constexpr double kRoot1 = -14.59687576256715;
constexpr double kRoot2 = -27.403124237432852;

// Raises only the largest fling velocity; text fields use it.
class FastFlingPhysics : public ui::ScrollPhysics {
 public:
  using ui::ScrollPhysics::ScrollPhysics;
  double maxFlingVelocity() const override { return AppScrollBehavior::kFastFlingVelocity; }
};

// Compares the exact type, so a subclass such as ElasticPullScrollPhysics is not taken for plain
// clamping and survives copyWith().
bool isClamping(const std::shared_ptr<const ui::ScrollPhysics>& physics) {
  return physics && typeid(*physics) == typeid(ui::ClampingScrollPhysics);
}

bool insideTextField(const QWidget* w) {
  for (const QWidget* p = w ? w->parentWidget() : nullptr; p; p = p->parentWidget()) {
    if (qobject_cast<const QLineEdit*>(p) || qobject_cast<const QTextEdit*>(p) ||
        qobject_cast<const QPlainTextEdit*>(p) || dynamic_cast<const ui::TextField*>(p) ||
        dynamic_cast<const ui::TextArea*>(p))
      return true;
  }
  return false;
}

// Keeps one scroll view's scrollbar styled after the mouse-activity flag and
// its hover width.
class ScrollbarBinding : public QObject {
 public:
  // Both scope marks are read once, here; a mark set on an ancestor later does not change this
  // scrollbar.
  explicit ScrollbarBinding(ui::ScrollView* view)
      : QObject(view),
        view_(view),
        vertical_(view->axis() == ui::ScrollAxis::Vertical),
        touchOff_(TouchScrollbarsOff::inScope(view)),
        subtle_(SubtleScrollbars::inScope(view)) {
    mouseSub_ = scroll_room::mouseActive().listen([this](const bool&) { restyle(); });
    if (subtle_) {
      thickness_ = 2.5;
    } else {
      // The constructor calls the builder at once, so restyle() already runs here and the members
      // it reads must be initialised by now. The 2 px for a horizontal bar equal the margin
      // restyle() sets, which keeps the hover zone in line with the bar.
      new HoverWideScrollbar(
          view,
          [this](double t) {
            thickness_ = t;
            restyle();
          },
          view->axis(), QMarginsF(), vertical_ ? 0 : 2);
    }
    restyle();
  }
  void setPadding(QMarginsF padding) {
    if (padding == padding_) return;
    padding_ = padding;
    restyle();
  }

 private:
  void restyle() {
    const bool mouse = scroll_room::mouseActive().value();
    const bool hidden = !mouse && touchOff_;
    ui::ScrollbarStyle style;
    style.thickness = thickness_;
    style.opacity = hidden ? 0 : (subtle_ ? 0.18 : 0.45);
    style.alwaysShown = mouse;
    style.fadeMs = 450;
    style.fadeDelayMs = 2600;
    // Opacity 0 alone would leave an unseen bar that still takes presses, so a hidden bar is made
    // non-interactive as well.
    style.interactive = !hidden && !subtle_;
    style.mainAxisMargin = subtle_ ? 12 : 0;
    style.margin = (vertical_ || subtle_) ? 0 : 2;
    style.padding = padding_;
    view_->scrollbar()->setStyle(style);
  }

  ui::ScrollView* view_;
  bool vertical_;
  bool touchOff_;
  bool subtle_;
  double thickness_ = HoverWideScrollbar::kThin;
  QMarginsF padding_;
  Subscription mouseSub_;
};

}  // namespace

// ---- DocBounceSimulation

double DocBounceSimulation::peakPerVelocity() {
  static const double value = [] {
    // From rest at velocity v the displacement is v * (e^(r1 t) - e^(r2 t)) / (r1 - r2), which
    // peaks at t = ln(r2 / r1) / (r1 - r2). With these roots that is about 0.049 s and 0.0178 px
    // for each px/s.
    const double gap = kRoot1 - kRoot2;
    const double peakTime = std::log(kRoot2 / kRoot1) / gap;
    return (std::exp(kRoot1 * peakTime) - std::exp(kRoot2 * peakTime)) / gap;
  }();
  return value;
}

DocBounceSimulation::DocBounceSimulation(ui::Tolerance tolerance, double leading, double start,
                                         double trailing, double velocity)
    : ui::Simulation(tolerance), leadingExtent_(leading), trailingExtent_(trailing) {
  if (start < leading) {
    _spring = _springTo(leading, start, velocity);
    _springTime = 0;
    return;
  }
  if (start > trailing) {
    _spring = _springTo(trailing, start, velocity);
    _springTime = 0;
    return;
  }
  _friction = std::make_unique<ui::FrictionSimulation>(ui::kFlingDrag, start, velocity, tolerance);
  const double rest = _friction->finalX();
  std::optional<double> boundary;
  if (velocity > 0 && rest > trailing) boundary = trailing;
  if (velocity < 0 && rest < leading) boundary = leading;
  if (!boundary) return;
  _springTime = _friction->timeAtX(*boundary);
  // The spring takes over the speed friction still has at the edge, so the motion does not jerk
  // there; friction that already counts as done hands over none.
  const double edgeVelocity = _friction->isDone(_springTime) ? 0 : _friction->dx(_springTime);
  _spring = _springTo(*boundary, *boundary, edgeVelocity);
}

std::unique_ptr<ui::SpringSimulation> DocBounceSimulation::_springTo(double end, double start,
                                                                     double velocity) {
  double omega = kBaseOmega;
  const bool outward = end == trailingExtent_ ? velocity > 0 : velocity < 0;
  if (start == end && outward) {
    // At a fixed damping ratio the peak is proportional to velocity / omega, so scaling omega by
    // the excess brings it back to the limit. Crossing the trailing edge at 15,730 px/s would
    // overshoot by about 280 px with omega 20; omega becomes 40 and the peak 140. Up to about
    // 7,865 px/s the base spring is kept.
    const double overshoot = std::abs(velocity) * peakPerVelocity();
    if (overshoot > kMaxOvershoot) omega = kBaseOmega * overshoot / kMaxOvershoot;
  }
  omega_ = omega;
  // With mass 1, these terms hold the damping ratio constant for any omega, which the scaling
  // above depends on.
  const ui::SpringDescription spring{1, omega * omega, 2 * kDampingRatio * omega};
  return std::make_unique<ui::SpringSimulation>(spring, start, end, velocity, tolerance());
}

bool DocBounceSimulation::inSpring(double t) const {
  // NaN fails every comparison, so it is tested for explicitly and goes to the spring. A start out
  // of range leaves _friction null, and falling through to it would then dereference null.
  return _spring && (t >= _springTime || std::isnan(t) || std::isnan(_springTime));
}

double DocBounceSimulation::x(double t) {
  if (!inSpring(t)) return _friction->x(t);
  const double local = t - _springTime;
  // A scroll spring rests exactly on its end once done.
  return _spring->isDone(local) ? _spring->end() : _spring->x(local);
}

double DocBounceSimulation::dx(double t) {
  return inSpring(t) ? _spring->dx(t - _springTime) : _friction->dx(t);
}

bool DocBounceSimulation::isDone(double t) {
  return inSpring(t) ? _spring->isDone(t - _springTime) : _friction->isDone(t);
}

// ---- DocPagePhysics

std::unique_ptr<ui::Simulation> DocPagePhysics::createBallisticSimulation(const ui::ScrollMetrics& m,
                                                                          double velocity) const {
  const ui::Tolerance tol = tolerance();
  // Null means there is nothing to animate. Out of range a simulation is made even at zero
  // velocity, or the content would stay beyond its edge.
  if (std::abs(velocity) < tol.velocity && !m.outOfRange()) return nullptr;
  return std::make_unique<DocBounceSimulation>(tol, m.minExtent, m.pixels, m.maxExtent, velocity);
}

std::shared_ptr<const ui::ScrollPhysics> DocPagePhysics::topLevel() {
  static const auto physics =
      std::make_shared<const DocPagePhysics>(std::make_shared<const ui::BouncingScrollPhysics>(
          std::make_shared<const ui::AlwaysScrollableScrollPhysics>()));
  return physics;
}

std::shared_ptr<const ui::ScrollPhysics> DocPagePhysics::nested() {
  static const auto physics =
      std::make_shared<const DocPagePhysics>(std::make_shared<const ui::BouncingScrollPhysics>());
  return physics;
}

// ---- LockableScrollPhysics and ElasticPullScrollPhysics

LockableScrollPhysics::LockableScrollPhysics(std::shared_ptr<const ui::ScrollPhysics> parent,
                                             std::function<bool()> isLocked)
    : ui::ScrollPhysics(std::move(parent)), isLocked_(std::move(isLocked)) {}

double LockableScrollPhysics::applyPhysicsToUserOffset(const ui::ScrollMetrics& m, double delta) const {
  // The lock is asked about on each call, so it can take hold in the middle of a drag; an empty
  // function counts as unlocked.
  if (isLocked_ && isLocked_()) return 0;
  return ui::ScrollPhysics::applyPhysicsToUserOffset(m, delta);
}

std::unique_ptr<ui::Simulation> LockableScrollPhysics::createBallisticSimulation(const ui::ScrollMetrics& m,
                                                                                 double velocity) const {
  // A locked view does not fling; one out of its range still springs back.
  if (isLocked_ && isLocked_()) velocity = 0;
  return ui::ScrollPhysics::createBallisticSimulation(m, velocity);
}

ElasticPullScrollPhysics::ElasticPullScrollPhysics(std::shared_ptr<const ui::ScrollPhysics> parent,
                                                   std::shared_ptr<ElasticPullGate> gate)
    : ui::ClampingScrollPhysics(std::move(parent)), gate_(std::move(gate)) {}

double ElasticPullScrollPhysics::applyPhysicsToUserOffset(const ui::ScrollMetrics& m, double delta) const {
  if (gate_ && gate_->pulling) return 0;
  return ui::ClampingScrollPhysics::applyPhysicsToUserOffset(m, delta);
}

// ---- AppScrollBehavior

std::shared_ptr<const ui::ScrollPhysics> AppScrollBehavior::getScrollPhysics(const QWidget* context) const {
  if (physics_) return physics_;
  // The platform's own physics on this desktop is the clamping kind.
  auto fast = std::make_shared<const FastFlingPhysics>(std::make_shared<const ui::ClampingScrollPhysics>());
  const auto* view = dynamic_cast<const ui::ScrollView*>(context);
  if (!view) return fast;
  // Tested before the axis, so a horizontal view inside a text field clamps instead of bouncing.
  if (insideTextField(view)) return fast;
  if (view->axis() == ui::ScrollAxis::Horizontal) return DocPagePhysics::nested();
  // The search passes over horizontal views: a vertical list in a horizontal strip on a vertical
  // page still counts as nested.
  for (const QWidget* p = view->parentWidget(); p; p = p->parentWidget()) {
    const auto* outer = dynamic_cast<const ui::ScrollView*>(p);
    if (outer && outer->axis() == ui::ScrollAxis::Vertical) return DocPagePhysics::nested();
  }
  return DocPagePhysics::topLevel();
}

AppScrollBehavior AppScrollBehavior::copyWith(const Changes& changes) const {
  AppScrollBehavior copy = *this;
  if (changes.scrollbars) copy.scrollbars_ = *changes.scrollbars;
  if (changes.dragDevices) copy.dragDevices_ = *changes.dragDevices;
  // A null physics means no change, so a copy can replace a chosen physics but not clear it.
  if (changes.physics && !isClamping(changes.physics)) copy.physics_ = changes.physics;
  return copy;
}

void AppScrollBehavior::apply(ui::ScrollView* view) const {
  view->setPhysics(getScrollPhysics(view));
  view->setDragDevices(dragDevices_);
  if (scrollbars_)
    buildScrollbar(view);
  else
    view->scrollbar()->hide();
}

void AppScrollBehavior::adopt(ui::ScrollView* view) const {
  if (!view->hasOwnPhysics()) view->setPhysics(getScrollPhysics(view));
  if (!view->hasOwnDragDevices()) view->setDragDevices(dragDevices_);
  // With scrollbars_ off the view's bar is left as it is, where apply() would hide it.
  if (scrollbars_) buildScrollbar(view);
}

void AppScrollBehavior::install() const {
  // The lambda holds a copy, so the installed behaviour does not depend on this object's lifetime.
  ui::ScrollView::installBehavior([behavior = *this](ui::ScrollView* view) { behavior.adopt(view); });
}

void AppScrollBehavior::buildScrollbar(ui::ScrollView* view) const {
  scroll_room::_hookMouse();
  // A view can come through both adopt() and apply(), and a second binding would compete over the
  // same style. The class declares no Q_OBJECT, hence dynamic_cast.
  for (QObject* child : view->children())
    if (dynamic_cast<ScrollbarBinding*>(child)) return;
  new ScrollbarBinding(view);
}

void AppScrollBehavior::setScrollbarPadding(ui::ScrollView* view, QMarginsF padding) {
  for (QObject* child : view->children())
    if (auto* binding = dynamic_cast<ScrollbarBinding*>(child)) binding->setPadding(padding);
}
