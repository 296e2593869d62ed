// Easing curves: maps of [0, 1] onto [0, 1] with f(0) = 0 and f(1) = 1.
#pragma once

#include <functional>

namespace ui {

using Curve = std::function<double(double)>;

namespace curves {

// The CSS-style cubic Bézier through (0, 0), (a, b), (c, d), (1, 1).
Curve cubic(double a, double b, double c, double d);
// The curve run backwards in time: t -> 1 - f(1 - t).
Curve flipped(Curve curve);
// `curve` stretched over [begin, end] of the parent's time, 0 before and 1 after.
Curve interval(double begin, double end, Curve curve);

extern const Curve linear;
extern const Curve ease;
extern const Curve easeIn;
extern const Curve easeOut;
extern const Curve easeInOut;
extern const Curve easeInQuad;
extern const Curve easeOutQuad;
extern const Curve easeInCubic;
extern const Curve easeOutCubic;
extern const Curve easeInOutCubic;
extern const Curve fastOutSlowIn;
// Runs a little past 1 and settles back: an overshooting ease-out.
extern const Curve easeOutBack;
extern const Curve decelerate;

}  // namespace curves
}  // namespace ui
