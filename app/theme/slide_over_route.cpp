#include "theme/slide_over_route.h"

#include <QWidget>
#include <algorithm>
#include <cmath>

#include "ui/frame_scheduler.h"
#include "ui/navigator.h"
#include "ui/ui_idle.h"

namespace {

// A held entrance starts anyway after this much held frame time (seconds).
constexpr double kMaxHeld = 0.35;
// The largest step per frame (seconds): the first at most half a frame at
// 60 Hz, every later one at most 25 ms of the transition.
constexpr double kFirstStep = 1.0 / 120;
constexpr double kStep = 0.025;

// Moves from start to end by the frame time it is given, in bounded steps,
// waiting at the start while the hold test says so.
class SteadyClock : public ui::Simulation {
 public:
  SteadyClock(double start, double end, double seconds, std::function<bool()> hold)
      : Simulation(ui::Tolerance{0.001, 0.001, 0.001}),
        start_(start),
        end_(end),
        duration_(seconds),
        hold_(std::move(hold)) {}

  double x(double t) override { return start_ + (end_ - start_) * progress(t); }
  double dx(double) override { return duration_ > 0 ? (end_ - start_) / duration_ : 0; }
  bool isDone(double t) override { return progress(t) >= 1; }

 private:
  double progress(double t) {
    step(t);
    return duration_ <= 0 ? 1 : std::min(1.0, advanced_ / duration_);
  }

  void step(double t) {
    if (!lastT_) {
      lastT_ = t;
      return;
    }
    if (t <= *lastT_) return;
    const double dt = t - *lastT_;
    lastT_ = t;
    const bool first = advanced_ == 0;
    if (first && hold_ && held_ < kMaxHeld && hold_()) {
      held_ += dt;
      UiIdle::holdingStill(true);
      return;
    }
    if (first && hold_) UiIdle::holdingStill(false);
    advanced_ += std::min(dt, first ? kFirstStep : kStep);
  }

  double start_, end_, duration_;
  std::function<bool()> hold_;
  double held_ = 0;
  double advanced_ = 0;
  std::optional<double> lastT_;
};

}  // namespace

double RunCurve::value(const ui::Animation& animation) {
  // Read on every frame of the page, which may miss the end of a run while
  // it is covered: a value at either end counts as the end too.
  const ui::AnimationStatus status = animation.status();
  const double t = animation.value();
  if (status == ui::AnimationStatus::Dismissed || status == ui::AnimationStatus::Completed || t <= 0 ||
      t >= 1) {
    direction_.reset();
    return t;
  }
  if (!direction_) direction_ = status;
  return direction_ == ui::AnimationStatus::Reverse ? reverse_(t) : forward_(t);
}

QRect SlideOver::place(const QRect& area, const ui::Animation& animation, const ui::Animation* secondary) {
  if (secondary != secondary_) {
    incoming_.reset();
    covered_.reset();
    secondary_ = secondary;
  }
  const double in = incoming_.value(animation);
  const double covered = secondary ? covered_.value(*secondary) : 0;
  const double dx = area.width() * (1 - in) - kCoveredShift * covered;
  return area.translated(int(std::lround(dx)), 0);
}

SlideOverRoute::SlideOverRoute(std::function<QWidget*()> builder, bool instant)
    : PageRoute(std::move(builder)),
      instant_(instant),
      slideOver_(SlideOverTransitionsBuilder{}.buildTransitions()) {}

qint64 SlideOverRoute::transitionDurationMs() const {
  return instant_ ? 0 : SlideOverTransitionsBuilder{}.transitionDurationMs();
}

QWidget* SlideOverRoute::buildPage() {
  entrancePending_ = true;
  return PageRoute::buildPage();
}

void SlideOverRoute::applyTransition(QWidget* page, const QRect& area, double, double) {
  ui::Route* above = navigator() ? navigator()->covering(*this) : nullptr;
  const ui::Animation* secondary = above && above->isPageRoute() ? &above->animation() : nullptr;
  page->setGeometry(slideOver_.place(area, animation(), secondary));
}

std::unique_ptr<ui::Simulation> SlideOverRoute::createSimulation(bool forward) {
  if (forward) entrancePending_ = false;
  if (instant_) return nullptr;
  const double value = animation().value();
  const double target = forward ? 1.0 : 0.0;
  const double seconds = std::abs(target - value) * double(transitionDurationMs()) / 1000.0;
  std::function<bool()> hold;
  if (forward && value == 0) hold = [holds = holds_] { return *holds > 0; };
  return std::make_unique<SteadyClock>(value, target, seconds, std::move(hold));
}

std::function<void()> SlideOverRoute::holdEntrance(const QWidget* context) {
  auto* route = dynamic_cast<SlideOverRoute*>(ui::Navigator::routeOf(context));
  if (!route || route->instant_) return [] {};
  const ui::AnimationController& animation = route->animation();
  // Pages are built before their route starts to move: a hold taken then counts too.
  const bool entering = animation.status() == ui::AnimationStatus::Forward || route->entrancePending_;
  if (!entering || animation.value() > 0) return [] {};
  ++*route->holds_;
  return [holds = route->holds_, released = std::make_shared<bool>(false)] {
    if (std::exchange(*released, true)) return;
    --*holds;
  };
}

void EntranceHold::didChangeDependencies(const QWidget* screen) {
  if (std::exchange(requested_, true)) return;
  release_ = SlideOverRoute::holdEntrance(screen);
}

void EntranceHold::entranceReady() {
  auto release = std::exchange(release_, {});
  if (!release) return;
  ui::FrameScheduler::addPostFrameCallback([release](qint64) { release(); });
  ui::FrameScheduler::scheduleFrame();
}

void EntranceHold::dispose() {
  if (auto release = std::exchange(release_, {})) release();
}
