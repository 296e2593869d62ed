/*
 * Turns the process's pointer events into shared state about mouse use, and builds scrollbar
 * behaviour on top of it. _hookMouse() routes events into two observables held in one
 * function-local state; scrollbars listen to mouseActive() to choose their width and whether they
 * stay shown. HoverWideScrollbar has its own pointer route and animates a thickness that it
 * reports through a callback. FullTrackScrollbar combines both: scrolls, resizes and flag changes
 * lead to placeSlot(), which sizes the widget from fullTrackThumb(), and paintEvent() draws the
 * thumb inside it. Separate helpers compute spare room at the end of a scroll and grow a cache
 * extent in idle time.
 */
#include "kit/scroll_room.h"

#include <QEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <memory>

#include "base/service_resets.h"
#include "platform/prefs_io.h"
#include "ui/curves.h"
#include "ui/drag_gestures.h"
#include "ui/pointer_router.h"
#include "ui/scope.h"
#include "ui/theme.h"
#include "ui/ui_idle.h"

namespace scroll_room {
namespace {

constexpr qint64 kMovingMs = 500;

// The pointers stay null until first use. onPointer() dereferences mouseMoving unchecked, relying
// on _hookMouse() to create it before adding the route.
struct RoomState {
  std::unique_ptr<Observable<bool>> mouseActive;
  std::unique_ptr<Observable<bool>> mouseMoving;
  bool hooked = false;
  Subscription route;
  std::unique_ptr<Timer> movingTimer;
};

RoomState& state() {
  static RoomState s;
  return s;
}

bool isMouseLike(ui::PointerDevice device) {
  return device == ui::PointerDevice::Mouse || device == ui::PointerDevice::Trackpad;
}

void onPointer(const ui::PointerEvent& e) {
  if (!isMouseLike(e.device)) {
    // Only a press ends mouse mode; other touch or stylus events leave both flags alone.
    if (e.phase == ui::PointerPhase::Down) mouseActive().set(false);
    return;
  }
  // A trackpad scroll is the nearest this stream has to the start of a pan-zoom.
  if (e.phase == ui::PointerPhase::Hover || e.phase == ui::PointerPhase::Down ||
      (e.phase == ui::PointerPhase::Scroll && e.device == ui::PointerDevice::Trackpad))
    mouseActive().set(true);
  if (e.phase == ui::PointerPhase::Hover || e.phase == ui::PointerPhase::Move) {
    auto& s = state();
    s.mouseMoving->set(true);
    // The timer is made once and started again on each hover or move; its callback clears the
    // flag.
    if (!s.movingTimer) s.movingTimer = std::make_unique<Timer>([] { state().mouseMoving->set(false); });
    s.movingTimer->start(kMovingMs);
  }
}

// One warming run, kept alive by the shared pointers its pending callbacks capture, since no
// caller holds it. All three functions are called without a check and must not be empty.
struct Warming : std::enable_shared_from_this<Warming> {
  std::function<bool()> isMounted;
  std::function<void(double)> onExtent;
  std::function<bool()> isCurrent;
  double extent = 0;
  Timer later;

