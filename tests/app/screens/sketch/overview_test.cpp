// The overview's page thumbnails over a real sketchpad: ink baked only for
// pages with strokes and shared by pages with the same strokes, the preview
// text, and the cache of baked ink with its budget and shared bakes.
#include "screens/sketch/overview.h"

#include "base/clock.h"
#include "page_overlays_fixture.h"

namespace {

class OverviewTest : public PageOverlayTest {
 protected:
  PageThumb* thumb(int page, const PageSettings& settings = {}) {
    auto* view = new PageThumb(PageThumb::Fields{doc, page, settings}, content);
    view->setGeometry(0, 0, 150, 212);
    view->show();
    for (int i = 0; i < 10; ++i) {
      env.pump(16);
      run();
    }
    return view;
  }
  void addStroke(int page) {
    InkStroke stroke;
    stroke.pts = {QPointF(0.1, 0.1), QPointF(0.5, 0.5)};
    stroke.color = QColor(0x1A1A1A);
    stroke.width = 0.02;
    EXPECT_TRUE(settle(Repo::sketchAddStroke(doc, page, stroke.toJson()))->succeeded());
  }
  static QImage filled(QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::blue);
    return image;
  }
};

TEST_F(OverviewTest, APageWithoutStrokesGetsNoInkAndPagesWithTheSameStrokesShareOneBake) {
  EXPECT_TRUE(settle(Repo::sketchAddPage(doc))->succeeded());
  EXPECT_TRUE(settle(Repo::sketchAddPage(doc))->succeeded());
  addStroke(1);
  addStroke(2);

  PageThumb* empty = thumb(0);
  EXPECT_FALSE(empty->stamp()) << "known from the stamp, without reading the strokes";
  EXPECT_FALSE(empty->hasInk());
  EXPECT_EQ(ThumbInk::count(), 0);

  PageThumb* first = thumb(1);
  ASSERT_TRUE(first->stamp());
  EXPECT_TRUE(first->hasInk());
  EXPECT_FALSE(first->baking());
  EXPECT_EQ(ThumbInk::count(), 1);
  const QImage shot = first->grab().toImage();
  EXPECT_EQ(shot.pixelColor(75, 75).blue() > shot.pixelColor(75, 75).red(), false)
      << "dark ink on the stroke";

  PageThumb* same = thumb(2);
  EXPECT_EQ(same->stamp(), first->stamp());
  EXPECT_TRUE(same->hasInk());
  EXPECT_EQ(ThumbInk::count(), 1) << "the same strokes at the same size: one bake";

  // A new size drops the ink and bakes it again at that size.
  same->resize(120, 170);
  for (int i = 0; i < 10; ++i) {
    env.pump(16);
    run();
  }
  EXPECT_TRUE(same->hasInk());
  EXPECT_EQ(ThumbInk::count(), 2);
  EXPECT_TRUE(ThumbInk::take(PageThumb::inkKey(doc, *same->stamp(), QSizeF(120, 170), 1)));
}

TEST_F(OverviewTest, ThePreviewTextIsThePagesTextThenItsTextBoxesWithoutStyleMarks) {
  EXPECT_TRUE(settle(Repo::sketchSetPageText(doc, 0, QStringLiteral("**Week 3** notes")))->succeeded());
  PageSettings settings;
  PageTextBox blank;
  blank.md = QStringLiteral("  \n ");
  PageTextBox box;
  box.md = QStringLiteral("# Ask about ~tides~");
  settings.texts = {blank, box};
  PageThumb* view = thumb(0, settings);
  EXPECT_EQ(view->previewText(), QStringLiteral("**Week 3** notes\n# Ask about ~tides~"));
  EXPECT_EQ(PageThumb::shownText(view->previewText()), QStringLiteral("Week 3 notes\n Ask about ~tides~"));
}

TEST_F(OverviewTest, TheInkCacheKeepsItsBudgetSharesABakeAndShrinksByHalves) {
  // 12 MiB each: the third pushes the first out.
  for (const char* key : {"a", "b", "c"}) ThumbInk::put(QString::fromLatin1(key), filled({2048, 1536}));
  EXPECT_EQ(ThumbInk::count(), 2);
  EXPECT_FALSE(ThumbInk::take(QStringLiteral("a")));
  EXPECT_TRUE(ThumbInk::take(QStringLiteral("b")));  // now the most recent
  ThumbInk::put(QStringLiteral("d"), filled({2048, 1536}));
  EXPECT_TRUE(ThumbInk::take(QStringLiteral("b")));
  EXPECT_FALSE(ThumbInk::take(QStringLiteral("c")));
  ThumbInk::put(QStringLiteral("huge"), filled({4096, 3072}));
  EXPECT_EQ(ThumbInk::count(), 1) << "one image over the budget stays alone";
  EXPECT_EQ(ThumbInk::bytes(), 4096LL * 3072 * 4);

  int bakes = 0;
  const ThumbInk::Make make = [&bakes]() -> QCoro::Task<std::optional<QImage>> {
    ++bakes;
    co_await Clock::delay(10);
    co_return filled({30, 40});
  };
  auto one = watch(ThumbInk::get(QStringLiteral("k"), make));
  auto two = watch(ThumbInk::get(QStringLiteral("k"), make));
  EXPECT_FALSE(one->done);
  env.pump(16);
  run();
  ASSERT_TRUE(one->succeeded() && two->succeeded());
  EXPECT_EQ(bakes, 1);
  EXPECT_EQ(one->value->value_or(QImage()).size(), QSize(30, 40));
  EXPECT_EQ(two->value->value_or(QImage()).size(), QSize(30, 40));

  const QImage small = ThumbInk::shrink(filled({800, 600}), QSizeF(90, 70), 2);
  EXPECT_EQ(small.size(), QSize(180, 140));
  EXPECT_EQ(small.devicePixelRatio(), 2);
  EXPECT_EQ(small.pixelColor(90, 70), QColor(Qt::blue));
}

}  // namespace
