// The bake of a page's committed ink on a page canvas over a real sketchpad:
// a zoom shows the old bake stretched until the size has held, zooms where
// the 4096-pixel cap would blur the ink paint vectors instead, a heavy page
// waits for its view bake while the view scrolls and is rastered on the ink's
// workers at rest, what changes while it is rastered is shown when it lands,
// and two light pages bake their slices one after the other.
#include <QtCore/QThreadPool>
#include <QtGui/QPainterPath>

#include "base/worker_handoff.h"
#include "ink/ink_paint.h"
#include "page_canvas_fixture.h"
#include "pdf/pdf_js_io.h"
#include "sketch_model/paper_painter.h"
#include "ui/test_kit/ui_test_kit.h"

namespace {

using ui::test_kit::hex;

const QColor kBlue(0x1565C0);

class PageCanvasBakeTest : public PageCanvasTest {
 protected:
  ~PageCanvasBakeTest() override { PdfCache::scrolling = false; }

  static void setWidth(PageCanvas* canvas, double width) {
    PageCanvasParams p = canvas->params();
    p.pageWidth = width;
    p.scale = width / 450;
    canvas->setParams(std::move(p));
  }
  // The colour shown at a point of the window.
  QColor shownAt(QPointF at) { return window->grab().pixelColor(at.toPoint()); }
  // Waits for the rasters handed to the workers and takes in what they made.
  void landRasters(PageCanvas* canvas) {
    for (int i = 0; i < 100 && canvas->rasterPending(); ++i) {
      QThreadPool::globalInstance()->waitForDone();
      env.pump(16);
    }
    EXPECT_FALSE(canvas->rasterPending());
  }
  // Until release(), the workers' results wait on their way back (the raster's, once it is done).
  struct HeldResults {
    HeldResults() { WorkerHandoff::hold(); }
    ~HeldResults() { release(); }
    void release() {
      if (!released) WorkerHandoff::release();
      released = true;
    }
    bool released = false;
  };
  // Waits until the raster has been made and its result waits.
  void rasterHeld() {
    for (int i = 0; i < 100 && WorkerHandoff::waiting() == 0; ++i) {
      QThreadPool::globalInstance()->waitForDone();
      env.pump(16);
    }
    ASSERT_EQ(WorkerHandoff::waiting(), 1);
  }
};

TEST_F(PageCanvasBakeTest, AZoomShowsTheOldBakeStretchedUntilTheSizeHasHeld) {
  addStored(line({0.1, 0.1}, {0.9, 0.1}, kBlue, 0.02));
  PageCanvas* canvas = makeCanvas();
  window->grab();
  ASSERT_EQ(canvas->bakedSize(), canvas->pageSize());
  const QSize before = canvas->inkBake().size();

  // A pinch: the page grows on every frame for 300 ms.
  double width = kW;
  for (int i = 0; i < 18; ++i) {
    width += 5;
    setWidth(canvas, width);
    env.pump(16);
  }
  EXPECT_EQ(canvas->inkBake().size(), before) << "nothing is baked while the size keeps changing";
  EXPECT_EQ(hex(shownAt(QPointF(0.5, 0.1) * width)), hex(kBlue)) << "the old bake, stretched";

  env.pump(400);
  EXPECT_EQ(canvas->bakedSize(), canvas->pageSize());
  EXPECT_EQ(canvas->inkBake().size(), canvas->pageSize().toSize()) << "baked again at the new size";
  EXPECT_FALSE(canvas->bakePartial());
  EXPECT_EQ(hex(shownAt(QPointF(0.5, 0.1) * width)), hex(kBlue));
}

TEST_F(PageCanvasBakeTest, WhereTheCapWouldBlurTheInkItIsPaintedAsVectorsAndNoBakePassesTheCap) {
  addStored(line({0.02, 0.02}, {0.12, 0.02}, kBlue, 0.004));
  PageCanvas* canvas = makeCanvas();
  window->grab();
  ASSERT_FALSE(canvas->inkBake().isNull());

  // 3000 pixels wide, the page is taller than 4096: a bake would fall below the screen's resolution.
  constexpr double kZoomed = 3000;
  setWidth(canvas, kZoomed);
  ASSERT_LT(PageCanvas::bakeScale(canvas->pageSize(), canvas->devicePixelRatioF()),
            canvas->devicePixelRatioF() - 0.01);
  window->grab();
  env.pump(400);
  EXPECT_TRUE(canvas->inkBake().isNull()) << "the stretched bake is dropped";
  EXPECT_EQ(hex(shownAt(QPointF(0.07, 0.02) * kZoomed)), hex(kBlue)) << "the ink shows, as vectors";

  // A stroke drawn at this zoom is baked, within the cap.
  auto mouse = window->mouse();
  stroke(mouse, {QPointF(300, 300), QPointF(400, 300), QPointF(500, 300)});
  window->grab();
  ASSERT_EQ(stored().size(), 2);
  ASSERT_FALSE(canvas->inkBake().isNull());
  EXPECT_LE(std::max(canvas->inkBake().width(), canvas->inkBake().height()), int(PageCanvas::kMaxBakeSide));
  EXPECT_EQ(hex(shownAt(QPointF(0.07, 0.02) * kZoomed)), hex(kBlue));
}

// A PDF page 1 pt wide and 14,400 pt tall: its paper layer keeps to the pixel bound at the page's aspect,
// where an ordinary page's is drawn at the device's ratio.
TEST_F(PageCanvasBakeTest, TheLayersOfAVeryTallPageKeepToThePixelBound) {
  EXPECT_EQ(PageCanvas::layerScale(QSizeF(kW, kW * 1.414), 2), 2);
  settings.pdfId = QStringLiteral("pdf-not-stored");
  settings.pdfPage = 1;
  settings.pdfAspect = 14400;
  PageCanvas* canvas = makeCanvas();
  ASSERT_NEAR(canvas->pageSize().height() / canvas->pageSize().width(), 14400, 1);
  window->grab();
  const QImage& paper = canvas->paperLayer();
  ASSERT_FALSE(paper.isNull());
  EXPECT_LE(double(paper.width()) * paper.height(), PageCanvas::kMaxLayerPixels);
  EXPECT_NEAR(double(paper.height()) / paper.width(), 14400, 14400 * 0.05);
}

TEST_F(PageCanvasBakeTest, WhileTheViewScrollsOnlyAHeavyPageWaitsForItsViewBakeWithNoInk) {
  // 41 strokes of 1001 points are heavy; one stroke is not.
  InkStroke dense = line({0.1, 0.1}, {0.9, 0.1}, kBlue, 0.02);
  dense.pts.clear();
  for (int k = 0; k <= 1000; ++k) dense.pts.append(QPointF(0.1 + 0.0008 * k, 0.1));
  for (int i = 0; i < 41; ++i) addStored(dense, 1);
  addStored(line({0.1, 0.1}, {0.9, 0.1}, kBlue, 0.02), 2);
  struct Row {
    const char* what;
    int page;
    bool heavy;
  };
  for (const Row& row : {Row{"a heavy page", 1, true}, Row{"a light page", 2, false}}) {
    SCOPED_TRACE(row.what);
    PdfCache::scrolling = true;
    auto* canvas = new PageCanvas(params(row.page), content);
    canvas->move(0, 0);
    canvas->show();
    // Turn by turn, so that no frame runs between the read and the first look.
    for (int i = 0; i < 200 && canvas->loadsDone() == 0; ++i) {
      env.pump(16);
      if (canvas->loadsDone() == 0) settleTurn();
    }
    ASSERT_EQ(canvas->loadsDone(), 1);
    ASSERT_EQ(PageCanvas::heavy(canvas->strokes()), row.heavy);
    const QColor first = shownAt(QPointF(0.5, 0.1) * kW);
    if (row.heavy) {
      EXPECT_NE(hex(first), hex(kBlue)) << "no ink until the view bake";
      EXPECT_TRUE(canvas->inkBake().isNull()) << "not baked at once";
    } else {
      EXPECT_EQ(hex(first), hex(kBlue)) << "baked at once";
    }
    env.pump(50);
    landRasters(canvas);
    EXPECT_FALSE(canvas->inkBake().isNull());
    EXPECT_FALSE(canvas->bakePartial());
    EXPECT_EQ(hex(shownAt(QPointF(0.5, 0.1) * kW)), hex(kBlue));
    delete canvas;
  }
}

// The test clock, on which painting a stroke takes 2 ms, so that a bake needs several slices.
class SlowStrokesClock : public ClockSource {
 public:
  explicit SlowStrokesClock(ManualClock& manual) : manual_(manual) { Clock::install(this); }
  ~SlowStrokesClock() override { Clock::install(&manual_); }
  qint64 wallMs() const override { return manual_.wallMs(); }
  qint64 monotonicMs() const override { return manual_.monotonicMs(); }
  qint64 monotonicUs() const override { return manual_.monotonicMs() * 1000 + 2000 * ++reads_; }
  std::unique_ptr<TimerBackend> createTimer(std::function<void()> onFire) override {
    return manual_.createTimer(std::move(onFire));
  }

