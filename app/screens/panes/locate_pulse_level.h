#pragma once
// The strength of the pulse that points an item out after it was located: a
// quick rise, a hold and a slow fall over its run.
#include <QtCore/QtGlobal>

#include "ui/curves.h"

namespace locate_pulse {

inline constexpr qint64 kDurationMs = 1400;

// The pulse's intensity at progress p.
inline double level(double p) {
  static const ui::Curve easeOut = ui::curves::cubic(0, 0, 0.58, 1);
  static const ui::Curve easeInOut = ui::curves::cubic(0.42, 0, 0.58, 1);
  if (p <= 0 || p >= 1) return 0;
  if (p < 0.15) return easeOut(p / 0.15);
  if (p < 0.55) return 1;
  return 1 - easeInOut((p - 0.55) / 0.45);
}

}  // namespace locate_pulse
