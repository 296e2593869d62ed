// The backdrop and its frost: wallpaper texts, the cache's keys, eviction and
// 250 ms coalescing on the manual clock, one render at a time, the size limit,
// prewarming, and the frost drawn behind a tile aligned with the backdrop.
#include "kit/backdrop.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QPainter>
#include <QThread>
#include <QThreadPool>
#include <atomic>

#include "platform/kv_io.h"
#include "platform/prefs_io.h"
#include "ui/test_kit/ui_test_kit.h"
#include "ui/ui_idle.h"

namespace {

// PNG is lossless, so a render reads back exactly the colours a test painted.
QString dataUrlOf(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(bytes.toBase64());
}

QString dataUrlOf(const QColor& color) {
  QImage image(4, 4, QImage::Format_RGB32);
  image.fill(color);
  return dataUrlOf(image);
}

// A wallpaper that changes colour from left to right and top to bottom.
QString gradientWallpaper() {
  QImage image(64, 40, QImage::Format_RGB32);
  // No channel leaves 0 to 255 (red ends at 252, green at 216, blue at 31), and a step in x or y
  // always changes the colour. A frost drawn at the wrong offset therefore shows different pixels.
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 64; ++x) image.setPixel(x, y, qRgb(x * 4, 60 + y * 4, 220 - x * 3));
  return dataUrlOf(image);
}

// The cache, preferences and idle scheduler are static state, so they are reset before each test.
// Time moves only through env's clock, and a render finishes only on release(), which lets a test
// look at the moments in between.
class BackdropTest : public ::testing::Test {
 protected:
  BackdropTest() {
    KV::resetForTests();
    Prefs::resetForTests();
    BackdropFrost::resetForTests();
    UiIdle::resetForTests();
    // Renders run where the test can see them: each job is held until released.
    BackdropFrost::worker = [this](std::function<QImage()> work, std::function<void(QImage)> done) {
      // The work itself also waits for release(), and its result goes straight to done on the
      // test's own thread.
      held.push_back([work, done] { done(work()); });
    };
  }
  ~BackdropTest() override {
    // The worker set above captures this fixture, so it has to be replaced before the fixture's
    // members are destroyed.
    BackdropFrost::resetForTests();
    Prefs::resetForTests();
    KV::resetForTests();
  }
  // Lets the held renders finish, in order.
  void release() {
    // The jobs are moved out first, because a job that queued another render would grow the vector
    // being walked. Such a render waits for the next release().
    auto jobs = std::move(held);
    held.clear();
    for (auto& job : jobs) job();
  }

  ui::test_kit::UiEnvironment env;
  std::vector<std::function<void()>> held;
};

TEST_F(BackdropTest, WallpaperTextsDecodeOnlyAfterTheirFirstComma) {
  const std::pair<QString, std::optional<QByteArray>> rows[] = {
      {QStringLiteral("data:text/plain;base64,aGVsbG8="), QByteArray("hello")},
      {QStringLiteral("aGVsbG8="), std::nullopt},           // no comma
      {QStringLiteral("data:;base64,a$$b"), std::nullopt},  // broken base64
      {QStringLiteral("x,aGk=,more"), std::nullopt},        // the rest after the first comma is broken
      {QStringLiteral("data:;base64,"), QByteArray()},      // empty but valid
  };
  for (const auto& [text, bytes] : rows)
    EXPECT_EQ(AppBackdrop::_decodeDataUrl(text), bytes) << text.toStdString();
}

TEST_F(BackdropTest, FrostKeysNameThemeWallpaperPixelsAndSigma) {
  // The fields are theme, wallpaper, size in device pixels and sigma with one decimal. Pixels are
  // rounded to the nearest: 100.4 x 1.5 = 150.6 gives 151, and 50.2 x 1.5 = 75.3 gives 75.
  EXPECT_EQ(BackdropFrost::keyOf(AppThemeKey::lucid, QSizeF(100, 50), 2, 22),
            QStringLiteral("lucid|0|200x100|22.0"));
  EXPECT_EQ(BackdropFrost::keyOf(AppThemeKey::cyberObsidian, QSizeF(100.4, 50.2), 1.5, 4.5),
            QStringLiteral("cyberObsidian|0|151x75|4.5"));
  EXPECT_EQ(BackdropFrost::keyOf(AppThemeKey::lucid, QSizeF(10, 10), 1, 0),
            QStringLiteral("lucid|0|10x10|0.0"));
  Prefs::setBgImage(dataUrlOf(Qt::red));
  const QString first = BackdropFrost::keyOf(AppThemeKey::lucid, QSizeF(10, 10), 1, 0);
  Prefs::setBgImage(dataUrlOf(Qt::blue));
  const QString second = BackdropFrost::keyOf(AppThemeKey::lucid, QSizeF(10, 10), 1, 0);
  EXPECT_NE(first, second) << "a new wallpaper gives new keys";
  EXPECT_FALSE(first.startsWith(QStringLiteral("lucid|0|")));
  // Clearing the wallpaper brings back the 0 field, so the keys are again those from before one
  // was set.
  Prefs::setBgImage(std::nullopt);
  EXPECT_EQ(BackdropFrost::keyOf(AppThemeKey::lucid, QSizeF(10, 10), 1, 0),
            QStringLiteral("lucid|0|10x10|0.0"));
}

