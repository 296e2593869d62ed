// A card side's media on the deck screen over the real repository and core:
// what a pick becomes, the four-image limit when picking and when moving,
// the attachments window of one side, and an image that cannot be read
// keeping its reference and showing the viewer's error card; Esc stopping a
// playing card recording before it leaves the deck.
#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThreadPool>
#include <QtGui/QImage>
#include <QtWidgets/QLabel>
#include <cmath>

#include "ai/transcript_store.h"
#include "ai/transcription_jobs.h"
#include "audio/audio_edit.h"
#include "audio/audio_job_state.h"
#include "audio/audio_tools_io.h"
#include "audio/playback_center.h"
#include "audio_test_kit.h"
#include "cards_fixture.h"
#include "fake_ai_proxy.h"
#include "platform/media_store_io.h"
#include "recording/recording_center.h"
#include "screens/audio_editor/audio_editor_rows.h"
#include "screens/audio_editor/audio_editor_view.h"
#include "screens/audio_editor/waveform_view.h"
#include "screens/cards/card_audio.h"
#include "screens/cards/card_media.h"
#include "screens/cards/card_mini_player.h"
#include "screens/cards/card_side_media.h"
#include "screens/cards/play_face.h"
#include "screens/panes/attachments/attachment_page.h"
#include "screens/panes/attachments/attachment_pager.h"
#include "screens/panes/attachments/attachments_dialog.h"
#include "screens/panes/players/audio_job_icon.h"
#include "screens/panes/players/sketch_audio_views.h"
#include "screens/panes/players/transcript_route.h"
#include "ui/toast.h"

namespace {

// Drives the deck screen through picks, moves, playback, recording, cutting and transcribing of
// card media, then reads the result back from the repository, often after a restart. The fixture
// answers the file chooser with `next`, so pickNext must run before each pick. The later fixtures
// add an open card with its player shown, and then a fake AI proxy. The card player, the thumbnail
// cache and the playback centre are shared by the whole process, so the fixture clears them around
// a test. Worker results arrive only while the test also turns the event loop, which pick and the
// workers helpers do.
class CardMediaScreenTest : public CardsTest {
 protected:
  CardMediaScreenTest() {
    CardAudio::reset();
    CardImageThumb::cache().clear();
    // The lambda holds this fixture and reads `next` only when the chooser is asked, so one
    // installation serves every pick of a test. It must not outlive the fixture, hence the reset
    // in the destructor. A pick without a pickNext before it gets the previous file again.
    audio_tools_io::setFileChooser([this](const QString&) { return std::optional<QString>(next); });
  }
  ~CardMediaScreenTest() override {
    audio_tools_io::resetFileChooser();
    CardAudio::reset();
    PlaybackCenter::reset();
  }
  // A file of the folder with these bytes, which the next pick returns.
  void pickNext(const QString& name, const QByteArray& bytes) {
    next = QDir(files.path()).filePath(name);
    QFile out(next);
    // WriteOnly truncates, so a name used again, such as "c.png", holds just the new bytes; the
    // earlier pick has to be over by then. The file is closed when this helper returns, which puts
    // the bytes on disk before the pick reads them. A failed ASSERT leaves only this helper, not
    // the test.
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
  }
  // Encodes a plain 8 by 6 picture in memory. PNG keeps the colour exactly, so pictures of
  // different colours have different bytes even when they are picked under one file name.
  static QByteArray png(QColor colour) {
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
  }
  // Reads the media the repository holds, not the copy in the screen's cards, so a change that
  // reached only the screen does not pass for a stored one.
  CardExtras stored(const QString& deck, const QString& card) {
    return CardExtras::parse(value(Repo::cardMedia(deck, card)));
  }
  // A three-second tone "Moo" stored under the id, as the only recording of the card's back.
  SketchRecording attachTone(const QString& deck, const QString& card, const QString& id) {
    SketchRecording rec;
    rec.id = id;
    rec.title = "Moo";
    rec.dur = 3000;
    rec.mime = "audio/mp4";
    const auto file = settle(MediaStore::fileForKey(rec.id));
    // The helper returns a value, so it cannot use ASSERT, which returns nothing; the failure is
    // recorded here and the next line guards the dereference.
    EXPECT_TRUE(file->value);
    if (file->value) audio_test_kit::writeSineFile(*file->value, 3000);
    // Starts from empty extras and writes the card's media as a whole, so whatever the card had
    // before is replaced. A test that wants a picture as well must call this first, then read
    // stored(), add the picture and write it all back.
    CardExtras extras;
    extras.back.audio = {rec};
    await(Repo::cardSetMedia(deck, card, extras.encode()));
    return rec;
  }
  // An audio pick is decoded on a worker and probes its length, which waits on the clock: time moves
  // until the pick is in.
  void pick(FlashcardsScreen* screen, const QString& card, bool back) {
    // The task is watched rather than awaited, because it needs both the thread pool and the clock
    // to move on, and this loop moves them in turn.
    const auto picking = watch(screen->media().pick(card, back));
    // Gives up after 120 turns of 100 ms, which is 12 seconds of test time; a pick that hangs then
    // fails at the ASSERT below instead of blocking the run.
    for (int i = 0; i < 120 && !picking->done; ++i) {
      // Waits for the worker first, so that its result is already there when pump handles events
      // and moves the clock. With the two swapped, the result would wait for the next turn.
      QThreadPool::globalInstance()->waitForDone();
      pump(100);
    }
    // A refused pick also ends as succeeded. The refusal shows only in the notice and in the
    // unchanged media, so tests of refusals have to check those.
    ASSERT_TRUE(picking->succeeded());
  }

