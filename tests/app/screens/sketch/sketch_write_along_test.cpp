// Write-along on a zoomed-in sketchpad screen, on the real repository and
// core in an offscreen window, through the real input path: the wrap cue at
// the end of a line and its tap returning to the next line, a mouse resting on
// the edge stepping the view, mirrored for a left hand, and a page that fits
// the view showing nothing.
#include <memory>

#include "bridge/qen.h"
#include "kit/glass.h"
#include "platform/kv_io.h"
#include "repo_test.h"
#include "screens/sketch/canvas/sketch_page_view.h"
#include "screens/sketch/canvas/sketch_write_along.h"
#include "screens/sketch/sketchpad_screen.h"
#include "sketch_covers/sketch_thumb.h"
#include "ui/test_kit/ui_test_kit.h"
#include "ui/ui_idle.h"

namespace {

// Writes and hovers on a real sketchpad screen and checks when the view offers to move along with
// the writing. Pen strokes feed a tracker that groups them into lines, and the cue shown at the
// edge follows from those lines or from a resting mouse. A wrap cue waits for a tap, while a hover
// cue steps the view by itself after a dwell. Preferences are read when a screen is created, so a
// test that changes one stores it first and then opens the screen again. Time moves through run,
// and expectations about timers depend on it.
const QString kAlongPad = QStringLiteral("1700000000000779");

class SketchWriteAlongTest : public RepoTest {
 protected:
  // Builds the document before the screen, since the screen loads its pages by this id. Two pages
  // are added.
  SketchWriteAlongTest() {
    start();
    qen::createDoc(kAlongPad, QStringLiteral("sketchpad"), repo::nowMs());
    qen::sketchAddPage(kAlongPad, repo::nowMs());
    qen::sketchAddPage(kAlongPad, repo::nowMs());
    messenger = new AppScaffoldMessenger;
    host = new QWidget;
    messenger->setChild(host);
    window = std::make_unique<ui::test_kit::TestWindow>(QSize(420, 700), messenger);
    openScreen();
  }
  // Replaces the current screen, which is how a changed preference takes effect. The first call
  // comes from the constructor, where screen is still null and the delete does nothing.
  void openScreen() {
    delete screen;
    screen = new SketchpadScreen(kAlongPad, std::nullopt, host);
    screen->setGeometry(QRect(QPoint(0, 0), window->widget()->size()));
    screen->show();
    // Lets the screen load and lay out before its tools are switched on.
    run();
    screen->setToolsOn(true);
    run();
  }
  // The screen goes first, while its window and the repository still exist. The shared stores are
  // reset last, so the next test starts without this one's state.
  ~SketchWriteAlongTest() override {
    delete screen;
    window.reset();
    Repo::resetForTests();
    SketchThumbStore::resetForTests();
    StrokeIntern::reset();
    UiIdle::resetForTests();
  }
  // Queued work is settled on both sides of the time step: before it, so that pending timers are
  // started, and after it, so that what they queued is finished too.
  void run(qint64 ms = 20) {
    for (int i = 0; i < 5; ++i) settleTurn();
    env.pump(ms);
    for (int i = 0; i < 5; ++i) settleTurn();
  }
  SketchPageView* view() const { return screen->pageView(); }
  void zoomIn() {
    screen->_applyZoom(3);
    run(100);
    // Leaves enough page outside the view for a sideways step. A failed assertion here ends this
    // helper, not the test that called it.
    ASSERT_GT(view()->pageLayout().pageWidthAt(), 2.5 * view()->width());
  }
  // A letter of the given size (px) with its left edge at a point of the window, written with the pen.
  void letterAt(QPointF at, double size) {
    auto pen = window->stylus();
    pen.down(at);
    // Draws a zigzag as wide as it is high, standing on the given point. With size 10 at 100, 300
    // the pen goes to 103, 290, then 106, 300, then 110, 290.
    for (const QPointF step : {QPointF(0.3, -1), QPointF(0.6, 0), QPointF(1, -1)}) {
      env.pump(16);
      pen.moveTo(at + step * size);
    }
    pen.up();
    run(100);
  }
  QPointF cueCentre() const {
    WriteAlongCue* cue = screen->writeAlong().cueView();
    return QPointF(cue->mapTo(window->widget(), cue->buttonRect().center().toPoint()));
  }

