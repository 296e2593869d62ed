/*
 * Checks the arithmetic that places a sketchpad's pages, with plain numbers and no widgets. A
 * Layout is filled with a view size, page aspects, zoom and bar insets, and its page rectangles,
 * scroll ranges, current page and rows to build are derived from those fields. zoomAbout,
 * pinchZoom and panAxis work on the same offsets and zoom and return new values for the caller to
 * apply. The first tests scroll downwards; the later ones mostly set horizontal, where each item
 * is as wide as the zoomed view.
 */
#include "screens/sketch/canvas/sketch_page_layout.h"

#include <gtest/gtest.h>

using sketch_layout::Layout;

namespace {

constexpr double kA4 = 1123.0 / 794.0;

Layout pages(int count, double aspect = kA4, QSizeF view = {1000, 800}) {
  Layout l;
  l.view = view;
  // Parentheses matter: braces would make a list of the two numbers instead of count copies of
  // aspect.
  l.aspects = QList<double>(count, aspect);
  return l;
}

}  // namespace

TEST(SketchPageLayout, RowsStackDownwardsWithAGapThatGrowsWithTheZoom) {
  Layout l = pages(3, 1.0);
  l.zoom = 2;
  EXPECT_EQ(l.pageWidth(), 2000);
  // The gap is 8 at zoom 1 and scales with the zoom, so here it is 16.
  EXPECT_EQ(l.rowHeight(0), 2000 + 16);
  EXPECT_EQ(l.rowOffset(2), 2 * 2016);
  EXPECT_EQ(l.hMaxExtent(), 1000) << "a page twice as wide as the view pans by one view";
  // The view is 800 high; the footer slot holds 88 plus the bottom inset.
  l.topInset = 44;
  l.bottomInset = 44;
  EXPECT_EQ(l.vMaxExtent(), 44 + 3 * 2016 + 88 + 44 - 800);
}

TEST(SketchPageLayout, WithoutPagesOnlyTheFooterScrolls) {
  Layout l = pages(0, kA4, {400, 100});
  l.topInset = 44;
  l.bottomInset = 44;
  EXPECT_EQ(l.rowCount(), 0);
  EXPECT_EQ(l.vMaxExtent(), 44 + 44 + 88 - 100);
}

TEST(SketchPageLayout, ASpreadOfFivePagesHasThreeRowsAndTheTallerPageSetsARowsHeight) {
  Layout l = pages(5);
  l.spread = true;
  l.aspects[1] = 0.7;  // a landscape page beside a portrait one
  EXPECT_EQ(l.rowCount(), 3);
  // Two pages share the width less one gap: 496 each. Row 0 takes the height of page 0, as page 1
  // is only 0.7 * 496 = 347 high.
  const double w = (1000 - 8) / 2.0;
  EXPECT_EQ(l.pageWidthAt(), w);
  EXPECT_NEAR(l.rowHeight(0), w * kA4 + 8, 1e-9);
  EXPECT_EQ(l.pagesOf(2), std::make_pair(4, -1));
  // The last page stands alone, centred.
  EXPECT_NEAR(l.pageRect(4, 0, 0).center().x(), 500, 1e-9);
  EXPECT_EQ(l.pageRect(1, 0, 0).left(), w + 8);
}

TEST(SketchPageLayout, ANarrowViewLaysPagesOutAt120AndPansSideways) {
  Layout l = pages(1, kA4, {100, 800});
  EXPECT_EQ(l.pageWidth(), 120);
  EXPECT_EQ(l.hMaxExtent(), 20);
}

TEST(SketchPageLayout, OnlyRowsWithinTheCacheExtentOfTheViewAreBuilt) {
  Layout l = pages(200, 1.0);  // rows 1008 high at zoom 1
  EXPECT_EQ(l.rowsNear(0), std::make_pair(0, 1));
  const auto [first, last] = l.rowsNear(100 * 1008);
  EXPECT_EQ(first, 98);  // 1200 above reaches into row 98
  EXPECT_EQ(last, 101);  // 800 + 1200 below reaches into row 101; row 102 starts beyond
  EXPECT_EQ(last - first + 1, 4) << "bounded by the cache extent, not the page count";
}

