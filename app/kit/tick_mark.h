// The tick of a done task or a chosen item: a polyline of three points in a
// square, drawn with round caps and joins.
#pragma once

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <array>

class QPainter;

namespace tick_mark {

// The tick's three points in `square`: the short stroke's start, the corner, the long stroke's end.
std::array<QPointF, 3> points(const QRectF& square);
void paint(QPainter& painter, const QRectF& square, const QColor& color, double strokeWidth);

}  // namespace tick_mark
