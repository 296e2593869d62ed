// The finger taps of the page view decided on a manual clock: multi-finger taps undo and redo after their
// delay, a double tap switches to the eraser, a hold swaps the pens, and what spoils each.
#include "screens/sketch/canvas/sketch_touch_taps.h"

#include <gtest/gtest.h>

#include <QtCore/QStringList>

namespace {

// Drives the tap recogniser with made-up fingers on a clock that moves when a test advances it, so
// limits can be tested to the millisecond. Fields of the fixture stand for the app's settings, and
// the hooks append a word to one list when an action runs. A test sets the fields, calls make,
// then sends touches and advances the clock before reading the list. Edits from multi-finger taps
// come after a delay, so a test has to advance past it before an empty list means anything.
class SketchTouchTapsTest : public ::testing::Test {
 protected:
  SketchTouchTapsTest() { Clock::install(&clock); }
  ~SketchTouchTapsTest() override {
    // The recogniser has to go while the manual clock is still installed. Left to the member
    // destructors, it would be destroyed after this body, with the clock already taken away.
    taps.reset();
    Clock::install(nullptr);
  }
  // Builds a fresh recogniser, so no half-finished gesture carries over from the case before. The
  // hooks read the fields when they are called, but withSingleTap is looked at here, so it must be
  // set before this call.
  void make() {
    SketchTouchTaps::Hooks hooks;
    hooks.active = [this] { return toolsOn; };
    hooks.fingerDraws = [this] { return fingerDraws; };
    hooks.switches = [this] { return switches; };
    hooks.undo = [this] { ran << "undo"; };
    hooks.redo = [this] { ran << "redo"; };
    hooks.toggleEraser = [this] { ran << "eraser"; };
    hooks.swapPen = [this] { ran << "swap"; };
    if (withSingleTap) hooks.singleTap = [this] { ran << "tap"; };
    taps = std::make_unique<SketchTouchTaps>(std::move(hooks));
  }
  // Fingers that go down together, move by `drift`, and lift after `heldMs`.
  void tap(int fingers, qint64 heldMs, double drift = 0, bool panned = true) {
    // Fingers stand 40 px apart and get the ids 0, 1, 2 and so on.
    for (int i = 0; i < fingers; ++i) taps->down(i, QPointF(100 + 40 * i, 200));
    for (int i = 0; i < fingers; ++i) taps->move(i, QPointF(100 + 40 * i + drift, 200));
    // Time passes here alone, between the moves and the lifts, so the touch lasts exactly heldMs.
    clock.advance(heldMs);
    for (int i = 0; i < fingers; ++i) taps->up(i, false, panned);
  }

