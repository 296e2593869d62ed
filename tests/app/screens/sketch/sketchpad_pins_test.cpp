// The sketchpad's pins, attachments and media on the real repository and core
// in an offscreen window: attachment changes undone as one step across pages,
// pointing a pin out, what a chip is called, the attachments window's cards,
// image files moved between the files and the pages, images placed on a page,
// and the banner over media that are not on this device.
#include <QtCore/QBuffer>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <memory>

#include "audio/audio_edit.h"
#include "audio/audio_tools_io.h"
#include "audio/playback_center.h"
#include "audio_test_kit.h"
#include "bridge/qen.h"
#include "kit/glass.h"
#include "pdf_maker.h"
#include "platform/media_store_io.h"
#include "recording/recording_center.h"
#include "refused_pdfs.h"
#include "repo_media_drive_test.h"
#include "repo_test.h"
#include "screens/panes/attachments/attachments_window.h"
#include "screens/sketch/canvas/page_chips.h"
#include "screens/sketch/canvas/sketch_page_view.h"
#include "screens/sketch/sketch_media_banner.h"
#include "screens/sketch/sketchpad_screen.h"
#include "ui/controls.h"
#include "ui/test_kit/ui_test_kit.h"
#include "ui/toast.h"
#include "ui/ui_idle.h"
#include "until.h"

