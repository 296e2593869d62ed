// The cover store over the real repository and core on a temporary store:
// the disk cache, what disk covers of each form and width lead to, covers
// drawn at the width their tiles show, a second start, watchers, halved
// levels, the memory limit, delete, the backfill pass and the start-up bind.
#include "sketch_covers/sketch_thumb.h"

#include <gtest/gtest.h>

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QThreadPool>

#include "base/app_dirs.h"
#include "base/off_thread.h"
#include "bridge/native_lib.h"
#include "built_paths.h"
#include "busy_workers.h"
#include "ink/ink.h"
#include "platform/file_io.h"
#include "platform/kv_io.h"
#include "platform/media_store_io.h"
#include "platform/storage_io.h"
#include "repo/doc_preview.h"
#include "repo/repo.h"
#include "repo/tiles_shown.h"
#include "service_test.h"
#include "share/share_models.h"
#include "sketch_covers/cover_file.h"
#include "sketch_covers/sketch_preview.h"
#include "solid_png.h"

namespace {

class SketchThumbTest : public ServiceTest {
 protected:
  SketchThumbTest() {
    qputenv(NativeLib::kLibraryDirVariable, built_paths::bytesOf(QEN_REAL_DIR));
    EXPECT_TRUE(watch(KV::init())->succeeded());
    MediaStore::reset();
    SketchThumbStore::resetForTests();
    EXPECT_TRUE(settle(Repo::init())->succeeded());
  }
  ~SketchThumbTest() override {
    for (const QString& id : watching) SketchThumbStore::unwatch(id);
    SketchThumbStore::resetForTests();
    qunsetenv(NativeLib::kLibraryDirVariable);
  }

  QString makePad(const QString& settings = {}) {
    const QString id = repo::newId();
    EXPECT_TRUE(settle(Repo::createDoc(id, QStringLiteral("sketchpad")))->succeeded());
    EXPECT_TRUE(settle(Repo::sketchAddPage(id))->succeeded());
    if (!settings.isEmpty()) {
      EXPECT_TRUE(settle(Repo::sketchSetPageSettings(id, 0, settings))->succeeded());
    }
    return id;
  }
  void putDisk(const QString& id, const QByteArray& bytes) {
    EXPECT_TRUE(settle(ThumbCache::write(id, bytes))->succeeded());
  }
  std::optional<QByteArray> disk(const QString& id) {
    return settle(ThumbCache::read(id))->value.value_or(std::nullopt);
  }
  // Watched as by a tile showing it width pixels across (0: no tile told its width). The tile tells its
  // width after it watches, while the disk is read: the file thread is held until then, so that a read
  // that ends at once cannot have the cover drawn before the width is known.
  CoverValue& watchCover(const QString& id, int width = 0) {
    watching.append(id);
    const std::optional<DocPreview> preview = Repo::docPreview(id);
    BusyWorkers reading(&file_io::writer());
    CoverValue& value = SketchThumbStore::watch(id, preview ? CoverSource::of(*preview) : CoverSource{});
    if (width > 0) SketchThumbStore::showAt(id, width);
    return value;
  }
  // A start of the program after this one: the disk cache stays, the rest is forgotten.
  void restart() {
    for (const QString& id : watching) SketchThumbStore::unwatch(id);
    watching.clear();
    SketchThumbStore::resetForTests();
  }
  // Covers are painted on the bulk pool: each turn waits for it, then delivers what it made.
  static void workersTurn() {
    off_thread::bulkPool().waitForDone();
    settleTurn();
  }
  void run(int turns = 50) {
    for (int i = 0; i < turns; ++i) workersTurn();
  }
  template <typename T>
  static std::shared_ptr<TaskOutcome<T>> settleWithWorkers(QCoro::Task<T>&& task) {
    auto outcome = watch(std::move(task));
    for (int turn = 0; turn < kSettleTurns && !outcome->done; ++turn) workersTurn();
    return outcome;
  }
  // Turns of the UI thread alone (workers held) until a cover's painting is handed to them.
  static bool untilADrawIsQueued() {
    for (int turn = 0; turn < kSettleTurns && SketchThumbStore::drawsUnderWay() == 0; ++turn) settleTurn();
    return SketchThumbStore::drawsUnderWay() == 1;
  }
  // The cover the UI thread draws at the width from the sketchpad as it is now.
  std::optional<QImage> drawnHere(const QString& id, int width) {
    const std::optional<DocPreview> preview = Repo::docPreview(id);
    EXPECT_TRUE(preview);
    if (!preview) return std::nullopt;
    auto outcome = settle(sketch_cover::gatherCover(CoverSource::of(*preview), false, id, width));
    EXPECT_TRUE(outcome->succeeded());
    const std::optional<sketch_cover::CoverParts> parts = outcome->value.value_or(std::nullopt);
    if (!parts) return std::nullopt;
    return sketch_cover::paintCover(*parts);
  }
  // The disk cover of either form.
  std::optional<QImage> diskImage(const QString& id) {
    const std::optional<QByteArray> bytes = disk(id);
    if (!bytes) return std::nullopt;
    if (cover_file::isCoverFile(*bytes)) {
      std::optional<cover_file::Read> local = cover_file::decode(*bytes);
      if (!local) return std::nullopt;
      return local->image;
    }
    return QImage::fromData(*bytes).convertToFormat(QImage::Format_ARGB32_Premultiplied);
  }
  // The width of a disk cover of the local form; 0 for a PNG or none.
  int localWidth(const QString& id) {
    const std::optional<QByteArray> bytes = disk(id);
    return bytes ? cover_file::widthOf(*bytes) : 0;
  }
  void addStroke(const QString& id, QList<QPointF> points, QColor color, bool highlighter = false) {
    InkStroke stroke;
    stroke.pts = std::move(points);
    stroke.color = color;
    stroke.width = highlighter ? 0.03 : 0.01;
    stroke.highlighter = highlighter;
    EXPECT_TRUE(settle(Repo::sketchAddStroke(id, 0, stroke.toJson()))->succeeded());
  }

