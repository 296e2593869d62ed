/*
 * Moves header actions out of the way during a hand scroll or a held touch, and back once no
 * pointer is down. Hands follows the application's pointers in process-wide tables. Each
 * ScrollAwayState listens to its page region, queues a judgement for each scroll, times touches,
 * and drives one animation whose value is the fade. Scrolls arrive through a RegionListener or
 * reportScroll, and an OffPage marker stops both ways. ScrollAwayActions turns the fade into width
 * and opacity.
 */
#include "screens/panes/scroll_away.h"

#include <QtCore/QLineF>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QWidget>
#include <algorithm>
#include <cmath>

#include "base/clock.h"
#include "base/service_resets.h"
#include "ui/curves.h"
#include "ui/navigator.h"
#include "ui/pointer_router.h"
#include "ui/scroll_view.h"

namespace {

// Hears the scrolls inside a page region for one scroll-away state; never consumes them.
class RegionListener : public ui::ScrollNotificationListener {
 public:
  RegionListener(QWidget* region, ScrollAwayState* state)
      : ScrollNotificationListener(region, nullptr), state_(state) {
    // Returning false lets the notification travel on to other listeners. The QPointer test covers
    // a state that died before its listener.
    onNotification = [this](const ui::ScrollNotification& n) {
      if (!state_) return false;
      if (n.kind == ui::ScrollNotification::Kind::Update && n.delta != 0) {
        state_->_onScroll(n.source, n.delta, false);
      } else if (n.kind == ui::ScrollNotification::Kind::Overscroll) {
        // An overscroll goes in with delta 0, so the flag is what gets it past the zero check in
        // _onScroll.
        state_->_onScroll(n.source, 0, true);
      }
      return false;
    };
  }
  ScrollAwayState* state() const { return state_; }

 private:
  QPointer<ScrollAwayState> state_;
};

// Swallows every scroll notification from inside an OffPage.
class OffPageListener : public ui::ScrollNotificationListener {
 public:
  explicit OffPageListener(QWidget* child)
      : ScrollNotificationListener(child, [](const ui::ScrollNotification&) { return true; }) {}
};

bool laidOut(const QWidget* widget) { return widget && widget->isVisible() && !widget->size().isEmpty(); }

QRect globalRect(const QWidget* widget) { return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size()); }

}  // namespace

// These tables are keyed by pointer id: where it went down, when it was last heard, and whether it
// has dragged. forget clears all three together.
QHash<int, QPointF> Hands::_downAt;
QHash<int, qint64> Hands::_lastMs;
QSet<int> Hands::_dragging;
Subscription Hands::_hooked;

Notifier& Hands::changes() {
  static Notifier notifier;
  return notifier;
}

// A pointer last heard at 5000 counts up to 24999 and no longer at 25000.
bool Hands::live(int pointer) { return Clock::nowMs() - _lastMs.value(pointer, 0) < kLiveMs; }

void Hands::forget(int pointer) {
  _downAt.remove(pointer);
  _lastMs.remove(pointer);
  _dragging.remove(pointer);
}

void Hands::down(int pointer, QPointF at, bool) {
  // keys() returns a separate list, so forget can remove entries from the hash during the loop.
  for (int stale : _downAt.keys())
    if (!live(stale)) forget(stale);
  _downAt.insert(pointer, at);
  _lastMs.insert(pointer, Clock::nowMs());
  changes().notify();
}

void Hands::move(int pointer, QPointF at, bool mouse) {
  const auto start = _downAt.constFind(pointer);
  // Moves without a known press, such as a hovering mouse, are ignored.
  if (start == _downAt.cend()) return;
  // Each move renews the time, so a long drag does not expire while it is still moving.
  _lastMs.insert(pointer, Clock::nowMs());
  // The distance is measured from the press, not from the last move, and the mark stays until the
  // pointer is forgotten, even if it returns to its start. A touch moved by exactly 18 is not yet
  // a drag.
  if (QLineF(*start, at).length() > (mouse ? kMouseSlop : kTouchSlop)) _dragging.insert(pointer);
}

void Hands::up(int pointer) {
  // Forgets before notifying, so a listener that asks down() no longer sees this pointer.
  forget(pointer);
  changes().notify();
}

