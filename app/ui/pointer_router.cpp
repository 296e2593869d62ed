/*
 * An application-wide event filter turns Qt's mouse, wheel, touch and tablet events into
 * PointerEvents, which dispatch then hands out. A down is hit tested once and the detectors found
 * are kept as that pointer's path, so its moves and its end reach the same detectors wherever it
 * has gone since. An event of a press goes to the path first, then to the pointer's routes, then
 * to the global routes; the gesture arena is closed or swept only after that. Everything shares
 * one RouterState, reached through routerState().
 */
#include "ui/pointer_router.h"

#include <QApplication>
#include <QHash>
#include <QLineF>
#include <QMouseEvent>
#include <QTabletEvent>
#include <QTouchEvent>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <map>

#include "base/clock.h"
#include "base/service_resets.h"
#include "ui/framework_error.h"
#include "ui/gesture_arena.h"
#include "ui/gesture_recognizer.h"

namespace ui {
namespace {

// A wheel notch scrolls three lines of 20 px, as Qt's own scroll areas do.
constexpr double kPixelsPerNotch = 60;

// The owner is compared by address only and never dereferenced; it names the route for replacing
// and removing.
struct RouteEntry {
  void* owner;
  PointerRouter::Route route;
};

struct RouterState {
  QHash<QWidget*, QList<GestureDetector*>> detectors;
  std::map<int, std::vector<RouteEntry>> routes;
  observable_detail::Listeners<PointerEvent> global;
  // Weak pointers, because a callback may delete a detector while the press is still running.
  std::map<int, std::vector<QPointer<GestureDetector>>> paths;  // pointers that are down
  // Starts at 1 because 0 stands for "no press running" and is the id that hover and scroll events
  // carry.
  int nextPointer = 1;
  // Pointer ids of the press running on each source.
  int mousePointer = 0;
  int tabletPointer = 0;
  std::map<int, int> touchPointers;  // Qt's touch point id -> pointer
  std::map<int, QPointF> lastPositions;
  QPointF lastHover;
  QObject* filter = nullptr;
  std::vector<std::pair<QPointer<QWidget>, QMarginsF>> slops;
};

RouterState& routerState() {
  // Built on first use, so it exists for whichever caller comes first, whatever the order of
  // static initialisation.
  static RouterState s;
  return s;
}

QWidget* widgetOf(QWindow* window) {
  for (QWidget* top : QApplication::topLevelWidgets())
    if (top->windowHandle() == window) return top;
  return nullptr;
}

// A press that misses every slop box's own area but lands within its slop on one
// of its ancestors goes to the nearest such box, at the box's nearest point.
QWidget* slopHit(QWidget* window, QWidget* hit, QPointF position) {
  QWidget* best = nullptr;
  QPointF bestPoint;
  double bestDistance = 0;
  for (const auto& [box, insets] : routerState().slops) {
    // The entry of a deleted box stays in the list until the next setHitSlop, so it has to be
    // skipped here.
    if (!box || box->window() != window || !box->isVisibleTo(window)) continue;
    // A press on the box or inside it needs no help. The widget hit must otherwise be an ancestor
    // of the box: a sibling lying in the slop area, or something covering it, keeps its own press.
    if (box == hit || box->isAncestorOf(hit) || !(hit == box || hit->isAncestorOf(box))) continue;
    const QPointF local = box->mapFrom(window, position);
    const auto point = slopHitPoint(box->size(), insets, local);
    if (!point) continue;
    const double distance = QLineF(local, *point).length();
    // At equal distances the box registered earlier wins.
    if (!best || distance < bestDistance) {
      best = box;
      bestPoint = *point;
      bestDistance = distance;
    }
  }
  if (!best) return hit;
  // Truncated, not rounded: the clamped point lies half a pixel inside the far edges.
  QWidget* inner = best->childAt(QPoint(int(bestPoint.x()), int(bestPoint.y())));
  return inner ? inner : best;
}

// Collects detectors from the deepest widget up to the window, those of one widget in the order
// they were made. With no child at the position the window itself is the hit, so its own detectors
// still get the press.
std::vector<QPointer<GestureDetector>> hitTest(QWidget* window, QPointF position) {
  std::vector<QPointer<GestureDetector>> path;
  QWidget* hit = window->childAt(position.toPoint());
  if (!hit) hit = window;
  if (!routerState().slops.empty()) hit = slopHit(window, hit, position);
  for (QWidget* w = hit; w; w = w->parentWidget()) {
    for (GestureDetector* d : routerState().detectors.value(w)) path.emplace_back(d);
    if (w == window) break;
  }
  return path;
}

// More than a constructor: it also records the position from which the pointer's next delta is
// taken, so it must run once for each event. A down at x 10 has delta 0, a move to 14 then has 4,
// and an up or cancel drops the record.
PointerEvent makeEvent(PointerPhase phase, int pointer, PointerDevice device, QWidget* window,
                       QPointF position, QPointF global) {
  PointerEvent e;
  e.phase = phase;
  e.pointer = pointer;
  e.device = device;
  e.window = window;
  e.position = position;
  e.globalPosition = global;
  e.timeMs = Clock::monotonicMs();
  auto& last = routerState().lastPositions;
  if (phase != PointerPhase::Down && last.count(pointer)) e.delta = position - last[pointer];
  if (phase == PointerPhase::Up || phase == PointerPhase::Cancel)
    last.erase(pointer);
  else
    last[pointer] = position;
  return e;
}

void translateMouse(QWidget* window, QMouseEvent* m) {
  auto& s = routerState();
  // An event without a device is treated as coming from a mouse.
  const auto type = m->device() ? m->device()->type() : QInputDevice::DeviceType::Mouse;
  // Mouse events that Qt made from touch or tablet input come twice otherwise.
  if (type != QInputDevice::DeviceType::Mouse && type != QInputDevice::DeviceType::TouchPad) return;
  if (m->source() == Qt::MouseEventSynthesizedByQt) return;
  const PointerDevice device =
      type == QInputDevice::DeviceType::TouchPad ? PointerDevice::Trackpad : PointerDevice::Mouse;
  PointerPhase phase;
  switch (m->type()) {
    case QEvent::MouseButtonPress:
      if (s.mousePointer) {
        phase = PointerPhase::Move;  // another button joins the press
      } else {
        s.mousePointer = s.nextPointer++;
        phase = PointerPhase::Down;
      }
      break;
    case QEvent::MouseButtonRelease:
      if (!s.mousePointer) return;
      // On a release buttons() holds what is still pressed. With left and right down, letting go
      // of left is a Move, and only letting go of right as well ends the press.
      phase = m->buttons() ? PointerPhase::Move : PointerPhase::Up;
      break;
    case QEvent::MouseMove:
      phase = s.mousePointer ? PointerPhase::Move : PointerPhase::Hover;
      break;
    default:
      return;
  }
  PointerEvent e;
  if (phase == PointerPhase::Hover) {
    e = makeEvent(phase, 0, device, window, m->position(), m->globalPosition());
    // Replaces the delta from makeEvent, whose record for id 0 is also written by scroll events.
    e.delta = m->position() - s.lastHover;
    s.lastHover = m->position();
  } else {
    e = makeEvent(phase, s.mousePointer, device, window, m->position(), m->globalPosition());
  }
  // The released button is already gone from buttons(), so the final Up names it through button().
  e.buttons =
      m->type() == QEvent::MouseButtonRelease && phase == PointerPhase::Up ? m->button() : m->buttons();
  // Cleared before dispatching, so that input arriving while a callback runs a nested event loop
  // starts a new press.
  if (phase == PointerPhase::Up) s.mousePointer = 0;
  PointerRouter::dispatch(e);
}

void translateWheel(QWidget* window, QWheelEvent* w) {
  const bool pixels = !w->pixelDelta().isNull();
  // Qt counts 120 angle units to a wheel notch, used when the device gives no pixel amount. One
  // notch towards the user is -120, which makes -60 here and a scrollDelta of +60 after the sign
  // is turned below.
  const QPointF amount =
      pixels ? QPointF(w->pixelDelta()) : QPointF(w->angleDelta()) / 120.0 * kPixelsPerNotch;
  PointerEvent e = makeEvent(PointerPhase::Scroll, 0, pixels ? PointerDevice::Trackpad : PointerDevice::Mouse,
                             window, w->position(), w->globalPosition());
  e.scrollDelta = -amount;
  e.buttons = w->buttons();
  PointerRouter::dispatch(e);
}

void translateTouch(QWidget* window, QTouchEvent* t) {
  auto& s = routerState();
  if (t->type() == QEvent::TouchCancel) {
    // A cancel ends every running touch. The map is emptied first, so callbacks find no touch
    // still registered.
    auto pointers = std::exchange(s.touchPointers, {});
    for (auto [id, pointer] : pointers) {
      const QPointF at = s.lastPositions.count(pointer) ? s.lastPositions[pointer] : QPointF();
      // No point of the cancel event is read: the last known window position serves as both the
      // local and the global position.
      PointerRouter::dispatch(makeEvent(PointerPhase::Cancel, pointer, PointerDevice::Touch, window, at, at));
    }
    return;
  }
  for (const QEventPoint& p : t->points()) {
    PointerPhase phase;
    switch (p.state()) {
      case QEventPoint::Pressed:
        s.touchPointers[p.id()] = s.nextPointer++;
        phase = PointerPhase::Down;
        break;
      case QEventPoint::Updated:
        phase = PointerPhase::Move;
        break;
      case QEventPoint::Released:
        phase = PointerPhase::Up;
        break;
      default:
        continue;
    }
    auto it = s.touchPointers.find(p.id());
    // A point whose press is not on record, for instance after reset, is dropped.
    if (it == s.touchPointers.end()) continue;
    PointerEvent e =
        makeEvent(phase, it->second, PointerDevice::Touch, window, p.position(), p.globalPosition());
    // A pressure of zero is taken as not measured and becomes full pressure.
    e.pressure = p.pressure() > 0 ? p.pressure() : 1.0;
    e.buttons = phase == PointerPhase::Up ? Qt::NoButton : Qt::LeftButton;
    // Erased only now because makeEvent read the id through this iterator, yet before dispatch so
    // that callbacks see the touch as over.
    if (phase == PointerPhase::Up) s.touchPointers.erase(it);
    PointerRouter::dispatch(e);
  }
}

void translateTablet(QWidget* window, QTabletEvent* t) {
  auto& s = routerState();
  PointerPhase phase;
  switch (t->type()) {
    case QEvent::TabletPress:
      s.tabletPointer = s.nextPointer++;
      phase = PointerPhase::Down;
      break;
    case QEvent::TabletMove:
      phase = s.tabletPointer ? PointerPhase::Move : PointerPhase::Hover;
      break;
    case QEvent::TabletRelease:
      // A release without a recorded press has no pointer to end.
      if (!s.tabletPointer) return;
      phase = PointerPhase::Up;
      break;
    default:
      return;
  }
  const bool eraser = t->pointerType() == QPointingDevice::PointerType::Eraser;
  const int pointer = phase == PointerPhase::Hover ? 0 : s.tabletPointer;
  PointerEvent e = makeEvent(phase, pointer, eraser ? PointerDevice::Eraser : PointerDevice::Stylus, window,
                             t->position(), t->globalPosition());
  e.pressure = t->pressure();
  e.tiltX = t->xTilt();
  e.tiltY = t->yTilt();
  e.buttons = t->buttons();
  if (phase == PointerPhase::Up) s.tabletPointer = 0;
  PointerRouter::dispatch(e);
}

void translate(QWidget* window, QEvent* event) {
  if (event->type() == QEvent::Wheel)
    translateWheel(window, static_cast<QWheelEvent*>(event));
  else if (auto* touch = dynamic_cast<QTouchEvent*>(event))
    translateTouch(window, touch);
  else if (auto* tablet = dynamic_cast<QTabletEvent*>(event))
    translateTablet(window, tablet);
  else if (auto* mouse = dynamic_cast<QMouseEvent*>(event))
    translateMouse(window, mouse);
}

class InputFilter : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // The filter sits on the application and sees the events of every object. Qt sends input to
    // the native window first and then to widgets, so taking the window's event alone counts each
    // input once.
    if (!watched->isWindowType()) return false;
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseMove:
      case QEvent::Wheel:
      case QEvent::TouchBegin:
      case QEvent::TouchUpdate:
      case QEvent::TouchEnd:
      case QEvent::TouchCancel:
      case QEvent::TabletPress:
      case QEvent::TabletMove:
      case QEvent::TabletRelease:
        break;
      default:
        return false;
    }
    QWidget* window = widgetOf(static_cast<QWindow*>(watched));
    if (!window) return false;
    try {
      translate(window, event);
    } catch (...) {
      // A gesture callback threw; Qt's event loop must not unwind.
      FrameworkError::reportCurrent(QStringLiteral("handling input"));
    }
    // Not consumed, so Qt goes on to deliver the event to its widgets as usual.
    return false;
  }
};

