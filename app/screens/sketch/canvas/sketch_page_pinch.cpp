// Two fingers on the page view: once they have moved apart, together or along by more than the slop,
// the view zooms about their midpoint and follows it, resting on the fit zoom on the way.
#include <QtCore/QLineF>
#include <cmath>

#include "screens/sketch/canvas/sketch_page_view.h"

namespace {

constexpr double kPinchSlop = 18;

}  // namespace

void SketchPageView::pinchDown() {
  if (panOrder_.size() == 2) {
    const QPointF a = touchAt_.value(panOrder_[0]), b = touchAt_.value(panOrder_[1]);
    pinchBase_ = QLineF(a, b).length();
    pinchBaseZoom_ = zoom_;
    pinchActive_ = false;
    pinchFocus_ = (a + b) / 2;
    springBack();
  } else if (panOrder_.size() > 2) {
    pinchBase_.reset();  // three fingers only pan
    pinchActive_ = false;
  }
}

bool SketchPageView::pinchMove() {
  if (panOrder_.size() < 2 || !pinchBase_) return false;
  const QPointF a = touchAt_.value(panOrder_[0]), b = touchAt_.value(panOrder_[1]);
  const double d = QLineF(a, b).length();
  const QPointF m = (a + b) / 2;
  if (!pinchActive_) {
    if (std::abs(d - *pinchBase_) < kPinchSlop && QLineF(m, pinchFocus_).length() < kPinchSlop) return true;
    pinchActive_ = true;
    pinchBase_ = d;
    pinchBaseZoom_ = zoom_;
    pinchFocus_ = m;
    if (onScrollIntent) onScrollIntent();
    return true;
  }
  const double ratio = *pinchBase_ > 0 ? d / *pinchBase_ : 1;
  const double fit = pageLayout().fitZoom();
  // Scrolled sideways the fit is the least zoom, and has no detent.
  const double next =
      horizontal_ ? pinchBaseZoom_ * ratio : sketch_layout::pinchZoom(pinchBaseZoom_, fit, ratio, kFitDetent);
  if (!horizontal_ && next == fit && std::abs(zoom_ - fit) > 1e-9)
    fitNow(m);  // resting on the fit, it fits again as the window changes
  else if (std::abs(next - zoom_) > 1e-9)
    applyZoom(m, next);
  const QPointF pan = m - pinchFocus_;
  setScroll(clampH(u_ - pan.x()), v_ - pan.y());
  pinchFocus_ = m;
  return true;
}

void SketchPageView::pinchEnd() {
  pinchBase_.reset();
  pinchActive_ = false;
}
