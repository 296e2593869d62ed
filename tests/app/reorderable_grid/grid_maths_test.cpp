// The grid's arithmetic: which tile a cell shows while the gap is open, which
// tiles shift, the drop ellipse, the auto-scroll step and the cell layout.
#include <gtest/gtest.h>

#include "reorderable_grid/grid_maths.h"

namespace reorderable_grid {
namespace {

// Carrying forward, the slots from the old cell up to just before the gap show the tile one index
// higher: with drag 2 and gap 5, slot 3 shows tile 4. Carrying back mirrors this, so with drag 5
// and gap 2, slot 3 shows tile 2. The gap slot itself maps to the carried tile.
TEST(GridMathsTest, TheTileShownInEachSlotWhileTheGapIsOpen) {
  struct Case {
    int drag, gap, slot, tile;
    const char* why;
  } cases[] = {
      {2, 5, 5, 2, "the gap holds the carried tile"},
      {2, 5, 3, 4, "between: tiles moved one cell earlier"},
      {2, 5, 2, 3, "the carried tile's old cell"},
      {2, 5, 6, 6, "past the gap: unchanged"},
      {2, 5, 1, 1, "before the carried tile: unchanged"},
      {5, 2, 3, 2, "dragging back: tiles moved one cell later"},
      {5, 2, 5, 4, "dragging back: the old cell"},
      {5, 2, 2, 5, "dragging back: the gap"},
      {5, 2, 1, 1, "dragging back: before the gap"},
      {3, 3, 4, 4, "no gap moved yet"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(tileInSlot(c.drag, c.gap, c.slot), c.tile)
        << c.why << " (d " << c.drag << ", g " << c.gap << ")";
}

// The inverse view of tileInSlot: given a tile, it yields the cell that tile slides to. For drag 2
// and gap 5, tile 4 goes to cell 3, just as slot 3 shows tile 4. An empty result means the tile
// stays in its own cell.
TEST(GridMathsTest, TilesBetweenTheCarriedOneAndTheGapShiftTowardsItsOldPlace) {
  struct Case {
    int drag, gap, index;
    std::optional<int> neighbour;
  } cases[] = {
      {2, 5, 3, 2}, {2, 5, 5, 4}, {2, 5, 6, std::nullopt}, {2, 5, 1, std::nullopt},
      {5, 2, 2, 3}, {5, 2, 4, 5}, {5, 2, 6, std::nullopt}, {4, 4, 4, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(shiftNeighbour(c.drag, c.gap, c.index), c.neighbour)
        << "d " << c.drag << ", g " << c.gap << ", index " << c.index;
}

TEST(GridMathsTest, TheDropEllipseWidensOnceATileIsTheTarget) {
  const QSizeF cell(200, 100);
  EXPECT_DOUBLE_EQ(dropDistance({100, 50}, cell), 0);
  EXPECT_DOUBLE_EQ(dropDistance({200, 50}, cell), 1) << "the right edge";
  EXPECT_DOUBLE_EQ(dropDistance({100, 0}, cell), 1) << "the top edge";
  // The offset is measured in half-cells per axis: 55 px right of the centre over a half-width of
  // 100 gives 0.55. That value lies between the two limits, so the same position gives different
  // answers depending on whether a target is already held.
  const double r = dropDistance({100 + 0.55 * 100, 50}, cell);
  EXPECT_NEAR(r, 0.55, 1e-12);
  EXPECT_FALSE(r < dropLimit(false)) << "0.55 is not a target when arriving";
  EXPECT_TRUE(r < dropLimit(true)) << "but keeps an existing one";
}

// All four edges are excluded, so a probe on the line between two touching cells is in neither.
TEST(GridMathsTest, AProbeOnACellEdgeHitsNothing) {
  const QSizeF cell(100, 80);
  EXPECT_TRUE(strictlyInside({50, 40}, cell));
  for (QPointF p : {QPointF(0, 40), QPointF(100, 40), QPointF(50, 0), QPointF(50, 80)})
    EXPECT_FALSE(strictlyInside(p, cell)) << p.x() << ", " << p.y();
}

TEST(GridMathsTest, AutoScrollStepsAtMostFivePixelsTowardsTheOverhang) {
  // A viewport from y 100 to 700; the carried tile is 120 tall.
  struct Case {
    const char* name;
    double top;
    double pixels;
    // Empty means no step is due, either because the overhang is under a pixel or because the
    // clamped position equals the current one.
    std::optional<double> target;
  } cases[] = {
      {"inside: no scroll", 300, 400, std::nullopt},
      {"3 px past the bottom", 583, 400, 403},
      {"far past the bottom: capped", 650, 400, 405},
      {"past the bottom near the end", 650, 998, 1000},
      {"at the maximum extent: no forward step", 650, 1000, std::nullopt},
      {"under a pixel past the bottom", 580.6, 400, std::nullopt},
      {"past the top", 90, 400, 395},
      {"past the top at the start", 90, 0, std::nullopt},
  };
  // The viewport ends at 100 + 600 = 700. A top of 583 puts the tile's bottom at 703, so the
  // target is 400 + 3; at 650 the overhang is 70 and the step is cut to 5. From 998 that step
  // would reach 1003, and the range 0 to 1000 holds it at 1000.
  for (const auto& c : cases)
    EXPECT_EQ(autoScrollTarget(c.top, c.top + 120, 100, 600, c.pixels, 0, 1000), c.target) << c.name;
}

TEST(GridMathsTest, CellsFillRowsOfAsManyTilesAsFit) {
  const GridDelegate delegate{
      .maxCrossAxisExtent = 180, .mainAxisSpacing = 10, .crossAxisSpacing = 10, .childAspectRatio = 2};
  // The side margins leave 600 px. Three gaps of 10 between four columns leave 570, so a tile is
  // 142.5 wide and, at aspect ratio 2, 71.25 tall.
  const GridLayout g = layoutFor(delegate, 620, QMarginsF(10, 20, 10, 30));
  EXPECT_EQ(g.columns, 4) << "600 / 190 rounded up";
  EXPECT_DOUBLE_EQ(g.tileWidth, 142.5);
  EXPECT_DOUBLE_EQ(g.tileHeight, 71.25);
  EXPECT_EQ(g.cellRect(5), QRectF(10 + 152.5, 20 + 81.25, 142.5, 71.25));
  EXPECT_DOUBLE_EQ(g.contentHeight(9), 20 + 3 * 71.25 + 2 * 10 + 30);
  EXPECT_EQ(g.indexRange(0, 50, 9), std::make_pair(0, 4)) << "the first row";
  // The end index is exclusive. Row two spans 101.25 to 172.5, so 110 falls inside it; two full
  // rows would end at 12, but there are 9 tiles.
  EXPECT_EQ(g.indexRange(110, 200, 9), std::make_pair(4, 9)) << "rows two and three, clipped to the count";
  EXPECT_EQ(g.contentHeight(0), 50) << "padding only";
}

}  // namespace
}  // namespace reorderable_grid
