// The tool dock and its controls over the live tool state, clicked and dragged through a real window.
#include "screens/sketch/chrome/sketch_dock.h"

#include <gtest/gtest.h>

#include "platform/kv_io.h"
#include "screens/sketch/chrome/dock_controls.h"
#include "screens/sketch/chrome/floating_dock.h"
#include "sketch_model/sketch_model_tools.h"
#include "ui/test_kit/ui_test_kit.h"

namespace {

// The dock works on a real SketchToolController, so a test clicks a control and then reads the
// result from the controller, the dock's own getters or the stored keys. The saves counter goes up
// each time the dock asks for its state to be saved.
class SketchDockTest : public ::testing::Test {
 protected:
  SketchDockTest() {
    dock = new SketchDock(
        tools, [this] { ++saves; }, window.widget());
    // The area limits how large the dock may become, so it is set before the size hint is used.
    dock->setArea(QRectF(0, 0, 1000, 700));
    env.pump(16);
    place();
    dock->show();
    env.pump(16);
  }
  // No layout manages the dock here. Whenever its content changes, as when a panel opens, the test
  // must give it its new preferred size itself.
  void place() { dock->setGeometry(QRect(QPoint(0, 0), dock->sizeHint())); }
  QPointF centre(QWidget* w) const { return QPointF(w->mapTo(window.widget(), w->rect().center())); }
  // A failed ASSERT here leaves only this helper, not the calling test, which then carries on
  // without the click. The placing and second pump afterwards let the next click compute its
  // target from up-to-date geometry.
  void click(QWidget* w) {
    ASSERT_TRUE(w);
    ASSERT_TRUE(w->isVisible());
    window.click(centre(w));
    env.pump(16);
    place();
    env.pump(16);
  }

