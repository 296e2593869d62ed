// The overview's page thumbnails over a real sketchpad: ink baked only for
// pages with strokes and shared by pages with the same strokes, or scaled down
// from the page canvas's recent bake, the preview text at its line height and
// fading where it overflows, and the cache of baked ink with its budget and
// shared bakes.
#include "screens/sketch/overview/overview.h"

#include "base/clock.h"
#include "bridge/qen.h"
#include "page_overlays_fixture.h"
#include "screens/sketch/canvas/ink_bake_cache.h"
#include "ui/ui_idle.h"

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
  // The page's strokes as the document's table gives them out: the objects a canvas or thumbnail reads.
  InkStrokeList interned(int page) {
    const auto yieldSlice = [] { return UiIdle::yieldSlice(); };
    auto parsed = settle(InkStroke::parseSliced(
        qen::sketchStrokes(doc, page), yieldSlice, [] { return true; }, StrokeIntern::of(doc)));
    return parsed->value.value_or(std::nullopt).value_or(InkStrokeList());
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

TEST_F(OverviewTest, TheRecentBakeIsFoundOnlyForTheVeryStrokeObjectsItWasMadeFrom) {
  InkBakeCache::reset();
  addStroke(0);
  const InkStrokeList strokes = interned(0);
  ASSERT_EQ(strokes.size(), 1);
  InkBakeCache::remember(filled({400, 566}), strokes, QSizeF(400, 566));
  const std::optional<QImage> found = page_canvas::recentInkBake(strokes);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->size(), QSize(400, 566));
  const InkStrokeList lookalike{std::make_shared<InkStroke>(*strokes[0])};
  EXPECT_FALSE(page_canvas::recentInkBake(lookalike)) << "equal content, other objects";
  EXPECT_FALSE(page_canvas::recentInkBake({}));
}

// The thumbnail of a page the canvas baked a moment ago shows that bake scaled down, not a bake of its own.
TEST_F(OverviewTest, AThumbnailScalesDownTheCanvassRecentBakeOfItsStrokes) {
  InkBakeCache::reset();
  addStroke(0);
  // A bake that is plainly not the stroke: blue all over.
  InkBakeCache::remember(filled({600, 848}), interned(0), QSizeF(600, 848));
  PageThumb* view = thumb(0);
  ASSERT_TRUE(view->hasInk());
  const QImage shot = view->grab().toImage();
  EXPECT_EQ(ui::test_kit::hex(shot.pixelColor(130, 40)), ui::test_kit::hex(QColor(Qt::blue)))
      << "far from the stroke, the canvas's bake shows";
}

// Five-pixel text on lines seven pixels apart: a box of text taller than the thumbnail fades out at its
// bottom, and a short text ends sharp.
TEST_F(OverviewTest, ThePreviewTextKeepsItsLineHeightAndFadesWhereItOverflows) {
  const auto inkRows = [](const QImage& image, int from, int to) {
    QList<int> rows;
    for (int y = from; y < to; ++y) {
      int darkest = 255;
      for (int x = 6; x < 144; ++x) darkest = std::min(darkest, image.pixelColor(x, y).lightness());
      rows.append(darkest);
    }
    return rows;
  };
  PageSettings settings;
  settings.bg = QStringLiteral("#ffffff");
  PageTextBox box;
  box.id = QStringLiteral("b");
  box.md = QStringLiteral("Mm\nMm\nMm");
  settings.texts = {box};
  PageThumb* shortText = thumb(0, settings);
  const QImage few = shortText->grab().toImage();
  // The three lines: inked rows in three bands 7 px apart from the inset of 6.
  const QList<int> rows = inkRows(few, 6, 30);
  const auto band = [&](int top) {
    return *std::min_element(rows.begin() + top - 6, rows.begin() + top - 6 + 7);
  };
  EXPECT_LT(band(6), 180);
  EXPECT_LT(band(13), 180);
  EXPECT_LT(band(20), 180);
  EXPECT_GT(*std::min_element(rows.begin() + 21, rows.end()), 250) << "nothing below the third line";

  QStringList many;
  for (int i = 0; i < 60; ++i) many << QStringLiteral("Mm");
  box.md = many.join(u'\n');
  settings.texts = {box};
  PageThumb* longText = thumb(0, settings);
  const QImage full = longText->grab().toImage();
  const int bottom = full.height() - 6;
  // Lines well inside the box are as dark as those of the short text; the last line before the inset
  // fades towards the paper.
  const QList<int> middle = inkRows(full, 100, 107);
  const QList<int> last = inkRows(full, bottom - 3, bottom);
  EXPECT_LT(*std::min_element(middle.begin(), middle.end()), 180);
  EXPECT_GT(*std::min_element(last.begin(), last.end()),
            *std::min_element(middle.begin(), middle.end()) + 40);
}
