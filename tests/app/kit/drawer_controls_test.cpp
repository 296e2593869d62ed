// Drawer controls: the picker's entries and selection, its swatch sizes and the
// name's place, the previews of each theme, and the stepper's value box and
// disabled half.
#include "kit/drawer_controls.h"

#include <gtest/gtest.h>

#include "ui/test_kit/ui_test_kit.h"

namespace {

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
  EXPECT_EQ(DrawerThemePicker::swatchSize(280), QSizeF(64, 46));
  // Under the first swatch a name wider than it starts at the left edge; under the last it ends at the right.
  EXPECT_EQ(DrawerThemePicker::nameLeft(0, 64, 100, 280), 0);
  EXPECT_EQ(DrawerThemePicker::nameLeft(3, 64, 100, 280), 180);
  EXPECT_EQ(DrawerThemePicker::nameLeft(1, 64, 40, 280), 72 + 32 - 20) << "centred under the swatch";
}

TEST(DrawerThemePicker, ThePreviewsPaintEachThemesScene) {
  const auto paint = [](DrawerThemePicker::Entry entry) {
    QImage image(100, 72, QImage::Format_ARGB32);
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

TEST(DrawerStepper, TheValueBoxGrowsWithTheTextScaleAndAMissingActionFades) {
  EXPECT_EQ(DrawerStepper::valueBoxWidth(1.0), 54);
  EXPECT_EQ(DrawerStepper::valueBoxWidth(1.5), 78);
  ui::test_kit::UiEnvironment env;
  ui::test_kit::TestWindow window(QSize(300, 100));
  ui::Theme::provide(window.widget(), AppTheme::data(AppThemeKey::standardLight));
  auto* stepper = new DrawerStepper(QStringLiteral("text size"), QStringLiteral("100 %"), window.widget());
  int increased = 0;
  stepper->onIncrease = [&] { ++increased; };
  stepper->setGeometry(QRect(QPoint(10, 10), stepper->sizeHint()));
  stepper->show();
  EXPECT_EQ(stepper->width(), 36 + 1 + 54 + 1 + 36);
  EXPECT_EQ(stepper->decreaseTooltip(), QStringLiteral("Decrease text size"));
  window.click({20, 26});  // the minus half, without an action
  window.click({10.0 + stepper->width() - 18, 26});
  EXPECT_EQ(increased, 1);
  env.settle();
  const QImage shot = window.grab().convertToFormat(QImage::Format_ARGB32);
  shot.save(QStringLiteral("drawer-stepper.png"));
  const QColor ground = shot.pixelColor(5, 5);
  const QColor fill = ui::alphaBlend(ui::atOpacity(ui::Theme::of(stepper).colors.onSurface, 0.07), ground);
  const QColor minus = shot.pixelColor(10 + 18, 26),
               plusBar = shot.pixelColor(10 + stepper->width() - 18, 26 - 4);
  EXPECT_GT(qGray(fill.rgb()) - qGray(minus.rgb()), 5) << "the faded minus still shows";
  EXPECT_GT(qGray(minus.rgb()) - qGray(plusBar.rgb()), 40) << "the plus, with its action, is much darker";
}

}  // namespace
