/*
 * Works out where pages stand from the view size, zoom, insets and page aspects, and turns scroll
 * positions back into rows and pages. Downwards, row heights differ and offsets are summed row by
 * row; sideways, items share one width and pages are centred in them. The free functions serve
 * gestures: panAxis splits a step between position and over-scroll, pinchZoom yields a zoom, and
 * zoomAbout yields unclamped positions for it from the layout as it was before the change.
 */
#include "screens/sketch/canvas/sketch_page_layout.h"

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

int Layout::rowCount() const {
  const int pages = int(aspects.size());
  return spread ? (pages + 1) / 2 : pages;
}

double Layout::baseWidth() const { return std::max(view.width(), kMinBaseWidth); }

double Layout::pageWidth() const { return baseWidth() * zoom; }

// Two pages and the gap fill the row exactly: a base of 808 at zoom 2 gives (1616 - 16) / 2 = 800
// a page.
double Layout::pageWidthAt() const { return spread ? (baseWidth() * zoom - kGap * zoom) / 2 : pageWidth(); }

double Layout::rowHeight(int row) const {
  const auto [first, second] = pagesOf(row);
  const double a = std::max(aspect(first), second >= 0 ? aspect(second) : 0);
  return pageWidthAt() * a + kGap * zoom;
}

double Layout::hItemWidth() const { return view.width() * std::max(zoom, 1.0); }

double Layout::hPageWidth(int page) const {
  const double room = spread ? (view.width() - kItemGap - kItemGap) / 2 : view.width() - kItemGap;
  const double a = page >= 0 && page < aspects.size() ? aspects[page] : kDefaultAspect;
  // The narrower of the two fits wins: in single mode a 608 by 758 view without insets and aspect
  // 1.5 offers 600 across but 750 / 1.5 = 500 by height, so the page is 500 wide at zoom 1.
  const double fit = a > 0 ? (view.height() - kItemGap - topInset - bottomInset) / a : room;
  return std::min(room, fit) * zoom;
}

double Layout::hMaxHeight() const {
  double tallest = 0;
  for (int i = 0; i < aspects.size(); ++i) tallest = std::max(tallest, hPageWidth(i) * aspects[i]);
  return tallest;
}

double Layout::pageWidthOf(int page) const { return horizontal ? hPageWidth(page) : pageWidthAt(); }

double Layout::rowExtent(int row) const { return horizontal ? hItemWidth() : rowHeight(row); }

double Layout::rowOffset(int row) const {
  if (horizontal) return row * hItemWidth();
  double sum = 0;
  for (int r = 0; r < row; ++r) sum += rowHeight(r);
  return sum;
}

double Layout::footerSlot() const { return horizontal ? kFooterSlot : kFooterSlot + bottomInset; }

double Layout::vMaxExtent() const {
  if (view.height() <= 0) return 0;
  if (horizontal) return std::max(0.0, hMaxHeight() - view.height());
  return std::max(0.0, topInset + rowOffset(rowCount()) + footerSlot() - view.height());
}

double Layout::hMaxExtent() const {
  if (view.width() <= 0) return 0;
  // Scrolled sideways the footer lies past the end, reached only by a pull.
  if (horizontal) return std::max(0.0, rowCount() * hItemWidth() - view.width());
  return std::max(0.0, baseWidth() * zoom - view.width());
}

bool Layout::snapHorizontal() const { return horizontal && zoom <= kSnapZoom; }

int Layout::itemAt(double u) const {
  const double e = hItemWidth();
  if (e <= 0 || view.width() <= 0 || rowCount() == 0) return 0;
  return std::clamp(int(std::floor((u + view.width() / 2) / e)), 0, rowCount() - 1);
}

double Layout::clampHTo(double x, double max) const {
  const double clamped = std::clamp(x, 0.0, std::max(max, 0.0));
  // While the view snaps to whole items, positions between them must stay open or a swipe could
  // not reach the next one.
  if (!horizontal || snapHorizontal() || rowCount() == 0) return clamped;
  const double e = hItemWidth();
  if (e <= 0 || view.width() <= 0) return clamped;
  const double lo = itemAt(clamped) * e;
  // With a 400 wide view and 800 wide items, item 0 allows 0 to 400, so x 500 comes back to 400.
  // The outer max keeps the bounds in order should max fall below the item's start.
  const double hi = std::max(lo, std::min(lo + e - view.width(), max));
  return std::clamp(clamped, lo, hi);
}

