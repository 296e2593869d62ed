// The tool dock over the live tool state, clicked through a real window.
#include "screens/sketch/sketch_dock.h"

#include <gtest/gtest.h>

#include "sketch_model/sketch_model_tools.h"
#include "ui/controls.h"
#include "ui/test_kit/ui_test_kit.h"

namespace {

class SketchDockTest : public ::testing::Test {
 protected:
  SketchDockTest() {
    dock = new SketchDock(
        tools, [this] { ++saves; }, window.widget());
    dock->setGeometry(QRect(QPoint(0, 0), QSize(700, dock->sizeHint().height())));
    dock->show();
    env.pump(16);
  }
  void click(QWidget* w) {
    ASSERT_TRUE(w);
    window.click(QPointF(w->mapTo(window.widget(), w->rect().center())));
    env.pump(16);
  }

  ui::test_kit::UiEnvironment env;
  ui::test_kit::TestWindow window{QSize(720, 400)};
  SketchToolController tools;
  SketchDock* dock = nullptr;
  int saves = 0;
};

TEST_F(SketchDockTest, APenIsPickedThenItsSizesOpenAndAPresetSetsTheSize) {
  click(dock->penButton("pencil"));
  EXPECT_EQ(tools.penId, "pencil");
  EXPECT_EQ(saves, 1);
  EXPECT_TRUE(dock->penButton("pencil")->isSelected());
  EXPECT_FALSE(dock->penButton("fountain")->isSelected());
  EXPECT_FALSE(dock->panel());

  click(dock->penButton("pencil"));
  ASSERT_EQ(dock->panel(), std::optional<QString>("size"));
  ASSERT_EQ(dock->panelButtons().size(), 3);
  click(dock->panelButtons()[0]);
  EXPECT_DOUBLE_EQ(tools.penSize(), tools.pen().presets[0]);
  EXPECT_TRUE(dock->panelButtons()[0]->isSelected());
  ASSERT_TRUE(dock->sizeSlider());
  dock->sizeSlider()->setValue(1);
  dock->sizeSlider()->onChanged(1);
  EXPECT_DOUBLE_EQ(tools.penSize(), tools.pen().maxSize) << "the slider spans the pen's range";
  click(dock->penButton("pencil"));
  EXPECT_FALSE(dock->panel()) << "a second tap closes it";
}

TEST_F(SketchDockTest, EraserShapesLassoAndColours) {
  click(dock->eraserButton());
  EXPECT_EQ(tools.mode(), "eraser");
  click(dock->eraserButton());
  EXPECT_EQ(dock->panel(), std::optional<QString>("eraser")) << "the eraser's options";
  click(dock->panelButtons()[1]);
  EXPECT_EQ(tools.eraserMode, "pixel");

  click(dock->shapesButton());
  EXPECT_EQ(tools.mode(), "shape");
  ASSERT_EQ(dock->panel(), std::optional<QString>("shapes"));
  ASSERT_EQ(dock->panelButtons().size(), 7);
  click(dock->panelButtons()[1]);
  EXPECT_EQ(tools.shape, "rect");

  click(dock->lassoButton());
  EXPECT_EQ(tools.mode(), "lasso");
  click(dock->lassoButton());
  EXPECT_EQ(tools.mode(), "shape") << "back to the mode before the lasso";

  click(dock->penButton("fountain"));
  const int dots = int(dock->colorDots().size());
  click(dock->colorDots()[2]);
  EXPECT_EQ(tools.color(), tools.slotColor(2));
  EXPECT_TRUE(dock->colorDots()[2]->isSelected());
  click(dock->colorDots()[2]);
  EXPECT_EQ(dock->panel(), std::optional<QString>("palette")) << "the selected dot opens the palette";
  click(dock->panelButtons()[4]);
  EXPECT_EQ(tools.color().rgba(), sketch_model::pickerPalette()[4]);
  EXPECT_EQ(dock->colorDots().size(), dots);
}

}  // namespace
