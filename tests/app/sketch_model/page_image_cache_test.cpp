/*
 * Tests the image cache's loads, decode sizes, eviction and retries on a clock that moves only
 * when a test moves it. The fixture gives the cache its own reader, which serves encoded pictures
 * from a table after a 10 ms delay and counts the reads. A load that reads therefore stays pending
 * until the clock advances, so a test can slip a second load or a reset in between.
 */
#include <gtest/gtest.h>

#include <QtCore/QBuffer>

#include "base/clock.h"
#include "base/service_resets.h"
#include "sketch_model/page_image_cache.h"
#include "task_outcome.h"

namespace {

QByteArray png(int width, int height) {
  QImage image(width, height, QImage::Format_ARGB32);
  image.fill(Qt::red);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// A picture of upright bands, one for each colour, stored as a colour-map PNG: 1-bit with two colours,
// 8-bit with more.
QByteArray bandsPng(const QList<QRgb>& colours, int width, int height) {
  QImage image(width, height, colours.size() == 2 ? QImage::Format_Mono : QImage::Format_Indexed8);
  image.setColorTable(colours);
  // The value set is an index into the colour table, not a colour: with 4 colours and a width of
  // 800, x = 199 gives 796 / 800 = 0 and x = 200 gives 1.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) image.setPixel(x, y, uint(x * colours.size() / width));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// The media store of a test: bytes by id, each read taking 10 ms of the clock.
class ImageCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Clock::install(&clock);
    SketchImageCache::reset();
    useFiles();
  }
  void useFiles() {
    SketchImageCache::read = [this](QString id) -> QCoro::Task<std::optional<QByteArray>> {
      ++reads[id];
      co_await Clock::delay(10);
      if (!files.contains(id)) co_return std::nullopt;
      co_return files.value(id);
    };
  }
  void TearDown() override {
    SketchImageCache::reset();
    // The clock is a member of the fixture, so it must not stay installed once the fixture goes.
    Clock::install(nullptr);
  }

  // Advances by just the reader's delay, so a call costs 10 ms of the clock even when nothing is
  // read. Empty means no image; a failed task also trips the expectation.
  std::optional<QImage> loadNow(const QString& id, QSize shown = {}) {
    auto outcome = watch(SketchImageCache::load(id, shown));
    clock.advance(10);
    EXPECT_TRUE(outcome->succeeded());
    return outcome->value ? *outcome->value : std::nullopt;
  }

  ManualClock clock;
  QHash<QString, QByteArray> files;
  QHash<QString, int> reads;
};

TEST_F(ImageCacheTest, ConcurrentLoadsShareOneReadAndTellOnce) {
  files.insert(QStringLiteral("img-1"), png(40, 20));
  int told = 0;
  const Subscription heard = SketchImageCache::revision().listen([&] { ++told; });
  auto first = watch(SketchImageCache::load(QStringLiteral("img-1")));
  // The clock has not moved, so the first read is still waiting when this load asks for the same
  // id.
  auto second = watch(SketchImageCache::load(QStringLiteral("img-1")));
  clock.advance(10);
  ASSERT_TRUE(first->succeeded() && second->succeeded());
  ASSERT_TRUE(first->value->has_value() && second->value->has_value());
  EXPECT_EQ((*first->value)->size(), QSize(40, 20));
  EXPECT_EQ(reads.value(QStringLiteral("img-1")), 1);
  EXPECT_EQ(told, 1);
  EXPECT_TRUE(SketchImageCache::cached(QStringLiteral("img-1")));
  EXPECT_FALSE(SketchImageCache::cached(QStringLiteral("img-2")));
}

TEST_F(ImageCacheTest, ALoadThatEndsAfterAResetLeavesTheNewStateAlone) {
  files.insert(QStringLiteral("img-1"), png(40, 20));
  auto stale = watch(SketchImageCache::load(QStringLiteral("img-1")));
  // What happens between two tests: every service of the program starts afresh.
  ServiceResets::resetAll();
  useFiles();
  // Listening starts after the reset, so this counts only what the new state announces.
  int told = 0;
  const Subscription heard = SketchImageCache::revision().listen([&] { ++told; });
  clock.advance(10);
  ASSERT_TRUE(stale->succeeded());
  EXPECT_FALSE(stale->value->has_value());
  EXPECT_EQ(SketchImageCache::bytesHeld(), 0);
  EXPECT_EQ(told, 0);
  // The image is read again for the new state.
  EXPECT_TRUE(loadNow(QStringLiteral("img-1")).has_value());
  EXPECT_EQ(reads.value(QStringLiteral("img-1")), 2);
  EXPECT_EQ(told, 1);
}

TEST_F(ImageCacheTest, DecodesAtTheShownSizeAndAgainWhenShownLarger) {
  files.insert(QStringLiteral("big"), png(1000, 500));
  const auto small = loadNow(QStringLiteral("big"), QSize(300, 150));
  ASSERT_TRUE(small);
  EXPECT_EQ(small->size(), QSize(512, 256));  // the shown size rounded up to a step
  // The 512 x 256 decode covers 400 x 100 but not 800 x 400, so only the larger size needs a new
  // one.
  EXPECT_TRUE(SketchImageCache::cached(QStringLiteral("big"), QSize(400, 100)));
  EXPECT_FALSE(SketchImageCache::cached(QStringLiteral("big"), QSize(800, 400)));
  EXPECT_FALSE(SketchImageCache::cached(QStringLiteral("big")));  // its own size is wanted
  const auto large = loadNow(QStringLiteral("big"), QSize(800, 400));
  ASSERT_TRUE(large);
  EXPECT_EQ(large->size(), QSize(1000, 500));  // never above its own size
  EXPECT_TRUE(SketchImageCache::cached(QStringLiteral("big")));
  // At 4 bytes a pixel that is 2,000,000 bytes; a small decode left behind would add 512 x 256 x 4
  // = 524,288.
  EXPECT_EQ(SketchImageCache::bytesHeld(), large->sizeInBytes());  // the smaller decode replaced
}

TEST_F(ImageCacheTest, KeepsTheMostRecentlyUsedWithinItsBudget) {
  for (const char* id : {"a", "b", "c", "d"}) files.insert(QString::fromLatin1(id), png(100, 100));
  // Room for three decodes of 40,000 bytes, so the fourth must push one out.
  SketchImageCache::budgetBytes = 3 * 100 * 100 * 4;
  loadNow(QStringLiteral("a"));
  loadNow(QStringLiteral("b"));
  loadNow(QStringLiteral("c"));
  // This check counts as a use. Without it "a" would be the oldest when "d" arrives and would go
  // in place of "b".
  EXPECT_TRUE(SketchImageCache::cached(QStringLiteral("a")));  // now the most recent
  loadNow(QStringLiteral("d"));
  EXPECT_TRUE(SketchImageCache::cached(QStringLiteral("a")));
  EXPECT_FALSE(SketchImageCache::cached(QStringLiteral("b")));
  EXPECT_TRUE(SketchImageCache::cached(QStringLiteral("c")));
  EXPECT_TRUE(SketchImageCache::cached(QStringLiteral("d")));
  EXPECT_LE(SketchImageCache::bytesHeld(), SketchImageCache::budgetBytes);
}

TEST_F(ImageCacheTest, AMissingImageIsReadAgainOnlyAfterABackOff) {
  const QString id = QStringLiteral("gone");
  EXPECT_FALSE(loadNow(id));
  EXPECT_FALSE(loadNow(id));  // at once: no second read
  EXPECT_EQ(reads.value(id), 1);
  clock.advance(2000);
  EXPECT_FALSE(loadNow(id));
  EXPECT_EQ(reads.value(id), 2);
  clock.advance(2000);  // the wait has doubled to 4 s
  EXPECT_FALSE(loadNow(id));
  EXPECT_EQ(reads.value(id), 2);
  files.insert(id, QByteArray("not an image"));
  // Brings the clock to 4010 ms after the second miss: 2000, the 10 of the load that read nothing,
  // and 2000.
  clock.advance(2000);
  EXPECT_FALSE(loadNow(id));  // bytes that do not decode count alike
  EXPECT_EQ(reads.value(id), 3);
  files.insert(id, png(8, 8));
  // The third miss came at the end of the load above, so a wait of up to 8 s is over by now.
  clock.advance(8000);
  EXPECT_TRUE(loadNow(id));
  EXPECT_EQ(reads.value(id), 4);
}

TEST_F(ImageCacheTest, AColourMapPictureKeepsItsColoursAtEverySize) {
  struct Case {
    const char* why;
    QList<QRgb> colours;
    QSize shown;
  };
  const Case cases[] = {
      {"1-bit, scaled down", {qRgb(220, 40, 40), qRgb(30, 90, 200)}, QSize(200, 100)},
      {"1-bit, its own size", {qRgb(220, 40, 40), qRgb(30, 90, 200)}, QSize()},
      {"8-bit, scaled down",
       {qRgb(250, 200, 0), qRgb(0, 160, 80), qRgb(120, 0, 160), qRgb(20, 20, 20)},
       QSize(200, 100)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // The cases share one id, so a decode left from the case before could answer in place of the
    // new picture.
    SketchImageCache::reset();
    useFiles();
    files.insert(QStringLiteral("bands"), bandsPng(c.colours, 800, 400));
    const QImage full = QImage::fromData(files.value(QStringLiteral("bands")));
    ASSERT_EQ(full.colorCount(), c.colours.size()) << "the test's picture has a colour map";
    const auto image = loadNow(QStringLiteral("bands"), c.shown);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width(), c.shown.isEmpty() ? 800 : SketchImageCache::kSizeStep);
    for (int band = 0; band < c.colours.size(); ++band) {
      // The middle of the band, away from the edges where scaling may blend neighbours: with 2
      // colours at width 800, x = 200 and 600.
      const int x = (2 * band + 1) * image->width() / (2 * int(c.colours.size()));
      const QColor decoded = full.pixelColor((2 * band + 1) * 800 / (2 * int(c.colours.size())), 200);
      EXPECT_EQ(image->pixelColor(x, image->height() / 2).name(), decoded.name()) << "band " << band;
      // Ties the reference to the colours put in, so that two equally wrong decodes cannot pass.
      EXPECT_EQ(decoded.rgb(), c.colours[band]);
    }
  }
}

}  // namespace