 private:
  ManualClock& manual_;
  mutable qint64 reads_ = 0;
};

// A heavy page shown at rest with no bake to take over is rastered on the ink's workers: the frames go on
// while it is made, nothing of it drawn on the UI thread, and once it lands the page shows whole.
TEST_F(PageCanvasBakeTest, AHeavyPageFromScratchIsRasteredOnTheWorkersWhileTheFramesGoOn) {
  // 41 strokes of 1001 points, one line each, from the top of the page down.
  for (int i = 0; i < 41; ++i) {
    InkStroke dense = line({0.1, 0.05 + 0.02 * i}, {0.9, 0.05 + 0.02 * i}, kBlue, 0.006);
    dense.pts.clear();
    for (int k = 0; k <= 1000; ++k) dense.pts.append(QPointF(0.1 + 0.0008 * k, 0.05 + 0.02 * i));
    addStored(dense, 1);
  }
  HeldResults held;
  auto* canvas = new PageCanvas(params(1), content);
  canvas->move(0, 0);
  canvas->show();
  for (int i = 0; i < 200 && canvas->loadsDone() == 0; ++i) {
    env.pump(16);
    if (canvas->loadsDone() == 0) settleTurn();
  }
  ASSERT_EQ(canvas->loadsDone(), 1);
  ASSERT_TRUE(PageCanvas::heavy(canvas->strokes()));
  rasterHeld();
  const QPointF firstLine = QPointF(0.5, 0.05) * kW, lastLine = QPointF(0.5, 0.05 + 0.02 * 40) * kW;
  QImage shot = window->grab();
  EXPECT_TRUE(canvas->rasterPending());
  EXPECT_TRUE(canvas->bakePartial());
  EXPECT_TRUE(canvas->inkBake().isNull()) << "nothing is baked on the UI thread";
  EXPECT_NE(hex(shot.pixelColor(firstLine.toPoint())), hex(kBlue)) << "nor painted as vectors";
  held.release();
  landRasters(canvas);
  shot = window->grab();
  EXPECT_FALSE(canvas->bakePartial());
  EXPECT_EQ(canvas->bakedSize(), canvas->pageSize());
  EXPECT_EQ(hex(shot.pixelColor(firstLine.toPoint())), hex(kBlue));
  EXPECT_EQ(hex(shot.pixelColor(lastLine.toPoint())), hex(kBlue));
  delete canvas;
}

// Input that lands while a heavy page is rastered: what it added shows at once, and once the raster lands
// the page shows what the input left.
TEST_F(PageCanvasBakeTest, InputWhileAPageFromScratchIsRasteredEndsInTheRightPage) {
  for (int i = 0; i < 41; ++i) {
    InkStroke dense = line({0.1, 0.05 + 0.02 * i}, {0.9, 0.05 + 0.02 * i}, kBlue, 0.006);
    dense.pts.clear();
    for (int k = 0; k <= 1000; ++k) dense.pts.append(QPointF(0.1 + 0.0008 * k, 0.05 + 0.02 * i));
    addStored(dense, 1);
  }
  const QPointF firstLine = QPointF(0.5, 0.05) * kW, lastLine = QPointF(0.5, 0.05 + 0.02 * 40) * kW;
  const QPointF below = QPointF(0.5, 0.95) * kW, paper = QPointF(0.3, 1.2) * kW;
  struct Row {
    const char* what;
    const char* mode;
    QPointF from, to;  // the drag, in page widths
    int strokes;       // on the page after it
    bool firstShown, belowShown;
  };
  const Row rows[] = {
      {"a pen stroke below the ink", "pen", {0.2, 0.95}, {0.8, 0.95}, 42, true, true},
      {"the first stroke erased", "eraser", {0.3, 0.045}, {0.6, 0.045}, 40, false, false},
  };
  const QStringList before = stored(1);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    tools.setMode(QString::fromLatin1(row.mode));
    HeldResults held;
    auto* canvas = new PageCanvas(params(1), content);
    canvas->move(0, 0);
    canvas->show();
    for (int i = 0; i < 200 && canvas->loadsDone() == 0; ++i) {
      env.pump(16);
      if (canvas->loadsDone() == 0) settleTurn();
    }
    ASSERT_EQ(canvas->loadsDone(), 1);
    rasterHeld();
    window->grab();
    ASSERT_TRUE(canvas->rasterPending()) << "the input lands while the page is rastered";
    auto mouse = window->mouse();
    stroke(mouse, {row.from * kW, (row.from + row.to) / 2 * kW, row.to * kW});
    QImage shot = window->grab();
    // What the input added shows at once, over the raster still under way.
    EXPECT_TRUE(canvas->bakePartial());
    EXPECT_EQ(hex(shot.pixelColor(below.toPoint())) != hex(shot.pixelColor(paper.toPoint())), row.belowShown);
    held.release();
    run();
    landRasters(canvas);
    shot = window->grab();
    EXPECT_FALSE(canvas->bakePartial());
    EXPECT_EQ(canvas->strokes().size(), row.strokes);
    EXPECT_EQ(stored(1).size(), row.strokes);
    const std::string paperHex = hex(shot.pixelColor(paper.toPoint()));
    EXPECT_EQ(hex(shot.pixelColor(lastLine.toPoint())), hex(kBlue));
    EXPECT_EQ(hex(shot.pixelColor(firstLine.toPoint())) == hex(kBlue), row.firstShown);
    EXPECT_EQ(hex(shot.pixelColor(below.toPoint())) != paperHex, row.belowShown);
    delete canvas;
    // The next row starts from the page as it was.
    QList<qint64> all;
    for (qint64 i = 0; i < row.strokes; ++i) all << i;
    EXPECT_TRUE(settle(Repo::sketchReplaceStrokes(doc, 1, all, before))->succeeded());
  }
}

