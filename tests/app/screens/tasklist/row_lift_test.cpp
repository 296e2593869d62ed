// The looks of a row dragged to a new place: the surface it floats on while
// lifted, and the fade of the rows it may not land beside.
#include <gtest/gtest.h>

#include <QGraphicsOpacityEffect>

#include "screens/tasklist/row_lift.h"
#include "theme/app_theme.h"
#include "ui/test_kit/ui_test_kit.h"

namespace {

using ui::test_kit::hex;

class RowLiftTest : public ::testing::Test {
 protected:
  RowLiftTest() {
    ui::Theme::provide(window.widget(), AppTheme::data(AppThemeKey::standardLight));
    // A page of a colour no theme uses, so that what the surface covers shows.
    QPalette page = window.widget()->palette();
    page.setColor(QPalette::Window, QColor(0xff, 0x00, 0x00));
    window.widget()->setPalette(page);
    window.widget()->setAutoFillBackground(true);
  }
  QColor pixel(QPoint at) const { return window.grab().pixelColor(at); }
  ui::test_kit::UiEnvironment env;
  ui::test_kit::TestWindow window{QSize(300, 120)};
};

TEST_F(RowLiftTest, TheSurfaceRisesOverItsTimeCoversThePageAndSinksWhenLetGo) {
  auto* surface = new RowLiftSurface(window.widget());
  surface->setGeometry(0, 20, 300, 40);
  const QColor fill = ui::Theme::of(surface).colors.surface;
  const QColor page(0xff, 0x00, 0x00);
  EXPECT_FALSE(surface->isVisible()) << "flat, it draws nothing";
  EXPECT_EQ(hex(pixel({10, 30})), hex(page));

  surface->setLifted(true);
  env.pump(RowLiftSurface::kLiftMs / 2);
  EXPECT_GT(surface->level(), 0.2);
  EXPECT_LT(surface->level(), 0.8) << "rising";
  env.pump(RowLiftSurface::kLiftMs);
  EXPECT_EQ(surface->level(), 1);
  EXPECT_EQ(hex(pixel({10, 30})), hex(fill)) << "an opaque fill over the page";
  const QColor edge = pixel({10, 20 + 40 - 1});
  EXPECT_NE(hex(edge), hex(fill)) << "the shadow along the lower edge";
  EXPECT_LT(edge.red(), 255) << "the shadow darkens the page below it";

  surface->setLifted(false);
  env.pump(RowLiftSurface::kLiftMs + 20);
  EXPECT_EQ(surface->level(), 0);
  EXPECT_FALSE(surface->isVisible());
  EXPECT_EQ(hex(pixel({10, 30})), hex(page));

  // A view handed to another row puts its surface down at once.
  surface->setLifted(true);
  env.pump(RowLiftSurface::kLiftMs);
  surface->drop();
  EXPECT_FALSE(surface->lifted());
  EXPECT_EQ(surface->level(), 0);
  EXPECT_FALSE(surface->isVisible());
}

TEST_F(RowLiftTest, AFadedRowGoesToAThirdOverItsTimeAndCarriesNoEffectOnceBack) {
  auto* row = new QWidget(window.widget());
  row->setGeometry(0, 0, 300, 40);
  row->show();
  RowDimFade fade(row);
  EXPECT_EQ(fade.opacity(), 1);
  EXPECT_EQ(row->graphicsEffect(), nullptr);

  fade.setDimmed(true);
  EXPECT_TRUE(fade.dimmed());
  env.pump(RowDimFade::kFadeMs / 2);
  EXPECT_GT(fade.opacity(), RowDimFade::kDimmedOpacity);
  EXPECT_LT(fade.opacity(), 1) << "fading";
  env.pump(RowDimFade::kFadeMs);
  EXPECT_DOUBLE_EQ(fade.opacity(), RowDimFade::kDimmedOpacity);
  auto* effect = dynamic_cast<QGraphicsOpacityEffect*>(row->graphicsEffect());
  ASSERT_TRUE(effect);
  EXPECT_DOUBLE_EQ(effect->opacity(), RowDimFade::kDimmedOpacity);

  fade.setDimmed(false);
  env.pump(RowDimFade::kFadeMs + 20);
  EXPECT_EQ(fade.opacity(), 1);
  EXPECT_EQ(row->graphicsEffect(), nullptr);

  // Cleared, it is back at once.
  fade.setDimmed(true);
  env.pump(RowDimFade::kFadeMs / 2);
  fade.clear();
  EXPECT_FALSE(fade.dimmed());
  EXPECT_EQ(fade.opacity(), 1);
  EXPECT_EQ(row->graphicsEffect(), nullptr);
}

}  // namespace
