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

double SketchPageView::crossPx() const {
  if (horizontal_) return sketch_layout::rubber(cross_);
  sketch_layout::Layout l = pageLayout();
  return l.overPxH(cross_, 0, false);
}

// Past either end the pan distance goes into the stretch; back towards the content it first takes the
// stretch up. Along the scroll direction every edge stretches (sideways the inner edges of a zoomed page
// too); across it only a pan that runs along that axis, or a view that scrolls there.
void SketchPageView::panBy(double dx, double dy) {
  const sketch_layout::Layout l = pageLayout();
  const double hMax = l.hMaxExtent(), vMax = l.vMaxExtent();
  const std::function<double(double)> clampU = [&l, hMax](double x) { return l.clampHTo(x, hMax); };
  const std::function<double(double)> clampV = [vMax](double y) { return std::clamp(y, 0.0, vMax); };
  const bool freeX = horizontal_ || sketch_layout::alongAxis(panTravel_, false);
  const bool freeY = !horizontal_ || sketch_layout::alongAxis(panTravel_, true);
  double& overX = horizontal_ ? over_ : cross_;
  double& overY = horizontal_ ? cross_ : over_;
  const sketch_layout::AxisPan x = sketch_layout::panAxis(u_, overX, dx, clampU, freeX, hMax);
  const sketch_layout::AxisPan y = sketch_layout::panAxis(v_, overY, dy, clampV, freeY, vMax);
  overX = x.over;
  overY = y.over;
  setScroll(x.position, y.position);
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
  stopBounce();
  if (over_ == 0 && cross_ == 0) return;
  springFrom_ = over_;
  crossFrom_ = cross_;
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
