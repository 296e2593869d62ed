#include "screens/tasklist/row_swipe.h"

#include <algorithm>

namespace row_swipe {

double visible(double x, const Band& b) {
  if (x <= b.threshold) return x;
  return b.threshold + b.band * (1 - 1 / (1 + (x - b.threshold) * kRubber / b.band));
}

double rawFor(double v, const Band& b) {
  if (v <= b.threshold) return v;
  const double c = std::clamp((v - b.threshold) / b.band, 0.0, 0.95);
  return b.threshold + (1 / (1 - c) - 1) * b.band / kRubber;
}

double gainAt(double x, const Band& b) {
  if (x <= b.threshold) return 1;
  const double d = 1 + (x - b.threshold) * kRubber / b.band;
  return kRubber / (d * d);
}

bool due(double shift, double velocity, const Band& b) {
  return shift >= b.threshold || (velocity >= b.fling && shift >= b.threshold / 2);
}

}  // namespace row_swipe