TEST_F(BackdropTest, MissesCoalesceFor250MsAndOnlyTheLastSizeRenders) {
  // The misses fall at 0, 200 and 400 ms. At 600 ms the last wait has run for just 200 ms, so
  // nothing is held; the further 50 ms complete it, and the one job is for width 320.
  for (int w : {300, 310, 320}) {
    EXPECT_FALSE(BackdropFrost::lookup(AppThemeKey::lucid, QSizeF(w, 200), 1, 22));
    env.clock().advance(200);  // resizing: each miss restarts the wait
  }
  EXPECT_TRUE(held.empty());
  env.clock().advance(50);
  ASSERT_EQ(held.size(), 1u);
  EXPECT_TRUE(BackdropFrost::busy());
  release();
  EXPECT_FALSE(BackdropFrost::busy());
  EXPECT_EQ(BackdropFrost::keys(), (std::vector<QString>{QStringLiteral("lucid|0|320x200|22.0")}));
  // The revision goes up once for a finished frost, not for each miss.
  EXPECT_EQ(BackdropFrost::revision().value(), 1);
  const auto frost = BackdropFrost::lookup(AppThemeKey::lucid, QSizeF(320, 200), 1, 22);
  ASSERT_TRUE(frost);
  EXPECT_EQ(frost->size(), QSize(320, 200));
  EXPECT_FALSE(BackdropFrost::timerPending()) << "a hit asks for nothing";
}

TEST_F(BackdropTest, OneRenderAtATimeAndAMissMeanwhileWaitsItsTurn) {
  BackdropFrost::lookup(AppThemeKey::lucid, QSizeF(100, 100), 1, 22);
  env.clock().advance(250);
  ASSERT_EQ(held.size(), 1u);
  // This wait runs out while the first render is still held, so no second job starts. Finishing
  // the first one arms the timer again for the size still wanted, which is why another 250 ms must
  // pass below.
  BackdropFrost::lookup(AppThemeKey::lucid, QSizeF(200, 100), 1, 22);
  env.clock().advance(250);
  EXPECT_EQ(held.size(), 1u) << "the second waits while the first renders";
  release();
  EXPECT_TRUE(BackdropFrost::timerPending()) << "the wanted frost is still missing";
  env.clock().advance(250);
  ASSERT_EQ(held.size(), 1u);
  release();
  EXPECT_EQ(BackdropFrost::keys().size(), 2u);
  EXPECT_EQ(BackdropFrost::revision().value(), 2);
}

TEST_F(BackdropTest, TheNinthFrostEvictsTheLeastRecentlyUsed) {
  // Takes one frost through its whole life: a miss, the full wait, then the finished render.
  // Without the release the next width would be stuck behind this one.
  const auto render = [&](int w) {
    BackdropFrost::lookup(AppThemeKey::standardDark, QSizeF(w, 10), 1, 0);
    env.clock().advance(250);
    release();
  };
  for (int w = 1; w <= 8; ++w) render(w);
  // A hit counts as a use. It makes width 1 the most recent and leaves width 2 the oldest of the
  // eight, so the ninth frost pushes out width 2.
  EXPECT_TRUE(BackdropFrost::lookup(AppThemeKey::standardDark, QSizeF(1, 10), 1, 0))
      << "the first is used again";
  render(9);
  const auto keys = BackdropFrost::keys();
  ASSERT_EQ(keys.size(), 8u);
  EXPECT_EQ(std::count(keys.begin(), keys.end(), QStringLiteral("standardDark|0|2x10|0.0")), 0) << "evicted";
  EXPECT_EQ(std::count(keys.begin(), keys.end(), QStringLiteral("standardDark|0|1x10|0.0")), 1) << "kept";
}

