/*
 * Draws and animates the tab and turns the mouse on it into a click or a scroll. setTarget() picks
 * the row and starts the slide, place() sets the geometry and shows or hides the tab, and the
 * animation's listener repaints it with the reach of the moment. target_ is the row wanted now,
 * while tabRow_ keeps the last one, so the tab can still be drawn, hovered and clicked while it
 * slides back.
 */
#include "screens/tasklist/row_add_drop.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <algorithm>
#include <cmath>

#include "ui/curves.h"
#include "ui/theme.h"

namespace {

constexpr double kSlop = 6;
const ui::Curve kOutBack = ui::curves::cubic(0.175, 0.885, 0.32, 1.275);

QColor alpha(QColor c, double a) {
  c.setAlphaF(float(a));
  return c;
}

}  // namespace

namespace row_add_drop {

QPainterPath outline(double r, double W, double H) {
  QPainterPath path;
  const double x0 = W - r - 16;
  // At reach -16 the left side meets the box's right edge, so the path stays empty.
  if (x0 >= W) return path;
  // Scales the flare that joins the tab to the edge: 0 at reach -16, 1 at 23, and up to 1.2 for
  // the overshoot. With H 56 the flare starts level with the tab's top at y 12 when p is 0, and at
  // y 0 when p is 1.
  const double p = std::clamp((r + 16) / 39, 0.0, 1.2);
  const double m = H / 2, t = m - 16, b = m + 16;
  path.moveTo(W + 1, m - (p * t + 16));
  path.cubicTo(W - 2, t, W - r + 12.8, t, W - r + 4, t);
  path.lineTo(x0 + 11, t);
  path.arcTo(QRectF(x0, t, 22, 22), 90, 90);
  path.lineTo(x0, b - 11);
  path.arcTo(QRectF(x0, b - 22, 22, 22), 180, 90);
  path.lineTo(W - r + 4, b);
  path.cubicTo(W - r + 12.8, b, W - 2, b, W + 1, m + (p * t + 16));
  path.closeSubpath();
  return path;
}

double reachOf(double value, bool comingOut) {
  const double e = comingOut ? kOutBack(value) : ui::curves::easeIn(value);
  // Maps 0 to -16 and 1 to 23; the ease-out-back curve passes 1 on its way, so the tab briefly
  // stands out further than 23.
  return e * 39 - 16;
}

}  // namespace row_add_drop

RowAddDrop::RowAddDrop(QWidget* parent) : ui::View(parent) {
  c_.setReverseDurationMs(kBackMs);
  tick_ = c_.listen([this] {
    // A slide out also starts at 0, so the value alone can't tell that the tab is fully in.
    if (c_.value() <= 0 && !comingOut_) hide();
    update();
  });
  setAttribute(Qt::WA_Hover);
  setCursor(Qt::PointingHandCursor);
  setAccessibleName(QStringLiteral("Add to this task"));
  setToolTip(QStringLiteral("Add to this task"));
  resize(kW, kH);
  hide();
}

void RowAddDrop::setTarget(const std::optional<QString>& row) {
  // A repeated "none" still goes on while the tab is out, so that it can slide back.
  if (row == target_ && (row || !comingOut_)) return;
  target_ = row;
  if (row) {
    comingOut_ = true;
    // Back at the row it already stands beside, the tab goes on from where it is; a new row starts
    // the slide from 0.
    if (row == tabRow_) {
      if (c_.status() != ui::AnimationStatus::Forward && c_.value() < 1) c_.forward();
    } else {
      tabRow_ = row;
      c_.forward(0);
    }
    if (placed_) show();
    update();
    return;
  }
  if (!hovered_) slideBack();
}

void RowAddDrop::slideBack() {
  if (c_.value() <= 0) return;
  comingOut_ = false;
  c_.reverse();
}

void RowAddDrop::place(std::optional<double> centreY, double minY, double maxY, double rightX) {
  placed_ = centreY && *centreY >= minY && *centreY <= maxY;
  if (!placed_ || (c_.value() <= 0 && !comingOut_) || !tabRow_) {
    hide();
    return;
  }
  setGeometry(int(std::round(rightX - kW)), int(std::round(*centreY - kH / 2.0)), kW, kH);
  show();
  raise();
}

