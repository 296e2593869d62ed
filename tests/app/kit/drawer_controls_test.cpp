// Drawer controls: the picker's entries and selection, its swatch sizes and the
// name's place, the previews of each theme, and the stepper's value box and
// disabled half.
#include "kit/drawer_controls.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QHelpEvent>
#include <QToolTip>

#include "ui/test_kit/ui_test_kit.h"

namespace {

// Both standard keys map to index 0, so the picker marks the same entry whichever of the two is
// active; the other themes follow at 1 to 3. The entry itself is nullopt, which yields the same
// name as the key standardDark.
TEST(DrawerThemePicker, StandardStandsForBothStandardThemes) {
  const std::pair<AppThemeKey, int> rows[] = {{AppThemeKey::standardDark, 0},
                                              {AppThemeKey::standardLight, 0},
                                              {AppThemeKey::lucid, 1},
                                              {AppThemeKey::cyberObsidian, 2},
                                              {AppThemeKey::playfulCorporate, 3}};
  for (const auto& [key, index] : rows) EXPECT_EQ(DrawerThemePicker::selectedIndex(key), index);
  EXPECT_EQ(DrawerThemePicker::nameOf(std::nullopt), QStringLiteral("Standard"));
  EXPECT_EQ(DrawerThemePicker::nameOf(AppThemeKey::standardDark), QStringLiteral("Standard"));
  EXPECT_EQ(DrawerThemePicker::nameOf(AppThemeKey::lucid), QStringLiteral("Glassy Sea"));
  EXPECT_EQ(DrawerThemePicker::nameOf(AppThemeKey::playfulCorporate), QStringLiteral("Milky Way"));
}

TEST(DrawerThemePicker, SwatchesShareTheWidthAndTheNameStaysInTheRow) {
  // Four swatches and three gaps of 8 fill the width: (280 − 3 × 8) / 4 = 64. Neighbouring left
  // edges are therefore 72 apart, the step used in the last case below.
  EXPECT_EQ(DrawerThemePicker::swatchSize(280), QSizeF(64, 46));
  // Under the first swatch a name wider than it starts at the left edge; under the last it ends at the right.
  EXPECT_EQ(DrawerThemePicker::nameLeft(0, 64, 100, 280), 0);
  // Centred, the name would start at 3 × 72 + 32 − 50 = 198 and end at 298, past the row's 280, so
  // it is held at 280 − 100 = 180. The first case gives 32 − 50 = −18 and is held at 0.
  EXPECT_EQ(DrawerThemePicker::nameLeft(3, 64, 100, 280), 180);
  EXPECT_EQ(DrawerThemePicker::nameLeft(1, 64, 40, 280), 72 + 32 - 20) << "centred under the swatch";
}

TEST(DrawerThemePicker, ThePreviewsPaintEachThemesScene) {
  const auto paint = [](DrawerThemePicker::Entry entry) {
    QImage image(100, 72, QImage::Format_ARGB32);
    // A new QImage has uninitialised pixels, so it is cleared first; otherwise a spot the preview
    // leaves bare would compare against leftover memory.
    image.fill(Qt::transparent);
    QPainter p(&image);
    DrawerThemePicker::paintPreview(p, entry, QSizeF(100, 72));
    return image;
  };
  const QImage standard = paint(std::nullopt);
  EXPECT_EQ(standard.pixelColor(4, 4), QColor(0xF1, 0xF3, 0xF4)) << "upper left: the light scene";
  EXPECT_EQ(standard.pixelColor(97, 69), QColor(0x12, 0x12, 0x12)) << "lower right: the dark one";
  const QImage milky = paint(AppThemeKey::playfulCorporate);
  EXPECT_EQ(milky.pixelColor(2, 2), QColor(0xF3, 0xF4, 0xF1));
  // The accent dot: the primary colour at (W − a − c, b + c / 2).
  EXPECT_EQ(milky.pixelColor(100 - 13 - 5, int(0.15 * 72 + 2)),
            AppTheme::data(AppThemeKey::playfulCorporate)->colors.primary);
}

// The picker starts on standardDark while the provided theme is standardLight, so its selection
// comes from its own key and not from the theme around it. A width of 304 leaves 280 for the row
// after 12 on each side, which gives swatches of 64 × 46. Settling ends the first layout before a
// test measures anything.
class DrawerPickerTest : public ::testing::Test {
 protected:
  DrawerPickerTest() {
    ui::Theme::provide(window.widget(), AppTheme::data(AppThemeKey::standardLight));
    picker->setGeometry(0, 0, 304, picker->sizeHint().height());
    picker->show();
    env.settle();
  }
  ui::test_kit::UiEnvironment env;
  ui::test_kit::TestWindow window{QSize(500, 200)};
  DrawerThemePicker* picker = new DrawerThemePicker(AppThemeKey::standardDark, window.widget());
};

TEST_F(DrawerPickerTest, EachSwatchHasATooltipAndIsOneNamedButtonWithItsSelectedState) {
  const struct {
    QString tooltip, name;
  } rows[] = {{"Standard — light or dark, like your device", "Standard theme"},
              {"Glassy Sea", "Glassy Sea theme"},
              {DrawerThemePicker::nameOf(AppThemeKey::cyberObsidian),
               DrawerThemePicker::nameOf(AppThemeKey::cyberObsidian) + " theme"},
              {"Milky Way", "Milky Way theme"}};
  // The interface is asked for its state on each call, so the same lambda serves before and after
  // setCurrent.
  const auto checked = [&](int i) {
    return QAccessible::queryAccessibleInterface(picker->swatch(i))->state().checked;
  };
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    ThemeSwatch* swatch = picker->swatch(i);
    EXPECT_EQ(swatch->toolTip(), rows[i].tooltip);
    QAccessibleInterface* a11y = QAccessible::queryAccessibleInterface(swatch);
    ASSERT_NE(a11y, nullptr);
    EXPECT_EQ(a11y->role(), QAccessible::Button);
    EXPECT_EQ(a11y->text(QAccessible::Name), rows[i].name);
    EXPECT_TRUE(a11y->state().checkable);
    EXPECT_EQ(a11y->childCount(), 0) << "the painting is not exposed";
    // swatchRect is fractional while a widget has whole pixels; toAlignedRect gives the smallest
    // whole rectangle that contains it, so the button never cuts off part of its painting.
    EXPECT_EQ(swatch->geometry(), picker->swatchRect(i).toAlignedRect());
    EXPECT_EQ(checked(i), i == 0) << "standardDark selects Standard";
  }
  picker->setCurrent(AppThemeKey::playfulCorporate);
  EXPECT_FALSE(checked(0));
  EXPECT_TRUE(checked(3));