// A heavy page of 41 lines, one a line of 1001 points from y = 0.05 to 0.85 (page widths), read by a
// canvas at `top` in the window.
class RasteredBakeTest : public PageCanvasBakeTest {
 protected:
  static double lineY(int i) { return 0.05 + 0.02 * i; }
  void addDenseLines() {
    for (int i = 0; i < 41; ++i) {
      InkStroke dense = line({0.1, lineY(i)}, {0.9, lineY(i)}, kBlue, 0.006);
      dense.pts.clear();
      for (int k = 0; k <= 1000; ++k) dense.pts.append(QPointF(0.1 + 0.0008 * k, lineY(i)));
      addStored(dense, 1);
    }
  }
  // The canvas with its raster made and held back, until finishRaster.
  PageCanvas* openHeavy(int top) {
    held_.emplace();
    auto* canvas = new PageCanvas(params(1), content);
    canvas->move(0, top);
    canvas->show();
    for (int i = 0; i < 200 && canvas->loadsDone() == 0; ++i) {
      env.pump(16);
      if (canvas->loadsDone() == 0) settleTurn();
    }
    EXPECT_EQ(canvas->loadsDone(), 1);
    EXPECT_TRUE(PageCanvas::heavy(canvas->strokes()));
    rasterHeld();
    return canvas;
  }
  // Whether the bake shows ink at a point of the page (page widths).
  static bool baked(const PageCanvas* canvas, QPointF at) {
    const QImage& bake = canvas->inkBake();
    const QPoint px = (at * kW * bake.devicePixelRatio()).toPoint();
    return !bake.isNull() && bake.rect().contains(px) && qAlpha(bake.pixel(px)) > 128;
  }
  void finishRaster(PageCanvas* canvas) {
    held_.reset();
    for (int frame = 0; frame < 200 && canvas->bakePartial(); ++frame) {
      QThreadPool::globalInstance()->waitForDone();
      env.pump(16);
      run();
      window->grab();
    }
    EXPECT_FALSE(canvas->bakePartial());
    EXPECT_EQ(canvas->bakedSize(), canvas->pageSize());
  }
  // Pixels of the bake that are not those of the page's strokes drawn over it whole at once.
  static int differsFromInkDrawnAtOnce(const PageCanvas* canvas) {
    const QImage bake = canvas->inkBake().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (bake.isNull()) return -1;
    QImage atOnce(bake.size(), QImage::Format_ARGB32_Premultiplied);
    atOnce.setDevicePixelRatio(bake.devicePixelRatio());
    atOnce.fill(Qt::transparent);
    {
      QPainter c(&atOnce);
      c.setRenderHint(QPainter::Antialiasing);
      ink::paintInk(c, canvas->strokes().list(), canvas->pageSize().width(), nullptr, true);
    }
    int differ = 0;
    for (int y = 0; y < bake.height(); ++y)
      for (int x = 0; x < bake.width(); ++x) differ += bake.pixel(x, y) != atOnce.pixel(x, y);
    return differ;
  }
  std::optional<HeldResults> held_;
};