  // Removed together with the fixture. Files here are only the source of a pick; what a test
  // expects after a restart has to come from the media store.
  QTemporaryDir files;
  QString next;
};

TEST_F(CardMediaScreenTest, AnAudioPickWithoutAudioIsRefusedWithANotice) {
  const QString deck = makeDeck("Media", {{"Dog", "Hund"}});
  makeShell();
  FlashcardsScreen* screen = openDeck(deck);
  ASSERT_TRUE(screen);
  const QString card = screen->cards()[0].id;
  // All the cases run on the same card. That works because a refused file leaves the front without
  // audio, so each case starts from the state the last one checked.
  for (const audio_test_kit::RefusedAudioFile& c : audio_test_kit::refusedAudioFiles()) {
    SCOPED_TRACE(c.why);
    pickNext("bark.m4a", c.bytes);
    pick(screen, card, false);
    EXPECT_EQ(toastText(screen), c.notice);
    EXPECT_TRUE(stored(deck, card).front.audio.isEmpty());
  }
}

TEST_F(CardMediaScreenTest, APickBecomesARecordingAnImageOrAFileAndTheChipsShowThem) {
  const QString deck = makeDeck("Media", {{"Dog", "Hund"}});
  makeShell();
  FlashcardsScreen* screen = openDeck(deck);
  ASSERT_TRUE(screen);
  const QString card = screen->cards()[0].id;
  // A real WAV of 800 equal samples at 8000 Hz, a tenth of a second, so the pick passes the check
  // for audio that the files of the test above fail.
  const QByteArray bark = audio_edit::encodeWavMono(audio_edit::Samples(800, 1000), 8000);
  pickNext("bark.wav", bark);
  pick(screen, card, false);
  pickNext("dog.png", png(Qt::red));
  pick(screen, card, false);
  pickNext("notes.txt", QByteArray("a dog barks"));
  pick(screen, card, true);
  pickNext("more.txt", QByteArray("and wags"));
  pick(screen, card, true);

  const CardExtras extras = stored(deck, card);
  ASSERT_EQ(extras.front.audio.size(), 1);
  EXPECT_TRUE(extras.front.audio[0].id.startsWith("rec-"));
  EXPECT_EQ(extras.front.audio[0].title, "bark.wav");
  // The stored length counts the bytes of the whole picked file, its header included, not samples
  // or milliseconds.
  EXPECT_EQ(extras.front.audio[0].len, bark.size());
  ASSERT_EQ(extras.front.images.size(), 1);
  EXPECT_TRUE(extras.front.images[0].startsWith("img-"));
  EXPECT_TRUE(value(MediaStore::contains(extras.front.images[0]))) << "stored before its upload";
  ASSERT_EQ(extras.back.files.entries.size(), 2);
  EXPECT_EQ(TaskCellMedia::titleOf(extras.back.files.entries[0]), "more.txt") << "new files go first";

  CardRow* r = row(screen, 0);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->media(false)->chips().size(), 2);
  EXPECT_EQ(r->media(true)->chips().size(), 2);
  // The image is the first chip although the recording was picked before it, so chips are ordered
  // by kind and not by the time of the pick.
  auto* thumb = dynamic_cast<CardImageThumb*>(r->media(false)->chips()[0]);
  ASSERT_TRUE(thumb);
  EXPECT_TRUE(thumb->hasPicture());
  EXPECT_GT(r->height(), 140) << "the chips take room under the texts";

  // Collapsed, the card shows no chips.
  screen->_toggleCollapsed(card);
  run();
  EXPECT_FALSE(r->media(false)->isVisible());

  leaveTop();
  restart();
  // Read with no deck open, so the comparison rests on what the disk holds and not on anything a
  // screen still keeps. Comparing the encoded text covers every field of both sides at once.
  const CardExtras reopened = stored(deck, card);
  EXPECT_EQ(reopened.encode(), extras.encode()) << "after a reopen from disk";
}

TEST_F(CardMediaScreenTest, AFullSideRefusesAFifthImageAndAMoveOntoItLeavesBothSidesAlone) {
  const QString deck = makeDeck("Pictures", {{"Colours", "Farben"}});
  makeShell();
  FlashcardsScreen* screen = openDeck(deck);
  ASSERT_TRUE(screen);
  const QString card = screen->cards()[0].id;
  // Four picks fill the front exactly. The check that no notice has appeared yet shows that the
  // fourth is still accepted and only the fifth is refused.
  for (const QColor c : {Qt::red, Qt::green, Qt::blue, Qt::yellow}) {
    pickNext("c.png", png(c));
    pick(screen, card, false);
  }
  ASSERT_EQ(stored(deck, card).front.images.size(), 4);
  EXPECT_FALSE(toasted(card_data::kMaxImages));
  pickNext("c.png", png(Qt::black));
  pick(screen, card, false);
  EXPECT_TRUE(toasted(card_data::kMaxImages));
  EXPECT_EQ(stored(deck, card).front.images.size(), 4);

  pickNext("b.png", png(Qt::white));
  pick(screen, card, true);
  const CardExtras before = stored(deck, card);
  ASSERT_EQ(before.back.images.size(), 1);
  // The refused fifth pick has left the same notice behind. Without this the check after the move
  // could be met by the old one.
  closedToasts.clear();
  // The flag names the side the item leaves, here the back, and the key is "i:" with the image's
  // id. The front already holds four images, so the move would make five.
  await(screen->media().move(card, true, "i:" + before.back.images[0]));
  run();
  EXPECT_TRUE(toasted(card_data::kMaxImages));
  EXPECT_EQ(stored(deck, card).encode(), before.encode()) << "neither side changed";

  // The other way the move goes through, and its name goes along.
  await(screen->media().rename(card, false, "i:" + before.front.images[0], "Red"));
  await(screen->media().move(card, false, "i:" + before.front.images[0]));
  run();
  const CardExtras after = stored(deck, card);
  EXPECT_EQ(after.front.images.size(), 3);
  // The moved image goes behind the one already there. The counts go from four and one to three
  // and two.
  EXPECT_EQ(after.back.images, (QStringList{before.back.images[0], before.front.images[0]}));
  EXPECT_EQ(after.back.imageName(before.front.images[0]), std::optional<QString>("Red"));
}

// Media that fails to read shows none; a change of it would write over what may be the references of
// another version of the program, so it is refused and the stored text stays.
TEST_F(CardMediaScreenTest, AChangeToMediaThatFailsToReadIsRefusedAndTheStoredTextStays) {
  const QString deck = makeDeck("Odd", {{"Cat", "Katze"}});
  makeShell();
  FlashcardsScreen* screen = openDeck(deck);
  ASSERT_TRUE(screen);
  const QString card = screen->cards()[0].id;
  // One entry of the list is a number and the other a proper string. The media counts as
  // unreadable as a whole; the good entry is not picked out and kept alone.
  const QString odd = QStringLiteral(R"({"front":{"images":[1,"img-9"]}})");
  await(Repo::cardSetMedia(deck, card, odd));
  // The odd text was written straight to the repository while the deck was open, so the screen has
  // to load again before the pick meets it.
  await(screen->_load());
  pickNext("cat.png", png(Qt::gray));
  pick(screen, card, false);
  run();
  EXPECT_EQ(toastText(screen), "This card's attachments can't be read, so they were left as they are.");
  // Compares the raw text and not stored(), since parsing is exactly what fails for it and would
  // hide whether the text was changed.
  EXPECT_EQ(value(Repo::cardMedia(deck, card)), odd);
  leaveTop();
  restart();
  EXPECT_EQ(value(Repo::cardMedia(deck, card)), odd) << "after a reopen from disk";
}

