/*
 * Draws a fading thumb over a scroll view and turns drags on it into scroll positions. Geometry is
 * recomputed from the view's current metrics whenever it is needed, so painting and dragging share
 * thumbRect() and trackLength(). Visibility runs through fade_: flash() sets it to full and starts
 * fadeTimer_, whose callback reverses the animation, and each animation step repaints the widget.
 */
#include "ui/scrollbar.h"

#include <QPainter>
#include <algorithm>

#include "ui/drag_gestures.h"
#include "ui/pointer_router.h"
#include "ui/scroll_view.h"
#include "ui/theme.h"

namespace ui {

// fade_ reads style_ here, which works because style_ is declared before it in the class.
Scrollbar::Scrollbar(ScrollView* view) : QWidget(view), view_(view), fade_(style_.fadeMs) {
  subscription_ = fade_.listen([this] { update(); });
  fadeTimer_.setCallback([this] {
    // A timer that fires during a drag does nothing; the release handler calls flash(), which
    // starts the wait again.
    if (!dragging_ && !style_.alwaysShown) fade_.reverse();
  });
  const bool vertical = view->axis() == ScrollAxis::Vertical;
  auto* detector = new GestureDetector(this);
  auto* drag = detector->add(
      std::make_unique<DragGestureRecognizer>(vertical ? DragAxis::Vertical : DragAxis::Horizontal));
  drag->onStart = [this](const DragStartDetails&) {
    dragging_ = true;
    dragStartPixels_ = view_->pixels();
    dragTravel_ = 0;
    flash();
  };
  drag->onUpdate = [this](const DragUpdateDetails& d) {
    const QRectF thumb = thumbRect();
    const ScrollMetrics m = view_->metrics();
    const double travel =
        trackLength() - (view_->axis() == ScrollAxis::Vertical ? thumb.height() : thumb.width());
    if (travel <= 0) return;
    dragTravel_ += d.primaryDelta;
    // The target comes from the position at drag start plus the summed travel, so errors of single
    // steps do not add up. With a track of 196, a thumb of 39.2 and a range of 800, dragging 78.4
    // of the free 156.8 scrolls by 400.
    view_->jumpTo(dragStartPixels_ + dragTravel_ / travel * (m.maxExtent - m.minExtent), true);
  };
  auto release = [this] {
    dragging_ = false;
    flash();
  };
  drag->onEnd = [release](const DragEndDetails&) { release(); };
  drag->onCancel = release;
}

void Scrollbar::setStyle(const ScrollbarStyle& style) {
  style_ = style;
  fade_.setDurationMs(style.fadeMs);
  setAttribute(Qt::WA_TransparentForMouseEvents, !style.interactive);
  if (style.alwaysShown) {
    fadeTimer_.stop();
    fade_.setValue(1);
  } else if (fade_.value() > 0 && !fadeTimer_.isActive() && !fade_.isAnimating()) {
    // A visible thumb with no timer or animation pending, as after alwaysShown is turned off,
    // would otherwise stay on screen.
    fadeTimer_.start(style.fadeDelayMs);
  }
  place();
}

void Scrollbar::place() {
  const double breadth = style_.thickness + 2 * style_.margin;
  const int b = int(std::ceil(breadth));
  const QMarginsF& pad = style_.padding;
  if (view_->axis() == ScrollAxis::Vertical)
    setGeometry(
        QRectF(view_->width() - pad.right() - b, pad.top(), b, view_->height() - pad.top() - pad.bottom())
            .toAlignedRect());
  else
    setGeometry(
        QRectF(pad.left(), view_->height() - pad.bottom() - b, view_->width() - pad.left() - pad.right(), b)
            .toAlignedRect());
  raise();
  update();
}

void Scrollbar::flash() {
  fade_.setValue(1);
  if (!style_.alwaysShown) fadeTimer_.start(style_.fadeDelayMs);
  update();
}

double Scrollbar::trackLength() const {
  const double length = view_->axis() == ScrollAxis::Vertical ? height() : width();
  return length - 2 * style_.mainAxisMargin;
}

QRectF Scrollbar::thumbRect() const {
  const ScrollMetrics m = view_->metrics();
  const double range = m.maxExtent - m.minExtent;
  const double track = trackLength();
  if (range <= 0 || track <= 0) return {};
  const double over = std::max({m.minExtent - m.pixels, m.pixels - m.maxExtent, 0.0});
  // The thumb shrinks while the content is pulled past an edge.
  const double length =
      std::clamp(track * m.viewport / (m.viewport + range) - over, std::min(style_.minThumb, track), track);
  // Clamped so that an overscrolled thumb stays against its end of the track.
  const double fraction = std::clamp((m.pixels - m.minExtent) / range, 0.0, 1.0);
  const double start = style_.mainAxisMargin + fraction * (track - length);
  if (view_->axis() == ScrollAxis::Vertical) return QRectF(style_.margin, start, style_.thickness, length);
  return QRectF(start, style_.margin, length, style_.thickness);
}

void Scrollbar::paintEvent(QPaintEvent*) {
  const QRectF thumb = thumbRect();
  if (thumb.isEmpty() || fade_.value() <= 0) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  // A theme's own thumb colour carries its own opacity.
  const Theme& theme = Theme::of(this);
  const QColor thumbColor = theme.scrollbarThumb.isValid()
                                ? theme.scrollbarThumb
                                : withOpacity(theme.colors.onSurface, style_.opacity);
  p.setBrush(withOpacity(thumbColor, fade_.value()));
  const double r = style_.thickness / 2;
  p.drawRoundedRect(thumb, r, r);
}

}  // namespace ui
