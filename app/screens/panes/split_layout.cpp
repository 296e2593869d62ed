/*
 * Computes the split's geometry as pure functions with no shared state. frame() turns the inputs
 * into a first-slot extent, passes it to paneLayout() for the rectangles, then derives layout
 * sizes and dimming from the result. release() judges the end of a drag separately, using the same
 * rest limits.
 */
#include "screens/panes/split_layout.h"

#include <algorithm>

#include "ui/curves.h"

namespace split_layout {

Axis resolveSplitAxis(std::optional<Axis> axis, QSizeF size) {
  if (axis) return *axis == Axis::horizontal ? Axis::vertical : Axis::horizontal;
  return size.height() >= size.width() ? Axis::vertical : Axis::horizontal;
}

PaneRects paneLayout(Axis axis, double first, QSizeF shell, double inset) {
  const bool vertical = axis == Axis::vertical;
  const double cross = vertical ? shell.width() : shell.height() - inset;
  const double along = vertical ? shell.height() - inset : shell.width();
  // The inner max keeps the clamp's upper bound from falling below zero when the shell is thinner
  // than the divider.
  const double f = std::clamp(first, 0.0, std::max(along - kDivider, 0.0));
  const double second = std::max(along - f - kDivider, 0.0);
  // Centres the band on the line: with first = 400 the line covers 400 to 407 and the grip 389.5
  // to 417.5.
  const double grip = f + kDivider / 2 - kGrip / 2;
  auto span = [&](double at, double extent) {
    return vertical ? QRectF(0, at, cross, extent) : QRectF(at, 0, extent, cross);
  };
  return {span(0, f), span(f, kDivider), span(f + kDivider, second), span(grip, kGrip)};
}

double restClamp(double extent, double travel, double minFirst) {
  // Also keeps the clamp bounds in order. A travel of 100 with minimum 52 gives 50, as 52 exceeds
  // 48.
  if (minFirst > travel - kMinSecond) return travel / 2;
  return std::clamp(extent, minFirst, travel - kMinSecond);
}

double dimOpacity(double extent, double minimum) {
  if (extent < kCloseZone) return 0.55;
  if (extent >= minimum) return 0;
  // Reached only when the minimum exceeds the close zone, so the divisor is positive. With minimum
  // 52, an extent of 42 gives 0.125.
  return (minimum - extent) / (minimum - kCloseZone) * 0.25;
}

double peekExtent(double peek, double axisExtent) {
  const double room = axisExtent - kDivider - kCaretRoom;
  // An axis of 800 leaves 653 and keeps a peek of 64; an axis of 160 leaves 13, which is used as
  // is.
  if (room > kPeekMin) return std::clamp(peek, kPeekMin, room);
  return std::max(room, 0.0);
}

Release release(double travel, double ratio, double minFirst) {
  const double c = travel * ratio;
  if (travel > 0 && c < kCloseZone) return {Release::closeFirst, 0};
  if (travel > 0 && travel - c < kCloseZone) return {Release::closeSecond, 1};
  // Returns before the division below. With travel 800, ratio 0.03 closes the first slot, while
  // 0.05 settles at 52 / 800 = 0.065.
  if (travel <= 0) return {Release::settle, ratio};
  return {Release::settle, restClamp(c, travel, minFirst) / travel};
}

Frame frame(const Inputs& in) {
  Frame out;
  const bool vertical = in.axis == Axis::vertical;
  const double inset = std::clamp(in.inset, 0.0, in.shell.height());
  const double height = in.shell.height() - inset;
  out.axisExtent = vertical ? height : in.shell.width();
  const double E = out.axisExtent;
  const double d = std::max(E - kDivider, 0.0);
  out.travel = d;
  out.minFirst = kMinFirst + (vertical ? in.topPadding : 0);
  double r = std::clamp(in.ratio * d, 0.0, d);
  // A free drag skips the rest limits, so a slot can shrink into the close zone.
  if (!in.dragging) r = restClamp(r, d, out.minFirst);
  out.rest = r;
  out.keyboard = vertical && inset > 0;
  // True for pane 0 unswapped or pane 1 swapped.
  out.caretFirst = out.keyboard && ((in.caretPane == 0) != in.swapped);
  out.peek = peekExtent(in.peek, E);
  const double p = out.peek;
  double f = out.keyboard ? (out.caretFirst ? std::max(E - kDivider - p, 0.0) : p) : r;

  // The deploy slides the divider in from the far edge; the new pane keeps its final size.
  const bool deploying = in.deploy < 1 && !out.keyboard && !in.swapped;
  // Taken before the deploy changes `f`, so the arriving pane is laid out once at its final size.
  double secondFinal = std::max(d - f, 0.0);
  if (deploying) f = d + (f - d) * ui::curves::easeOutCubic(std::clamp(in.deploy, 0.0, 1.0));
  out.first = f;
  out.rects = paneLayout(in.axis, f, in.shell, inset);
  const double shownFirst = vertical ? out.rects.first.height() : out.rects.first.width();
  const double shownSecond = vertical ? out.rects.second.height() : out.rects.second.width();

  // A slot squeezed to a sliver keeps a sensible layout extent and is clipped.
  const double s = kSqueeze * d;
  const bool freeDrag = in.dragging && !out.keyboard;
  auto laidOut = [&](double shown, double restExtent, bool peeked) {
    // The strip keeps its pane's resting layout, so showing the keyboard does not squeeze its
    // contents.
    if (out.keyboard && peeked) return restExtent < s ? d / 2 : std::max(restExtent, p);
    // With travel 800 the threshold is 120: a slot shown at 100 is laid out at 120 in a free drag,
    // otherwise at 400.
    if (shown < s) return freeDrag ? s : d / 2;
    return shown;
  };
  const bool firstPeeked = out.keyboard && !out.caretFirst;
  const bool secondPeeked = out.keyboard && out.caretFirst;
  out.firstLaidOut = laidOut(shownFirst, r, firstPeeked);
  out.secondLaidOut = deploying ? secondFinal : laidOut(shownSecond, E - r - kDivider, secondPeeked);

  if (freeDrag && !deploying) {
    out.dimFirst = dimOpacity(shownFirst, out.minFirst);
    out.dimSecond = dimOpacity(shownSecond, kMinSecond);
  }
  return out;
}

}  // namespace split_layout
