#pragma once
// The one ordering of doubles that every sort of stored orders and times
// uses: numbers ascending, -0.0 before 0.0, NaN after every number and equal
// to another NaN. Orders come from documents and overlays that other devices
// wrote, so a comparator must stay a strict weak order whatever they hold.
#include <cmath>

namespace total_order {

// Negative, zero or positive as a sorts before, with or after b.
inline int cmp(double a, double b) {
  const bool nanA = std::isnan(a);
  const bool nanB = std::isnan(b);
  if (nanA || nanB) return int(nanA) - int(nanB);
  if (a < b) return -1;
  if (a > b) return 1;
  return int(std::signbit(b)) - int(std::signbit(a));
}

// Largest first, NaN still last.
inline int cmpDescending(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return cmp(a, b);
  return cmp(b, a);
}

}  // namespace total_order
