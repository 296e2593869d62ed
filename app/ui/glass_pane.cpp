#include "ui/glass_pane.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <vector>

#include "base/clock.h"
#include "ui/backdrop.h"
#include "ui/frame_scheduler.h"

namespace ui {

namespace {

// The panes alive, to find those whose blur reads a moved region.
std::vector<GlassPane*>& livePanes() {
  static std::vector<GlassPane*> panes;
  return panes;
}

qint64 lastMoveMs = 0;
int catchUpId = 0;

}  // namespace

GlassPane::GlassPane(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  livePanes().push_back(this);
}

GlassPane::~GlassPane() { std::erase(livePanes(), this); }

void GlassPane::redrawReaching(const QWidget* widget, const QRegion& region) {
  const QWidget* window = widget->window();
  const QRegion moved = region.translated(widget->mapTo(window, QPoint()));
  bool any = false;
  for (GlassPane* pane : livePanes()) {
    if (pane->window() != window || !pane->isVisible()) continue;
    const int reach = backdrop::reachOf(pane->style_.blurSigma);
    const QRect read =
        QRect(pane->mapTo(window, QPoint()), pane->size()).adjusted(-reach, -reach, reach, reach);
    if (!moved.intersects(read)) continue;
    pane->stale_ = true;
    any = true;
  }
  if (!any) return;
  lastMoveMs = Clock::monotonicMs();
  FrameScheduler::cancelFrameCallback(catchUpId);
  catchUpId = FrameScheduler::scheduleFrameCallback(catchUp);
}

void GlassPane::catchUp(qint64 frameMs) {
  // Blurring again on every frame of a scroll costs more than the frame has; the faint edge the moved
  // pixels give the blur is drawn once the moves rest for a frame.
  if (frameMs - lastMoveMs < FrameScheduler::frameIntervalMs()) {
    catchUpId = FrameScheduler::scheduleFrameCallback(catchUp);
    return;
  }
  catchUpId = 0;
  for (GlassPane* pane : livePanes()) {
    if (!pane->stale_) continue;
    pane->stale_ = false;
    pane->update();
  }
}

void GlassPane::setStyle(const GlassPaneStyle& style) {
  style_ = style;
  finish_.markDirty();
  update();
}

void GlassPane::paintEvent(QPaintEvent* event) {
  const QRectF r = rect();
  const double radius = style_.radius >= 0 ? style_.radius : std::min(r.width(), r.height()) / 2;
  QPainterPath shape;
  shape.addRoundedRect(r, radius, radius);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // While moves near it wait for the catch-up, the blur is drawn again only when what lies behind the
  // part being drawn changed: the catch-up blurs the moved pixels at the edge.
  const QImage* kept =
      stale_ ? backdrop_.keptOver(this, rect(), event->rect(), style_.blurSigma, style_.matrix, shape, root_)
             : nullptr;
  p.drawImage(QPointF(0, 0),
              kept ? *kept : backdrop_.filtered(this, rect(), style_.blurSigma, style_.matrix, shape, root_));
  // The fill and the rims change only with the size and the style.
  finish_.draw(p, QPointF(0, 0), size(), devicePixelRatioF(), 0, [&](QPainter& q) {
    q.setRenderHint(QPainter::Antialiasing);
    q.fillPath(shape, style_.fill);
    q.setPen(QPen(style_.highlight, 1.0));
    q.drawRoundedRect(r.adjusted(0.6, 0.6, -0.6, -0.6), radius - 0.6, radius - 0.6);
    q.setPen(QPen(style_.rim, 0.5));
    q.drawRoundedRect(r.adjusted(0.25, 0.25, -0.25, -0.25), radius - 0.25, radius - 0.25);
  });
}

}  // namespace ui
