// Edge fades and tints: the half-cosine gradient, fades tinted by the pages
// under them, the registry's notices, the content tone and the fade frame of
// scrolling screens.
#include "kit/glass_edges.h"

#include <gtest/gtest.h>

#include <QPainter>

#include "kit/floating_chrome.h"
#include "theme/app_theme.h"
#include "ui/test_kit/ui_test_kit.h"

namespace {

// The strength at stop i is (cos(i * pi / 10) / 2 + 0.5) * 0.85. Stop 0 gives 0.85, alpha 217;
// stop 5 has a cosine of 0, so 0.425 and alpha 108; stop 10 gives 0.
TEST(EdgeFade, ElevenStopsAlongAHalfCosineFrom085ToClear) {
  const QLinearGradient g = EdgeFade::_gradient(Qt::red, true, QRectF(0, 0, 100, 50));
  ASSERT_EQ(g.stops().size(), 11);
  for (int i = 0; i < 11; ++i) {
    SCOPED_TRACE(i);
    EXPECT_DOUBLE_EQ(g.stops()[i].first, i / 10.0);
    EXPECT_EQ(g.stops()[i].second.alpha(), qRound(255 * (std::cos(i * M_PI / 10) * 0.5 + 0.5) * 0.85));
    EXPECT_EQ(g.stops()[i].second.red(), 255);
  }
  EXPECT_EQ(g.stops().front().second.alpha(), qRound(255 * 0.85));
  EXPECT_EQ(g.stops().back().second.alpha(), 0);
  EXPECT_EQ(g.start(), QPointF(50, 0)) << "a top fade starts at the top centre";
  // With the flag false the gradient runs the other way, so its strongest stop sits at the bottom
  // centre.
  EXPECT_EQ(EdgeFade::_gradient(Qt::red, false, QRectF(0, 0, 100, 50)).start(), QPointF(50, 50));
}

class EdgeTintsTest : public ::testing::Test {
 protected:
  EdgeTintsTest() {
    ui::Theme::provide(window.widget(), AppTheme::data(AppThemeKey::standardLight));
    screen = new QWidget(window.widget());
    screen->setGeometry(window.widget()->rect());
    FloatingChromeScope scope;
    scope.tints = &tints;
    FloatingChromeScope::provide(screen, scope);
    screen->show();
  }
  // The source is a child of the screen that carries the scope, which is how it reaches the
  // fixture's registry without being handed it.
  EdgeTintSource* page(QRect at, QColor color, double radius = 12) {
    auto* p = new EdgeTintSource(color, radius, screen);
    p->setGeometry(at);
    p->show();
    return p;
  }
  ui::test_kit::UiEnvironment env;
  ui::test_kit::TestWindow window{QSize(300, 200)};
  EdgeTints tints;
  QWidget* screen;
};

// The white page spans columns 50 to 249, so column 150 reads the page's tint and column 30 the
// base. The green page starts at row 100, just below the fade's last row 99, so columns 10 and 25
// must look the same.
TEST_F(EdgeTintsTest, AFadeTakesThePagesColourOverThePageAndTheBaseElsewhere) {
  tints.setBase(QColor(0x20, 0x40, 0xC0));
  page(QRect(50, 50, 200, 150), Qt::white);
  page(QRect(0, 100, 20, 100), Qt::green);  // touches the fade's bottom edge only
  auto* fade = new EdgeFade(true, screen);
  fade->setGeometry(0, 0, 300, 100);
  fade->show();
  env.settle();
  const QImage shot = window.grab().convertToFormat(QImage::Format_ARGB32);
  shot.save(QStringLiteral("edge-fade-tinted.png"));
  // Row 60 lies 60 % down the fade: both colours at the same strength.
  const QColor overPage = shot.pixelColor(150, 60), overBase = shot.pixelColor(30, 60);
  EXPECT_GT(overPage.red(), 200) << "white over the white page";
  EXPECT_LT(overBase.red(), overBase.blue()) << "the base colour beside it";
  EXPECT_EQ(shot.pixelColor(10, 95), shot.pixelColor(25, 95))
      << "a page that only touches the fade does not tint it";
  // The corner's arc has its centre at (62, 62) and radius 12. Pixel (52, 52) is about 13.4 from
  // it and so outside the page, while (60, 60) is well inside.
  EXPECT_NE(shot.pixelColor(52, 52), shot.pixelColor(60, 60)) << "the page's rounded corner is cut out";
}

// Each real change adds one notice: registration, colour, radius, base. The repeated setColor and
// setBase calls pass an equal value and must add none, so the count ends at 4.
TEST_F(EdgeTintsTest, RegistrationsNotifyUntilDisposed) {
  int notices = 0;
  Subscription s = tints.notifier().listen([&] { ++notices; });
  auto* p = page(QRect(0, 0, 10, 10), Qt::white);
  EXPECT_EQ(notices, 1);
  p->setColor(Qt::black);
  p->setColor(Qt::black);
  EXPECT_EQ(notices, 2) << "only a different colour";
  p->setRadius(4);
  EXPECT_EQ(notices, 3);
  tints.setBase(Qt::red);
  tints.setBase(Qt::red);
  EXPECT_EQ(notices, 4);
  // The registry object outlives dispose here, and a source that is still registered must be able
  // to hide and be deleted afterwards without reaching the listener.
  tints.dispose();
  p->hide();
  delete p;
  EXPECT_EQ(notices, 4) << "no notice after dispose";
}

TEST_F(EdgeTintsTest, TheContentToneIsReportedOnceAfterTheFrame) {
  tints.setBase(QColor(0x30, 0x30, 0x30));
  auto* white = page(QRect(0, 0, 300, 100), Qt::white);
  auto* tone = new ContentTone(QPointF(0, -1), screen);
  tone->annotate = true;
  std::vector<QColor> reported;
  tone->onTone = [&](const QColor& c) { reported.push_back(c); };
  tone->setGeometry(100, 10, 100, 20);
  tone->show();
  env.settle();
  // Painting is what samples the tone, and the settle after it delivers the report, so onTone does
  // not run in the middle of a paint.
  window.grab();
  env.settle();
  EXPECT_EQ(reported, (std::vector<QColor>{Qt::white}));
  EXPECT_EQ(tone->darkStatusIcons(), true) << "dark icons over a light tone";
  // The tone covers rows 10 to 29. With the page now starting at row 120, only the base colour is
  // left under it.
  white->move(0, 120);  // the canvas between pages comes under the point
  tone->update();
  window.grab();
  EXPECT_EQ(reported.size(), 1u) << "not while painting";
  env.settle();
  EXPECT_EQ(reported, (std::vector<QColor>{Qt::white, QColor(0x30, 0x30, 0x30)}));
  EXPECT_EQ(tone->darkStatusIcons(), false);
  window.grab();
  env.settle();
  EXPECT_EQ(reported.size(), 2u) << "the same tone is not reported again";
}

TEST(EdgeFades, ScrollingScreensFadeBothEdgesAndBlockTheSearchRow) {
  ui::test_kit::UiEnvironment env;
  ui::test_kit::TestWindow window(QSize(300, 400));
  auto* list = new QWidget(window.widget());
  list->setGeometry(0, 0, 300, 400);
  list->show();
  const glass::EdgeFades fades = glass::withEdgeFades(list, glass::bottomSearchReach(), true);
  // The bottom strips are measured from the view's height: 400 - 116 = 284 for the fade and 400 -
  // 72 = 328 for the blocker.
  EXPECT_EQ(fades.top->geometry(), QRect(0, 0, 300, 36));
  EXPECT_EQ(fades.bottom->geometry(), QRect(0, 400 - 116, 300, 116));
  EXPECT_EQ(fades.blocker->geometry(), QRect(0, 400 - 72, 300, 72));
  // No settle follows, so the fades must be placed again during the resize itself; the bottom one
  // moves to 300 - 116 = 184.
  list->resize(300, 300);
  EXPECT_EQ(fades.bottom->geometry(), QRect(0, 300 - 116, 300, 116)) << "they follow the view";
  EXPECT_EQ(glass::bottomSearchReach(0, true), 72);
  // The first argument is added to the reach (64 + 20 = 84), and the flag makes it 8 longer (72
  // against 64).
  EXPECT_EQ(glass::bottomSearchReach(0, false), 64);
  EXPECT_EQ(glass::bottomSearchReach(20, false), 84);
}

}  // namespace