void callRoutes(const PointerEvent& event) {
  auto& s = routerState();
  auto it = s.routes.find(event.pointer);
  if (it != s.routes.end()) {
    // A copy, because a route may add or remove routes while it runs. One added during the pass
    // first runs with the next event.
    const auto snapshot = it->second;
    for (const RouteEntry& entry : snapshot) {
      // A route removed by an earlier one in this pass does not run.
      auto now = s.routes.find(event.pointer);
      if (now == s.routes.end()) break;
      const bool live = std::any_of(now->second.begin(), now->second.end(),
                                    [&](const RouteEntry& r) { return r.owner == entry.owner; });
      if (live) entry.route(event);
    }
  }
  s.global.call(event);
}

}  // namespace

// As a child of the widget the detector is deleted along with it.
GestureDetector::GestureDetector(QWidget* widget) : QObject(widget), widget_(widget) {
  PointerRouter::install();
  routerState().detectors[widget].append(this);
}

GestureDetector::~GestureDetector() {
  // The widget may already be half destroyed here, since it deletes its children late, so the
  // pointer serves only as a key.
  auto& list = routerState().detectors[widget_];
  list.removeAll(this);
  if (list.isEmpty()) routerState().detectors.remove(widget_);
}

void GestureDetector::addRecognizer(std::unique_ptr<GestureRecognizer> recognizer) {
  recognizers_.push_back(std::move(recognizer));
}

