/*
 * Computes, blends and paints the outlines of surfaces. ShapeBorder::lerp() lets either end of a
 * transition build the intermediate border, and rounded rectangles do so by interpolating their
 * BorderSide and BorderRadius separately. For drawing, a radius is first resolved for the text
 * direction into a RoundedRect, which is grown or shrunk by the stroke's reach and then turned
 * into a path. Operations return new values, so a border shared between owners is not changed by
 * them.
 */
#include "ui/shape_border.h"

#include <QPainter>
#include <QPen>
#include <algorithm>
#include <cmath>
#include <functional>
#include <typeinfo>

namespace ui {
namespace {

QSizeF lerpSize(const QSizeF& a, const QSizeF& b, double t) {
  return {lerp(a.width(), b.width(), t), lerp(a.height(), b.height(), t)};
}

QSizeF grown(const QSizeF& radius, double delta) {
  // Stops at zero, so a radius of 4 shrunk by 6 becomes a square corner and not a negative size.
  return {std::max(0.0, radius.width() + delta), std::max(0.0, radius.height() + delta)};
}

std::size_t sizeHash(const QSizeF& size) { return hashCombine(hashOf(size.width()), hashOf(size.height())); }

// The arc of an elliptical corner, clockwise, from the current point.
void cornerArc(QPainterPath& path, const QRectF& box, double startAngle) {
  // With both radii zero the box collapses onto the corner, and its centre is the corner point
  // itself.
  if (box.isEmpty())
    path.lineTo(box.center());
  else
    path.arcTo(box, startAngle, -90);
}

}  // namespace

double lerp(double a, double b, double t) { return a + (b - a) * t; }

QColor lerpColor(const QColor& a, const QColor& b, double t) {
  // Rounds to the nearest step and clamps, because t may lie outside 0..1: from 0 to 200 at t =
  // 1.5 gives 300, stored as 255.
  const auto channel = [t](int x, int y) { return std::clamp(int(std::lround(lerp(x, y, t))), 0, 255); };
  return QColor(channel(a.red(), b.red()), channel(a.green(), b.green()), channel(a.blue(), b.blue()),
                channel(a.alpha(), b.alpha()));
}

std::size_t hashCombine(std::size_t seed, std::size_t value) {
  // The result depends on the order of the calls, so swapping the values of two fields normally
  // changes the hash.
  return seed ^ (value + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2));
}

// 0.0 and -0.0 compare equal, so they must hash alike; both are hashed as 0.0.
std::size_t hashOf(double value) { return std::hash<double>{}(value == 0 ? 0.0 : value); }

std::size_t hashOf(const QColor& color) { return std::hash<unsigned>{}(color.rgba()); }

BorderSide BorderSide::scale(double t) const {
  // At zero the style must become None as well, since a solid side of width 0 is still painted as
  // a hairline.
  return {color, std::max(0.0, width * t), t <= 0 ? BorderStyle::None : style, strokeAlign};
}

BorderSide BorderSide::lerp(const BorderSide& a, const BorderSide& b, double t) {
  // The ends are returned untouched: the mixed case below always yields a solid side, even where
  // an end has style None.
  if (t == 0) return a;
  if (t == 1) return b;
  const double width = ui::lerp(a.width, b.width, t);
  // An overshooting t can push the width below zero, for example from 2 to 0 at t = 1.5, which
  // gives -1.
  if (width < 0) return none();
  if (a.style == b.style && a.strokeAlign == b.strokeAlign)
    return {lerpColor(a.color, b.color, t), width, a.style, a.strokeAlign};
  // A side that is not drawn fades in or out from its transparent colour.
  const auto drawn = [](const BorderSide& side) {
    QColor c = side.color;
    if (side.style == BorderStyle::None) c.setAlpha(0);
    return c;
  };
  const double align =
      a.strokeAlign == b.strokeAlign ? a.strokeAlign : (t < 0.5 ? a.strokeAlign : b.strokeAlign);
  return {lerpColor(drawn(a), drawn(b), t), width, BorderStyle::Solid, align};
}

QPen BorderSide::pen() const {
  if (style == BorderStyle::None) return Qt::NoPen;
  QPen pen(color, width);
  pen.setJoinStyle(Qt::MiterJoin);
  return pen;
}

std::size_t BorderSide::hash() const {
  std::size_t h = hashOf(color);
  h = hashCombine(h, hashOf(width));
  h = hashCombine(h, std::size_t(style));
  return hashCombine(h, hashOf(strokeAlign));
}

BorderRadius BorderRadius::circular(double radius) {
  const QSizeF r(radius, radius);
  return {r, r, r, r};
}

