/*
 * Builds easing curves as functions of time from 0 to 1: cubic() solves a Bezier curve by
 * bisection, while flipped() and interval() wrap one curve into another. The named curves at the
 * end are ready-made results of these.
 */
#include "ui/curves.h"

#include <algorithm>
#include <cmath>

namespace ui::curves {
namespace {

// One coordinate of a Bezier curve from 0 to 1: p1 = 0 and p2 = 1 at m = 0.5 give 0.375 + 0.125 =
// 0.5.
double bezier(double p1, double p2, double m) {
  return 3 * p1 * (1 - m) * (1 - m) * m + 3 * p2 * (1 - m) * m * m + m * m * m;
}

}  // namespace

Curve cubic(double a, double b, double c, double d) {
  return [=](double t) {
    if (t <= 0) return 0.0;
    if (t >= 1) return 1.0;
    // x(m) is monotonic on [0, 1]; bisect for the m whose x is t.
    double lo = 0, hi = 1;
    // The search normally ends once x is within 1e-7 of t; the count bounds it otherwise.
    for (int i = 0; i < 60; ++i) {
      const double mid = (lo + hi) / 2;
      const double x = bezier(a, c, mid);
      if (std::abs(t - x) < 1e-7) return bezier(b, d, mid);
      (x < t ? lo : hi) = mid;
    }
    return bezier(b, d, (lo + hi) / 2);
  };
}

Curve flipped(Curve curve) {
  return [curve = std::move(curve)](double t) { return 1 - curve(1 - t); };
}

Curve interval(double begin, double end, Curve curve) {
  return [=, curve = std::move(curve)](double t) {
    // From 0.5 to 1, t = 0.75 becomes 0.5. begin and end must differ, since their distance is the
    // divisor.
    const double local = std::clamp((t - begin) / (end - begin), 0.0, 1.0);
    return local <= 0 ? 0.0 : local >= 1 ? 1.0 : curve(local);
  };
}

// Control points of the standard easing curves (CSS and material motion).
const Curve linear = [](double t) { return t; };
const Curve ease = cubic(0.25, 0.1, 0.25, 1.0);
const Curve easeIn = cubic(0.42, 0.0, 1.0, 1.0);
const Curve easeOut = cubic(0.0, 0.0, 0.58, 1.0);
const Curve easeInOut = cubic(0.42, 0.0, 0.58, 1.0);
const Curve easeInQuad = cubic(0.55, 0.085, 0.68, 0.53);
const Curve easeOutQuad = cubic(0.25, 0.46, 0.45, 0.94);
const Curve easeInCubic = cubic(0.55, 0.055, 0.675, 0.19);
const Curve easeOutCubic = cubic(0.215, 0.61, 0.355, 1.0);
const Curve easeInOutCubic = cubic(0.645, 0.045, 0.355, 1.0);
const Curve fastOutSlowIn = cubic(0.4, 0.0, 0.2, 1.0);
// The 1.275 carries the curve past 1 before it settles there.
const Curve easeOutBack = cubic(0.175, 0.885, 0.32, 1.275);
const Curve decelerate = [](double t) { return 1 - (1 - t) * (1 - t); };

}  // namespace ui::curves