TEST(SketchPageLayout, CurrentAndMostVisiblePage) {
  Layout l = pages(3, (1000.0 - 8) / 1000.0);  // rows exactly 1000 high
  // currentPage turns at 600 of a row of 1000 and mostVisiblePage at 500; a position far past the
  // end gives the last page.
  EXPECT_EQ(l.currentPage(599), 0);
  EXPECT_EQ(l.currentPage(600), 1);
  EXPECT_EQ(l.mostVisiblePage(499), 0);
  EXPECT_EQ(l.mostVisiblePage(501), 1);
  EXPECT_EQ(l.currentPage(1e9), 2);
}

TEST(SketchPageLayout, FitZoom) {
  Layout portrait = pages(1, kA4, {700, 1000});
  EXPECT_EQ(portrait.fitZoom(), 1);
  Layout wide = pages(1, kA4, {1280, 720});
  wide.topInset = 44;
  wide.bottomInset = 44;
  // The height left for a page is 720 - 2 * 44 - 8 = 624, and at zoom 1 the page is about 1810
  // high, so the fit is about 0.34. The portrait view above is 1000 high and its page only 990, so
  // it needs no shrinking.
  EXPECT_NEAR(wide.fitZoom(), 624 / (1280 * kA4), 1e-9);
  wide.view = {1280, 196};  // 100 high between the bars
  EXPECT_EQ(wide.fitZoom(), sketch_layout::kMinZoom);
}

TEST(SketchPageLayout, ZoomingKeepsThePointUnderTheFocusInPlace) {
  Layout l = pages(4);
  l.topInset = 44;
  const QPointF focal(300, 400);
  const double u = 0, v = 500;
  const auto [nu, nv] = sketch_layout::zoomAbout(l, 3, focal, u, v);
  // The content point under the focus, before and after.
  const double beforeX = (u + focal.x()) / l.pageWidth();
  const double beforeY = (v + focal.y() - l.topInset) / l.pageWidth();
  Layout z = l;
  z.zoom = 3;
  EXPECT_NEAR((nu + focal.x()) / z.pageWidth(), beforeX, 1e-9);
  EXPECT_NEAR((nv + focal.y() - l.topInset) / z.pageWidth(), beforeY, 1e-9);
}