// The raw callback runs before the recognizers are offered the pointer.
void GestureDetector::handleDown(const PointerEvent& event) {
  if (onPointer) onPointer(event);
  for (auto& recognizer : recognizers_) recognizer->addPointer(event);
}

void GestureDetector::handleRaw(const PointerEvent& event) {
  if (onPointer) onPointer(event);
}

void PointerRouter::install() {
  auto& s = routerState();
  // Without an application nothing is installed; a later detector or global route tries again.
  if (s.filter || !qApp) return;
  s.filter = new InputFilter;
  s.filter->setParent(qApp);
  qApp->installEventFilter(s.filter);
}

void PointerRouter::addRoute(int pointer, void* owner, Route route) {
  auto& list = routerState().routes[pointer];
  // An owner has one route for each pointer: adding again swaps the function and keeps its place
  // in the order.
  for (auto& entry : list)
    if (entry.owner == owner) {
      entry.route = std::move(route);
      return;
    }
  list.push_back({owner, std::move(route)});
}

void PointerRouter::removeRoute(int pointer, void* owner) {
  auto& routes = routerState().routes;
  auto it = routes.find(pointer);
  if (it == routes.end()) return;
  std::erase_if(it->second, [&](const RouteEntry& r) { return r.owner == owner; });
  if (it->second.empty()) routes.erase(it);
}

