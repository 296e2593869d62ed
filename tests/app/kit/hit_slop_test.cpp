// Hit slop: where a press around a box lands, and presses through the real
// input path on a small button with a slop around it.
#include "kit/hit_slop.h"

#include <gtest/gtest.h>

#include "kit/glass_buttons.h"
#include "ui/pointer_router.h"
#include "ui/test_kit/ui_test_kit.h"

namespace {

// The press is given relative to the box's top left corner; an empty landing point means a miss.
struct SlopRow {
  const char* name;
  QSizeF size;
  QPointF press;
  std::optional<QPointF> lands;
};

TEST(HitSlop, PressesInTheSlopLandOnTheNearestPointOfTheBox) {
  const QMarginsF eight(8, 8, 8, 8);
  // The box's right and bottom edges lie outside it, so a press beyond them lands at 24 - 0.5 =
  // 23.5, the last half pixel that still hits. The slop's edge is open in the same way: 24 + 8 =
  // 32 misses and 31.9 is taken.
  const SlopRow rows[] = {
      {"inside stays where it is", {24, 24}, {10, 10}, QPointF(10, 10)},
      {"6 px left lands on the left edge", {24, 24}, {-6, 12}, QPointF(0, 12)},
      {"9 px left misses", {24, 24}, {-9, 12}, std::nullopt},
      {"a far corner clamps half a pixel in", {24, 24}, {30, 31}, QPointF(23.5, 23.5)},
      {"the slop's own right edge is outside", {24, 24}, {32, 10}, std::nullopt},
      {"just inside the slop's right edge", {24, 24}, {31.9, 10}, QPointF(23.5, 10)},
      {"a zero-width box takes nothing", {0, 24}, {-2, 5}, std::nullopt},
      {"a zero-height box takes nothing", {24, 0}, {5, 2}, std::nullopt},
  };
  for (const SlopRow& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(ui::slopHitPoint(row.size, eight, row.press), row.lands);
  }
  // QMarginsF takes left, top, right, bottom, so only the right side reaches out here, up to 34.
  EXPECT_EQ(ui::slopHitPoint({24, 24}, QMarginsF(0, 0, 10, 0), {-3, 5}), std::nullopt)
      << "slop on one side only";
  EXPECT_EQ(ui::slopHitPoint({24, 24}, QMarginsF(0, 0, 10, 0), {30, 5}), QPointF(23.5, 5));
}

class HitSlopTest : public ::testing::Test {
 protected:
  // A 24 x 24 button at (100, 100) with a slop of 8 on every side.
  HitSlopTest() {
    button->onPressed = [this] { ++presses; };
    slop->setGeometry(100, 100, 24, 24);
    slop->show();
    env.settle();
  }
  ui::test_kit::UiEnvironment env;
  ui::test_kit::TestWindow window{QSize(300, 300)};
  IslandButton* button = new IslandButton(QStringLiteral("+"));
  // Members are built in the order they are declared, so the button and the window must stay above
  // the slop that takes them.
  HitSlop* slop = new HitSlop(button, QMarginsF(8, 8, 8, 8), window.widget());
  int presses = 0;
};

// The box covers 100 to 123 both ways. A press at 94 is within the slop of 8 and one at 91 is not;
// (130, 130) is (30, 30) in the box, short of the slop's end at 32.
TEST_F(HitSlopTest, APressBesideTheButtonPressesItAndOneFurtherOutMisses) {
  window.click({94, 112});
  EXPECT_EQ(presses, 1) << "6 px left";
  window.click({91, 112});
  EXPECT_EQ(presses, 1) << "9 px left";
  window.click({130, 130});
  EXPECT_EQ(presses, 2) << "6 px below and right";
  auto finger = window.finger(1);
  finger.down({112, 95});
  finger.up();
  env.settle();
  EXPECT_EQ(presses, 3) << "a touch 5 px above";

  slop->setInsets(QMarginsF(2, 2, 2, 2));
  window.click({94, 112});
  EXPECT_EQ(presses, 3) << "new insets replace the old";
}

TEST_F(HitSlopTest, AViewOverTheSlopKeepsItsPressesAndAGoneSlopTakesNone) {
  int coverPresses = 0;
  auto* cover = new IslandButton(QStringLiteral("x"), std::nullopt, window.widget());
  cover->onPressed = [&] { ++coverPresses; };
  // The cover spans columns 88 to 97 and so lies over the left part of the slop, which begins at
  // 92.
  cover->setGeometry(88, 100, 10, 24);
  cover->show();
  env.settle();
  window.click({94, 112});
  EXPECT_EQ(coverPresses, 1);
  EXPECT_EQ(presses, 0) << "the press landed on another view, not on the slop's parent";
  delete cover;

  slop->resize(0, 24);
  env.settle();
  window.click({98, 112});
  EXPECT_EQ(presses, 0) << "a zero-width box";
  // Deleting the slop also takes it out of the window. The click afterwards shows that nothing of
  // it is left in the input path.
  delete slop;
  window.click({98, 112});
  EXPECT_EQ(presses, 0);
}

}  // namespace