int Layout::snapItem(double u, double vx) const {
  const double e = hItemWidth();
  if (rowCount() == 0 || e <= 0) return 0;
  const double q = u / e;
  double target = std::round(q);
  // vx follows the finger, so a negative one leads on to the next item. floor + 1 and ceil - 1
  // move a full item even from rest: q 2 gives 3 or 1, while q 1.2 gives 2 or 1.
  if (vx < -kSnapFling)
    target = std::floor(q) + 1;
  else if (vx > kSnapFling)
    target = std::ceil(q) - 1;
  return int(std::clamp(target, 0.0, double(rowCount() - 1)));
}

double Layout::overPxH(double over, double held, bool atLastItem) const {
  const double v = horizontal ? over + held : over;
  if (horizontal && v > 0 && (held > 0 || atLastItem)) return rubber(v);
  return std::clamp(0.3 * v, -44.0, 44.0);
}

double rubber(double v) {
  // Starts at the same 0.3 slope as the stiff edges and flattens: 100 gives 120 * 30 / 150 = 24,
  // and 400 gives 60.
  const double a = 0.3 * std::abs(v);
  return std::copysign(120 * a / (a + 120), v);
}

bool alongAxis(QPointF offset, bool vertical) {
  const double main = std::abs(vertical ? offset.y() : offset.x());
  const double cross = std::abs(vertical ? offset.x() : offset.y());
  return main > 18 && main > 2 * cross;
}

AxisPan panAxis(double position, double over, double d, const std::function<double(double)>& clamp, bool free,
                double maxOffset) {
  // With over 10 and d -25, the first 10 bring over back to 0 and the other 15 move the position.
  if (over > 0 && d < 0) {
    const double c = std::max(d, -over);
    over += c;
    d -= c;
  } else if (over < 0 && d > 0) {
    const double c = std::min(d, -over);
    over += c;
    d -= c;
  }
  if (d == 0) return {position, over};
  const double target = position + d;
  const double allowed = clamp(target);
  // The sign carries over: negative past the start, positive past the end. On an axis that neither
  // is free nor can scroll, the excess is dropped.
  const double excess = target - allowed;
  if (excess == 0) return {allowed, over};
  if (free || maxOffset > 0) return {allowed, over + excess};
  return {allowed, over};
}

std::pair<int, int> Layout::pagesOf(int row) const {
  if (!spread) return {row, -1};
  const int second = 2 * row + 1;
  return {2 * row, second < aspects.size() ? second : -1};
}

int Layout::rowOf(int page) const { return spread ? page / 2 : page; }

QRectF Layout::pageRect(int page, double u, double v) const {
  const int row = rowOf(page);
  if (horizontal) {
    // Centred both ways in its item, which is as high as the view or the tallest page.
    const double e = hItemWidth();
    const double boxHeight = std::max(view.height(), hMaxHeight());
    const double left = row * e - u;
    const double top = -v;
    const auto [first, second] = pagesOf(row);
    const auto heightOf = [this](int i) {
      const double a = i >= 0 && i < aspects.size() && aspects[i] > 0 ? aspects[i] : kDefaultAspect;
      return hPageWidth(i) * a;
    };
    const double firstWidth = hPageWidth(first);
    const double rowWidth = second < 0 ? firstWidth : firstWidth + kGap * zoom + hPageWidth(second);
    const double x0 = left + (e - rowWidth) / 2;
    const double x = page == second ? x0 + firstWidth + kGap * zoom : x0;
    const double h = heightOf(page);
    return {x, top + (boxHeight - h) / 2, hPageWidth(page), h};
  }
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

std::pair<int, int> Layout::rowsNear(double p) const {
  const double from = p - kCacheExtent;
  const double to = p + (horizontal ? view.width() : view.height()) + kCacheExtent;
  int first = rowCount(), last = -1;
  double y = horizontal ? 0 : topInset;
  for (int r = 0; r < rowCount() && y <= to; ++r) {
    const double h = rowExtent(r);
    if (y + h >= from) {
      first = std::min(first, r);
      last = r;
    }
    y += h;
  }
  return {first, last};
}

int Layout::currentPage(double v) const {
  if (aspects.isEmpty()) return 0;
  double s = 0;
  for (int r = 0; r < rowCount(); ++r) {
    const double extent = rowExtent(r);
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
      if (d < best) {
        best = d;
        kept = r;
      } else if (s > v) {
        // Row starts do not decrease, so past v the distances can no longer shrink. An equal
        // distance keeps the earlier row: v 1500 between starts 1000 and 2000 gives the row at
        // 1000.
        break;
      }
    }
    s += rowExtent(r);
  }
  return std::clamp(pagesOf(kept).first, 0, std::max(int(aspects.size()) - 1, 0));
}