BorderRadius BorderRadius::top(double radius) {
  const QSizeF r(radius, radius);
  return {r, r, QSizeF(0, 0), QSizeF(0, 0)};
}

BorderRadius BorderRadius::resolve(Qt::LayoutDirection direction) const {
  if (!directional) return *this;
  // In a directional radius topLeft holds the start corner, so right-to-left text swaps each left
  // and right pair. The result is built without the flag, and resolving it again changes nothing.
  if (direction == Qt::RightToLeft) return {topRight, topLeft, bottomRight, bottomLeft};
  return {topLeft, topRight, bottomLeft, bottomRight};
}

BorderRadius BorderRadius::scale(double t) const {
  return {topLeft * t, topRight * t, bottomLeft * t, bottomRight * t, directional};
}

BorderRadius BorderRadius::lerp(const BorderRadius& a, const BorderRadius& b, double t) {
  // Radii of different kinds meet as if the text ran left to right.
  const BorderRadius from = a.directional == b.directional ? a : a.resolve(Qt::LeftToRight);
  const BorderRadius to = a.directional == b.directional ? b : b.resolve(Qt::LeftToRight);
  // The flag survives only if both ends had it. A mixed pair gives plain left and right corners,
  // which a later resolve() no longer mirrors.
  return {lerpSize(from.topLeft, to.topLeft, t), lerpSize(from.topRight, to.topRight, t),
          lerpSize(from.bottomLeft, to.bottomLeft, t), lerpSize(from.bottomRight, to.bottomRight, t),
          from.directional && to.directional};
}

std::size_t BorderRadius::hash() const {
  std::size_t h = sizeHash(topLeft);
  for (const QSizeF& r : {topRight, bottomLeft, bottomRight}) h = hashCombine(h, sizeHash(r));
  return hashCombine(h, std::size_t(directional));
}

RoundedRect RoundedRect::inflated(double delta) const {
  // Changing the radii along with the edges keeps the corners concentric: 100 x 40 with radius 8,
  // shrunk by 2, becomes 96 x 36 with radius 6.
  return {rect.adjusted(-delta, -delta, delta, delta),
          {grown(radius.topLeft, delta), grown(radius.topRight, delta), grown(radius.bottomLeft, delta),
           grown(radius.bottomRight, delta)}};
}

QPainterPath RoundedRect::path() const {
  const QRectF r = rect.normalized();
  BorderRadius k = radius;
  double fit = 1;
  // Keeps the smallest ratio of side to radii over the four sides. Circular radii of 30 on a 100 x
  // 40 rectangle need 60 of the 40 in height, so fit is 2/3 and each radius becomes 20. One common
  // factor preserves the proportions between corners.
  const auto limit = [&fit](double side, double radii) {
    if (radii > side && radii > 0) fit = std::min(fit, side / radii);
  };
  limit(r.width(), k.topLeft.width() + k.topRight.width());
  limit(r.width(), k.bottomLeft.width() + k.bottomRight.width());
  limit(r.height(), k.topLeft.height() + k.bottomLeft.height());
  limit(r.height(), k.topRight.height() + k.bottomRight.height());
  if (fit < 1) k = k.scale(fit);

  // For QRectF, right() and bottom() are the true edges, without the one-pixel offset of QRect.
  const double L = r.left(), T = r.top(), R = r.right(), B = r.bottom();
  QPainterPath path;
  path.moveTo(L, T + k.topLeft.height());
  // Qt measures angles counter-clockwise from three o'clock, so the clockwise quarter of the top
  // left corner starts at 180 and ends at 90, where the top edge begins. The box spans the whole
  // ellipse, hence twice the radii.
  cornerArc(path, QRectF(L, T, 2 * k.topLeft.width(), 2 * k.topLeft.height()), 180);
  path.lineTo(R - k.topRight.width(), T);
  cornerArc(path, QRectF(R - 2 * k.topRight.width(), T, 2 * k.topRight.width(), 2 * k.topRight.height()), 90);
  path.lineTo(R, B - k.bottomRight.height());
  cornerArc(path,
            QRectF(R - 2 * k.bottomRight.width(), B - 2 * k.bottomRight.height(), 2 * k.bottomRight.width(),
                   2 * k.bottomRight.height()),
            0);
  path.lineTo(L + k.bottomLeft.width(), B);
  cornerArc(path,
            QRectF(L, B - 2 * k.bottomLeft.height(), 2 * k.bottomLeft.width(), 2 * k.bottomLeft.height()),
            270);
  path.closeSubpath();
  return path;
}

