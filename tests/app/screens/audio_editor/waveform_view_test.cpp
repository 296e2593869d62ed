// The waveform and overview in an offscreen window: what they paint, and
// real mouse input reaching the waveform's gestures.
#include <gtest/gtest.h>

#include <QtWidgets/QVBoxLayout>
#include <cmath>

#include "screens/audio_editor/nudge_field.h"
#include "screens/audio_editor/overview_view.h"
#include "screens/audio_editor/waveform_view.h"
#include "ui/controls.h"
#include "ui/test_kit/ui_test_kit.h"
#include "ui/theme.h"

namespace {

using ui::test_kit::hex;

// Paints the waveform and the overview in an offscreen window and judges them by single pixels,
// then sends real mouse input and records what the callbacks report. ViewsWindow stacks the two
// widgets without margins or spacing in a 400 px wide window, so a widget's x is also the window's
// x and the overview starts right below the waveform. The waveform tests feed it loudEverywhere(),
// 40 s across 400 px, which makes one second 10 px. Inputs are set and the environment settled
// before pixels are read or clicks sent. The nudge field is tested in a window of its own.
struct ViewsWindow {
  explicit ViewsWindow(ui::test_kit::UiEnvironment& env) : env(env) {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    waveform = new WaveformView;
    overview = new OverviewView;
    column->addWidget(waveform);
    column->addWidget(overview);
    // The stretch takes the height left over, so the overview stays directly under the waveform,
    // where the overview test looks for it.
    column->addStretch();
    window = std::make_unique<ui::test_kit::TestWindow>(QSize(400, 240), content);
    env.settle();
  }
  // Every call grabs the whole window again, so loops over many pixels of one picture should keep
  // the grabbed image instead.
  QColor at(QPoint point) const { return window->grab().pixelColor(point); }

