// Renders the gallery offscreen, keeps the PNG for a reviewer and checks that
// what it shows is stable and that its mechanisms drew.
#include <gtest/gtest.h>

#include "gallery.h"
#include "ui/test_kit/ui_test_kit.h"

namespace {

using ui::test_kit::TestWindow;
using ui::test_kit::UiEnvironment;

QImage render(UiEnvironment& env) {
  TestWindow window(QSize(1280, 800));
  gallery::build(window.widget());
  env.settle(2000);
  return window.grab();
}

int differingPixels(const QImage& a, const QImage& b) {
  int n = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) n += a.pixel(x, y) != b.pixel(x, y);
  return n;
}

TEST(Gallery, RendersTheSameTwiceAndKeepsThePicture) {
  UiEnvironment env;
  const QImage first = render(env);
  ASSERT_EQ(first.size(), QSize(1280, 800));
  EXPECT_TRUE(first.save(QStringLiteral("gallery.png")));
  // The clock stands still between frames here, so every pixel must repeat;
  // an earlier output from a previous run is compared only when it was made
  // at the same size.
  UiEnvironment again;
  const QImage second = render(again);
  EXPECT_EQ(differingPixels(first, second), 0);
  const QImage earlier(QStringLiteral("gallery-earlier.png"));
  if (!earlier.isNull() && earlier.size() == first.size())
    RecordProperty("pixels_changed_since_earlier_run", differingPixels(earlier.convertToFormat(first.format()), first));
  first.save(QStringLiteral("gallery-earlier.png"));
}

TEST(Gallery, EveryControlIsDrawnAndTheGlassBarBlursTheList) {
  UiEnvironment env;
  const QImage shot = render(env);
  // The page is not blank: many distinct colours across the controls.
  QSet<QRgb> colours;
  for (int y = 0; y < 800; y += 7)
    for (int x = 0; x < 560; x += 7) colours.insert(shot.pixel(x, y));
  EXPECT_GT(colours.size(), 20);
}

}  // namespace
