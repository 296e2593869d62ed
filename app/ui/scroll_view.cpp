/*
 * Moves one content widget under a viewport and tells listeners about it. Drags, wheel steps,
 * animations and flings all end in setPixels(), which asks the physics what the edges refuse,
 * moves the content and notifies. begin() and end() frame the movement with Start and End
 * notifications, and a ticker advances the simulation of a fling or animation. What a drag cannot
 * use goes to the enclosing view of the same axis. Listeners are found by walking up the parent
 * widgets.
 */
#include "ui/scroll_view.h"

#include <QEvent>
#include <algorithm>
#include <cmath>

#include "base/service_resets.h"
#include "ui/drag_gestures.h"
#include "ui/pointer_router.h"
#include "ui/scrollbar.h"

namespace ui {

namespace {

// A function-local static is built on first use, so it does not depend on the initialization order
// of other files.
ScrollView::Behavior& installedBehavior() {
  static ScrollView::Behavior behavior;
  return behavior;
}

[[maybe_unused]] const bool joinedScrollBehaviorResets =
    ServiceResets::join("ScrollBehavior", &ScrollView::resetBehaviorForTests);

}  // namespace

void ScrollView::installBehavior(Behavior behavior) { installedBehavior() = std::move(behavior); }

void ScrollView::resetBehaviorForTests() { installedBehavior() = nullptr; }

// Being a direct child of `widget` is what lets ScrollView::notify() find the listener, and it is
// deleted with the widget.
ScrollNotificationListener::ScrollNotificationListener(QWidget* widget,
                                                       std::function<bool(const ScrollNotification&)> on)
    : QObject(widget), onNotification(std::move(on)) {}

ScrollView::ScrollView(ScrollAxis axis, QWidget* parent)
    : View(parent),
      axis_(axis),
      physics_(std::make_shared<ClampingScrollPhysics>()),
      ticker_([this](qint64 elapsed) { tick(elapsed); }) {
  detector_ = new GestureDetector(this);
  drag_ = detector_->add(std::make_unique<DragGestureRecognizer>(
      axis == ScrollAxis::Vertical ? DragAxis::Vertical : DragAxis::Horizontal));
  drive(*drag_);
  detector_->onScroll = [this](const PointerEvent& e) { return handleWheel(e); };
  scrollbar_ = new Scrollbar(this);
}

ScrollView::~ScrollView() = default;

void ScrollView::drive(DragGestureRecognizer& drag) {
  // Ending the activity here stops the content at the touch, before it is known whether a drag
  // follows.
  drag.onDown = [this](const PointerEvent&) {
    // A touch during a fling catches it.
    if (activity_ == Activity::Ballistic || activity_ == Activity::Driven) end();
  };
  drag.onStart = [this](const DragStartDetails&) { begin(Activity::Drag, true); };
  drag.onUpdate = [this](const DragUpdateDetails& d) {
    // The position runs against the finger: a finger moving down by 10 lowers it by 10. The
    // release velocity is negated for the same reason.
    applyUserOffset(-(axis_ == ScrollAxis::Vertical ? d.delta.y() : d.delta.x()));
  };
  drag.onEnd = [this](const DragEndDetails& d) {
    const double limit = physics_->maxFlingVelocity();
    const double velocity = axis_ == ScrollAxis::Vertical ? d.velocity.y() : d.velocity.x();
    goBallistic(std::clamp(-velocity, -limit, limit), true);
  };
  // A drag that never started lets a caught fling settle, unless another drag of the view moves it.
  drag.onCancel = [this] {
    // A fling caught past an edge must still spring back, and a velocity of 0 is enough for that.
    // A view in another activity is left alone.
    if (activity_ == Activity::Idle) goBallistic(0, true);
  };
}

void ScrollView::addDragRecognizer(std::unique_ptr<DragGestureRecognizer> recognizer) {
  drive(*recognizer);
  detector_->addRecognizer(std::move(recognizer));
}

// Reaches only the built-in drag, as setDragDevices() does; recognizers added through addDrag()
// keep their own settings.
void ScrollView::setDragSlop(std::optional<double> slop) { drag_->touchSlop = slop; }

void ScrollView::setContent(QWidget* content) {
  if (content_) content_->removeEventFilter(this);
  content_ = content;
  content->setParent(this);
  content->installEventFilter(this);
  content->show();
  // A newly parented child lies on top of its siblings, so the scrollbar has to be raised above
  // it.
  scrollbar_->raise();
  layoutChildren();
}

// The physics must not be null, as it is used without a check. A simulation already running keeps
// the physics it was made with.
void ScrollView::setPhysics(std::shared_ptr<const ScrollPhysics> physics) {
  physics_ = std::move(physics);
  ownPhysics_ = true;
}

void ScrollView::setDragDevices(std::set<PointerDevice> devices) {
  drag_->supportedDevices = std::move(devices);
  ownDragDevices_ = true;
}

bool ScrollView::event(QEvent* event) {
  if (event->type() == QEvent::Polish && !behaved_) {
    // Set even when no behaviour is installed, so one installed later does not reach a view
    // already polished. Setting it before the call also keeps a nested polish from repeating it.
    behaved_ = true;
    if (const Behavior& behavior = installedBehavior()) behavior(this);
  }
  return View::event(event);
}

double ScrollView::contentExtent() const {
  if (!content_) return 0;
  return axis_ == ScrollAxis::Vertical ? content_->height() : content_->width();
}

// The range starts at 0. Content of 1000 in a viewport of 400 gives an end of 600; content that
// fits gives 0, which the default physics takes as nothing to scroll.
ScrollMetrics ScrollView::metrics() const {
  const double viewport = axis_ == ScrollAxis::Vertical ? height() : width();
  return {pixels_, 0.0, std::max(0.0, contentExtent() - viewport), viewport};
}

void ScrollView::layoutChildren() {
  if (content_) {
    if (axis_ == ScrollAxis::Vertical) {
      int h =
          content_->hasHeightForWidth() ? content_->heightForWidth(width()) : content_->sizeHint().height();
      // A widget without a usable size hint reports no positive extent, so it keeps the size it
      // has.
      if (h <= 0) h = content_->height();
      content_->resize(width(), h);
    } else {
      int w = content_->sizeHint().width();
      if (w <= 0) w = content_->width();
      content_->resize(w, height());
    }
  }
  // A shorter content or a taller viewport may leave the position past the end.
  if (activity_ == Activity::Idle) {
    // Only at rest: during a drag or a bounce the position may be past the end on purpose.
    const ScrollMetrics m = metrics();
    if (pixels_ > m.maxExtent) setPixels(m.maxExtent, false);
  }
  placeContent();
  scrollbar_->place();
}

bool ScrollView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == content_ && event->type() == QEvent::Resize) {
    // Covers content that changes its size by itself, without a layout of this view.
    if (activity_ == Activity::Idle && pixels_ > metrics().maxExtent) setPixels(metrics().maxExtent, false);
    scrollbar_->update();
  }
  return View::eventFilter(watched, event);
}