  ui::test_kit::UiEnvironment& env;
  WaveformView* waveform;
  OverviewView* overview;
  std::unique_ptr<ui::test_kit::TestWindow> window;
};

WaveformInputs loudEverywhere(double playhead) {
  WaveformInputs inputs;
  // 40 s of 10 ms peaks at full height.
  inputs.pyramid =
      std::make_shared<waveform_scale::Pyramid>(waveform_scale::peakPyramid(std::vector<float>(4000, 1)));
  // Peaks equal to the maximum give bars of full height, so a pixel on the centre line at a bar's
  // middle falls on the bar.
  inputs.maxPeak = 1;
  inputs.secondsPerPeak = 0.01;
  inputs.window = WaveformWindow{40, 0, 40, std::nullopt, std::nullopt};
  inputs.playhead = playhead;
  return inputs;
}

TEST(WaveformViewTest, BarsBeforeThePlayheadArePaintedDarkerThanAfterAndTheSelectionInPrimary) {
  ui::test_kit::UiEnvironment env;
  ViewsWindow views(env);
  WaveformInputs inputs = loudEverywhere(20);
  inputs.window.selStart = 30;
  inputs.window.selEnd = 35;
  views.waveform->setInputs(inputs);
  env.settle();
  const ui::ColorRoles& colors = ui::Theme::of(views.waveform).colors;
  const int centre = 20 + 75;
  // 40 s over 400 px: bars of the 320 ms level, 3.2 px slots; a pixel inside the bar of the slot at t.
  const auto barPixel = [&inputs, centre](double t) {
    // Moves t to the middle of its bar: 10 / 0.32 is 31.25, so bar 31, whose middle is 31.5 * 0.32
    // = 10.08 s, at pixel 100. The 320 ms level is the first to give a bar 3 px, since 160 ms
    // would be only 1.6 px.
    const double middle = (std::floor(t / 0.32) + 0.5) * 0.32;
    return QPoint(int(std::floor(WaveformGesture::xOf(middle, 400, inputs.window))), centre);
  };
  // With the playhead at 20 s and 30 to 35 s selected, 10 s is played, 25 s lies ahead outside the
  // selection, and 32 s is inside it.
  const QColor played = views.at(barPixel(10));
  const QColor ahead = views.at(barPixel(25));
  const QColor chosen = views.at(barPixel(32));
  EXPECT_LT(played.lightness(), ahead.lightness()) << hex(played) << " " << hex(ahead);
  EXPECT_EQ(hex(chosen), hex(colors.primary));
}

TEST(WaveformViewTest, EveryBarTakesItsColourFromThePlayheadAsItMovesAndAsTheSelectionChanges) {
  ui::test_kit::UiEnvironment env;
  ViewsWindow views(env);
  const int centre = 20 + 75;
  // 40 s over 400 px: bars of the 320 ms level; the pixel in the middle of each bar.
  const auto middleOf = [](int i) { return (i + 0.5) * 0.32; };
  const auto pixelOf = [&](int i, const WaveformWindow& window) {
    return QPoint(int(std::floor(WaveformGesture::xOf(middleOf(i), 400, window))), centre);
  };
  const auto pictureAt = [&](double playhead) {
    // The same view is used for every picture, so bars left in the wrong colour by the previous
    // playhead would show up.
    views.waveform->setInputs(loudEverywhere(playhead));
    env.settle();
    return views.window->grab();
  };
  const WaveformWindow window = loudEverywhere(0).window;
  // Playheads at 41 s and -1 s lie outside the 40 s shown, so these pictures hold every bar in its
  // played and in its unplayed colour. They are the references for the loop below.
  const QImage allPlayed = pictureAt(41);
  const QImage noneplayed = pictureAt(-1);

  // The playhead on a bar, just before one, between two and at the ends; bars under its line are skipped.
  for (const double playhead : {20.0, middleOf(3), middleOf(3) - 0.001, 10.05, 39.99, 0.0, 20.0}) {
    // The playheads go backwards as well as forwards, for example from 39.99 to 0, so bars must
    // also return to the unplayed colour.
    const QImage picture = pictureAt(playhead);
    // 40 s / 0.32 s gives 125 bars.
    for (int i = 0; i < 125; ++i) {
      const QPoint at = pixelOf(i, window);
      // With the playhead at 1.12 s, x is 11.2: bar 3 at pixel 11 is skipped, while bar 4 at pixel
      // 14 is 2.8 px away and is checked.
      if (std::abs(at.x() - WaveformGesture::xOf(playhead, 400, window)) < 2.5)
        continue;  // the playhead's line
      // If both references had the same colour here, the comparison below would pass whatever was
      // painted.
      ASSERT_NE(hex(allPlayed.pixelColor(at)), hex(noneplayed.pixelColor(at))) << "bar " << i;
      // A bar's middle decides its colour: it counts as played once the playhead has reached that
      // point.
      const QImage& expected = middleOf(i) <= playhead ? allPlayed : noneplayed;
      ASSERT_EQ(hex(picture.pixelColor(at)), hex(expected.pixelColor(at)))
          << "bar " << i << " with the playhead at " << playhead;
    }
  }

  // A new selection is drawn even though the playhead stays where it was.
  WaveformInputs inputs = loudEverywhere(20);
  inputs.window.selStart = 30;
  inputs.window.selEnd = 35;
  views.waveform->setInputs(inputs);
  env.settle();
  // Bar 100 has its middle at 32.16 s, inside the selection. Bar 60, at 19.36 s, is outside it and
  // before the playhead, so it keeps the played colour.
  EXPECT_EQ(hex(views.at(pixelOf(100, inputs.window))), hex(ui::Theme::of(views.waveform).colors.primary));
  EXPECT_EQ(hex(views.at(pixelOf(60, inputs.window))), hex(allPlayed.pixelColor(pixelOf(60, inputs.window))));
}

TEST(WaveformViewTest, AClickSeeksAndADragSelectsThroughTheRealInputPath) {
  ui::test_kit::UiEnvironment env;
  ViewsWindow views(env);
  views.waveform->setInputs(loudEverywhere(0));
  std::vector<double> taps;
  std::vector<std::pair<double, double>> selections;
  views.waveform->gesture().onTap = [&taps](double t) { taps.push_back(t); };
  views.waveform->gesture().onSelect = [&selections](double a, double b) { selections.push_back({a, b}); };
  views.window->click({100, 100});
  env.settle();
  ASSERT_EQ(taps.size(), 1u);
  // Pixel 100 is 10 s, and the tolerance of 0.1 s is one pixel.
  EXPECT_NEAR(taps[0], 10, 0.1);

  auto mouse = views.window->mouse();
  mouse.down({100, 100});
  mouse.moveTo({150, 100});
  mouse.moveTo({200, 100});
  mouse.up();
  env.settle();
  ASSERT_FALSE(selections.empty());
  // Selections are reported while the drag goes on, so the last one holds the final range, from
  // pixel 100 to 200.
  EXPECT_NEAR(selections.back().first, 10, 0.1);
  EXPECT_NEAR(selections.back().second, 20, 0.1);
  // The count is still that of the earlier click, as a drag must not end in a tap too.
  EXPECT_EQ(taps.size(), 1u);
}

TEST(OverviewViewTest, APressCentresTheWindowAndAnEmptyStripShowsNoWindow) {
  ui::test_kit::UiEnvironment env;
  ViewsWindow views(env);
  std::vector<double> starts;
  views.overview->onScroll = [&starts](double start) { starts.push_back(start); };
  views.overview->setInputs({nullptr, 1, 0, 0, 10});
  env.settle();
  const ui::ColorRoles& colors = ui::Theme::of(views.overview).colors;
  const int middle = WaveformView::kHeight + OverviewView::kHeight / 2;
  // Without peaks: no primary outline of a window anywhere along the strip.
  for (int x = 2; x < 398; x += 7) EXPECT_NE(hex(views.at({x, middle})), hex(colors.primary)) << x;

  views.overview->setInputs({std::make_shared<std::vector<float>>(100, 0.5f), 1, 100, 20, 10});
  env.settle();
  views.window->click({200, double(middle)});
  env.settle();
  ASSERT_FALSE(starts.empty());
  // Pixel 200 of 400 is 50 s in a 100 s recording, and centring a 10 s window there starts it at
  // 45 s.
  EXPECT_NEAR(starts[0], 45, 0.5);
  // With as many columns as peaks, column 0 gives 5 rather than its own 1, and column 2 gives 9
  // rather than 2, so a column also takes in the next peak. An empty list gives 0.
  EXPECT_EQ(OverviewView::columnPeak({1, 5, 2, 9}, 0, 4), 5);
  EXPECT_EQ(OverviewView::columnPeak({1, 5, 2, 9}, 2, 4), 9);
  EXPECT_EQ(OverviewView::columnPeak({}, 0, 4), 0);
}

TEST(NudgeFieldTest, ItsButtonsMoveTheEdgeByATenthAndSayWhichWay) {
  ui::test_kit::UiEnvironment env;
  auto* field = new NudgeField(QStringLiteral("Start"));
  field->setValue(QStringLiteral("0:12.3"));
  ui::test_kit::TestWindow window(QSize(220, 40), field);
  env.settle();
  int minus = 0;
  int plus = 0;
  field->onMinus = [&minus] { ++minus; };
  field->onPlus = [&plus] { ++plus; };
  EXPECT_EQ(field->minusButton()->toolTip(), u"Start \u22120.1 s");
  EXPECT_EQ(field->plusButton()->toolTip(), u"Start +0.1 s");
  // The buttons' geometry is relative to the field, which serves as window coordinates because the
  // field is the window's whole content.
  window.click(QRectF(field->minusButton()->geometry()).center());
  window.click(QRectF(field->plusButton()->geometry()).center());
  window.click(QRectF(field->plusButton()->geometry()).center());
  env.settle();
  // One click against two makes swapped handlers show up in the counts.
  EXPECT_EQ(minus, 1);
  EXPECT_EQ(plus, 2);
}

}  // namespace