  void handOver() {
    auto self = shared_from_this();
    UiIdle::run([self] { self->step(); });
  }
  void step() {
    if (!isMounted()) return;
    auto self = shared_from_this();
    // While not current, the run waits and tries again without raising the extent, so no progress
    // is lost.
    if (!isCurrent()) {
      later.setCallback([self] { self->step(); });
      later.start(kWarmRetryMs);
      return;
    }
    extent = std::min(extent + kWarmStep, kWarmMax);
    onExtent(extent);
    if (extent >= kWarmMax) return;
    // One step per idle slot: the next is handed over on a later turn of the event loop.
    later.setCallback([self] {
      self->later.setCallback({});
      self->handOver();
    });
    later.start(0);
  }
};

}  // namespace

// Starts true unless the device has a touch screen. Calling this does not hook the pointer stream;
// the flag follows the pointer only once _hookMouse() has run.
Observable<bool>& mouseActive() {
  auto& s = state();
  if (!s.mouseActive) s.mouseActive = std::make_unique<Observable<bool>>(!prefs_io::isTouchScreen());
  return *s.mouseActive;
}

Observable<bool>& mouseMoving() {
  _hookMouse();
  return *state().mouseMoving;
}

void _hookMouse() {
  auto& s = state();
  if (s.hooked) return;
  s.hooked = true;
  mouseActive();
  if (!s.mouseMoving) s.mouseMoving = std::make_unique<Observable<bool>>(false);
  ui::PointerRouter::install();
  s.route = ui::PointerRouter::addGlobalRoute(onPointer);
}

double endScrollRoom(double extent) {
  // Written as a negated test so that NaN also gives 0. Otherwise the room is a fifth of the
  // extent within limits: 300 gives 80, 600 gives 120 and 1200 gives 200.
  if (!(extent > 0) || std::isinf(extent)) return 0;
  return std::clamp(extent * 0.2, 80.0, 200.0);
}

void warmCacheExtent(std::function<bool()> isMounted, std::function<void(double)> onExtent,
                     std::function<bool()> isCurrent) {
  auto warming = std::make_shared<Warming>();
  warming->isMounted = std::move(isMounted);
  warming->onExtent = std::move(onExtent);
  warming->isCurrent = std::move(isCurrent);
  warming->handOver();
}

std::optional<TrackThumb> fullTrackThumb(const ui::ScrollMetrics& m, double areaHeight, double top) {
  const double extent = m.maxExtent - m.minExtent;
  const double track = areaHeight - top;
  if (extent <= 0 || track <= 0) return std::nullopt;
  // Overscroll shortens the thumb while its far end stays put. With a 600 px track and viewport
  // and an extent of 1800, the thumb is 150 long and travels 450, so pixels 900 puts it at 225. At
  // pixels 1850 it shrinks to 100 and sits at 500, still ending at 600. The floor is 18 px, or the
  // whole track if that is shorter.
  const double over = std::max({m.minExtent - m.pixels, m.pixels - m.maxExtent, 0.0});
  const double length = std::min(track, std::max(18.0, track * m.viewport / (m.viewport + extent) - over));
  const double travel = track - length;
  const double fraction = std::clamp((m.pixels - m.minExtent) / extent, 0.0, 1.0);
  return TrackThumb{top + fraction * travel, length, travel};
}

void resetForTests() {
  auto& s = state();
  // Cancelled first because onPointer() needs the observables destroyed below. References obtained
  // earlier from mouseActive() or mouseMoving() are invalid afterwards.
  s.route.cancel();
  s.movingTimer.reset();
  s.hooked = false;
  s.mouseActive.reset();
  s.mouseMoving.reset();
}

}  // namespace scroll_room

namespace {
// Empty types that serve only as distinct keys for ui::Scope; finding one on the way up is the
// whole message.
struct TouchScrollbarsOffMark {};
struct SubtleScrollbarsMark {};
}  // namespace

void TouchScrollbarsOff::mark(QWidget* subtree) { ui::Scope<TouchScrollbarsOffMark>::provide(subtree, {}); }
bool TouchScrollbarsOff::inScope(const QWidget* widget) {
  return ui::Scope<TouchScrollbarsOffMark>::maybeOf(widget) != nullptr;
}
void SubtleScrollbars::mark(QWidget* subtree) { ui::Scope<SubtleScrollbarsMark>::provide(subtree, {}); }
bool SubtleScrollbars::inScope(const QWidget* widget) {
  return ui::Scope<SubtleScrollbarsMark>::maybeOf(widget) != nullptr;
}

// ---- HoverWideScrollbar

HoverWideScrollbar::HoverWideScrollbar(QWidget* area, std::function<void(double)> builder,
                                       ui::ScrollAxis axis, std::optional<QMarginsF> padding,
                                       double edgeMargin)
    : QObject(area),
      area_(area),
      builder_(std::move(builder)),
      axis_(axis),
      padding_(padding),
      edgeMargin_(edgeMargin) {
  tweenSub_ = tween_.listen([this] {
    if (builder_) builder_(thickness());
  });
  ui::PointerRouter::install();
  route_ = ui::PointerRouter::addGlobalRoute([this](const ui::PointerEvent& e) { onPointer(e); });
  if (builder_) builder_(thickness());
}

double HoverWideScrollbar::thickness() const {
  return from_ + (to_ - from_) * ui::curves::easeOut(tween_.value());
}