// Left half red, right half blue, through a colour map of two entries; large
// enough that a thumbnail scales it down many times.
QByteArray palettePng(QImage::Format format) {
  QImage image(400, 300, format);
  // The table has to be set before the pixels: in these formats setPixel takes an index into it
  // and not a colour. Columns 0 to 199 get entry 0, red, and columns 200 to 399 entry 1, blue.
  image.setColorTable({qRgb(200, 30, 30), qRgb(30, 30, 200)});
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, x < image.width() / 2 ? 0 : 1);
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// The colours the window shows a quarter in from the left and right edges of
// the box the widget's picture fills.
std::pair<QColor, QColor> halvesShown(QWidget* widget, QSize box) {
  // Grabs the whole window as it is painted, so the check covers what is on show and not the
  // picture the widget holds in memory.
  const QImage shown = widget->window()->grab().toImage();
  // The grabbed image counts in device pixels and widget positions are logical. At a ratio of 2, a
  // point 11 to the right of the window's edge is read at pixel 22.
  const qreal scale = shown.devicePixelRatio();
  const QPoint origin = widget->mapTo(widget->window(), QPoint(0, 0));
  const auto at = [&](int x) {
    return shown.pixelColor(QPointF(origin + QPoint(x, box.height() / 2)).toPoint() * scale);
  };
  // For a box 44 wide these are x 11 and x 33. Both stay well away from the middle, where scaling
  // down blends the two colours.
  return {at(box.width() / 4), at(box.width() * 3 / 4)};
}

// Allows each channel to be off by at most 23, which leaves room for scaling. The two colours of
// the palette differ by 170 in red and in blue, so one can never pass for the other.
bool closeToColour(const QColor& a, QRgb b) {
  return std::abs(a.red() - qRed(b)) < 24 && std::abs(a.green() - qGreen(b)) < 24 &&
         std::abs(a.blue() - qBlue(b)) < 24;
}

TEST_F(CardMediaScreenTest, PalettePicturesShowTheirColoursOnTheCardAndInTheAttachmentsWindow) {
  struct Row {
    const char* why;
    QImage::Format format;
  };
  for (const Row& shape :
       {Row{"1-bit colour map", QImage::Format_Mono}, Row{"8-bit colour map", QImage::Format_Indexed8}}) {
    SCOPED_TRACE(shape.why);
    // Cleared for each format, so the picture of the first turn cannot stand in for one that the
    // second turn failed to decode.
    CardImageThumb::cache().clear();
    const QString deck = makeDeck(shape.why, {{"Flag", "two colours"}});
    makeShell();
    FlashcardsScreen* screen = openDeck(deck);
    ASSERT_TRUE(screen);
    const QString card = screen->cards()[0].id;
    pickNext("flag.png", palettePng(shape.format));
    pick(screen, card, false);
    pump(300);
    CardRow* r = row(screen, 0);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->media(false)->chips().size(), 1);
    auto* thumb = dynamic_cast<CardImageThumb*>(r->media(false)->chips()[0]);
    ASSERT_TRUE(thumb && thumb->hasPicture());
    const auto [left, right] = halvesShown(thumb, thumb->size());
    EXPECT_TRUE(closeToColour(left, qRgb(200, 30, 30))) << left.name().toStdString();
    EXPECT_TRUE(closeToColour(right, qRgb(30, 30, 200))) << right.name().toStdString();

    // The task of open() lasts as long as the window does, as the check after close() shows. It is
    // therefore watched; awaiting it here would wait for a close that comes only later.
    auto opened = watch(screen->media().open(card, false));
    pump(800);
    ASSERT_TRUE(screen->attachmentsDialog());
    // The thumb has no meta-object of its own, so findChild cannot tell it from other widgets.
    AttachmentThumb* inWindow = nullptr;
    // Goes through all widgets and keeps the last match. The side has a single image, so there is
    // one thumb to find.
    for (QWidget* child : screen->attachmentsDialog()->findChildren<QWidget*>()) {
      if (auto* thumb = dynamic_cast<AttachmentThumb*>(child)) inWindow = thumb;
    }
    ASSERT_TRUE(inWindow);
    // The window loads its thumb by itself, not from the chip checked above, and may need a
    // moment; it gets up to 20 turns of 100 ms.
    for (int i = 0; i < 20 && !inWindow->hasPicture(); ++i) pump(100);
    ASSERT_TRUE(inWindow->hasPicture());
    // The box is given as 44 by 44 because the picture takes only that part of this widget, unlike
    // the chip, whose whole size is used above.
    const auto [wLeft, wRight] = halvesShown(inWindow, QSize(44, 44));
    EXPECT_TRUE(closeToColour(wLeft, qRgb(200, 30, 30))) << wLeft.name().toStdString();
    EXPECT_TRUE(closeToColour(wRight, qRgb(30, 30, 200))) << wRight.name().toStdString();
    screen->attachmentsDialog()->close();
    pump(600);
    EXPECT_TRUE(opened->done);
    leaveTop();
  }
}

TEST_F(CardMediaScreenTest, AnImageThatCannotBeReadKeepsItsReferenceAndShowsTheViewersErrorCard) {
  const QString deck = makeDeck("Lost", {{"Where", "here"}});
  // The id comes from the repository, as no screen is open yet. The media is written before the
  // deck opens, so the screen reads it on its first load and no reload is needed.
  const QString card = value(Repo::cardIds(deck))[0];
  CardExtras extras;
  extras.front.images = {"img-1700000000000099",   // neither stored here nor fetchable
                         "img-1700000000000098"};  // stored, but no picture
  ASSERT_TRUE(settle(MediaStore::put("img-1700000000000098", QByteArray("not a picture")))->succeeded());
  await(Repo::cardSetMedia(deck, card, extras.encode()));
  makeShell();
  FlashcardsScreen* screen = openDeck(deck);
  ASSERT_TRUE(screen);
  CardRow* r = row(screen, 0);
  ASSERT_TRUE(r);
  ASSERT_EQ(r->media(false)->chips().size(), 2);
  auto* thumb = dynamic_cast<CardImageThumb*>(r->media(false)->chips()[0]);
  auto* unreadable = dynamic_cast<CardImageThumb*>(r->media(false)->chips()[1]);
  ASSERT_TRUE(thumb && unreadable);
  EXPECT_FALSE(thumb->hasPicture()) << "the placeholder stays";
  EXPECT_FALSE(unreadable->hasPicture());

  // A click opens the viewer, whose page says the file is not here.
  click(thumb);
  pump(600);
  auto* pager = find<AttachmentPager>();
  ASSERT_TRUE(pager);
  auto* page = dynamic_cast<AttachmentPage*>(pager->currentPage());
  ASSERT_TRUE(page);
  // `missing` is for an id whose bytes cannot be had at all. Bytes that are present but cannot be
  // decoded are the other case, noPreview, checked for the second image below.
  EXPECT_EQ(page->shows(), AttachmentPage::Shows::missing);
  EXPECT_EQ(pager->shownTitle(), "Image 1");
  pager->close();
  pump(600);

  // Bytes that are no picture get the viewer's card with their download, not an empty page.
  click(unreadable);
  pump(600);
  // The first pager was closed, so its pointer is not used again; the viewer just opened has to be
  // looked up anew.
  pager = find<AttachmentPager>();
  ASSERT_TRUE(pager);
  EXPECT_EQ(pager->index(), 1);
  page = dynamic_cast<AttachmentPage*>(pager->currentPage());
  ASSERT_TRUE(page);
  EXPECT_EQ(page->shows(), AttachmentPage::Shows::noPreview);
  EXPECT_EQ(page->noticeText(), "This picture can't be read");
  EXPECT_TRUE(page->downloadButton());
  pager->close();
  pump(600);

  // A later change of the side's media keeps the unreadable image.
  pickNext("notes.txt", QByteArray("x"));
  // A pick writes the media of the card again. If the screen kept only the images it could show,
  // this write would drop both references for good.
  pick(screen, card, false);
  leaveTop();
  restart();
  const CardExtras reopened = stored(deck, card);
  EXPECT_EQ(reopened.front.images, extras.front.images);
  EXPECT_EQ(reopened.front.files.entries.size(), 1);
}

