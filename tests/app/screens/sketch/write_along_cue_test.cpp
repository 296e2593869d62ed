// The write-along cue in a window on the offscreen platform, through the real
// input path: which presses tap it at which level and after how long, the
// palm test for touches, a second tap while it pops, and where its button
// stands for each edge and hand.
#include "screens/sketch/canvas/write_along_cue.h"

#include <gtest/gtest.h>

#include "ui/test_kit/ui_test_kit.h"

namespace {

// Drives the cue with real pointer input. The tests steer it through the palm flag and the data
// passed to setData, and read the result from the tap count.
class WriteAlongCueTest : public ::testing::Test {
 protected:
  WriteAlongCueTest() {
    host = new QWidget;
    window = std::make_unique<ui::test_kit::TestWindow>(QSize(400, 300), host);
    WriteAlongCue::Actions actions;
    actions.isPalm = [this](qint64) { return palm; };
    actions.onTap = [this] { ++taps; };
    cue = new WriteAlongCue(4, std::move(actions), host);
    // The cue spans y 100 to 172, so its middle is 136, the same y that show() puts in the data.
    cue->setGeometry(300, 100, 76, 72);
    cue->show();
    show(0.4);
  }
  // Sends a fresh cue for a right hand (the false passed to setData) and waits 300 ms, so that a
  // test starts from a settled opacity and not from the middle of a fade.
  void show(double level, bool wrap = false) {
    WriteAlongCueData d;
    d.wrap = wrap;
    d.y = 136;
    d.shown = true;
    d.level = level;
    d.seq = ++seq;
    cue->setData(d, false);
    env.pump(300);
  }
  // Worked out anew at every call, because the button moves inside the cue with the edge and the
  // hand.
  QPointF centre() const {
    return QPointF(cue->mapTo(window->widget(), cue->buttonRect().center().toPoint()));
  }
  // A press held for ms, moved by `by` before it lifts.
  void press(ui::test_kit::TestWindow::Pointer pointer, qint64 ms, QPointF by = {}) {
    pointer.down(centre());
    env.pump(ms);
    // A zero offset sends no move at all, so a plain press is just down and up.
    if (!by.isNull()) pointer.moveTo(centre() + by);
    pointer.up();
    env.pump(16);
  }

