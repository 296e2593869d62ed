// A sketchpad's media through the real window: an image file picked with the
// attachments window's "File" button lands on the page and is drawn there; an
// earlier recording is pinned to the page from its card and its chip is held
// and dragged to a new place; after the repository is opened again from disk
// both are drawn on the page where they were left, and the attachments window
// lists them and opens each in the attachment viewer. A picture selected on the
// page is unpinned by Delete or Backspace and stays in the attachments.
#include <QtCore/QBuffer>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>

#include "audio/audio_edit.h"
#include "audio/audio_tools_io.h"
#include "screens/panes/attachments/attachment_pager.h"
#include "screens/panes/attachments/attachments_window.h"
#include "screens/panes/players/playback_bar.h"
#include "screens/sketch/canvas/page_chips.h"
#include "screens/sketch/canvas/page_images_overlay.h"
#include "screens/sketch/canvas/sketch_page_view.h"
#include "screens/sketch/sketchpad_screen.h"
#include "sketch_journey_fixture.h"

namespace {

class SketchPinsJourneyTest : public SketchJourneyTest {
 protected:
  ~SketchPinsJourneyTest() override { audio_tools_io::resetFileChooser(); }

  // The colour painted at a point of the page (page-width fractions).
  static QColor colourOn(PageCanvas* canvas, double x, double y) {
    const QImage shot = canvas->grab().toImage();
    const double w = canvas->params().pageWidth * shot.devicePixelRatio();
    return QColor(shot.pixel(int(x * w), int(y * w)));
  }
  // The file chooser answers with a red picture saved in dir.
  void chooseARedPicture(const QTemporaryDir& dir) {
    const QString picture = dir.filePath("whiteboard.png");
    QImage red(200, 100, QImage::Format_ARGB32);
    red.fill(QColor(0xD0, 0x20, 0x20));
    ASSERT_TRUE(red.save(picture));
    audio_tools_io::setFileChooser([picture](const QString&) { return std::optional<QString>(picture); });
  }
  void waitForImage(PageCanvas* canvas, const QString& id) {
    for (int i = 0; i < 30 && canvas && !canvas->imageShown(id); ++i) pump(16);
  }
  AttachmentCard* card(const QString& key) const {
    AttachmentsWindow* w = screen() ? screen()->attachments().window() : nullptr;
    if (!w) return nullptr;
    for (AttachmentCard* c : w->cards())
      if (c->item().key == key) return c;
    return nullptr;
  }
  // A click on a card's leading mark opens it.
  void openCard(AttachmentCard* c) {
    ASSERT_TRUE(c);
    window->click(QPointF(c->mapTo(window->widget(), QPoint(30, c->height() / 2))));
    run();
    pump(400);
  }
};

TEST_F(SketchPinsJourneyTest,
       AnImageFromAFileAndAPinnedRecordingAreOnThePageAfterAReopenAndOpenFromTheWindow) {
  const QString id = makeDoc("sketchpad", "Lecture notes");
  ASSERT_TRUE(addLecture(id));
  QTemporaryDir dir;
  ASSERT_NO_FATAL_FAILURE(chooseARedPicture(dir));

  openPad(id);
  SketchpadScreen* pad = screen();
  ASSERT_TRUE(pad && pad->isLoaded());
  press("Attachments");
  ASSERT_TRUE(pad->attachments().window());
  ASSERT_TRUE(card("r:rec-lecture"));
  EXPECT_EQ(card("r:rec-lecture")->item().subtitle, "Voice recording · 1:23");

  // The picture from the "File" button goes onto the page, half its width, its aspect kept.
  press("Attach any file from this device");
  pump(300);
  ASSERT_EQ(pad->pages().at(0).images.size(), 1);
  const PageImage image = pad->pages().at(0).images.front();
  EXPECT_DOUBLE_EQ(image.w, 0.5);
  EXPECT_DOUBLE_EQ(image.h, 0.25);
  EXPECT_EQ(storedPage(id).images.size(), 1);
  EXPECT_TRUE(card("i:" + image.id)) << "listed as the page's image";
  EXPECT_FALSE(card("a:" + image.id)) << "not as a file";
  PageCanvas* canvas = pad->pageCanvas(0);
  ASSERT_TRUE(canvas);
  waitForImage(canvas, image.id);
  EXPECT_EQ(colourOn(canvas, 0.5, 0.25).name(), QColor(0xD0, 0x20, 0x20).name()) << "drawn on the page";

  // The recording's card pins it to the page.
  press("Pin to this page");
  pump(200);
  ASSERT_EQ(pad->pages().at(0).audio.size(), 1);
  ASSERT_EQ(canvas->chips().size(), 1);
  PageChip* chip = canvas->chips().front();
  EXPECT_EQ(chip->shownTitle(), "Lecture");
  EXPECT_EQ(chip->shownTrailing(), std::optional<QString>("1:23"));
  press("Close");
  EXPECT_FALSE(pad->attachments().window());

  // Held, the chip lifts and follows the mouse; it is written where it is dropped.
  const double w = canvas->params().pageWidth;
  auto mouse = window->mouse();
  mouse.down(QPointF(chip->mapTo(window->widget(), chip->chipBox().center().toPoint())));
  pump(600);
  ASSERT_TRUE(chip->held());
  for (int i = 0; i < 6; ++i) {
    mouse.moveBy(QPointF(20, 30));
    pump(16);
  }
  mouse.up();
  pump(200);
  const PageAudio dropped = storedPage(id).audio.value(0);
  EXPECT_EQ(dropped.id, "rec-lecture");
  EXPECT_NEAR(dropped.x, 0.06 + 120 / w, 0.01);
  EXPECT_NEAR(dropped.y, 0.03 + 180 / w, 0.01);
  EXPECT_TRUE(pad->pageCanvas(0)->strokes().isEmpty()) << "the drag drew nothing";

  pad = reopen(id);
  ASSERT_TRUE(pad && pad->isLoaded());
  canvas = pad->pageCanvas(0);
  ASSERT_TRUE(canvas);
  ASSERT_EQ(pad->pages().at(0).images.size(), 1);
  waitForImage(canvas, image.id);
  EXPECT_EQ(colourOn(canvas, 0.5, 0.25).name(), QColor(0xD0, 0x20, 0x20).name());
  ASSERT_EQ(canvas->chips().size(), 1);
  EXPECT_EQ(canvas->chips().front()->shownTitle(), "Lecture");
  EXPECT_EQ(canvas->chips().front()->pos(),
            QPointF(dropped.x * w - PageChip::kMargin, dropped.y * w - PageChip::kMargin).toPoint());

  // The window lists both and opens each in the viewer.
  press("Attachments");
  ASSERT_TRUE(card("i:" + image.id));
  EXPECT_EQ(card("i:" + image.id)->item().subtitle, "Image · page 1");
  openCard(card("i:" + image.id));
  AttachmentPager* pager = find<AttachmentPager>();
  ASSERT_TRUE(pager);
  EXPECT_EQ(pager->current().id, image.id);
  EXPECT_FALSE(pager->isRecording(pager->current()));
  pager->close();
  pump(600);
  EXPECT_FALSE(find<AttachmentPager>());
  // A recording plays in the sketchpad's own player bar.
  openCard(card("r:rec-lecture"));
  pump(600);
  EXPECT_FALSE(find<AttachmentPager>());
  ASSERT_TRUE(pad->playback().bar());
  EXPECT_EQ(pad->playback().bar()->recording().id, "rec-lecture");
  ASSERT_TRUE(pad->playback().playing());
  EXPECT_EQ(pad->playback().playing()->id, "rec-lecture");
}

TEST_F(SketchPinsJourneyTest, AnAudioFileFromTheOpenWindowShowsItsCardAtOnceAndIsListedAfterAReopen) {
  const QString id = makeDoc("sketchpad", "Interview");
  QTemporaryDir dir;
  const QString path = dir.filePath("Interview.wav");
  audio_edit::Samples tone;
  for (int i = 0; i < 2 * 16000; ++i) tone.push_back(int16_t((i % 40) * 500));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(audio_edit::encodeWavMono(tone, 16000));
  file.close();
  audio_tools_io::setFileChooser([path](const QString&) { return std::optional<QString>(path); });

  openPad(id);
  SketchpadScreen* pad = screen();
  ASSERT_TRUE(pad && pad->isLoaded());
  press("Attachments");
  ASSERT_TRUE(pad->attachments().window());
  EXPECT_TRUE(pad->attachments().window()->showsEmptyState());
  press("Attach any file from this device");
  pump(600);
  ASSERT_EQ(pad->recordings().list().size(), 1);
  const QString key = QStringLiteral("r:") + pad->recordings().list().front().id;
  ASSERT_TRUE(pad->attachments().window());
  EXPECT_TRUE(card(key)) << "the open window lists the new recording";
  EXPECT_FALSE(pad->attachments().window()->showsEmptyState());

  pad = reopen(id);
  ASSERT_TRUE(pad && pad->isLoaded());
  press("Attachments");
  ASSERT_TRUE(card(key)) << "after a reopen from disk";
  EXPECT_EQ(card(key)->item().title, "Interview");
}

// A picture on the page, selected with a long press of the mouse, is unpinned by Delete and stays in the
// attachments; Ctrl+Z puts it back; Backspace unpins it again, and so it is after a reopen from disk.
TEST_F(SketchPinsJourneyTest, ASelectedImageIsUnpinnedByDeleteOrBackspaceAndCtrlZPinsItAgain) {
  const QString id = makeDoc("sketchpad", "Whiteboard");
  QTemporaryDir dir;
  ASSERT_NO_FATAL_FAILURE(chooseARedPicture(dir));
  openPad(id);
  SketchpadScreen* pad = screen();
  ASSERT_TRUE(pad && pad->isLoaded());
  press("Attachments");
  press("Attach any file from this device");
  pump(300);
  ASSERT_EQ(storedPage(id).images.size(), 1);
  const PageImage image = storedPage(id).images.front();
  press("Close");
  ASSERT_FALSE(pad->attachments().window());

  const auto select = [&] {
    PageCanvas* canvas = pad->pageCanvas(0);
    if (!canvas || !canvas->imagesOverlay()) return false;
    auto mouse = window->mouse();
    mouse.down(onPage(0, image.x + image.w / 2, image.y + image.h / 2));
    pump(600);
    mouse.up();
    run();
    return canvas->imagesOverlay()->selectedId() == std::optional<QString>(image.id);
  };
  ASSERT_TRUE(select()) << "a long press selects the picture";
  window->key(Qt::Key_Delete);
  pump(300);
  EXPECT_TRUE(storedPage(id).images.isEmpty()) << "Delete unpins it";
  EXPECT_TRUE(toasted("Unpinned from the page — still in Attachments"));
  EXPECT_TRUE(pad->pageCanvas(0)->strokes().isEmpty()) << "the press drew nothing";
  window->key(Qt::Key_Z, Qt::ControlModifier);
  pump(300);
  ASSERT_EQ(storedPage(id).images.size(), 1) << "Ctrl+Z puts it back";

  ASSERT_TRUE(select());
  window->key(Qt::Key_Backspace);
  pump(300);
  EXPECT_TRUE(storedPage(id).images.isEmpty()) << "Backspace unpins it too";

  pad = reopen(id);
  ASSERT_TRUE(pad && pad->isLoaded());
  EXPECT_TRUE(pad->pages().at(0).images.isEmpty());
  press("Attachments");
  EXPECT_TRUE(card("a:" + image.id)) << "still in the attachments, as a file";
}

}  // namespace
