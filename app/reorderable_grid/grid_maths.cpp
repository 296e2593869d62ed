/*
 * Computes the cell geometry of a row-by-row grid and the index shifts that a moving gap causes.
 * layoutFor fixes the column count and tile size for a width, and the GridLayout methods derive
 * cells, height and index ranges from them. The other functions keep no state and take the drag or
 * scroll position as arguments.
 */
#include "reorderable_grid/grid_maths.h"

#include <algorithm>
#include <cmath>

namespace reorderable_grid {

GridLayout layoutFor(const GridDelegate& d, double width, QMarginsF padding) {
  GridLayout g;
  g.padding = padding;
  g.mainSpacing = d.mainAxisSpacing;
  g.crossSpacing = d.crossAxisSpacing;
  const double usable = std::max(0.0, width - padding.left() - padding.right());
  // Width 500 with extent 200 and spacing 10 gives ceil(500 / 210) = 3 columns, each (500 - 20) /
  // 3 = 160 wide.
  g.columns = std::max(1, int(std::ceil(usable / (d.maxCrossAxisExtent + d.crossAxisSpacing))));
  g.tileWidth = std::max(0.0, (usable - d.crossAxisSpacing * (g.columns - 1)) / g.columns);
  g.tileHeight = d.mainAxisExtent ? *d.mainAxisExtent : g.tileWidth / d.childAspectRatio;
  return g;
}

QRectF GridLayout::cellRect(int index) const {
  const int row = index / columns;
  const int column = index % columns;
  return {padding.left() + column * (tileWidth + crossSpacing),
          padding.top() + row * (tileHeight + mainSpacing), tileWidth, tileHeight};
}

double GridLayout::contentHeight(int count) const {
  const int rows = (count + columns - 1) / columns;
  const double tiles = rows > 0 ? rows * tileHeight + (rows - 1) * mainSpacing : 0;
  return padding.top() + tiles + padding.bottom();
}

std::pair<int, int> GridLayout::indexRange(double top, double bottom, int count) const {
  const double pitch = tileHeight + mainSpacing;
  if (count <= 0 || pitch <= 0 || bottom <= top) return {0, 0};
  // A row owns the spacing below it. With pitch 100, no padding and 3 columns, 150 to 320 meets
  // rows 1 to 3: indexes 3 up to 12, capped at count.
  const int firstRow = std::max(0, int(std::floor((top - padding.top()) / pitch)));
  const int lastRow = int(std::floor((bottom - padding.top()) / pitch));
  if (lastRow < firstRow) return {0, 0};
  const int begin = std::min(count, firstRow * columns);
  const int end = std::min(count, (lastRow + 1) * columns);
  return {begin, end};
}

// With tile 1 carried and the gap at 3, slots 0 to 4 show 0, 2, 3, 1, 4; with 3 carried and the
// gap at 1, they show 0, 3, 1, 2, 4.
int tileInSlot(int d, int g, int s) {
  if (s == g) return d;
  if (d < g && d <= s && s < g) return s + 1;
  if (g < d && g < s && s <= d) return s - 1;
  return s;
}

std::optional<int> shiftNeighbour(int d, int g, int index) {
  if (g == d || index < std::min(d, g) || index > std::max(d, g)) return std::nullopt;
  return d < g ? index - 1 : index + 1;
}

double dropDistance(QPointF local, QSizeF size) {
  // The size must not be empty, since its halves are divisors. The centre gives 0, the middle of
  // an edge 1.
  const double hw = size.width() / 2, hh = size.height() / 2;
  const double nx = (local.x() - hw) / hw, ny = (local.y() - hh) / hh;
  return std::sqrt(nx * nx + ny * ny);
}

bool strictlyInside(QPointF p, QSizeF size) {
  return 0 < p.x() && p.x() < size.width() && 0 < p.y() && p.y() < size.height();
}

std::optional<double> autoScrollTarget(double proxyTop, double proxyBottom, double viewTop, double viewHeight,
                                       double pixels, double minExtent, double maxExtent) {
  double target = pixels;
  if (proxyBottom > viewTop + viewHeight && pixels < maxExtent) {
    // An overhang of 40 scrolls by 5, one of 3 by 3.
    const double step = std::min(proxyBottom - (viewTop + viewHeight), kAutoScrollStep);
    target = std::min(maxExtent, pixels + step);
  } else if (proxyTop < viewTop && pixels > minExtent) {
    const double step = std::min(viewTop - proxyTop, kAutoScrollStep);
    target = std::max(minExtent, pixels - step);
  }
  if (std::abs(target - pixels) < 1) return std::nullopt;
  return target;
}

}  // namespace reorderable_grid
