#pragma once
// Shape recognition: one hand-drawn stroke turned into a clean figure (a
// line, an open polyline, a triangle, quadrilateral, rectangle, square,
// pentagon, circle or ellipse), or nothing when no figure fits. Pure geometry
// on the stroke's points in drawn pixels; every length threshold is in those
// pixels.
#include <QtCore/QList>
#include <QtCore/QPointF>
#include <QtCore/QString>
#include <optional>

struct InkShapeFit {
  // "line", "polyline", "triangle", "quad", "rectangle", "square",
  // "pentagon", "circle" or "ellipse".
  QString kind;
  // What to draw in place of the stroke: a line's two ends; closed figures
  // end where they start.
  QList<QPointF> points;
};

namespace ink_shapes {

std::optional<InkShapeFit> recognizeInkShape(const QList<QPointF>& points);

}  // namespace ink_shapes