std::shared_ptr<const ShapeBorder> ShapeBorder::lerpFrom(const ShapeBorder* a, double t) const {
  // With no border to come from, this one grows in from nothing; a null result for an existing `a`
  // tells the caller to try another way.
  return a ? nullptr : scale(t);
}

std::shared_ptr<const ShapeBorder> ShapeBorder::lerpTo(const ShapeBorder* b, double t) const {
  // Runs opposite to lerpFrom(): at t = 0.25 three quarters of the border are left.
  return b ? nullptr : scale(1 - t);
}

bool ShapeBorder::operator==(const ShapeBorder& other) const {
  // The type check must come first, because equals() may cast `other` without checking it.
  return typeid(*this) == typeid(other) && equals(other);
}

std::shared_ptr<const ShapeBorder> ShapeBorder::lerp(const std::shared_ptr<const ShapeBorder>& a,
                                                     const std::shared_ptr<const ShapeBorder>& b, double t) {
  // Also covers two null pointers, so at least one border exists below this line.
  if (a == b) return a;
  std::shared_ptr<const ShapeBorder> result;
  // The target is asked first and the source only if it declines. If both decline, the result
  // jumps from `a` to `b` at the midpoint.
  if (b) result = b->lerpFrom(a.get(), t);
  if (!result && a) result = a->lerpTo(b.get(), t);
  if (result) return result;
  return t < 0.5 ? a : b;
}

RoundedRect RoundedRectangleBorder::resolved(const QRectF& rect, Qt::LayoutDirection direction) const {
  return {rect, radius_.resolve(direction)};
}

void RoundedRectangleBorder::paint(QPainter& painter, const QRectF& rect,
                                   Qt::LayoutDirection direction) const {
  const BorderSide& s = side();
  if (s.style == BorderStyle::None) return;
  const RoundedRect outline = resolved(rect, direction);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  // A pen of width 0 is cosmetic in Qt: it stays one device pixel wide under any scaling. The band
  // below would have no area at this width.
  if (s.width == 0) {
    QPen hairline(s.color, 0);
    painter.setPen(hairline);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(outline.path());
  } else {
    // Two outlines under the odd-even rule leave just the ring between them filled. A side of
    // width 2 reaches 0 out and 2 in when aligned inside, and 1 each way when centred.
    QPainterPath band = outline.inflated(s.strokeOutset()).path();
    band.addPath(outline.inflated(-s.strokeInset()).path());
    band.setFillRule(Qt::OddEvenFill);
    painter.fillPath(band, s.color);
  }
  painter.restore();
}

QPainterPath RoundedRectangleBorder::outerPath(const QRectF& rect, Qt::LayoutDirection direction) const {
  return resolved(rect, direction).path();
}

QPainterPath RoundedRectangleBorder::innerPath(const QRectF& rect, Qt::LayoutDirection direction) const {
  // The inside starts where the stroke's inner edge lies, so an outside-aligned side, with inset
  // 0, leaves the full outline.
  return resolved(rect, direction).inflated(-side().strokeInset()).path();
}

std::shared_ptr<const ShapeBorder> RoundedRectangleBorder::scale(double t) const {
  return std::make_shared<RoundedRectangleBorder>(side().scale(t), radius_.scale(t));
}

std::shared_ptr<const ShapeBorder> RoundedRectangleBorder::lerpFrom(const ShapeBorder* a, double t) const {
  // The cast gives null both for a missing border and for another kind; the base method then tells
  // them apart, scaling for the first and returning null for the second.
  if (const auto* from = dynamic_cast<const RoundedRectangleBorder*>(a))
    return std::make_shared<RoundedRectangleBorder>(BorderSide::lerp(from->side(), side(), t),
                                                    BorderRadius::lerp(from->radius_, radius_, t));
  return ShapeBorder::lerpFrom(a, t);
}

std::shared_ptr<const ShapeBorder> RoundedRectangleBorder::lerpTo(const ShapeBorder* b, double t) const {
  if (const auto* to = dynamic_cast<const RoundedRectangleBorder*>(b))
    return std::make_shared<RoundedRectangleBorder>(BorderSide::lerp(side(), to->side(), t),
                                                    BorderRadius::lerp(radius_, to->radius_, t));
  return ShapeBorder::lerpTo(b, t);
}

// Covers the same two fields as equals(); a field added to one belongs in the other, or equal
// borders could hash differently.
std::size_t RoundedRectangleBorder::hash() const { return hashCombine(side().hash(), radius_.hash()); }

bool RoundedRectangleBorder::equals(const ShapeBorder& other) const {
  // Valid without a check because operator== has already compared the exact types.
  const auto& o = static_cast<const RoundedRectangleBorder&>(other);
  return side() == o.side() && radius_ == o.radius_;
}

}  // namespace ui
