// The cover view of sketchpad tiles over the cover store: paper until a cover
// exists, the watch it holds and moves, the halved level it draws from, and
// the covers prefetched around a tile being built.
#include "sketch_covers/sketch_preview.h"

#include <gtest/gtest.h>

#include <QtCore/QBuffer>
#include <cmath>
#include <limits>
#include <memory>

#include "base/doc_kinds.h"
#include "busy_workers.h"
#include "platform/file_io.h"
#include "repo/doc_preview.h"
#include "service_test.h"

namespace {

// One solid colour, so any pixel of the drawn cover can be compared whatever its scale.
QByteArray coverPng(QSize size) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(Qt::darkCyan);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

DocPreview item(const QString& id, const QString& kind) {
  DocPreview preview;
  preview.summary.id = id;
  preview.summary.kind = kind;
  return preview;
}

// The tests share one pattern: covers are written to disk through ThumbCache, a view or a prefetch
// makes SketchThumbStore load them, and run() gives that loading time to finish. The store's
// static queries then tell what is in memory, what is unwatched and which width was asked for. As
// that state is static, it is reset on both sides of each test.
class SketchPreviewTest : public ServiceTest {
 protected:
  SketchPreviewTest() { SketchThumbStore::resetForTests(); }
  ~SketchPreviewTest() override { SketchThumbStore::resetForTests(); }