TEST_F(CardMediaScreenTest, TheAttachmentsWindowListsBothSidesAndItsRemovalsAreStored) {
  const QString deck = makeDeck("Window", {{"Cat", "Katze"}});
  makeShell();
  FlashcardsScreen* screen = openDeck(deck);
  ASSERT_TRUE(screen);
  const QString card = screen->cards()[0].id;
  // The back is filled before the front, so the order checked below can only come from the sides
  // and not from the order of the picks.
  pickNext("cat.png", png(Qt::gray));
  pick(screen, card, true);
  pickNext("a.txt", QByteArray("one"));
  pick(screen, card, false);
  auto opened = watch(screen->media().open(card, true));
  pump(400);
  ASSERT_TRUE(screen->attachmentsDialog());
  AttachmentsWindow* w = screen->attachmentsDialog()->window();
  // A reference into the window's own configuration, valid for the checks up to the removal. After
  // that the test asks the dialog for its window and config again, since the update may have
  // replaced them.
  const AttachmentsWindowConfig& c = w->config();
  EXPECT_EQ(c.title, std::optional<QString>("Cat"));
  ASSERT_EQ(c.items.size(), 2);
  // The prefix of the key tells the kind of item, "a:" for the attached file and "i:" for the
  // image. The same keys name an item in move and rename.
  EXPECT_TRUE(c.items[0].key.startsWith("a:")) << "the front's items come first";
  EXPECT_TRUE(c.items[1].key.startsWith("i:"));
  EXPECT_EQ(c.items[1].subtitle, "Image · back");
  QStringList tips;
  for (QWidget* b : w->addButtons()) tips.append(b->toolTip());
  EXPECT_EQ(tips, (QStringList{"Attach any file from this device (back side)",
                               "Take a photo and attach it (back side)", "Record audio (back side)",
                               "Link a tile (back side)"}));
  // A removal inside the window is stored and the window shows it at once.
  c.items[0].onRemove();
  run();
  ASSERT_TRUE(screen->attachmentsDialog());
  EXPECT_EQ(screen->attachmentsDialog()->window()->config().items.size(), 1);
  // The text file was the front's only item, so its removal has to leave the whole side empty
  // while the back keeps its image.
  EXPECT_TRUE(stored(deck, card).front.isEmpty());
  click(screen->attachmentsDialog()->window()->closeButton());
  pump(600);
  EXPECT_TRUE(opened->done);
  EXPECT_FALSE(screen->attachmentsDialog());
}

// A card with a picture on its front and a recording on its back, reviewed
// through the real window: the picture opens the lightbox without turning
// the card, a click on the text turns it, the recording plays in the review's
// compact player and stops when the card is rated; after a reopen from disk
// the next review shows both again.
TEST_F(CardMediaScreenTest, AReviewShowsAndPlaysTheSidesPictureAndRecordingAlsoAfterAReopen) {
  // Stands before everything that plays, so the fake output is there for the first player and, as
  // the first local, is destroyed after the others.
  FakeSoundCard sound;
  const QString deck = makeOrderedDeck({{"Cow", "moo"}});
  const QString card = value(Repo::cardIds(deck))[0];
  const SketchRecording rec = attachTone(deck, card, "rec-1700000000000060");
  // Takes up the media attachTone wrote and adds the picture to it. Starting from new extras here
  // would lose the recording on the back.
  CardExtras extras = stored(deck, card);
  extras.front.images = {"img-1700000000000061"};
  ASSERT_TRUE(settle(MediaStore::put("img-1700000000000061", png(QColor(200, 40, 40))))->succeeded());
  await(Repo::cardSetMedia(deck, card, extras.encode()));
  const auto workers = [this](const std::function<bool()>& done) {
    audio_test_kit::runWorkersUntil(done, [this] { pump(20); });
  };

  PlayScreen* play = startReview(deck);
  ASSERT_TRUE(play);
  pump(100);
  PlayFaceBody* front = play->face()->shownBody();
  ASSERT_EQ(front->thumbs().size(), 1);
  CardImageThumb* thumb = front->thumbs()[0];
  EXPECT_TRUE(thumb->isVisible());
  EXPECT_TRUE(thumb->hasPicture());
  EXPECT_EQ(thumb->size(), PlayFaceBody::kThumb);
  EXPECT_TRUE(front->recordings().isEmpty()) << "the recording is the back's";
  EXPECT_EQ(front->textLabel()->text(), "Cow");
  EXPECT_TRUE(front->textLabel()->textInteractionFlags() & Qt::TextSelectableByMouse);

  click(thumb);
  pump(600);
  EXPECT_FALSE(play->flipped()) << "the picture's click is its own";
  auto* pager = find<AttachmentPager>();
  ASSERT_TRUE(pager);
  // A picture alone on its side has no number in the title. With two on a side the first is "Image
  // 1", as the test of unreadable images checks.
  EXPECT_EQ(pager->shownTitle(), "Image");
  auto* page = dynamic_cast<AttachmentPage*>(pager->currentPage());
  ASSERT_TRUE(page);
  EXPECT_EQ(page->shows(), AttachmentPage::Shows::image);
  pager->close();
  pump(600);

  click(front->textLabel());
  pump(600);
  ASSERT_TRUE(play->flipped()) << "a click on the text turns the card";
  PlayFaceBody* back = play->face()->shownBody();
  // Each side has a body of its own. The front's is hidden by the turn and not destroyed, which is
  // why `front` can still be asked below.
  EXPECT_NE(back, front);
  EXPECT_TRUE(back->isVisible());
  EXPECT_FALSE(front->isVisible());
  EXPECT_TRUE(back->thumbs().isEmpty());
  ASSERT_EQ(back->recordings().size(), 1);
  EXPECT_EQ(back->recordings()[0]->shownLabel(), "0:03");
  EXPECT_FALSE(play->player());

  click(back->recordings()[0]);
  workers([] { return CardAudio::player() != nullptr; });
  pump(100);
  ASSERT_TRUE(CardAudio::player());
  EXPECT_TRUE(CardAudio::player()->playing.value());
  ASSERT_TRUE(play->player() && play->player()->shown()) << "the review's compact player";
  EXPECT_EQ(play->player()->recording().id, rec.id);
  EXPECT_EQ(play->player()->timeline()->totalText(), "0:03");
  // Checks the stacking from top to bottom: the card's face, then the player, then the rating
  // buttons, with none covering the next.
  EXPECT_LE(play->face()->geometry().bottom(), play->player()->geometry().top());
  EXPECT_LE(play->player()->geometry().bottom(), play->ratingRow()->geometry().top());
  ASSERT_EQ(back->recordings().size(), 1);
  EXPECT_EQ(back->recordings()[0]->config().audioIcon, std::optional<AudioIcon>(AudioIcon::equalizer));

  // "Very Hard" keeps the card due; the card change stops the recording.
  window->key(Qt::Key_1);
  pump(800);
  // The deck has one card, so a single rating ends the review, whichever rating it is.
  EXPECT_TRUE(play->done());
  EXPECT_FALSE(CardAudio::player());
  EXPECT_FALSE(play->player());
  pressButton("Back to deck");
  pump(700);
  leaveTop();
  restart();
  // The cache outlives the restart because it belongs to the process. Emptied, it forces the
  // second review to read the picture from the store.
  CardImageThumb::cache().clear();

  play = startReview(deck);
  ASSERT_TRUE(play);
  workers([play] {
    // Asks for the shown body and its thumbs in every poll instead of holding on to them, so the
    // wait follows the widgets if the face builds them again.
    const auto& thumbs = play->face()->shownBody()->thumbs();
    return !thumbs.isEmpty() && thumbs[0]->hasPicture();
  });
  ASSERT_EQ(play->face()->shownBody()->thumbs().size(), 1);
  EXPECT_TRUE(play->face()->shownBody()->thumbs()[0]->hasPicture()) << "read from disk";
  window->key(Qt::Key_Space);
  pump(600);
  ASSERT_EQ(play->face()->shownBody()->recordings().size(), 1);
  click(play->face()->shownBody()->recordings()[0]);
  workers([] { return CardAudio::player() != nullptr; });
  pump(100);
  ASSERT_TRUE(play->player() && play->player()->shown());
  EXPECT_EQ(play->player()->recording().id, rec.id);
}