namespace {

// Each test passes this id to the core through makePad first, before it stores pins, files or
// recordings and before it opens the screen.
const QString kPinsPad = QStringLiteral("1700000000000888");

// Encodes a single-colour PNG, because the tests depend only on its pixel size and on its bytes
// being decodable. Two calls with the same size are expected to give equal bytes: the Drive fetch
// test compares the stored file with a second encoding.
QByteArray pinsPng(QSize size) {
  QImage image(size, QImage::Format_ARGB32);
  image.fill(QColor(0x30, 0x80, 0xC0));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

class SketchpadPinsTest : public RepoTest {
 protected:
  // The repository is started before any widget exists. The host sits inside the messenger and the
  // messenger inside the window, so a toast raised while the screen works can be read back through
  // messenger.
  SketchpadPinsTest() {
    start();
    messenger = new AppScaffoldMessenger;
    host = new QWidget;
    messenger->setChild(host);
    window = std::make_unique<ui::test_kit::TestWindow>(QSize(420, 700), messenger);
  }
  // The screen goes first, while its window, host and repository still exist, and the shared state
  // is reset only after the window is gone. Deleting a null screen is harmless, which covers a
  // test that never called open() and the derived fixture that has already deleted it.
  ~SketchpadPinsTest() override {
    delete screen;
    window.reset();
    Repo::resetForTests();
    StrokeIntern::reset();
    UiIdle::resetForTests();
  }

  // Pages are numbered from zero in the calls below, so after makePad(6) the tests address pages 0
  // to 5, while the texts shown to the user count from 1.
  static void makePad(int pages) {
    qen::createDoc(kPinsPad, QStringLiteral("sketchpad"), repo::nowMs());
    for (int i = 0; i < pages; ++i) qen::sketchAddPage(kPinsPad, repo::nowMs());
  }
  // Writes a complete PageSettings holding just this one chip, so it replaces whatever the page
  // held before, images and texts included. It goes straight to the core and not through the
  // screen, so it adds no undo step.
  static void pinOn(int page, const QString& chipId) {
    PageSettings s;
    s.audio = {PageAudio{chipId, 0.2, 0.4}};
    qen::sketchSetPageSettings(kPinsPad, page, s.toJson(), repo::nowMs());
  }
  // An ASSERT that fails in here returns from the helper alone; the test is marked failed but runs
  // on. The same holds for saveRecordings and await.
  static void saveAtts(const QList<MediaEntry>& entries) {
    ASSERT_TRUE(settle(DocAtts::save(kPinsPad, entries))->succeeded());
  }
  static void saveRecordings(const QList<SketchRecording>& recordings) {
    ASSERT_TRUE(
        settle(Repo::sketchSetRecordings(kPinsPad, SketchRecordings::encodeList(recordings)))->succeeded());
  }
  // The outcome carries an optional inside an optional. A failed read and a page with no stored
  // settings both reach fromJson as an empty optional, so the two look alike to the caller.
  static PageSettings storedPage(int page) {
    return PageSettings::fromJson(
        settle(Repo::sketchPageSettings(kPinsPad, page))->value.value_or(std::nullopt));
  }
  // A failed load also reads as an empty list.
  static QList<MediaEntry> storedAtts() {
    return settle(DocAtts::load(kPinsPad))->value.value_or(QList<MediaEntry>());
  }
  // Call it after the pad has been filled: what is stored before is what the screen loads, and
  // what is written to the core afterwards stands for a change from another device. The closing
  // run() lets the loads finish before the test looks at the screen.
  SketchpadScreen* open() {
    screen = new SketchpadScreen(kPinsPad, std::nullopt, host);
    screen->setGeometry(QRect(QPoint(0, 0), window->widget()->size()));
    screen->show();
    run();
    return screen;
  }
  // Turns the event loop, moves the test clock by ms, then turns the loop again. The second round
  // is needed because timers that come due in the pump may start work that finishes only in later
  // turns.
  void run(qint64 ms = 20) {
    for (int i = 0; i < 5; ++i) settleTurn();
    env.pump(ms);
    for (int i = 0; i < 5; ++i) settleTurn();
  }
  // Settles the task, then runs the screen before checking the outcome, so that the lines after an
  // await see both the stored result and a screen that has taken it in.
  template <typename T>
  void await(QCoro::Task<T>&& task) {
    auto outcome = settle(std::move(task));
    run();
    ASSERT_TRUE(outcome->succeeded()) << failureText(outcome->error);
  }

  ui::test_kit::UiEnvironment env;
  AppScaffoldMessenger* messenger = nullptr;
  QWidget* host = nullptr;
  std::unique_ptr<ui::test_kit::TestWindow> window;
  // Null until open(). The host is its parent, but the fixture deletes it explicitly to control
  // when it goes.
  SketchpadScreen* screen = nullptr;
};

// The document behind the link need not exist. On a page the link is pinned under the chip id made
// of "link:" and docId, so linkTo("doc-b") matches a pin on "link:doc-b".
DocLink linkTo(const QString& id) {
  DocLink link;
  link.docId = id;
  link.kind = QStringLiteral("tasklist");
  link.title = QStringLiteral("Groceries");
  return link;
}

TEST_F(SketchpadPinsTest, RemovingALinkPinnedToTwoPagesIsOneStepThatUndoBringsBackWhole) {
  makePad(6);
  pinOn(1, "link:doc-b");
  pinOn(4, "link:doc-b");
  // Page 3 has no pin. Its settings are kept here to be compared after the undo, which must
  // restore pages 1 and 4 without touching the pages between them.
  const PageSettings untouched = storedPage(3);
  saveAtts({linkTo("doc-b")});
  open();
  ASSERT_TRUE(screen->isLoaded());
  ASSERT_EQ(screen->attachments().entries().size(), 1);
  EXPECT_EQ(screen->attachments().pagesWithChip("link:doc-b"), (QList<int>{1, 4}));

  // One call has to take the link out of the file list and its chip off both pages. If each write
  // recorded its own step, the count below would be 3 and a single undo would bring back only part
  // of it.
  await(screen->attachments().removeAtt(linkTo("doc-b")));
  EXPECT_TRUE(storedAtts().isEmpty());
  EXPECT_TRUE(storedPage(1).audio.isEmpty());
  EXPECT_TRUE(storedPage(4).audio.isEmpty());
  ASSERT_EQ(screen->undoCount(), 1) << "the unpinning and the removal are one step";

  await(screen->_undo());
  EXPECT_EQ(storedAtts().size(), 1);
  EXPECT_EQ(storedPage(1).audio.size(), 1);
  EXPECT_EQ(storedPage(4).audio.size(), 1);
  EXPECT_EQ(screen->attachments().pagesWithChip("link:doc-b"), (QList<int>{1, 4}));
  EXPECT_EQ(storedPage(3).toJson(), untouched.toJson()) << "pages that did not change are not rewritten";

  // Redo must repeat the whole step as well: the list and both pages are empty again.
  await(screen->_redo());
  EXPECT_TRUE(storedAtts().isEmpty());
  EXPECT_TRUE(storedPage(1).audio.isEmpty() && storedPage(4).audio.isEmpty());
}

TEST_F(SketchpadPinsTest, APickerCancelledInsideAnAttachmentEditRecordsNoStep) {
  makePad(1);
  open();
  const int revision = screen->editRevision().value();
  // An edit body that finishes without changing anything, as when a chooser is closed with no file
  // picked.
  std::function<QCoro::Task<>()> cancelled = []() -> QCoro::Task<> { co_return; };
  await(screen->attachments().undoable(cancelled));
  EXPECT_EQ(screen->undoCount(), 0);
  // The revision moves on even though no undo step was recorded, so a higher revision does not
  // imply that there is something to undo.
  EXPECT_GT(screen->editRevision().value(), revision);
}

TEST_F(SketchpadPinsTest, LocatingGoesToTheNextPageWithThePinOrBackToTheFirst) {
  makePad(6);
  pinOn(1, "link:doc-b");
  pinOn(4, "link:doc-b");
  saveAtts({linkTo("doc-b")});
  open();
  // The pins are on pages 1 and 4. From page 2 the next one is 4; from page 5 none follows, so the
  // search wraps to 1; from page 1 it stays on 1, because the active page counts when it carries
  // the pin itself.
  struct Row {
    int active, lands;
  };
  for (const Row row : {Row{2, 4}, Row{5, 1}, Row{1, 1}}) {
    SCOPED_TRACE(row.active);
    screen->attachments().locateOnPage(QStringLiteral("none"), row.active, 0);  // makes the page active
    screen->attachments().locateChip(QStringLiteral("link:doc-b"));
    EXPECT_EQ(screen->activePage(), row.lands);
    ASSERT_TRUE(screen->tools().locate.value());
    EXPECT_EQ(screen->tools().locate.value()->objectId, "link:doc-b");
  }
  // The object id is the same for a repeated request, so only a growing sequence tells a listener
  // that a new pulse was asked for.
  const int sequence = screen->tools().locate.value()->sequence;
  screen->attachments().locateChip(QStringLiteral("link:doc-b"));
  EXPECT_GT(screen->tools().locate.value()->sequence, sequence) << "a new request pulses again";
  // 1900 ms on the test clock is just past the 1.8 s pulse, counted from the request two lines
  // above and not from the earlier ones in the loop.
  run(1900);
  EXPECT_FALSE(screen->tools().locate.value()) << "the pulse ends 1.8 s after the last request";
}

TEST_F(SketchpadPinsTest, ChipsAreNamedByTheirRecordingFileOrLinkedDocument) {
  makePad(1);
  SketchRecording blank;
  blank.id = QStringLiteral("rec-blank");
  // A title of nothing but spaces counts as no title, so the chip falls back to "Recording". With
  // no duration set either, it shows no trailing time.
  blank.title = QStringLiteral("  ");
  SketchRecording talk;
  talk.id = QStringLiteral("rec-talk");
  talk.title = QStringLiteral("Talk");
  // 83,000 ms is 83 s, shown as 1:23.
  talk.dur = 83'000;
  saveRecordings({blank, talk});
  TaskAtt pdf;
  pdf.id = QStringLiteral("att-pdf");
  pdf.name = QStringLiteral("Notes.pdf");
  pdf.mime = QStringLiteral("application/pdf");
  saveAtts({pdf, linkTo("doc-gone")});
  open();
  // A row without a title stands for an id that chipInfo must not know. For such a row the loop
  // checks only that nothing came back and skips the other fields.
  struct Row {
    QString id;
    std::optional<QString> title, trailing;
    QChar icon;
  };
  const QList<Row> rows = {
      {"rec-blank", "Recording", std::nullopt, sketch_cover::micIcon()},
      {"rec-talk", "Talk", "1:23", sketch_cover::micIcon()},
      {"att-pdf", "Notes.pdf", std::nullopt, sketch_cover::fileIcon(true)},
      // A document the repository does not know keeps the link's stored title and kind.
      {"link:doc-gone", "Groceries", std::nullopt, sketch_cover::iconOfKind(u"tasklist")},
      {"rec-deleted", std::nullopt, std::nullopt, QChar()},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id.toStdString());
    const std::optional<sketch_cover::CoverChip> info = screen->attachments().chipInfo(row.id);
    ASSERT_EQ(info.has_value(), row.title.has_value());
    if (!info) continue;
    EXPECT_EQ(info->title, *row.title);
    EXPECT_EQ(info->trailing, row.trailing);
    EXPECT_EQ(info->icon, row.icon);
  }
}

TEST_F(SketchpadPinsTest, TheWindowListsPageImagesThenRecordingsNewestFirstThenFilesOnce) {
  makePad(2);
  // The bytes must be in the media store, and not just listed as a file, because placing the image
  // on the page needs its pixel size: 100 by 50 here.
  ASSERT_TRUE(settle(MediaStore::put(QStringLiteral("att-img"), pinsPng({100, 50})))->succeeded());
  SketchRecording older;
  older.id = QStringLiteral("rec-old");
  older.title = QStringLiteral("Older");
  SketchRecording newer;
  newer.id = QStringLiteral("rec-new");
  newer.title = QStringLiteral("Newer");
  // 82.6 s rounds to 83 s and reads 1:23; cutting off the fraction would give 1:22.
  newer.dur = 82'600;  // read to the nearest second, as the player reads it
  saveRecordings({older, newer});
  TaskAtt image;
  image.id = QStringLiteral("att-img");
  image.name = QStringLiteral("Image");
  image.mime = QStringLiteral("image/png");
  TaskAtt pdf;
  pdf.id = QStringLiteral("att-pdf");
  pdf.name = QStringLiteral("Notes.pdf");
  pdf.mime = QStringLiteral("application/pdf");
  saveAtts({image, pdf});
  open();
  screen->attachments().setOpen(true);
  run();
  ASSERT_TRUE(screen->attachments().window());
  // Reads the window's current items at each call, so it can be used again after an edit. The
  // prefix of a key tells the kind of card: "r:" for a recording, "a:" for a file and "i:" for an
  // image on a page.
  const auto keys = [this] {
    QStringList out;
    for (const AttachmentItem& item : screen->attachments().window()->config().items) out.append(item.key);
    return out;
  };
  // The recordings were stored as older, newer and are listed the other way round, while the files
  // keep their stored order.
  EXPECT_EQ(keys(), (QStringList{"r:rec-new", "r:rec-old", "a:att-img", "a:att-pdf"}));
  const QList<AttachmentItem> items = screen->attachments().window()->config().items;
  EXPECT_EQ(items[0].subtitle, "Voice recording · 1:23");
  EXPECT_EQ(items[1].subtitle, "Voice recording");

  // The image file goes onto the active page: it is listed once, as the page image, and named by nothing.
  await(screen->attachments().pinImageAtt(image));
  const PageSettings page = storedPage(0);
  ASSERT_EQ(page.images.size(), 1);
  EXPECT_EQ(page.images[0].id, "att-img");
  EXPECT_FALSE(page.images[0].name) << "a file named Image gives an unnamed page image";
  EXPECT_DOUBLE_EQ(page.images[0].w, 0.5);
  // The width is half the page and the height follows the image's aspect: 0.5 × 50 / 100 = 0.25.
  EXPECT_DOUBLE_EQ(page.images[0].h, 0.25);
  // Pinning moves the image rather than copying it: its file entry is gone and only the PDF is
  // left in the stored list.
  EXPECT_EQ(storedAtts().size(), 1);
  QStringList after = keys();
  EXPECT_EQ(after.count("i:att-img") + after.count("a:att-img"), 1);
  EXPECT_TRUE(after.contains("i:att-img"));
  EXPECT_EQ(screen->attachments().window()->config().items[after.indexOf("i:att-img")].subtitle,
            "Image · page 1");

  // Unpinned, it is a file again, at the top of the list.
  await(screen->attachments().unpinPageImage(0, page.images[0]));
  EXPECT_TRUE(storedPage(0).images.isEmpty());
  const QList<MediaEntry> atts = storedAtts();
  ASSERT_EQ(atts.size(), 2);
  const auto* back = std::get_if<TaskAtt>(&atts.front());
  ASSERT_TRUE(back);
  EXPECT_EQ(back->id, "att-img");
  EXPECT_EQ(back->name, "Image");
  EXPECT_EQ(back->mime, "image/*");
  // The pin and the unpin are one step each.
  EXPECT_EQ(screen->undoCount(), 2);
}

TEST_F(SketchpadPinsTest, AnAudioFilePickedInTheWindowBecomesARecordingAndAPdfAFileAtTheTop) {
  makePad(1);
  QTemporaryDir dir;
  const QString wav = dir.filePath("Interview.wav");
  // 16,000 samples at 16,000 per second make one second of sound, which is why the stored duration
  // below must be near 1000 ms.
  audio_edit::Samples second(16000, int16_t(3000));
  audio_test_kit::writeFile(wav, audio_edit::encodeWavMono(second, 16000));
  const QString pdf = dir.filePath("Handout.pdf");
  audio_test_kit::writeFile(pdf, QByteArray("%PDF-1.4\n%%EOF\n"));
  open();
  // Replaces the file chooser by one that answers with the given path at once. Adding a file may
  // use worker threads, so the helper keeps workers and screen running until the task is done. The
  // chooser is put back before the assertion, because a failed ASSERT would return and leave the
  // replacement in place for later tests.
  const auto pick = [this](const QString& path) {
    audio_tools_io::setFileChooser([path](const QString&) { return std::optional<QString>(path); });
    auto adding = watch(screen->attachments().addFile(false));
    audio_test_kit::runWorkersUntil([&adding] { return adding->done; }, [this] { run(16); });
    audio_tools_io::resetFileChooser();
    ASSERT_TRUE(adding->succeeded());
  };

  pick(wav);
  ASSERT_EQ(screen->recordings().list().size(), 1);
  // The title is the file's name without its extension. The file goes to the recordings and leaves
  // the attachment list empty.
  EXPECT_EQ(screen->recordings().list()[0].title, "Interview");
  EXPECT_EQ(screen->recordings().list()[0].mime, "audio/wav");
  EXPECT_NEAR(double(screen->recordings().list()[0].dur), 1000, 50);
  EXPECT_TRUE(storedAtts().isEmpty()) << "not a file attachment";
  EXPECT_EQ(screen->undoCount(), 1);

  pick(pdf);
  const QList<MediaEntry> atts = storedAtts();
  ASSERT_EQ(atts.size(), 1);
  const auto* file = std::get_if<TaskAtt>(&atts.front());
  ASSERT_TRUE(file);
  EXPECT_EQ(file->name, "Handout.pdf");
  EXPECT_EQ(screen->recordings().list().size(), 1);
  screen->attachments().setOpen(true);
  run();
  ASSERT_TRUE(screen->attachments().window());
  // The PDF was added last, yet the recording is listed above it, because recordings come before
  // files whatever the order of adding.
  EXPECT_EQ(screen->attachments().window()->config().items.value(0).key,
            "r:" + screen->recordings().list()[0].id);
  EXPECT_EQ(screen->attachments().window()->config().items.value(1).key, "a:" + file->id);

  // Removed from its card, after asking, as one step.
  screen->confirmDelete = [](QString, QString) -> QCoro::Task<bool> { co_return true; };
  auto removing = watch(screen->attachments().removeRecording(screen->recordings().list()[0]));
  run();
  ASSERT_TRUE(removing->succeeded());
  EXPECT_TRUE(screen->recordings().list().isEmpty());
  // Three steps so far: the recording added, the PDF added and the recording removed. The undo
  // below reverses just the last one.
  EXPECT_EQ(screen->undoCount(), 3);
  await(screen->_undo());
  EXPECT_EQ(screen->recordings().list().size(), 1);
}

TEST_F(SketchpadPinsTest, TheWindowsSwitchTurnsTheInkHighlightOffAndKeepsItSo) {
  makePad(1);
  open();
  screen->attachments().setOpen(true);
  run();
  ASSERT_TRUE(screen->attachments().window());
  // The switch is found by its accessible name, so renaming it in the window makes the assertion
  // below fail even when the switch still works.
  ui::Toggle* toggle = nullptr;
  for (auto* t : ui::test_kit::childrenOfType<ui::Toggle>(screen->attachments().window()))
    if (t->accessibleName() == "Highlight ink during playback") toggle = t;
  ASSERT_TRUE(toggle);
  EXPECT_TRUE(toggle->isChecked());
  // A position must be set before the click, since the test is about publishing that same position
  // again although playback has not moved.
  const SketchPlayback::Position playing{1000, QStringLiteral("rec-x")};
  SketchPlayback::current.set(playing);
  int heard = 0;
  // Subscribed after the first set, and held in a variable so that it is still listening when the
  // switch is clicked.
  Subscription sub = SketchPlayback::current.listen([&heard](const auto&) { ++heard; });
  // The click is sent to the window, so the centre of the switch is first mapped into the window's
  // coordinates.
  window->click(QPointF(toggle->mapTo(window->widget(), toggle->rect().center())));
  run();
  EXPECT_FALSE(screen->prefs().replayInk);
  EXPECT_FALSE(screen->tools().replayInk);
  EXPECT_FALSE(SketchPrefs::load(kPinsPad).replayInk) << "saved with the sketchpad's preferences";
  EXPECT_EQ(heard, 2) << "the playback position is published again";
  // However many notifications the listeners get, the position they end up with must be the one
  // from before the click.
  EXPECT_EQ(SketchPlayback::current.value(), std::optional(playing));
}

TEST_F(SketchpadPinsTest, ARecordingPinnedFromTwoPagesIsUnpinnedFromBothByTheListsButton) {
  makePad(5);
  SketchRecording r;
  r.id = QStringLiteral("rec-1");
  saveRecordings({r});
  open();
  // No page holds a chip called "none"; the call is used only to make page 1 active, because
  // attachRecording pins to the active page.
  screen->attachments().locateOnPage(QStringLiteral("none"), 1, 0);
  await(screen->attachments().attachRecording(QStringLiteral("rec-1")));
  screen->attachments().locateOnPage(QStringLiteral("none"), 3, 0);
  await(screen->attachments().attachRecording(QStringLiteral("rec-1")));
  EXPECT_EQ(screen->attachments().pagesWithChip("rec-1"), (QList<int>{1, 3}));
  const PageAudio chip = storedPage(3).audio.value(0);
  // The place a recording gets when it is pinned without pointing at a spot: near the top left
  // corner, as fractions of the page.
  EXPECT_DOUBLE_EQ(chip.x, 0.06);
  EXPECT_DOUBLE_EQ(chip.y, 0.03);
  await(screen->attachments().toggleRecordingPin(QStringLiteral("rec-1")));
  EXPECT_TRUE(screen->attachments().pagesWithChip("rec-1").isEmpty());
  EXPECT_TRUE(storedPage(1).audio.isEmpty() && storedPage(3).audio.isEmpty());
  // Two pins and one unpin. Taking the chip off both pages counts as a single step.
  EXPECT_EQ(screen->undoCount(), 3);
}

// A pin put on a page and taken off writes the page's pins into what it holds now: a text box another
// device added meanwhile, not shown yet, stays.
TEST_F(SketchpadPinsTest, PinningARecordingKeepsWhatAnotherDeviceStoredMeanwhile) {
  makePad(1);
  SketchRecording r;
  r.id = QStringLiteral("rec-1");
  saveRecordings({r});
  open();
  PageSettings theirs = storedPage(0);
  theirs.texts.append(PageTextBox{.id = QStringLiteral("txt-remote"),
                                  .x = 0.1,
                                  .y = 0.7,
                                  .w = 0.4,
                                  .h = 0.1,
                                  .md = QStringLiteral("tablet")});
  // Written to the core directly, with no run() before the pin below, so the screen still holds
  // the page without this box when it writes.
  qen::sketchSetPageSettings(kPinsPad, 0, theirs.toJson(), repo::nowMs());

  await(screen->attachments().attachRecording(QStringLiteral("rec-1")));
  ASSERT_EQ(storedPage(0).audio.size(), 1);
  EXPECT_EQ(storedPage(0).texts.size(), 1) << "the pin keeps the box";
  await(screen->attachments().toggleRecordingPin(QStringLiteral("rec-1")));
  EXPECT_TRUE(storedPage(0).audio.isEmpty());
  EXPECT_EQ(storedPage(0).texts.size(), 1) << "and so does the unpin";

  // Starts from the stored page, so the first box is kept and the second comes on top of it. An
  // undo that put back the whole page as it was before the unpin would lose "txt-later"; it may
  // restore only the pin, which is why two boxes are expected.
  theirs = storedPage(0);
  theirs.texts.append(PageTextBox{.id = QStringLiteral("txt-later"),
                                  .x = 0.1,
                                  .y = 0.9,
                                  .w = 0.4,
                                  .h = 0.1,
                                  .md = QStringLiteral("later")});
  qen::sketchSetPageSettings(kPinsPad, 0, theirs.toJson(), repo::nowMs());
  await(screen->_undo());
  EXPECT_EQ(storedPage(0).audio.size(), 1) << "the unpin undone";
  EXPECT_EQ(storedPage(0).texts.size(), 2) << "and the boxes kept";
}

TEST_F(SketchpadPinsTest, AnInsertedImageKeepsItsAspectAndUndoLeavesTheFileInTheStore) {
  makePad(1);
  open();
  // At 2000 by 1000 pixels the image gets half the page width and a height of 0.5 × 1000 / 2000 =
  // 0.25. Its x of 0.25 centres it, with a quarter of the page free on either side.
  await(screen->_insertImage(pinsPng({2000, 1000})));
  PageSettings page = storedPage(0);
  ASSERT_EQ(page.images.size(), 1);
  const PageImage image = page.images[0];
  EXPECT_TRUE(image.id.startsWith("img-"));
  EXPECT_DOUBLE_EQ(image.x, 0.25);
  EXPECT_DOUBLE_EQ(image.y, 0.15);
  EXPECT_DOUBLE_EQ(image.w, 0.5);
  EXPECT_DOUBLE_EQ(image.h, 0.25);
  EXPECT_FALSE(screen->mediaBusy());
  await(screen->_undo());
  EXPECT_TRUE(storedPage(0).images.isEmpty());
  // Undo takes away the page's reference and not the bytes. Deleting them would leave a later redo
  // with an image that has no file.
  EXPECT_TRUE(settle(MediaStore::contains(image.id))->value.value_or(false));

  // Bytes that are no image add nothing and leave the screen free.
  await(screen->_insertImage(QByteArray("not an image")));
  EXPECT_TRUE(storedPage(0).images.isEmpty());
  EXPECT_FALSE(screen->mediaBusy());
}

// Another device adds a text box the screen has not shown yet: inserting an image and unpinning it
// write into what the page holds now, and the box stays.
TEST_F(SketchpadPinsTest, AnImageInsertedAndUnpinnedKeepsWhatAnotherDeviceStoredMeanwhile) {
  makePad(1);
  open();
  PageSettings theirs = storedPage(0);
  theirs.texts.append(PageTextBox{.id = QStringLiteral("txt-remote"),
                                  .x = 0.1,
                                  .y = 0.7,
                                  .w = 0.4,
                                  .h = 0.1,
                                  .md = QStringLiteral("tablet")});
  // Stored behind the screen's back, with no run() before the insert, as in the recording test
  // above.
  qen::sketchSetPageSettings(kPinsPad, 0, theirs.toJson(), repo::nowMs());

  await(screen->_insertImage(pinsPng({200, 100})));
  PageSettings page = storedPage(0);
  ASSERT_EQ(page.images.size(), 1);
  ASSERT_EQ(page.texts.size(), 1) << "the insert keeps the box";
  EXPECT_EQ(page.texts[0].id, QStringLiteral("txt-remote"));

  await(screen->attachments().removePageImage(0, page.images[0]));
  page = storedPage(0);
  EXPECT_TRUE(page.images.isEmpty());
  ASSERT_EQ(page.texts.size(), 1) << "and so does the unpin";
  EXPECT_EQ(page.texts[0].id, QStringLiteral("txt-remote"));
}

TEST_F(SketchpadPinsTest, MissingMediaAreThoseThePagesReferToAndLinksAreNeverLookedUp) {
  makePad(2);
  ASSERT_TRUE(settle(MediaStore::put(QStringLiteral("img-here"), pinsPng({10, 10})))->succeeded());
  PageSettings first;
  // Both pages name the same PDF and the same image, to show that an id used twice is listed once.
  first.pdfId = QStringLiteral("pdf-away");
  first.pdfPage = 5;
  PageImage here;
  here.id = QStringLiteral("img-here");
  first.images = {here};
  // The link chip names a document and not a file, so it must not appear among the referenced
  // media; the recording chip beside it must.
  first.audio = {PageAudio{QStringLiteral("link:doc-b"), 0.1, 0.1},
                 PageAudio{QStringLiteral("rec-away"), 0.2, 0.2}};
  qen::sketchSetPageSettings(kPinsPad, 0, first.toJson(), repo::nowMs());
  PageSettings second;
  second.pdfId = QStringLiteral("pdf-away");
  second.images = {here};
  qen::sketchSetPageSettings(kPinsPad, 1, second.toJson(), repo::nowMs());
  open();
  // The order follows the first page: its PDF, then its images, then its chips. The second page
  // adds nothing new.
  EXPECT_EQ(screen->media().referenced(), (QStringList{"pdf-away", "img-here", "rec-away"}));
  EXPECT_EQ(screen->media().missing(), (QStringList{"pdf-away", "rec-away"}));
  // Without Drive nothing is fetched, and the banner offers only the reattach.
  EXPECT_FALSE(screen->media().fetching());
  EXPECT_FALSE(screen->media().unavailable());
  ASSERT_TRUE(screen->media().banner());
  EXPECT_TRUE(screen->media().banner()->isVisible());
  // The missing recording is not mentioned: with a PDF missing too, the text speaks of the PDF and
  // counts the pages that use it, here both.
  EXPECT_EQ(
      screen->media().banner()->look().text,
      "The PDF behind 2 pages isn't on this device yet — connect Google Drive on the device that has it, or "
      "reattach the file. Your ink is untouched.");
  EXPECT_FALSE(screen->media().banner()->retryButton()->isVisible());
  EXPECT_TRUE(screen->media().banner()->reattachButton()->isVisible());
}

TEST_F(SketchpadPinsTest, AReattachedPdfMustHoldThePagesTheSketchUses) {
  makePad(2);
  PageSettings fifth;
  fifth.pdfId = QStringLiteral("pdf-away");
  // A replacement needs at least five pages, since page 5 is the one drawn under the ink. The
  // tests below offer one of three and one of exactly five.
  fifth.pdfPage = 5;
  qen::sketchSetPageSettings(kPinsPad, 0, fifth.toJson(), repo::nowMs());
  PageSettings second;
  second.pdfId = QStringLiteral("pdf-other");
  qen::sketchSetPageSettings(kPinsPad, 1, second.toJson(), repo::nowMs());
  open();
  ASSERT_EQ(screen->media().missing(), (QStringList{"pdf-away", "pdf-other"}));
  QTemporaryDir dir;
  // Writes a PDF with the given number of pages and makes it the chooser's answer. The file closes
  // when the lambda returns, so its content is complete on disk before the reattach reads it.
  const auto offer = [&dir](int pages) {
    const QString path = dir.filePath(QString::number(pages) + ".pdf");
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(pdf_maker::makePdf(QList<QSizeF>(pages, QSizeF(595, 842))));
    audio_tools_io::setFileChooser([path](const QString&) { return std::optional<QString>(path); });
  };
  // Gives an empty string when no toast is up, so comparing it with the expected text fails
  // cleanly instead of reading through a null pointer.
  const auto toast = [this] {
    return messenger->current() ? messenger->current()->content.text.value_or(QString()) : QString();
  };

  offer(3);
  await(screen->media().reattachPdf());
  EXPECT_EQ(toast(), "That PDF has 3 pages, but this sketch uses page 5 of it — pick the original file.");
  EXPECT_EQ(screen->media().missing().size(), 2);
  // The fallback is true, so a failed lookup fails the test too instead of passing for a file that
  // is absent.
  EXPECT_FALSE(settle(MediaStore::contains(QStringLiteral("pdf-away")))->value.value_or(true));
  EXPECT_FALSE(screen->mediaBusy());
  // Takes the notice down so that the next text read is the one from the second attempt.
  messenger->removeCurrent();

  const int generation = screen->reloadGeneration();
  offer(5);
  await(screen->media().reattachPdf());
  EXPECT_EQ(toast(), "PDF reattached — 1 more still missing");
  // The picked file was stored under the first missing id, "pdf-away"; "pdf-other" is a different
  // document and stays missing.
  EXPECT_EQ(screen->media().missing(), QStringList{"pdf-other"});
  EXPECT_TRUE(settle(MediaStore::contains(QStringLiteral("pdf-away")))->value.value_or(false));
  EXPECT_GT(screen->reloadGeneration(), generation) << "the pages read their PDF again";
  EXPECT_TRUE(screen->media().banner()->isVisible()) << "one PDF is still missing";
  audio_tools_io::resetFileChooser();
}

// A file picked to stand for the missing PDF that the program refuses: the reattach says why, stores
// nothing and leaves the PDF missing.
TEST_F(SketchpadPinsTest, AReattachedPdfThatIsRefusedSaysWhyAndStoresNothing) {
  makePad(1);
  PageSettings first;
  first.pdfId = QStringLiteral("pdf-away");
  first.pdfPage = 1;
  qen::sketchSetPageSettings(kPinsPad, 0, first.toJson(), repo::nowMs());
  open();
  ASSERT_EQ(screen->media().missing(), QStringList{"pdf-away"});
  // A failure's notice stays until dismissed, its words in its own body.
  const auto shownText = [this]() -> QString {
    const ui::Toast* shown = messenger->current();
    if (!shown) return QStringLiteral("<none>");
    if (shown->content.text) return *shown->content.text;
    if (QWidget* view = messenger->currentView())
      for (QWidget* w : view->findChildren<QWidget*>())
        if (!w->accessibleName().isEmpty() && !dynamic_cast<ui::Button*>(w)) return w->accessibleName();
    return {};
  };
  QTemporaryDir dir;
  std::vector<refused_pdfs::Refused> cases = refused_pdfs::hostile();
  cases.push_back(
      {"a header and nothing else", QByteArray("%PDF-1.4 truncated"), pdf_intake::Problem::damaged});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = dir.filePath(QStringLiteral("picked.pdf"));
    QFile file(path);
    // Each case reuses the same file name, so the previous content has to be cut off; otherwise a
    // shorter case would keep the tail of a longer one.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(c.bytes);
    // The file is closed before the reattach opens it, because buffered bytes might not be on disk
    // yet.
    file.close();
    audio_tools_io::setFileChooser([path](const QString&) { return std::optional<QString>(path); });
    await(screen->media().reattachPdf());
    EXPECT_EQ(shownText(),
              "Could not read that PDF: " + QString::fromStdString(pdf_intake::reason(c.problem)));
    EXPECT_FALSE(settle(MediaStore::contains(QStringLiteral("pdf-away")))->value.value_or(true));
    EXPECT_EQ(screen->media().missing(), QStringList{"pdf-away"});
    EXPECT_FALSE(screen->mediaBusy());
    // A failure's notice does not go by itself, so without this the next case could read the words
    // of the last.
    messenger->removeCurrent();
  }
  audio_tools_io::resetFileChooser();
}