bool Hands::down() {
  for (auto it = _downAt.cbegin(); it != _downAt.cend(); ++it)
    if (live(it.key())) return true;
  return false;
}

bool Hands::dragging() {
  for (int pointer : _dragging)
    if (live(pointer)) return true;
  return false;
}

bool Hands::isDown(int pointer) { return _downAt.contains(pointer) && live(pointer); }

void Hands::hook() {
  if (_hooked.active()) return;
  _hooked = ui::PointerRouter::addGlobalRoute([](const ui::PointerEvent& event) {
    const bool mouse = event.device == ui::PointerDevice::Mouse;
    switch (event.phase) {
      case ui::PointerPhase::Down:
        down(event.pointer, event.globalPosition, mouse);
        break;
      case ui::PointerPhase::Move:
        move(event.pointer, event.globalPosition, mouse);
        break;
      case ui::PointerPhase::Up:
      case ui::PointerPhase::Cancel:
        up(event.pointer);
        break;
      default:
        break;
    }
  });
}

void Hands::resetForTests() {
  _downAt.clear();
  _lastMs.clear();
  _dragging.clear();
  // Dropping the subscription lets the next hook() install a route again.
  _hooked = {};
}

namespace scroll_away {

bool isPage(QSizeF scrolled, QSizeF region) {
  // Without this test a region of no size would make any view the page, since 0 satisfies the
  // comparison below.
  if (scrolled.isEmpty() || region.isEmpty()) return false;
  // In a region of 400 by 800, a view of 400 by 200 just counts, as 4 times 80000 equals 320000;
  // one of 400 by 199 does not.
  return 4 * scrolled.width() * scrolled.height() >= region.width() * region.height();
}

bool judge(const Scene& scene) {
  if (scene.editing || !scene.page || !scene.byHand) return false;
  // The title matters only at rest. Once the actions are moving or gone, a further scroll may send
  // them away whatever the title's width.
  if (scene.shownAtRest && !scene.titleCutOff) return false;
  return true;
}

double capsuleWidth(double area, double row, double fade, double needed, bool editing) {
  if (editing) return area;
  // With area 200, row 300 and fade 0.25 the capsule has room for 275; a title needing 260 stops
  // it at 260.
  return std::min(area + (row - area) * (1 - fade), needed);
}

double titleWidth(double row, double capsule, bool editing) {
  // Outside editing the row's width is used, not the capsule's, because the capsule changes with
  // the fade. A row of 300 gives 284, one of 10 gives 0.
  return std::max((editing ? capsule : row) - 16, 0.0);
}

// One pixel of slack keeps rounding from counting as a cut: at a capsule of 200, a need of 201
// still fits.
bool titleCut(double needed, double capsule, bool editing) { return !editing && needed > capsule + 1; }

double fadeEndStop(double width) {
  if (width <= 0) return 0;
  // The fade covers the last 28 pixels: a width of 280 starts it at 0.9, and one of 28 or less at
  // 0.
  return std::clamp((width - 28) / width, 0.0, 1.0);
}

}  // namespace scroll_away

// ---- the scroll-away state ----

ScrollAwayState::ScrollAwayState(Config config)
    : QObject(config.view),
      config_(std::move(config)),
      view_(config_.view),
      curved_(shown_, ui::curves::easeOut, ui::curves::easeIn) {
  shown_.setReverseDurationMs(kOutMs);
  // Set before the listeners below are attached, so onChanged does not run for the starting value
  // while the owner is still being constructed.
  shown_.setValue(1);
  Hands::hook();
  hands_ = Hands::changes().listen([this] { _onHands(); });
  tick_ = shown_.listen([this] {
    if (config_.onChanged) config_.onChanged();
  });
  status_ = shown_.listenStatus([this](ui::AnimationStatus) {
    if (config_.onChanged) config_.onChanged();
  });
  pointerRoute_ = ui::PointerRouter::addGlobalRoute([this](const ui::PointerEvent& event) {
    if (event.phase == ui::PointerPhase::Down) {
      // Only touches can be held; a mouse press starts no timer.
      if (event.device != ui::PointerDevice::Touch) return;
      if (!_onPage(event.globalPosition) || !_touchesPage(event.window, event.position)) return;
      const int pointer = event.pointer;
      auto timer = std::make_unique<Timer>([this, pointer] { _held(pointer); });
      timer->start(kHoldMs);
      _holds[pointer] = std::move(timer);
    } else if (event.isEnd()) {
      // Lifting before the hold time drops the timer. Moving does not, so a finger that slides
      // still counts as held.
      _holds.erase(event.pointer);
    }
  });
  attach();
}