// Scrolled so that only the lower half of the page is in the window: nothing is baked until the raster
// lands, and then the whole page is, above the view as well as in it.
TEST_F(RasteredBakeTest, ARasterDrawsThePageInViewAndOutOfItAtOnce) {
  addDenseLines();
  const int top = -int((lineY(30) + 0.015) * kW);  // line 31 the first in the window
  PageCanvas* canvas = openHeavy(top);
  ASSERT_TRUE(canvas->bakePartial());
  EXPECT_FALSE(baked(canvas, {0.5, lineY(31)})) << "the first line in view waits for the raster";
  finishRaster(canvas);
  const QImage shot = window->grab();
  EXPECT_EQ(hex(shot.pixelColor((QPointF(0.5, lineY(31)) * kW + QPointF(0, top)).toPoint())), hex(kBlue));
  for (int i : {0, 15, 29, 30, 40}) EXPECT_TRUE(baked(canvas, {0.5, lineY(i)})) << "line " << i;
  delete canvas;
}

// The raster cuts the page into bands, and strokes that cross from one band into the next are drawn in
// each: the bake it ends with is, pixel for pixel, the strokes drawn over the whole page at once.
TEST_F(RasteredBakeTest, ARasterEndsWithThePixelsOfTheInkDrawnAtOnce) {
  addDenseLines();
  // Short upright strokes down the page, one across any row of pixels.
  for (int j = 0; j < 30; ++j) {
    const double x = 0.05 + 0.03 * j, y = 0.045 * j;
    addStored(line({x, y}, {x, y + 0.05}, j % 2 ? kBlue : QColor("#e53935"), 0.01), 1);
  }
  PageCanvas* canvas = openHeavy(0);
  window->grab();
  ASSERT_TRUE(canvas->bakePartial()) << "the raster has not landed";
  finishRaster(canvas);
  EXPECT_EQ(differsFromInkDrawnAtOnce(canvas), 0);
  EXPECT_GT(canvas->inkBake().height(), 2 * 256) << "the page spans several bands";
  delete canvas;
}

