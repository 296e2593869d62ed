// What a page canvas shows of its page's media, through the real event path:
// the chips of the pins, held, dragged and clicked with the mouse; a running
// recording's chip; the pinned images drawn under and over the ink; and when
// the page offers the images' overlay.
#include <QtCore/QBuffer>
#include <QtGui/QImage>

#include "page_canvas_fixture.h"
#include "recording/recording_center.h"
#include "screens/sketch/canvas/page_chips.h"
#include "screens/sketch/canvas/page_images_overlay.h"
#include "screens/sketch/canvas/sketch_images.h"

namespace {

// The image is encoded in memory because the media store is given the bytes of a file, not pixels.
// PNG loses nothing, so a test can compare the colour it finds on the page with this one exactly.
QByteArray pngOf(QSize size, QColor colour) {
  QImage image(size, QImage::Format_ARGB32);
  image.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// Drawing is off in these tests unless one turns it on. The recording state is static and would
// outlive a test, so the destructor resets it; otherwise a chip in the next test could start out
// live.
class PageChipsTest : public PageCanvasTest {
 protected:
  PageChipsTest() { tools.drawingEnabled = false; }
  ~PageChipsTest() override { RecordingCenter::resetForTests(); }

  // Stores a page with one pin and shows it. The settings are stored before the canvas is made,
  // and the callbacks note what the canvas reports: opened gets the ids of chips clicked, written
  // the settings it stored.
  PageCanvas* canvasWithPin(double x, double y, bool landscape = false) {
    PageSettings s;
    s.landscape = landscape;
    s.audio = {PageAudio{QStringLiteral("rec-1"), x, y}};
    store(s);
    PageCanvasParams p = params();
    p.onOpenChip = [this](const QString& id) { opened.append(id); };
    // Knows "rec-1" and nothing else, so a title of "Lecture" proves that the chip asked with the
    // id of its own pin.
    p.chipInfo = [](const QString& id) -> std::optional<sketch_cover::CoverChip> {
      if (id != u"rec-1") return std::nullopt;
      return sketch_cover::CoverChip{sketch_cover::micIcon(), QStringLiteral("Lecture"),
                                     QStringLiteral("1:23")};
    };
    p.onSettingsStored = [this](int, const PageSettings& stored) { written.append(stored); };
    auto* canvas = new PageCanvas(std::move(p), content);
    canvas->move(0, 0);
    canvas->show();
    env.pump(100);
    run();
    return canvas;
  }
  // Aims at the middle of the visible box and not of the widget, since the two need not coincide.
  // It is worked out at each call, so it follows a chip that has moved; i must be within the list
  // of chips.
  QPointF chipCentre(PageCanvas* canvas, int i = 0) const {
    PageChip* chip = canvas->chips().at(i);
    return QPointF(chip->mapTo(window->widget(), chip->chipBox().center().toPoint()));
  }
  // The base class is named because the plain stored() of a page canvas test gives the strokes,
  // while this one gives the text of the page's settings.
  PageSettings storedSettings() { return PageSettings::fromJson(PageOverlayTest::stored()); }

  QStringList opened;
  QList<PageSettings> written;
};

TEST_F(PageChipsTest, AHeldChipFollowsTheMouseAndStopsAtTheSameBoundsOnEveryPage) {
  for (const bool landscape : {false, true}) {
    SCOPED_TRACE(landscape ? "landscape" : "portrait");
    written.clear();
    // Both coordinates count in page widths, y as well as x. On a page 400 wide the pin at (0.5,
    // 0.3) therefore comes to (200, 120), in portrait and in landscape alike.
    PageCanvas* canvas = canvasWithPin(0.5, 0.3, landscape);
    ASSERT_EQ(canvas->chips().size(), 1);
    PageChip* chip = canvas->chips().front();
    EXPECT_EQ(chip->shownTitle(), "Lecture");
    EXPECT_EQ(chip->shownTrailing(), std::optional<QString>("1:23"));
    // The visible corner sits on the pin point.
    EXPECT_EQ(chip->mapTo(canvas, chip->chipBox().topLeft().toPoint()), QPoint(200, 120));

    auto mouse = window->mouse();
    mouse.down(chipCentre(canvas));
    // Past the hold time by 50 ms, with the mouse still in its place. The hold must come before
    // the first move for the chip to be lifted.
    env.pump(PageChip::kHoldMs + 50);
    run();
    EXPECT_TRUE(chip->held());
    EXPECT_TRUE(tools.claimed) << "the page and the view leave the pointer to the chip";
    // Eight steps add up to 240 pixels across and 480 down, which is 0.6 and 1.2 page widths. From
    // (0.5, 0.3) that leads to (1.1, 1.5), beyond both bounds, so what is stored must be the
    // bounds themselves.
    for (int i = 0; i < 8; ++i) {
      mouse.moveBy(QPointF(30, 60));
      env.pump(16);
    }
    mouse.up();
    run();
    EXPECT_FALSE(chip->held());
    EXPECT_FALSE(tools.claimed);
    const PageSettings s = storedSettings();
    ASSERT_EQ(s.audio.size(), 1);
    EXPECT_DOUBLE_EQ(s.audio[0].x, PageChip::kMaxX);
    EXPECT_DOUBLE_EQ(s.audio[0].y, PageChip::kMaxY);
    // One write for eight steps: the place is stored at the drop, not along the way.
    EXPECT_EQ(written.size(), 1) << "the screen hears of the drop";
    EXPECT_TRUE(edits.isEmpty()) << "moving a chip is not undone";
    EXPECT_TRUE(qen::sketchStrokes(doc, 0).isEmpty()) << "the press drew no ink";
    EXPECT_TRUE(opened.isEmpty()) << "a drag opens nothing";
    delete canvas;
  }
}

TEST_F(PageChipsTest, AClickOpensTheChipAndAHoldReleasedInPlaceNeitherOpensNorWrites) {
  PageCanvas* canvas = canvasWithPin(0.3, 0.2);
  // Taken as text, so that the comparison at the end would show up a write that changed anything
  // in the settings.
  const std::optional<QString> before = PageOverlayTest::stored();
  window->click(chipCentre(canvas));
  run();
  EXPECT_EQ(opened, QStringList{"rec-1"});

  auto mouse = window->mouse();
  mouse.down(chipCentre(canvas));
  // The hold is let go without a move. It must not count as a click, as it was held too long, nor
  // as a drop, as nothing moved; the list of opened chips stays at the one from the click before.
  env.pump(PageChip::kHoldMs + 50);
  run();
  EXPECT_TRUE(canvas->chips().front()->held());
  mouse.up();
  run();
  EXPECT_EQ(opened, QStringList{"rec-1"}) << "the hold fired: no tap";
  EXPECT_EQ(PageOverlayTest::stored(), before);
  EXPECT_TRUE(written.isEmpty());
  EXPECT_TRUE(qen::sketchStrokes(doc, 0).isEmpty());
}

TEST_F(PageChipsTest, AHoldIsRefusedInAViewOnlySketchpadWhileTwoFingersPanAndForAPalm) {
  struct Row {
    const char* why;
    std::function<void(SketchToolController&)> set;
    // Whether letting go still counts as a click. A refused hold is not the same as a refused
    // press: view-only and palm rows open the chip, and the row with two fingers does not.
    bool opens;
  };
  const QList<Row> rows = {
      {"view-only: clicked, never lifted", [](SketchToolController& t) { t.viewOnly = true; }, true},
      {"two fingers pan the view", [](SketchToolController& t) { t.touchCount = 2; }, false},
      {"the pointer is a palm", [](SketchToolController& t) { t.isPalm = [](int) { return true; }; }, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    // The tool controller is shared by the rows and a row sets just one of its values, so all
    // three are put back first. Otherwise the view-only flag of the first row would also explain
    // the results of the later ones.
    tools.viewOnly = false;
    tools.touchCount = 0;
    tools.isPalm = {};
    row.set(tools);
    opened.clear();
    PageCanvas* canvas = canvasWithPin(0.3, 0.2);
    auto mouse = window->mouse();
    mouse.down(chipCentre(canvas));
    env.pump(PageChip::kHoldMs + 50);
    run();
    EXPECT_FALSE(canvas->chips().front()->held());
    mouse.up();
    run();
    EXPECT_EQ(opened.size(), row.opens ? 1 : 0);
    EXPECT_FALSE(tools.claimed);
    delete canvas;
  }
}

TEST_F(PageChipsTest, TheChipOfTheRunningRecordingIsLiveWithItsTime) {
  PageCanvas* canvas = canvasWithPin(0.3, 0.2);
  PageChip* chip = canvas->chips().front();
  EXPECT_FALSE(chip->live());
  // The recording names the document, its kind and the recording itself; the id is the one the pin
  // carries. The chip exists before the state is set, so it has to follow the change and not just
  // read it when made.
  ActiveRecording running;
  running.docId = doc;
  running.docKind = QStringLiteral("sketchpad");
  running.recId = QStringLiteral("rec-1");
  // 65,400 ms are 65 whole seconds, shown as 1:05; the rest of the second is dropped, not rounded.
  RecordingCenter::elapsedMs.set(65'400);
  RecordingCenter::state.set(running);
  run();
  EXPECT_TRUE(chip->live());
  EXPECT_EQ(chip->shownTitle(), "Recording");
  EXPECT_EQ(chip->shownTrailing(), std::optional<QString>("1:05"));
  // The pixel is taken at half height and under two pixels in from the left edge of the box, so
  // that it shows the fill and not the title.
  const QImage shot = chip->grab().toImage();
  const QPoint inside =
      (chip->chipBox().topLeft() + QPointF(2 * kW / 450, chip->chipBox().height() / 2)).toPoint();
  EXPECT_EQ(QColor(shot.pixel(inside)).name(), QColor(PageChip::kLiveRed).name()) << "red while live";
  RecordingCenter::state.set(running.withPaused(true));
  run();
  EXPECT_EQ(chip->shownTitle(), "Paused");
  // With no recording running, the chip goes back to the title that chipInfo gives.
  RecordingCenter::state.set(std::nullopt);
  run();
  EXPECT_EQ(chip->shownTitle(), "Lecture");
}

TEST_F(PageChipsTest, AChipWithoutInformationReadsRecordingWithoutATime) {
  PageSettings s;
  s.audio = {PageAudio{QStringLiteral("rec-gone"), 0.1, 0.1}};
  store(s);
  PageCanvasParams p = params();
  // The pin is on the page but nothing is known of its recording. The chip must still be shown,
  // with a title of its own and no time in place of an invented one.
  p.chipInfo = [](const QString&) { return std::optional<sketch_cover::CoverChip>(); };
  auto* canvas = new PageCanvas(std::move(p), content);
  canvas->show();
  run();
  ASSERT_EQ(canvas->chips().size(), 1);
  EXPECT_EQ(canvas->chips().front()->shownTitle(), "Recording");
  EXPECT_FALSE(canvas->chips().front()->shownTrailing());
}

TEST_F(PageChipsTest, ImagesBehindTheInkLieUnderItAndImagesInFrontCoverIt) {
  const QColor red(0xE0, 0x20, 0x20), blue(0x20, 0x40, 0xE0), green(0x10, 0xA0, 0x30);
  ASSERT_TRUE(settle(MediaStore::put(QStringLiteral("img-behind"), pngOf({40, 40}, red)))->succeeded());
  ASSERT_TRUE(settle(MediaStore::put(QStringLiteral("img-front"), pngOf({40, 40}, blue)))->succeeded());
  PageSettings s;
  PageImage behind;
  behind.id = QStringLiteral("img-behind");
  // The image behind covers 0.1 to 0.4 both ways. The one in front is a copy of it moved to 0.55
  // to 0.85 across, so the two are level and a gap is left between them.
  behind.x = 0.1, behind.y = 0.1, behind.w = 0.3, behind.h = 0.3;
  PageImage front = behind;
  front.id = QStringLiteral("img-front");
  front.x = 0.55;
  front.front = true;
  s.images = {behind, front};
  store(s);
  // One thick line runs through both images and the gap, so a single picture of the page shows all
  // three cases.
  addStored(line({0.05, 0.25}, {0.95, 0.25}, green, 0.03));
  PageCanvas* canvas = makeCanvas();
  // The images come in some turns after the canvas is shown. The loop gives them up to ten turns
  // and stops early once both are there; the ASSERT after it tells a late image from a wrong
  // colour.
  for (int i = 0; i < 10 && !(canvas->imageShown("img-behind") && canvas->imageShown("img-front")); ++i) {
    env.pump(16);
    run();
  }
  ASSERT_TRUE(canvas->imageShown("img-behind") && canvas->imageShown("img-front"));
  const QImage shot = canvas->grab().toImage();
  // The picture has more pixels than the widget has units on a dense screen, so page positions are
  // scaled by the ratio before a pixel is read.
  const qreal ratio = shot.devicePixelRatio();
  const auto colourAt = [&](double x, double y) {
    return QColor(shot.pixel(int(x * kW * ratio), int(y * kW * ratio)));
  };
  // At y 0.15 the point is inside the image but above the line at 0.25. The last check at x 0.48
  // falls in the gap, where nothing could hide the line.
  EXPECT_EQ(colourAt(0.25, 0.15).name(), red.name()) << "the image behind, away from the ink";
  EXPECT_EQ(colourAt(0.25, 0.25).name(), green.name()) << "the ink over the image behind";
  EXPECT_EQ(colourAt(0.7, 0.25).name(), blue.name()) << "the image in front over the ink";
  EXPECT_EQ(colourAt(0.48, 0.25).name(), green.name()) << "the ink between them";
}

TEST_F(PageChipsTest, WithDrawingOffAMouseClickOnAnImageAsksForItsPreviewAndDrawsNothing) {
  PageSettings s;
  PageImage image;
  // No picture is stored under this id. The click is decided by the box on the page, 0.2 to 0.6
  // across and 0.2 to 0.5 down, with (0.4, 0.35) as its centre.
  image.id = QStringLiteral("img-1");
  image.x = 0.2, image.y = 0.2, image.w = 0.4, image.h = 0.3;
  s.images = {image};
  store(s);
  QStringList previewed;
  PageCanvasParams p = params();
  p.onPreviewImage = [&previewed](const PageImage& shown) { previewed.append(shown.id); };
  auto* canvas = new PageCanvas(std::move(p), content);
  canvas->show();
  env.pump(100);
  run();
  ASSERT_TRUE(canvas->imagesOverlay());
  window->click(at(0.4, 0.35));
  env.pump(400);
  run();
  EXPECT_EQ(previewed, QStringList{"img-1"});
  EXPECT_TRUE(qen::sketchStrokes(doc, 0).isEmpty()) << "the click was the image's, not ink";
  EXPECT_TRUE(activated.isEmpty());

  // Beside the image the mouse still writes.
  auto mouse = window->mouse();
  // The stroke is at y 0.8, below the image's lower edge at 0.5. It shows that the overlay takes
  // presses on images and leaves the rest of the page alone.
  stroke(mouse, {at(0.1, 0.8), at(0.3, 0.8), at(0.5, 0.8)});
  run();
  EXPECT_EQ(qen::sketchStrokes(doc, 0).size(), 1);
}

// The page's obstacles (the docks) reach the images overlay: the bar of an image selected under a dock
// stands clear of it.
TEST_F(PageChipsTest, TheBarOfASelectedImageStandsClearOfWhatStandsOverThePage) {
  PageSettings s;
  PageImage image;
  image.id = QStringLiteral("img-1");
  image.x = 0.2, image.y = 0.5, image.w = 0.4, image.h = 0.3;
  s.images = {image};
  store(s);
  const QRectF box = PageImagesOverlay::boxPx(image, kW);
  // With a page 400 wide the image's top is at 200 and the dock reaches from 120 to 190 across the
  // full width. The ten pixels between them are too few for the bar, and moving it sideways does
  // not help.
  const QRectF dock(0, box.top() - 80, kW, 70);  // over the bar's usual place, above the image
  PageCanvasParams p = params();
  p.barObstacles = [this, dock] {
    // Obstacles are given in global coordinates, because docks do not share the canvas's own.
    return QList<QRectF>{QRectF(content->mapToGlobal(dock.topLeft()), dock.size())};
  };
  auto* canvas = new PageCanvas(std::move(p), content);
  canvas->show();
  run();
  ASSERT_TRUE(canvas->imagesOverlay());
  auto mouse = window->mouse();
  mouse.down(at(0.4, 0.65));
  // Long enough for the long press that selects an image; the bar does not exist before that.
  env.pump(510);
  mouse.up();
  run();
  ASSERT_EQ(canvas->imagesOverlay()->selectedId(), std::optional<QString>("img-1"));
  ASSERT_TRUE(canvas->imagesOverlay()->toolbarRect());
  // The bar's rectangle is in the overlay's coordinates. Moved by the canvas's position it is in
  // those of content, where the dock was laid out.
  const QRectF bar = canvas->imagesOverlay()->toolbarRect()->translated(canvas->pos());
  EXPECT_FALSE(bar.intersects(dock));
  EXPECT_GT(bar.top(), box.bottom()) << "below the image";
}

TEST_F(PageChipsTest, TheImagesOverlayIsOfferedUnlessFingersDrawOrTextIsEdited) {
  PageSettings s;
  PageImage image;
  image.id = QStringLiteral("img-1");
  s.images = {image};
  store(s);
  struct Row {
    const char* why;
    // The first three are what the page is given, the last is what is expected of it.
    bool drawing, fingers, text, offered;
  };
  // A drawing pen does not shut out the overlay, since the fingers are still free to hold an
  // image. Once fingers draw, or text is edited, the same touches mean something else and there is
  // no overlay at all.
  for (const Row& row :
       {Row{"drawing off", false, false, false, true}, Row{"the pen draws", true, false, false, true},
        Row{"fingers draw", true, true, false, false}, Row{"text mode", false, false, true, false}}) {
    SCOPED_TRACE(row.why);
    // Set before the canvas is made, so each row tests what the canvas decides from its first
    // state, not a change while it is shown.
    tools.drawingEnabled = row.drawing;
    tools.fingerMode = row.fingers;
    PageCanvasParams p = params();
    p.textMode = row.text;
    auto* canvas = new PageCanvas(std::move(p), content);
    canvas->show();
    run();
    EXPECT_EQ(canvas->imagesOverlay() != nullptr, row.offered);
    delete canvas;
  }
}

}  // namespace