// The compact player stands under the card whose recording plays, in the row
// and in the side's window; its close button stops the card player, and the
// panel lets go of the player before the player goes.
TEST_F(CardMediaScreenTest, APlayingRecordingShowsTheCompactPlayerUnderItsCardUntilItIsClosed) {
  FakeSoundCard sound;
  const QString deck = makeDeck("Sounds", {{"Cow", "moo"}, {"Cat", "meow"}});
  // The recording goes on the second card on purpose, so that a player wrongly put under the first
  // row would be noticed.
  const QString card = value(Repo::cardIds(deck))[1];
  const SketchRecording rec = attachTone(deck, card, "rec-1700000000000050");
  makeShell();
  FlashcardsScreen* screen = openDeck(deck);
  ASSERT_TRUE(screen);
  CardRow* r = row(screen, 1);
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->player());
  // The height without a player, used twice: the row must be taller while the player shows and
  // exactly this high again once it is closed.
  const int before = r->height();
  ASSERT_EQ(r->media(true)->chips().size(), 1);

  click(r->media(true)->chips()[0]);
  audio_test_kit::runWorkersUntil([] { return CardAudio::player() != nullptr; }, [this] { pump(20); });
  ASSERT_TRUE(CardAudio::player());
  pump(100);
  // Looked up again, because starting a recording may build the rows anew and leave the earlier
  // pointer stale.
  r = row(screen, 1);
  ASSERT_TRUE(r->player() && r->player()->shown()) << "the panel under the playing card";
  EXPECT_EQ(r->player()->recording().id, rec.id);
  EXPECT_GT(r->height(), before) << "the row makes room for it";
  EXPECT_FALSE(row(screen, 0)->player()) << "only under its own card";
  EXPECT_EQ(r->player()->timeline()->totalText(), "0:03");

  // The side's window shows it too.
  auto opened = watch(screen->media().open(card, true));
  pump(400);
  ASSERT_TRUE(screen->attachmentsDialog());
  EXPECT_TRUE(screen->attachmentsDialog()->window()->config().extra) << "the window's player";
  click(screen->attachmentsDialog()->window()->closeButton());
  pump(600);

  // Closing the deck while it plays keeps it playing in the background; the reopened deck takes it back.
  leaveTop();
  // The playing sound has one owner at a time. Leaving the deck moves it from CardAudio to the
  // playback centre, and opening the deck moves it back, so each step checks that one side is
  // empty and the other is not.
  EXPECT_FALSE(CardAudio::player());
  ASSERT_TRUE(PlaybackCenter::current.value()) << "adopted by the playback centre";
  screen = openDeck(deck);
  ASSERT_TRUE(screen);
  EXPECT_FALSE(PlaybackCenter::current.value());
  ASSERT_TRUE(CardAudio::player());
  EXPECT_EQ(CardAudio::activeRecId.value(), std::optional<QString>(rec.id));
  r = row(screen, 1);
  ASSERT_TRUE(r && r->player() && r->player()->shown()) << "the compact player is back under its card";

  click(r->player()->closeButton());
  pump(100);
  EXPECT_FALSE(CardAudio::player());
  EXPECT_EQ(CardAudio::activeRecId.value(), std::nullopt);
  r = row(screen, 1);
  EXPECT_FALSE(r->player());
  EXPECT_EQ(r->height(), before);
}

// Esc first stops the card audio playing in the deck, and only then leaves the deck.
TEST_F(CardMediaScreenTest, EscStopsThePlayingCardAudioBeforeItLeavesTheDeck) {
  FakeSoundCard sound;
  const QString deck = makeDeck("Sounds", {{"Cow", "moo"}});
  const QString card = value(Repo::cardIds(deck))[0];
  const SketchRecording rec = attachTone(deck, card, "rec-1700000000000060");
  makeShell();
  FlashcardsScreen* screen = openDeck(deck);
  ASSERT_TRUE(screen);
  click(row(screen, 0)->media(true)->chips()[0]);
  audio_test_kit::runWorkersUntil([] { return CardAudio::player() != nullptr; }, [this] { pump(20); });
  ASSERT_TRUE(CardAudio::player());
  pump(100);

  // The keys go to the deck, wherever the press on the chip left them (the rows built again for the
  // playing chip may take the focused field with them).
  screen->setFocus(Qt::OtherFocusReason);
  window->key(Qt::Key_Escape);
  pump(300);
  EXPECT_FALSE(CardAudio::player()) << "Esc stops the card audio";
  EXPECT_EQ(CardAudio::activeRecId.value(), std::nullopt);
  EXPECT_EQ(deckScreen(), screen) << "and the deck stays";
  window->key(Qt::Key_Escape);
  pump(700);
  EXPECT_FALSE(deckScreen()) << "the next Esc leaves it";
  // Leaving a deck while it plays would hand the player to the playback centre, as the test above
  // shows. It is empty here because the first Esc had already ended the playback.
  EXPECT_FALSE(PlaybackCenter::current.value()) << "nothing plays on in the background";
  restart();
  ASSERT_EQ(stored(deck, card).back.audio.size(), 1) << "the recording stays on its card";
  EXPECT_EQ(stored(deck, card).back.audio[0].id, rec.id);
}