// Where paper and ink are shown as one picture, the workers compose it band by band as the ink's bands
// are drawn: it lands as the paper with the landed ink composed over the whole page at once.
TEST_F(RasteredBakeTest, ARasterLandsWithThePictureOfThePaperAndItsInkComposedWhole) {
  addDenseLines();
  PageCanvas* canvas = openHeavy(0);
  window->grab();
  finishRaster(canvas);
  const QImage& flat = canvas->flatPicture();
  ASSERT_FALSE(flat.isNull()) << "paper and ink shown as one picture";
  const QImage& ink = canvas->inkBake();
  ASSERT_EQ(flat.size(), ink.size());
  ASSERT_GT(flat.height(), 8 * 32) << "the page spans many bands";
  QImage whole(flat.size(), flat.format());
  {
    QPainter c(&whole);
    c.setCompositionMode(QPainter::CompositionMode_Source);
    if (!whole.hasAlphaChannel()) {
      c.fillRect(whole.rect(), PaperPainter::paperColorOf(canvas->params().settings));
      c.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    c.drawImage(whole.rect(), canvas->paperLayer(), whole.rect());
    c.setCompositionMode(QPainter::CompositionMode_SourceOver);
    c.drawImage(whole.rect(), ink, ink.rect());
  }
  int differ = 0;
  for (int y = 0; y < flat.height(); ++y)
    for (int x = 0; x < flat.width(); ++x) differ += flat.pixel(x, y) != whole.pixel(x, y);
  EXPECT_EQ(differ, 0);
  delete canvas;
}

// An erase on a page still rastered: the bake ends with the page as the erase left it.
TEST_F(RasteredBakeTest, AnEraseWhileAPageIsRasteredEndsRight) {
  addDenseLines();
  struct Row {
    const char* eraser;
    double from, to;  // the drag along the last line, in page widths
    int strokes;      // on the page after it (the pixel eraser leaves four pieces where it passed)
    bool leftEndShown;
  };
  const QStringList before = stored(1);
  tools.setMode(QStringLiteral("eraser"));
  for (const Row& row : {Row{"stroke", 0.45, 0.55, 40, false}, Row{"pixel", 0.45, 0.55, 44, true}}) {
    SCOPED_TRACE(row.eraser);
    tools.eraserMode = QString::fromLatin1(row.eraser);
    PageCanvas* canvas = openHeavy(0);
    window->grab();
    ASSERT_TRUE(canvas->rasterPending());
    auto mouse = window->mouse();
    const double y = lineY(40) * kW;
    stroke(mouse,
           {QPointF(row.from * kW, y), QPointF((row.from + row.to) / 2 * kW, y), QPointF(row.to * kW, y)});
    window->grab();
    EXPECT_TRUE(canvas->bakePartial()) << "the erase does not bake the page on the UI thread";
    run();
    finishRaster(canvas);
    EXPECT_EQ(canvas->strokes().size(), row.strokes);
    EXPECT_EQ(stored(1).size(), row.strokes);
    const QImage shot = window->grab();
    const auto shows = [&](double x, int i) {
      return hex(shot.pixelColor((QPointF(x, lineY(i)) * kW).toPoint())) == hex(kBlue);
    };
    EXPECT_FALSE(shows(0.5, 40)) << "erased where the eraser went";
    EXPECT_EQ(shows(0.2, 40), row.leftEndShown) << "the line's far end";
    EXPECT_TRUE(shows(0.5, 39)) << "the line above it";
    EXPECT_TRUE(shows(0.5, 0)) << "the first line";
    delete canvas;
    // The next row starts from the page as it was.
    QList<qint64> all;
    for (qint64 i = 0; i < row.strokes; ++i) all << i;
    EXPECT_TRUE(settle(Repo::sketchReplaceStrokes(doc, 1, all, before))->succeeded());
  }
}

// The page's strokes read again while it is rastered (another device added a stroke across the page, or
// removed the first line): once the raster lands, the bake shows the strokes as read.
TEST_F(RasteredBakeTest, StrokesReadAgainWhileAPageIsRasteredEndShownAsRead) {
  addDenseLines();
  const QColor red(0xC62828);
  InkStroke across = line({0.95, 0.03}, {0.95, lineY(40) + 0.01}, red, 0.006);
  struct Row {
    const char* change;
    std::function<QCoro::Task<>()> write;
    int strokes;  // on the page after it
    bool firstLineShown, acrossShown;
  };
  const Row rows[] = {
      {"a stroke added across the page", [&] { return Repo::sketchAddStroke(doc, 1, across.toJson()); }, 42,
       true, true},
      {"the first line removed", [&] { return Repo::sketchRemoveStrokes(doc, 1, {0}); }, 40, false, false},
  };
  const QStringList before = stored(1);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.change);
    PageCanvas* canvas = openHeavy(0);
    window->grab();
    ASSERT_TRUE(canvas->rasterPending());
    EXPECT_TRUE(settle(row.write())->succeeded());
    PageCanvasParams again = canvas->params();
    ++again.generation;
    canvas->setParams(std::move(again));
    for (int i = 0; i < 400 && canvas->loadsDone() < 2; ++i) {
      env.pump(16);
      settleTurn();
    }
    ASSERT_EQ(canvas->loadsDone(), 2) << "the read landed";
    ASSERT_EQ(canvas->strokes().size(), row.strokes);
    window->grab();
    ASSERT_TRUE(canvas->bakePartial()) << "the read landed while the page was rastered";
    finishRaster(canvas);
    const QImage shot = window->grab();
    const auto shownAs = [&](QPointF at) { return hex(shot.pixelColor((at * kW).toPoint())); };
    EXPECT_EQ(shownAs({0.5, lineY(0)}) == hex(kBlue), row.firstLineShown);
    EXPECT_EQ(shownAs({0.5, lineY(40)}), hex(kBlue)) << "the last line, baked after the read";
    for (int i : {1, 20}) EXPECT_EQ(shownAs({0.5, lineY(i)}), hex(kBlue)) << "line " << i;
    for (double y : {0.04, 0.5, lineY(40)})
      EXPECT_EQ(shownAs({0.95, y}) == hex(red), row.acrossShown) << "the stroke across at " << y;
    delete canvas;
    // The next row starts from the page as it was.
    QList<qint64> all;
    for (qint64 i = 0; i < row.strokes; ++i) all << i;
    EXPECT_TRUE(settle(Repo::sketchReplaceStrokes(doc, 1, all, before))->succeeded());
  }
}