  QStringList watching;
};

// A cover key too long for a file name (a media id from a peer) is written under a bounded name, read
// back after a restart and removed; a short key keeps its plain name.
TEST_F(SketchThumbTest, ACoverKeyTooLongForAFileNameIsKeptUnderABoundedName) {
  const QString longKey = "media:" + QString("Xy").repeated(197);
  ASSERT_EQ(longKey.size(), 400);
  putDisk(longKey, QByteArray("long cover"));
  putDisk(QStringLiteral("pad1"), QByteArray("short cover"));
  const QDir dir(app_dirs::cacheDir() + QStringLiteral("/qen_thumbs"));
  for (const QString& name : dir.entryList(QDir::Files)) EXPECT_LE(name.size(), 255) << name.toStdString();
  EXPECT_TRUE(dir.exists(QStringLiteral("pad1"))) << "a short key keeps its name";
  ThumbCache::resetForTests();
  EXPECT_EQ(disk(longKey), QByteArray("long cover"));
  EXPECT_FALSE(disk(longKey.left(399))) << "a near key is another key";
  settle(ThumbCache::remove(longKey));
  EXPECT_FALSE(settle(ThumbCache::has(longKey))->value.value_or(true));
  EXPECT_EQ(dir.entryList(QDir::Files), QStringList{QStringLiteral("pad1")});
}

TEST_F(SketchThumbTest, TheDiskCacheWritesWholeFilesAndReadsTheirWidth) {
  putDisk(QStringLiteral("pad/1"), QByteArray("abc"));
  EXPECT_EQ(disk(QStringLiteral("pad/1")), QByteArray("abc"));
  EXPECT_TRUE(settle(ThumbCache::has(QStringLiteral("pad/1")))->value.value_or(false));
  const QDir dir(app_dirs::cacheDir() + QStringLiteral("/qen_thumbs"));
  EXPECT_EQ(dir.entryList(QDir::Files),
            QStringList{QFileInfo(ThumbCache::pathOf(QStringLiteral("pad/1"))).fileName()})
      << "no temporary file stays behind";
  settle(ThumbCache::remove(QStringLiteral("pad/1")));
  settle(ThumbCache::remove(QStringLiteral("pad/1")));  // a missing file is no error
  EXPECT_FALSE(settle(ThumbCache::has(QStringLiteral("pad/1")))->value.value_or(true));
  EXPECT_FALSE(disk(QStringLiteral("pad/1")));

  const QByteArray real = solidPng({123, 7});
  const std::pair<QByteArray, int> widths[] = {
      {real, 123},
      {QByteArray("not a png at all, but long enough"), 0},
      {real.left(23), 0},  // shorter than the header's width field
  };
  for (const auto& [bytes, width] : widths) EXPECT_EQ(ThumbCache::pngWidth(bytes), width) << bytes.size();
}

// PNG covers on disk, as earlier versions and Drive left them: a final one is shown and kept in the local
// form without drawing; one that is not final shows until the cover is drawn here (Drive not connected).
TEST_F(SketchThumbTest, PngDiskCoversByWidthWithoutDrive) {
  struct Case {
    const char* why;
    int width;
    bool shownBeforeDrawing;
    bool drawn;
  };
  const Case cases[] = {
      {"479 is ignored", 479, false, true},
      {"480 is shown but not final", 480, true, true},
      {"1499 is shown but not final", 1499, true, true},
      {"1500 is final", 1500, true, false},
  };
  for (const Case& c : cases) {
    const QString pad = makePad();
    putDisk(pad, solidPng({c.width, c.width / 2}));
    const int drawnBefore = SketchThumbStore::coversDrawn();
    auto busy = std::make_unique<BusyWorkers>(&off_thread::bulkPool());
    CoverValue& value = watchCover(pad);
    for (int turn = 0; turn < 50; ++turn) settleTurn();
    EXPECT_EQ(value.value().has_value(), c.shownBeforeDrawing) << c.why;
    if (c.shownBeforeDrawing) {
      EXPECT_EQ(value.value()->image.width(), std::min(c.width, SketchThumbStore::defaultWidth())) << c.why;
    }
    EXPECT_EQ(SketchThumbStore::isDone(pad), !c.drawn) << c.why;
    busy.reset();
    run();
    EXPECT_TRUE(SketchThumbStore::isDone(pad)) << c.why;
    EXPECT_FALSE(SketchThumbStore::isWaitingForDrive(pad)) << c.why;
    EXPECT_EQ(SketchThumbStore::coversDrawn() - drawnBefore, c.drawn ? 1 : 0) << c.why;
    EXPECT_EQ(localWidth(pad), SketchThumbStore::defaultWidth()) << c.why << ": kept in the local form";
  }
  EXPECT_EQ(SketchThumbStore::defaultWidth(), int(std::ceil(storage_io::kTileExtentDefault)))
      << "the default tile size at a ratio of 1";
  EXPECT_EQ(SketchThumbStore::widestDrawn(), SketchThumbStore::defaultWidth())
      << "no tile told its width: drawn at the default tile size";
}

// A cover is drawn as wide as its tile shows it, never at the full width while Drive does not need it;
// a tile that grows has it drawn again, one that shrinks keeps it.
TEST_F(SketchThumbTest, ACoverIsDrawnAtTheWidthItsTileShowsIt) {
  const QString pad = makePad();
  addStroke(pad, {{0.1, 0.1}, {0.5, 0.4}}, QColor(0x1E88E5));
  CoverValue& value = watchCover(pad, 300);
  run();
  ASSERT_TRUE(value.value());
  EXPECT_TRUE(SketchThumbStore::isDone(pad));
  EXPECT_EQ(SketchThumbStore::widestDrawn(), 300);
  EXPECT_EQ(SketchThumbStore::coversDrawn(), 1);
  struct Step {
    const char* why;
    int tileWidth;
    int shownWidth;
    int drawn;
  };
  const Step steps[] = {
      {"first drawn at the tile's width", 300, 300, 1},
      {"a narrower tile keeps it", 200, 300, 1},
      {"a wider tile has it drawn again", 450, 450, 2},
      {"the same width draws nothing", 450, 450, 2},
  };
  for (const Step& step : steps) {
    SketchThumbStore::showAt(pad, step.tileWidth);
    run();
    ASSERT_TRUE(value.value()) << step.why;
    EXPECT_EQ(value.value()->image.width(), step.shownWidth) << step.why;
    EXPECT_EQ(localWidth(pad), step.shownWidth) << step.why << ": on disk";
    EXPECT_EQ(SketchThumbStore::coversDrawn(), step.drawn) << step.why;
    EXPECT_TRUE(SketchThumbStore::isDone(pad)) << step.why;
  }
  EXPECT_EQ(SketchThumbStore::widestDrawn(), 450) << "never drawn wider than a tile asked";
  const std::optional<QImage> here = drawnHere(pad, 450);
  ASSERT_TRUE(here);
  EXPECT_TRUE(value.value()->image == *here) << "the cover shown is the page drawn at that width";
  EXPECT_EQ(here->size(), sketch_cover::coverSize(PageSettings{}, 450));
}

// A tile's view tells its width once it is placed and shown, before it paints: the cover is drawn once at
// the size the tile ends the turn at, though the tile was shown at another size first; drawn again only
// when the tile grows, and kept when it shrinks.
TEST_F(SketchThumbTest, ATileDrawsItsCoverOnceAtTheSizeItIsPlacedAt) {
  const QString pad = makePad();
  addStroke(pad, {{0.1, 0.1}, {0.5, 0.4}}, QColor(0x1E88E5));
  QWidget window;
  window.setAttribute(Qt::WA_DontShowOnScreen);
  window.resize(800, 800);
  SketchPagePreview* view = nullptr;
  {
    // The disk is read once the view is placed, so that the draw cannot start before the turn ends.
    BusyWorkers reading(&file_io::writer());
    view = new SketchPagePreview(SketchPagePreview::Fields::of(*Repo::docPreview(pad)), &window);
    view->resize(616, 428);
    window.show();
    view->resize(284, 256);
    // The view's own posted calls, not the window's paint.
    QCoreApplication::sendPostedEvents(view, QEvent::MetaCall);
    EXPECT_EQ(SketchThumbStore::widthFor(pad), 284) << "told at its place before it paints";
  }
  struct Step {
    const char* why;
    QSize size;
    int drawn;       // covers drawn since the start
    int coverWidth;  // of the cover shown, and the widest drawn
  };
  const Step steps[] = {
      {"shown at one size, placed at another in the same turn", {284, 256}, 1, 284},
      {"a wider tile has it drawn again", {400, 360}, 2, 400},
      {"a taller tile needs more across", {400, 700}, 3, 539},
      {"a smaller tile scales it down", {200, 150}, 3, 539},
      {"back to a size drawn before", {400, 360}, 3, 539},
  };
  for (const Step& step : steps) {
    view->resize(step.size);
    run();
    EXPECT_EQ(SketchThumbStore::coversDrawn(), step.drawn) << step.why;
    ASSERT_TRUE(view->cover()) << step.why;
    EXPECT_EQ(view->cover()->width(), step.coverWidth) << step.why;
    EXPECT_EQ(SketchThumbStore::widestDrawn(), step.coverWidth) << step.why << ": never wider than asked";
  }
}

// A tile's preview from the start index holds the page's settings but not its strokes: the cover is drawn
// once from the page the repository holds, and a second start finds it current on disk.
TEST_F(SketchThumbTest, ACoverWatchedFromAPreviewWithoutStrokesIsDrawnOnceOverTwoStarts) {
  const QString pad = makePad(QStringLiteral(R"({"bg":"#fff3c4"})"));
  addStroke(pad, {{0.1, 0.1}, {0.5, 0.4}}, QColor(0x1E88E5));
  CoverSource indexed = CoverSource::of(*Repo::docPreview(pad));
  indexed.strokes = {};
  const struct {
    const char* why;
    int drawn;
  } starts[] = {{"the first start", 1}, {"the second start", 0}};
  for (const auto& start : starts) {
    watching.append(pad);
    CoverValue& value = SketchThumbStore::watch(pad, indexed);
    SketchThumbStore::showAt(pad, 300);
    run();
    EXPECT_EQ(SketchThumbStore::coversDrawn(), start.drawn) << start.why;
    const std::optional<QImage> here = drawnHere(pad, 300);
    ASSERT_TRUE(value.value() && here) << start.why;
    EXPECT_TRUE(value.value()->image == *here) << start.why << ": the page with its stroke";
    restart();
  }
}

// On a start, covers the grid prefetches before any tile's view told its width wait for a width, or for
// the home's first tiles: each is drawn once, at the width the tiles show it when one told it.
TEST_F(SketchThumbTest, CoversPrefetchedAtStartUpWaitForATilesWidth) {
  struct Case {
    const char* why;
    std::function<void(const QString& pad)> then;
    int width;
  };
  const Case cases[] = {
      {"the tile of one of them tells its width", [this](const QString& pad) { watchCover(pad, 284); }, 284},
      {"the first tiles are shown, none of them a sketchpad's",
       [](const QString&) { Repo::tilesShown.set(true); }, SketchThumbStore::defaultWidth()},
  };
  for (const Case& c : cases) {
    Repo::tilesAwaited = true;
    Repo::tilesShown.set(false);
    const QString first = makePad();
    const QString second = makePad();
    for (const QString& pad : {first, second}) {
      addStroke(pad, {{0.1, 0.1}, {0.5, 0.4}}, QColor(0x1E88E5));
      SketchThumbStore::prefetch(pad, CoverSource::of(*Repo::docPreview(pad)));
    }
    run();
    EXPECT_EQ(SketchThumbStore::coversDrawn(), 0) << c.why << ": no width told yet";
    c.then(first);
    run();
    EXPECT_EQ(SketchThumbStore::coversDrawn(), 2) << c.why;
    EXPECT_EQ(SketchThumbStore::widestDrawn(), c.width) << c.why;
    const std::optional<QImage> prefetched = SketchThumbStore::memoryCover(second);
    ASSERT_TRUE(prefetched) << c.why;
    EXPECT_EQ(prefetched->width(), c.width) << c.why << ": the one no tile shows yet";
    EXPECT_TRUE(SketchThumbStore::quiet()) << c.why;
    restart();
  }
}

// On a second start a sketchpad whose first page did not change shows its disk cover without drawing;
// one changed since is drawn again.
TEST_F(SketchThumbTest, ASecondStartDrawsOnlyTheCoversOfChangedSketchpads) {
  struct Case {
    const char* why;
    std::function<void(const QString&)> change;
    bool drawn;
  };
  const Case cases[] = {
      {"unchanged", [](const QString&) {}, false},
      {"a stroke added",
       [this](const QString& id) {
         addStroke(id, {{0.2, 0.8}, {0.9, 0.1}}, QColor(0xE53935));
       },
       true},
      {"typed text",
       [](const QString& id) {
         EXPECT_TRUE(settle(Repo::sketchSetPageText(id, 0, QStringLiteral("New line")))->succeeded());
       },
       true},
      {"another paper colour",
       [](const QString& id) {
         EXPECT_TRUE(
             settle(Repo::sketchSetPageSettings(id, 0, QStringLiteral(R"({"bg":"#203040"})")))->succeeded());
       },
       true},
  };
  for (const Case& c : cases) {
    const QString pad = makePad();
    addStroke(pad, {{0.1, 0.1}, {0.5, 0.5}}, QColor(0x1A1A1A));
    watchCover(pad, 320);
    run();
    ASSERT_EQ(SketchThumbStore::coversDrawn(), 1) << c.why << ": the first start draws it";
    restart();
    c.change(pad);
    // The grid asks for the covers around a tile before the tile shows one.
    SketchThumbStore::prefetch(pad, CoverSource::of(*Repo::docPreview(pad)));
    run();
    CoverValue& value = watchCover(pad, 320);
    run();
    EXPECT_EQ(SketchThumbStore::coversDrawn(), c.drawn ? 1 : 0) << c.why;
    EXPECT_TRUE(SketchThumbStore::isDone(pad)) << c.why;
    ASSERT_TRUE(value.value()) << c.why;
    // Drawn before its tile told its width, at the default tile size, which is wide enough for it.
    const int width = c.drawn ? SketchThumbStore::defaultWidth() : 320;
    ASSERT_GE(width, 320);
    EXPECT_EQ(value.value()->image.width(), width) << c.why;
    const std::optional<QImage> here = drawnHere(pad, width);
    ASSERT_TRUE(here) << c.why;
    EXPECT_TRUE(value.value()->image == *here) << c.why << ": the cover shows the page as it is";
    restart();
  }
}

TEST_F(SketchThumbTest, WatchersShareOneValueAndDeleteClearsIt) {
  const QString pad = makePad();
  putDisk(pad, solidPng({1536, 800}));
  CoverValue& first = watchCover(pad);
  CoverValue& second = watchCover(pad);
  EXPECT_EQ(&first, &second);
  run();
  ASSERT_TRUE(first.value());
  SketchThumbStore::unwatch(pad);
  watching.removeOne(pad);
  SketchThumbStore::remove(pad);
  run();
  EXPECT_FALSE(second.value()) << "the remaining watcher sees the deletion";
  EXPECT_TRUE(SketchThumbStore::isDone(pad));
  EXPECT_FALSE(disk(pad));
  EXPECT_FALSE(SketchThumbStore::memoryCover(pad));
}

TEST_F(SketchThumbTest, HalvedLevels) {
  QImage cover(800, 1040, QImage::Format_ARGB32_Premultiplied);
  cover.fill(Qt::white);
  EXPECT_EQ(SketchThumbStore::reduced(QStringLiteral("a"), cover, 3).size(), QSize(100, 130));
  EXPECT_EQ(SketchThumbStore::reduced(QStringLiteral("a"), cover, 0).size(), cover.size());
  const QImage again = SketchThumbStore::reduced(QStringLiteral("a"), cover, 3);
  EXPECT_EQ(again.cacheKey(), SketchThumbStore::reduced(QStringLiteral("a"), cover, 3).cacheKey())
      << "cached";
  QImage thin(1, 10, QImage::Format_ARGB32_Premultiplied);
  thin.fill(Qt::white);
  EXPECT_EQ(SketchThumbStore::reduced(QStringLiteral("b"), thin, 2).size(), QSize(1, 2));
}

TEST_F(SketchThumbTest, UnwatchedCoversStayUnder96MiBOldestFirstWatchedOnesStay) {
  // Each cover shows 512 × 2048 pixels, the width of the tile that shows the first: 4 MiB.
  const QByteArray tall = solidPng({1500, 6000});
  const QString kept = makePad();
  putDisk(kept, tall);
  watchCover(kept, 512);
  run();
  QStringList pads;
  for (int i = 0; i < 26; ++i) {
    pads.append(makePad());
    putDisk(pads.last(), tall);
    SketchThumbStore::prefetch(pads.last(), CoverSource{});
    run(10);
  }
  EXPECT_LE(SketchThumbStore::unwatchedBytes(), SketchThumbStore::kUnwatchedBudget);
  EXPECT_FALSE(SketchThumbStore::memoryCover(pads.first())) << "the oldest went first";
  EXPECT_FALSE(SketchThumbStore::isDone(pads.first())) << "and is resolved again when asked";
  EXPECT_TRUE(SketchThumbStore::memoryCover(pads.last()));
  EXPECT_TRUE(SketchThumbStore::memoryCover(kept)) << "a watched cover is never evicted";
}

// Without Drive the pass brings nothing to disk: covers nobody shows are not drawn; the warm-up loads
// the disk covers there are.
TEST_F(SketchThumbTest, TheBackfillDrawsNoCoverNobodyShowsAndLeavesThoseOnDisk) {
  const QString known = makePad();
  const QByteArray small = solidPng({600, 300});
  putDisk(known, small);
  const QString unseen = makePad();
  addStroke(unseen, {{0.1, 0.1}, {0.5, 0.5}}, QColor(0x1A1A1A));
  const QString shown = makePad();
  CoverValue& value = watchCover(shown, 300);
  run();
  ASSERT_TRUE(value.value()) << "a tile's cover is drawn without Drive";
  ASSERT_EQ(SketchThumbStore::coversDrawn(), 1);

  ASSERT_TRUE(settleWithWorkers(SketchThumbStore::backfill())->succeeded());
  run();
  EXPECT_EQ(disk(known), small) << "a sketchpad with a disk cover is only tested";
  EXPECT_TRUE(SketchThumbStore::onDisk(known));
  EXPECT_TRUE(SketchThumbStore::onDisk(shown));
  EXPECT_FALSE(disk(unseen));
  EXPECT_FALSE(SketchThumbStore::onDisk(unseen)) << "looked at again by the next pass";
  EXPECT_EQ(SketchThumbStore::coversDrawn(), 1) << "nothing drawn for a sketchpad no tile shows";
  EXPECT_TRUE(SketchThumbStore::memoryCover(known)) << "the warm-up loads disk covers";
  EXPECT_FALSE(SketchThumbStore::memoryCover(unseen));
  EXPECT_FALSE(SketchThumbStore::backfillRunning());
}

TEST_F(SketchThumbTest, TheAttachmentRefreshRunsOnceAndSkipsDemoDocuments) {
  PageSettings pinned;
  PageAudio pin;
  pin.id = QStringLiteral("rec-1");
  pinned.audio = {pin};
  const QString pad = makePad(pinned.toJson());
  const QString plain = makePad();
  putDisk(pad, solidPng({600, 300}));
  putDisk(plain, solidPng({600, 300}));
  ASSERT_TRUE(settleWithWorkers(SketchThumbStore::backfill())->succeeded());
  EXPECT_EQ(localWidth(pad), SketchThumbStore::defaultWidth()) << "a page with pins is drawn afresh";
  EXPECT_EQ(ThumbCache::pngWidth(*disk(plain)), 600);
  EXPECT_EQ(KV::get(QStringLiteral("qen:coverAtts1")), QStringLiteral("1"));

  putDisk(pad, solidPng({600, 300}));
  ASSERT_TRUE(settleWithWorkers(SketchThumbStore::backfill())->succeeded());
  EXPECT_EQ(ThumbCache::pngWidth(*disk(pad)), 600) << "once only";
}

// The refresh redraws covers kept from before attachments were drawn on them; a sketchpad with no cover on
// disk has none to redraw, and a first start (an empty cache) draws nothing for the tiles no one shows.
TEST_F(SketchThumbTest, TheAttachmentRefreshDrawsNoCoverThatIsNotOnDisk) {
  PageSettings pinned;
  PageAudio pin;
  pin.id = QStringLiteral("rec-1");
  pinned.audio = {pin};
  const QString kept = makePad(pinned.toJson());
  const QString unseen = makePad(pinned.toJson());
  putDisk(kept, solidPng({600, 300}));
  ASSERT_TRUE(settleWithWorkers(SketchThumbStore::backfill())->succeeded());
  run();
  EXPECT_EQ(localWidth(kept), SketchThumbStore::defaultWidth()) << "the kept cover is drawn afresh";
  EXPECT_FALSE(disk(unseen)) << "no cover made for a sketchpad no tile shows";
  EXPECT_EQ(SketchThumbStore::coversDrawn(), 1);
  EXPECT_EQ(KV::get(QStringLiteral("qen:coverAtts1")), QStringLiteral("1"));
}

// A sketchpad others share with the user to view gets its cover from them: the attachment refresh leaves it.
TEST_F(SketchThumbTest, BindTakesTheViewerCheckFromTheShareStore) {
  PageSettings pinned;
  PageAudio pin;
  pin.id = QStringLiteral("rec-1");
  pinned.audio = {pin};
  const QString viewed = makePad(pinned.toJson());
  const QString edited = makePad(pinned.toJson());
  putDisk(viewed, solidPng({600, 300}));
  putDisk(edited, solidPng({600, 300}));
  ShareStore::load(QString());
  ShareInfo asViewer;
  asViewer.shareId = QStringLiteral("share-1");
  asViewer.docId = viewed;
  asViewer.myRole = ShareRole::viewer;
  ShareStore::put(asViewer);
  ShareInfo asEditor = asViewer;
  asEditor.shareId = QStringLiteral("share-2");
  asEditor.docId = edited;
  asEditor.myRole = ShareRole::editor;
  ShareStore::put(asEditor);

  SketchThumbStore::bind();
  ASSERT_TRUE(SketchThumbStore::viewerShare);
  EXPECT_TRUE(SketchThumbStore::viewerShare(viewed));
  EXPECT_FALSE(SketchThumbStore::viewerShare(edited));
  EXPECT_FALSE(SketchThumbStore::viewerShare(QStringLiteral("not-shared")));

  ASSERT_TRUE(settleWithWorkers(SketchThumbStore::backfill())->succeeded());
  EXPECT_EQ(ThumbCache::pngWidth(*disk(viewed)), 600) << "not drawn again";
  EXPECT_EQ(localWidth(edited), SketchThumbStore::defaultWidth());
}

TEST_F(SketchThumbTest, BindHooksThePurgeAndArmsTheFirstPass) {
  SketchThumbStore::bind();
  SketchThumbStore::bind();  // later calls do nothing
  ASSERT_TRUE(Repo::onDocPurged);
  EXPECT_TRUE(SketchThumbStore::backfillArmed()) << "the repository is ready: armed for 4 s";
  const QString pad = makePad();
  putDisk(pad, solidPng({1536, 800}));
  Repo::onDocPurged(pad);
  run();
  EXPECT_FALSE(disk(pad));
  EXPECT_TRUE(SketchThumbStore::isDone(pad));

  clock.advance(SketchThumbStore::kFirstBackfillMs);
  run();
  EXPECT_FALSE(SketchThumbStore::backfillArmed());
  // Activity after the pass arms the next one.
  Repo::notices.contents.set(Repo::notices.contents.value() + 1);
  EXPECT_TRUE(SketchThumbStore::backfillArmed());
}

TEST_F(SketchThumbTest, AtStartUpTheFirstPassWaitsForTheHomesFirstTiles) {
  Repo::tilesAwaited = true;
  SketchThumbStore::bind();
  EXPECT_FALSE(SketchThumbStore::backfillArmed());
  Repo::tilesShown.set(true);
  EXPECT_TRUE(SketchThumbStore::backfillArmed()) << "armed for 4 s once the tiles are shown";
}

TEST_F(SketchThumbTest, BoundBeforeTheRepositoryStartsItArmsTheFirstPassOnceReady) {
  Repo::resetForTests();
  KV::resetForTests();
  SketchThumbStore::bind();
  EXPECT_FALSE(SketchThumbStore::backfillArmed());
  ASSERT_TRUE(watch(KV::init())->succeeded());
  ASSERT_TRUE(settle(Repo::init())->succeeded());
  EXPECT_TRUE(SketchThumbStore::backfillArmed());
  clock.advance(SketchThumbStore::kFirstBackfillMs);
  run();
  EXPECT_FALSE(SketchThumbStore::backfillArmed());
  Repo::ready.set(false);
  Repo::ready.set(true);
  EXPECT_FALSE(SketchThumbStore::backfillArmed()) << "only the first ready arms it";
}

}  // namespace

// A page with ink of two kinds, a highlighter, typed text and a text box: everything the worker paints.
TEST_F(SketchThumbTest, ACoverPaintedOnAWorkerEqualsTheOneDrawnOnTheUiThread) {
  const QString pad = makePad(
      QStringLiteral(R"({"texts":[{"id":"t1","x":0.5,"y":0.6,"w":0.4,"h":0.2,"md":"**Box** text"}]})"));
  addStroke(pad, {{0.1, 0.1}, {0.5, 0.4}, {0.8, 0.2}}, QColor(0x1E88E5));
  addStroke(pad, {{0.1, 0.3}, {0.9, 0.3}}, QColor(0xFFEB3B), true);
  ASSERT_TRUE(settle(Repo::sketchSetPageText(pad, 0, QStringLiteral("Typed line\n- a bullet")))->succeeded());

  constexpr int kWidth = 600;
  watchCover(pad, kWidth);
  run();
  const std::optional<QImage> stored = diskImage(pad);
  ASSERT_TRUE(stored) << "the cover was written";
  const std::optional<QImage> here = drawnHere(pad, kWidth);
  ASSERT_TRUE(here);
  EXPECT_EQ(stored->size(), here->size());
  EXPECT_TRUE(*stored == *here) << "the worker's cover differs from the UI thread's";
  EXPECT_TRUE(SketchThumbStore::memoryCover(pad) == *here) << "and the one shown is the same";
  const QPoint onInk(int(0.5 * kWidth), int(0.3 * kWidth));
  EXPECT_NE(stored->pixel(onInk), stored->pixel(QPoint(int(0.3 * kWidth), int(0.9 * kWidth))))
      << "ink is drawn";
}

TEST_F(SketchThumbTest, APageChangedWhileItsCoverIsPaintedIsDrawnAgainNotWrittenStale) {
  const QString pad = makePad();
  addStroke(pad, {{0.1, 0.1}, {0.5, 0.5}}, QColor(0x1A1A1A));
  const std::optional<QImage> before = drawnHere(pad, 400);
  ASSERT_TRUE(before);

  BusyWorkers busy(&off_thread::bulkPool());
  CoverValue& value = watchCover(pad, 400);
  ASSERT_TRUE(untilADrawIsQueued());
  addStroke(pad, {{0.2, 0.8}, {0.9, 0.1}}, QColor(0xE53935));
  busy.release();
  run();

  const std::optional<QImage> stored = diskImage(pad);
  ASSERT_TRUE(stored);
  const std::optional<QImage> after = drawnHere(pad, 400);
  ASSERT_TRUE(after);
  EXPECT_FALSE(*before == *after) << "the second stroke shows on the cover";
  EXPECT_TRUE(*stored == *after) << "the stored cover is the page as it is now";
  ASSERT_TRUE(value.value());
  EXPECT_TRUE(value.value()->image == *after) << "and so is the one shown";
  EXPECT_TRUE(SketchThumbStore::isDone(pad));
}

TEST_F(SketchThumbTest, AResetWhileACoverIsPaintedLeavesTheNewStateAlone) {
  const QString pad = makePad();
  addStroke(pad, {{0.1, 0.1}, {0.5, 0.5}}, QColor(0x1A1A1A));

  BusyWorkers busy(&off_thread::bulkPool());
  CoverValue& value = watchCover(pad, 300);
  ASSERT_TRUE(untilADrawIsQueued());
  ASSERT_FALSE(value.value());
  watching.clear();  // the reset forgets the watch
  SketchThumbStore::resetForTests();
  busy.release();
  run();

  EXPECT_FALSE(disk(pad)) << "nothing written after the reset";
  EXPECT_FALSE(SketchThumbStore::memoryCover(pad));
  EXPECT_FALSE(SketchThumbStore::isDone(pad));
  EXPECT_FALSE(SketchThumbStore::isInflight(pad));
  EXPECT_EQ(SketchThumbStore::drawsUnderWay(), 0);
}

// Painting and decoding covers make large images: they run on the bulk pool, whose two threads keep two
// malloc arenas, and on no other worker. Each step is held there while every other worker runs dry.
TEST_F(SketchThumbTest, CoversArePaintedAndDecodedOnTheBulkPoolOnly) {
  const QString drawn = makePad();
  addStroke(drawn, {{0.1, 0.1}, {0.5, 0.5}}, QColor(0x1A1A1A));
  const QString stored = makePad();
  putDisk(stored, solidPng({600, 300}));
  const auto turnsOfTheOtherWorkers = [] {
    for (int turn = 0; turn < 50; ++turn) {
      QThreadPool::globalInstance()->waitForDone();
      settleTurn();
    }
  };

  auto painting = std::make_unique<BusyWorkers>(&off_thread::bulkPool());
  watchCover(drawn, 300);
  turnsOfTheOtherWorkers();
  ASSERT_EQ(SketchThumbStore::drawsUnderWay(), 1);
  EXPECT_FALSE(disk(drawn)) << "painted elsewhere than on the bulk pool";
  EXPECT_FALSE(SketchThumbStore::memoryCover(drawn));

  painting->release();
  run();
  EXPECT_TRUE(disk(drawn));
  EXPECT_TRUE(SketchThumbStore::memoryCover(drawn));

  BusyWorkers decoding(&off_thread::bulkPool());
  auto pass = watch(SketchThumbStore::backfill());
  turnsOfTheOtherWorkers();
  ASSERT_FALSE(pass->done);
  EXPECT_FALSE(SketchThumbStore::memoryCover(stored)) << "decoded elsewhere than on the bulk pool";

  decoding.release();
  for (int turn = 0; turn < kSettleTurns && !pass->done; ++turn) workersTurn();
  ASSERT_TRUE(pass->succeeded());
  EXPECT_TRUE(SketchThumbStore::memoryCover(stored)) << "the warm-up decoded it";
}
