// The program's own outlines: the frosted rounded rectangle (its class also
// marks a theme as frosted), the sheet outline with a light rim along its top
// edge, and the folder outline with a raised tab.
#pragma once

#include <QColor>
#include <optional>

#include "ui/shape_border.h"

class FrostBorder : public ui::RoundedRectangleBorder {
 public:
  FrostBorder(ui::BorderSide side, ui::BorderRadius radius, bool light)
      : RoundedRectangleBorder(std::move(side), radius), light_(light) {}
  // Made for a light theme.
  bool light() const { return light_; }

  std::shared_ptr<const FrostBorder> copyWith(std::optional<ui::BorderSide> side,
                                              std::optional<ui::BorderRadius> radius) const;
  std::shared_ptr<const ui::ShapeBorder> scale(double t) const override;
  // Between two frost borders the flag is always the later one's.
  std::shared_ptr<const ui::ShapeBorder> lerpFrom(const ui::ShapeBorder* a, double t) const override;
  std::shared_ptr<const ui::ShapeBorder> lerpTo(const ui::ShapeBorder* b, double t) const override;
  std::size_t hash() const override;

 protected:
  bool equals(const ui::ShapeBorder& other) const override;

 private:
  bool light_;
};

class SheetRimBorder : public ui::RoundedRectangleBorder {
 public:
  SheetRimBorder(ui::BorderSide side, ui::BorderRadius radius, QColor rim)
      : RoundedRectangleBorder(std::move(side), radius), rim_(rim) {}
  QColor rim() const { return rim_; }

  // The side, then the rim: a 1.6 px line along the top edge that fades out
  // down the top corners.
  void paint(QPainter& painter, const QRectF& rect, Qt::LayoutDirection direction) const override;
  // The radius stays: a sheet keeps its corners.
  std::shared_ptr<const SheetRimBorder> copyWith(std::optional<ui::BorderSide> side,
                                                 std::optional<ui::BorderRadius> radius) const;
  std::shared_ptr<const ui::ShapeBorder> scale(double t) const override;
  std::shared_ptr<const ui::ShapeBorder> lerpFrom(const ui::ShapeBorder* a, double t) const override;
  std::shared_ptr<const ui::ShapeBorder> lerpTo(const ui::ShapeBorder* b, double t) const override;
  std::size_t hash() const override;

 protected:
  bool equals(const ui::ShapeBorder& other) const override;

 private:
  QColor rim_;
};

// A rounded rectangle whose top edge is raised into a tab over its left part
// (the right part for right-to-left text), joined to the body by an S-shaped
// shoulder.
class FolderTabBorder : public ui::OutlinedBorder {
 public:
  static constexpr double kTabWidthFraction = 0.42;

  FolderTabBorder(ui::BorderSide side, double cornerRadius, double tabRise)
      : OutlinedBorder(std::move(side)), cornerRadius_(cornerRadius), tabRise_(tabRise) {}
  double cornerRadius() const { return cornerRadius_; }
  double tabRise() const { return tabRise_; }

  // The outline of `rect` with corner radius `radius`.
  QPainterPath tabPath(const QRectF& rect, double radius, Qt::LayoutDirection direction) const;

  void paint(QPainter& painter, const QRectF& rect, Qt::LayoutDirection direction) const override;
  QPainterPath outerPath(const QRectF& rect, Qt::LayoutDirection direction) const override;
  QPainterPath innerPath(const QRectF& rect, Qt::LayoutDirection direction) const override;
  std::shared_ptr<const FolderTabBorder> copyWith(std::optional<ui::BorderSide> side) const;
  std::shared_ptr<const ui::ShapeBorder> scale(double t) const override;
  std::size_t hash() const override;

 protected:
  bool equals(const ui::ShapeBorder& other) const override;

 private:
  double cornerRadius_;
  double tabRise_;
};
