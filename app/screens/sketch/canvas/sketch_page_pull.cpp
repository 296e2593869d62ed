// The pull past the end of the page view: the stretch and its rubber band, the
// ring of the add-page button, the spring back, and the page added by a pull
// with the glide onto it.
#include <QtCore/QPointer>
#include <algorithm>
#include <cmath>

#include "base/uncaught.h"
#include "screens/sketch/canvas/sketch_add_page_button.h"
#include "screens/sketch/canvas/sketch_page_view.h"
#include "ui/curves.h"

double SketchPageView::overPx() const {
  if (horizontal_) return pageLayout().overPxH(over_, pullHeld_, atLastItem());
  return sketch_layout::rubber(over_ + pullHeld_);
}

double SketchPageView::pullThreshold() const {
  return horizontal_ ? std::max(0.35 * width(), 140.0) : std::max(0.38 * height(), 160.0);
}

double SketchPageView::pullProgress() const {
  // Sideways only a pull past the last page counts.
  const double stretch = horizontal_ && !atLastItem() ? 0 : over_;
  if (!addPage_ || spring_.isAnimating() || bounce_.isAnimating() || stretch <= 0) return 0;
  return stretch / pullThreshold();
}

// Past the end the pan distance goes into the stretch; back towards the start it first takes the stretch up.
// Sideways every edge stretches, the inner edges of a zoomed page too; the cross axis does not.
void SketchPageView::panBy(double dx, double dy) {
  if (horizontal_) {
    const sketch_layout::Layout l = pageLayout();
    const double max = l.hMaxExtent();
    const std::function<double(double)> clamp = [&l, max](double x) { return l.clampHTo(x, max); };
    const sketch_layout::AxisPan x = sketch_layout::panAxis(u_, over_, dx, clamp, true, max);
    over_ = x.over;
    setScroll(x.position, v_ + dy);
    setPullShown();
    place();
    return;
  }
  const double max = pageLayout().vMaxExtent();
  double v = v_ + dy;
  if (addPage_ && !pullAdding_) {
    const double past = over_ + (v - max);
    if (over_ > 0 || v > max) {
      over_ = std::max(past, 0.0);
      v = std::min(v, max);
      if (over_ > 0) v = max;
    }
  }
  setScroll(u_ + dx, v);
  setPullShown();
  place();
}

void SketchPageView::setPullShown() {
  const double stretch = horizontal_ && !atLastItem() ? 0 : over_;
  pullArmed_ = addPage_ && !pullAdding_ && !spring_.isAnimating() && !bounce_.isAnimating() &&
               stretch > pullThreshold();
  if (addPage_) addPage_->setPull(pullProgress(), pullAdding_, pullSettled_);
}

void SketchPageView::releasePull() {
  wheelRest_.stop();
  if (pullArmed_ && onPullAdd) uncaught::launch(addByPull());
  springBack();
}

void SketchPageView::springBack() {
  bounce_.stop();
  if (over_ == 0) return;
  springFrom_ = over_;
  spring_.forward(0);
  setPullShown();
}

QCoro::Task<> SketchPageView::addByPull() {
  QPointer<View> self = guard();
  // The stretch is held while the page is added, so that the view does not jump back.
  pullHeld_ = over_;
  over_ = 0;
  pullAdding_ = true;
  setPullShown();
  std::exception_ptr failure;
  try {
    co_await onPullAdd();
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return;
  co_await glideOntoLastRow();
  if (failure) std::rethrow_exception(failure);
}

// The held stretch turns into scroll offset, then the view glides forward onto the last row.
QCoro::Task<> SketchPageView::glideOntoLastRow() {
  QPointer<View> self = guard();
  const double d0 = overPx();
  pullHeld_ = 0;
  const double d1 = overPx();
  const sketch_layout::Layout l = pageLayout();
  if (horizontal_) {
    const double max = l.hMaxExtent();
    setScroll(std::clamp(u_ + d0 - d1, 0.0, max), v_);
    place();
    const double target = std::clamp(std::max(l.rowCount() - 1, 0) * l.hItemWidth(), 0.0, max);
    if (std::abs(target - u_) > 1) {
      slideTo(target, kGlideMs, ui::curves::easeInOutCubic);
      co_await Clock::delay(kGlideMs);
      if (!self) co_return;
      slide_.stop();
      setScroll(target, v_);
    }
    co_await settleAfterPull();
    co_return;
  }
  const double max = l.vMaxExtent();
  setScroll(u_, std::clamp(v_ + d0 - d1, 0.0, max));
  place();
  const int lastRow = std::max(l.rowCount() - 1, 0);
  const double target = std::clamp(l.rowOffset(lastRow), 0.0, max);
  if (target > v_ + 1) {
    glideFrom_ = v_;
    glideTo_ = target;
    glide_.forward(0);
    co_await Clock::delay(kGlideMs);
    if (!self) co_return;
    glide_.stop();
    setScroll(u_, target);
  }
  co_await settleAfterPull();
}

QCoro::Task<> SketchPageView::settleAfterPull() {
  QPointer<View> self = guard();
  pullSettled_ = true;
  setPullShown();
  co_await Clock::delay(kSettleMs);
  if (!self) co_return;
  pullAdding_ = false;
  pullSettled_ = false;
  setPullShown();
}
