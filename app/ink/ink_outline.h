#pragma once
// The outlines the ink painter builds, for the textured brushes. Private to
// the ink target.
#include <QtGui/QPainterPath>
#include <QtGui/QPolygonF>
#include <functional>
#include <optional>

#include "ink/ink.h"

namespace ink_outline {

// From a smoothed pressure to a width factor.
using WidthFactor = std::function<double(double)>;

// The centre line: quadratic curves through the midpoints, in pixels.
QPainterPath smoothThrough(const QList<QPointF>& points, double pageWidth);
// The pressure ribbon of a stroke with one pressure per point, its widths by
// fw (the smoothed pressure itself without it); none when the stroke has no
// such pressures or its points collapse.
std::optional<QPolygonF> ribbon(const InkStroke& stroke, double pageWidth, const WidthFactor& fw = {});

}  // namespace ink_outline