TEST_F(SketchpadPinsTest, APageThatPinsOnlyADocumentLinkShowsNoBanner) {
  makePad(1);
  pinOn(0, "link:doc-b");
  open();
  EXPECT_TRUE(screen->media().missing().isEmpty());
  // A banner that was never created and one that exists but is hidden are both accepted.
  EXPECT_TRUE(!screen->media().banner() || !screen->media().banner()->isVisible());
}

// ---- media against the loopback Drive ----

class SketchpadMediaDriveTest : public SketchpadPinsTest {
 protected:
  // The base fixture has started the repository by now. The host is pointed at the fake before
  // signing in, so that the requests go to the loopback server from the first one on.
  SketchpadMediaDriveTest() {
    savedHost = DriveStorage::apiHost();
    DriveStorage::apiHost() = fake.host();
    signInToLoopbackDrive();
  }
  // The fake is a member of this class and is destroyed before the base destructor runs, so the
  // screen cannot be left for the base to delete. Setting the pointer to null keeps the base from
  // deleting it a second time.
  ~SketchpadMediaDriveTest() override {
    // The screen goes while the fake still answers.
    delete screen;
    screen = nullptr;
    DriveStorage::apiHost() = savedHost;
  }
  // Lets the network run until done holds, the manual clock standing still.
  static bool until(const std::function<bool()>& done) {
    return ::until(done, kUntilLimitMs, writesAndEventsTurn);
  }
  bool onDrive(const QString& mediaId) const { return !mediaFilesOnDrive(fake, mediaId).isEmpty(); }
  // Replaces the settings of page 0 with a reference to the image alone. It stores no bytes, so
  // the image is missing on this device unless the test puts it in the store itself.
  static void imageOnPage(const QString& id) {
    PageSettings s;
    PageImage image;
    image.id = id;
    s.images = {image};
    qen::sketchSetPageSettings(kPinsPad, 0, s.toJson(), repo::nowMs());
  }