  // Goes straight to the disk cache, so the store has nothing in memory until something asks it
  // for the cover.
  void putCover(const QString& id) {
    EXPECT_TRUE(settle(ThumbCache::write(id, coverPng({1536, 800})))->succeeded());
  }
  // Takes a fixed number of turns without checking for a result, so it also serves tests that
  // expect nothing to load.
  void run() {
    for (int i = 0; i < 50; ++i) settleTurn();
  }
};

TEST_F(SketchPreviewTest, PaperUntilTheCoverArrivesThenTheCover) {
  putCover(QStringLiteral("pad-1"));
  SketchPagePreview::Fields fields;
  fields.docId = QStringLiteral("pad-1");
  fields.sketchSettings = QStringLiteral(R"({"bg":"#fff3c4"})");
  // The file thread is held while the view is looked at, so that the read cannot end before.
  auto reading = std::make_unique<BusyWorkers>(&file_io::writer());
  SketchPagePreview preview(fields);
  preview.resize(180, 120);
  EXPECT_EQ(preview.paper(), QColor(0xFFF3C4));
  EXPECT_FALSE(preview.cover()) << "the disk is read on the file thread";
  EXPECT_EQ(preview.grab().toImage().pixelColor(90, 60), QColor(0xFFF3C4));
  // Frees the file thread, so the waiting read can go ahead.
  reading.reset();
  run();
  ASSERT_TRUE(preview.cover());
  EXPECT_EQ(preview.grab().toImage().pixelColor(90, 60), QColor(Qt::darkCyan));

  // New strokes of the same sketchpad leave the watch alone; another sketchpad moves it.
  fields.strokes = {QStringLiteral(R"({"p":[0.1,0.1,0.5,0.5]})")};
  preview.setFields(fields);
  // Nothing is unwatched although pad-1's cover is in memory, so the view kept its watch through
  // the change of strokes.
  EXPECT_EQ(SketchThumbStore::unwatchedBytes(), 0);
  SketchPagePreview::Fields other;
  other.docId = QStringLiteral("pad-2");
  preview.setFields(other);
  EXPECT_EQ(preview.paper(), QColor::fromRgba(sketch_preview::kDefaultPaper));
  EXPECT_FALSE(preview.cover());
  const QImage shown = *SketchThumbStore::memoryCover(QStringLiteral("pad-1"));
  // Four bytes a pixel, taken from the image as held in memory, which need not have the size of
  // the file on disk.
  EXPECT_EQ(SketchThumbStore::unwatchedBytes(), qint64(shown.width()) * shown.height() * 4)
      << "pad-1 is no longer watched";
}

// The view tells the store how wide it shows the cover whenever it paints at a new size, so covers are
// drawn no larger than tiles need and again when they grow.
TEST_F(SketchPreviewTest, TheViewAsksForTheWidthItShowsTheCoverAt) {
  SketchPagePreview::Fields fields;
  fields.docId = QStringLiteral("pad-w");
  SketchPagePreview preview(fields);
  struct Step {
    const char* why;
    QSize size;
    int width;
  };
  // The steps run in order on one view, and the width asked for only grows. The page is 1.3 times
  // as high as wide, so a height of 390 needs 390 / 1.3 = 300, and the smaller box after it leaves
  // 300 in place.
  const Step steps[] = {
      {"a box of the page's proportions", {180, 234}, 180},
      {"a taller box asks for more", {180, 390}, 300},
      {"a smaller box keeps what was asked", {120, 100}, 300},
      {"a wider box asks for more", {360, 100}, 360},
  };
  for (const Step& step : steps) {
    preview.resize(step.size);
    // The width is reported while painting, so resizing alone is not enough; grab() forces a
    // paint.
    preview.grab();
    EXPECT_EQ(SketchThumbStore::widthFor(fields.docId), step.width) << step.why;
  }
}

TEST_F(SketchPreviewTest, TheLevelDrawnIsTheSmallestWithEnoughPixelsAcross) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* why;
    QSize image;
    QSizeF box;
    double ratio;
    int halvings;
  };
  // Each halving must leave at least the pixels shown. 800 halves to 400 and 200 for a box of 180,
  // but at a ratio of 2 it needs 360 and stops at 400. A height of 400 already uses the image at
  // full scale, so none is allowed. The tiny box would permit more, but four is the limit, leaving
  // 1536 / 16 = 96. Infinite or NaN sides give 0.
  const Case cases[] = {
      {"800 px into 180 across: 200 is enough, 100 is not", {800, 400}, {180, 50}, 1, 2},
      {"the same tile at a ratio of 2", {800, 400}, {180, 50}, 2, 1},
      {"a tall box takes its scale from the height", {800, 400}, {100, 400}, 1, 0},
      {"a tiny box stops at four halvings", {1536, 800}, {10, 5}, 1, 4},
      {"an unbounded width", {800, 400}, {inf, 50}, 1, 0},
      {"an unbounded height", {800, 400}, {180, std::nan("")}, 1, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(sketch_preview::_halvings(c.image, c.box, c.ratio), c.halvings) << c.why;

  EXPECT_EQ(sketch_preview::_paperOf(std::nullopt, QStringLiteral("plain")),
            QColor::fromRgba(sketch_preview::kDefaultPaper));
  EXPECT_EQ(sketch_preview::_paperOf(QStringLiteral(R"({"bg":"#202124"})"), QStringLiteral("plain")),
            QColor(0x202124));
}

TEST_F(SketchPreviewTest, PrefetchingReachesEightItemsEachWayAndFourChildrenOfAFolder) {
  QList<DocPreview> items;
  for (int i = 0; i < 30; ++i) items.append(item(QStringLiteral("note-%1").arg(i), doc_kinds::kNote));
  // Around index 20, items 12 and 28 are exactly eight away and must load; 11 and 29 are nine away
  // and must not.
  for (int i : {11, 12, 28, 29}) items[i] = item(QStringLiteral("pad-%1").arg(i), doc_kinds::kSketchpad);
  DocPreview folder = item(QStringLiteral("folder"), doc_kinds::kFolder);
  // The first child is a note but still takes one of the four places. Children 0 to 3 are looked
  // at, so child-4 is left out although it is only the fourth sketchpad.
  for (int c = 0; c < 5; ++c)
    folder.childPreviews.append(
        item(QStringLiteral("child-%1").arg(c), c == 0 ? doc_kinds::kNote : doc_kinds::kSketchpad));
  items[27] = folder;
  const QStringList ids{"pad-11", "pad-12", "pad-28", "pad-29", "child-1", "child-4"};
  for (const QString& id : ids) putCover(id);

  sketch_preview::prefetchSketchCovers(items, 20);
  run();
  struct Expect {
    const char* id;
    bool started;
  };
  const Expect expected[] = {
      {"pad-11", false}, {"pad-12", true},  {"pad-28", true},
      {"pad-29", false}, {"child-1", true}, {"child-4", false},
  };
  // A cover on disk reaches memory only by being loaded, so its presence there shows that the
  // prefetch asked for it.
  for (const Expect& e : expected)
    EXPECT_EQ(SketchThumbStore::memoryCover(QString::fromLatin1(e.id)).has_value(), e.started) << e.id;

  const QList<DocPreview> three{item("a", doc_kinds::kSketchpad), item("b", doc_kinds::kSketchpad),
                                item("c", doc_kinds::kSketchpad)};
  for (const DocPreview& p : three) putCover(p.summary.id);
  // At index 0 of three items the reach of eight goes past both ends of the list and has to be cut
  // to it.
  sketch_preview::prefetchSketchCovers(three, 0);
  run();
  for (const DocPreview& p : three)
    EXPECT_TRUE(SketchThumbStore::memoryCover(p.summary.id)) << p.summary.id.toStdString();
}

}  // namespace
