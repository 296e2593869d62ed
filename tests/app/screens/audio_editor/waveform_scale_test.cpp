// Peak levels, ruler steps and labels, and which peaks a zoom draws.
#include "screens/audio_editor/waveform_scale.h"

#include <gtest/gtest.h>

namespace {

using waveform_scale::Peaks;

TEST(WaveformScaleTest, PyramidHalvesByTheLargerOfEachPair) {
  EXPECT_EQ(waveform_scale::peakPyramid({1, 3, 2, 5, 4}),
            (waveform_scale::Pyramid{{1, 3, 2, 5, 4}, {3, 5, 4}, {5, 4}, {5}}));
  EXPECT_EQ(waveform_scale::peakPyramid({7}).size(), 1u);
  EXPECT_EQ(waveform_scale::peakPyramid({}).size(), 1u);
}

TEST(WaveformScaleTest, RulerStepsShowAtMostEightTicks) {
  struct Row {
    double span;
    double step;
  };
  const Row rows[] = {{10, 2}, {0.5, 0.1}, {0.8, 0.1}, {0.81, 0.2}, {3600, 600}, {20000, 1800}};
  for (const Row& row : rows) EXPECT_EQ(waveform_scale::tickStep(row.span), row.step) << row.span;
}

TEST(WaveformScaleTest, RulerLabels) {
  EXPECT_EQ(waveform_scale::tickLabel(65, 5), u"1:05");
  EXPECT_EQ(waveform_scale::tickLabel(65.5, 0.5), u"1:05.5");
  EXPECT_EQ(waveform_scale::tickLabel(12.3, 0.1), u"0:12.3");
  EXPECT_EQ(waveform_scale::tickLabel(0, 600), u"0:00");
  EXPECT_EQ(waveform_scale::tickLabel(3600, 600), u"60:00");
}

TEST(WaveformScaleTest, TheLevelDrawnGivesEachBarAtLeastThreePixels) {
  const waveform_scale::Pyramid pyramid = waveform_scale::peakPyramid(Peaks(1024, 0.5f));
  // 10 ms peaks: a 6 s view 600 px wide needs 30 ms per bar, level 2 (40 ms).
  EXPECT_EQ(waveform_scale::levelFor(pyramid, 0.01, 6, 600), 2);
  EXPECT_EQ(waveform_scale::levelFor(pyramid, 0.01, 1, 600), 0);
  // Zoomed out past the whole pyramid: the last level.
  EXPECT_EQ(waveform_scale::levelFor(pyramid, 0.01, 1e6, 600), int(pyramid.size()) - 1);
  EXPECT_EQ(waveform_scale::visibleRange(1024, 0.04, 2, 6), (std::pair<int, int>{50, 200}));
  EXPECT_EQ(waveform_scale::visibleRange(10, 1, 5, 100), (std::pair<int, int>{5, 9}));
}

}  // namespace
