/*
 * Keeps the routes in two lists, the stack and the popped ones still animating, and carries each
 * route's animation value over to its page and barrier. A push installs the widgets, tells the
 * observers and starts the transition. A pop completes the result at once, but the route lives on
 * until its animation is dismissed and a queued call discards it. Replacing and removing discard
 * directly. Observers are called over a copy of their list, so they may add or remove observers
 * meanwhile.
 */
#include "ui/navigator.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <algorithm>

#include "ui/overlay.h"

namespace ui {

Navigator::Navigator(QWidget* parent) : QWidget(parent) {}

Navigator::~Navigator() {
  // Dropped first, so nothing done while the futures complete reaches an observer. Leaving routes
  // had their result completed in pop, which leaves only the discard.
  observers_.clear();
  for (auto& route : leaving_) RouteFuture::complete(route->discarded_, {});
  for (auto& route : routes_) {
    RouteFuture::complete(route->result_, {});
    RouteFuture::complete(route->discarded_, {});
  }
}

Navigator* Navigator::maybeOf(const QWidget* widget) {
  for (const QWidget* w = widget; w; w = w->parentWidget())
    if (auto* n = dynamic_cast<const Navigator*>(w)) return const_cast<Navigator*>(n);
  return nullptr;
}

Route* Navigator::routeOf(const QWidget* widget) {
  for (const QWidget* w = widget; w; w = w->parentWidget()) {
    const auto* navigator = dynamic_cast<const Navigator*>(w->parentWidget());
    // A navigator's child that is not a page, such as a barrier, does not end the climb; an outer
    // navigator may still match.
    if (!navigator) continue;
    for (const auto* list : {&navigator->routes_, &navigator->leaving_})
      for (const auto& route : *list)
        if (route->page_ == w) return route.get();
  }
  return nullptr;
}

std::vector<Route*> Navigator::drawOrder() const {
  std::vector<Route*> all;
  for (auto& r : routes_) all.push_back(r.get());
  for (auto& r : leaving_) all.push_back(r.get());
  return all;
}

Route* Navigator::covering(const Route& route) const {
  const std::vector<Route*> all = drawOrder();
  const auto it = std::find(all.begin(), all.end(), &route);
  // With A and B on the stack and C leaving, C covers B and nothing covers C.
  return it != all.end() && it + 1 != all.end() ? *(it + 1) : nullptr;
}

Route* Navigator::top() const { return routes_.empty() ? nullptr : routes_.back().get(); }

bool Navigator::canPop() const { return routes_.size() > 1; }

int Navigator::indexOf(const Route& route) const {
  for (size_t i = 0; i < routes_.size(); ++i)
    if (routes_[i].get() == &route) return int(i);
  return -1;
}

void Navigator::install(Route& route) {
  route.navigator_ = this;
  // A fully transparent barrier is still made when it can be dismissed, as it has to catch the
  // taps.
  if (!route.opaque() && (route.barrierColor().alpha() > 0 || route.barrierDismissible())) {
    auto* barrier = new ModalBarrier(this, route.barrierColor());
    if (route.barrierDismissible()) {
      Route* r = &route;
      barrier->onDismiss = [this, r] {
        // A route that is covered or already leaving ignores taps on its barrier.
        if (top() == r) maybePop();
      };
    }
    barrier->setGeometry(rect());
    barrier->show();
    route.barrier_ = barrier;
  }
  QWidget* page = route.buildPage();
  page->setParent(this);
  route.page_ = page;
  page->show();
  page->raise();
  // As on the overlay's modal layers, the keys go to the popup: Esc is its barrier's tap.
  if (auto* barrier = qobject_cast<ModalBarrier*>(route.barrier_.data())) {
    if (!page->isAncestorOf(QApplication::focusWidget())) barrier->setFocus(Qt::PopupFocusReason);
  }
  route.animation_.setDurationMs(route.transitionDurationMs());
  route.animation_.setReverseDurationMs(route.reverseTransitionDurationMs());
  // Each step lays out all routes, because the value of a page route also moves the page below it.
  route.animationSubscription_ = route.animation_.listen([this] { layoutRoutes(); });
  Route* r = &route;
  route.statusSubscription_ = route.animation_.listenStatus([this, r](AnimationStatus status) {
    layoutRoutes();
    if (status == AnimationStatus::Dismissed && r->popping_) {
      // Not from inside the route's own controller, which the discard destroys.
      QMetaObject::invokeMethod(
          this, [this, r] { finishPop(r); }, Qt::QueuedConnection);
    }
  });
  layoutRoutes();
}

void Navigator::startTransition(Route& route, bool forward) {
  if (auto simulation = route.createSimulation(forward)) {
    route.animation_.animateWith(std::move(simulation), forward);
  } else if (forward) {
    route.animation_.forward();
  } else {
    route.animation_.reverse();
  }
}

RouteFuture Navigator::push(std::unique_ptr<Route> route) {
  Route* previous = top();
  // The reference stays valid after the move, which hands over the pointer and not the route.
  Route& r = *route;
  routes_.push_back(std::move(route));
  install(r);
  for (auto* o : std::vector(observers_)) o->didPush(r, previous);
  startTransition(r, true);
  return r.popped();
}

bool Navigator::pop(const QVariant& result) {
  if (!canPop()) return false;
  std::unique_ptr<Route> route = std::move(routes_.back());
  routes_.pop_back();
  Route& r = *route;
  r.popping_ = true;
  // finishPop looks for the route here, so it has to be listed before its animation runs back.
  leaving_.push_back(std::move(route));
  RouteFuture::complete(r.result_, result);
  // The route is off the stack by now, so top() is the one it uncovers.
  for (auto* o : std::vector(observers_)) o->didPop(r, top());
  layoutRoutes();
  startTransition(r, false);
  return true;
}

bool Navigator::maybePop(const QVariant& result) {
  Route* route = top();
  if (!route) return false;
  if (route->canPopBySelf && !route->canPopBySelf()) {
    if (route->onPopRefused) route->onPopRefused();
    // A refusal counts as handled, so Back goes no further.
    return true;
  }
  return pop(result);
}

void Navigator::finishPop(Route* route) {
  auto it = std::find_if(leaving_.begin(), leaving_.end(), [&](auto& r) { return r.get() == route; });
  // A second queued call for the same route finds nothing and is ignored.
  if (it == leaving_.end()) return;
  std::unique_ptr<Route> owned = std::move(*it);
  leaving_.erase(it);
  discard(std::move(owned));
}

std::unique_ptr<Route> Navigator::take(Route& route) {
  const int i = indexOf(route);
  if (i < 0) return nullptr;
  std::unique_ptr<Route> owned = std::move(routes_[i]);
  routes_.erase(routes_.begin() + i);
  return owned;
}

RouteFuture Navigator::replace(Route& old, std::unique_ptr<Route> route) {
  const int i = indexOf(old);
  Route& r = *route;
  // When the old route is not on the stack, this becomes a plain push, with its transition.
  if (i < 0) return push(std::move(route));
  std::unique_ptr<Route> replaced = std::move(routes_[i]);
  routes_[i] = std::move(route);
  install(r);
  // Jumps to the end state, as no transition is started.
  r.animation_.setValue(1);
  // install raised the new page to the front; this puts it back at the depth of the old one.
  if (replaced->page_) r.page_->stackUnder(replaced->page_);
  RouteFuture::complete(replaced->result_, {});
  for (auto* o : std::vector(observers_)) o->didReplace(r, replaced.get());
  discard(std::move(replaced));
  layoutRoutes();
  return r.popped();
}

void Navigator::remove(Route& route) {
  const int i = indexOf(route);
  if (i < 0) return;
  // Read before take, which shifts the indexes.
  Route* previous = i > 0 ? routes_[i - 1].get() : nullptr;
  std::unique_ptr<Route> owned = take(route);
  RouteFuture::complete(owned->result_, {});
  for (auto* o : std::vector(observers_)) o->didRemove(*owned, previous);
  discard(std::move(owned));
  layoutRoutes();
}

void Navigator::popUntil(const std::function<bool(const Route&)>& keep) {
  // pop refuses the last route, so the loop ends even when nothing matches. With A, B, C and a
  // match on A, it pops C and B.
  while (top() && !keep(*top()) && pop()) {
  }
}

void Navigator::discard(std::unique_ptr<Route> route) {
  // Cancelled before the stop, so that stopping cannot call back into the layout or queue another
  // finishPop.
  route->animationSubscription_.cancel();
  route->statusSubscription_.cancel();
  route->animation_.stop();
  for (QWidget* w : {route->page_.data(), route->barrier_.data()}) {
    if (!w) continue;
    w->hide();
    // Deferred, because the discard may run inside an event handler of the same widget.
    w->deleteLater();
  }
  route->navigator_ = nullptr;
  // The route is still alive for the observers and is destroyed when this method returns.
  for (auto* o : std::vector(observers_)) o->didDiscard(*route);
  RouteFuture::complete(route->discarded_, {});
}

void Navigator::addObserver(NavigatorObserver* observer) { observers_.push_back(observer); }

void Navigator::removeObserver(NavigatorObserver* observer) { std::erase(observers_, observer); }

void Navigator::layoutRoutes() {
  const std::vector<Route*> all = drawOrder();
  // Hidden below a fully shown opaque route that stays.
  bool covered = false;
  // Runs from the top down, so what covers a route is known before the route is reached.
  for (int i = int(all.size()) - 1; i >= 0; --i) {
    Route* r = all[i];
    Route* above = i + 1 < int(all.size()) ? all[i + 1] : nullptr;
    // Only a page route pushes the page below along; under a popup that page gets 0 and stays put.
    const double secondary = above && above->isPageRoute() ? above->animation_.value() : 0.0;
    if (r->page_) {
      r->page_->setVisible(!covered);
      if (!covered) r->applyTransition(r->page_, rect(), r->animation_.value(), secondary);
    }
    if (auto* barrier = qobject_cast<ModalBarrier*>(r->barrier_.data())) {
      barrier->setVisible(!covered);
      barrier->setGeometry(rect());
      barrier->setOpacity(r->animation_.value());
    }
    // A second opaque route at 0.4 leaves the first visible; once completed it hides it. A popped
    // one stops covering at once, so the page below shows during the closing transition.
    if (r->opaque() && !r->popping_ && r->animation_.isCompleted()) covered = true;
  }
}

void Navigator::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layoutRoutes();
}

void Navigator::keyPressEvent(QKeyEvent* event) {
  // When maybePop returns false, as with a single route that may pop, the key goes on to the
  // barrier or the base class.
  if (event->key() == Qt::Key_Back && maybePop()) return event->accept();
  // Keys the top popup's page left unhandled stay in its layer.
  if (Route* r = top())
    if (auto* barrier = qobject_cast<ModalBarrier*>(r->barrier_.data())) return barrier->takeKey(event);
  QWidget::keyPressEvent(event);
}

}  // namespace ui
