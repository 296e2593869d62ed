// The grid through the real input path in an offscreen window: holds that
// lift or scroll, gaps, drops onto tiles, cancels and auto-scroll, each with
// the order the owner ends up with.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QTest>

#include "kit/scroll_room.h"
#include "reorderable_grid/reorderable_grid_view.h"
#include "ui/overlay.h"
#include "ui/scroll_view.h"
#include "ui/test_kit/ui_test_kit.h"

namespace {

using ui::test_kit::TestWindow;
using ui::test_kit::UiEnvironment;

// A 400 x 600 window of 100 x 100 tiles, four to a row; the owner keeps `order`.
class GridTest : public ::testing::Test {
 public:
  // Appends to `order` without clearing it, so a test that calls this twice must empty `order` and
  // delete the old grid first. With no `canDrop`, the grid gets an empty predicate.
  void make(int count, std::function<bool(int, int)> canDrop = {}) {
    scroll_room::resetForTests();
    for (int i = 0; i < count; ++i) order.push_back(i);
    ReorderableGridParams p;
    p.gridDelegate = {.maxCrossAxisExtent = 100};
    p.itemCount = count;
    // The name is read from `order` when the tile is built, so tiles built before a change to
    // `order` keep their old names.
    p.itemBuilder = [this](int index) {
      auto* tile = new QWidget;
      tile->setObjectName(QString::number(order[index]));
      return tile;
    };
    p.onDragStart = [this](int d) { log.push_back("start " + std::to_string(d)); };
    // `to` is the index after the tile has been taken out. Moving 0 to 2 in {0, 1, 2, 3} leaves
    // {1, 2, 3}, then inserts at 2 to give {1, 2, 0, 3}. The value must be copied before the
    // erase, and the reload has to follow the change so the grid sees the new order.
    p.onReorder = [this](int from, int to) {
      log.push_back("reorder " + std::to_string(from) + " " + std::to_string(to));
      const int moved = order[from];
      order.erase(order.begin() + from);
      order.insert(order.begin() + to, moved);
      grid->reload();
    };
    p.canDropOnItem = std::move(canDrop);
    p.onDropTargetChanged = [this](int d, std::optional<int> t) {
      log.push_back("target " + std::to_string(d) + " " + (t ? std::to_string(*t) : "none"));
    };
    p.onDropOnItem = [this](int d, int t) {
      log.push_back("drop " + std::to_string(d) + " " + std::to_string(t));
    };
    grid = ReorderableGridView::builder(std::move(p), window.widget());
    grid->setGeometry(0, 0, 400, 600);
    grid->show();
    env.pump(16);
  }
  ~GridTest() override { scroll_room::resetForTests(); }

  // The centre of the cell at `index`, in window coordinates, at the current scroll.
  QPointF centre(int index) const {
    // The four columns are fixed here and must match the window width over the tile size. Index 5
    // is row 1, column 1, so (150, 150) when unscrolled. The result can lie outside the window for
    // rows that are scrolled away.
    const int row = index / 4, column = index % 4;
    return QPointF(column * 100 + 50, row * 100 + 50 - grid->scrollView()->pixels());
  }
  // Moves in 10 steps of one frame each.
  void glide(TestWindow::Pointer& p, QPointF to) {
    // The start is captured once so the ten steps are even; reading the position inside the loop
    // would shrink them. The whole glide takes 160 ms, well under the 500 ms hold. The target is a
    // fixed window point and doesn't follow any scrolling on the way.
    const QPointF from = p.position();
    for (int i = 1; i <= 10; ++i) {
      p.moveTo(from + (to - from) * (i / 10.0));
      env.pump(16);
    }
  }
  std::vector<int> first(int n) const { return std::vector<int>(order.begin(), order.begin() + n); }