// Every line replaced by one a little lower while the page is rastered, by another device: too much changed
// to draw again over the raster that lands, so the page is rastered anew and ends as read.
TEST_F(RasteredBakeTest, ManyStrokesReadAgainWhileAPageIsRasteredAreRasteredAnew) {
  addDenseLines();
  const QStringList before = stored(1);
  QStringList lower;
  for (const QString& text : before) {
    InkStroke moved = *InkStroke::tryParse(text);
    for (QPointF& p : moved.pts) p.ry() += 0.01;
    lower << moved.toJson();
  }
  QList<qint64> all;
  for (qint64 i = 0; i < before.size(); ++i) all << i;
  PageCanvas* canvas = openHeavy(0);
  ASSERT_TRUE(canvas->rasterPending());
  EXPECT_TRUE(settle(Repo::sketchReplaceStrokes(doc, 1, all, lower))->succeeded());
  PageCanvasParams again = canvas->params();
  ++again.generation;
  canvas->setParams(std::move(again));
  for (int i = 0; i < 400 && canvas->loadsDone() < 2; ++i) {
    env.pump(16);
    settleTurn();
  }
  ASSERT_EQ(canvas->loadsDone(), 2) << "the read landed";
  ASSERT_TRUE(canvas->rasterPending()) << "the read landed while the page was rastered";
  finishRaster(canvas);
  EXPECT_EQ(differsFromInkDrawnAtOnce(canvas), 0);
  for (int i : {0, 20, 40}) {
    EXPECT_TRUE(baked(canvas, {0.5, lineY(i) + 0.01})) << "line " << i << " where it was moved to";
    EXPECT_FALSE(baked(canvas, {0.5, lineY(i) - 0.003})) << "line " << i << " where it was";
  }
  delete canvas;
}