double Layout::fitZoom() const {
  const double w = view.width(), h = view.height();
  if (horizontal || w <= h) return 1;
  const double column = spread ? (baseWidth() - kGap) / 2 : baseWidth();
  const double free = h - topInset - bottomInset - kGap;
  if (free <= 0) return 1;
  const double tall = column * tallestAspect();
  if (tall <= 0) return 1;
  // In single mode a 1200 by 800 view without insets and aspect 1.5 has 792 free for 1800, so the
  // zoom is 0.44. The gap came off unscaled, which leaves a little spare below zoom 1.
  return std::clamp(free / tall, kMinZoom, 1.0);
}

double pinchZoom(double baseZoom, double fitZoom, double ratio, double detent) {
  if (fitZoom <= 0 || baseZoom <= 0 || ratio <= 0) return baseZoom;
  double a = std::log(baseZoom / fitZoom);
  // Beyond the detent on the side the pinch began, or on the fit itself.
  a = std::abs(a) >= 1e-6 ? a + std::copysign(detent, a) : 0;
  a += std::log(ratio);
  if (std::abs(a) <= detent) return fitZoom;
  // With fit and base 1 and a detent of 0.1, ratio 1.05 has logarithm 0.049 and stays at 1, while
  // 1.2 has 0.182 and gives exp(0.082), about 1.09. Taking the detent off again lets a pinch begun
  // away from the fit start without a jump.
  return fitZoom * std::exp(a - std::copysign(detent, a));
}

std::pair<double, double> zoomAbout(const Layout& layout, double zoom, QPointF focal, double u, double v) {
  const double r = zoom / layout.zoom;
  if (layout.horizontal) {
    const double z = layout.zoom, w = layout.view.width(), h = layout.view.height();
    double nu = u;
    if (zoom > 1) {
      // Items do not get narrower below zoom 1, hence the max. From zoom 1 to 2 in a 400 wide
      // view, u 400 and focus 100 give 900: the focus stays a quarter of the way into item 1.
      nu = (u + focal.x()) * zoom / std::max(z, 1.0) - focal.x();  // the item grows about the focus
    } else if (z > 1) {
      nu = layout.itemAt(u) * w;  // back to the start of the item shown
    }
    const double tallest = layout.hMaxHeight();
    // The margins above a centred page change with the zoom, so the old one comes off before
    // scaling and the new one is added after.
    const double e0 = std::max(0.0, (h - tallest) / 2);
    const double e1 = std::max(0.0, (h - tallest * r) / 2);
    return {nu, e1 + (v + focal.y() - e0) * r - focal.y()};
  }
  const double before = layout.baseWidth() * layout.zoom;
  const double e0 = std::max(0.0, (layout.view.width() - before) / 2);
  const double e1 = std::max(0.0, (layout.view.width() - before * r) / 2);
  const double nu = e1 + (u + focal.x() - e0) * r - focal.x();
  // The header does not scale, so its inset is taken out first: inset 50, v 0, focus 150 and r 2
  // give 100 * 2 + 50 - 150 = 100.
  const double nv = (v + focal.y() - layout.topInset) * r + layout.topInset - focal.y();
  return {nu, nv};
}

}  // namespace sketch_layout
