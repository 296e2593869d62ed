// The cover store with Drive connected (the loopback Drive): a final Drive
// cover is shown and kept at the tile's width without drawing; a sketchpad
// Drive has no cover of is drawn at the tile's width for the screen and once
// at the full width for Drive, which other devices take as final; a second
// start asks Drive nothing; an edit here sends the new full-size cover.
#include <QtCore/QBuffer>

#include "base/off_thread.h"
#include "ink/ink.h"
#include "repo_media_drive_test.h"
#include "sketch_covers/cover_file.h"
#include "sketch_covers/sketch_thumb.h"
#include "solid_png.h"

namespace {

QString strokeOf(QList<QPointF> points, QColor color) {
  InkStroke stroke;
  stroke.pts = std::move(points);
  stroke.color = color;
  stroke.width = 0.02;
  return stroke.toJson();
}

class SketchThumbDriveTest : public RepoMediaDriveTest {
 protected:
  void SetUp() override {
    RepoMediaDriveTest::SetUp();
    SketchThumbStore::resetForTests();
  }
  void TearDown() override {
    for (const QString& id : watching) SketchThumbStore::unwatch(id);
    SketchThumbStore::resetForTests();
    RepoMediaDriveTest::TearDown();
  }

  QString makePad() {
    const QString id = makeDoc("sketchpad", "Pad");
    qen::sketchAddPage(id, repo::nowMs());
    qen::sketchAddStroke(id, 0, strokeOf({{0.1, 0.1}, {0.6, 0.5}}, QColor(0x1E88E5)), repo::nowMs());
    return id;
  }
  CoverValue& watchCover(const QString& id, int width) {
    watching.append(id);
    CoverValue& value = SketchThumbStore::watch(id, CoverSource::of(*Repo::docPreview(id)));
    SketchThumbStore::showAt(id, width);
    return value;
  }
  // Lets the store's work, its painting on the bulk pool and the Drive requests run to their end.
  void untilQuiet() {
    settleNet([] {
      off_thread::bulkPool().waitForDone();
      return SketchThumbStore::quiet() && driveIdle();
    });
  }
  QList<FakeDrive::File> coversOnDrive(const QString& id) {
    QList<FakeDrive::File> found;
    for (const FakeDrive::File& file : fake.files())
      if (file.name == "cover-" + id + ".png" || file.appProperties.contains({"qenCover", id}))
        found.append(file);
    return found;
  }
  int localWidth(const QString& id) {
    const std::optional<QByteArray> bytes = settle(ThumbCache::read(id))->value.value_or(std::nullopt);
    return bytes ? cover_file::widthOf(*bytes) : 0;
  }

  QStringList watching;
};

TEST_F(SketchThumbDriveTest, AFinalDriveCoverIsShownAtTheTilesWidthWithoutDrawing) {
  const QString pad = makePad();
  driveFile("cover-" + pad + ".png", solidPng({1536, 1997}), {{"qenCover", pad}});
  CoverValue& value = watchCover(pad, 300);
  untilQuiet();
  ASSERT_TRUE(value.value());
  EXPECT_EQ(value.value()->image.width(), 300);
  EXPECT_TRUE(SketchThumbStore::isDone(pad));
  EXPECT_EQ(SketchThumbStore::coversDrawn(), 0);
  EXPECT_EQ(localWidth(pad), 300) << "kept at the tile's width in the local form";
  ASSERT_EQ(coversOnDrive(pad).size(), 1);
  EXPECT_EQ(ThumbCache::pngWidth(coversOnDrive(pad)[0].content), 1536) << "Drive's cover is left alone";
  EXPECT_TRUE(sync->errors.isEmpty()) << sync->errors.join(u'\n').toStdString();
}

TEST_F(SketchThumbDriveTest, ACoverDriveLacksIsSentThereFullSizeOnceAndAgainAfterAnEditHere) {
  const QString pad = makePad();
  CoverValue& value = watchCover(pad, 300);
  untilQuiet();
  ASSERT_TRUE(value.value());
  EXPECT_EQ(value.value()->image.width(), 300);
  EXPECT_EQ(localWidth(pad), 300);
  EXPECT_EQ(SketchThumbStore::widestDrawn(), sketch_cover::kFullWidth);
  EXPECT_EQ(SketchThumbStore::coversDrawn(), 2) << "one for the tile, one for Drive";
  ASSERT_EQ(coversOnDrive(pad).size(), 1);
  const QByteArray first = coversOnDrive(pad)[0].content;
  EXPECT_EQ(ThumbCache::pngWidth(first), 1536) << "other devices take it as final";

  // A second start draws nothing and sends nothing.
  for (const QString& id : watching) SketchThumbStore::unwatch(id);
  watching.clear();
  SketchThumbStore::resetForTests();
  const qsizetype requests = fake.http.requests.size();
  CoverValue& again = watchCover(pad, 300);
  untilQuiet();
  ASSERT_TRUE(again.value());
  EXPECT_EQ(SketchThumbStore::coversDrawn(), 0);
  EXPECT_EQ(fake.http.requests.size(), requests) << "the disk cover is current: Drive is not asked";

  // An edit here draws it for the tile and sends the new full-size cover.
  qen::sketchAddStroke(pad, 0, strokeOf({{0.2, 0.8}, {0.9, 0.1}}, QColor(0xE53935)), repo::nowMs());
  SketchThumbStore::regenerate(pad);
  untilQuiet();
  EXPECT_EQ(SketchThumbStore::coversDrawn(), 2);
  ASSERT_EQ(coversOnDrive(pad).size(), 1);
  EXPECT_NE(coversOnDrive(pad)[0].content, first);
  EXPECT_EQ(ThumbCache::pngWidth(coversOnDrive(pad)[0].content), 1536);
  EXPECT_TRUE(sync->errors.isEmpty()) << sync->errors.join(u'\n').toStdString();
}

}  // namespace