namespace {

TEST(SketchPageLayout, APinchRestsOnTheFitZoomWithinItsDetentAndFollowsTheFingersBeyond) {
  const double d = 0.07;
  struct Case {
    const char* why;
    double base, ratio, expected;
  };
  // The detent works on the logarithm of the zoom over the fit. A base at 0.2 counts as 0.2 + 0.07
  // = 0.27 of finger travel: pinching by -0.25 leaves 0.02, inside 0.07, and gives the fit;
  // pinching by -0.5 leaves -0.23, and taking off the detent gives exp(-0.16).
  const Case cases[] = {
      {"from the fit, a little spread stays on it", 1, std::exp(0.05), 1},
      {"from the fit, past the detent", 1, std::exp(0.5), std::exp(0.43)},
      {"from the fit, pinched in past the detent", 1, std::exp(-0.5), std::exp(-0.43)},
      {"zoomed in, the fingers' ratio after the detent", 2, 1.5,
       std::exp(std::log(2) + d + std::log(1.5) - d)},
      {"zoomed in and pinched back into the detent", std::exp(0.2), std::exp(-0.25), 1},
      {"zoomed in and pinched through the fit", std::exp(0.2), std::exp(-0.5), std::exp(0.2 + d - 0.5 + d)},
      {"no spread keeps the zoom", 2, 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_NEAR(sketch_layout::pinchZoom(c.base, 1, c.ratio, d), c.expected, 1e-9);
  }
  // 1.5 is already twice the fit of 0.75, so the detent cancels out and the ratio of 2 applies in
  // full.
  EXPECT_NEAR(sketch_layout::pinchZoom(1.5, 0.75, 2, d), 3, 1e-9) << "about another fit zoom";
}

}  // namespace

namespace {

// Pages scrolled sideways in a 1000 × 800 view with bars of 44 over and under it.
Layout sideways(int count, double zoom = 1, double aspect = kA4) {
  Layout l = pages(count, aspect);
  l.horizontal = true;
  l.zoom = zoom;
  l.topInset = 44;
  l.bottomInset = 44;
  return l;
}

TEST(SketchPageLayout, SidewaysEachPageFillsAnItemOneViewWideAndFitsBetweenTheBars) {
  const double fitsHeight = (800 - 8 - 44 - 44) / kA4;  // a portrait page is held by the height
  struct Case {
    const char* why;
    Layout l;
    int page;
    double width;
  };
  Layout wide = sideways(2, 1, 0.5);  // landscape pages are held by the width, less the gap
  Layout spread = sideways(3, 1, 0.5);
  // Two pages and two gaps of 8 fill the item, which leaves 492 for each page.
  spread.spread = true;
  Layout missing = sideways(1);
  const Case cases[] = {
      {"portrait", sideways(3), 1, fitsHeight},
      {"zoomed twice", sideways(3, 2), 0, 2 * fitsHeight},
      {"landscape", wide, 0, 1000 - 8},
      {"one of a spread", spread, 1, (1000 - 16) / 2.0},
      {"past the settings: the A4 aspect", missing, 4, fitsHeight},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_NEAR(c.l.hPageWidth(c.page), c.width, 1e-9);
    EXPECT_EQ(c.l.pageWidthOf(c.page), c.l.hPageWidth(c.page));
  }
  Layout l = sideways(3, 2);
  EXPECT_EQ(l.rowCount(), 3);
  EXPECT_EQ(l.hItemWidth(), 2000);
  EXPECT_EQ(l.rowOffset(2), 4000);
  EXPECT_EQ(l.hMaxExtent(), 3 * 2000 - 1000) << "the footer lies past the end";
  EXPECT_NEAR(l.hMaxHeight(), 2 * (800 - 96), 1e-9);
  EXPECT_NEAR(l.vMaxExtent(), 2 * (800 - 96) - 800, 1e-9);
  EXPECT_EQ(l.footerSlot(), 88) << "without the bottom inset";
  EXPECT_EQ(l.fitZoom(), 1);
  EXPECT_EQ(l.minZoom(), 1);
  // Centred both ways in its item.
  const QRectF r = l.pageRect(1, 2000, 0);
  EXPECT_NEAR(r.center().x(), 1000, 1e-9);
  EXPECT_NEAR(r.center().y(), l.hMaxHeight() / 2, 1e-9);
  // A spread stands as one row in the middle of its item, the second page 8 × zoom after the first.
  const QRectF a = spread.pageRect(0, 0, 0), b = spread.pageRect(1, 0, 0);
  EXPECT_NEAR(b.left() - a.right(), 8, 1e-9);
  EXPECT_NEAR((a.left() + b.right()) / 2, 500, 1e-9);
  EXPECT_NEAR(spread.pageRect(2, 1000, 0).center().x(), 500, 1e-9) << "the last page alone, centred";
}

TEST(SketchPageLayout, SidewaysTheCurrentPageAndTheBuiltOnesFollowTheItems) {
  Layout l = sideways(200);
  EXPECT_EQ(l.currentPage(599), 0);
  EXPECT_EQ(l.currentPage(600), 1);
  EXPECT_EQ(l.mostVisiblePage(1499), 1);
  EXPECT_EQ(l.mostVisiblePage(1501), 2);
  const auto [first, last] = l.rowsNear(100 * 1000);
  EXPECT_EQ(first, 98);  // 1200 before reaches into item 98
  EXPECT_EQ(last, 102);  // 1000 + 1200 after reaches into item 102
}

TEST(SketchPageLayout, PanningAZoomedItemStopsAtItsEdgesAndASnappedOneOnlyAtTheEnds) {
  struct Case {
    const char* why;
    double zoom, x, expected;
  };
  // At zoom 2 an item is 2000 wide and the view 1000, so item 1 can be panned from 2000 to 3000
  // and item 2 from 4000 to 5000. 3400 is 400 past the first range and 600 short of the second, so
  // it goes back to 3000.
  const Case cases[] = {
      {"zoomed: inside item 1", 2, 2500, 2500},
      {"zoomed: past item 1's right end", 2, 3400, 3000},
      {"zoomed: before item 1's start, still nearer it", 2, 1600, 2000},
      {"zoomed: the start", 2, -50, 0},
      {"zoomed: the end of the last item", 2, 9000, 5000},
      {"snapped: only the range", 1.05, 1234, 1234},
      {"snapped: past the end", 1.05, 9000, 3 * 1050 - 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const Layout l = sideways(3, c.zoom);
    EXPECT_EQ(l.snapHorizontal(), c.zoom <= 1.05);
    EXPECT_NEAR(l.clampHTo(c.x, l.hMaxExtent()), c.expected, 1e-9);
  }
  Layout downwards = pages(3);
  downwards.zoom = 2;
  EXPECT_EQ(downwards.clampHTo(1500, downwards.hMaxExtent()), 1000) << "downwards only the range";
}

TEST(SketchPageLayout, ASidewaysViewSettlesOnTheNearestItemOrTheOneAFlingPointsTo) {
  const Layout l = sideways(4);
  struct Case {
    const char* why;
    double u, vx;
    int item;
  };
  // A negative speed leads to the next item. From 1200 a fling picks the item on its side, 2 or 1;
  // 240 is too slow to count, so 1800 goes to the nearest, 2. The result stays within 0 to 3.
  const Case cases[] = {
      {"at rest, nearer item 1", 1200, 0, 1},
      {"at rest, half way goes on", 1500, 0, 2},
      {"a fling towards the next", 1200, -300, 2},
      {"a fling towards the previous", 1200, 300, 1},
      {"a slow one settles on the nearest", 1800, -240, 2},
      {"no page before the first", 100, 300, 0},
      {"no page after the last", 3000, -300, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(l.snapItem(c.u, c.vx), c.item);
  }
}

TEST(SketchPageLayout, SidewaysOnlyAPullPastTheLastItemStretchesFar) {
  const Layout l = sideways(3);
  // The stretch is 0.3 of the pull, held at 44: -1000 would give -300. Past the last page a softer
  // curve applies, 120 * p / (120 + p) with p = 300, about 86, which stays below 120.
  EXPECT_NEAR(l.overPxH(-100, 0, false), -30, 1e-9);
  EXPECT_EQ(l.overPxH(-1000, 0, false), -44);
  EXPECT_NEAR(l.overPxH(1000, 0, true), 120 * 300 / 420.0, 1e-9);
  EXPECT_EQ(l.overPxH(1000, 0, false), 44) << "past a page that is not the last";
  EXPECT_NEAR(l.overPxH(0, 1000, false), 120 * 300 / 420.0, 1e-9) << "a pull held while its page is added";
  EXPECT_EQ(pages(3).overPxH(1000, 0, true), 44) << "downwards the sideways edges are stiff";
}

TEST(SketchPageLayout, APanStepFirstTakesUpTheStretchThenMovesThenStretches) {
  const std::function<double(double)> clamp = [](double x) { return std::clamp(x, 0.0, 1000.0); };
  struct Case {
    const char* why;
    double position, over, d;
    // Without free, an axis stretches only when max, its scroll range, is above 0.
    bool free;
    double max, atPosition, atOver;
  };
  // Back from a stretch of 50, a step of -80 spends 50 on the stretch and moves the position by
  // the other 30, to 970.
  const Case cases[] = {
      {"inside", 500, 0, 100, true, 1000, 600, 0},
      {"past the end", 950, 0, 100, true, 1000, 1000, 50},
      {"back, taking up the stretch first", 1000, 50, -80, true, 1000, 970, 0},
      {"before the start", 0, -20, -30, true, 1000, 0, -50},
      {"an axis that cannot scroll and is not free does not stretch", 0, 0, -30, false, 0, 0, 0},
      {"one that can scroll does", 0, 0, -30, false, 1000, 0, -30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const sketch_layout::AxisPan r = sketch_layout::panAxis(c.position, c.over, c.d, clamp, c.free, c.max);
    EXPECT_EQ(r.position, c.atPosition);
    EXPECT_EQ(r.over, c.atOver);
  }
}

TEST(SketchPageLayout, SidewaysZoomGrowsTheItemAboutTheFocusAndReturnsToItsStart) {
  Layout l = sideways(3);
  const auto [u2, v2] = sketch_layout::zoomAbout(l, 2, QPointF(500, 400), 1000, 0);
  // The content under the focus is at 1000 + 500 = 1500 and moves to 3000 at zoom 2, so the offset
  // is 3000 - 500.
  EXPECT_EQ(u2, (1000 + 500) * 2 - 500);
  Layout zoomed = sideways(3, 2);
  // At zoom 2 the view shows item 1 at 2600; back at 1 it starts at item 1.
  EXPECT_EQ(sketch_layout::zoomAbout(zoomed, 1, QPointF(500, 400), 2600, 0).first, 1000);
}

}  // namespace
