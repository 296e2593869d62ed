// The sketchpad's hand-sized buttons take their looks from ui::Button: a dock button's selected chip and
// its dimmed icon when disabled, the zoom lock's tint, the panels' close glyph from the icon font, and the
// add-page disc inside its ring's rim.
#include <gtest/gtest.h>

#include "screens/sketch/canvas/sketch_add_page_button.h"
#include "screens/sketch/chrome/dock_controls.h"
#include "screens/sketch/chrome/sketch_panels.h"
#include "screens/sketch/chrome/sketch_zoom_panel.h"
#include "ui/icons.h"
#include "ui/test_kit/place.h"
#include "ui/test_kit/ui_test_kit.h"

namespace {

using ui::test_kit::hex;

// Each test places one widget in a real 300 by 200 window and judges it by pixels of a grabbed
// image. Expected colours come from the window's own theme, so the tests hold for whatever palette
// that theme has.
class SketchButtonsTest : public ::testing::Test {
 protected:
  // One fixed pixel format keeps colours from different grabs comparable with ==.
  QImage shot() { return window.grab().convertToFormat(QImage::Format_ARGB32); }
  // Members are built in declaration order and destroyed in reverse, so the environment exists
  // before the window and outlives it.
  ui::test_kit::UiEnvironment env;
  ui::test_kit::TestWindow window{QSize(300, 200)};
};

TEST_F(SketchButtonsTest, ADockButtonRaisesItsChipWhenSelectedAndDimsItsIconWhenDisabled) {
  const auto& colors = ui::Theme::of(window.widget()).colors;
  QColor drawnIn;
  // The icon painter draws nothing and only records its ink, so the pixels sampled below show the
  // chip or the ground, never an icon.
  auto* b = place(window,
                  new DockButton(QStringLiteral("Pen"), [&](QPainter&, const QRectF&, const QColor& ink,
                                                            const DockButton&) { drawnIn = ink; }),
                  QRect(10, 10, dock::kButton, dock::kButton));
  // (5, 5) lies outside the button, which starts at (10, 10), and so gives the bare window colour.
  const QColor ground = shot().pixelColor(5, 5);
  EXPECT_EQ(hex(shot().pixelColor(14, 27)), hex(ground)) << "a normal button shows no chip";
  EXPECT_EQ(hex(drawnIn), hex(dock::buttonIconColor(colors, dock::ButtonLook::Normal)));
  b->setSelected(true);
  EXPECT_EQ(b->state(), dock::ButtonLook::Selected);
  EXPECT_EQ(hex(shot().pixelColor(14, 27)), hex(dock::chipFill(colors, false)));
  EXPECT_EQ(hex(drawnIn), hex(colors.primary));
  // The button is still selected here, so this also checks that the disabled look wins over the
  // selected one.
  b->setButtonEnabled(false);
  // The grab comes before the ink is read, because drawnIn changes only when the button paints.
  const QImage disabled = shot();
  EXPECT_EQ(hex(drawnIn), hex(dock::buttonIconColor(colors, dock::ButtonLook::Disabled)));
  EXPECT_EQ(hex(disabled.pixelColor(14, 27)), hex(ground)) << "a disabled button shows no chip";
  EXPECT_EQ(b->toolTip(), "Pen");
  EXPECT_EQ(b->accessibleName(), "Pen");
}

TEST_F(SketchButtonsTest, TheZoomLockIsTintedWhileLockedAndNamesWhatAClickDoes) {
  const auto& colors = ui::Theme::of(window.widget()).colors;
  auto* panel =
      place(window, new SketchZoomPanel(1, 0.5, false, {}), QRect(0, 0, SketchZoomPanel::kWidth, 56));
  env.settle();
  // look() needs the ui::Button type; the assertion below ends the test before a failed cast is
  // dereferenced.
  auto* lock = dynamic_cast<ui::Button*>(panel->lockButton());
  ASSERT_NE(lock, nullptr);
  EXPECT_EQ(lock->accessibleName(), "Lock zoom");
  EXPECT_FALSE(lock->look().background.isValid());
  EXPECT_EQ(lock->look().iconFamily, icons::family());
  panel->setValues(1, 0.5, true);
  EXPECT_EQ(lock->accessibleName(), "Unlock zoom");
  const QImage locked = shot();
  // The corner pixel lies outside the round disc and shows what the translucent tint is blended
  // over.
  const QColor behind = locked.pixelColor(lock->mapTo(window.widget(), QPoint(1, 1)));
  const QColor disc = locked.pixelColor(lock->mapTo(window.widget(), QPoint(4, lock->height() / 2)));
  const QColor tinted = ui::alphaBlend(ui::atOpacity(colors.primary, 0.16), behind);
  // The three channel differences are summed, so a rounding error of one step in each of red,
  // green and blue still passes.
  EXPECT_LE(std::abs(disc.red() - tinted.red()) + std::abs(disc.green() - tinted.green()) +
                std::abs(disc.blue() - tinted.blue()),
            3)
      << hex(disc) << " for " << hex(tinted) << ": the locked disc's tint at its edge; its corner is clear";
}

TEST_F(SketchButtonsTest, ThePanelsCloseButtonDrawsTheIconFontsCloseGlyph) {
  auto* close = place(window, new SketchPanelCloseButton, QRect(10, 10, 32, 32));
  EXPECT_EQ(close->look().iconFamily, icons::family());
  EXPECT_EQ(close->accessibleName(), "Close");
  const QImage drawn = shot();
  // Counts the pixels of the button's 32 by 32 box that differ from the ground outside it. Asking
  // for just over 20 of 1024 leaves room for differences in font rendering.
  int ink = 0;
  for (int x = 10; x < 42; ++x)
    for (int y = 10; y < 42; ++y) ink += drawn.pixelColor(x, y) != drawn.pixelColor(5, 5);
  EXPECT_GT(ink, 20) << "the glyph is drawn";
}

TEST_F(SketchButtonsTest, TheAddPageDiscStandsInsideTheRingsRim) {
  const auto& colors = ui::Theme::of(window.widget()).colors;
  auto* add = place(window, new SketchAddPageButton,
                    QRect(10, 10, SketchAddPageButton::kSide, SketchAddPageButton::kSide));
  // No pull but a page being added: this gives the armed look without depending on a pull's
  // progress.
  add->setPull(0, true, false);
  const QImage armed = shot();
  const int middle = 10 + SketchAddPageButton::kSide / 2;
  EXPECT_EQ(hex(armed.pixelColor(middle - 16, middle)), hex(colors.primary)) << "the armed disc";
  // The division gives the disc's inset from the button's edge, and 3 px less lands just outside
  // the disc. With a side 12 px larger than the disc, x would be 10 + 6 - 3 = 13.
  const int rimInside = 10 + (SketchAddPageButton::kSide - SketchAddPageButton::kDisc) / 2 - 3;
  EXPECT_NE(hex(armed.pixelColor(rimInside, middle)), hex(colors.primary)) << "the rim between ring and disc";
}

}  // namespace