  ui::test_kit::UiEnvironment env;
  ui::test_kit::TestWindow window{QSize(1000, 700)};
  SketchToolController tools;
  SketchDock* dock = nullptr;
  int saves = 0;
};

TEST_F(SketchDockTest, APenIsPickedThenItsSizesOpenAndThePresetsAndTheSliderSetTheSize) {
  click(dock->penButton("pencil"));
  EXPECT_EQ(tools.penId, "pencil");
  EXPECT_EQ(saves, 1);
  EXPECT_TRUE(dock->penButton("pencil")->isSelected());
  EXPECT_FALSE(dock->penButton("fountain")->isSelected());
  EXPECT_EQ(dock->penButton("pencil")->toolTip(), "Pencil \u00b7 click for size");
  EXPECT_FALSE(dock->panel());

  // Clicking a pen that is already picked opens its sizes; the first click above only picked it.
  click(dock->penButton("pencil"));
  ASSERT_EQ(dock->panel(), std::optional<QString>("size"));
  ASSERT_EQ(dock->panelButtons().size(), 3);
  click(dock->panelButtons()[0]);
  EXPECT_DOUBLE_EQ(tools.penSize(), tools.pen().presets[0]);
  EXPECT_TRUE(dock->panelButtons()[0]->isSelected());

  // The slider: a click at its far end is the pen's largest size, saved when let go.
  DockSlider* slider = dock->sizeSlider();
  ASSERT_TRUE(slider);
  const QRectF track = slider->trackBox();
  const int before = saves;
  // The click() helper always hits a widget's centre, so the far end needs a direct click. One
  // pixel is taken off because right() is the track's outer edge.
  window.click(
      QPointF(slider->mapTo(window.widget(), QPoint(int(track.right()) - 1, int(track.center().y())))));
  env.pump(16);
  // The tolerance is the size change that two pixels of track stand for: a range of 10 over 100 px
  // would allow 0.2.
  EXPECT_NEAR(tools.penSize(), tools.pen().maxSize,
              (tools.pen().maxSize - tools.pen().minSize) / track.width() * 2);
  EXPECT_EQ(saves, before + 1) << "saved on release";
  ASSERT_TRUE(dock->opacitySlider()) << "the pencil's opacity can be set";
  click(dock->penButton("pencil"));
  EXPECT_FALSE(dock->panel()) << "a second click closes it";

  click(dock->penButton("fountain"));
  click(dock->penButton("fountain"));
  ASSERT_EQ(dock->panel(), std::optional<QString>("size"));
  EXPECT_FALSE(dock->opacitySlider()) << "the fountain pen has no opacity";
}

TEST_F(SketchDockTest, TheSliderFollowsADragAndStopsAtItsBounds) {
  // The first click selects the eraser and the second opens its options.
  click(dock->eraserButton());
  click(dock->eraserButton());
  ASSERT_EQ(dock->panel(), std::optional<QString>("eraser"));
  DockSlider* slider = dock->sizeSlider();
  ASSERT_TRUE(slider);
  const QRectF track = slider->trackBox();
  auto mouse = window.mouse();
  const QPointF start = QPointF(slider->mapTo(window.widget(), track.center().toPoint()));
  mouse.down(start);
  env.pump(16);
  // A full track width from the centre ends half a width beyond the track, so the value has to be
  // clamped.
  mouse.moveTo(start + QPointF(track.width(), 0));
  env.pump(16);
  EXPECT_DOUBLE_EQ(tools.eraserSize, 60) << "dragged past the end: the bound";
  mouse.moveTo(start - QPointF(track.width(), 0));
  env.pump(16);
  EXPECT_DOUBLE_EQ(tools.eraserSize, 6);
  mouse.moveTo(start);
  env.pump(16);
  // (6 + 60) / 2 is 33; the margin covers the start point being rounded to a whole pixel.
  EXPECT_NEAR(tools.eraserSize, 33, 1.5) << "the middle of 6..60";
  // Read after the moves, so the check below counts only what the release adds.
  const int before = saves;
  mouse.up();
  env.pump(16);
  EXPECT_EQ(saves, before + 1);
}

TEST_F(SketchDockTest, EraserModesShapesLassoTogglesAndColours) {
  click(dock->eraserButton());
  EXPECT_EQ(tools.mode(), "eraser");
  EXPECT_EQ(dock->eraserButton()->toolTip(), "Eraser \u00b7 click for options");
  click(dock->eraserButton());
  ASSERT_TRUE(dock->eraserModes());
  const int before = saves;
  window.click(QPointF(
      dock->eraserModes()->mapTo(window.widget(), dock->eraserModes()->optionBox(0).center().toPoint())));
  env.pump(16);
  EXPECT_EQ(tools.eraserMode, "stroke");
  EXPECT_EQ(saves, before + 1) << "the selected option reports too";
  window.click(QPointF(
      dock->eraserModes()->mapTo(window.widget(), dock->eraserModes()->optionBox(1).center().toPoint())));
  env.pump(16);
  EXPECT_EQ(tools.eraserMode, "pixel");

  // Unlike a pen or the eraser, one click here both selects the mode and opens the panel.
  click(dock->shapesButton());
  EXPECT_EQ(tools.mode(), "shape");
  ASSERT_EQ(dock->panel(), std::optional<QString>("shapes"));
  ASSERT_EQ(dock->panelButtons().size(), 7);
  click(dock->panelButtons()[1]);
  EXPECT_EQ(tools.shape, "rect");
  EXPECT_EQ(dock->panel(), std::optional<QString>("shapes")) << "the shapes panel stays open";

  // The shape mode chosen above is what the second lasso click has to restore.
  click(dock->lassoButton());
  EXPECT_EQ(tools.mode(), "lasso");
  click(dock->lassoButton());
  EXPECT_EQ(tools.mode(), "shape") << "back to the mode before the lasso";

  click(dock->inkToShapeButton());
  EXPECT_TRUE(tools.inkToShape);
  EXPECT_TRUE(dock->inkToShapeButton()->isActive());
  EXPECT_EQ(dock->inkToShapeButton()->state(), dock::ButtonLook::Active);
  EXPECT_EQ(KV::get("qen:sketch:inkToShape"), "1");
  click(dock->neatButton());
  EXPECT_TRUE(tools.neatInk);
  EXPECT_EQ(dock->neatButton()->toolTip(), "Neat writing: on \u00b7 words tidy as you finish them");

  QString shown;
  dock->toast = [&](const QString& text) { shown = text; };
  click(dock->handwritingButton());
  EXPECT_EQ(tools.lassoAction, std::optional<QString>("text"));
  EXPECT_EQ(shown, "Circle the handwriting to turn into text");
  // Cleared so that the toast from entering cannot hide whether leaving shows one.
  shown.clear();
  click(dock->handwritingButton());
  EXPECT_NE(tools.mode(), "lasso");
  EXPECT_TRUE(shown.isEmpty()) << "no toast on the way out";

  click(dock->penButton("fountain"));
  click(dock->colorDots()[2]);
  EXPECT_EQ(tools.color(), tools.slotColor(2));
  EXPECT_TRUE(dock->colorDots()[2]->isSelected());
  // The same dot again: the first click chose the slot, this one opens the palette for it.
  click(dock->colorDots()[2]);
  ASSERT_EQ(dock->panel(), std::optional<QString>("palette")) << "the selected dot opens the palette";
  // panelButtons() now returns the palette's swatches, in the order of pickerPalette(), so index 4
  // is compared with entry 4.
  click(dock->panelButtons()[4]);
  EXPECT_EQ(tools.color().rgba(), sketch_model::pickerPalette()[4]);
  EXPECT_FALSE(dock->panel()) << "a swatch closes its panel";
}

TEST_F(SketchDockTest, ColoursAreAddedUpToTenAndOnlyThoseFromTheFourthOnAreRemovedByAHold) {
  while (tools.colorSlots.size() < 9) tools.addColorSlot();
  // The slots were added on the controller directly, so the dock needs a turn of events to show
  // them and then a new size.
  env.pump(16);
  place();
  ASSERT_TRUE(dock->addColorButton());
  // Takes the tenth and last slot, and also opens the palette for the new colour.
  click(dock->addColorButton());
  EXPECT_EQ(tools.colorSlots.size(), 10);
  EXPECT_EQ(dock->panel(), std::optional<QString>("palette"));
  EXPECT_FALSE(dock->addColorButton()) << "no more than ten";
  // Indexes start at 0, so dot 2 is the third colour, which stays, and dot 3 the fourth, the first
  // that can be removed.
  EXPECT_FALSE(dock->colorDots()[2]->hasLongPress());
  ASSERT_TRUE(dock->colorDots()[3]->hasLongPress());
  auto mouse = window.mouse();
  mouse.down(centre(dock->colorDots()[3]));
  // The button is kept down for 700 ms so that the press counts as a hold and not as a click.
  env.pump(700);
  mouse.up();
  env.pump(16);
  EXPECT_EQ(tools.colorSlots.size(), 9);
}

TEST_F(SketchDockTest, TheTrayOpensToItsArtPensAndTheRailScrollsWithTheWheel) {
  // Whether the tray is open is stored, so a value left from before would upset the closed state
  // expected next.
  KV::remove("sketch.pensOpen");
  EXPECT_FALSE(dock->pensOpen());
  // All twelve cells exist even while the tray is closed; opening it only widens the visible part.
  EXPECT_EQ(dock->trayCells().size(), 12);
  // Four and a half cells of 26 px make 117; the half cell hints that more pens follow.
  EXPECT_EQ(dock->tray()->width(), 117) << "four pens and a half";
  click(dock->trayToggle());
  EXPECT_TRUE(dock->pensOpen());
  EXPECT_EQ(KV::get("sketch.pensOpen"), "1");
  EXPECT_EQ(dock->tray()->width(), 319);
  EXPECT_EQ(dock->trayToggle()->toolTip(), "Show fewer pens");
  click(dock->penButton("watercolor"));
  EXPECT_EQ(tools.penId, "watercolor");

  // A narrow area bounds the bar; the wheel scrolls it and its ends fade.
  dock->setArea(QRectF(0, 0, 400, 700));
  env.pump(16);
  place();
  env.pump(16);
  DockScroll* bar = dock->bar();
  EXPECT_EQ(bar->width(), 356);
  // Without room to scroll, the wheel checks below would mean nothing, so the test stops here.
  ASSERT_GT(bar->maxOffset(), 0);
  EXPECT_FALSE(bar->ends().back);
  EXPECT_TRUE(bar->ends().forward);
  // A vertical wheel turn over the horizontal bar has to move it forward.
  window.wheel(centre(dock->shapesButton()), QPoint(0, -120), QPoint(0, -60));
  env.pump(16);
  EXPECT_GT(bar->offset(), 0);
  EXPECT_TRUE(bar->ends().back);
  EXPECT_TRUE(bar->rimShown()) << "the thumb shows while it scrolls";
  env.pump(2700);
  // The wheel event was sent over the bar, so the mouse is moved to the window's far corner before
  // the thumb is expected to go.
  window.mouse().hover(QPointF(990, 690));
  env.pump(16);
  EXPECT_FALSE(bar->rimShown()) << "and goes 2.6 s later with the mouse elsewhere";
}

TEST_F(SketchDockTest, InAColumnThePanelStandsOnThePageSide) {
  // The arguments are vertical and left, so this is a column at the right edge.
  dock->setOrientation(true, false);
  // The current pen is already picked, so a single click opens its panel.
  click(dock->penButton(tools.penId));
  ASSERT_TRUE(dock->panelFrame());
  place();
  env.pump(16);
  EXPECT_LT(dock->panelFrame()->geometry().right(), dock->bar()->geometry().left())
      << "at the right edge the panel is left of the bar";
  EXPECT_TRUE(dock->sizeSlider()->params().vertical);
  EXPECT_EQ(dock->penButton("fountain")->sizeHint(), QSize(36, 26));
}

// The floating dock around the tool dock: dragged by its side to the left edge it turns into a column.
TEST(FloatingDockTest, ADragAcrossTheRowDocksItAsAColumnAtTheLeft) {
  ui::test_kit::UiEnvironment env;
  ui::test_kit::TestWindow window{QSize(1000, 700)};
  SketchToolController tools;
  auto* dock = new SketchDock(tools, {});
  FloatingDockInputs in;
  in.size = {1000, 700};
  in.area = QRectF(0, 44, 1000, 612);
  in.anchor = {340, 48};
  // The floating dock decides where and which way the bar stands, and this callback passes the
  // orientation on to the tool dock inside.
  auto* floating = new FloatingDock(
      in, dock, [dock](bool v, bool l) { dock->setOrientation(v, l); }, {}, window.widget());
  floating->show();
  env.pump(50);
  ASSERT_TRUE(floating->isVisible());
  EXPECT_FALSE(dock->vertical());
  const QRect box = floating->geometry();
  // The area starts at 44, and 6 px inside it is 50, so the anchor's 48 is moved down to that
  // limit.
  EXPECT_EQ(box.top(), 50) << "the anchor's height, 6 inside the area";
  auto mouse = window.mouse();
  // Four pixels from the left edge is the dock's own side, so the press does not land on a tool.
  const QPointF grab(box.left() + 4, box.center().y());
  mouse.down(grab);
  mouse.moveTo(grab + QPointF(0, 20));  // across the row: the dock's own drag
  env.pump(16);
  // Forty even steps lead from 20 px below the grab point to (30, 350): at i = 40 the height is
  // grab.y() + 20 + 330 - grab.y(). The drop is therefore near the left edge, at the height
  // checked at the end.
  for (int i = 1; i <= 40; ++i) {
    mouse.moveTo(QPointF(grab.x() + (30 - grab.x()) * i / 40.0, grab.y() + 20 + (330 - grab.y()) * i / 40.0));
    env.pump(16);
  }
  EXPECT_TRUE(floating->model().puck()) << "dragged as a puck";
  env.pump(200);  // held still: a drop, not a fling
  mouse.up();
  env.pump(100);
  EXPECT_FALSE(floating->model().collapsed());
  EXPECT_TRUE(dock->vertical());
  // The column keeps the same 6 px distance from the area's left edge, which is at 0.
  EXPECT_EQ(floating->geometry().left(), 6);
  EXPECT_NEAR(floating->geometry().center().y(), 350, 2) << "centred on the drop";
}

}  // namespace
