// Tile windows: the scope's notices, the surface and bar of plain and frosted
// themes, and the bar's shadow band.
#include "kit/tile_window.h"

#include <gtest/gtest.h>

#include <QPainter>

#include "ui/scope.h"
#include "ui/test_kit/ui_test_kit.h"

namespace {

using ui::test_kit::hex;

// The counter pins down when listeners hear of a change: providing an equal value again leaves it
// at 0, a colour going from unset to red makes 1, and a new key with the same red makes 2.
TEST(TileWindowScope, NotifiesWhenTheKeyOrTheColourChanges) {
  QWidget owner;
  TileWindowScope::provide(&owner, {AppThemeKey::lucid, std::nullopt});
  int notices = 0;
  Subscription s =
      ui::Scope<TileWindowScope>::maybeOf(&owner)->listen([&](const TileWindowScope&) { ++notices; });
  TileWindowScope::provide(&owner, {AppThemeKey::lucid, std::nullopt});
  EXPECT_EQ(notices, 0);
  TileWindowScope::provide(&owner, {AppThemeKey::lucid, QColor(Qt::red)});
  TileWindowScope::provide(&owner, {AppThemeKey::cyberObsidian, QColor(Qt::red)});
  EXPECT_EQ(notices, 2);
  EXPECT_FALSE(TileWindowScope::maybeOf(nullptr));
}

TEST(TileWindow, PlainThemesFillTheBodyAndBarColours) {
  ui::test_kit::UiEnvironment env;
  ui::test_kit::TestWindow window(QSize(200, 120));
  auto* surface =
      new TileWindowSurface(AppThemeKey::cyberObsidian, QColor(0x33, 0x66, 0x99), window.widget());
  surface->setGeometry(window.widget()->rect());
  // Made after the surface under the same parent, so it stacks above it and covers the top 40 of
  // the 120 rows. That is why (100, 80) reads the surface and (100, 20) the bar.
  auto* bar = new TileWindowBar(AppThemeKey::standardLight, window.widget());
  bar->setGeometry(0, 0, 200, 40);
  surface->show();
  bar->show();
  env.settle();
  const QImage shot = window.grab().convertToFormat(QImage::Format_ARGB32);
  EXPECT_EQ(hex(shot.pixelColor(100, 80)),
            hex(AppTheme::tileBodyColor(AppThemeKey::cyberObsidian, QColor(0x33, 0x66, 0x99))));
  EXPECT_EQ(hex(shot.pixelColor(100, 20)), hex(AppTheme::tileBarColor(AppThemeKey::standardLight)));
  // These two surfaces are never shown; wash() is asked directly. With a tile colour it is that
  // colour at 0.42, without one it is white at 0.06.
  TileWindowSurface lucid(AppThemeKey::lucid, QColor(0x33, 0x66, 0x99));
  EXPECT_EQ(hex(lucid.wash()), hex(ui::atOpacity(QColor(0x33, 0x66, 0x99), 0.42)));
  EXPECT_EQ(hex(TileWindowSurface(AppThemeKey::lucid, std::nullopt).wash()),
            hex(ui::atOpacity(Qt::white, 0.06)));
}

TEST(TileWindowBarShadow, NothingAtZeroAndHalfBlackAtTheTopInADarkTheme) {
  for (const auto& [key, top] :
       {std::pair{AppThemeKey::standardDark, 0.5}, {AppThemeKey::standardLight, 0.26}}) {
    ui::test_kit::UiEnvironment env;
    ui::test_kit::TestWindow window(QSize(200, 100));
    ui::Theme::provide(window.widget(), AppTheme::data(key));
    auto* child = new QWidget(window.widget());
    child->setGeometry(0, 20, 200, 60);
    child->show();
    auto* band = TileWindowBarShadow::under(child, 1);
    EXPECT_EQ(band->geometry(), QRect(0, 20, 200, 12));
    QImage image(200, 12, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    // Empty render flags leave out the widget's background, so the alpha in the transparent image
    // comes from the band's own painting.
    band->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    // Row 0's centre lies 1/24 down the band, between the stops 0 (1) and 0.3 (0.5).
    const double atRow0 = 1 - 0.5 * (1.0 / 24) / 0.3;
    // The factor is 1 - 0.5 * 0.0417 / 0.3 = 0.931, so the alpha expected is about 0.465 in the
    // dark theme and 0.242 in the light one.
    EXPECT_NEAR(image.pixelColor(100, 0).alphaF(), top * atRow0, 0.01);
    EXPECT_LT(image.pixelColor(100, 11).alphaF(), 0.05);
    band->setStrength(0);
    // Cleared again because render() paints over what the image holds; the first shadow would
    // otherwise still be read.
    image.fill(Qt::transparent);
    band->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    EXPECT_EQ(image.pixelColor(100, 0).alpha(), 0) << "strength 0 paints nothing";
  }
}

}  // namespace
