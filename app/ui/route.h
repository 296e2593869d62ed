// A screen on a navigator's stack: its page, its transition animation and the
// result its pusher awaits.
#pragma once

#include <QColor>
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <coroutine>
#include <functional>
#include <memory>

#include "ui/animation.h"

class QWidget;

namespace ui {

class Navigator;

// What `co_await` gives for a route's outcome; completes once.
class RouteFuture {
 public:
  struct State {
    bool done = false;
    QVariant value;
    std::vector<std::coroutine_handle<>> waiters;
    std::vector<std::function<void(const QVariant&)>> callbacks;
  };
  explicit RouteFuture(std::shared_ptr<State> state) : state_(std::move(state)) {}

  bool isDone() const { return state_->done; }
  QVariant value() const { return state_->value; }
  // Runs `callback` on completion (at once when already complete).
  void then(std::function<void(const QVariant&)> callback) const;

  bool await_ready() const noexcept { return state_->done; }
  void await_suspend(std::coroutine_handle<> handle) const { state_->waiters.push_back(handle); }
  QVariant await_resume() const { return state_->value; }

  // Completes; awaiting coroutines resume on the next event-loop turn, not inside the caller.
  static void complete(const std::shared_ptr<State>& state, const QVariant& value);

 private:
  std::shared_ptr<State> state_;
};

class Route {
 public:
  Route();
  virtual ~Route();
  Route(const Route&) = delete;
  Route& operator=(const Route&) = delete;

  // The page, made when the route is pushed; the navigator owns it from then on.
  virtual QWidget* buildPage() = 0;
  // Places the page for the transition: `value` is this route's animation
  // (0 hidden, 1 shown), `secondary` that of the route above it.
  virtual void applyTransition(QWidget* page, const QRect& area, double value, double secondary);
  // A simulation for the controller instead of the durations and the curve; none by default.
  virtual std::unique_ptr<Simulation> createSimulation(bool forward);

  virtual qint64 transitionDurationMs() const { return 300; }
  virtual qint64 reverseTransitionDurationMs() const { return transitionDurationMs(); }
  // An opaque route hides the routes below once it is fully shown.
  virtual bool opaque() const { return true; }
  // A modal route that is not opaque shades what lies below with this colour.
  virtual QColor barrierColor() const { return Qt::transparent; }
  virtual bool barrierDismissible() const { return false; }
  virtual bool isPageRoute() const { return true; }

  // Refuses a pop request (Back) while it answers false; `onPopRefused` then runs.
  std::function<bool()> canPopBySelf;
  std::function<void()> onPopRefused;

  Navigator* navigator() const { return navigator_; }
  QWidget* page() const { return page_; }
  AnimationController& animation() { return animation_; }
  bool isCurrent() const;
  bool isActive() const { return navigator_ != nullptr; }
  // Completes when the route was popped (with the pop's result) or removed (empty).
  RouteFuture popped() const { return RouteFuture(result_); }
  // Completes once the route has left: after its closing transition, or when removed.
  RouteFuture discarded() const { return RouteFuture(discarded_); }

 private:
  friend class Navigator;
  Navigator* navigator_ = nullptr;
  QPointer<QWidget> page_;
  QPointer<QWidget> barrier_;
  AnimationController animation_;
  std::shared_ptr<RouteFuture::State> result_ = std::make_shared<RouteFuture::State>();
  std::shared_ptr<RouteFuture::State> discarded_ = std::make_shared<RouteFuture::State>();
  bool popping_ = false;
  Subscription animationSubscription_;
  Subscription statusSubscription_;
};

// A page built by a function, sliding in from the right.
class PageRoute : public Route {
 public:
  explicit PageRoute(std::function<QWidget*()> builder) : builder_(std::move(builder)) {}
  QWidget* buildPage() override { return builder_(); }

 private:
  std::function<QWidget*()> builder_;
};

// A non-opaque route over a shaded barrier: dialogs, sheets and menus pushed on a navigator.
class PopupRoute : public Route {
 public:
  PopupRoute(std::function<QWidget*()> builder, QColor barrier, bool dismissible)
      : builder_(std::move(builder)), barrier_(barrier), dismissible_(dismissible) {}
  QWidget* buildPage() override { return builder_(); }
  void applyTransition(QWidget* page, const QRect& area, double value, double secondary) override;
  qint64 transitionDurationMs() const override { return 150; }
  bool opaque() const override { return false; }
  QColor barrierColor() const override { return barrier_; }
  bool barrierDismissible() const override { return dismissible_; }
  bool isPageRoute() const override { return false; }

 private:
  std::function<QWidget*()> builder_;
  QColor barrier_;
  bool dismissible_;
};

}  // namespace ui