Subscription PointerRouter::addGlobalRoute(Route route) {
  install();
  return routerState().global.add(std::move(route));
}

void PointerRouter::dispatch(const PointerEvent& event) {
  auto& s = routerState();
  switch (event.phase) {
    case PointerPhase::Down: {
      auto path =
          event.window ? hitTest(event.window, event.position) : std::vector<QPointer<GestureDetector>>{};
      // Stored before any callback runs, so pointersDown already counts this press inside them.
      // The loop uses the local copy, which stays intact if a callback calls reset.
      s.paths[event.pointer] = path;
      for (auto& d : path)
        if (d) d->handleDown(event);
      callRoutes(event);
      // Closed only now, after detectors and routes have had the chance to enter recognizers for
      // this pointer.
      GestureArena::close(event.pointer);
      break;
    }
    case PointerPhase::Move:
    case PointerPhase::Up:
    case PointerPhase::Cancel: {
      auto it = s.paths.find(event.pointer);
      if (it != s.paths.end()) {
        const auto path = it->second;
        for (auto& d : path)
          if (d) d->handleRaw(event);
      }
      callRoutes(event);
      if (event.isEnd()) {
        // The sweep waits until the routes have seen the end, and the path goes last, so the press
        // still counts as down until then.
        GestureArena::sweep(event.pointer);
        s.paths.erase(event.pointer);
      }
      break;
    }
    case PointerPhase::Hover: {
      // There is no stored path for hovering: each event is hit tested anew and reaches every
      // detector under it that has onHover.
      if (event.window)
        for (auto& d : hitTest(event.window, event.position))
          if (d && d->onHover) d->onHover(event);
      s.global.call(event);
      break;
    }
    case PointerPhase::Scroll: {
      if (event.window)
        for (auto& d : hitTest(event.window, event.position))
          if (d && d->onScroll && d->onScroll(event)) break;
      s.global.call(event);
      break;
    }
  }
}