// Recording straight onto a side: refused while the app-wide recorder runs; a
// recording never stopped ends by itself after 60 unpaused seconds.
TEST_F(CardMediaScreenTest, ACardRecordingEndsBySixtyUnpausedSecondsAndWaitsForTheAppRecorder) {
  // Holds plain pointers to inputs that the recorder owns, so the test can feed them sound. An
  // entry can be null, which the loop at the end allows for.
  std::vector<SyntheticInput*> inputs;
  audio_input::setFactory([&inputs] {
    auto made = std::make_unique<SyntheticInput>(PcmFormat{44100, 1});
    made->signal = audio_test_kit::sine(440, 16000, 44100);
    made->registry = &inputs;
    inputs.push_back(made.get());
    return made;
  });
  RecordingCenter::resetForTests();
  const QString deck = makeDeck("Sounds", {{"Cow", "moo"}});
  makeShell();
  FlashcardsScreen* screen = openDeck(deck);
  ASSERT_TRUE(screen);
  const QString card = screen->cards()[0].id;

  ActiveRecording other;
  other.docId = "1700000000000123";
  other.recId = "rec-other";
  // Sets only the shared state, which is what the card recorder looks at; no other recording
  // really runs.
  RecordingCenter::state.set(other);
  await(screen->recorder().toggle(card, true));
  EXPECT_TRUE(toasted("A recording is already running — stop it first."));
  EXPECT_FALSE(screen->recorder().active());
  // The factory was never called, so the refusal comes before the device is opened and not after.
  EXPECT_TRUE(inputs.empty()) << "the microphone was not opened";
  // Has to be cleared before the next toggle, or that one would be refused as well.
  RecordingCenter::state.set(std::nullopt);

  auto started = watch(screen->recorder().toggle(card, true));
  pump(100);
  ASSERT_TRUE(started->succeeded());
  ASSERT_TRUE(screen->recorder().active());
  EXPECT_TRUE(screen->recorder().activeState().value());
  // Feeds one second of sound and moves the clock by the same second, so the length of the audio
  // and the counted time stay in step.
  const auto speak = [&](int seconds) {
    for (int i = 0; i < seconds; ++i) {
      inputs.back()->feed(1000);
      pump(1000);
    }
  };
  speak(20);
  screen->recorder().togglePause();
  pump(10'000);  // paused time does not count
  EXPECT_EQ(screen->recorder().secs(), 20);
  screen->recorder().togglePause();
  // 20 seconds before the pause and 39 after it make 59, one short of the limit, so the recorder
  // must still be active. The single second that follows ends it.
  speak(39);
  ASSERT_TRUE(screen->recorder().active());
  speak(1);
  // The recording ends at once, but encoding and storing it take longer. This waits up to 5
  // seconds for it to appear on the screen's card.
  for (int i = 0; i < 50 && screen->cards()[0].extras.back.audio.isEmpty(); ++i) pump(100);
  EXPECT_FALSE(screen->recorder().active()) << "stopped at the limit";
  EXPECT_FALSE(screen->recorder().activeState().value());
  const CardExtras extras = CardExtras::parse(value(Repo::cardMedia(deck, card)));
  ASSERT_EQ(extras.back.audio.size(), 1);
  EXPECT_EQ(extras.back.audio[0].title, "Audio 1");
  EXPECT_EQ(extras.back.audio[0].dur, 60000);
  EXPECT_EQ(extras.back.audio[0].mime, "audio/mp4");
  // The factory holds the local vector by reference, so it has to go before the test returns.
  audio_input::resetFactory();
  // Inputs that still live point at the local vector as well. Cutting that link keeps them from
  // writing to it after it is gone.
  for (SyntheticInput* input : inputs)
    if (input) input->registry = nullptr;
  RecordingCenter::resetForTests();
}

}  // namespace

