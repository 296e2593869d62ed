/*
 * Builds and paints three outlines as immutable values: copying, scaling and blending each return
 * a new shared border. The two rounded rectangles leave their basic geometry to the base class and
 * carry one extra value each, a flag or a rim colour, through every copy, blend, hash and
 * comparison. The folder outline computes its own path, and its outer edge, inner edge and stroke
 * all come from tabPath() with different insets.
 */
#include "theme/shape_borders.h"

#include <QLinearGradient>
#include <QPainter>
#include <QTransform>
#include <algorithm>

using ui::BorderRadius;
using ui::BorderSide;
using ui::ShapeBorder;

namespace {

// Half the rim's width, so the outer edge of the 1.6 px stroke lies on the sheet's edge instead of
// spilling over it.
constexpr double kRimInset = 0.8;
constexpr double kRimWidth = 1.6;

}  // namespace

std::shared_ptr<const FrostBorder> FrostBorder::copyWith(std::optional<BorderSide> side,
                                                         std::optional<BorderRadius> radius) const {
  return std::make_shared<FrostBorder>(side.value_or(this->side()), radius.value_or(this->radius()), light_);
}

std::shared_ptr<const ShapeBorder> FrostBorder::scale(double t) const {
  return std::make_shared<FrostBorder>(side().scale(t), radius().scale(t), light_);
}

// At t = 0 the side and radius are those of `a`, at t = 1 this border's. The flag cannot be
// blended, so it switches at once. Other kinds of shape go to the base class.
std::shared_ptr<const ShapeBorder> FrostBorder::lerpFrom(const ShapeBorder* a, double t) const {
  if (const auto* from = dynamic_cast<const FrostBorder*>(a))
    return std::make_shared<FrostBorder>(BorderSide::lerp(from->side(), side(), t),
                                         BorderRadius::lerp(from->radius(), radius(), t), light_);
  return RoundedRectangleBorder::lerpFrom(a, t);
}

std::shared_ptr<const ShapeBorder> FrostBorder::lerpTo(const ShapeBorder* b, double t) const {
  // Handing over to the target with this border as the start makes the target's flag the one that
  // is kept.
  if (const auto* to = dynamic_cast<const FrostBorder*>(b)) return to->lerpFrom(this, t);
  return RoundedRectangleBorder::lerpTo(b, t);
}

std::size_t FrostBorder::hash() const { return ui::hashCombine(RoundedRectangleBorder::hash(), light_); }

bool FrostBorder::equals(const ShapeBorder& other) const {
  // The cast is unchecked, so `other` must be known to be a FrostBorder by the time it is reached.
  return RoundedRectangleBorder::equals(other) && static_cast<const FrostBorder&>(other).light_ == light_;
}

void SheetRimBorder::paint(QPainter& painter, const QRectF& rect, Qt::LayoutDirection direction) const {
  RoundedRectangleBorder::paint(painter, rect, direction);
  if (rect.left() >= rect.right() || rect.top() >= rect.bottom()) return;
  // Corners named by start and end count as left and right in either text direction.
  const ui::RoundedRect shrunk =
      ui::RoundedRect{rect, radius().resolve(Qt::LeftToRight)}.inflated(-kRimInset);
  const QRectF r = shrunk.rect;
  const QSizeF tl = shrunk.radius.topLeft;
  const QSizeF tr = shrunk.radius.topRight;
  const double h = std::max(tl.height(), tr.height());

  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  if (h > 0) {
    QPainterPath rim;
    // The path starts at the foot of the top left corner and runs clockwise to the foot of the top
    // right one; Qt counts angles anticlockwise, hence the negative sweeps.
    rim.moveTo(r.left(), r.top() + tl.height());
    rim.arcTo(QRectF(r.left(), r.top(), 2 * tl.width(), 2 * tl.height()), 180, -90);
    rim.lineTo(r.right() - tr.width(), r.top());
    rim.arcTo(QRectF(r.right() - 2 * tr.width(), r.top(), 2 * tr.width(), 2 * tr.height()), 90, -90);
    // The fade spans the taller of the two corners: with a height of 20 the rim is solid for 11 px
    // and gone at 20. Its end colour is the rim's own at zero alpha, so only the opacity changes.
    QLinearGradient fade(0, r.top(), 0, r.top() + h);
    QColor clear = rim_;
    clear.setAlphaF(0);
    fade.setColorAt(0, rim_);
    fade.setColorAt(0.55, rim_);
    fade.setColorAt(1, clear);
    painter.setPen(QPen(QBrush(fade), kRimWidth, Qt::SolidLine, Qt::FlatCap));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(rim);
  } else {
    // Square top corners leave the gradient no height to run over, so the rim is a plain line.
    painter.setPen(QPen(rim_, kRimWidth, Qt::SolidLine, Qt::FlatCap));
    painter.drawLine(r.topLeft(), r.topRight());
  }
  painter.restore();
}

std::shared_ptr<const SheetRimBorder> SheetRimBorder::copyWith(std::optional<BorderSide> side,
                                                               std::optional<BorderRadius>) const {
  return std::make_shared<SheetRimBorder>(side.value_or(this->side()), radius(), rim_);
}

std::shared_ptr<const ShapeBorder> SheetRimBorder::scale(double t) const {
  return std::make_shared<SheetRimBorder>(side().scale(t), radius().scale(t), rim_);
}

std::shared_ptr<const ShapeBorder> SheetRimBorder::lerpFrom(const ShapeBorder* a, double t) const {
  // Unlike the frost flag, the rim colour is blended along with the side and radius.
  if (const auto* from = dynamic_cast<const SheetRimBorder*>(a))
    return std::make_shared<SheetRimBorder>(BorderSide::lerp(from->side(), side(), t),
                                            BorderRadius::lerp(from->radius(), radius(), t),
                                            ui::lerpColor(from->rim_, rim_, t));
  return RoundedRectangleBorder::lerpFrom(a, t);
}