bool HoverWideScrollbar::nearAt(QPointF global) const {
  if (!area_ || !area_->isVisible()) return false;
  const QPointF p = area_->mapFromGlobal(global);
  if (!QRectF(area_->rect()).contains(p)) return false;
  const QMarginsF pad = padding_.value_or(QMarginsF());
  const double zone = edgeMargin_ + kZone;
  // The band reaches inwards from the far edge and includes the padding itself.
  if (axis_ == ui::ScrollAxis::Vertical) return p.x() >= area_->width() - pad.right() - zone;
  return p.y() >= area_->height() - pad.bottom() - zone;
}

void HoverWideScrollbar::onPointer(const ui::PointerEvent& e) {
  if (!area_) return;
  switch (e.phase) {
    case ui::PointerPhase::Hover: {
      if (e.device == ui::PointerDevice::Touch) break;
      const bool inside = QRectF(area_->rect()).contains(area_->mapFromGlobal(e.globalPosition));
      if (inside || !_held) setNear(nearAt(e.globalPosition));  // leaving keeps a held bar near
      break;
    }
    case ui::PointerPhase::Down:
      if (QRectF(area_->rect()).contains(area_->mapFromGlobal(e.globalPosition))) {
        // A press holds the bar only if the pointer was already near it, so pressing elsewhere in
        // the area does not keep it wide.
        _held = _near;
        retarget();
      }
      break;
    case ui::PointerPhase::Up:
      if (_held) {
        _held = false;
        _near = e.device != ui::PointerDevice::Touch && nearAt(e.globalPosition);
        retarget();
      }
      break;
    case ui::PointerPhase::Cancel:
      if (_held) {
        _held = false;
        setNear(false);
        // setNear() returns early when _near was already false, so the dropped hold needs its own
        // retarget().
        retarget();
      }
      break;
    default:
      break;
  }
}

void HoverWideScrollbar::setNear(bool near) {
  if (near == _near) return;
  _near = near;
  retarget();
}

void HoverWideScrollbar::retarget() {
  const double target = (_near || _held) ? kWide : kThin;
  if (target == to_) return;
  // Taken before to_ and the tween change, because thickness() is computed from them; a reversal
  // halfway then continues from the current width without a jump.
  from_ = thickness();
  to_ = target;
  tween_.setValue(0);
  tween_.forward();
}

// ---- FullTrackScrollbar

FullTrackScrollbar::FullTrackScrollbar(ui::ScrollView* controller, Options options)
    : ui::View(controller), controller_(controller), options_(std::move(options)) {
  fadeSub_ = _fade.listen([this] { update(); });
  fadeTimer_.setCallback([this] {
    if (controller_) _fade.reverse();
  });
  // placeSlot() runs inside this constructor, before hover_ is assigned, so it must not use
  // hover_.
  hover_ = new HoverWideScrollbar(
      controller, [this](double) { placeSlot(); }, ui::ScrollAxis::Vertical, QMarginsF(), 0);
  mouseSub_ = scroll_room::mouseActive().listen([this](const bool&) { placeSlot(); });

  auto* detector = new ui::GestureDetector(this);
  auto* drag = detector->add(std::make_unique<ui::VerticalDragGestureRecognizer>());
  drag->startBehavior = ui::DragStartBehavior::Down;  // the thumb follows from where it was grabbed
  drag->onStart = [this](const ui::DragStartDetails& d) {
    if (!options_.draggable || !controller_) return;
    _dragging = true;
    fadeTimer_.stop();
    dragStartY_ = d.globalPosition.y();
    dragStartPixels_ = controller_->pixels();
  };
  drag->onUpdate = [this](const ui::DragUpdateDetails& d) {
    if (!_dragging || !controller_ || _travel <= 0) return;
    const ui::ScrollMetrics m = controller_->metrics();
    const double extent = m.maxExtent - m.minExtent;
    // Measured from the grab point in global coordinates, since the widget itself moves during the
    // drag. With a travel of 450 and an extent of 1800, 10 px of pointer movement scrolls 40 px.
    // The clamp keeps a drag from overscrolling.
    controller_->jumpTo(std::clamp(dragStartPixels_ + (d.globalPosition.y() - dragStartY_) / _travel * extent,
                                   m.minExtent, m.maxExtent),
                        true);
  };
  auto release = [this] {
    if (!_dragging) return;
    _dragging = false;
    scheduleFade();
  };
  drag->onEnd = [release](const ui::DragEndDetails&) { release(); };
  drag->onCancel = release;
  setAttribute(Qt::WA_TransparentForMouseEvents, !options_.draggable);

  listen();
  if (shownFlag().value()) _fade.setValue(1);
  placeSlot();
}

