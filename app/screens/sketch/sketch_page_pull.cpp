// The pull past the end of the page view: the stretch and its rubber band, the
// ring of the add-page button, the spring back, and the page added by a pull
// with the glide onto it.
#include <QtCore/QPointer>
#include <algorithm>
#include <cmath>

#include "base/uncaught.h"
#include "screens/sketch/sketch_add_page_button.h"
#include "screens/sketch/sketch_page_view.h"
#include "ui/curves.h"

double SketchPageView::rubber(double v) {
  const double a = 0.3 * std::abs(v);
  return std::copysign(120 * a / (a + 120), v);
}

double SketchPageView::overPx() const { return rubber(overV_ + pullHeld_); }

double SketchPageView::pullThreshold() const { return std::max(0.38 * height(), 160.0); }

double SketchPageView::pullProgress() const {
  if (!addPage_ || spring_.isAnimating() || bounce_.isAnimating() || overV_ <= 0) return 0;
  return overV_ / pullThreshold();
}

// Past the end the pan distance goes into the stretch; back towards the start it first takes the stretch up.
void SketchPageView::panBy(double dx, double dy) {
  const double max = pageLayout().vMaxExtent();
  double v = v_ + dy;
  if (addPage_ && !pullAdding_) {
    const double past = overV_ + (v - max);
    if (overV_ > 0 || v > max) {
      overV_ = std::max(past, 0.0);
      v = std::min(v, max);
      if (overV_ > 0) v = max;
    }
  }
  setScroll(u_ + dx, v);
  setPullShown();
  place();
}

void SketchPageView::setPullShown() {
  pullArmed_ = addPage_ && !pullAdding_ && !spring_.isAnimating() && !bounce_.isAnimating() &&
               overV_ > pullThreshold();
  if (addPage_) addPage_->setPull(pullProgress(), pullAdding_, pullSettled_);
}

void SketchPageView::releasePull() {
  wheelRest_.stop();
  if (pullArmed_ && onPullAdd) uncaught::launch(addByPull());
  springBack();
}

void SketchPageView::springBack() {
  bounce_.stop();
  if (overV_ == 0) return;
  springFrom_ = overV_;
  spring_.forward(0);
  setPullShown();
}

QCoro::Task<> SketchPageView::addByPull() {
  QPointer<View> self = guard();
  // The stretch is held while the page is added, so that the view does not jump back.
  pullHeld_ = overV_;
  overV_ = 0;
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
  pullSettled_ = true;
  setPullShown();
  co_await Clock::delay(kSettleMs);
  if (!self) co_return;
  pullAdding_ = false;
  pullSettled_ = false;
  setPullShown();
}