int PointerRouter::pointersDown() { return int(routerState().paths.size()); }

void PointerRouter::setHitSlop(QWidget* box, QMarginsF insets) {
  auto& slops = routerState().slops;
  // Clears out entries of deleted boxes too, and keeps at most one entry for a box.
  std::erase_if(slops, [box](const auto& entry) { return !entry.first || entry.first == box; });
  if (!insets.isNull()) slops.emplace_back(box, insets);
}

std::optional<QPointF> slopHitPoint(QSizeF size, QMarginsF insets, QPointF position) {
  const auto within = [&](const QRectF& r) {
    return position.x() >= r.left() && position.x() < r.right() && position.y() >= r.top() &&
           position.y() < r.bottom();
  };
  const QRectF box(QPointF(0, 0), size);
  if (within(box)) return position;
  if (size.width() <= 0 || size.height() <= 0) return std::nullopt;
  if (!within(box.marginsAdded(insets))) return std::nullopt;
  // A box 40 wide with a right inset of 10 turns x 45 into 39.5; x 50 was already refused above,
  // as right edges are exclusive. The half pixel keeps the point inside the box.
  return QPointF(std::clamp(position.x(), 0.0, std::max(0.0, size.width() - 0.5)),
                 std::clamp(position.y(), 0.0, std::max(0.0, size.height() - 0.5)));
}

// Drops running presses without sending a Cancel. Detectors, global routes, slops and the filter
// stay, and nextPointer runs on so that old ids are not handed out again.
void PointerRouter::reset() {
  auto& s = routerState();
  s.routes.clear();
  s.paths.clear();
  s.touchPointers.clear();
  s.lastPositions.clear();
  s.mousePointer = 0;
  s.tabletPointer = 0;
}

}  // namespace ui

namespace {
// The initialiser does the work: it hands reset to ServiceResets during static initialisation, and
// the constant itself is not read.
[[maybe_unused]] const bool joinedPointerRouterResets =
    ServiceResets::join("PointerRouter", &ui::PointerRouter::reset);
}  // namespace
