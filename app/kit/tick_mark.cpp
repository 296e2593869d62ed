/*
 * Computes a tick's three points as fractions of the square and strokes them as one open line,
 * leaving the painter's state as it was.
 */
#include "kit/tick_mark.h"

#include <QPainter>

namespace tick_mark {

std::array<QPointF, 3> points(const QRectF& s) {
  // Width scales both axes: 100 px gives (14, 55), (40, 80), (86, 22).
  const double w = s.width();
  return {s.topLeft() + QPointF(0.14 * w, 0.55 * w), s.topLeft() + QPointF(0.40 * w, 0.80 * w),
          s.topLeft() + QPointF(0.86 * w, 0.22 * w)};
}

void paint(QPainter& painter, const QRectF& square, const QColor& color, double strokeWidth) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(color, strokeWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.setBrush(Qt::NoBrush);
  const std::array<QPointF, 3> pts = points(square);
  painter.drawPolyline(pts.data(), int(pts.size()));
  painter.restore();
}

}  // namespace tick_mark
