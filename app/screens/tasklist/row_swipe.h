#pragma once
// The rubber band of a row's sideways slide: the row follows the pointer up
// to the threshold, then ever more slowly towards threshold + band; and the
// elbow arrow of the hint under the slid row.
#include <QtCore/QRectF>
#include <QtGui/QColor>

class QPainter;

namespace row_swipe {

struct Band {
  double threshold;  // where the action is due
  double band;       // how far past it the row can still be drawn
  double fling;      // release speed (px/s) that makes half the threshold enough
};
// Making or lifting a sub-task, and folding or unfolding.
inline constexpr Band kSub{96, 56, 1000};
inline constexpr Band kFold{44, 28, 550};
inline constexpr double kRubber = 0.55;

// The drawn shift for a raw travel.
double visible(double raw, const Band& band);
// The raw travel that draws the shift; the inverse of visible.
double rawFor(double shift, const Band& band);
// The slope of visible at the raw travel.
double gainAt(double raw, const Band& band);
// Whether a release at the shift with the speed carries the action out.
bool due(double shift, double velocity, const Band& band);

// The arrow that goes down, then right, in under the task above, in a box `size` wide and tall; mirrored
// left-right it comes out.
void paintElbow(QPainter& p, QPointF topLeft, double size, const QColor& colour, bool mirrored);

}  // namespace row_swipe
