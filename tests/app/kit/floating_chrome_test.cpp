// Floating chrome: bars that fade out in 160 ms and in in 180 ms with their
// edge fades, pointers passing through a hidden bar at once, glass lifted out
// of the bar while it fades, the reach of the fade under a top bar, and the
// top bar's status-bar tone strip.
#include "kit/floating_chrome.h"

#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QPainter>

#include "kit/glass.h"
#include "kit/glass_edges.h"
#include "theme/app_theme.h"
#include "ui/backdrop.h"
#include "ui/frame_scheduler.h"
#include "ui/test_kit/ui_test_kit.h"

namespace {

// Vertical stripes of black (or `ink`) and white: what the glass blurs.
class Stripes : public QWidget {
 public:
  QColor ink = Qt::black;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    for (int x = 0; x < width(); x += 8) p.fillRect(x, 0, 4, height(), x % 16 ? ink : QColor(Qt::white));
  }
};

// The largest difference of one colour channel between two images inside `area`.
int maxDifference(const QImage& a, const QImage& b, const QRect& area) {
  int most = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      most = std::max({most, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                       std::abs(qBlue(p) - qBlue(q))});
    }
  return most;
}

// A bar: a glass pane filling it; counts the presses that reach it.
class Bar : public QWidget {
 public:
  Bar() : glass(new LiquidGlass(std::nullopt, this)) {}
  QSize sizeHint() const override { return {300, 40}; }
  LiquidGlass* glass;
  int presses = 0;

 protected:
  void resizeEvent(QResizeEvent*) override { glass->setGeometry(rect()); }
  void mousePressEvent(QMouseEvent*) override { ++presses; }
};

class FloatingChromeTest : public ::testing::Test {
 protected:
  FloatingChromeTest() {
    ui::Theme::provide(window.widget(), AppTheme::data(AppThemeKey::standardDark));
    screen = new Stripes;
    screen->setParent(window.widget());
    screen->setGeometry(window.widget()->rect());
    screen->show();
  }
  FloatingChromeFade* addBar(bool top) {
    bar = new Bar;
    auto* fade = new FloatingChromeFade(bar, top, screen);
    fade->setGeometry(0, top ? 0 : 160, 300, 40);
    fade->show();
    env.settle();
    return fade;
  }
  // Pumps frame by frame until `done`; the time that took.
  qint64 msUntil(const std::function<bool()>& done) {
    const qint64 start = Clock::monotonicMs();
    while (!done() && Clock::monotonicMs() - start < 2000) env.pump(ui::FrameScheduler::frameIntervalMs());
    return Clock::monotonicMs() - start;
  }
  // How much two neighbouring stripe columns differ at row y: large when sharp, small when blurred.
  int contrastAt(int y) {
    const QImage shot = window.grab().convertToFormat(QImage::Format_ARGB32);
    return std::abs(qGray(shot.pixel(150, y)) - qGray(shot.pixel(154, y)));
  }

  ui::test_kit::UiEnvironment env;
  ui::test_kit::TestWindow window{QSize(300, 200)};
  QWidget* screen;
  Bar* bar = nullptr;
};

TEST_F(FloatingChromeTest, WithoutAHiddenFlagTheBarIsNeverLiftedAndItsFadeStaysFull) {
  FloatingChromeScope::provide(screen, FloatingChromeScope{});
  auto* fade = addBar(true);
  EXPECT_EQ(fade->fadeBox(), nullptr);
  EXPECT_EQ(fade->edgeFade()->opacity(), 1);
  EXPECT_LT(contrastAt(20), 40) << "the glass blurs the stripes";
}

TEST_F(FloatingChromeTest, HidingFadesOutIn160MsShowingFadesInIn180Ms) {
  Observable<bool> hidden(false);
  FloatingChromeScope::provide(screen, FloatingChromeScope{&hidden});
  auto* fade = addBar(false);
  ASSERT_NE(fade->fadeBox(), nullptr);
  window.click({150, 180});
  EXPECT_EQ(bar->presses, 1);
  const int blurred = contrastAt(180);

  hidden.set(true);
  window.click({150, 180});
  EXPECT_EQ(bar->presses, 1) << "pointers pass through from the moment it is hidden";
  const qint64 frame = ui::FrameScheduler::frameIntervalMs();
  env.pump(80);
  EXPECT_GT(fade->fadeValue(), 0);
  EXPECT_LT(fade->fadeValue(), 1);
  EXPECT_TRUE(fade->fadeBox()->isLifted());
  EXPECT_TRUE(bar->glass->chromeGlassLifted());
  EXPECT_EQ(fade->edgeFade()->opacity(), fade->fadeValue()) << "the edge fade follows";
  const int half = contrastAt(180);
  EXPECT_GT(half, blurred) << "the blur weakens with the fade";
  EXPECT_LT(half, 200) << "but the lifted glass still blurs";
  EXPECT_NEAR(80 + msUntil([&] { return fade->fadeValue() == 0; }), 160, 2 * frame) << "gone after 160 ms";
  EXPECT_FALSE(fade->fadeBox()->isLifted());
  EXPECT_GT(contrastAt(180), 200) << "the sharp stripes alone";

  hidden.set(false);
  window.click({150, 180});
  EXPECT_EQ(bar->presses, 2) << "takes input again at once";
  EXPECT_NEAR(msUntil([&] { return fade->fadeValue() == 1; }), 180, 2 * frame) << "back after 180 ms";
  EXPECT_LT(contrastAt(180), 40);
}

