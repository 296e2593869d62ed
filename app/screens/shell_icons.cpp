/*
 * Draws four line icons as strokes without fills. Each function takes its proportions from the
 * width of the box, so the box has to be square, and each saves the painter first and restores it
 * last, which leaves the caller's pen, brush and render hints as they were.
 */
#include "screens/shell_icons.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

namespace shell_icons {

namespace {
// Clears the brush because one left over from the caller would fill the closed shapes.
void strokeWith(QPainter& p, const QColor& color, double width) {
  p.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
}
}  // namespace

void lock(QPainter& p, const QRectF& box, const QColor& color) {
  const double s = box.width();
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  strokeWith(p, color, s * 0.1);
  const QRectF body(box.left() + s * 0.18, box.top() + s * 0.45, s * 0.64, s * 0.45);
  p.drawRoundedRect(body, s * 0.08, s * 0.08);
  QPainterPath shackle;
  shackle.moveTo(box.left() + s * 0.32, body.top());
  shackle.lineTo(box.left() + s * 0.32, box.top() + s * 0.3);
  // The arc's box is centred 0.3 s down, level with the top of the left leg. It starts at 180
  // degrees, the left side, and the negative sweep runs clockwise over the top.
  shackle.arcTo(QRectF(box.left() + s * 0.32, box.top() + s * 0.1, s * 0.36, s * 0.4), 180, -180);
  shackle.lineTo(box.left() + s * 0.68, body.top());
  p.drawPath(shackle);
  p.restore();
}

void warning(QPainter& p, const QRectF& box, const QColor& color) {
  const double s = box.width();
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  strokeWith(p, color, s * 0.09);
  QPainterPath triangle;
  triangle.moveTo(box.left() + s / 2, box.top() + s * 0.1);
  triangle.lineTo(box.right() - s * 0.05, box.bottom() - s * 0.12);
  triangle.lineTo(box.left() + s * 0.05, box.bottom() - s * 0.12);
  triangle.closeSubpath();
  p.drawPath(triangle);
  p.drawLine(QPointF(box.left() + s / 2, box.top() + s * 0.4),
             QPointF(box.left() + s / 2, box.top() + s * 0.62));
  // The pen's round cap turns this single point into a dot as wide as the stroke.
  p.drawPoint(QPointF(box.left() + s / 2, box.top() + s * 0.76));
  p.restore();
}

void close(QPainter& p, const QRectF& box, const QColor& color) {
  const double inset = box.width() * 0.22;
  const QRectF r = box.adjusted(inset, inset, -inset, -inset);
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  strokeWith(p, color, box.width() * 0.11);
  p.drawLine(r.topLeft(), r.bottomRight());
  p.drawLine(r.topRight(), r.bottomLeft());
  p.restore();
}

void cloudOff(QPainter& p, const QRectF& box, const QColor& color) {
  const double s = box.width();
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  strokeWith(p, color, s * 0.08);
  QPainterPath cloud;
  cloud.moveTo(box.left() + s * 0.28, box.top() + s * 0.78);
  // arcTo draws a straight line from the current point to where the arc starts, so the three bumps
  // need no joining lines of their own.
  cloud.arcTo(QRectF(box.left() + s * 0.06, box.top() + s * 0.46, s * 0.32, s * 0.32), 270, -180);
  cloud.arcTo(QRectF(box.left() + s * 0.22, box.top() + s * 0.2, s * 0.46, s * 0.46), 160, -150);
  cloud.arcTo(QRectF(box.left() + s * 0.6, box.top() + s * 0.44, s * 0.34, s * 0.34), 90, -180);
  cloud.closeSubpath();
  p.drawPath(cloud);
  p.drawLine(QPointF(box.left() + s * 0.1, box.top() + s * 0.12),
             QPointF(box.right() - s * 0.1, box.bottom() - s * 0.1));
  p.restore();
}

}  // namespace shell_icons
