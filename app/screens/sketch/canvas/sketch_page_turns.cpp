// Pages scrolled sideways: a released pan settles on a whole page (the next or
// the previous one after a quick fling), a page zoomed in turns when pulled
// past its edge or when the wheel keeps on against it, and the wheel turns
// pages one at a time.
#include <algorithm>
#include <cmath>

#include "base/uncaught.h"
#include "screens/sketch/canvas/sketch_page_view.h"
#include "ui/curves.h"

bool SketchPageView::atLastItem() const {
  const sketch_layout::Layout l = pageLayout();
  const double e = l.hItemWidth();
  if (!horizontal_ || l.rowCount() == 0 || e <= 0) return false;
  return std::floor((u_ + width() / 2.0) / e) >= l.rowCount() - 1;
}

double SketchPageView::clampH(double u) const {
  const sketch_layout::Layout l = pageLayout();
  return l.clampHTo(u, l.hMaxExtent());
}

void SketchPageView::slideTo(double u, qint64 ms, ui::Curve curve) {
  slide_.setValue(u_);
  slide_.animateTo(u, ms, std::move(curve));
}

void SketchPageView::snapToPage(double vx) {
  const sketch_layout::Layout l = pageLayout();
  const double e = l.hItemWidth();
  if (!horizontal_ || l.rowCount() == 0 || e <= 0) return;
  slideTo(std::clamp(l.snapItem(u_, vx) * e, 0.0, l.hMaxExtent()), kSnapMs, ui::curves::easeOutCubic);
}

bool SketchPageView::turnZoomedPage(bool forward) {
  const sketch_layout::Layout l = pageLayout();
  const double w = width(), e = l.hItemWidth();
  if (!horizontal_ || l.rowCount() == 0 || e <= 0 || w <= 0) return false;
  const int target = l.itemAt(u_) + (forward ? 1 : -1);
  if (target < 0 || target >= l.rowCount()) return false;
  // The stretch turns into scroll offset, so that the pages stay where they are on screen.
  const double shown = overPx();
  bounce_.stop();
  over_ = 0;
  springFrom_ = 0;  // a spring-back under way goes on across the pages only
  setScroll(u_ + shown, v_);
  setPullShown();
  place();
  // Onto the left edge of the next page, or the right end of the previous one.
  const double to = forward ? target * e : target * e + e - w;
  slideTo(std::clamp(to, 0.0, l.hMaxExtent()), kTurnMs, ui::curves::easeOutCubic);
  return true;
}

bool SketchPageView::turnPageOnEdgePull(double vx) {
  if (!horizontal_ || pageLayout().snapHorizontal()) return false;
  const bool forward = over_ > 0;
  const bool fast = std::abs(vx) > kTurnFast && (forward ? vx < 0 : vx >= 0);
  if (std::abs(over_) < (fast ? kTurnPullFast : kTurnPull)) return false;
  return turnZoomedPage(forward);
}

void SketchPageView::releaseSideways(std::optional<QPointF> velocity) {
  wheelRest_.stop();
  if (pullArmed_ && onPullAdd) {
    uncaught::launch(addByPull());
    springBack();
    return;
  }
  // The stretch eases back first: a fling that starts at an end bounces from it at once.
  springBack();
  const bool snapped = pageLayout().snapHorizontal();
  if (velocity && snapped) {
    snapToPage(velocity->x());
  } else if (velocity) {
    if (!turnPageOnEdgePull(velocity->x())) startFling(*velocity);
  } else if (snapped) {
    snapToPage(0);
  }
}

void SketchPageView::wheelSideways(QPointF delta) {
  const qint64 now = Clock::monotonicMs();
  const double step = delta.y() + delta.x();
  if (pageLayout().snapHorizontal()) {
    // One page per notch, however fast the notches come.
    if (now - lastWheelTurnMs_ < kWheelTurnMs || step == 0) return;
    lastWheelTurnMs_ = now;
    snapToPage(step > 0 ? -kTurnFast : kTurnFast);
    return;
  }
  if (now - lastWheelTurnMs_ < kWheelZoomedTurnMs) return;
  const double wanted = u_ + step;
  const double allowed = clampH(wanted);
  setScroll(allowed, v_);
  const double excess = wanted - allowed;
  if (std::abs(excess) < 0.5) {
    wheelExcess_ = 0;
    return;
  }
  // Scrolling on against the page's edge collects, while the steps come close together and keep their way.
  if (now - lastWheelExcessMs_ > kWheelExcessGapMs || (excess > 0) != (wheelExcess_ > 0)) wheelExcess_ = 0;
  lastWheelExcessMs_ = now;
  wheelExcess_ += excess;
  if (std::abs(wheelExcess_) >= kWheelTurnExcess && turnZoomedPage(wheelExcess_ > 0)) {
    lastWheelTurnMs_ = now;
    wheelExcess_ = 0;
  }
}
