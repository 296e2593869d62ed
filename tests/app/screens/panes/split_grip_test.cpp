// The split shell's grip on a bare host: a drag along the axis reaches its
// hooks and one across it does not, a shown handle hides itself after the
// delay asked for, hovering shows it, and the swap button shows with the
// handle and swaps.
#include "screens/panes/split_grip.h"

#include "panes_fixture.h"

namespace {

using split_layout::Axis;

class SplitGripTest : public PanesTest {
 protected:
  SplitGripTest() {
    host = new QWidget;
    window = std::make_unique<ui::test_kit::TestWindow>(QSize(400, 600), host);
    grip = new SplitGrip({.dragStart = [this] { calls.append("start"); },
                          .dragUpdate = [this](double delta) { moved += delta; },
                          .dragEnd = [this] { calls.append("end"); },
                          .swap = [this] { calls.append("swap"); }},
                         host);
    grip->setAxis(Axis::horizontal);
    grip->setGeometry(180, 0, split_layout::kGrip, 600);
    grip->show();
    run();
  }
  // The handle shown or hidden, with its fade run out.
  void settled() {
    env.pump(200);
    run();
  }

  QWidget* host = nullptr;  // owned by the window
  SplitGrip* grip = nullptr;
  QStringList calls;
  double moved = 0;
};

TEST_F(SplitGripTest, ADragAlongTheAxisReachesTheHooksAndOneAcrossDoesNot) {
  auto mouse = window->mouse();
  mouse.down(centre(grip));
  mouse.moveBy({-30, 0});
  env.pump(16);
  mouse.moveBy({-10, 0});
  mouse.up();
  run();
  EXPECT_EQ(calls, (QStringList{"start", "end"}));
  EXPECT_DOUBLE_EQ(moved, -40);

  calls.clear();
  moved = 0;
  grip->setAxis(Axis::vertical);
  mouse.down(centre(grip));
  mouse.moveBy({-30, 0});
  mouse.up();
  run();
  EXPECT_DOUBLE_EQ(moved, 0) << "a top/bottom split's grip moves only up and down";
}

TEST_F(SplitGripTest, AShownHandleHidesItselfAfterTheDelayAskedFor) {
  EXPECT_FALSE(grip->handleShown());
  grip->setHandle(true, SplitGrip::kTapHideMs);
  env.pump(SplitGrip::kTapHideMs - 100);
  EXPECT_TRUE(grip->handleShown()) << "not before the delay";
  env.pump(200);
  EXPECT_FALSE(grip->handleShown());

  grip->setHandle(true, SplitGrip::kReleaseHideMs);
  grip->setHandle(true);
  env.pump(SplitGrip::kReleaseHideMs * 2);
  EXPECT_TRUE(grip->handleShown()) << "shown again without a delay, it stays";
}

TEST_F(SplitGripTest, HoveringShowsTheHandleUntilThePointerLeaves) {
  window->mouse().hover(centre(grip));
  run();
  EXPECT_TRUE(grip->handleShown());
  env.pump(SplitGrip::kTapHideMs * 2);
  EXPECT_TRUE(grip->handleShown()) << "no delay without one asked for";
  window->mouse().hover(QPointF(40, 300));
  run();
  EXPECT_FALSE(grip->handleShown());
}

TEST_F(SplitGripTest, TheSwapButtonShowsWithTheHandleAndSwaps) {
  settled();
  EXPECT_FALSE(grip->swap()->isVisible());
  grip->setHandle(true, SplitGrip::kReleaseHideMs);
  settled();
  ASSERT_TRUE(grip->swap()->isVisible());
  window->click(centre(grip->swap()));
  run();
  EXPECT_EQ(calls.count("swap"), 1);
  window->mouse().hover(QPointF(40, 300));
  settled();
  EXPECT_FALSE(grip->handleShown());
  EXPECT_FALSE(grip->swap()->isVisible()) << "it fades out with the handle";
}

}  // namespace
