// A pinned image's view and the frame of the selected image, in a real window.
#include <gtest/gtest.h>

#include <QtCore/QBuffer>
#include <QtGui/QPainter>

#include "base/clock.h"
#include "screens/sketch/canvas/sketch_images.h"
#include "sketch_model/page_image_cache.h"
#include "ui/pointer_router.h"
#include "ui/test_kit/ui_test_kit.h"

namespace {

using ui::test_kit::TestWindow;

// Left half red, right half blue.
QImage halves(int width, int height) {
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::red);
  QPainter p(&image);
  // For an odd width the blue half gets the extra column: 5 wide gives 2 red and 3 blue.
  p.fillRect(QRect(width / 2, 0, width - width / 2, height), Qt::blue);
  return image;
}

// PNG is lossless, so the colours can be compared exactly after the cache has decoded these bytes.
QByteArray png(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

TEST(PageImagePainting, CropsScalesAndRoundsTheImage) {
  struct Case {
    const char* why;
    std::array<double, 4> crop;
    // 0 means that no single colour is expected; qRgb sets the alpha to 255, so no colour made
    // with it is 0.
    QRgb middle;  // the colour in the middle of the target
    bool painted;
  };
  // Insets are fractions of the image's side: 0.6 from the left and 0.45 from the right add up to
  // 1.05, more than the whole width, so nothing is drawn.
  const Case cases[] = {
      {"no crop: both halves", {0, 0, 0, 0}, 0, true},
      {"the left half cut away", {0.5, 0, 0, 0}, qRgb(0, 0, 255), true},
      {"the right half cut away", {0, 0, 0.5, 0}, qRgb(255, 0, 0), true},
      {"insets that meet leave nothing", {0.6, 0, 0.45, 0}, 0, false},
  };
  for (const Case& c : cases) {
    QImage target(100, 60, QImage::Format_ARGB32_Premultiplied);
    target.fill(Qt::transparent);
    {
      // The painter ends with this block, so painting is finished before the pixels are read.
      QPainter p(&target);
      sketch_images::paintCroppedImage(p, halves(200, 100), c.crop, QRectF(0, 0, 100, 60));
    }
    EXPECT_EQ(qAlpha(target.pixel(50, 30)) > 0, c.painted) << c.why;
    if (c.middle) {
      EXPECT_EQ(target.pixel(20, 30), c.middle) << c.why << ": the kept part fills the whole target";
      EXPECT_EQ(target.pixel(80, 30), c.middle) << c.why;
    } else if (c.painted) {
      EXPECT_EQ(target.pixel(20, 30), qRgb(255, 0, 0)) << c.why;
      EXPECT_EQ(target.pixel(80, 30), qRgb(0, 0, 255)) << c.why;
    }
    if (c.painted) {
      // The radius here is 0.08 * 60 = 4.8, so the corner pixel lies outside the arc, while the
      // middle of the top edge is fully covered.
      EXPECT_EQ(qAlpha(target.pixel(0, 0)), 0) << c.why << ": rounded corners";
      EXPECT_EQ(qAlpha(target.pixel(50, 0)), 255) << c.why;
    }
  }
  EXPECT_DOUBLE_EQ(sketch_images::sketchImageRadius({100, 60}), 4.8);
  EXPECT_DOUBLE_EQ(sketch_images::sketchImageRadius({400, 300}), 10);
}

// Runs views against the image cache with a reader that serves files from memory and counts its
// calls. env is declared before window, so it is built before it and destroyed after it.
class ImageViewTest : public ::testing::Test {
 protected:
  ui::test_kit::UiEnvironment env;
  TestWindow window{QSize(300, 300)};
  QHash<QString, QByteArray> files;
  int reads = 0;

  void SetUp() override {
    // The cache is static and outlives a test, so it is reset on both sides to keep one test's
    // images out of the next.
    SketchImageCache::reset();
    SketchImageCache::read = [this](QString id) -> QCoro::Task<std::optional<QByteArray>> {
      ++reads;
      // The delay leaves a time in which the view has no pixels, which a test can look at before
      // it pumps on; id is taken by value because it is read again after this suspension.
      co_await Clock::delay(10);
      if (!files.contains(id)) co_return std::nullopt;
      co_return files.value(id);
    };
  }
  void TearDown() override { SketchImageCache::reset(); }

  PageImageView* show(const QString& id, QRect at) {
    PageImage image;
    image.id = id;
    // The window owns the view as its parent, so the tests do not delete it.
    auto* view = new PageImageView(image, window.widget());
    view->setGeometry(at);
    view->show();
    return view;
  }
};

TEST_F(ImageViewTest, APlaceholderUntilTheImageIsDecodedThenTheImage) {
  files.insert("img-1", png(halves(80, 80)));
  PageImageView* view = show("img-1", QRect(10, 10, 80, 80));
  EXPECT_FALSE(view->hasPixels());
  const QImage before = view->grab().toImage();
  env.pump(30);
  EXPECT_TRUE(view->hasPixels());
  const QImage after = view->grab().toImage();
  EXPECT_EQ(after.pixel(20, 40), qRgb(255, 0, 0));
  EXPECT_EQ(after.pixel(60, 40), qRgb(0, 0, 255));
  EXPECT_NE(before.pixel(20, 40), after.pixel(20, 40));
  // The placeholder is a faint grey box, darker than the window behind it.
  EXPECT_LT(qGray(before.pixel(20, 40)), qGray(window.widget()->grab().toImage().pixel(200, 200)));

  // A second view of the same image shows it from the cache at once.
  PageImageView* twin = show("img-1", QRect(100, 10, 80, 80));
  EXPECT_TRUE(twin->hasPixels());
  EXPECT_EQ(reads, 1);

  // A crop changed in place shows on the next paint.
  view->image().crop = {0.5, 0, 0, 0};
  view->update();
  EXPECT_EQ(view->grab().toImage().pixel(20, 40), qRgb(0, 0, 255));
}

TEST_F(ImageViewTest, AMissingImageStaysAPlaceholderUntilTheCacheGainsIt) {
  PageImageView* view = show("img-2", QRect(10, 10, 80, 80));
  env.pump(30);
  EXPECT_FALSE(view->hasPixels());
  // Another view's image arrives: the waiting view looks again and, once its
  // own bytes exist and the back-off has passed, finds them.
  files.insert("img-2", png(halves(40, 40)));
  files.insert("img-3", png(halves(40, 40)));
  env.pump(SketchImageCache::kFirstRetryMs + 100);
  show("img-3", QRect(100, 10, 80, 80));
  env.pump(60);
  EXPECT_TRUE(view->hasPixels());
}

// The detector's widget lies under the frame and counts the presses that reach it, so beneath
// tells whether the frame let one through.
TEST_F(ImageViewTest, TheFrameTakesPointersOnlyWhenHittable) {
  ui::PointerRouter::install();
  int beneath = 0;
  auto* under = new QWidget(window.widget());
  under->setGeometry(0, 0, 300, 300);
  under->show();
  auto* detector = new ui::GestureDetector(under);
  detector->onPointer = [&](const ui::PointerEvent& e) { beneath += e.phase == ui::PointerPhase::Down; };
  auto* frame = new PageImageFrame(window.widget());
  frame->setGeometry(0, 0, 300, 300);
  frame->show();

  auto finger = window.finger(1);
  // set takes the box, whether it is being cropped and whether the frame is hittable. The presses
  // at (20, 20) are off the box but on the frame widget, which covers the whole window.
  frame->set(QRectF(50, 50, 100, 80), false, false);
  finger.down({20, 20});
  finger.up();
  EXPECT_EQ(beneath, 1) << "drawing on: the frame lets pointers through";
  frame->set(QRectF(50, 50, 100, 80), false, true);
  finger.down({20, 20});
  finger.up();
  EXPECT_EQ(beneath, 1) << "drawing off: it takes them everywhere";

  struct Case {
    bool crop;
    QColor colour;
  };
  for (const Case& c : {Case{false, QColor(0x1E88E5)}, Case{true, QColor(0xE58A00)}}) {
    frame->set(QRectF(50, 50, 100, 80), c.crop, true);
    const QImage image = frame->grab().toImage();
    // The first point is the middle of the box's top edge, clear of the corners; the second is the
    // centre of the box.
    EXPECT_EQ(image.pixelColor(100, 50).rgb(), c.colour.rgb()) << c.crop;  // on the top edge
    EXPECT_NE(image.pixelColor(100, 90).rgb(), c.colour.rgb()) << c.crop;  // not inside
  }
}

}  // namespace
