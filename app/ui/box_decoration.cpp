/*
 * Paints a box back to front, fill, then gradient, then border, all shaped by one rounded outline.
 */
#include "ui/box_decoration.h"

#include <QLinearGradient>
#include <QPainter>

namespace ui {
namespace {

// Alignment 0 is the centre and -1 or 1 an edge: across x from 0 to 200, -1 gives 100 - 200 / 2 =
// 0.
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
  // Restored before the border, which therefore starts from the caller's own render hints.
  painter.restore();
  if (border) outline.paint(painter, rect, painter.layoutDirection());
}

}  // namespace ui