ScrollAwayState::~ScrollAwayState() {
  hands_.cancel();
  pointerRoute_.cancel();
  _holds.clear();
  // The listener was made on the region, which may outlive this state. If the region went first,
  // the QPointer is already null and the delete does nothing.
  delete listener_.data();
}

double ScrollAwayState::fade() const { return curved_.value(); }

void ScrollAwayState::attach() {
  const ui::Route* route = view_ ? ui::Navigator::routeOf(view_) : nullptr;
  QWidget* region = route ? route->page() : nullptr;
  // Keeps the present listener when the region is unchanged, as attach runs again on each show. A
  // changed region loses the old listener first, so one state never hears two pages.
  if (region == region_) return;
  delete listener_.data();
  region_ = region;
  if (region) listener_ = new RegionListener(region, this);
}

void ScrollAwayState::_onScroll(QWidget* scrolled, double delta, bool overscroll) {
  if (!overscroll && delta == 0) return;
  // Decided after the event, once the pointer tracker has seen it too.
  QPointer<QWidget> target(scrolled);
  // Both ends may vanish before the queued call runs: Qt drops it if this state is gone, and
  // _judge returns if the target is.
  QMetaObject::invokeMethod(
      this, [this, target] { _judge(target); }, Qt::QueuedConnection);
}

void ScrollAwayState::_judge(QPointer<QWidget> scrolled) {
  if (!view_ || !scrolled) return;
  scroll_away::Scene scene;
  scene.editing = editing();
  scene.page = _isPage(scrolled);
  // Scroll notifications carry no drag details: a hand counts when it drags.
  scene.byHand = Hands::dragging();
  scene.shownAtRest = shown_.status() == ui::AnimationStatus::Completed;
  scene.titleCutOff = scene.shownAtRest && config_.titleCutOff && config_.titleCutOff();
  if (scroll_away::judge(scene)) _away();
}

bool ScrollAwayState::_isPage(const QWidget* scrolled) const {
  if (!region_ || !laidOut(scrolled) || !laidOut(region_)) return false;
  return scroll_away::isPage(QSizeF(scrolled->size()), QSizeF(region_->size()));
}

bool ScrollAwayState::_onPage(QPointF global) const {
  if (!laidOut(region_) || !laidOut(view_)) return false;
  // QRect::bottom() is the last row inside the rectangle, so a bar 44 high at the top of the
  // screen has bottom 43 and touches count from 44 on.
  if (global.y() < globalRect(view_).bottom() + 1) return false;
  return QRectF(globalRect(region_)).contains(global);
}

bool ScrollAwayState::_touchesPage(QWidget* window, QPointF position) const {
  if (!window) return false;
  // Position alone would also accept a touch on something lying over the page. Starting from the
  // widget actually hit, the climb must meet the region and no OffPage marker.
  QWidget* hit = window->childAt(position.toPoint());
  bool inRegion = false;
  for (QWidget* w = hit; w; w = w->parentWidget()) {
    if (OffPage::marks(w)) return false;
    if (w == region_) inRegion = true;
  }
  return inRegion;
}

void ScrollAwayState::_held(int pointer) {
  // Destroys the timer that led here; pointer is a by-value parameter and stays usable.
  _holds.erase(pointer);
  if (!view_ || editing()) return;
  if (!Hands::isDown(pointer)) return;
  const bool atRest = shown_.status() == ui::AnimationStatus::Completed;
  // The same rule as in judge: actions at rest stay while the title fits.
  if (atRest && !(config_.titleCutOff && config_.titleCutOff())) return;
  _away();
}

void ScrollAwayState::_away() {
  const ui::AnimationStatus status = shown_.status();
  if (status == ui::AnimationStatus::Dismissed || status == ui::AnimationStatus::Reverse) return;
  shown_.reverse();
  // Never left hidden with no hand on the screen.
  if (!Hands::down()) _onHands();
}

