/*
 * Works out positions in the page view from the fields of one Layout: page aspects give row
 * heights, and offsets, scroll extents, page boxes and the current page follow by summing those
 * heights from the top. Scroll positions count from the start of the first row, so the top inset
 * comes in only when they are turned into view coordinates. The free functions at the end give the
 * zoom of a pinch and the scroll positions that go with a new zoom.
 */
#include "screens/sketch/sketch_page_layout.h"

#include <algorithm>
#include <cmath>

namespace sketch_layout {

double Layout::aspect(int page) const {
  if (page < 0 || page >= aspects.size()) return 0;
  return aspects[page];
}

double Layout::tallestAspect() const {
  double tallest = 0;
  for (double a : aspects) tallest = std::max(tallest, a);
  return tallest > 0 ? tallest : kDefaultAspect;
}

// Rounds up in spread mode: 5 pages make 3 rows, and pagesOf(2) is then {4, -1}.
int Layout::rowCount() const {
  const int pages = int(aspects.size());
  return spread ? (pages + 1) / 2 : pages;
}

double Layout::baseWidth() const { return std::max(view.width(), kMinBaseWidth); }

double Layout::pageWidth() const { return baseWidth() * zoom; }

// The gap scales too: at a base width of 800 a spread page is 396 wide at zoom 1 and 792 at zoom
// 2.
double Layout::pageWidthAt() const { return spread ? (baseWidth() * zoom - kGap * zoom) / 2 : pageWidth(); }

double Layout::rowHeight(int row) const {
  const auto [first, second] = pagesOf(row);
  const double a = std::max(aspect(first), second >= 0 ? aspect(second) : 0);
  return pageWidthAt() * a + kGap * zoom;
}

// Also takes row == rowCount(), which gives the height of all rows together; vMaxExtent relies on
// this.
double Layout::rowOffset(int row) const {
  double sum = 0;
  for (int r = 0; r < row; ++r) sum += rowHeight(r);
  return sum;
}

double Layout::footerSlot() const { return kFooterSlot + bottomInset; }

double Layout::vMaxExtent() const {
  if (view.height() <= 0) return 0;
  return std::max(0.0, topInset + rowOffset(rowCount()) + footerSlot() - view.height());
}

double Layout::hMaxExtent() const {
  if (view.width() <= 0) return 0;
  return std::max(0.0, baseWidth() * zoom - view.width());
}

std::pair<int, int> Layout::pagesOf(int row) const {
  if (!spread) return {row, -1};
  const int second = 2 * row + 1;
  return {2 * row, second < aspects.size() ? second : -1};
}

int Layout::rowOf(int page) const { return spread ? page / 2 : page; }

QRectF Layout::pageRect(int page, double u, double v) const {
  const int row = rowOf(page);
  const double rowWidth = baseWidth() * zoom;
  const double left = std::max(0.0, (view.width() - rowWidth) / 2) - u;
  const double top = topInset + rowOffset(row) - v;
  const double w = pageWidthAt();
  double a = aspect(page);
  if (a <= 0) a = kDefaultAspect;
  if (!spread) return {left, top, w, w * a};
  const auto [first, second] = pagesOf(row);
  // A row of one page stands centred; two stand side by side.
  if (second < 0) return {left + (rowWidth - w) / 2, top, w, w * a};
  const double x = page == first ? left : left + w + kGap * zoom;
  return {x, top, w, w * a};
}

std::pair<int, int> Layout::rowsNear(double v) const {
  const double from = v - kCacheExtent;
  const double to = v + view.height() + kCacheExtent;
  int first = rowCount(), last = -1;
  double y = topInset;
  for (int r = 0; r < rowCount() && y <= to; ++r) {
    const double h = rowHeight(r);
    if (y + h >= from) {
      first = std::min(first, r);
      last = r;
    }
    y += h;
  }
  return {first, last};
}

// With rows of 1000, v = 500 is still in row 0 and v = 700 in row 1. Past 60 % of the last row the
// loop runs out and the last page is returned.
int Layout::currentPage(double v) const {
  if (aspects.isEmpty()) return 0;
  double s = 0;
  for (int r = 0; r < rowCount(); ++r) {
    const double extent = rowHeight(r);
    if (v < s + 0.6 * extent) return pagesOf(r).first;
    s += extent;
  }
  return int(aspects.size()) - 1;
}

int Layout::mostVisiblePage(double v) const {
  if (rowCount() == 0) return 0;
  int kept = 0;
  double best = std::abs(v);
  double s = 0;
  for (int r = 0; r < rowCount(); ++r) {
    const double d = std::abs(s - v);
    if (r > 0) {
      // A tie keeps the earlier row. Offsets do not shrink, so once a row starts past v without
      // being nearer, no later one can be.
      if (d < best) {
        best = d;
        kept = r;
      } else if (s > v) {
        break;
      }
    }
    s += rowHeight(r);
  }
  return std::clamp(pagesOf(kept).first, 0, std::max(int(aspects.size()) - 1, 0));
}

double Layout::fitZoom() const {
  const double w = view.width(), h = view.height();
  if (w <= h) return 1;
  const double column = spread ? (baseWidth() - kGap) / 2 : baseWidth();
  // A 1200 by 800 view without insets, in single mode with an aspect of 1.4, gives 792 / 1680,
  // about 0.47.
  const double free = h - topInset - bottomInset - kGap;
  if (free <= 0) return 1;
  const double tall = column * tallestAspect();
  if (tall <= 0) return 1;
  return std::clamp(free / tall, kMinZoom, 1.0);
}

double pinchZoom(double baseZoom, double fitZoom, double ratio, double detent) {
  if (fitZoom <= 0 || baseZoom <= 0 || ratio <= 0) return baseZoom;
  double a = std::log(baseZoom / fitZoom);
  // Beyond the detent on the side the pinch began, or on the fit itself.
  a = std::abs(a) >= 1e-6 ? a + std::copysign(detent, a) : 0;
  a += std::log(ratio);
  if (std::abs(a) <= detent) return fitZoom;
  return fitZoom * std::exp(a - std::copysign(detent, a));
}

std::pair<double, double> zoomAbout(const Layout& layout, double zoom, QPointF focal, double u, double v) {
  const double r = zoom / layout.zoom;
  const double before = layout.baseWidth() * layout.zoom;
  // The side margins of a row narrower than the view, before and after. They do not scale with the
  // content, and neither does the top inset, so both are taken out before multiplying. The results
  // are not clamped.
  const double e0 = std::max(0.0, (layout.view.width() - before) / 2);
  const double e1 = std::max(0.0, (layout.view.width() - before * r) / 2);
  const double nu = e1 + (u + focal.x() - e0) * r - focal.x();
  const double nv = (v + focal.y() - layout.topInset) * r + layout.topInset - focal.y();
  return {nu, nv};
}

}  // namespace sketch_layout
