// The page view's scrollbar: where its thumb lies and how a drag moves the view, and in a real window
// when it shows, how the mouse holds and drags it and how a pen makes it go.
#include "screens/sketch/canvas/sketch_doc_scrollbar.h"

#include <gtest/gtest.h>

#include "kit/scroll_room.h"
#include "ui/test_kit/ui_test_kit.h"

namespace {

using Extent = SketchDocScrollbar::Extent;

// An extent holds the offset, the largest offset and the viewport height. The expected length is
// viewport² / (viewport + largest offset), at least 48; the track is what the thumb leaves free of
// the viewport, and the start is the offset's share of that track.
TEST(SketchDocScrollbarMaths, TheThumbIsProportionalButNeverShorterThan48) {
  struct Case {
    const char* name;
    Extent extent;
    bool shown;
    double start, length, track;
  };
  // For the long document 800 * 800 / 40000 is 16, raised to 48, which leaves a track of 752; half
  // way the thumb starts at 376. With one screen more, 800 * 800 / 1600 gives 400 and a start of
  // 200.
  const Case cases[] = {
      {"fits the view", {0, 0, 800}, false, 0, 0, 0},
      {"no viewport", {0, 100, 0}, false, 0, 0, 0},
      {"long document at its top", {0, 39200, 800}, true, 0, 48, 752},
      {"long document half way", {19600, 39200, 800}, true, 376, 48, 752},
      {"scrolled beyond, clamped", {50000, 39200, 800}, true, 752, 48, 752},
      {"one screen more, half way", {400, 800, 800}, true, 200, 400, 400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<SketchDocScrollbar::Thumb> t = SketchDocScrollbar::thumbFor(c.extent);
    ASSERT_EQ(t.has_value(), c.shown);
    // Rows without a thumb end here, so their zeros are placeholders that are not compared.
    if (!t) continue;
    EXPECT_NEAR(t->start, c.start, 0.01);
    EXPECT_NEAR(t->length, c.length, 0.01);
    EXPECT_NEAR(t->track, c.track, 0.01);
  }
}

TEST(SketchDocScrollbarMaths, ADragMovesTheViewByTheRatioOfContentToTrack) {
  const Extent e{1000, 39200, 800};
  EXPECT_NEAR(SketchDocScrollbar::dragTo(e, 100) - 1000, 100 * 39200 / 752.0, 0.01);  // about 5,213 px
  EXPECT_EQ(SketchDocScrollbar::dragTo(e, -1e6), 0) << "clamped to the start";
  EXPECT_EQ(SketchDocScrollbar::dragTo(e, 1e6), 39200) << "and to the end";
  EXPECT_EQ(SketchDocScrollbar::dragTo({0, 0, 800}, 50), 0) << "nothing to scroll";
}

// The bar keeps no offset of its own in this setup: it reads the extent through one callback and
// writes the new offset through the other, so the tests see a drag's effect in the offset member.
class SketchDocScrollbarTest : public ::testing::Test {
 protected:
  SketchDocScrollbarTest() {
    // Whether a mouse is in use is state shared beyond one bar, so it is reset before and after
    // each test to keep tests independent of their order.
    scroll_room::resetForTests();
    bar = new SketchDocScrollbar(
        false,
        [this] {
          return Extent{offset, 39200, 800};
        },
        [this](double v) { offset = v; }, pen, window.widget());
    bar->onDrag = [this](bool held) { drags << held; };
    bar->onPen = [this] { ++penPresses; };
    bar->setGeometry(200, 0, 22, 800);
    bar->show();
    env.pump(16);
  }
  ~SketchDocScrollbarTest() override { scroll_room::resetForTests(); }
  // Computed anew on each call, since the thumb moves with the offset.
  QPointF thumbCentre() const {
    return QPointF(bar->mapTo(window.widget(), bar->thumbArea().center().toPoint()));
  }

  ui::test_kit::UiEnvironment env;
  ui::test_kit::TestWindow window{QSize(240, 800)};
  Observable<bool> pen{false};
  double offset = 0;
  SketchDocScrollbar* bar = nullptr;
  QList<bool> drags;
  int penPresses = 0;
};

TEST_F(SketchDocScrollbarTest, AMouseDragMovesTheViewAndTheHeldBarOutlastsTheActivityTime) {
  // With a mouse in use the bar would stay shown without scrolling, and the timeout could not be
  // seen.
  scroll_room::mouseActive().set(false);
  bar->activity();
  EXPECT_TRUE(bar->shown());
  env.pump(SketchDocScrollbar::kActivityMs + 50);
  EXPECT_FALSE(bar->shown()) << "2.6 s after the last scroll, with no mouse in use";

  // The bar has just gone, so it must be shown again before its thumb can be grabbed.
  bar->activity();
  auto mouse = window.mouse();
  const QPointF from = thumbCentre();
  mouse.down(from);
  EXPECT_EQ(drags, QList<bool>{true});
  // Four moves of 25 px make a drag of 100 px, which from offset 0 should scroll by about 5,213.
  for (int i = 1; i <= 4; ++i) {
    env.pump(16);
    mouse.moveTo(from + QPointF(0, 25 * i));
  }
  EXPECT_NEAR(offset, 100 * 39200 / 752.0, 1);
  env.pump(SketchDocScrollbar::kActivityMs + 50);
  EXPECT_TRUE(bar->shown()) << "held";
  mouse.up();
  EXPECT_EQ(drags, (QList<bool>{true, false}));
  // A full activity time passes after the release before the bar is expected to be gone.
  env.pump(SketchDocScrollbar::kActivityMs + 50);
  EXPECT_FALSE(bar->shown());
}

TEST_F(SketchDocScrollbarTest, APenHidesTheBarAndItsPressOnTheThumbDragsNothing) {
  scroll_room::mouseActive().set(true);
  EXPECT_TRUE(bar->shown()) << "shown while the mouse is in use, without scrolling";
  EXPECT_EQ(bar->opacity(), 1);
  auto stylus = window.stylus();
  const QPointF from = thumbCentre();
  // The pen observable stays false during this press, so what is tested is the stylus event
  // itself: it is reported through onPen and neither scrolls nor starts a drag.
  stylus.down(from);
  stylus.moveTo(from + QPointF(0, 60));
  stylus.up();
  EXPECT_EQ(penPresses, 1);
  EXPECT_EQ(offset, 0);
  EXPECT_TRUE(drags.isEmpty());
  // The mouse still counts as active here, so an active pen takes precedence over it.
  pen.set(true);
  EXPECT_FALSE(bar->shown());
  bar->activity();
  EXPECT_FALSE(bar->shown()) << "scrolling does not bring it back while the pen is active";
  pen.set(false);
  bar->activity();
  EXPECT_TRUE(bar->shown()) << "scrolling shows it again once the pen rests";
}

}  // namespace
