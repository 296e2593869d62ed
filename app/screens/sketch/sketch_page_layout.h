#pragma once
// Where the pages of a sketchpad stand in its page view, scrolled downwards:
// rows of one page (or two side by side in spread mode), a row's extent from
// the tallest page in it, the scroll extents, the zoom that fits the pages to
// a wide window, and the rows near enough to the visible part to be built.
// Pure functions of the screen's state; nothing is cached.
#include <QtCore/QList>
#include <QtCore/QRectF>
#include <QtCore/QSizeF>
#include <utility>

namespace sketch_layout {

inline constexpr double kMinBaseWidth = 120;
inline constexpr double kGap = 8;          // between rows and the two pages of a spread, times the zoom
inline constexpr double kFooterSlot = 88;  // after the last row, plus the bottom inset
inline constexpr double kDefaultAspect = 1.4143576826196473;
inline constexpr double kCacheExtent = 1200;  // rows this far beyond the visible part are built
inline constexpr double kMinZoom = 0.25;
inline constexpr double kMaxZoom = 4;
inline constexpr double kZoomStep = 1.1;

struct Layout {
  QSizeF view;  // the page view's size
  double zoom = 1;
  double topInset = 0;  // the header over the view's top edge
  double bottomInset = 0;
  bool spread = false;
  QList<double> aspects;  // height over width, per page

  double aspect(int page) const;
  double tallestAspect() const;
  int rowCount() const;
  double baseWidth() const;
  double pageWidth() const;    // of a whole row in single mode
  double pageWidthAt() const;  // of every page of the mode
  double rowHeight(int row) const;
  // The scroll offset of the start of the row (the top inset not counted).
  double rowOffset(int row) const;
  double footerSlot() const;
  double vMaxExtent() const;
  double hMaxExtent() const;
  // The pages of a row: the first and, in spread mode, the second (-1 when none).
  std::pair<int, int> pagesOf(int row) const;
  int rowOf(int page) const;
  // A page's box in the view's coordinates at scroll positions (u, v).
  QRectF pageRect(int page, double u, double v) const;
  // The rows that are visible or within the cache extent of the visible part at
  // vertical position v: [first, last], empty when first > last.
  std::pair<int, int> rowsNear(double v) const;
  // The first page of the first row whose leading 60 % is not yet scrolled past.
  int currentPage(double v) const;
  // The first page of the row whose start is nearest to v.
  int mostVisiblePage(double v) const;
  // 1 for a window taller than wide; otherwise the zoom at which the tallest
  // page fits between the insets, at most 1.
  double fitZoom() const;
};

// The zoom of a two-finger pinch that began at baseZoom and has spread the fingers by ratio: the fit zoom
// holds it within a detent of kFitDetent each side (in the logarithm of the zoom), so that a pinch
// rests on the fit on its way through.
double pinchZoom(double baseZoom, double fitZoom, double ratio, double detent);

// Scroll positions that keep the content point under the focal point there
// when the zoom changes from layout.zoom to zoom; (u, v) are the positions before.
std::pair<double, double> zoomAbout(const Layout& layout, double zoom, QPointF focal, double u, double v);

}  // namespace sketch_layout