  ui::test_kit::UiEnvironment env;
  AppScaffoldMessenger* messenger = nullptr;
  QWidget* host = nullptr;
  std::unique_ptr<ui::test_kit::TestWindow> window;
  SketchpadScreen* screen = nullptr;
};

TEST_F(SketchWriteAlongTest, APageThatFitsTheViewShowsNoCue) {
  ASSERT_TRUE(screen->isLoaded());
  const double letter = 0.02 * view()->pageLayout().pageWidthAt();
  // Letters start 1.4 letter widths apart, which leaves gaps of 0.4, close enough to be tracked as
  // one line.
  for (double x = view()->width() * 0.5; x < view()->width() * 0.95; x += letter * 1.4)
    letterAt(QPointF(x, 300), letter);
  // Either no cue at all or one that is not shown will do.
  EXPECT_FALSE(screen->writeAlong().cue().value() && screen->writeAlong().cue().value()->shown);
  EXPECT_FALSE(screen->writeAlong().driftTimerActive());
  EXPECT_FALSE(screen->writeAlong().armTimerActive());
  EXPECT_EQ(screen->writeAlong().tracker().lines().size(), 1) << "the line is still tracked";
}

TEST_F(SketchWriteAlongTest, SwitchedOffOrWithTheOverviewOpenStrokesChangeNothing) {
  KV::set(QStringLiteral("qen:sketch:writeAlong"), QStringLiteral("0"));
  openScreen();
  ASSERT_FALSE(screen->prefs().writeAlong);
  zoomIn();
  const double letter = 0.012 * view()->pageLayout().pageWidthAt();
  for (double x = view()->width() * 0.6; x < view()->width() * 0.95; x += letter * 1.4)
    letterAt(QPointF(x, 300), letter);
  // Unlike on a page that fits, where the line is tracked without a cue, the switched-off feature
  // keeps no lines either.
  EXPECT_TRUE(screen->writeAlong().tracker().lines().isEmpty());
  EXPECT_FALSE(screen->writeAlong().cue().value());
  // A stroke that reaches the screen with the overview open is not tracked either.
  KV::set(QStringLiteral("qen:sketch:writeAlong"), QStringLiteral("1"));
  openScreen();
  ASSERT_TRUE(screen->prefs().writeAlong);
  screen->setOverviewOpen(true);
  run();
  screen->writeAlong()._onPenStroke(0, QRectF(0.5, 0.2, 0.01, 0.01));
  EXPECT_TRUE(screen->writeAlong().tracker().lines().isEmpty());
}

TEST_F(SketchWriteAlongTest, AtTheEndOfTheLineTheWrapCueTakesTheViewToTheNextLine) {
  zoomIn();
  // The right end of the page in view.
  view()->jumpToOffsets(view()->pageLayout().hMaxExtent(), view()->vScroll());
  run();
  PageCanvas* page = screen->pageCanvas(0);
  ASSERT_TRUE(page);
  const double pageRight = page->mapTo(view(), QPointF(page->width(), 0)).x();
  ASSERT_LT(pageRight, view()->width() + 1);
  const double letter = 0.012 * page->width();
  const double y = 320;
  // Nine letters fit: the starts run from 14 letter widths before the page's edge down to 14 - 8 *
  // 1.4 = 2.8, so the last letter ends 1.8 widths short of it.
  for (double x = pageRight - 14 * letter; x < pageRight - 1.5 * letter; x += letter * 1.4)
    letterAt(QPointF(x, y), letter);
  const std::optional<WriteAlongCueData> cue = screen->writeAlong().cue().value();
  ASSERT_TRUE(cue);
  EXPECT_TRUE(cue->wrap);
  EXPECT_TRUE(cue->shown);
  EXPECT_GE(cue->level, 0.4);
  EXPECT_FALSE(screen->writeAlong().driftTimerActive()) << "a wrap cue starts no timer";
  run(600);
  EXPECT_FALSE(screen->writeAlong().cue().value()->fired) << "only a tap returns";

  // Taken before the tap, as the return is measured against them in both directions.
  const double u = view()->hScroll();
  const double v = view()->vScroll();
  window->click(cueCentre());
  run(600);
  EXPECT_TRUE(screen->writeAlong().cue().value()->fired);
  EXPECT_LT(view()->hScroll(), u - view()->width()) << "back to the line's start";
  const WriteLine line = *screen->writeAlong().tracker().line();
  const double pitch = screen->writeAlong().tracker().pitch();
  // The pitch is a fraction of the page's width, so it is multiplied by that width to compare with
  // a scroll in pixels.
  EXPECT_NEAR(view()->vScroll() - v, pitch * page->width(), 1) << "one line down";
  ASSERT_TRUE(screen->writeAlong().tracker().expected());
  EXPECT_NEAR(screen->writeAlong().tracker().expected()->y, line.coreCentre() + pitch, 1e-9);
}

TEST_F(SketchWriteAlongTest, AMouseRestingAtTheEdgeStepsTheViewOnceUntilItLeaves) {
  zoomIn();
  const double w = view()->width();
  const double u = view()->hScroll();
  // Without room for a full hop the view would stop at its limit and the distance below would not
  // hold.
  ASSERT_GT(view()->pageLayout().hMaxExtent() - u, 0.55 * w);
  auto mouse = window->mouse();
  const QPointF rest(w - 30, 350);
  mouse.hover(rest);
  run();
  std::optional<WriteAlongCueData> cue = screen->writeAlong().cue().value();
  ASSERT_TRUE(cue);
  EXPECT_TRUE(cue->shown);
  EXPECT_EQ(cue->level, 1);
  EXPECT_GT(cue->armMs, 0) << "resting on it arms the dwell";
  // The pointer sways by 1 px every 100 ms, because a rest counts while hovers keep coming. A
  // single hover followed by silence clears the ring instead, as the next test shows.
  for (int i = 0; i < 6; ++i) {
    mouse.hover(rest + QPointF(0, i % 2));
    run(100);
  }
  run(400);
  EXPECT_NEAR(view()->hScroll(), u + 0.55 * w, 1) << "a hop of 55 % of the width";
  const double after = view()->hScroll();
  // The same swaying at the same place for as long again: the dwell must not start over while the
  // pointer stays on the edge.
  for (int i = 0; i < 6; ++i) {
    mouse.hover(rest + QPointF(0, i % 2));
    run(100);
  }
  run(400);
  EXPECT_EQ(view()->hScroll(), after) << "no second step before the pointer leaves";
  EXPECT_TRUE(SketchWriteAlong::hoverKinds().contains(int(ui::PointerDevice::Mouse)));
}

TEST_F(SketchWriteAlongTest, AHoverThatStopsRestingClearsTheRingInsteadOfStepping) {
  zoomIn();
  const double u = view()->hScroll();
  auto mouse = window->mouse();
  // Sent once and not repeated, so the ring is armed but the hover is stale by the time the dwell
  // ends.
  mouse.hover(QPointF(view()->width() - 30, 350));
  run();
  ASSERT_TRUE(screen->writeAlong().cue().value());
  ASSERT_GT(screen->writeAlong().cue().value()->armMs, 0);
  run(450);  // past the dwell with no hover in its last 250 ms
  EXPECT_EQ(view()->hScroll(), u);
  EXPECT_EQ(screen->writeAlong().cue().value()->armMs, 0) << "the ring is cleared";
}

TEST_F(SketchWriteAlongTest, UndoForgetsTheLinesWritten) {
  const double letter = 0.02 * view()->pageLayout().pageWidthAt();
  letterAt(QPointF(100, 300), letter);
  letterAt(QPointF(100 + 1.4 * letter, 300), letter);
  // Guards the check at the end: an empty list after the undo means something only if a line was
  // there before. No zoom is needed, as lines are tracked on a fitting page too.
  ASSERT_EQ(screen->writeAlong().tracker().lines().size(), 1);
  auto undo = watch(screen->_undo());
  run(100);
  ASSERT_TRUE(undo->done);
  EXPECT_TRUE(screen->writeAlong().tracker().lines().isEmpty());
}

TEST_F(SketchWriteAlongTest, ForALeftHandTheForwardCueIsAtTheLeftAndStepsToTheLeft) {
  KV::set(QStringLiteral("qen:sketch:leftHanded"), QStringLiteral("1"));
  openScreen();
  ASSERT_TRUE(screen->prefs().leftHanded);
  zoomIn();
  const double w = view()->width();
  const double u = view()->hScroll();
  // Stepping to the left lowers the scroll offset, so here the room has to lie on the left of the
  // view.
  ASSERT_GT(u, 0.55 * w);
  auto mouse = window->mouse();
  // The mirror of the right-handed test's resting point, 30 px from the opposite edge.
  const QPointF rest(30, 350);
  for (int i = 0; i < 6; ++i) {
    mouse.hover(rest + QPointF(0, i % 2));
    run(100);
  }
  WriteAlongCue* cue = screen->writeAlong().cueView();
  ASSERT_TRUE(screen->writeAlong().cue().value());
  EXPECT_FALSE(screen->writeAlong().cue().value()->back) << "the forward cue";
  EXPECT_EQ(cue->geometry().left(), 0) << "at the left edge";
  run(400);
  EXPECT_NEAR(view()->hScroll(), u - 0.55 * w, 1) << "stepped towards the left";
}

}  // namespace
