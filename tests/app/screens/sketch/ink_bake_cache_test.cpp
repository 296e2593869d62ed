// The recent ink bakes: what a page canvas built again may take over, and the
// budget that bounds the list.
#include <gtest/gtest.h>

#include "screens/sketch/canvas/ink_bake_cache.h"

namespace {

InkStrokeList someStrokes(int n) {
  InkStrokeList strokes;
  for (int i = 0; i < n; ++i) {
    auto s = std::make_shared<InkStroke>();
    s->pts = {{0.1 * i, 0.1}, {0.1 * i, 0.2}};
    strokes.append(s);
  }
  return strokes;
}

class InkBakeCacheTest : public ::testing::Test {
 protected:
  InkBakeCacheTest() { InkBakeCache::reset(); }
  ~InkBakeCacheTest() override { InkBakeCache::reset(); }
};

TEST_F(InkBakeCacheTest, ABakeIsTakenOverOnlyForTheSameStrokeObjectsAndSizes) {
  const InkStrokeList strokes = someStrokes(3);
  const QImage image(40, 60, QImage::Format_ARGB32_Premultiplied);
  InkBakeCache::remember(image, strokes, QSizeF(40, 60));
  EXPECT_TRUE(InkBakeCache::adopt(strokes, QSizeF(40, 60), QSize(40, 60)).has_value());
  EXPECT_FALSE(InkBakeCache::adopt(someStrokes(3), QSizeF(40, 60), QSize(40, 60)))
      << "strokes equal in content but other objects";
  EXPECT_FALSE(InkBakeCache::adopt(strokes.mid(0, 2), QSizeF(40, 60), QSize(40, 60)));
  EXPECT_FALSE(InkBakeCache::adopt(strokes, QSizeF(40, 61), QSize(40, 60))) << "another page size";
  EXPECT_FALSE(InkBakeCache::adopt(strokes, QSizeF(40, 60), QSize(80, 120))) << "another resolution";
}

TEST_F(InkBakeCacheTest, TheListKeepsItsBudgetButAlwaysItsNewestBake) {
  // 2048 × 2048 × 4 bytes is 16 MiB: three fit in 48 MiB, the fourth pushes the first out.
  QList<InkStrokeList> pages;
  for (int i = 0; i < 4; ++i) {
    pages.append(someStrokes(1));
    InkBakeCache::remember(QImage(2048, 2048, QImage::Format_ARGB32_Premultiplied), pages.back(),
                           QSizeF(1, 1));
  }
  EXPECT_EQ(InkBakeCache::entries(), 3);
  EXPECT_LE(InkBakeCache::bytes(), InkBakeCache::kBudgetBytes);
  EXPECT_FALSE(InkBakeCache::adopt(pages[0], QSizeF(1, 1), QSize(2048, 2048)));
  EXPECT_TRUE(InkBakeCache::adopt(pages[1], QSizeF(1, 1), QSize(2048, 2048)));

  // Taken over, the second page's bake is the newest and outlives the next push.
  InkBakeCache::remember(QImage(2048, 2048, QImage::Format_ARGB32_Premultiplied), someStrokes(1),
                         QSizeF(1, 1));
  EXPECT_TRUE(InkBakeCache::adopt(pages[1], QSizeF(1, 1), QSize(2048, 2048)));
  EXPECT_FALSE(InkBakeCache::adopt(pages[2], QSizeF(1, 1), QSize(2048, 2048)));

  InkBakeCache::remember(QImage(4096, 4096, QImage::Format_ARGB32_Premultiplied), someStrokes(1),
                         QSizeF(1, 1));
  EXPECT_EQ(InkBakeCache::entries(), 1) << "a bake of 64 MiB alone stays as the only entry";
}

}  // namespace
