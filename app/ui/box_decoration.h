// How a box paints its background: a fill or a linear gradient, rounded
// corners and an optional border along the inside of its outline; and the
// soft shadow of a small raised box.
#pragma once

#include <QColor>
#include <QGradientStops>
#include <QPointF>
#include <QRectF>
#include <optional>

#include "ui/shape_border.h"

class QPainter;

namespace ui {

struct LinearGradient {
  // Alignments, -1..1 across the box: the default runs from top left to bottom right.
  QPointF begin{-1, -1}, end{1, 1};
  QGradientStops stops;
  bool operator==(const LinearGradient& other) const = default;
};

struct BoxDecoration {
  QColor color;                            // invalid: no fill
  std::optional<LinearGradient> gradient;  // painted over the fill
  BorderRadius radius;
  std::optional<BorderSide> border;

  void paint(QPainter& painter, const QRectF& rect) const;
  bool operator==(const BoxDecoration& other) const = default;
};

// The shadow under a rounded box raised `elevation` above what it lies on (a chip: 1.5 at rest), painted
// before the box: the higher, the darker and the further down.
void paintRaisedShadow(QPainter& painter, const QRectF& box, double radius, double elevation);

}  // namespace ui