void ScrollView::placeContent() {
  if (!content_) return;
  // Only the widget is placed on whole pixels; pixels_ keeps its fraction, so slow movement adds
  // up instead of being rounded away.
  const int offset = -int(std::lround(pixels_));
  content_->move(axis_ == ScrollAxis::Vertical ? QPoint(0, offset) : QPoint(offset, 0));
}

// With clamping physics and an end of 600, a move from 590 to 630 reports an Update of 10 and then
// an Overscroll of 30, which is also returned.
double ScrollView::setPixels(double pixels, bool byUser) {
  const ScrollMetrics m = metrics();
  const double overscroll = physics_->applyBoundaryConditions(m, pixels);
  const double target = pixels - overscroll;
  const double delta = target - pixels_;
  // Must be stored before notify(), which copies it into the notification.
  byUser_ = byUser;
  if (delta != 0) {
    // Position and content are updated first, so listeners see the new metrics.
    pixels_ = target;
    placeContent();
    notify(ScrollNotification::Kind::Update, delta, 0);
    changes_.notify();
    scrollbar_->flash();
  }
  if (overscroll != 0) notify(ScrollNotification::Kind::Overscroll, 0, overscroll);
  return overscroll;
}

void ScrollView::applyUserOffset(double delta) {
  ScrollView* outer = enclosing();
  const ScrollMetrics m = metrics();
  if (!physics_->shouldAcceptUserOffset(m)) {
    if (outer) outer->applyUserOffset(delta);
    return;
  }
  const double overscroll = setPixels(pixels_ + physics_->applyPhysicsToUserOffset(m, delta), true);
  // An inner view 20 short of its end passes 30 of a drag of 50 outwards. With bouncing physics
  // nothing is refused, so the outer view does not move.
  if (overscroll != 0 && outer) outer->applyUserOffset(overscroll);
}