  FakeDrive fake;
  QString savedHost;
};

TEST_F(SketchpadMediaDriveTest, AnImageOnlyDriveHoldsIsFetchedWhenThePadOpensAndTheBannerGoes) {
  makePad(1);
  imageOnPage(QStringLiteral("img-away"));
  FakeDrive::File file;
  file.name = QStringLiteral("media-img-away.bin");
  file.parents = {kRoot};
  file.content = pinsPng({12, 12});
  // The entry carries the media id twice, in its file name and in this property.
  file.appProperties = {{"qenMedia", "img-away"}};
  fake.add(file);
  open();
  // Both conditions are needed: no fetch being under way does not by itself mean that the image
  // has arrived.
  ASSERT_TRUE(until([this] { return !screen->media().fetching() && screen->media().missing().isEmpty(); }))
      << screen->media().missing().join(',').toStdString();
  // The value is an optional inside an optional, flattened so that a failed read and an absent
  // file both compare unequal to the expected bytes.
  EXPECT_EQ(settle(MediaStore::get(QStringLiteral("img-away")))->value.value_or(std::nullopt),
            std::optional<QByteArray>(pinsPng({12, 12})));
  EXPECT_FALSE(screen->media().unavailable());
  run();
  EXPECT_TRUE(!screen->media().banner() || !screen->media().banner()->isVisible());
}

