/*
 * Draws a cell's chevron with QPainter and turns a left click on it into a call of `onToggle`. Two
 * animation controllers drive the picture: each change of either one calls update(), and
 * paintEvent reads their current values to set the angle and the glow. The constructor fixes the
 * state shown and starts the animations; a click does not change `expanded_` here, so the owner
 * has to act on the callback.
 */
#include "screens/tasklist/cell_chevron.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "ui/curves.h"
#include "ui/theme.h"

namespace cell_chevron {

// At t = 0.1 the level is 0.5 and at 0.2 it peaks at 1; at 0.6 it is 1 - easeOut(0.5). A t outside
// 0..1 counts as the nearer end.
double glowLevel(double t) {
  t = std::clamp(t, 0.0, 1.0);
  if (t <= 0.2) return t / 0.2;
  return 1 - ui::curves::easeOut((t - 0.2) / 0.8);
}

}  // namespace cell_chevron

CellChevron::CellChevron(bool expanded, std::optional<bool> turnFrom, bool glow, QWidget* parent)
    : ui::View(parent), expanded_(expanded) {
  setFocusPolicy(Qt::NoFocus);
  setCursor(Qt::PointingHandCursor);
  setAccessibleName(expanded ? QStringLiteral("Collapse cell") : QStringLiteral("Expand cell"));
  turnWatch_ = turn_.listen([this] { update(); });
  glowWatch_ = glow_.listen([this] { update(); });
  // With no earlier state, or one equal to the new one, the chevron is set straight to its final
  // angle without a turn.
  if (turnFrom && *turnFrom != expanded) {
    turn_.setValue(*turnFrom ? 1 : 0);
    turn_.animateTo(expanded ? 1 : 0, cell_chevron::kTurnMs, ui::curves::easeInOut);
  } else {
    turn_.setValue(expanded ? 1 : 0);
  }
  if (glow) glow_.forward(0);
}

double CellChevron::glow() const { return glow_.isAnimating() ? cell_chevron::glowLevel(glow_.value()) : 0; }

void CellChevron::paintEvent(QPaintEvent*) {
  const ui::ColorRoles& colors = ui::Theme::of(this).colors;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The mark sits in the box's last kWidth; the room left of it only takes clicks.
  const QPointF c(width() - cell_chevron::kWidth / 2.0, height() / 2.0);
  if (const double level = glow(); level > 0) {
    // The soft edge stands for the glow's shadow: blur 4, spread 1.
    const double r = 12;
    p.setPen(Qt::NoPen);
    p.setBrush(ui::atOpacity(colors.primary, 0.10 * level));
    p.drawEllipse(c, r + 3, r + 3);
    p.setBrush(ui::atOpacity(colors.primary, 0.14 * level));
    p.drawEllipse(c, r, r);
  }
  // A chevron of 16 scaled by 1.125, turned half a turn as the cell unfolds.
  const double s = 16 * 1.125 / 24.0;
  // With the origin moved to the centre first, the rotation turns the mark in place. Here s is
  // 0.75, so the mark is 9 wide and 4.5 high.
  p.translate(c);
  p.rotate(180 * turn_.value());
  QPainterPath mark;
  mark.moveTo(-6 * s, -3 * s);
  mark.lineTo(0, 3 * s);
  mark.lineTo(6 * s, -3 * s);
  p.setPen(QPen(ui::atOpacity(colors.onSurface, 0.6), 2 * s, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  p.drawPath(mark);
}

void CellChevron::mousePressEvent(QMouseEvent* event) {
  pressed_ = event->button() == Qt::LeftButton;
  event->setAccepted(pressed_);
}

void CellChevron::mouseReleaseEvent(QMouseEvent* event) {
  // The press is cleared before the callback runs, and a release outside the box toggles nothing.
  if (!std::exchange(pressed_, false)) return;
  event->accept();
  if (rect().contains(event->position().toPoint()) && onToggle) onToggle();
}