TEST_F(FloatingChromeTest, AScopeWhoseFlagIsAlreadyHiddenHidesTheBarAtOnce) {
  Observable<bool> shown(false), hidden(true);
  FloatingChromeScope::provide(screen, FloatingChromeScope{&shown});
  auto* fade = addBar(true);
  EXPECT_EQ(fade->fadeValue(), 1);
  FloatingChromeScope::provide(screen, FloatingChromeScope{&hidden});
  EXPECT_EQ(fade->fadeValue(), 0) << "without animation";
  window.click({150, 20});
  EXPECT_EQ(bar->presses, 0);
}

TEST_F(FloatingChromeTest, TheFadeUnderATopBarReachesTheScopesReach) {
  struct Row {
    const char* name;
    std::optional<double> reach;  // none: no scope
    int height;
  };
  for (const Row& row :
       {Row{"reach 0", 0.0, 40}, Row{"no scope", std::nullopt, 40 + 36}, Row{"reach 20", 20.0, 60}}) {
    SCOPED_TRACE(row.name);
    auto* host = new QWidget(screen);
    host->setGeometry(screen->rect());
    if (row.reach) {
      FloatingChromeScope scope;
      scope.topFadeReach = *row.reach;
      FloatingChromeScope::provide(host, scope);
    }
    auto* fade = new FloatingChromeFade(new Bar, true, host);
    fade->setGeometry(0, 0, 300, 40);
    fade->show();
    host->show();
    env.settle();
    EXPECT_EQ(fade->edgeFade()->geometry(), QRect(0, 0, 300, row.height));
    delete host;
  }
  auto* bottom = addBar(false);
  EXPECT_EQ(bottom->edgeFade()->geometry(), QRect(0, 160 - 36, 300, 40 + 36)) << "36 px above a bottom bar";
}

TEST_F(FloatingChromeTest, ATopBarSamplesTheToneUnderItsTopEdgeForTheStatusBar) {
  EdgeTints tints;
  tints.setBase(QColor(0x20, 0x20, 0x20));
  FloatingChromeScope scope;
  scope.tints = &tints;
  FloatingChromeScope::provide(screen, scope);
  auto* white = new EdgeTintSource(Qt::white, 0, screen);
  white->setGeometry(100, 0, 100, 200);
  white->show();
  auto* fade = addBar(true);
  ContentTone* strip = fade->toneStrip();
  ASSERT_NE(strip, nullptr);
  EXPECT_EQ(strip->geometry(), QRect(0, 0, 300, 1)) << "1 px without a top safe-area padding";
  EXPECT_TRUE(strip->testAttribute(Qt::WA_TransparentForMouseEvents));
  window.grab();
  env.settle();
  EXPECT_EQ(strip->darkStatusIcons(), true) << "dark icons over the white page at the top centre";
  white->move(200, 0);
  strip->update();
  window.grab();
  env.settle();
  EXPECT_EQ(strip->darkStatusIcons(), false) << "light icons over the dark base";

  fade->setTopPadding(24);
  env.settle();
  EXPECT_EQ(strip->height(), 24);
  window.click({150, 2});
  EXPECT_EQ(bar->presses, 1) << "the strip takes no pointers";
  EXPECT_EQ(addBar(false)->toneStrip(), nullptr) << "a bottom bar has none";
}

// While a bar fades, its glass is painted by the fade from what it kept of earlier frames: it must look
// as the glass at the fade's strength does, and still show what changes under it.
TEST_F(FloatingChromeTest, LiftedGlassIsTheGlassAtTheFadesStrengthAndFollowsWhatLiesUnder) {
  Observable<bool> hidden(false);
  FloatingChromeScope::provide(screen, FloatingChromeScope{&hidden});
  auto* fade = addBar(false);
  ChromeFade* box = fade->fadeBox();
  ASSERT_NE(box, nullptr);
  const GlassStyle style = bar->glass->glassStyle();
  const QRect area(0, 160, 300, 40);
  const ui::RoundedRect shape{QRectF(area), ui::BorderRadius::circular(20)};
  for (const double t : {0.25, 0.5, 0.8}) {
    SCOPED_TRACE(t);
    box->setFade(t);
    const QImage shot = window.grab().convertToFormat(QImage::Format_ARGB32);
    // The same glass painted step by step over the page without the bar.
    const auto filter = GlassStyle::blurAt(t);
    const QImage behind = ui::backdrop::filteredBehind(box, box->rect(), filter->sigma, filter->matrix);
    fade->hide();
    QImage expected = window.grab().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    fade->show();
    QPainter p(&expected);
    p.setRenderHint(QPainter::Antialiasing);
    p.setClipPath(shape.path());
    p.drawImage(area.topLeft(), behind);
    p.setClipping(false);
    style.paintPane(p, shape, t);
    p.end();
    EXPECT_LE(maxDifference(shot, expected.convertToFormat(QImage::Format_ARGB32), area), 4);
  }

  box->setFade(0.5);
  const QImage before = window.grab().convertToFormat(QImage::Format_ARGB32);
  const int runs = box->liftedFilterRuns();
  box->update();
  EXPECT_EQ(maxDifference(window.grab().convertToFormat(QImage::Format_ARGB32), before, area), 0);
  EXPECT_EQ(box->liftedFilterRuns(), runs) << "nothing changed under the bar: no new blur";
  static_cast<Stripes*>(screen)->ink = Qt::red;
  screen->update();
  const QImage after = window.grab().convertToFormat(QImage::Format_ARGB32);
  // A quarter of the stripes turn red; through the blur, the edge fade and the fill that is about 14 levels.
  EXPECT_GT(qRed(after.pixel(150, 180)) - qRed(before.pixel(150, 180)), 8) << "the red under the glass shows";
  EXPECT_LE(std::abs(qGreen(after.pixel(150, 180)) - qGreen(before.pixel(150, 180))), 2);
  EXPECT_GT(box->liftedFilterRuns(), runs);
}

}  // namespace