  // Declared before the window so that it is constructed first and destroyed last.
  UiEnvironment env;
  TestWindow window{QSize(400, 600)};
  ReorderableWrapperWidget* grid = nullptr;
  std::vector<int> order;
  std::vector<std::string> log;
};

using Log = std::vector<std::string>;

TEST_F(GridTest, AHoldThatLiftsAndADropOnTheGapReorders) {
  make(12);
  auto mouse = window.mouse();
  mouse.down(centre(0));
  env.pump(480);
  EXPECT_FALSE(grid->isDragging()) << "before 500 ms";
  env.pump(40);
  ASSERT_TRUE(grid->isDragging());
  EXPECT_TRUE(grid->itemAt(0)->dragging()) << "its cell shows nothing";
  ASSERT_NE(grid->dragInfo()->proxy(), nullptr);
  EXPECT_TRUE(grid->dragInfo()->proxy()->isVisible()) << "the copy floats in the overlay";

  glide(mouse, centre(2));
  EXPECT_EQ(grid->dropIndex(), 2);
  // Gives the sliding tiles time to arrive, since the offsets below are compared exactly.
  env.pump(260);
  EXPECT_EQ(grid->itemAt(1)->offset(), QPointF(-100, 0)) << "tiles 1 and 2 moved one cell back";
  EXPECT_EQ(grid->itemAt(2)->offset(), QPointF(-100, 0));
  mouse.up();
  EXPECT_EQ(log, (Log{"start 0", "reorder 0 2"}));
  EXPECT_EQ(first(4), (std::vector<int>{1, 2, 0, 3}));
  EXPECT_FALSE(grid->isDragging());
  EXPECT_EQ(ui::Overlay::of(window.widget()).entries().size(), 0u) << "the proxy is gone";
}

TEST_F(GridTest, ATableOfDrags) {
  struct Case {
    const char* name;
    int from;
    std::function<void(GridTest&, TestWindow::Pointer&)> drive;
    Log log;
    std::vector<int> order;
  } cases[] = {
      {"a short press starts nothing",
       1,
       [](GridTest& t, TestWindow::Pointer& p) {
         t.env.pump(300);
         p.up();
       },
       {},
       {0, 1, 2, 3, 4}},
      {"held but never moved: reorder onto itself",
       1,
       [](GridTest& t, TestWindow::Pointer& p) {
         // The gap starts at the carried tile's own index, so a release without movement still
         // reports a reorder, with both indices equal. The owner's erase and insert then cancel
         // out.
         t.env.pump(600);
         p.up();
       },
       {"start 1", "reorder 1 1"},
       {0, 1, 2, 3, 4}},
      {"to the next row",
       1,
       [](GridTest& t, TestWindow::Pointer& p) {
         t.env.pump(600);
         t.glide(p, t.centre(4));
         p.up();
       },
       {"start 1", "reorder 1 4"},
       {0, 2, 3, 4, 1}},
      {"backwards",
       4,
       [](GridTest& t, TestWindow::Pointer& p) {
         t.env.pump(600);
         t.glide(p, t.centre(1));
         p.up();
       },
       {"start 4", "reorder 4 1"},
       {0, 4, 1, 2, 3}},
      {"dropped outside every tile keeps the last gap",
       2,
       [](GridTest& t, TestWindow::Pointer& p) {
         t.env.pump(600);
         t.glide(p, t.centre(3));
         // The jump matters: a glide from cell 3 would pass over cell 7 at (350, 150) and take the
         // gap there. With ten tiles the last row ends at y 300, so this point is over no tile.
         p.moveTo(QPointF(350, 560));  // straight to below the last row
         t.env.pump(16);
         p.up();
       },
       {"start 2", "reorder 2 3"},
       {0, 1, 3, 2, 4}},
      {"cancelled by Esc",
       1,
       [](GridTest& t, TestWindow::Pointer& p) {
         t.env.pump(600);
         t.glide(p, t.centre(3));
         // Nothing is pumped between the key and the checks, so the cancel must take full effect
         // within the key event. The later release must add nothing to the log.
         QTest::keyClick(t.window.widget(), Qt::Key_Escape);
         EXPECT_FALSE(t.grid->isDragging());
         EXPECT_EQ(t.grid->itemAt(2)->offset(), QPointF()) << "shifts reset at once";
         p.up();
       },
       {"start 1"},
       {0, 1, 2, 3, 4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // `order` is emptied because make() appends to it. On the first pass `grid` is null, which
    // delete accepts.
    order.clear();
    log.clear();
    delete grid;
    make(10);
    auto mouse = window.mouse();
    mouse.down(centre(c.from));
    c.drive(*this, mouse);
    EXPECT_EQ(log, c.log);
    EXPECT_EQ(first(5), c.order);
  }
}

TEST_F(GridTest, ATouchThatMovesBeforeTheHoldScrollsInstead) {
  make(40);
  auto finger = window.finger(1);
  finger.down(centre(8));
  // The 200 px of travel starts right after the press, before a hold could lift the tile.
  glide(finger, centre(8) - QPointF(0, 200));
  finger.up();
  // Lets the scrolling come to rest, because the position read below is later compared for
  // equality.
  env.settle();
  EXPECT_GT(grid->scrollView()->pixels(), 150);
  EXPECT_TRUE(log.empty());

  const double scrolled = grid->scrollView()->pixels();
  // centre() subtracts the current scroll, so tile 21, centred at 550 in the content, is pressed
  // where it now appears. With 150 to 400 px scrolled that is y 150 to 400, far enough from both
  // edges that no auto-scroll starts.
  finger.down(centre(21));
  env.pump(520);
  ASSERT_TRUE(grid->isDragging()) << "a held finger lifts the tile";
  glide(finger, centre(22));
  finger.up();
  EXPECT_EQ(log, (Log{"start 21", "reorder 21 22"}));
  EXPECT_EQ(grid->scrollView()->pixels(), scrolled) << "the lifted drag did not scroll";
}

TEST_F(GridTest, HeldAtTheBottomEdgeTheGridScrollsByItself) {
  make(40);  // ten rows: 1000 px in 600
  auto mouse = window.mouse();
  mouse.down(centre(1));
  env.pump(520);
  // The tile was picked up at its centre, so with the pointer at 580 its lower edge is at 630, 30
  // px past the window.
  glide(mouse, QPointF(150, 580));
  env.pump(100);
  const double before = grid->scrollView()->pixels();
  EXPECT_GT(before, 0) << "the proxy overhangs the bottom";
  env.pump(1000);
  const double after = grid->scrollView()->pixels();
  EXPECT_GT(after - before, 100) << "about 5 px per step";
  // 1000 / 14 is about 71 steps, so the bound is about 358 px, including one pixel of slack.
  EXPECT_LE(after - before, 5.0 * 1000 / 14 + 1) << "never more than 5 px per 14 ms";
  env.pump(5000);
  EXPECT_EQ(grid->scrollView()->pixels(), 400) << "stops at the end";
  mouse.up();
  ASSERT_EQ(log.size(), 2u);
  // The pointer has not moved since the glide. At scroll 400 it is over content y 980, which is
  // row 9, column 1: 9 * 4 + 1 = 37.
  EXPECT_EQ(log[1], "reorder 1 37") << "the gap followed the scroll to the cell under the probe";
}

TEST_F(GridTest, DroppingOntoATileThatAcceptsIt) {
  make(12, [](int, int target) { return target == 3; });
  auto mouse = window.mouse();
  mouse.down(centre(0));
  env.pump(520);
  // A glide would cross tiles 1 and 2, which refuse drops, and each would move the gap as in a
  // plain reorder.
  mouse.moveTo(centre(3));  // straight there, over no other tile
  env.pump(16);
  EXPECT_EQ(grid->dropOn(), 3) << "inside the centre ellipse";
  EXPECT_EQ(grid->dropIndex(), 0) << "the gap did not move";
  mouse.up();
  // The drop is reported before the target is cleared, so an owner that reacts to "none" has
  // already had the drop.
  EXPECT_EQ(log, (Log{"start 0", "target 0 3", "drop 0 3", "target 0 none"}));
  EXPECT_EQ(first(4), (std::vector<int>{0, 1, 2, 3})) << "a drop is the owner's; no reorder";
}

TEST_F(GridTest, DwellingOffCentreOverADropTileMovesTheGapAfter200ms) {
  // Drag 2, gap at 5: the cell at index 3 shows tile 4, which accepts drops.
  make(12, [](int, int target) { return target == 4; });
  auto mouse = window.mouse();
  mouse.down(centre(2));
  env.pump(520);
  // The diagonal from cell 2 to cell 5 crosses their shared corner, so it never enters tile 4's
  // cell. Tile 5 refuses drops, so the gap moves there without a dwell.
  glide(mouse, centre(5));
  ASSERT_EQ(grid->dropIndex(), 5);
  env.pump(300);
  // Tile 4's home is row 1, column 0 and cell 3 is row 0, column 3, hence three cells right and
  // one up.
  EXPECT_EQ(grid->itemAt(4)->offset(), QPointF(300, -100)) << "tile 4 sits in cell 3, up a row";

  mouse.moveTo(centre(3) + QPointF(35, 0));  // 0.7 of the half-width from the centre
  env.pump(16);
  EXPECT_EQ(grid->dropOn(), std::nullopt);
  EXPECT_EQ(grid->dropIndex(), 5) << "not yet";
  // With the 16 ms frame above this makes 256 ms, past the 200 ms dwell.
  env.pump(240);
  EXPECT_EQ(grid->dropIndex(), 3) << "after the dwell";
  env.pump(300);
  // With drag 2 and gap 3, tile 3 is the one tile still displaced; 4 and 5 are past the gap and
  // return home.
  EXPECT_EQ(grid->itemAt(3)->offset(), QPointF(-100, 0)) << "tile 3 stays in cell 2";
  EXPECT_EQ(grid->itemAt(4)->offset(), QPointF()) << "tile 4 slid back";
  EXPECT_EQ(grid->itemAt(5)->offset(), QPointF());
  mouse.up();
  EXPECT_EQ(log.back(), "reorder 2 3");
}

TEST_F(GridTest, ReleasingWhileABandIsPendingTakesThatSlot) {
  make(12, [](int, int) { return true; });
  auto mouse = window.mouse();
  mouse.down(centre(0));
  env.pump(520);
  // 40 px of a 50 px half-height is 0.8, too far out to become a drop target, so the log below has
  // no "target" entry. The tile does accept drops, which is why the gap waits instead of moving at
  // once.
  mouse.moveTo(centre(2) + QPointF(0, 40));  // over tile 2, outside its ellipse
  env.pump(16);
  EXPECT_EQ(grid->dropIndex(), 0) << "the dwell has not elapsed";
  // The release settles the pending slot immediately: the reorder goes to 2 although dropIndex()
  // was still 0.
  mouse.up();
  EXPECT_EQ(log, (Log{"start 0", "reorder 0 2"}));
}

TEST_F(GridTest, WithDraggingOffOrASecondPressNothingReorders) {
  make(8);
  grid->setDragEnabled(false);
  auto mouse = window.mouse();
  mouse.down(centre(1));
  env.pump(800);
  EXPECT_FALSE(grid->isDragging());
  mouse.up();
  grid->setDragEnabled(true);

  auto one = window.finger(1);
  one.down(centre(1));
  env.pump(520);
  ASSERT_TRUE(grid->isDragging());
  // Opens a gap at 2 first, so tile 2 is shifted and the zero offset checked after the second
  // press shows a real reset.
  glide(one, centre(2));
  auto two = window.finger(2);
  two.down(centre(5));
  EXPECT_FALSE(grid->isDragging()) << "a second press resets the drag";
  EXPECT_EQ(grid->itemAt(2)->offset(), QPointF());
  // Both fingers lift after the reset; neither release may produce a callback for the abandoned
  // drag.
  one.up();
  two.up();
  EXPECT_EQ(log, (Log{"start 1"})) << "no reorder or drop";
}

}  // namespace

namespace {

TEST_F(GridTest, DisposedMidDragTheDragEndsWithoutCallbacks) {
  make(12, [](int, int) { return true; });
  auto mouse = window.mouse();
  mouse.down(centre(0));
  env.pump(520);
  mouse.moveTo(centre(2) + QPointF(0, 40));  // a band is pending
  env.pump(16);
  ASSERT_TRUE(grid->isDragging());
  // Deleted while the dwell is still running. In the same position a release would have reordered
  // to 2, so the log proves that destruction does not commit the pending slot.
  delete grid;
  grid = nullptr;
  // Runs well past the 200 ms dwell, so a timer that outlived the grid would fire here. The
  // release that follows reaches a window without a grid.
  env.pump(500);
  mouse.up();
  EXPECT_EQ(log, (Log{"start 0"}));
  EXPECT_EQ(ui::Overlay::of(window.widget()).entries().size(), 0u) << "the proxy went with it";
}

}  // namespace