  ManualClock clock;
  bool toolsOn = true;
  bool fingerDraws = false;
  bool withSingleTap = false;
  SketchTouchTaps::Switches switches;
  QStringList ran;
  std::unique_ptr<SketchTouchTaps> taps;
};

TEST_F(SketchTouchTapsTest, MultiFingerTapsUndoOrRedoAfterTheirDelayUnlessSpoiled) {
  struct Case {
    const char* why;
    int fingers;
    qint64 heldMs;
    double drift;
    bool undoOn, redoOn, tools;
    QStringList expected;
  };
  // The rows sit in pairs on both sides of a limit: 400 ms is still a tap and 450 ms is not, 18 px
  // of drift is allowed and 19 px is not.
  const Case cases[] = {
      {"two fingers undo", 2, 150, 0, true, true, true, {"undo"}},
      {"three fingers redo", 3, 150, 0, true, true, true, {"redo"}},
      {"four fingers do nothing", 4, 150, 0, true, true, true, {}},
      {"held past 400 ms is no tap", 2, 450, 0, true, true, true, {}},
      {"at 400 ms it still is", 2, 400, 0, true, true, true, {"undo"}},
      {"a drift of 19 px spoils it", 2, 150, 19, true, true, true, {}},
      {"18 px is within the slop", 2, 150, 18, true, true, true, {"undo"}},
      {"the undo switch off", 2, 150, 0, false, true, true, {}},
      {"the redo switch off", 3, 150, 0, true, false, true, {}},
      {"the sketch tools off", 2, 150, 0, true, true, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    switches.twoFingerUndo = c.undoOn;
    switches.threeFingerRedo = c.redoOn;
    toolsOn = c.tools;
    ran.clear();
    make();
    tap(c.fingers, c.heldMs, c.drift);
    // The delay runs from the lift. Stopping 1 ms short and then adding that last millisecond pins
    // the moment the edit runs.
    clock.advance(SketchTouchTaps::kEditDelayMs - 1);
    EXPECT_TRUE(ran.isEmpty()) << "not before the delay";
    clock.advance(1);
    EXPECT_EQ(ran, c.expected);
  }
}

TEST_F(SketchTouchTapsTest, ASecondTapRunsThePendingEditAtOnceAndAPenSpoilsTheFingersUnderIt) {
  make();
  tap(2, 100);
  clock.advance(100);
  taps->down(7, QPointF(10, 10));
  EXPECT_EQ(ran, QStringList{"undo"}) << "the next touch runs the first edit";
  // Finger 7, whose landing ran the pending undo, still counts towards a new gesture: with finger
  // 8 it makes a second two-finger tap, which gives the second undo.
  taps->down(8, QPointF(60, 10));
  clock.advance(100);
  taps->up(7, false);
  taps->up(8, false);
  clock.advance(SketchTouchTaps::kEditDelayMs);
  EXPECT_EQ(ran, (QStringList{"undo", "undo"}));

  ran.clear();
  taps->down(1, QPointF(10, 10));
  taps->down(2, QPointF(60, 10));
  taps->penDown();
  taps->up(1, false);
  taps->up(2, false);
  clock.advance(1000);
  EXPECT_TRUE(ran.isEmpty()) << "a pen down ends the gesture";

  taps->down(1, QPointF(10, 10));
  taps->down(2, QPointF(60, 10));
  clock.advance(50);
  taps->up(1, true);
  taps->up(2, false);
  clock.advance(1000);
  EXPECT_TRUE(ran.isEmpty()) << "a cancelled finger spoils the tap";
}

TEST_F(SketchTouchTapsTest, ADoubleTapTogglesTheEraserAndAHoldSwapsThePens) {
  struct Case {
    const char* why;
    qint64 first, gap, second;
    bool eraserOn, holdOn, fingerDraws;
    QStringList expected;
  };
  // The length of the second touch picks the action after a quick first tap: 100 ms gives the
  // eraser, 500 ms the pen swap. The gap is counted from the first lift to the next touch, so 150
  // ms makes a pair and 320 ms does not.
  const Case cases[] = {
      {"two quick taps", 100, 150, 100, true, true, false, {"eraser"}},
      {"too long a gap", 100, 320, 100, true, true, false, {}},
      {"a slow first tap", 300, 100, 100, true, true, false, {}},
      {"the eraser switch off", 100, 150, 100, false, true, false, {}},
      {"one finger draws", 100, 150, 100, true, true, true, {}},
      {"a tap, then a hold", 100, 150, 500, true, true, false, {"swap"}},
      {"a hold with its switch off", 100, 150, 500, true, false, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    switches.doubleTapEraser = c.eraserOn;
    switches.holdPrevTool = c.holdOn;
    fingerDraws = c.fingerDraws;
    ran.clear();
    make();
    tap(1, c.first);
    clock.advance(c.gap);
    tap(1, c.second);
    clock.advance(1000);
    EXPECT_EQ(ran, c.expected);
  }
  // A third quick tap starts a new pair instead of switching back at once.
  switches = {};
  fingerDraws = false;
  ran.clear();
  make();
  // Taps one and two make a pair, and so would two and three by their timing. One entry in the
  // list shows that the second tap is not used twice.
  for (int i = 0; i < 3; ++i) {
    tap(1, 80);
    clock.advance(100);
  }
  EXPECT_EQ(ran, QStringList{"eraser"});
}

TEST_F(SketchTouchTapsTest, AShortTapOfOneFingerThatPannedIsASingleTapWhateverTheTools) {
  withSingleTap = true;
  // With the one-finger shortcuts off, what a lone finger adds to the list can come from the
  // single-tap hook.
  switches.doubleTapEraser = false;
  switches.holdPrevTool = false;
  struct Case {
    const char* why;
    int fingers;
    qint64 heldMs;
    double drift;
    bool panned, tools, fingerDraws;
    bool taps;
  };
  const Case cases[] = {
      {"a short tap", 1, 100, 0, true, true, false, true},
      {"with the tools off", 1, 100, 0, true, false, false, true},
      {"while one finger draws", 1, 100, 0, true, true, true, true},
      {"lasting 349 ms", 1, 349, 0, true, true, false, true},
      {"lasting 350 ms is too long", 1, 350, 0, true, true, false, false},
      {"a drift of 19 px spoils it", 1, 100, 19, true, true, false, false},
      {"two fingers are no single tap", 2, 100, 0, true, true, false, false},
      {"a finger held back as a palm", 1, 100, 0, false, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    toolsOn = c.tools;
    fingerDraws = c.fingerDraws;
    make();
    ran.clear();
    tap(c.fingers, c.heldMs, c.drift, c.panned);
    clock.advance(SketchTouchTaps::kEditDelayMs + 1);
    // Looks for the word instead of comparing the whole list, because the two-finger row still
    // runs an undo, whose switch is left on.
    EXPECT_EQ(ran.contains("tap"), c.taps);
  }
}

}  // namespace
