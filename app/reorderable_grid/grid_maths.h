// The reorderable grid's arithmetic, free of widgets: the cell layout, which
// tile a cell shows while a gap is open, how far a tile shifts, the drop-target
// ellipse and the auto-scroll step.
#pragma once

#include <QMarginsF>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <optional>
#include <utility>

namespace reorderable_grid {

// Tiles at most `maxCrossAxisExtent` wide, as many per row as fit.
struct GridDelegate {
  double maxCrossAxisExtent = 200;
  double mainAxisSpacing = 0;
  double crossAxisSpacing = 0;
  double childAspectRatio = 1;             // width / height
  std::optional<double> mainAxisExtent{};  // a fixed tile height instead of the ratio
};

struct GridLayout {
  int columns = 1;
  double tileWidth = 0;
  double tileHeight = 0;
  double mainSpacing = 0;
  double crossSpacing = 0;
  QMarginsF padding;

  QRectF cellRect(int index) const;
  // The content's full height for `count` tiles, padding included.
  double contentHeight(int count) const;
  // The first and one-past-last index of the rows that meet [top, bottom).
  std::pair<int, int> indexRange(double top, double bottom, int count) const;
};

GridLayout layoutFor(const GridDelegate& delegate, double width, QMarginsF padding);

// The tile shown in slot `slot` while the tile `drag` is carried and the gap is at `gap`.
int tileInSlot(int drag, int gap, int slot);

// The neighbour whose cell a shifted tile moves into, or none when `index` does not shift.
std::optional<int> shiftNeighbour(int drag, int gap, int index);

// Distance of `local` from the centre of a cell of `size`, in units of its half-size.
double dropDistance(QPointF local, QSizeF size);
inline constexpr double kDropLimit = 0.5;
inline constexpr double kKeepDropLimit = 0.62;
inline double dropLimit(bool alreadyTarget) { return alreadyTarget ? kKeepDropLimit : kDropLimit; }

// A probe hits a cell only strictly inside it.
bool strictlyInside(QPointF local, QSizeF size);

inline constexpr double kAutoScrollStep = 5;
inline constexpr qint64 kAutoScrollMs = 14;
// Where the grid scrolls to for a carried tile spanning [proxyTop, proxyBottom]
// in a viewport [viewTop, viewTop + viewHeight); none when it need not or the
// move would be under a pixel.
std::optional<double> autoScrollTarget(double proxyTop, double proxyBottom, double viewTop, double viewHeight,
                                       double pixels, double minExtent, double maxExtent);

}  // namespace reorderable_grid