FullTrackScrollbar::~FullTrackScrollbar() = default;

Observable<bool>& FullTrackScrollbar::shownFlag() const {
  return options_.shown ? *options_.shown : scroll_room::mouseActive();
}

bool FullTrackScrollbar::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Resize &&
      (watched == controller_.data() || (controller_ && watched == controller_->content())))
    placeSlot();
  return ui::View::eventFilter(watched, event);
}

// Can be called repeatedly: it detaches from the widgets watched before, then attaches to the
// current controller and shown flag.
void FullTrackScrollbar::listen() {
  scrollSub_.cancel();
  for (QObject* w : watched_)
    if (w) w->removeEventFilter(this);
  watched_.clear();
  if (controller_) {
    watched_ = {controller_.data(), controller_->content()};
    for (QObject* w : watched_)
      if (w) w->installEventFilter(this);
    scrollSub_ = controller_->changes().listen([this] {
      _fade.setValue(1);
      scheduleFade();
      placeSlot();
    });
  }
  shownSub_ = shownFlag().listen([this](const bool&) { applyShown(); });
}

void FullTrackScrollbar::setController(ui::ScrollView* controller) {
  if (controller == controller_) return;
  controller_ = controller;
  setParent(controller);
  listen();
  applyShown();
  // In Qt, setParent() hides a widget, so it has to be shown again; placeSlot() may still hide it
  // when there is nothing to scroll.
  if (controller) show();
  placeSlot();
}

void FullTrackScrollbar::setShown(Observable<bool>* shown) {
  if (shown == options_.shown) return;
  options_.shown = shown;
  listen();
  applyShown();
}

void FullTrackScrollbar::applyShown() {
  if (shownFlag().value()) {
    fadeTimer_.stop();
    _fade.setValue(1);
  } else {
    scheduleFade();
  }
}

void FullTrackScrollbar::scheduleFade() {
  fadeTimer_.stop();
  // The fade is not started while the flag holds the bar shown or a drag is under way; the end of
  // the drag calls this again.
  if (shownFlag().value() || _dragging) return;
  fadeTimer_.start(kFadeDelayMs);
}

double FullTrackScrollbar::top() const { return options_.topInset.value_or(0); }

void FullTrackScrollbar::placeSlot() {
  if (!controller_) return;
  const auto thumb = scroll_room::fullTrackThumb(controller_->metrics(), controller_->height(), top());
  if (!thumb) {
    // Zero travel also makes the drag handler ignore updates, which avoids dividing by it.
    _travel = 0;
    setVisible(false);
    return;
  }
  _travel = thumb->travel;
  const int slotWidth = scroll_room::mouseActive().value() ? 14 : 28;
  slot_ = QRectF(controller_->width() - slotWidth, thumb->top, slotWidth, thumb->length);
  // Rounds outwards to whole pixels, while slot_ keeps the exact position. For a top of 225.4 the
  // widget starts at 225 and paintEvent() draws the thumb 0.4 px down.
  setGeometry(slot_.toAlignedRect());
  setVisible(true);
  raise();
  update();
}

void FullTrackScrollbar::paintEvent(QPaintEvent*) {
  // Fading stops only the painting; the widget keeps its place and stays visible to Qt.
  if (_fade.value() <= 0) return;
  const double t = thickness();
  QColor color = options_.color.value_or(ui::withOpacity(ui::Theme::of(this).colors.onSurface, 0.45));
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setOpacity(_fade.value());
  p.setBrush(color);
  const QRectF thumb(width() - t, slot_.top() - geometry().top(), t, slot_.height());
  p.drawRoundedRect(thumb, t / 2, t / 2);
}

namespace {
// The constant exists so that the call runs during static initialisation; its value is not read.
[[maybe_unused]] const bool joinedScrollRoomResets =
    ServiceResets::join("scroll_room", &scroll_room::resetForTests);
}  // namespace