namespace {

// A card recording through the compact player's edit tool: the waveform is
// prepared, the editor cuts three seconds out of the middle, and the card
// keeps the cut after a restart.
TEST_F(CardMediaScreenTest, TheCompactPlayersEditToolCutsACardRecordingThatStaysCutAfterARestart) {
  constexpr int kRate = 16000;
  FakeSoundCard sound;
  const QString deck = makeDeck("Sounds", {{"Cow", "moo"}});
  const QString card = value(Repo::cardIds(deck))[0];
  SketchRecording rec;
  rec.id = "rec-1700000000000060";
  rec.title = "Moo";
  rec.dur = 10000;
  rec.mime = "audio/wav";
  audio_edit::Samples ramp;
  // Ten seconds at 16000 Hz are 160000 samples. The remainder keeps each value at 19999 or less,
  // within 16 bits, where the plain index would overflow.
  for (int i = 0; i < 10 * kRate; ++i) ramp.push_back(int16_t(i % 20000));
  const QByteArray first = audio_edit::encodeWavMono(ramp, kRate);
  rec.len = first.size();
  ASSERT_TRUE(settle(MediaStore::put(rec.id, first))->succeeded());
  CardExtras extras;
  extras.back.audio = {rec};
  await(Repo::cardSetMedia(deck, card, extras.encode()));
  makeShell();
  FlashcardsScreen* screen = openDeck(deck);
  ASSERT_TRUE(screen);
  const auto workers = [this](const std::function<bool()>& done) {
    audio_test_kit::runWorkersUntil(done, [this] { pump(20); });
  };

  click(row(screen, 0)->media(true)->chips()[0]);
  workers([] { return CardAudio::player() != nullptr; });
  pump(100);
  CardMiniPlayer* player = row(screen, 0)->player();
  ASSERT_TRUE(player && player->shown());
  ASSERT_TRUE(player->editButton()) << "an editable deck offers the editor";
  click(player->editButton());
  // The edit button works in two steps: the first click only starts preparing the waveform, and
  // once the icon is ready the second click opens the editor.
  workers([player] { return player->editIcon()->state() == AudioJobState::ready; });
  EXPECT_EQ(player->editButton()->toolTip(), "Open the audio editor");
  click(player->editButton());
  pump(400);
  AudioEditorView* view = nullptr;
  for (QWidget* w : window->widget()->findChildren<QWidget*>())
    if (auto* found = dynamic_cast<AudioEditorView*>(w); found && w->isVisible()) view = found;
  ASSERT_TRUE(view);
  EXPECT_FALSE(CardAudio::player()->playing.value()) << "the card player pauses for the editor";

  // A drag from 30 % to 60 % of the waveform selects; Delete cuts; Save keeps the original.
  WaveformView* wave = view->waveform();
  // On a ten-second recording, 30 % and 60 % of the width are 3 s and 6 s, so the cut takes out
  // about three seconds.
  const QPointF from =
      wave->mapTo(window->widget(), QPointF(wave->width() * 0.3, WaveformView::kHeight / 2.0));
  const QPointF to = wave->mapTo(window->widget(), QPointF(wave->width() * 0.6, WaveformView::kHeight / 2.0));
  ui::test_kit::TestWindow::Pointer mouse = window->mouse();
  mouse.down(from);
  // Moves in eight small steps with time between them, so the waveform sees a drag and not a
  // single jump.
  for (int step = 1; step <= 8; ++step) {
    mouse.moveTo(from + (to - from) * (step / 8.0));
    pump(16);
  }
  mouse.up();
  pump(50);
  ASSERT_TRUE(view->state().hasSelection());
  click(view->actions()->remove());
  pump(50);
  click(view->saveButton());
  pump(300);
  ui::Button* keep = nullptr;
  for (QWidget* w : window->widget()->findChildren<QWidget*>())
    if (auto* b = dynamic_cast<ui::Button*>(w); b && b->isVisible() && b->text() == "Keep original") keep = b;
  ASSERT_TRUE(keep);
  click(keep);
  // The uncut recording has no media id of its own, so the id appearing marks the saved cut.
  // value(0) yields an empty recording if the list has none, so polling never reads past its end.
  workers([screen] { return screen->cards()[0].extras.back.audio.value(0).media.has_value(); });
  pump(400);
  const SketchRecording cut = screen->cards()[0].extras.back.audio.value(0);
  ASSERT_TRUE(cut.segs);
  // One cut in the middle leaves two kept parts, about 0 to 3 s and 6 to 10 s, together 7000 ms.
  // The tolerance of 600 ms is there because the drag ends on whole pixels.
  EXPECT_EQ(cut.segs->size(), 2u);
  EXPECT_NEAR(double(cut.dur), 7000, 600);
  ASSERT_TRUE(cut.orig);
  EXPECT_FALSE(CardAudio::player()) << "the old audio's player stopped";

  leaveTop();
  restart();
  makeShell();
  screen = openDeck(deck);
  ASSERT_TRUE(screen);
  ASSERT_EQ(screen->cards()[0].extras.back.audio.size(), 1);
  // Compares the whole recording, its segments and its kept original included, and not only the
  // length.
  EXPECT_EQ(screen->cards()[0].extras.back.audio[0], cut);
}

}  // namespace

namespace {

constexpr int kToneRate = 16000;

// Seconds of a quiet start, a 440 Hz tone and a quiet end, as 16 kHz mono WAV.
QByteArray toneWav(int quietBefore, int tone, int quietAfter) {
  audio_edit::Samples samples(size_t(quietBefore * kToneRate), 0);
  for (int i = 0; i < tone * kToneRate; ++i)
    samples.push_back(int16_t(12000 * std::sin(2 * M_PI * 440.0 * i / kToneRate)));
  // resize takes the new total and not the amount to add, hence the current size in the sum. For
  // 2, 6 and 2 seconds the parts are 32000, 96000 and 32000 samples, together ten seconds.
  samples.resize(samples.size() + size_t(quietAfter * kToneRate), 0);
  return audio_edit::encodeWavMono(samples, kToneRate);
}

// The deck screen over one card whose back plays a recording; its compact player shown.
class CardPlayerToolsTest : public CardMediaScreenTest {
 protected:
  // Makes the deck, stores the recording on the card's back, opens the deck and starts playing.
  // The caller must have put the audio bytes into the media store beforehand, since only the
  // reference is written here.
  void openWith(const SketchRecording& rec) {
    deck = makeDeck("Sounds", {{"Cow", "moo"}});
    card = value(Repo::cardIds(deck))[0];
    CardExtras extras;
    extras.back.audio = {rec};
    await(Repo::cardSetMedia(deck, card, extras.encode()));
    makeShell();
    screen = openDeck(deck);
    ASSERT_TRUE(screen);
    playBack();
  }
  void playBack() {
    click(row(screen, 0)->media(true)->chips()[0]);
    workers([] { return CardAudio::player() != nullptr; });
    pump(100);
    // Taken only after the playback has started, because the row has no player before. The pointer
    // belongs to that row, so a test that reopens the deck has to call playBack again before it
    // uses it.
    player = row(screen, 0)->player();
    ASSERT_TRUE(player && player->shown());
  }
  void workers(const std::function<bool()>& done) {
    audio_test_kit::runWorkersUntil(done, [this] { pump(20); });
  }
  ui::Button* visibleButton(const QString& text) const {
    for (QWidget* w : window->widget()->findChildren<QWidget*>())
      if (auto* b = dynamic_cast<ui::Button*>(w); b && b->isVisible() && b->text() == text) return b;
    return nullptr;
  }
  // The recording as the screen holds it at the moment. With none there it returns an empty one,
  // so it can be polled while a change is under way.
  SketchRecording cardRecording() const { return screen->cards()[0].extras.back.audio.value(0); }

