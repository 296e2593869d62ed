// The add-page button's ring and icon for a pull in progress, and its click, in a real window.
#include "screens/sketch/canvas/sketch_add_page_button.h"

#include <gtest/gtest.h>

#include "ui/curves.h"
#include "ui/test_kit/ui_test_kit.h"

namespace {

using ui::test_kit::hex;

class SketchAddPageButtonTest : public ::testing::Test {
 protected:
  SketchAddPageButtonTest() {
    button = new SketchAddPageButton(window.widget());
    button->move(10, 10);
    button->show();
    env.pump(16);
  }
  ui::test_kit::UiEnvironment env;
  ui::test_kit::TestWindow window{QSize(120, 120)};
  SketchAddPageButton* button = nullptr;
};

TEST_F(SketchAddPageButtonTest, TheRingFollowsThePullAndClosesAtItsThreshold) {
  struct Case {
    double progress;
    bool adding;
    bool armed;
    double ring, opacity, turn;
  };
  const Case cases[] = {
      {0, false, false, 0, 0, 0},                                 // at rest: no ring
      {0.06, false, false, 0.06, ui::curves::easeOut(0.5), 5.4},  // half way through the fade-in
      {0.12, false, false, 0.12, 1, 10.8},                        // fully shown from 12 % on
      {0.5, false, false, 0.5, 1, 45},  // the plus turned by 45 degrees at half the pull
      {1, false, true, 1, 1, 90},       // exactly at the threshold it looks armed
      {1.4, false, true, 1, 1, 90},     // beyond, it stays closed
      {0, true, true, 1, 1, 0},         // while the page is added: closed, opaque, armed
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.progress << (c.adding ? " adding" : ""));
    button->setPull(c.progress, c.adding, false);
    EXPECT_EQ(button->looksArmed(), c.armed);
    EXPECT_NEAR(button->ringValue(), c.ring, 1e-9);
    EXPECT_NEAR(button->ringOpacity(), c.opacity, 1e-9);
    EXPECT_NEAR(button->iconTurnDegrees(), c.turn, 1e-9);
  }
}

TEST_F(SketchAddPageButtonTest, OnceSettledTheRingFadesOutAndTheArmedLookGoes) {
  button->setPull(0, true, false);
  const QImage armed = window.grab();
  button->setPull(0, true, true);
  EXPECT_FALSE(button->looksArmed());
  EXPECT_NEAR(button->ringOpacity(), 1, 1e-9) << "the fade starts now";
  env.pump(SketchAddPageButton::kSettleFadeMs + 30);
  EXPECT_NEAR(button->ringOpacity(), 0, 1e-9);
  const QImage settled = window.grab();
  // The disc's centre turns from the primary colour back to the resting fill.
  const QPoint centre = button->geometry().center() + QPoint(17, 0);
  EXPECT_NE(hex(armed.pixelColor(centre)), hex(settled.pixelColor(centre)));
}

TEST_F(SketchAddPageButtonTest, AClickRunsTheActionAndCarriesItsTooltip) {
  int pressed = 0;
  button->onPressed = [&] { ++pressed; };
  window.click(QPointF(button->geometry().center()));
  env.pump(16);
  EXPECT_EQ(pressed, 1);
  EXPECT_EQ(button->toolTip(), "Add page");
}

}  // namespace