void ScrollAwayState::_onHands() {
  // With two fingers down, lifting one changes nothing; the actions return after the last.
  if (!view_ || Hands::down()) return;
  const ui::AnimationStatus status = shown_.status();
  if (status == ui::AnimationStatus::Completed || status == ui::AnimationStatus::Forward) return;
  shown_.forward();
}

// ---- content off the page ----

OffPage::OffPage(QWidget* child) : QObject(child) {
  // The marker is a child of the widget it marks and is destroyed with it.
  setObjectName(QStringLiteral("OffPage"));
  new OffPageListener(child);
}

bool OffPage::marks(const QWidget* widget) {
  if (!widget) return false;
  // Looks at direct children only, so callers climb the parents themselves. OffPage declares no
  // Q_OBJECT, hence dynamic_cast.
  for (QObject* child : widget->children())
    if (dynamic_cast<OffPage*>(child)) return true;
  return false;
}

namespace scroll_away {

void fadeActions(QWidget* actions, double fade) {
  // Below full opacity, mouse events pass through the actions to whatever lies beneath.
  actions->setAttribute(Qt::WA_TransparentForMouseEvents, fade < 1);
  if (fade >= 1) {
    // Qt deletes the effect when it is unset, so fully shown actions paint directly again.
    if (actions->graphicsEffect()) actions->setGraphicsEffect(nullptr);
    return;
  }
  auto* effect = qobject_cast<QGraphicsOpacityEffect*>(actions->graphicsEffect());
  if (!effect) {
    effect = new QGraphicsOpacityEffect;
    actions->setGraphicsEffect(effect);
  }
  effect->setOpacity(std::max(0.0, fade));
}

void reportScroll(QWidget* scrolled, double delta) {
  if (!scrolled || delta == 0) return;
  for (QWidget* w = scrolled; w; w = w->parentWidget()) {
    // Stops at the first marked widget, as OffPageListener does for real scroll notifications.
    if (OffPage::marks(w)) return;
    // Several states may share a region, each with its own listener. _onScroll only queues its
    // work, so the child list does not change under this loop.
    for (QObject* child : w->children())
      if (auto* listener = dynamic_cast<RegionListener*>(child); listener && listener->state())
        listener->state()->_onScroll(scrolled, delta, false);
  }
}

}  // namespace scroll_away

// ---- a collapsing group of actions ----

ScrollAwayActions::ScrollAwayActions(std::function<bool()> cutOff, QWidget* actions, QWidget* parent)
    : View(parent), actions_(actions) {
  setAttribute(Qt::WA_TranslucentBackground);
  if (actions) actions->setParent(this);
  ScrollAwayState::Config config;
  config.view = this;
  config.titleCutOff = std::move(cutOff);
  config.onChanged = [this] {
    // The width hint follows the fade, so the parent must ask for it again and the actions must be
    // placed anew at each step.
    updateGeometry();
    requestLayout();
  };
  state_ = new ScrollAwayState(std::move(config));
}

QSize ScrollAwayActions::sizeHint() const {
  const int natural = actions_ ? actions_->sizeHint().width() : 0;
  // Actions 120 wide ask for 60 at half fade, giving the rest to the title.
  return {int(std::lround(natural * std::clamp(fade(), 0.0, 1.0))), 44};
}

void ScrollAwayActions::layoutChildren() {
  if (!actions_) return;
  const double v = std::clamp(fade(), 0.0, 1.0);
  // Right-aligned at their natural width, drawn at the fade's opacity; taps only when fully shown.
  const QSize natural = actions_->sizeHint();
  // In that case x is -60, and Qt clips the left part that falls outside this view.
  actions_->setGeometry(width() - natural.width(), 0, natural.width(), height());
  scroll_away::fadeActions(actions_, v);
}

bool ScrollAwayActions::event(QEvent* event) {
  // The view may have had no route when it was constructed, or may since have moved to another
  // screen.
  if (event->type() == QEvent::Show || event->type() == QEvent::ParentChange) state_->attach();
  return View::event(event);
}

namespace {
// The bool exists just to run the join during static initialisation.
[[maybe_unused]] const bool joinedHandsResets = ServiceResets::join("Hands", &Hands::resetForTests);
}  // namespace
