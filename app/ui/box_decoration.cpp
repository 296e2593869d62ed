/*
 * Paints a box's fill, gradient and border from one outline object, so that all three follow the
 * same corners, and stacks translucent rounded rectangles into a soft shadow.
 */
#include "ui/box_decoration.h"

#include <QLinearGradient>
#include <QPainter>
#include <cmath>

namespace ui {
namespace {

// Turns an alignment into a point: in a box 200 wide, x = -1 gives the left edge, 0 the middle and
// 1 the right edge.
QPointF pointAt(const QRectF& rect, QPointF alignment) {
  return {rect.center().x() + alignment.x() * rect.width() / 2,
          rect.center().y() + alignment.y() * rect.height() / 2};
}

}  // namespace

void BoxDecoration::paint(QPainter& painter, const QRectF& rect) const {
  const RoundedRectangleBorder outline(border.value_or(BorderSide::none()), radius);
  const QPainterPath path = outline.outerPath(rect, painter.layoutDirection());
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  if (color.isValid()) painter.fillPath(path, color);
  if (gradient) {
    QLinearGradient fill(pointAt(rect, gradient->begin), pointAt(rect, gradient->end));
    fill.setStops(gradient->stops);
    painter.fillPath(path, fill);
  }
  painter.restore();
  if (border) outline.paint(painter, rect, painter.layoutDirection());
}

void paintRaisedShadow(QPainter& painter, const QRectF& box, double radius, double elevation) {
  painter.save();
  painter.setPen(Qt::NoPen);
  for (int i = 3; i >= 1; --i) {
    // Elevation 1.5 gives alphas 4, 5 and 8 from the widest layer to the narrowest; where they
    // overlap they add up, darkest near the box.
    painter.setBrush(QColor(0, 0, 0, int(std::lround(10 * elevation / (i + 1)))));
    painter.drawRoundedRect(box.translated(0, elevation * 0.4).adjusted(-i * 0.6, -i * 0.3, i * 0.6, i * 0.9),
                            radius + i, radius + i);
  }
  painter.restore();
}

}  // namespace ui
