#pragma once
// Where the pages of a sketchpad stand in its page view: rows of one page (or
// two side by side in spread mode) scrolled downwards, or items one view wide
// scrolled sideways, each page fitted to the view's height; a row's extent,
// the scroll extents, how far sideways panning may go inside a zoomed item,
// the zoom that fits the pages to a wide window, and the rows near enough to
// the visible part to be built. Pure functions of the screen's state; nothing
// is cached.
#include <QtCore/QList>
#include <QtCore/QRectF>
#include <QtCore/QSizeF>
#include <functional>
#include <utility>

namespace sketch_layout {

inline constexpr double kMinBaseWidth = 120;
inline constexpr double kGap = 8;  // between rows and the two pages of a spread, times the zoom
inline constexpr double kFooterSlot =
    88;                                // after the last row, plus the bottom inset when scrolled downwards
inline constexpr double kItemGap = 8;  // around a page scrolled sideways, not scaled
inline constexpr double kSnapZoom = 1.05;  // up to this zoom a sideways view rests on whole items
inline constexpr double kSnapFling = 250;  // px/s of a release that settles on the neighbouring item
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
  bool horizontal = false;  // pages follow one another sideways, one item per view width
  QList<double> aspects;    // height over width, per page

  double aspect(int page) const;
  double tallestAspect() const;
  int rowCount() const;
  double baseWidth() const;
  double pageWidth() const;    // of a whole row in single mode
  double pageWidthAt() const;  // of every page of the mode
  double rowHeight(int row) const;
  // Scrolled sideways: an item's width, a page's width fitted into its item, the tallest page's height.
  double hItemWidth() const;
  double hPageWidth(int page) const;
  double hMaxHeight() const;
  // The width of a page in either direction.
  double pageWidthOf(int page) const;
  // A row's extent along the scroll direction.
  double rowExtent(int row) const;
  // The scroll offset of the start of the row along the scroll direction (the top inset not counted).
  double rowOffset(int row) const;
  double footerSlot() const;
  double vMaxExtent() const;
  double hMaxExtent() const;
  // Scrolled sideways at a zoom of at most 1.05: the position rests on whole items.
  bool snapHorizontal() const;
  // The item that holds the view's middle at horizontal position u, clamped to the rows.
  int itemAt(double u) const;
  // The horizontal position allowed for x: within 0..max, and inside the current item while a
  // sideways view is zoomed in, so that panning never crosses into the next page.
  double clampHTo(double x, double max) const;
  // The item a sideways view at u settles on: the nearest, or after a fling faster than 250 px/s (vx in
  // finger direction) the next (vx < 0) or the previous one.
  int snapItem(double u, double vx) const;
  // The pages of a row: the first and, in spread mode, the second (-1 when none).
  std::pair<int, int> pagesOf(int row) const;
  int rowOf(int page) const;
  // A page's box in the view's coordinates at scroll positions (u, v).
  QRectF pageRect(int page, double u, double v) const;
  // The position along the scroll direction of positions (u, v).
  double along(double u, double v) const { return horizontal ? u : v; }
  // The rows that are visible or within the cache extent of the visible part at
  // position p along the scroll direction: [first, last], empty when first > last.
  std::pair<int, int> rowsNear(double p) const;
  // The first page of the first row whose leading 60 % is not yet scrolled past.
  int currentPage(double p) const;
  // The first page of the row whose start is nearest to p.
  int mostVisiblePage(double p) const;
  // 1 scrolled sideways and for a window taller than wide; otherwise the zoom at which the tallest
  // page fits between the insets, at most 1.
  double fitZoom() const;
  double minZoom() const { return horizontal ? 1 : kMinZoom; }
  // The sideways displacement shown for an over-scroll past the start or the end (held: a pull carried
  // while its page is added): only a pull past the last item stretches towards 120 px; every other edge
  // gives way by at most 44 px.
  double overPxH(double over, double held, bool atLastItem) const;
};

// The rubber band of a pull past an end: approaches 120 px.
double rubber(double v);

// One axis of a pan step of d (positive towards the end) at position, with over-scroll s: a movement back
// first takes up the over-scroll, then the position moves within what clamp allows, and what is left
// over stretches when the axis is free or can scroll at all.
struct AxisPan {
  double position;
  double over;
};
AxisPan panAxis(double position, double over, double d, const std::function<double(double)>& clamp, bool free,
                double maxOffset);

// Whether a movement runs along one axis (vertical: y): its component there is more than 18 px and more
// than twice the other.
bool alongAxis(QPointF offset, bool vertical);

// The zoom of a two-finger pinch that began at baseZoom and has spread the fingers by ratio: the fit zoom
// holds it within a detent of kFitDetent each side (in the logarithm of the zoom), so that a pinch
// rests on the fit on its way through.
double pinchZoom(double baseZoom, double fitZoom, double ratio, double detent);

// Scroll positions that keep the content point under the focal point there
// when the zoom changes from layout.zoom to zoom; (u, v) are the positions before.
std::pair<double, double> zoomAbout(const Layout& layout, double zoom, QPointF focal, double u, double v);

}  // namespace sketch_layout