TEST_F(BackdropTest, SidesPast8192PixelsAreNeverFrosted) {
  // 5000 x 2 = 10000 pixels, past the limit, though the logical size is below it.
  EXPECT_TRUE(BackdropFrost::_render(AppThemeKey::lucid, QSizeF(5000, 3000), {}, 2, 22).isNull());
  // 0.4 rounds to a width of 0 pixels, which also gives a null image.
  EXPECT_TRUE(BackdropFrost::_render(AppThemeKey::lucid, QSizeF(0.4, 10), {}, 1, 22).isNull());
  BackdropFrost::lookup(AppThemeKey::lucid, QSizeF(5000, 3000), 2, 22);
  env.clock().advance(250);
  release();
  // A null result is not stored, so the key is still missing and the wait starts over.
  EXPECT_TRUE(BackdropFrost::keys().empty());
  EXPECT_TRUE(BackdropFrost::timerPending()) << "tried again 250 ms later";
}

TEST_F(BackdropTest, ARenderShowsTheWallpaperUnderItsVeilOrTheThemeBackground) {
  // Sigma 0 leaves the colours unblurred, so they can be compared with the theme's background
  // directly.
  const QImage flat = BackdropFrost::_render(AppThemeKey::standardLight, QSizeF(20, 10), {}, 1, 0);
  EXPECT_EQ(flat.pixelColor(5, 5), QColor(0xF1, 0xF3, 0xF4));
  const QImage veiled = BackdropFrost::_render(AppThemeKey::standardLight, QSizeF(20, 10),
                                               dataUrlOf(QColor(200, 100, 0)), 2, 0);
  EXPECT_EQ(veiled.size(), QSize(40, 20));
  const QColor c = veiled.pixelColor(20, 10);
  // 200 x 0.65 = 130 and 100 x 0.65 = 65; the tolerance of 1.5 leaves room for rounding in the
  // blend.
  EXPECT_NEAR(c.red(), 200 * 0.65, 1.5) << "black at 35 % over the image";
  EXPECT_NEAR(c.green(), 100 * 0.65, 1.5);
  const QImage broken =
      BackdropFrost::_render(AppThemeKey::standardLight, QSizeF(20, 10), QStringLiteral("nocomma"), 1, 0);
  EXPECT_EQ(broken.pixelColor(5, 5), QColor(0xF1, 0xF3, 0xF4)) << "a broken wallpaper shows the theme";
}

TEST_F(BackdropTest, PrewarmingRendersSigma22WhenAskedAndOnlyInGlassySea) {
  // An empty side starts no prewarm job, as a window not yet laid out would have.
  BackdropFrost::prewarm(AppThemeKey::lucid, QSizeF(0, 100), 1);
  EXPECT_FALSE(BackdropFrost::prewarmJob());
  BackdropFrost::prewarm(AppThemeKey::lucid, QSizeF(60, 40), 1);
  ASSERT_TRUE(BackdropFrost::prewarmJob());
  env.clock().advance(250);
  release();
  EXPECT_EQ(BackdropFrost::keys(), (std::vector<QString>{QStringLiteral("lucid|0|60x40|22.0")}));

  ui::test_kit::TestWindow window(QSize(200, 100));
  // Both themes get the same window and the same wait, so the missing cyberObsidian key comes from
  // the theme and not from too little time.
  for (const AppThemeKey key : {AppThemeKey::cyberObsidian, AppThemeKey::lucid}) {
    auto* prewarm = new WindowFrostPrewarm(key, new QWidget, window.widget());
    prewarm->setGeometry(0, 0, 200, 100);
    prewarm->show();
    env.settle();
    // The pump has to come before release(): the job must first be started by the idle scheduler
    // and reach the worker, or there is nothing to let finish.
    env.pump(3000);  // the idle scheduler's longest wait
    release();
    delete prewarm;
  }
  const auto keys = BackdropFrost::keys();
  EXPECT_EQ(std::count(keys.begin(), keys.end(), QStringLiteral("lucid|0|200x100|22.0")), 1);
  EXPECT_EQ(std::count(keys.begin(), keys.end(), QStringLiteral("cyberObsidian|0|200x100|22.0")), 0);
}