  FakeSoundCard sound;
  QString deck;
  QString card;
  FlashcardsScreen* screen = nullptr;
  CardMiniPlayer* player = nullptr;
};

// A recording whose middle three seconds were cut, keeping its ten-second original.
TEST_F(CardPlayerToolsTest, RevertToOriginalPutsTheOriginalBackAndItStaysAfterARestart) {
  SketchRecording rec;
  rec.id = "rec-1700000000000070";
  rec.title = "Moo";
  rec.mime = "audio/wav";
  const QByteArray original = toneWav(2, 6, 2);
  const QByteArray cut = toneWav(2, 3, 2);
  rec.media = rec.id + "-cut";
  rec.dur = 7000;
  rec.len = cut.size();
  // The segments are the ranges kept of the original, in milliseconds: 3000 from the start and
  // 4000 from the end make the 7000 given as the duration. The 3000 between them is the cut.
  rec.segs = audio_edit::Segments{{0, 3000}, {6000, 10000}};
  rec.orig = RecordingOriginal{"audio/wav", qint64(original.size()), 10000, std::nullopt};
  ASSERT_TRUE(settle(MediaStore::put(*rec.media, cut))->succeeded());
  // The cut and the original lie in the store under two different ids. Both must be there: one is
  // played, the other is what the revert brings back.
  ASSERT_TRUE(settle(MediaStore::put(rec.origMediaId(), original))->succeeded());
  openWith(rec);
  ASSERT_TRUE(player->revertButton()) << "an edited recording offers its original";
  EXPECT_EQ(player->revertButton()->toolTip(), "Revert to original");

  // Cancel in the question changes nothing.
  click(player->revertButton());
  pump(300);
  ASSERT_TRUE(visibleButton("Cancel"));
  click(visibleButton("Cancel"));
  pump(300);
  EXPECT_EQ(cardRecording(), rec);
  ASSERT_TRUE(CardAudio::player()) << "nothing changed, so the player stays";

  click(player->revertButton());
  pump(300);
  ui::Button* revert = visibleButton("Revert");
  ASSERT_TRUE(revert);
  click(revert);
  // The duration going from 7000 to 10000 is the sign that the revert has reached the screen's
  // card.
  workers([this] { return cardRecording().dur == 10000; });
  pump(400);
  const SketchRecording reverted = cardRecording();
  EXPECT_EQ(reverted.dur, 10000);
  EXPECT_FALSE(reverted.segs) << "the original has no cuts";
  ASSERT_TRUE(reverted.media);
  // The original comes back under an id other than the cut's, and the next check shows that its
  // bytes are unchanged.
  EXPECT_NE(*reverted.media, *rec.media);
  EXPECT_EQ(value(MediaStore::get(*reverted.media)), std::optional<QByteArray>(original));
  EXPECT_TRUE(reverted.orig) << "the original stays kept";
  EXPECT_FALSE(CardAudio::player()) << "the old audio's player stopped";

  leaveTop();
  restart();
  makeShell();
  screen = openDeck(deck);
  ASSERT_TRUE(screen);
  EXPECT_EQ(cardRecording(), reverted);
}

TEST_F(CardPlayerToolsTest, ARecordingWithoutAnOriginalOffersNoRevert) {
  SketchRecording rec;
  rec.id = "rec-1700000000000071";
  rec.title = "Moo";
  rec.mime = "audio/wav";
  const QByteArray bytes = toneWav(1, 2, 1);
  rec.dur = 4000;
  rec.len = bytes.size();
  // Neither a media id nor an original is set, so the bytes lie under the recording's own id.
  // Editing and transcribing are still offered; only the revert depends on an original.
  ASSERT_TRUE(settle(MediaStore::put(rec.id, bytes))->succeeded());
  openWith(rec);
  EXPECT_TRUE(player->editButton());
  EXPECT_FALSE(player->revertButton());
  EXPECT_TRUE(player->transcriptButton());
}

class CardTranscribeTest : public CardPlayerToolsTest {
 protected:
  // The proxy is in place before any test body opens a deck, so a request made while the deck
  // loads reaches it too.
  CardTranscribeTest() { proxy.install(); }
  ~CardTranscribeTest() override {
    // Both keep their state beyond a test. This runs before the proxy member is destroyed, so no
    // job is left that could still turn to it.
    transcript_store::resetForTests();
    transcription_jobs::resetForTests();
  }
  FakeAiProxy proxy;
};

TEST_F(CardTranscribeTest, TranscribeStoresTheTranscriptAndTheToolOpensItAlsoAfterARestart) {
  SketchRecording rec;
  rec.id = "rec-1700000000000072";
  rec.title = "Moo";
  rec.mime = "audio/wav";
  const QByteArray bytes = toneWav(2, 4, 2);
  rec.dur = 8000;
  rec.len = bytes.size();
  ASSERT_TRUE(settle(MediaStore::put(rec.id, bytes))->succeeded());
  openWith(rec);
  AudioToolButton* tool = player->transcriptButton();
  ASSERT_TRUE(tool);
  EXPECT_EQ(tool->toolTip(), "Transcribe");
  EXPECT_EQ(player->transcriptIcon()->state(), AudioJobState::idle);

  FakeResponse words =
      FakeAiProxy::json(200, QStringLiteral(R"({"words":[[2100,2600,0,"Moo"],[2700,3400,0," says."]]})"));
  // The answer waits 3000 ms on the clock. Without the delay the busy state could be over before
  // the test looks at it.
  words.delayMs = 3000;
  proxy.queue(words);
  // The click alone, without the fixture's settling that runs the clock on to the answer.
  window->click(centre(tool));
  // Handles events without moving the clock, so the job can start and show that it is busy while
  // its answer stays pending.
  for (int turn = 0; turn < 10; ++turn) QCoreApplication::processEvents();
  EXPECT_EQ(tool->toolTip(), "Transcribing…");
  EXPECT_EQ(player->transcriptIcon()->state(), AudioJobState::busy);
  // Moves the clock by 20 ms a turn, which carries it past the delayed answer, until the stored
  // transcript turns the icon to ready.
  workers([this] { return player->transcriptIcon()->state() == AudioJobState::ready; });
  EXPECT_EQ(tool->toolTip(), "Open transcript");
  ASSERT_EQ(proxy.requests().size(), 1);
  EXPECT_EQ(proxy.requests()[0].path, u"/api/ai/transcribe");
  const auto read = settle(MediaStore::get(rec.transcriptId()));
  ASSERT_TRUE(read->succeeded());
  const auto transcript = transcript_store::parseTranscriptBytes(*read->value);
  ASSERT_TRUE(transcript);
  ASSERT_EQ(transcript->segments.size(), 1u);
  // The second word brings its own leading space, so the two join to "Moo says." in one segment.
  EXPECT_EQ(transcript->segments[0].text, u"Moo says.");

  // The ready tool opens the stored transcript over the deck, following the card player; no new request.
  click(tool);
  workers([] { return transcript_window::openWindow() != nullptr; });
  ASSERT_TRUE(transcript_window::openWindow());
  EXPECT_EQ(transcript_window::openWindow()->controller(), CardAudio::player());
  EXPECT_EQ(proxy.requests().size(), 1);
  // Closing the card player takes its window along.
  click(player->closeButton());
  pump(400);
  EXPECT_FALSE(transcript_window::openWindow());

  // After a restart the transcript is found on disk: the tool offers it without asking again.
  leaveTop();
  restart();
  // These keep what they know in memory. Emptied, they leave the store on disk as the only source
  // for the ready state checked below.
  transcript_store::resetForTests();
  transcription_jobs::resetForTests();
  MediaStore::reset();
  makeShell();
  screen = openDeck(deck);
  ASSERT_TRUE(screen);
  playBack();
  workers([this] { return player->transcriptIcon()->state() == AudioJobState::ready; });
  EXPECT_EQ(player->transcriptButton()->toolTip(), "Open transcript");
  // The proxy has counted since the start of the test, so a total still at one shows that neither
  // opening the transcript nor the restart asked again.
  EXPECT_EQ(proxy.requests().size(), 1);
}

}  // namespace
