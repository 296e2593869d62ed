// Where a floating dock goes when it is dragged, dropped, flung, expanded and when its area changes.
#include "screens/sketch/chrome/floating_dock_model.h"

#include <gtest/gtest.h>

namespace {

// The column is this size transposed, so a test that changes it must work out its expected places
// again.
constexpr QSizeF kRow{600, 44};

// A dock over a 1000 x 644 screen whose content measures as a 600 x 44 row, or a 44 x 600 column.
struct DockFixture {
  explicit DockFixture(bool startCollapsed = false, QPointF anchor = {340, 48})
      : model(inputs(startCollapsed, anchor)) {
    // The size follows the model's own state at the time of the call, so a collapse or a turn is
    // measured anew. The lambda holds this, so a fixture must not be copied or moved.
    model.measure = [this]() -> std::optional<QSizeF> {
      if (model.compact()) return QSizeF(44, 44);
      return model.vertical() ? kRow.transposed() : kRow;
    };
    // Plays the first frame: lay out, frame done, lay out again with the measured size. A model
    // that has not been through this is still transparent.
    model.place();
    model.afterFrame();
    model.place();
  }
  FloatingDockInputs inputs(bool startCollapsed, QPointF anchor) {
    FloatingDockInputs in;
    in.size = {1000, 644};
    in.anchor = anchor;
    in.startCollapsed = startCollapsed;
    // Looks the island up at each call, so a test can set or move it after the model is built.
    in.islandRect = [this] { return island; };
    return in;
  }
  // Drags the dock by a point of it to where the puck's top-left lands at `to`, and drops it.
  void dropPuckAt(QPointF to, QPointF velocity = {}) {
    // 22, 22 is the centre of the 44 x 44 puck.
    const QPointF grab = model.place() + QPointF(22, 22);
    model.dragStart(grab, grab);
    // Read only after dragStart, because starting a drag can turn the row into a puck at another
    // place; the pointer is then moved by exactly what separates that place from the target.
    const QPointF puck = *model.pos();
    model.drag(grab + (to - puck));
    model.dragEnd(velocity);
    // A drop that turns the dock hides it until the next frame, so the layout and the frame's end
    // are played here before a test looks at the result.
    model.place();
    model.dragEndAfterFrame();
  }
  // Declared before the model, so it already exists when the model is built with a function that
  // reads it.
  std::optional<QRectF> island;
  FloatingDockModel model;
};

TEST(FloatingDockModel, ANewDockIsPlacedUnderTheHeaderOnceMeasuredAndStaysClearOfTheIsland) {
  DockFixture f;
  EXPECT_FALSE(f.model.transparent());
  // (1000 - 600) / 2 = 200; the anchor's 340 plays no part in the x of a row.
  EXPECT_EQ(f.model.place(), QPointF(200, 48)) << "centred on the area, at the anchor's height";

  FloatingDockModel fresh(f.inputs(false, {340, 48}));
  EXPECT_TRUE(fresh.transparent()) << "unmeasured: not shown at a guessed place";

  f.island = QRectF(150, 30, 100, 40);
  // The row at 200 to 800 meets the island at 150 to 250. Left of it there are only 150 pixels for
  // 600, so the row goes 8 below its bottom: 70 + 8 = 78.
  EXPECT_EQ(f.model.avoiding({200, 48}, kRow), QPointF(200, 78)) << "no room to its left: below it";
  f.island = QRectF(700, 30, 100, 40);
  // 700 - 8 - 44 = 648.
  EXPECT_EQ(f.model.avoiding({700, 48}, {44, 44}), QPointF(648, 48)) << "room to its left";
  EXPECT_EQ(f.model.clamped({-50, -50}, {2000, 2000}), QPointF(6, 6)) << "too big: 6 from the left and top";
}

TEST(FloatingDockModel, DropsDockCollapseOrLeaveThePuckWhereTheEdgesSay) {
  {
    SCOPED_TRACE("30 px from the left, 300 from top and bottom: a column at the left, centred on the drop");
    DockFixture f;
    // The puck's centre is at 300 + 22 = 322, so the 600 high column starts at 22, inside the 6 to
    // 38 that a screen of 644 allows.
    f.dropPuckAt({30, 300});
    EXPECT_FALSE(f.model.collapsed());
    EXPECT_TRUE(f.model.vertical());
    EXPECT_TRUE(f.model.leftEdge());
    EXPECT_FALSE(f.model.hidden()) << "shown again the frame after the turn";
    const QPointF at = f.model.place();
    EXPECT_EQ(at.x(), 6);
    EXPECT_DOUBLE_EQ(at.y() + 300, 322) << "centred on the puck's centre";
  }
  {
    SCOPED_TRACE("30 px from the bottom, far from the sides: a row along the bottom");
    DockFixture f;
    f.dropPuckAt({478, 570});
    EXPECT_FALSE(f.model.collapsed());
    EXPECT_FALSE(f.model.vertical());
    // 644 - 44 - 6 = 594, and the row is centred across the screen again.
    EXPECT_EQ(f.model.place(), QPointF(200, 594));
  }
  {
    SCOPED_TRACE("near the right and the bottom: a puck in that corner, off the island");
    DockFixture f;
    // Both gaps are 20: 1000 - 936 - 44 and 644 - 580 - 44. With two edges near, the corner is
    // taken instead of a row or a column.
    f.dropPuckAt({936, 580});
    EXPECT_TRUE(f.model.collapsed());
    EXPECT_EQ(f.model.place(), QPointF(950, 594));
    DockFixture g;
    g.island = QRectF(940, 580, 50, 40);
    g.dropPuckAt({936, 580});
    // The corner's 950 would lie on the island, so the puck moves to its left: 940 - 8 - 44 = 888.
    EXPECT_EQ(g.model.place(), QPointF(888, 594));
  }
  {
    SCOPED_TRACE("a fling near an edge goes to the nearest corner; far from every edge it stays");
    DockFixture f;
    // The same drop as the first case, so only the speed makes the difference. The puck goes left
    // although it was flung to the right: the nearest corner counts, not the direction. Its centre
    // at 322 is exactly half way down, and that tie goes to the top.
    f.dropPuckAt({30, 300}, {1200, 0});
    EXPECT_TRUE(f.model.collapsed());
    EXPECT_EQ(f.model.place(), QPointF(6, 6));
    DockFixture g;
    g.dropPuckAt({478, 300}, {1200, 0});
    EXPECT_TRUE(g.model.collapsed());
    EXPECT_EQ(g.model.place(), QPointF(478, 300));
    DockFixture slow;
    slow.dropPuckAt({30, 300}, {999, 0});
    EXPECT_FALSE(slow.model.collapsed()) << "below 1000 px/s it docks";
  }
  {
    SCOPED_TRACE("more than 72 px from every edge: collapsed where dropped");
    DockFixture f;
    f.dropPuckAt({300, 200});
    EXPECT_TRUE(f.model.collapsed());
    EXPECT_EQ(f.model.place(), QPointF(300, 200));
  }
}

TEST(FloatingDockModel, APuckDraggedStaysAPuckAndAClickExpandsItAgainstTheNearEdge) {
  DockFixture f(true, {946, 48});
  EXPECT_TRUE(f.model.collapsed());
  EXPECT_EQ(f.model.place(), QPointF(946, 48)) << "the pen's dock starts at the right anchor";

  DockFixture dragged(true, {946, 48});
  // Close to two edges and fast, this would send a dock that began as a row to the corner at 6, 6;
  // one that began as a puck stays at 10, 10.
  dragged.dropPuckAt({10, 10}, {3000, 0});
  EXPECT_TRUE(dragged.model.collapsed()) << "never docked, never expanded by a drag";
  EXPECT_EQ(dragged.model.place(), QPointF(10, 10));

  // The puck is 1000 - 946 - 44 = 10 from the right edge and 48 from the top, so the right edge
  // wins.
  f.model.expand();
  EXPECT_FALSE(f.model.collapsed());
  EXPECT_TRUE(f.model.vertical()) << "within 64 px of the right edge and nearer to it than to the top";
  EXPECT_FALSE(f.model.leftEdge());
  f.model.reorientAfterFrame();
  // The column's lowest possible top is 644 - 600 - 6 = 38, above the puck's 48.
  EXPECT_EQ(f.model.place(), QPointF(950, 38));
}

TEST(FloatingDockModel, TheChromeHidingAndTheWindowResizingGlideTheDockToItsNewPlace) {
  DockFixture f;
  ASSERT_EQ(f.model.place(), QPointF(200, 48));
  FloatingDockInputs hidden = f.inputs(false, {340, 48});
  hidden.chromeHidden = true;
  f.model.setInputs(hidden);
  EXPECT_TRUE(f.model.hugTop()) << "a row within 64 px of the top follows it";
  EXPECT_TRUE(f.model.glideStarted());
  EXPECT_EQ(f.model.place(), QPointF(200, 6));
  // The place changes at once, from 48 to 6, and the offset of 42 makes up the difference on
  // screen; it shrinks to nothing as the glide runs to 1.
  EXPECT_EQ(f.model.slideOffset(), QPointF(0, 42)) << "seen where it was";
  f.model.setGlide(0.5);
  EXPECT_GT(f.model.slideOffset().y(), 0);
  EXPECT_LT(f.model.slideOffset().y(), 42 * 0.5) << "ease-out: most of the way at half time";
  f.model.setGlide(1);
  EXPECT_EQ(f.model.slideOffset(), QPointF());

  f.model.setInputs(f.inputs(false, {340, 48}));
  EXPECT_FALSE(f.model.hugTop());
  EXPECT_EQ(f.model.place(), QPointF(200, 48)) << "and back when the chrome shows";

  FloatingDockInputs smaller = f.inputs(false, {340, 48});
  smaller.size = {800, 600};
  // Ends any glide still under way, so that what follows is due to the resize alone.
  f.model.setGlide(1);
  f.model.setInputs(smaller);
  EXPECT_TRUE(f.model.glideStarted());
  // 800 - 600 - 6 = 194.
  EXPECT_EQ(f.model.place(), QPointF(194, 48)) << "kept 6 inside the new right edge";

  FloatingDockInputs same = smaller;
  f.model.setInputs(same);
  // The flag was up after the resize, so equal inputs must also take it down.
  EXPECT_FALSE(f.model.glideStarted()) << "unchanged inputs move nothing";
}

}  // namespace