TEST_F(PageCanvasBakeTest, TwoPagesZoomedTogetherBakeInSlicesOneAfterTheOther) {
  for (int i = 0; i < 40; ++i) {
    addStored(line({0.1, 0.05 + 0.01 * i}, {0.9, 0.05 + 0.01 * i}, kBlue, 0.004), 0);
    addStored(line({0.2, 0.05 + 0.01 * i}, {0.8, 0.05 + 0.01 * i}, kBlue, 0.004), 1);
  }
  PageCanvas* first = makeCanvas(0);
  PageCanvas* second = makeCanvas(1);
  second->move(0, 300);
  window->grab();
  SlowStrokesClock slow(env.clock());
  // A button held beside the pages: the user counts as interacting, so one slice runs per frame.
  auto mouse = window->mouse();
  mouse.down(QPointF(490, 20));
  setWidth(first, kW + 40);
  setWidth(second, kW + 40);
  window->grab();
  bool firstSliced = false, secondSliced = false;
  for (int frame = 0; frame < 300; ++frame) {
    env.pump(16);
    window->grab();
    ASSERT_FALSE(first->bakePartial() && second->bakePartial()) << "frame " << frame;
    firstSliced = firstSliced || first->bakePartial();
    secondSliced = secondSliced || second->bakePartial();
  }
  mouse.up();
  EXPECT_TRUE(firstSliced && secondSliced) << "each bake took more than one slice";
  for (PageCanvas* c : {first, second}) {
    EXPECT_EQ(c->bakedSize(), c->pageSize());
    EXPECT_FALSE(c->bakePartial());
  }
}

