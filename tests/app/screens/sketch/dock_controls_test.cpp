// The maths of the dock controls: button looks, slider values, rail ends and rim thumbs, and the pen tray.
#include "screens/sketch/chrome/dock_controls.h"

#include <gtest/gtest.h>

#include "screens/sketch/chrome/sketch_dock.h"

namespace {

// The three flags may contradict each other, so the cases fix their precedence: disabled overrides
// the other two, selected beats active, and active shows only on an enabled button that is not
// selected.
TEST(DockControls, AButtonShowsOneLookAndADisabledOneNone) {
  using dock::ButtonLook;
  struct Case {
    bool selected, active, enabled;
    ButtonLook look;
  };
  const Case cases[] = {
      {false, false, true, ButtonLook::Normal},  {true, false, true, ButtonLook::Selected},
      {false, true, true, ButtonLook::Active},   {true, true, true, ButtonLook::Selected},
      {true, true, false, ButtonLook::Disabled}, {false, true, false, ButtonLook::Disabled},
  };
  for (const Case& c : cases)
    EXPECT_EQ(dock::buttonLook(c.selected, c.active, c.enabled), c.look)
        << c.selected << c.active << c.enabled;
}

TEST(DockControls, ASliderMapsThePointerOntoItsWholeTrackAndNeverLeavesItsRange) {
  // The pointer's distance is measured from the left or the top of the track, so a vertical slider
  // has to turn it round: 0 of 160 gives max there, while 80 of 160 is the middle either way.
  struct Case {
    double along, length;
    bool vertical;
    double min, max;
    double value;
  };
  const Case cases[] = {
      {200, 200, false, 1, 12, 12},   // the far end of a row is exactly max
      {0, 200, false, 1, 12, 1},      // its start min
      {260, 200, false, 6, 60, 60},   // beyond the end: the bound
      {-40, 200, false, 6, 60, 6},    // before the start: the bound
      {0, 160, true, 0.1, 1, 1},      // the top of a column is max: it grows upward
      {160, 160, true, 0.1, 1, 0.1},  // its bottom min
      {80, 160, true, 0, 10, 5},     {50, 100, false, 3, 3, 3},  // an empty range still reports min
  };
  for (const Case& c : cases) {
    const std::optional<double> v = dock::sliderValueAt(c.along, c.length, c.vertical, c.min, c.max);
    ASSERT_TRUE(v);
    EXPECT_DOUBLE_EQ(*v, c.value) << c.along << " of " << c.length << (c.vertical ? " up" : " across");
  }
  EXPECT_FALSE(dock::sliderValueAt(10, 0, false, 0, 1)) << "no track, no value";
  // With min equal to max the fraction would be 0 / 0, so the empty range needs an answer of its
  // own.
  EXPECT_EQ(dock::sliderFraction(3, 3, 3), 0) << "an empty range shows the knob at the start";
  EXPECT_EQ(dock::sliderFraction(80, 6, 60), 1);
  // The knob travels the track less 9 at both ends: 9 + 0 x 182 = 9 and 9 + 1 x 182 = 191.
  EXPECT_EQ(dock::sliderKnobAt(200, 0), 9) << "the knob stops 9 short of each end";
  EXPECT_EQ(dock::sliderKnobAt(200, 1), 191);
}

TEST(DockControls, RailEndsFadeOnlyPastHalfAPixelAndRimThumbsSkipWhatCannotScroll) {
  // The arguments are the offset and its two bounds. An offset of 0.4 counts as being at the
  // start, so a fraction of a pixel raises no fade.
  EXPECT_FALSE(dock::railEnds(0.4, 0, 100).back);
  EXPECT_TRUE(dock::railEnds(0.6, 0, 100).back);
  EXPECT_TRUE(dock::railEnds(0.6, 0, 100).forward);
  EXPECT_FALSE(dock::railEnds(100, 0, 100).forward);
  const dock::RailEnds fits = dock::railEnds(0, 0, 0);
  EXPECT_FALSE(fits.back || fits.forward) << "content that fits shows no fade";

  EXPECT_FALSE(dock::rimThumb(0, 300, 300, 0, 0.5, 0)) << "content that fits gets no thumb";
  EXPECT_FALSE(dock::rimThumb(0, 47, 47, 0, 200, 0)) << "shorter than 48: no track";
  // In proportion the thumb would be 276 x 300 / 100300 long, under one pixel, so the lower bound
  // takes over.
  const auto longList = dock::rimThumb(0, 300, 300, 0, 100000, 0);
  ASSERT_TRUE(longList);
  EXPECT_EQ(longList->length, 20) << "never shorter than 20";
  const auto middle = dock::rimThumb(10, 300, 300, 0, 300, 150);
  ASSERT_TRUE(middle);
  EXPECT_DOUBLE_EQ(middle->length, 138);  // 300 x 276 / 600
  // The track loses 12 at both ends, 300 - 24 = 276. At offset 150 of 300 the thumb has used half
  // of the 138 left free, so it starts at 10 + 12 + 69 = 91.
  EXPECT_DOUBLE_EQ(middle->start, 10 + 12 + (276 - 138) * 0.5);
}

TEST(SketchDockTray, TheTrayShowsFourPensAndAHalfClosedAndEndsInHalfAPenWhenItScrolls) {
  // A pen takes 26, so four and a half are 117, however much room there is.
  EXPECT_EQ(sketch_dock::trayLength(12, false, 2000), 117);
  EXPECT_EQ(sketch_dock::trayLength(12, true, 580), 319) << "all twelve and the separator";
  // All twelve need 12 x 26 + 7 = 319. When that does not fit, the cut falls in the middle of a
  // pen, 7.5 x 26 = 195.
  EXPECT_EQ(sketch_dock::trayLength(12, true, 400), 195) << "7.5 pens";
  EXPECT_EQ(sketch_dock::trayLength(3, true, 400), 3 * 26 + 7) << "a short tray shows all it has";

  EXPECT_EQ(sketch_dock::barLimit(QRectF(0, 0, 1000, 100), true), 120) << "never below 120";
  // 44 of the length is kept back: 1000 - 44 = 956. The height of 100 above would leave 56, hence
  // the lower bound.
  EXPECT_EQ(sketch_dock::barLimit(QRectF(0, 0, 1000, 700), false), 956);

  EXPECT_EQ(sketch_dock::revealOffset(2, 4, 0, 117, 202), 0) << "shown wholly: no scroll";
  // Pen 8 starts at 215, and half of the 91 left around a pen in a window of 117 is 45.5, which
  // gives 169.5. The last argument is the furthest scroll, 319 - 117 = 202.
  EXPECT_DOUBLE_EQ(sketch_dock::revealOffset(8, 4, 0, 117, 202), 8 * 26 + 7 - (117 - 26) / 2.0)
      << "an art pen sits past the separator, centred";
  // Centring pen 11 would ask for 293 - 45.5 = 247.5.
  EXPECT_EQ(sketch_dock::revealOffset(11, 4, 0, 117, 202), 202) << "clamped to the end";
}

}  // namespace
