/*
 * Turns mouse input on the handle into resize steps, a save or a double click. A left press opens
 * a possible drag, moves add up until they reach the start travel, and the release ends either a
 * resize or a click that may pair with an earlier one. No column width is kept here: the callbacks
 * get the travel since the previous step.
 */
#include "screens/tasklist/col_resize_handle.h"

#include <QMouseEvent>
#include <QPainter>
#include <cmath>

#include "base/clock.h"
#include "ui/theme.h"

ColResizeHandle::ColResizeHandle(Callbacks callbacks, QWidget* parent)
    : ui::View(parent), callbacks_(std::move(callbacks)) {
  setCursor(Qt::SplitHCursor);
  setAttribute(Qt::WA_Hover);
  tallWatch_ = tall_.listen([this] { update(); });
}

void ColResizeHandle::syncTall() {
  if (dragging_ || hover_)
    tall_.forward();
  else
    tall_.reverse();
  update();
}

void ColResizeHandle::paintEvent(QPaintEvent*) {
  const auto& colors = ui::Theme::of(this).colors;
  QColor color = colors.primary;
  if (!dragging_ && hover_) {
    color.setAlphaF(0.85f);
  } else if (!dragging_) {
    color = colors.onSurface;
    color.setAlphaF(0.22f);
  }
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(color);
  const double h = barHeight();
  p.drawRoundedRect(QRectF(width() / 2.0 - 1, (height() - h) / 2, 2, h), 1, 1);
}

void ColResizeHandle::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  event->accept();
  dragging_ = true;
  pending_ = 0;
  resizing_ = false;
  // Global coordinates, because the handle itself may move with the column edge while it is
  // dragged.
  lastX_ = event->globalPosition().x();
  syncTall();
}

void ColResizeHandle::mouseMoveEvent(QMouseEvent* event) {
  if (!dragging_) return;
  const double delta = event->globalPosition().x() - lastX_;
  lastX_ = event->globalPosition().x();
  if (resizing_) {
    if (callbacks_.onResize) callbacks_.onResize(delta);
    return;
  }
  // The sum is signed, so moving back cancels travel: steps of 1, 1 and 2 stay silent twice, then
  // report 4 at once.
  pending_ += delta;
  // The first step catches up with the pointer's whole travel.
  if (std::abs(pending_) < kStartTravel) return;
  resizing_ = true;
  if (callbacks_.onResize) callbacks_.onResize(pending_);
}

void ColResizeHandle::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !dragging_) return;
  end();
}

void ColResizeHandle::end() {
  dragging_ = false;
  syncTall();
  if (resizing_) {
    resizing_ = false;
    if (callbacks_.onSave) callbacks_.onSave();
    return;
  }
  const qint64 now = Clock::monotonicMs();
  // Clicks at 1000 and 1300 ms pair up, while one at 1301 starts a new wait. After a pair the
  // stored time is cleared, so a third click counts as a first.
  if (!lastClick_ || now - *lastClick_ > kDoubleClickMs) {
    lastClick_ = now;
    return;
  }
  lastClick_.reset();
  if (callbacks_.onDoubleClick) callbacks_.onDoubleClick();
}

void ColResizeHandle::enterEvent(QEnterEvent* event) {
  ui::View::enterEvent(event);
  hover_ = true;
  syncTall();
}

void ColResizeHandle::leaveEvent(QEvent* event) {
  ui::View::leaveEvent(event);
  hover_ = false;
  syncTall();
}