// A backdrop host with the backdrop and a frosted tile over it.
struct Scene {
  // The widgets belong to the window through their parents, so the scene's pointers are good only
  // while that window lives. The tile is created after the backdrop because later siblings are
  // stacked on top.
  explicit Scene(QWidget* window) : host(new BackdropHost(window)) {
    host->setGeometry(window->rect());
    backdrop = new AppBackdrop(AppThemeKey::lucid, host);
    backdrop->setGeometry(host->rect());
    tile = new TileFrost(AppThemeKey::lucid, 4.5, nullptr, host);
    tile->setGeometry(40, 30, 80, 60);
    host->show();
    backdrop->show();
    tile->show();
  }
  BackdropHost* host;
  AppBackdrop* backdrop;
  TileFrost* tile;
};

TEST_F(BackdropTest, ATileBlursLiveUntilItsFrostIsReadyThenShowsTheAlignedPart) {
  Prefs::setBgImage(gradientWallpaper());
  ui::test_kit::TestWindow window(QSize(320, 200));
  Scene scene(window.widget());
  env.settle();
  // Grabbing paints the widgets, and that first paint finds no frost for the tile.
  window.grab();
  EXPECT_FALSE(scene.tile->drewFrost()) << "a live blur before the frost exists";
  EXPECT_EQ(BackdropHost::maybeOf(scene.tile)->value(), scene.backdrop);
  const int before = BackdropFrost::revision().value();
  // The tile's frost and the baked backdrop are asked for by painting, and
  // rendered one at a time, each after its 250 ms wait.
  for (int i = 0; i < 3; ++i) {
    window.grab();
    env.clock().advance(250);
    release();
  }
  // Three rounds give exactly two new frosts, so painting again once both exist asks for no more.
  EXPECT_EQ(BackdropFrost::revision().value(), before + 2);
  const QImage shot = window.grab().convertToFormat(QImage::Format_ARGB32);
  shot.save(QStringLiteral("backdrop-frost.png"));
  EXPECT_TRUE(scene.tile->drewFrost());
  // The key uses the whole backdrop's size with the tile's sigma: the frost covers the full
  // 320x200, and the tile draws only its own part of it.
  const auto frost = BackdropFrost::lookup(AppThemeKey::lucid, QSizeF(320, 200), 1, 4.5);
  ASSERT_TRUE(frost);
  // The tile shows the frost's pixels at its own place on the backdrop.
  for (const QPoint at : {QPoint(45, 35), QPoint(100, 80)}) {
    EXPECT_EQ(QColor(shot.pixel(at)), frost->pixelColor(at)) << at.x() << "," << at.y();
    // The tile sits at (40, 30). Had it drawn the frost from the frost's origin, the window's (45,
    // 35) would show the frost's (5, 5), which the gradient makes a different colour.
    EXPECT_NE(QColor(shot.pixel(at)), frost->pixelColor(at - QPoint(40, 30))) << "not the frost's own corner";
  }
}

TEST_F(BackdropTest, RendersRunOnAWorkerThread) {
  BackdropFrost::resetForTests();  // the thread pool
  const Qt::HANDLE ui = QThread::currentThreadId();
  // Atomic, because the pool thread writes it while the test's thread reads it.
  std::atomic<Qt::HANDLE> renderedOn = nullptr;
  // The pool's worker is copied into the capture before the assignment replaces it; calling
  // BackdropFrost::worker from inside would call this wrapper again.
  BackdropFrost::worker = [pool = BackdropFrost::worker, &renderedOn](auto work, auto done) {
    pool(
        [work, &renderedOn] {
          renderedOn = QThread::currentThreadId();
          return work();
        },
        [done, ui = QThread::currentThreadId()](QImage image) {
          EXPECT_EQ(QThread::currentThreadId(), ui) << "the result comes back to the UI thread";
          done(std::move(image));
        });
  };
  BackdropFrost::lookup(AppThemeKey::lucid, QSizeF(256, 160), 1, 22);
  env.clock().advance(250);
  EXPECT_TRUE(BackdropFrost::busy());
  QThreadPool::globalInstance()->waitForDone();
  // Waiting for the pool ends the work but blocks this thread, and the result is delivered here,
  // so events must be processed before busy() turns false.
  QCoreApplication::processEvents();
  EXPECT_FALSE(BackdropFrost::busy());
  EXPECT_TRUE(BackdropFrost::lookup(AppThemeKey::lucid, QSizeF(256, 160), 1, 22));
  EXPECT_NE(renderedOn.load(), nullptr);
  EXPECT_NE(renderedOn.load(), ui) << "rendered away from the UI thread";
}

}  // namespace