  // Hovering a swatch shows its tooltip; between swatches none.
  const QPoint over = picker->swatchRect(1).center().toPoint();
  // The event goes to the picker and not to the swatch, so the picker has to find the swatch from
  // the position. Sending it directly also avoids waiting for the hover delay.
  QHelpEvent help(QEvent::ToolTip, over, picker->mapToGlobal(over));
  QApplication::sendEvent(picker, &help);
  EXPECT_EQ(QToolTip::text(), "Glassy Sea");
  // The tooltip is global to the application, so it is taken down before another test reads its
  // text.
  QToolTip::hideText();
}

TEST_F(DrawerPickerTest, ANewNameCrossFadesOver160MsWhileItSlides) {
  picker->setCurrent(AppThemeKey::lucid);
  EXPECT_EQ(picker->shownName(), "Glassy Sea");
  EXPECT_EQ(picker->fadingName(), QStringLiteral("Standard"));
  // Half of the 160 ms. The tolerance of 0.15 is 24 ms of a linear fade, room for a frame falling
  // early or late.
  env.pump(80);
  EXPECT_NEAR(picker->nameOpacity(), 0.5, 0.15);
  env.pump(DrawerThemePicker::kNameFadeMs);
  EXPECT_EQ(picker->fadingName(), std::nullopt);
  EXPECT_EQ(picker->nameOpacity(), 1);
  picker->setCurrent(AppThemeKey::standardLight);
  // Both keys are called Standard. Had the second call restarted the fade, the fading name would
  // now be Standard instead of Glassy Sea.
  picker->setCurrent(AppThemeKey::standardDark);
  EXPECT_EQ(picker->fadingName(), QStringLiteral("Glassy Sea")) << "the same name does not fade again";
}