bool RowAddDrop::clickable() const {
  // A slide that has just begun is still at 0 but already takes the click.
  return tabRow_ && (c_.value() > 0 || c_.status() == ui::AnimationStatus::Forward);
}

double RowAddDrop::reach() const { return row_add_drop::reachOf(c_.value(), comingOut_); }

std::optional<QPointF> RowAddDrop::origin() const {
  if (!isVisible()) return std::nullopt;
  // At reach 23 the glyph starts at x 50 - 23 - 11 = 16 and y 17 and is 22 wide and high, so its
  // centre is (27, 28).
  return QPointF(mapToGlobal(QPoint(27, 28)));
}

void RowAddDrop::paintEvent(QPaintEvent*) {
  const double r = reach();
  const QPainterPath path = row_add_drop::outline(r, kW, kH);
  if (path.isEmpty()) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setClipRect(QRectF(-12, -12, kW + 12, kH + 24));
  const auto& colors = ui::Theme::of(this).colors;
  // The dialog colour over the page, opaque; a soft shadow under it.
  QColor fill = colors.surface;
  fill.setAlpha(255);
  p.fillPath(path.translated(0, 2), alpha(Qt::black, 0.18));
  p.fillPath(path, fill);
  p.setPen(QPen(alpha(colors.onSurface, 0.14), 1));
  p.drawPath(path);
  // The glyph: a tinted rounded square with the add mark, pressed smaller.
  const double scale = pressed_ ? 0.86 : 1;
  const QRectF glyph(kW - r - 11, 17, 22, 22);
  p.translate(glyph.center());
  p.scale(scale, scale);
  p.translate(-glyph.center());
  p.setPen(Qt::NoPen);
  p.setBrush(alpha(colors.primary, 0.14));
  p.drawRoundedRect(glyph, 6.6, 6.6);
  p.setPen(QPen(colors.primary, 1.8, Qt::SolidLine, Qt::RoundCap));
  const QPointF c = glyph.center();
  p.drawLine(c + QPointF(-5, 0), c + QPointF(5, 0));
  p.drawLine(c + QPointF(0, -5), c + QPointF(0, 5));
}

void RowAddDrop::enterEvent(QEnterEvent* event) {
  ui::View::enterEvent(event);
  hovered_ = true;
  if (onHover) onHover(tabRow_);
}

void RowAddDrop::leaveEvent(QEvent* event) {
  ui::View::leaveEvent(event);
  hovered_ = false;
  if (onHover) onHover(std::nullopt);
  // setTarget() leaves the tab out while the mouse is over it, so the slide back it skipped starts
  // here.
  if (!target_) slideBack();
}

void RowAddDrop::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return ui::View::mousePressEvent(event);
  pressed_ = true;
  dragging_ = false;
  // Global positions keep the drag steady when the tab itself is placed elsewhere meanwhile.
  downAt_ = lastAt_ = event->globalPosition();
  update();
  event->accept();
}

void RowAddDrop::mouseMoveEvent(QMouseEvent* event) {
  if (!pressed_) return ui::View::mouseMoveEvent(event);
  const QPointF at = event->globalPosition();
  if (!dragging_ && std::abs(at.y() - downAt_.y()) > kSlop) dragging_ = true;
  // lastAt_ also follows the moves within the slop, so the scroll doesn't jump by it: pressed at y
  // 100 and moved to 105, then 108, it scrolls by 3.
  if (dragging_ && onScrollBy) onScrollBy(at.y() - lastAt_.y());
  lastAt_ = at;
  event->accept();
}

void RowAddDrop::mouseReleaseEvent(QMouseEvent* event) {
  if (!pressed_) return ui::View::mouseReleaseEvent(event);
  pressed_ = false;
  update();
  event->accept();
  if (dragging_ || !rect().contains(event->position().toPoint()) || !clickable() || !onPress) return;
  QPointer<RowAddDrop> self(this);
  // The callback may be called after the tab is gone, and it gives the place at that time.
  onPress(*tabRow_, [self]() -> std::optional<QPointF> { return self ? self->origin() : std::nullopt; });
}
