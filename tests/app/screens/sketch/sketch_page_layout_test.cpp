#include "screens/sketch/sketch_page_layout.h"

#include <gtest/gtest.h>

using sketch_layout::Layout;

namespace {

constexpr double kA4 = 1123.0 / 794.0;

Layout pages(int count, double aspect = kA4, QSizeF view = {1000, 800}) {
  Layout l;
  l.view = view;
  l.aspects = QList<double>(count, aspect);
  return l;
}

}  // namespace

TEST(SketchPageLayout, RowsStackDownwardsWithAGapThatGrowsWithTheZoom) {
  Layout l = pages(3, 1.0);
  l.zoom = 2;
  EXPECT_EQ(l.pageWidth(), 2000);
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
  EXPECT_NEAR(sketch_layout::pinchZoom(1.5, 0.75, 2, d), 3, 1e-9) << "about another fit zoom";
}

}  // namespace