TEST_F(DrawerPickerTest, SwatchesResizeOver180MsWhenTheWidthChanges) {
  ASSERT_EQ(picker->swatchRect(0).size(), QSizeF(64, 46));
  picker->setGeometry(0, 0, 24 + 312, picker->height());  // content 312: swatches 72 × 52
  env.pump(16);
  // One frame into the animation the width must have left 64 but not reached 72, which rules out
  // both a jump and a missing start.
  const double early = picker->swatchRect(0).width();
  EXPECT_GT(early, 64);
  EXPECT_LT(early, 72);
  env.pump(DrawerThemePicker::kResizeMs);
  EXPECT_EQ(picker->swatchRect(0).size(), QSizeF(72, 52));
  EXPECT_EQ(picker->swatchRect(3).left(), 12 + 3 * (72 + 8)) << "the row follows the swatches";
  EXPECT_EQ(picker->swatch(3)->geometry(), picker->swatchRect(3).toAlignedRect());
}

TEST(DrawerStepper, EachHalfShowsItsTooltip) {
  ui::test_kit::UiEnvironment env;
  ui::test_kit::TestWindow window(QSize(300, 100));
  auto* stepper = new DrawerStepper(QStringLiteral("Text Zoom"), QStringLiteral("100 %"), window.widget());
  stepper->setGeometry(QRect(QPoint(10, 10), stepper->sizeHint()));
  stepper->show();
  const struct {
    int x;
    // Each half is 36 wide, so 18 from either outer edge is the middle of a half.
    QString tip;
  } rows[] = {{18, "Decrease Text Zoom"}, {stepper->width() - 18, "Increase Text Zoom"}};
  for (const auto& row : rows) {
    QHelpEvent help(QEvent::ToolTip, QPoint(row.x, 16), stepper->mapToGlobal(QPoint(row.x, 16)));
    QApplication::sendEvent(stepper, &help);
    EXPECT_EQ(QToolTip::text(), row.tip);
  }
  QToolTip::hideText();
}

TEST(DrawerStepper, TheValueBoxGrowsWithTheTextScaleAndAMissingActionFades) {
  EXPECT_EQ(DrawerStepper::valueBoxWidth(1.0), 54);
  // Half a step more of text scale adds 24, not the 27 that multiplying 54 by 1.5 would give, so
  // the box does not grow in plain proportion to the text.
  EXPECT_EQ(DrawerStepper::valueBoxWidth(1.5), 78);
  ui::test_kit::UiEnvironment env;
  ui::test_kit::TestWindow window(QSize(300, 100));
  ui::Theme::provide(window.widget(), AppTheme::data(AppThemeKey::standardLight));
  auto* stepper = new DrawerStepper(QStringLiteral("text size"), QStringLiteral("100 %"), window.widget());
  int increased = 0;
  // Only this action is set. The minus half keeps none, which makes it the disabled half in the
  // clicks and in the colours below.
  stepper->onIncrease = [&] { ++increased; };
  stepper->setGeometry(QRect(QPoint(10, 10), stepper->sizeHint()));
  stepper->show();
  EXPECT_EQ(stepper->width(), 36 + 1 + 54 + 1 + 36);
  EXPECT_EQ(stepper->decreaseTooltip(), QStringLiteral("Decrease text size"));
  window.click({20, 26});  // the minus half, without an action
  // Window coordinates: the stepper starts at x = 10 and is 128 wide, so this is 10 + 128 − 18 =
  // 120, the middle of the plus half.
  window.click({10.0 + stepper->width() - 18, 26});
  EXPECT_EQ(increased, 1);
  env.settle();
  const QImage shot = window.grab().convertToFormat(QImage::Format_ARGB32);
  shot.save(QStringLiteral("drawer-stepper.png"));
  // (5, 5) lies outside the stepper, which starts at (10, 10), so it shows the bare window. The
  // expected fill is then blended over that colour, as the grab holds only final, opaque colours.
  const QColor ground = shot.pixelColor(5, 5);
  const QColor fill = ui::alphaBlend(ui::atOpacity(ui::Theme::of(stepper).colors.onSurface, 0.07), ground);
  // The minus is read at the centre of its half. The plus is read 4 px above its centre, where
  // only its upright bar can be.
  const QColor minus = shot.pixelColor(10 + 18, 26),
               plusBar = shot.pixelColor(10 + stepper->width() - 18, 26 - 4);
  // A larger qGray is lighter. The margins put the three in order: fill, then the faded minus a
  // little darker, then the plus darker by more than 40.
  EXPECT_GT(qGray(fill.rgb()) - qGray(minus.rgb()), 5) << "the faded minus still shows";
  EXPECT_GT(qGray(minus.rgb()) - qGray(plusBar.rgb()), 40) << "the plus, with its action, is much darker";
}

}  // namespace