void ScrollView::jumpTo(double pixels, bool byUser) {
  const ScrollMetrics m = metrics();
  const double target = std::clamp(pixels, m.minExtent, m.maxExtent);
  // Comes before the comparison, so a running fling or animation stops even when the target is the
  // current position.
  end();
  if (target == pixels_) return;
  begin(Activity::Driven, byUser);
  setPixels(target, byUser);
  end();
}

void ScrollView::animateTo(double pixels, qint64 durationMs, Curve curve) {
  const ScrollMetrics m = metrics();
  const double target = std::clamp(pixels, m.minExtent, m.maxExtent);
  // Without a positive duration there is nothing to interpolate over, so the move is made at once.
  if (durationMs <= 0) return jumpTo(target);
  end();
  begin(Activity::Driven, false);
  simulation_ = std::make_unique<InterpolationSimulation>(pixels_, target, double(durationMs) / 1000.0,
                                                          std::move(curve));
  ticker_.start();
}

void ScrollView::goBallistic(double velocity, bool byUser) {
  auto simulation = physics_->createBallisticSimulation(metrics(), velocity);
  // Nothing to run, so the drag that led here is closed with its End notification.
  if (!simulation) return end();
  ticker_.stop();
  // After a drag the view is not idle, so no second Start is sent: drag and fling reach listeners
  // as one scroll.
  begin(Activity::Ballistic, byUser);
  simulation_ = std::move(simulation);
  velocity_ = velocity;
  ticker_.start();
}

void ScrollView::tick(qint64 elapsedMs) {
  if (!simulation_) return;
  const double t = double(elapsedMs) / 1000.0;
  // Read before the move, so the notifications it sends carry the velocity of this tick.
  velocity_ = simulation_->dx(t);
  // Passing byUser_ back in keeps a fling marked as the user's through all its ticks.
  const double overscroll = setPixels(simulation_->x(t), byUser_);
  // A simulation that runs into a hard edge ends there.
  if (simulation_->isDone(t) || overscroll != 0) end();
}

void ScrollView::begin(Activity activity, bool byUser) {
  const bool starting = activity_ == Activity::Idle;
  activity_ = activity;
  byUser_ = byUser;
  if (starting) notify(ScrollNotification::Kind::Start, 0, 0);
}

void ScrollView::end() {
  ticker_.stop();
  simulation_.reset();
  if (activity_ == Activity::Idle) return;
  // Already idle when End is sent, so listeners see isScrolling() as false and a velocity of 0.
  // Calling end() on an idle view sends nothing.
  activity_ = Activity::Idle;
  notify(ScrollNotification::Kind::End, 0, 0);
}

bool ScrollView::handleWheel(const PointerEvent& event) {
  double delta = axis_ == ScrollAxis::Vertical ? event.scrollDelta.y() : event.scrollDelta.x();
  // Lets an ordinary vertical wheel move a horizontal view when the event has no horizontal part.
  if (axis_ == ScrollAxis::Horizontal && delta == 0) delta = event.scrollDelta.y();
  if (delta == 0) return false;
  const ScrollMetrics m = metrics();
  // The wheel is clamped to the extents instead of going through the physics, so it does not pull
  // content past an edge even with bouncing physics.
  const double target = std::clamp(pixels_ + delta, m.minExtent, m.maxExtent);
  if (target == pixels_) return false;  // at the edge: the enclosing view may take it
  jumpTo(target, true);
  return true;
}

// Views of the other axis are skipped, so a vertical list inside a horizontal pager hands over to
// the next vertical view around both.
ScrollView* ScrollView::enclosing() const {
  for (QWidget* w = parentWidget(); w; w = w->parentWidget())
    if (auto* s = dynamic_cast<ScrollView*>(w); s && s->axis_ == axis_) return s;
  return nullptr;
}

void ScrollView::notify(ScrollNotification::Kind kind, double delta, double overscroll) {
  const bool ballistic = activity_ == Activity::Ballistic;
  ScrollNotification n{
      kind, this, metrics(), delta, overscroll, byUser_, ballistic, ballistic ? velocity_ : 0, 0};
  for (QWidget* w = this; w; w = w->parentWidget()) {
    // Counted before that widget's own listeners are asked: a listener on the source gets depth 0,
    // one on the scroll view around it gets 1. Views of either axis count.
    if (w != this && dynamic_cast<ScrollView*>(w)) ++n.depth;
    for (QObject* child : w->children())
      if (auto* l = dynamic_cast<ScrollNotificationListener*>(child);
          l && l->onNotification && l->onNotification(n))
        return;
  }
}

}  // namespace ui