  ui::test_kit::UiEnvironment env;
  QWidget* host = nullptr;
  std::unique_ptr<ui::test_kit::TestWindow> window;
  WriteAlongCue* cue = nullptr;
  bool palm = false;
  int taps = 0;
  int seq = 0;
};

// The two levels bracket the threshold for taking taps: 0.3 is drawn but lets the press through,
// 0.4 takes it.
TEST_F(WriteAlongCueTest, AFaintCueShowsButTakesNoTaps) {
  show(0.3);
  EXPECT_NEAR(cue->opacityNow(), 0.3, 1e-9) << "visible at its level";
  EXPECT_FALSE(cue->takesPointers());
  press(window->mouse(), 50);
  EXPECT_EQ(taps, 0);
  show(0.4);
  press(window->mouse(), 50);
  EXPECT_EQ(taps, 1);
}

TEST_F(WriteAlongCueTest, HowLongAndHowFarAPressMayGo) {
  struct Row {
    const char* why;
    bool touch;
    qint64 heldMs;
    QPointF moved;
    bool palm;
    int taps;
  };
  // The pairs bracket the limits: a mouse may hold somewhere between 600 and 800 ms, a touch
  // between 100 and 400 ms, and a finger may drift between 10 and 20 px.
  const Row rows[] = {
      {"a click", false, 50, {}, false, 1},
      {"a mouse held 600 ms", false, 600, {}, false, 1},
      {"a mouse held 800 ms", false, 800, {}, false, 0},
      {"a quick touch", true, 100, {}, false, 1},
      {"a touch held 400 ms", true, 400, {}, false, 0},
      {"a touch of the writing hand", true, 100, {}, true, 0},
      {"a mouse is never a palm", false, 100, {}, true, 1},
      {"a finger moving 20 px", true, 100, {20, 0}, false, 0},
      {"a finger moving 10 px", true, 100, {10, 0}, false, 1},
  };
  // The cue is not shown again between rows, so a refused press must leave nothing behind that
  // would spoil the next one.
  for (const Row& row : rows) {
    taps = 0;
    palm = row.palm;
    press(row.touch ? window->finger(1) : window->mouse(), row.heldMs, row.moved);
    EXPECT_EQ(taps, row.taps) << row.why;
  }
}

TEST_F(WriteAlongCueTest, ASecondFingerOnTheCueTapsNothing) {
  auto first = window->finger(1);
  auto second = window->finger(2);
  first.down(centre());
  env.pump(16);
  // Still on the button and well within the time limit, so the second finger alone explains why
  // neither lift counts.
  second.down(centre() + QPointF(4, 0));
  env.pump(16);
  second.up();
  first.up();
  env.pump(16);
  EXPECT_EQ(taps, 0);
  press(window->finger(3), 50);
  EXPECT_EQ(taps, 1) << "the next touch alone taps again";
}

TEST_F(WriteAlongCueTest, AFiredArrowTakesASecondTapWhileItPopsAndAFiredWrapNone) {
  WriteAlongCueData d = *cue->data();
  cue->setData(d.copyWith({.fired = true}), false);
  env.pump(100);
  ASSERT_TRUE(cue->popping());
  // The press falls 100 ms into the pop and is short enough to end before it does.
  press(window->mouse(), 30);
  EXPECT_EQ(taps, 1) << "a second tap during the step";
  env.pump(500);
  EXPECT_FALSE(cue->popping());
  EXPECT_FALSE(cue->takesPointers()) << "let through to the page once the pop is over";
  EXPECT_EQ(cue->opacityNow(), 0);

  show(1, true);
  d = *cue->data();
  // Same timing as the arrow above, so the refusal comes from the wrap flag. The count stays at
  // the 1 reached there.
  cue->setData(d.copyWith({.fired = true}), false);
  env.pump(100);
  press(window->mouse(), 30);
  EXPECT_EQ(taps, 1);
}

TEST_F(WriteAlongCueTest, TheButtonStandsAgainstItsEdge) {
  WriteAlongCueData d = *cue->data();
  // Both values fit a button 44 px wide with an 18 px inset: 14 + 44 + 18 fills the 76 px cue.
  EXPECT_DOUBLE_EQ(cue->buttonRect().left(), 14) << "the forward cue of a right hand, the inset at the right";
  d.back = true;
  cue->setData(d, false);
  EXPECT_DOUBLE_EQ(cue->buttonRect().left(), 18) << "the back cue, the inset at the left";
  d.back = false;
  cue->setData(d, true);
  EXPECT_DOUBLE_EQ(cue->buttonRect().left(), 18) << "a left hand's forward cue stands at the left";
  EXPECT_EQ(cue->accessibleName(), "On: hover to step, tap for the page edge");
  d.wrap = true;
  cue->setData(d, false);
  EXPECT_EQ(cue->accessibleName(), "Next line");
}

TEST_F(WriteAlongCueTest, TheRingFillsOverItsArmingTime) {
  WriteAlongCueData d = *cue->data();
  cue->setData(d.copyWith({.armMs = 240, .seq = ++seq}), false);
  // Half of 240 ms; the tolerance of 0.1 allows for 24 ms of timer drift. The next pump brings the
  // total to 320 ms, past the end, where the progress must stop at 1.
  env.pump(120);
  EXPECT_NEAR(cue->ringProgress(), 0.5, 0.1);
  env.pump(200);
  EXPECT_DOUBLE_EQ(cue->ringProgress(), 1);
  cue->setData(cue->data()->copyWith({.armMs = 0, .seq = ++seq}), false);
  EXPECT_EQ(cue->ringProgress(), 0) << "disarmed";
}

// The scale peaks at 1.3 after 35 % of the pop and ends at 0.85, below the size it started from.
TEST(WriteAlongCuePop, ItSwellsThenShrinksBelowItsSize) {
  EXPECT_DOUBLE_EQ(WriteAlongCue::_popScale(0), 1);
  EXPECT_DOUBLE_EQ(WriteAlongCue::_popScale(0.35), 1.3);
  EXPECT_NEAR(WriteAlongCue::_popScale(1), 0.85, 1e-12);
}

}  // namespace
