// Scroll room: the end room, idle cache warming, the mouse flags, the
// hover-wide scrollbar and the full-track thumb with its drag and fade.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kit/scroll_room.h"
#include "ui/pointer_router.h"
#include "ui/scrollbar.h"
#include "ui/test_kit/ui_test_kit.h"
#include "ui/ui_idle.h"

namespace {

using ui::test_kit::TestWindow;
using ui::test_kit::UiEnvironment;

// The room is extent / 5, clamped to 80..200: 300 gives 60 and is raised to 80, 600 gives 120 as
// it is, 1500 gives 300 and is cut to 200. Zero, negative, infinite and NaN extents give 0, not
// the minimum of 80, so a view that cannot scroll gets no room.
TEST(ScrollRoomTest, EndRoomIsAFifthOfTheExtentWithinEightyToTwoHundred) {
  struct Case {
    double extent, room;
  } cases[] = {{0, 0},      {-5, 0},    {std::numeric_limits<double>::infinity(), 0},
               {NAN, 0},    {300, 80},  {600, 120},
               {1500, 200}, {5000, 200}};
  for (const auto& c : cases)
    EXPECT_EQ(scroll_room::endScrollRoom(c.extent), c.room) << "extent " << c.extent;
}

// The track is area less top, and the thumb takes the viewport's share of the whole content: 480 *
// 500 / (4500 + 500) = 48. Its top is the inset plus the scrolled fraction of what the thumb
// leaves free, so halfway down a 500 px track with a 50 px thumb it sits at 0.5 * 450 = 225.
TEST(ScrollRoomTest, FullTrackThumbLengthAndPlace) {
  struct Case {
    const char* name;
    // In order: pixels, smallest extent, largest extent, viewport. In the overscrolled row, 48
    // less the 30 px pull is 18, which is also the shortest length allowed.
    ui::ScrollMetrics m;
    double area, top;
    double length, slotTop;
  } cases[] = {
      {"proportional", {0, 0, 4500, 500}, 500, 20, 48, 20},
      {"never shorter than 18", {0, 0, 100000, 500}, 500, 20, 18, 20},
      {"at the end", {4500, 0, 4500, 500}, 500, 20, 48, 20 + 480 - 48},
      {"pulled 30 past the top shrinks", {-30, 0, 4500, 500}, 500, 20, 18, 20},
      {"halfway", {2250, 0, 4500, 500}, 500, 0, 50, 225},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto thumb = scroll_room::fullTrackThumb(c.m, c.area, c.top);
    ASSERT_TRUE(thumb);
    EXPECT_DOUBLE_EQ(thumb->length, c.length);
    EXPECT_DOUBLE_EQ(thumb->top, c.slotTop);
  }
  // A largest extent of 0 and an inset that eats the whole area both give an empty result, so
  // callers must test the thumb before they read it.
  EXPECT_FALSE(scroll_room::fullTrackThumb({0, 0, 0, 500}, 500, 0)) << "nothing to scroll";
  EXPECT_FALSE(scroll_room::fullTrackThumb({0, 0, 900, 500}, 40, 40)) << "no track";
}

// The scroll room and the idle queue keep state for the whole process, so the fixture resets both
// before and after each test. The destructor's body runs while env and window still exist, because
// members are destroyed after it.
class ScrollRoomUiTest : public ::testing::Test {
 protected:
  ScrollRoomUiTest() {
    scroll_room::resetForTests();
    UiIdle::resetForTests();
  }
  ~ScrollRoomUiTest() override {
    scroll_room::resetForTests();
    UiIdle::resetForTests();
  }
  // A vertical scroll view of 300 x 500 over content of `contentHeight`.
  ui::ScrollView* scrollView(int contentHeight) {
    // The window's widget is the parent and deletes the view. The scrollable extent is
    // contentHeight - 500, so 5000 gives 4500 and 300 gives nothing to scroll.
    auto* view = new ui::ScrollView(ui::ScrollAxis::Vertical, window.widget());
    view->setGeometry(0, 0, 300, 500);
    auto* content = new QWidget;
    content->resize(300, contentHeight);
    view->setContent(content);
    // The view's own bar is hidden, which leaves the bar under test as the one drawn over the
    // view.
    view->scrollbar()->hide();
    view->show();
    return view;
  }
  UiEnvironment env;
  TestWindow window{QSize(400, 500)};
};

// The three callbacks are asked in turn: whether the owner still exists, where to send the next
// extent, and whether the page is the current one. Time moves by hand, so the steps can be counted
// exactly.
TEST_F(ScrollRoomUiTest, CacheWarmsInIdleStepsAndWaitsWhileCovered) {
  std::vector<double> seen;
  bool current = false;
  bool mounted = true;
  scroll_room::warmCacheExtent([&] { return mounted; }, [&](double e) { seen.push_back(e); },
                               [&] { return current; });
  env.clock().advance(5000);
  EXPECT_TRUE(seen.empty()) << "covered: waits in 1 s steps without growing";
  current = true;
  // The wait that began at 5000 ms ends at 6000, and it is that check which first sees current as
  // true. Uncovering the page does not start the work by itself.
  env.clock().advance(999);
  env.clock().advance(1);
  env.pump(500);
  std::vector<double> expected;
  // Twelve steps of 120 reach 1440. The next would be 1560, so it is cut to 1500, which makes
  // thirteen values in all.
  for (double e = 120; e < 1500; e += 120) expected.push_back(e);
  expected.push_back(1500);
  EXPECT_EQ(seen, expected);
  env.pump(5000);
  EXPECT_EQ(seen.size(), expected.size()) << "stops at 1500";

  std::vector<double> gone;
  // Current is true here, so the missing owner alone must stop the warming.
  scroll_room::warmCacheExtent([&] { return false; }, [&](double e) { gone.push_back(e); },
                               [] { return true; });
  env.pump(2000);
  EXPECT_TRUE(gone.empty()) << "an owner that is gone gets nothing";
}

TEST_F(ScrollRoomUiTest, MouseActiveFollowsTheLastPointerKind) {
  // The hook goes in before the first pointer event, since the flag follows the events that arrive
  // from then on.
  scroll_room::_hookMouse();
  EXPECT_TRUE(scroll_room::mouseActive().value()) << "not a touch screen";
  auto finger = window.finger(1);
  finger.down({50, 50});
  finger.up();
  EXPECT_FALSE(scroll_room::mouseActive().value()) << "a touch tap";
  // A hover with no button pressed is enough to turn the flag back on, which also sets up the
  // stylus check: it needs a true value to clear.
  window.mouse().hover({60, 60});
  EXPECT_TRUE(scroll_room::mouseActive().value()) << "the next hover";
  auto pen = window.stylus();
  pen.down({70, 70});
  pen.up();
  EXPECT_FALSE(scroll_room::mouseActive().value()) << "a stylus down";
}

// Each move starts the 500 ms wait afresh. Five moves 400 ms apart span 2 s without a gap long
// enough to clear the flag; after the last one, 400 + 99 = 499 ms still counts as moving and 500
// does not.
TEST_F(ScrollRoomUiTest, MouseMovingLastsHalfASecondAfterTheLastMove) {
  auto& moving = scroll_room::mouseMoving();
  auto mouse = window.mouse();
  EXPECT_FALSE(moving.value());
  for (int i = 0; i < 5; ++i) {
    // The position differs each time, so every hover is a real move.
    mouse.hover({10.0 + i, 10});
    env.clock().advance(400);
    EXPECT_TRUE(moving.value()) << "moves less than 500 ms apart";
  }
  env.clock().advance(99);
  EXPECT_TRUE(moving.value());
  env.clock().advance(1);
  EXPECT_FALSE(moving.value());
}

// The area is 300 high with 10 of bottom padding, so the bar's edge lies at y = 290 and the near
// zone begins 18 + 2 px above it, at 270. That puts 269 outside and 271 inside.
TEST_F(ScrollRoomUiTest, AHorizontalHoverWideBarWidensNearTheBottomAndStaysWideWhileHeld) {
  auto* area = new QWidget(window.widget());
  area->setGeometry(0, 0, 400, 300);
  area->show();
  double built = 0;
  // The builder is handed the thickness, so the last value in built tells which width the bar has
  // settled on.
  auto* bar = new HoverWideScrollbar(
      area, [&](double t) { built = t; }, ui::ScrollAxis::Horizontal, QMarginsF(0, 0, 0, 10), 2);
  auto mouse = window.mouse();
  mouse.hover({200, 269});
  env.pump(200);
  EXPECT_EQ(built, 3) << "21 px above the padding";
  mouse.hover({200, 271});
  env.pump(200);
  EXPECT_EQ(built, 6) << "within 20 px (18 + edge margin 2) above the bottom padding";
  EXPECT_TRUE(bar->isNear());

  mouse.down({200, 275});
  // y = 100 is far outside the near zone, so only the held press can keep the bar at 6. On release
  // the pointer's place counts again.
  mouse.moveTo({200, 100});
  env.pump(200);
  EXPECT_EQ(built, 6) << "a press that began near keeps it wide";
  mouse.up();
  env.pump(200);
  EXPECT_EQ(built, 3) << "released far from the edge";
}

// The extent is 5000 - 500 = 4500 and the track 500 - 20 = 480. The thumb is 48 long, which leaves
// 432 px of travel to stand for the 4500.
TEST_F(ScrollRoomUiTest, TheFullTrackThumbDragsTheViewAndFadesAfterTheDrag) {
  ui::ScrollView* view = scrollView(5000);
  Observable<bool> shown(false);
  auto* bar = new FullTrackScrollbar(
      view, {.topInset = 20, .color = QColor(Qt::black), .shown = &shown, .draggable = true});
  env.pump(16);
  EXPECT_EQ(bar->fade(), 0) << "starts hidden while not shown";
  view->jumpTo(100);
  EXPECT_EQ(bar->fade(), 1) << "a scroll shows it at once";
  const QRectF slot = bar->slotRect();
  EXPECT_EQ(slot.width(), 14) << "a mouse is the last input";
  EXPECT_EQ(slot.height(), 48) << "480 * 500 / 5000";
  EXPECT_EQ(bar->travel(), 432);

  auto mouse = window.mouse();
  const QPointF grab = slot.center();
  mouse.down(grab);
  // 43 px of 432 is about 448 of 4500, so the view goes from 100 to about 548. The drag adds to
  // the offset at the press and does not centre the thumb on the pointer.
  mouse.moveTo(grab + QPointF(0, 43));
  // Three seconds is longer than the 2600 ms the bar waits after a release, so a wait running
  // during the drag would show here.
  env.pump(3000);
  EXPECT_TRUE(bar->dragging());
  EXPECT_NEAR(view->pixels(), 100 + 43.0 / 432 * 4500, 1) << "thumb travel maps onto the extent";
  EXPECT_EQ(bar->fade(), 1) << "never fades while dragged";
  mouse.up();
  // This stops one frame short of the 2600 ms wait. The next 240 ms end about 224 ms into the
  // fade, near its middle, and 400 more carry it past the end at 3050.
  env.pump(2600 - 16);
  EXPECT_EQ(bar->fade(), 1);
  env.pump(240);
  EXPECT_GT(bar->fade(), 0);
  EXPECT_LT(bar->fade(), 1) << "fading over 450 ms";
  env.pump(400);
  EXPECT_EQ(bar->fade(), 0);

  // No frame is pumped between the change and the check: the observable brings the bar back
  // directly.
  shown.set(true);
  EXPECT_EQ(bar->fade(), 1) << "shown: back at once";
}

TEST_F(ScrollRoomUiTest, NoScrollableExtentDrawsNoThumb) {
  ui::ScrollView* view = scrollView(300);
  auto* bar = new FullTrackScrollbar(view, {});
  env.pump(16);
  EXPECT_TRUE(bar->slotRect().isEmpty());
  // Content grown to 2000 gives an extent of 1500. Nothing scrolls here, so the bar must notice
  // the changed extent itself.
  view->content()->resize(300, 2000);
  env.pump(16);
  EXPECT_FALSE(bar->slotRect().isEmpty()) << "drawn once there is an extent";
}

}  // namespace
