/*
 * Maps a scroll position to a thumb and thumb drags back to offsets, which go out through the jump
 * callback. The position is never stored: it is asked from the extent callback whenever a thumb is
 * needed. The flags for activity, holding, pen and mouse meet in shown(), and sync() turns the
 * result into opacity, mask and pointer handling. The find ticks are painted by a sibling widget
 * that reads this bar's state and follows its geometry.
 */
#include "screens/sketch/canvas/sketch_doc_scrollbar.h"

#include <QtGui/QPainter>
#include <algorithm>

#include "kit/scroll_room.h"
#include "ui/pointer_router.h"

// The thumb's share of the bar is the visible share of the content. A viewport of 600 with a max
// of 1800 gives 600 * 600 / 2400 = 150, a track of 450 and, at offset 900, a start of 225. A
// viewport of 48 or less leaves no track, so there is no thumb.
std::optional<SketchDocScrollbar::Thumb> SketchDocScrollbar::thumbFor(const Extent& e) {
  if (e.max <= 0 || e.viewport <= 0) return std::nullopt;
  const double v = e.viewport;
  const double length = std::max(v * v / (v + e.max), kMinThumb);
  const double track = v - length;
  if (track <= 0) return std::nullopt;
  const double f = std::clamp(e.offset / e.max, 0.0, 1.0);
  return Thumb{f * track, length, track};
}

// The inverse of thumbFor: with a max of 1800 and a track of 450, 10 pixels of drag scroll by 40.
// Without a thumb the offset comes back unchanged, which also avoids dividing by an empty track.
double SketchDocScrollbar::dragTo(const Extent& e, double delta) {
  const std::optional<Thumb> t = thumbFor(e);
  if (!t) return e.offset;
  return std::clamp(e.offset + delta * e.max / t->track, 0.0, e.max);
}

// The find ticks of a bar, painted beneath it; it takes no pointers.
class SketchScrollTicks : public QWidget {
 public:
  SketchScrollTicks(const SketchDocScrollbar* bar, QWidget* parent) : QWidget(parent), bar_(bar) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const std::optional<SketchDocScrollbar::Thumb> t = bar_->thumb();
    if (!t || bar_->opacity() <= 0 || bar_->ticks_.isEmpty()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const double breadth = SketchDocScrollbar::kBreadth;
    for (qsizetype i = 0; i < bar_->ticks_.size(); ++i) {
      const bool active = i == bar_->activeTick_;
      QColor color = active ? QColor(0xFF, 0xB3, 0x00, 0xE6) : QColor(0xFF, 0xD6, 0x0A);
      if (!active) color.setAlphaF(0.9);
      const double length = active ? 14 : 10;
      // A tick sits where the thumb's middle would be at that fraction: 0.5 on a track of 450 with
      // a thumb of 150 gives 298.5, so the 3 pixel tick is centred on 300.
      const double at = bar_->ticks_[i] * t->track + t->length / 2 - 1.5;
      const QRectF r = bar_->horizontal_ ? QRectF(at, breadth - 3 - length, 3, length)
                                         : QRectF(breadth - length, at, length, 3);
      p.setBrush(color);
      p.drawRoundedRect(r, 1.5, 1.5);
    }
  }

 private:
  const SketchDocScrollbar* bar_;
};

SketchDocScrollbar::SketchDocScrollbar(bool horizontal, std::function<Extent()> extent,
                                       std::function<void(double offset)> jump, Observable<bool>& penActive,
                                       QWidget* parent)
    : ui::View(parent),
      horizontal_(horizontal),
      extent_(std::move(extent)),
      jump_(std::move(jump)),
      penActive_(penActive) {
  auto* detector = new ui::GestureDetector(this);
  detector->onPointer = [this](const ui::PointerEvent& e) { onPointer(e); };
  hideTimer_.setCallback([this] {
    // A held thumb outlasts the timer; letting go calls activity().
    if (held_) return;
    active_ = false;
    sync();
  });
  penSub_ = penActive_.listen([this](const bool& on) {
    if (!on) return sync();
    hideTimer_.stop();
    if (!held_) active_ = false;
    sync();
  });
  mouseSub_ = scroll_room::mouseActive().listen([this](const bool&) { sync(); });
  if (parent) {
    tickStrip_ = new SketchScrollTicks(this, parent);
    tickStrip_->show();
  }
  // This already calls the extent callback, so it must be able to answer while the bar is being
  // built.
  sync();
}

SketchDocScrollbar::~SketchDocScrollbar() {
  hideTimer_.stop();
  // The strip belongs to the parent and keeps a plain pointer to this bar, so it has to go first.
  // If the parent deleted it earlier, the QPointer is null and the delete does nothing.
  delete tickStrip_;
}