std::shared_ptr<const ShapeBorder> SheetRimBorder::lerpTo(const ShapeBorder* b, double t) const {
  if (const auto* to = dynamic_cast<const SheetRimBorder*>(b)) return to->lerpFrom(this, t);
  return RoundedRectangleBorder::lerpTo(b, t);
}

std::size_t SheetRimBorder::hash() const {
  return ui::hashCombine(RoundedRectangleBorder::hash(), ui::hashOf(rim_));
}

bool SheetRimBorder::equals(const ShapeBorder& other) const {
  return RoundedRectangleBorder::equals(other) && static_cast<const SheetRimBorder&>(other).rim_ == rim_;
}

QPainterPath FolderTabBorder::tabPath(const QRectF& rect, double radius,
                                      Qt::LayoutDirection direction) const {
  const double L = rect.left(), T = rect.top(), R = rect.right(), B = rect.bottom();
  const double W = rect.width(), H = rect.height();
  // The drop from the tab to the body's top edge, at most a third of the height. The inner max()
  // keeps the upper bound from falling below 0 on an inverted rectangle, which std::clamp does not
  // allow.
  const double e = std::clamp(tabRise_, 0.0, std::max(0.0, H / 3));
  // The radius is held to half the height below the drop and half the width, so opposite corners
  // cannot overlap; a negative radius, as a wide inset can give, becomes 0.
  const double c = std::clamp(std::clamp(radius, 0.0, std::max(0.0, (H - e) / 2)), 0.0, std::max(0.0, W / 2));
  // Half the shoulder's width. For a 200 × 100 rectangle at the origin with radius 12 and rise 10,
  // the shoulder's middle may lie between 23 and 177; 0.42 of the width puts it at 84, so it runs
  // from 73 to 95.
  const double a = 1.1 * tabRise_;
  const double low = L + c + a, high = R - c - a;
  // Too narrow for both corners and the shoulder: the shoulder sits in the middle.
  const double x = low <= high ? std::clamp(L + kTabWidthFraction * W, low, high) : (L + R) / 2;

  QPainterPath path;
  path.moveTo(L, T + c);
  path.arcTo(QRectF(L, T, 2 * c, 2 * c), 180, -90);
  path.lineTo(x - a, T);
  // Both control points sit at the shoulder's middle, level with the end nearest to them, so the
  // curve leaves the tab and meets the body's top edge horizontally, without a kink.
  path.cubicTo(x, T, x, T + e, x + a, T + e);
  path.lineTo(R - c, T + e);
  path.arcTo(QRectF(R - 2 * c, T + e, 2 * c, 2 * c), 90, -90);
  path.lineTo(R, B - c);
  path.arcTo(QRectF(R - 2 * c, B - 2 * c, 2 * c, 2 * c), 0, -90);
  path.lineTo(L + c, B);
  path.arcTo(QRectF(L, B - 2 * c, 2 * c, 2 * c), 270, -90);
  path.closeSubpath();
  // Mirrors the finished path about the rectangle's vertical centre line: x becomes L + R - x, so
  // a shoulder at 84 of 200 moves to 116.
  if (direction == Qt::RightToLeft) return QTransform(-1, 0, 0, 1, L + R, 0).map(path);
  return path;
}

QPainterPath FolderTabBorder::outerPath(const QRectF& rect, Qt::LayoutDirection direction) const {
  return tabPath(rect, cornerRadius_, direction);
}

QPainterPath FolderTabBorder::innerPath(const QRectF& rect, Qt::LayoutDirection direction) const {
  const double s = side().strokeInset();
  // The radius shrinks by the same amount as the rectangle, which keeps the inner corners
  // concentric with the outer ones.
  return tabPath(rect.adjusted(s, s, -s, -s), cornerRadius_ - s, direction);
}

void FolderTabBorder::paint(QPainter& painter, const QRectF& rect, Qt::LayoutDirection direction) const {
  if (side().style == ui::BorderStyle::None || side().width == 0) return;
  // Half the inset puts the stroked path midway between the outer and inner outlines.
  const double d = side().strokeInset() / 2;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(side().pen());
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(tabPath(rect.adjusted(d, d, -d, -d), cornerRadius_ - d, direction));
  painter.restore();
}

std::shared_ptr<const FolderTabBorder> FolderTabBorder::copyWith(std::optional<BorderSide> side) const {
  return std::make_shared<FolderTabBorder>(side.value_or(this->side()), cornerRadius_, tabRise_);
}

std::shared_ptr<const ShapeBorder> FolderTabBorder::scale(double t) const {
  // Radius and rise shrink with the side; the tab's width needs no scaling, being a fraction of
  // the rectangle.
  return std::make_shared<FolderTabBorder>(side().scale(t), cornerRadius_ * t, tabRise_ * t);
}

// Covers the same fields that equals() compares, so equal borders hash alike.
std::size_t FolderTabBorder::hash() const {
  std::size_t h = ui::hashOf(cornerRadius_);
  h = ui::hashCombine(h, ui::hashOf(tabRise_));
  h = ui::hashCombine(h, ui::hashOf(kTabWidthFraction));
  return ui::hashCombine(h, side().hash());
}

bool FolderTabBorder::equals(const ShapeBorder& other) const {
  const auto& o = static_cast<const FolderTabBorder&>(other);
  return cornerRadius_ == o.cornerRadius_ && tabRise_ == o.tabRise_ && side() == o.side();
}