TEST_F(SketchpadMediaDriveTest, AnImageNowhereOnDriveLeavesTheBannerWithARetry) {
  makePad(1);
  imageOnPage(QStringLiteral("img-gone"));
  open();
  // unavailable() is what separates this from the case without Drive above: here the search was
  // made and ended without the file, so the banner offers a retry.
  ASSERT_TRUE(until([this] { return !screen->media().fetching() && screen->media().unavailable(); }));
  EXPECT_EQ(screen->media().missing(), QStringList{"img-gone"});
  run();
  ASSERT_TRUE(screen->media().banner());
  EXPECT_TRUE(screen->media().banner()->isVisible());
  EXPECT_TRUE(screen->media().banner()->retryButton()->isVisible());
}

TEST_F(SketchpadMediaDriveTest, AnImageThatNeverReachedDriveGoesUpWhenThePadOpens) {
  makePad(1);
  ASSERT_TRUE(settle(MediaStore::put(QStringLiteral("img-here"), pinsPng({8, 8})))->succeeded());
  imageOnPage(QStringLiteral("img-here"));
  // Makes sure the image is not on Drive beforehand, so that finding it there later can only come
  // from opening the pad.
  ASSERT_FALSE(onDrive(QStringLiteral("img-here")));
  open();
  EXPECT_TRUE(until([this] { return onDrive(QStringLiteral("img-here")); }));
  EXPECT_TRUE(screen->media().missing().isEmpty());
}

}  // namespace
