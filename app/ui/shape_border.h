// Outlines of surfaces as immutable values: a border side, corner radii and
// shape borders that paint themselves, give their outline as a path (also for
// clipping), scale, interpolate and compare. Shared as
// std::shared_ptr<const ShapeBorder>.
#pragma once

#include <QColor>
#include <QPainterPath>
#include <QRectF>
#include <QSizeF>
#include <cstddef>
#include <memory>

class QPainter;
class QPen;

namespace ui {

double lerp(double a, double b, double t);
// Channel by channel, alpha included.
QColor lerpColor(const QColor& a, const QColor& b, double t);
std::size_t hashCombine(std::size_t seed, std::size_t value);
std::size_t hashOf(double value);
std::size_t hashOf(const QColor& color);

enum class BorderStyle { None, Solid };

struct BorderSide {
  // Where the stroke lies relative to the outline: -1 inside, 0 centred, 1 outside.
  static constexpr double kStrokeAlignInside = -1;
  static constexpr double kStrokeAlignCenter = 0;
  static constexpr double kStrokeAlignOutside = 1;

  QColor color = QColor(0xFF000000u);
  double width = 1;
  BorderStyle style = BorderStyle::Solid;
  double strokeAlign = kStrokeAlignInside;

  static BorderSide none() { return {QColor(0xFF000000u), 0, BorderStyle::None}; }
  // How far the stroke reaches inside and outside the outline.
  double strokeInset() const { return width * (1 - (1 + strokeAlign) / 2); }
  double strokeOutset() const { return width * (1 + strokeAlign) / 2; }
  BorderSide scale(double t) const;
  static BorderSide lerp(const BorderSide& a, const BorderSide& b, double t);
  QPen pen() const;
  std::size_t hash() const;
  bool operator==(const BorderSide& other) const = default;
};

// The elliptical radii of four corners. A directional radius names its corners
// by the text direction (start, end) instead of left and right.
struct BorderRadius {
  QSizeF topLeft{0, 0}, topRight{0, 0}, bottomLeft{0, 0}, bottomRight{0, 0};
  bool directional = false;

  static BorderRadius circular(double radius);
  // Only the top corners rounded.
  static BorderRadius top(double radius);
  // The same corners as left and right for the text direction.
  BorderRadius resolve(Qt::LayoutDirection direction) const;
  BorderRadius scale(double t) const;
  static BorderRadius lerp(const BorderRadius& a, const BorderRadius& b, double t);
  std::size_t hash() const;
  bool operator==(const BorderRadius& other) const = default;
};

// A rectangle with resolved corner radii.
struct RoundedRect {
  QRectF rect;
  BorderRadius radius;  // left and right, never directional

  // Grows the rectangle and every radius by `delta` (shrinks for a negative one).
  RoundedRect inflated(double delta) const;
  // Radii that do not fit their side are scaled down together, as the painter does.
  QPainterPath path() const;
};

class ShapeBorder {
 public:
  virtual ~ShapeBorder() = default;

  virtual void paint(QPainter& painter, const QRectF& rect, Qt::LayoutDirection direction) const = 0;
  // The outline of the shape (for filling and clipping) and that of what the side leaves inside.
  virtual QPainterPath outerPath(const QRectF& rect, Qt::LayoutDirection direction) const = 0;
  virtual QPainterPath innerPath(const QRectF& rect, Qt::LayoutDirection direction) const = 0;
  virtual std::shared_ptr<const ShapeBorder> scale(double t) const = 0;
  // This border interpolated from `a` (t 0) to itself, or from itself to `b`;
  // none when it does not know how. A missing `a` or `b` scales.
  virtual std::shared_ptr<const ShapeBorder> lerpFrom(const ShapeBorder* a, double t) const;
  virtual std::shared_ptr<const ShapeBorder> lerpTo(const ShapeBorder* b, double t) const;
  virtual std::size_t hash() const = 0;

  // Only borders of exactly the same class can be equal.
  bool operator==(const ShapeBorder& other) const;

  static std::shared_ptr<const ShapeBorder> lerp(const std::shared_ptr<const ShapeBorder>& a,
                                                 const std::shared_ptr<const ShapeBorder>& b, double t);

 protected:
  // Called with a border of the same class only.
  virtual bool equals(const ShapeBorder& other) const = 0;
};

// A border whose outline is drawn with one side.
class OutlinedBorder : public ShapeBorder {
 public:
  explicit OutlinedBorder(BorderSide side) : side_(std::move(side)) {}
  const BorderSide& side() const { return side_; }

 private:
  BorderSide side_;
};

class RoundedRectangleBorder : public OutlinedBorder {
 public:
  explicit RoundedRectangleBorder(BorderSide side = BorderSide::none(), BorderRadius radius = {})
      : OutlinedBorder(std::move(side)), radius_(radius) {}
  const BorderRadius& radius() const { return radius_; }

  // The side as a band along the inside (or across, or outside) of the outline;
  // a side of width 0 is a hairline.
  void paint(QPainter& painter, const QRectF& rect, Qt::LayoutDirection direction) const override;
  QPainterPath outerPath(const QRectF& rect, Qt::LayoutDirection direction) const override;
  QPainterPath innerPath(const QRectF& rect, Qt::LayoutDirection direction) const override;
  std::shared_ptr<const ShapeBorder> scale(double t) const override;
  // Between two rounded rectangles: side and radius interpolated.
  std::shared_ptr<const ShapeBorder> lerpFrom(const ShapeBorder* a, double t) const override;
  std::shared_ptr<const ShapeBorder> lerpTo(const ShapeBorder* b, double t) const override;
  std::size_t hash() const override;

 protected:
  bool equals(const ShapeBorder& other) const override;
  RoundedRect resolved(const QRectF& rect, Qt::LayoutDirection direction) const;

 private:
  BorderRadius radius_;
};

}  // namespace ui