// A picture of the page drawn over the page under its rounded clip gives the very pixels the painter's
// stretch of it gives, whether the page is a fraction of a pixel taller or wider than the picture or a
// fraction short of it, over whole and half pixels of the window, and under a zoom (which stretches).
TEST(PagePicture, DrawsThePixelsThePaintersStretchDraws) {
  const auto pictureOf = [](QSize size, bool opaque) {
    QImage picture(size, opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < size.height(); ++y)
      for (int x = 0; x < size.width(); ++x) {
        const int alpha = opaque ? 255 : (x * 7 + y * 13) % 256;
        picture.setPixel(x, y, qPremultiply(qRgba((x * 31) % 256, (y * 17) % 256, (x ^ y) % 256, alpha)));
      }
    return picture;
  };
  const auto drawn = [](QSizeF size, const QImage& picture, const QTransform& at, bool stretched) {
    QImage window(260, 200, QImage::Format_ARGB32_Premultiplied);
    window.fill(0xff336699);
    QPainter p(&window);
    p.setRenderHint(QPainter::Antialiasing);
    p.setTransform(at);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(QPointF(0, 0), size), 18, 18);
    p.setClipPath(clip);
    if (stretched)
      p.drawImage(QRectF(QPointF(0, 0), size), picture, QRectF(picture.rect()));
    else
      PageCanvas::drawPagePicture(p, size, picture);
    return window;
  };
  for (const QSizeF size :
       {QSizeF(200, 170.922), QSizeF(199.6, 170.3), QSizeF(200.4, 170.5), QSizeF(200, 170)})
    for (const QTransform& at : {QTransform::fromTranslate(0, 0), QTransform::fromTranslate(31, 17),
                                 QTransform::fromTranslate(0.5, 3), QTransform(1.1, 0, 0, 1.1, 4, 2)})
      for (const bool opaque : {true, false}) {
        const QImage picture =
            pictureOf(QSize(int(std::lround(size.width())), int(std::lround(size.height()))), opaque);
        const QImage expected = drawn(size, picture, at, true);
        EXPECT_EQ(drawn(size, picture, at, false), expected)
            << size.width() << " x " << size.height() << " at " << at.dx() << ", " << at.dy() << " opaque "
            << opaque;
        EXPECT_NE(expected.pixel(100, 100), 0xff336699u);  // the picture was drawn
      }
}

}  // namespace