bool SketchDocScrollbar::shown() const {
  // Holding wins over an active pen; otherwise the pen hides the bar even when there are ticks.
  if (held_) return true;
  return !penActive_.value() && (active_ || !ticks_.isEmpty() || scroll_room::mouseActive().value());
}

void SketchDocScrollbar::setTicks(QList<double> ticks, int active) {
  if (ticks == ticks_ && active == activeTick_) return;
  ticks_ = std::move(ticks);
  activeTick_ = active;
  sync();
}

void SketchDocScrollbar::moveEvent(QMoveEvent* event) {
  ui::View::moveEvent(event);
  if (tickStrip_) tickStrip_->setGeometry(geometry());
}

void SketchDocScrollbar::resizeEvent(QResizeEvent* event) {
  ui::View::resizeEvent(event);
  if (tickStrip_) tickStrip_->setGeometry(geometry());
}

void SketchDocScrollbar::activity() {
  if (penActive_.value() && !held_) return;
  hideTimer_.stop();
  active_ = true;
  hideTimer_.start(kActivityMs);
  sync();
}

void SketchDocScrollbar::setDark(bool dark) {
  if (dark == dark_) return;
  dark_ = dark;
  update();
}

QRectF SketchDocScrollbar::thumbArea() const {
  const std::optional<Thumb> t = thumb();
  if (!t) return {};
  return horizontal_ ? QRectF(t->start, 0, t->length, kBreadth) : QRectF(0, t->start, kBreadth, t->length);
}

// A hidden bar takes no pointers; a shown one only on its thumb.
void SketchDocScrollbar::sync() {
  const bool show = shown();
  // Shown and hidden at once: a fade would keep frames coming, and the pages read their strokes more
  // slowly while frames are drawn.
  opacity_ = show && thumb() ? 1 : 0;
  const QRectF area = thumbArea();
  if (show && !area.isEmpty()) {
    // The mask limits painting as well as pointers. It is rounded outward to whole pixels, so no
    // edge of the thumb is cut off.
    setMask(area.toAlignedRect());
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
  } else {
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
  }
  update();
  if (tickStrip_) {
    tickStrip_->stackUnder(this);
    tickStrip_->update();
  }
}

void SketchDocScrollbar::onPointer(const ui::PointerEvent& e) {
  const bool pen = e.device == ui::PointerDevice::Stylus || e.device == ui::PointerDevice::Eraser;
  switch (e.phase) {
    case ui::PointerPhase::Down:
      // The area is worked out afresh, because the mask dates from the last sync().
      if (!thumbArea().contains(e.localPosition(this))) return;
      if (pen) {
        if (onPen) onPen();
        return;
      }
      pointer_ = e.pointer;
      setHeld(true);
      break;
    case ui::PointerPhase::Move:
      if (e.pointer != pointer_) return;
      // Each move adds its own delta to the current offset, so after overshooting an end the view
      // follows as soon as the pointer turns back.
      jump_(dragTo(extent_(), horizontal_ ? e.delta.x() : e.delta.y()));
      sync();
      break;
    case ui::PointerPhase::Up:
    case ui::PointerPhase::Cancel:
      if (e.pointer != pointer_) return;
      pointer_ = -1;
      setHeld(false);
      break;
    default:
      break;
  }
}

void SketchDocScrollbar::setHeld(bool held) {
  held_ = held;
  // The thickness is fixed at the press: a hovered thumb stays thick when the pointer strays off
  // it, and one held without hover stays thin.
  thickWhileHeld_ = held && hover_;
  if (onDrag) onDrag(held);
  // activity() tests held_, so held_ must be set before this call.
  activity();
}

void SketchDocScrollbar::enterEvent(QEnterEvent* event) {
  ui::View::enterEvent(event);
  hover_ = true;
  update();
}

void SketchDocScrollbar::leaveEvent(QEvent* event) {
  ui::View::leaveEvent(event);
  hover_ = false;
  update();
}

void SketchDocScrollbar::paintEvent(QPaintEvent*) {
  const std::optional<Thumb> t = thumb();
  if (!t || opacity_ <= 0) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double thickness = (hover_ && !held_) || thickWhileHeld_ ? kThick : kThin;
  QColor color = dark_ ? QColor(255, 255, 255) : QColor(0, 0, 0);
  color.setAlphaF(dark_ ? 0.6 : 0.45);
  // A thin horizontal thumb covers 16 to 19 of the 22 pixels, while a vertical one lies flush with
  // the edge at 19 to 22.
  const QRectF r = horizontal_
                       ? QRectF(t->start, kBreadth - kUnderHorizontal - thickness, t->length, thickness)
                       : QRectF(kBreadth - thickness, t->start, thickness, t->length);
  p.setPen(Qt::NoPen);
  p.setBrush(color);
  p.drawRoundedRect(r, 3, 3);
}
