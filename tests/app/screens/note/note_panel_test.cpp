// The note's attachments panel and viewer on the real repository and core,
// in a pane's navigator, driven through the window's input: a tile linked
// with the home's tile picker and opened from its chip; a photo from the
// camera (a stand-in here) as an inline image; a resize given up half way
// leaving the layout as it was; the attachment viewer opened on an image,
// paging to a recording, renaming, removing, and handing back the recording
// it played.
#include <QBuffer>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTextEdit>
#include <memory>

#include "audio/audio_player_io.h"
#include "audio/camera_io.h"
#include "audio/playback_center.h"
#include "audio/playback_gate.h"
#include "audio_test_kit.h"
#include "base/app_dirs.h"
#include "editor/format_toolbar.h"
#include "kit/escape_stack.h"
#include "kit/glass.h"
#include "note_screen_fixture.h"
#include "platform/keyboard_inset_io.h"
#include "platform/media_store_io.h"
#include "screens/home/tile_dialogs.h"
#include "screens/home/tile_tree_picker.h"
#include "screens/note/note_items.h"
#include "screens/note/note_screen.h"
#include "screens/panes/attachment_controls.h"
#include "screens/panes/attachment_pager.h"
#include "screens/panes/attachments_window.h"
#include "screens/panes/open_doc.h"
#include "screens/sketch/playback_bar.h"
#include "screens/sketch/sketch_audio_views.h"
#include "screens/sketch/sketch_images.h"
#include "ui/navigator.h"
#include "ui/route.h"
#include "ui/test_kit/ui_test_kit.h"

namespace {

const QString kId = QStringLiteral("1700000000000005");

QByteArray encoded(int w, int h, const char* format, QColor colour) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return bytes;
}

class NotePanelTest : public NoteScreenFixture {
 protected:
  NotePanelTest() : NoteScreenFixture(kId, 2) {
    MediaStore::reset();
    SketchImageCache::reset();
    PlaybackGate::reset();
    PlaybackCenter::reset();
    start();
    messenger = new AppScaffoldMessenger;
    navigator = new ui::Navigator;
    host = navigator;
    messenger->setChild(new EscapeBoundary(navigator, KeyboardInset::softKeyboard()));
    window = std::make_unique<ui::test_kit::TestWindow>(QSize(600, 620), messenger);
  }
  ~NotePanelTest() override {
    window.reset();
    attachments_window::setDocLinkPicker({});
    camera_io::resetCamera();
    PlaybackCenter::reset();
    PlaybackGate::reset();
    Repo::resetForTests();
  }

  // The note as the first page of the pane's navigator, as the panes open it.
  NoteScreen* openInPane() {
    navigator->push(std::make_unique<ui::PageRoute>([this] { return screen = new NoteScreen(kId); }));
    run(400);
    run();
    return screen;
  }
  void tap(const QWidget* w) {
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->isVisible());
    window->click(centreOf(w));
    run();
  }
  QWidget* named(QWidget* root, const QString& name) const {
    for (QWidget* w : root->findChildren<QWidget*>())
      if (w->isVisible() && (w->toolTip() == name || w->accessibleName() == name)) return w;
    return nullptr;
  }
  template <typename T>
  T* shown() const {
    for (QWidget* w : window->widget()->findChildren<QWidget*>())
      if (auto* t = dynamic_cast<T*>(w); t && t->isVisible()) return t;
    return nullptr;
  }
  void runUntil(const std::function<bool()>& done) {
    const QDeadlineTimer deadline(20000);
    while (!done() && !deadline.hasExpired()) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      run(5);
    }
  }
  static QList<NoteImage> storedImages() {
    return NoteImage::parseList(qen::noteProp(kId, QStringLiteral("images")));
  }
  // A press, a move in steps and a release of the mouse; `during` runs before the release.
  void drag(QPointF from, QPointF by, const std::function<void()>& during = {}) {
    auto mouse = window->mouse();
    mouse.down(from);
    run();
    for (int i = 1; i <= 8; ++i) {
      mouse.moveTo(from + by * (i / 8.0));
      run();
    }
    if (during) during();
    mouse.up();
    run();
  }
  // Images on lines 1 (A) and 6 (B) and a recording pinned to line 4, with their bytes stored.
  void writeNoteWithImagesAndRecording() {
    writeNote(kId, QStringLiteral("Title\n\n\nText\n\nMore\n\n\nEnd"));
    qen::noteSetProp(
        kId, QStringLiteral("images"),
        QStringLiteral(R"([{"id":"img-a","line":1,"lines":2,"ar":0.5,"name":"A.png","mime":"image/png"},)"
                       R"({"id":"img-b","line":6,"lines":2,"ar":0.5,"name":"B.png","mime":"image/png"}])"),
        repo::nowMs());
    SketchRecording r;
    r.id = QStringLiteral("rec-m");
    r.title = QStringLiteral("Meeting");
    r.dur = 4000;
    r.mime = QStringLiteral("audio/mp4");
    r.line = 4;
    qen::noteSetRecordings(kId, SketchRecordings::encodeList({r}), repo::nowMs());
    ASSERT_TRUE(
        settle(MediaStore::put(QStringLiteral("img-a"), encoded(40, 20, "PNG", Qt::red)))->succeeded());
    ASSERT_TRUE(
        settle(MediaStore::put(QStringLiteral("img-b"), encoded(40, 20, "PNG", Qt::blue)))->succeeded());
    const auto file = settle(MediaStore::fileForKey(r.id));
    ASSERT_TRUE(file->value);
    audio_test_kit::writeSineFile(*file->value, 4000);
  }
  AttachmentPager* pager() const { return shown<AttachmentPager>(); }

  ui::Navigator* navigator = nullptr;
  FakeSoundCard soundCard;
};

TEST_F(NotePanelTest, ATileLinkedFromThePanelOpensFromItsChip) {
  const QString linked = repo::newId();
  qen::createDoc(linked, QStringLiteral("note"), repo::nowMs());
  qen::setDocTitle(linked, QStringLiteral("Plans"), repo::nowMs());
  Repo::_touch(linked);
  writeNote(kId, QStringLiteral("Title\nLine"));
  attachments_window::setDocLinkPicker(doc_tile::pickDocLink);
  open_doc::registerScreen(QStringLiteral("note"),
                           [](const DocScreenArgs& args) { return new NoteScreen(args); });
  openInPane();

  tap(screen->attachChip());
  ASSERT_NE(screen->attachmentsPanel(), nullptr);
  tap(named(screen->attachmentsPanel(), QStringLiteral("Link a tile")));
  run(300);
  TileTreePicker* picker = shown<TileTreePicker>();
  ASSERT_NE(picker, nullptr) << "the home's tile picker";
  EXPECT_TRUE(picker->rowRect(kId).isEmpty()) << "the note itself cannot be linked";
  const QRect row = picker->rowRect(linked);
  ASSERT_FALSE(row.isEmpty());
  window->click(picker->mapTo(window->widget(), QPointF(row.center())));
  run(300);
  run();

  const TaskCellMedia stored = TaskCellMedia::parse(qen::noteProp(kId, QStringLiteral("atts")));
  ASSERT_EQ(stored.entries.size(), 1);
  const DocLink* link = std::get_if<DocLink>(&stored.entries[0]);
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->docId, linked);
  EXPECT_EQ(link->title, "Plans");

  // Pinned from its row, the link gets a chip on a line of its own.
  ASSERT_NE(screen->attachmentsPanel(), nullptr);
  tap(named(screen->attachmentsPanel(), QStringLiteral("Pin here")));
  run();
  NotePinChip* chip = screen->pinChip(linked);
  ASSERT_NE(chip, nullptr);
  EXPECT_EQ(chip->title(), "Plans");
  tap(screen->attachChip());  // the panel closes
  const size_t routes = navigator->routes().size();
  tap(chip);
  run(600);
  run();
  ASSERT_EQ(navigator->routes().size(), routes + 1);
  NoteScreen* opened = nullptr;
  for (QWidget* w : navigator->routes().back()->page()->findChildren<QWidget*>())
    if (auto* note = dynamic_cast<NoteScreen*>(w)) opened = note;
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(opened->docId(), linked);
}

TEST_F(NotePanelTest, ThePanelsCameraAttachesAPhotoAsAnInlineImage) {
  writeNote(kId, QStringLiteral("Title\nLine"));
  openInPane();
  tap(screen->attachChip());
  ASSERT_NE(screen->attachmentsPanel(), nullptr);
  const QByteArray jpeg = encoded(64, 48, "JPEG", Qt::green);
  struct Case {
    const char* name;
    bool takes;
  };
  // First the camera dialog is cancelled, then a photo is taken.
  for (const Case c : {Case{"cancelled", false}, Case{"taken", true}}) {
    SCOPED_TRACE(c.name);
    int asked = 0;
    camera_io::setCamera([&asked, jpeg,
                          takes = c.takes]() -> QCoro::Task<std::optional<audio_tools_io::DeviceFile>> {
      ++asked;
      if (!takes) co_return std::nullopt;
      co_return audio_tools_io::DeviceFile{jpeg, QStringLiteral("image/jpeg"), QStringLiteral("Photo 1.jpg")};
    });
    tap(named(screen->attachmentsPanel(), QStringLiteral("Take a photo and attach it")));
    run();
    EXPECT_EQ(asked, 1);
    if (!c.takes) {
      EXPECT_TRUE(screen->images().isEmpty());
      EXPECT_EQ(screen->controller().text(), "Title\nLine");
      continue;
    }
    ASSERT_EQ(screen->images().size(), 1);
    const NoteImage image = screen->images()[0];
    EXPECT_EQ(image.name, "Photo 1.jpg");
    EXPECT_EQ(image.mime, "image/jpeg");
    EXPECT_NEAR(image.ar, 0.75, 1e-9);
    EXPECT_GT(NoteLines::lineCount(screen->controller().text()), 2) << "blank lines reserved for it";
    const auto bytes = settle(MediaStore::get(image.id));
    ASSERT_TRUE(bytes->value && *bytes->value);
    EXPECT_EQ(**bytes->value, jpeg);
    ASSERT_NE(screen->imageFrame(image.id), nullptr);
    run(500);
    ASSERT_EQ(storedImages().size(), 1) << "written with the note's save";
    EXPECT_EQ(storedImages()[0].id, image.id);
  }
}

TEST_F(NotePanelTest, AResizeGivenUpHalfWayLeavesTheLayoutAsItWas) {
  writeNoteWithImagesAndRecording();
  openInPane();
  const QString before = screen->controller().text();
  const QList<NoteImage> imagesBefore = screen->images();
  const size_t undoBefore = screen->lines().attUndo.size();
  screen->selectImage(QStringLiteral("img-a"));
  run();
  NoteResizeHandle* handle = screen->resizeHandle();
  ASSERT_NE(handle, nullptr);
  ASSERT_TRUE(handle->isVisible());

  bool grewMeanwhile = false;
  drag(centreOf(handle), QPointF(0, 160), [&] {
    grewMeanwhile = screen->images()[0].lines > imagesBefore[0].lines;
    window->key(Qt::Key_Escape);
    run();
  });
  EXPECT_TRUE(grewMeanwhile) << "the drag added lines below the image";
  EXPECT_EQ(screen->controller().text(), before);
  ASSERT_EQ(screen->images().size(), imagesBefore.size());
  for (int i = 0; i < imagesBefore.size(); ++i) {
    EXPECT_EQ(screen->images()[i].line, imagesBefore[i].line);
    EXPECT_EQ(screen->images()[i].lines, imagesBefore[i].lines);
  }
  EXPECT_EQ(screen->lines().recordings[0].line, 4) << "the recording's chip stays on its line";
  EXPECT_EQ(screen->lines().attUndo.size(), undoBefore) << "nothing to undo";
  run(500);
  EXPECT_EQ(qen::noteText(kId), before);
  EXPECT_EQ(storedImages()[0].lines, imagesBefore[0].lines);
}

TEST_F(NotePanelTest, TheViewerPagesRenamesRemovesAndHandsBackThePlayingRecording) {
  writeNoteWithImagesAndRecording();
  openInPane();
  ASSERT_EQ(screen->images().size(), 2);

  // Opened from image B, the last of the image, recording, image order.
  tap(screen->imageFrame(QStringLiteral("img-b")));
  run(300);
  ASSERT_NE(pager(), nullptr);
  EXPECT_EQ(pager()->count(), 3);
  EXPECT_EQ(pager()->index(), 2);
  EXPECT_EQ(pager()->shownTitle(), "B.png");
  EXPECT_EQ(pager()->counterText(), "3 / 3");
  EXPECT_FALSE(pager()->nextArrow()->isVisible()) << "nothing after the last";

  // Renamed from its title, the image keeps the new name in the note.
  tap(pager()->titleView());
  run(300);
  QLineEdit* field = nullptr;
  for (QLineEdit* e : window->widget()->findChildren<QLineEdit*>())
    if (e->isVisible() && e->text() == "B.png") field = e;
  ASSERT_NE(field, nullptr) << "the rename prompt";
  field->setFocus();
  field->selectAll();
  window->type(QStringLiteral("Sunset"));
  window->key(Qt::Key_Return);
  run(300);
  EXPECT_EQ(pager()->shownTitle(), "Sunset");
  EXPECT_EQ(screen->images()[1].name, "Sunset");
  run(500);
  EXPECT_EQ(storedImages()[1].name, "Sunset");

  // Back one page: the recording, whose player loads without playing.
  tap(pager()->previousArrow());
  run(400);
  EXPECT_EQ(pager()->index(), 1);
  EXPECT_EQ(pager()->shownTitle(), "Meeting");
  EXPECT_FALSE(pager()->downloadButton()->isVisible()) << "a recording is not downloaded from the header";
  runUntil([this] { return pager()->barPlayer() != nullptr; });
  ASSERT_NE(pager()->playerBar(), nullptr);
  AudioPlayerController* const player = pager()->barPlayer();
  EXPECT_FALSE(player->playing.value());
  tap(pager()->playerBar()->playButton());
  run();
  ASSERT_TRUE(player->playing.value());
  FakeAudioOutput* device = soundCard.running();
  ASSERT_NE(device, nullptr);

  // Closed, the viewer hands the playing recording to the note's own bar.
  tap(pager()->closeButton());
  run(400);
  EXPECT_EQ(pager(), nullptr);
  EXPECT_EQ(screen->player(), player);
  ASSERT_TRUE(screen->playing());
  EXPECT_EQ(screen->playing()->id, "rec-m");
  EXPECT_TRUE(screen->playingFromChip()) << "the recording is pinned";
  ASSERT_NE(screen->playerBar(), nullptr);
  EXPECT_TRUE(player->playing.value());
  EXPECT_EQ(soundCard.running(), device) << "the same playback goes on";

  // From the panel's row, the viewer also removes: the image leaves the note and the next page shows.
  tap(screen->attachChip());
  ASSERT_NE(screen->attachmentsPanel(), nullptr);
  AttachmentCard* rowA = nullptr;
  for (AttachmentCard* card : screen->attachmentsPanel()->cards())
    if (card->item().key == "i:img-a") rowA = card;
  ASSERT_NE(rowA, nullptr);
  tap(rowA);
  run(300);
  ASSERT_NE(pager(), nullptr);
  EXPECT_EQ(pager()->index(), 0);
  EXPECT_EQ(pager()->shownTitle(), "A.png");
  tap(pager()->removeButton());
  run(300);
  ASSERT_NE(pager(), nullptr);
  EXPECT_EQ(pager()->count(), 2);
  EXPECT_EQ(pager()->shownTitle(), "Meeting") << "what was the second page";
  ASSERT_EQ(screen->images().size(), 1);
  EXPECT_EQ(screen->images()[0].id, "img-b");
  tap(pager()->closeButton());
  run(500);
  ASSERT_EQ(storedImages().size(), 1);
  EXPECT_EQ(storedImages()[0].id, "img-b");
}

// What a keystroke paints: its line and the caret, not the pictures, chips
// and text tools in view, which nothing changed.
TEST_F(NotePanelTest, AKeystrokeRepaintsItsLineButNotTheImagesChipsAndToolsAroundIt) {
  // Typed on line 1; an image on lines 4 and 5 and a recording's chip on line 6 below it.
  QString text = QStringLiteral("Title\nTyping here\nMore\nMore\n\n\n");
  for (int i = 0; i < 12; ++i) text += QStringLiteral("\nMore %1").arg(i);
  writeNote(kId, text);
  qen::noteSetProp(
      kId, QStringLiteral("images"),
      QStringLiteral(R"([{"id":"img-a","line":4,"lines":2,"ar":0.5,"name":"A.png","mime":"image/png"}])"),
      repo::nowMs());
  SketchRecording r;
  r.id = QStringLiteral("rec-m");
  r.title = QStringLiteral("Meeting");
  r.dur = 4000;
  r.mime = QStringLiteral("audio/mp4");
  r.line = 6;
  qen::noteSetRecordings(kId, SketchRecordings::encodeList({r}), repo::nowMs());
  ASSERT_TRUE(settle(MediaStore::put(QStringLiteral("img-a"), encoded(40, 20, "PNG", Qt::red)))->succeeded());
  openInPane();
  if (!screen->formatToolbar() || !screen->formatToolbar()->isVisible())
    tap(named(screen, QStringLiteral("Text tools")));
  ASSERT_TRUE(screen->formatToolbar() && screen->formatToolbar()->isVisible());
  ASSERT_NE(screen->imageFrame(QStringLiteral("img-a")), nullptr);
  ASSERT_TRUE(screen->imageFrame(QStringLiteral("img-a"))->isVisible());
  ASSERT_NE(screen->pinChip(QStringLiteral("rec-m")), nullptr);
  ASSERT_TRUE(screen->pinChip(QStringLiteral("rec-m"))->isVisible());
  QTextEdit* field = screen->bodyEditor()->field();
  field->setFocus();
  QTextCursor cursor = field->textCursor();
  cursor.setPosition(int(text.indexOf(u"Typing here") + 11));
  field->setTextCursor(cursor);
  // The tools' opening slide and everything it moved are painted by then.
  run(600);
  run();

  struct Painted : QObject {
    QList<QWidget*> widgets;
    bool eventFilter(QObject* o, QEvent* e) override {
      if (e->type() == QEvent::Paint) widgets.append(static_cast<QWidget*>(o));
      return false;
    }
  } painted;
  qApp->installEventFilter(&painted);
  window->type(QStringLiteral("x"));
  run();
  qApp->removeEventFilter(&painted);
  ASSERT_TRUE(screen->controller().text().contains(u"Typing herex"));
  EXPECT_TRUE(painted.widgets.contains(field->viewport())) << "the typed line";
  for (QWidget* w : painted.widgets) {
    EXPECT_EQ(dynamic_cast<NoteImageFrame*>(w), nullptr) << "an image frame";
    EXPECT_EQ(dynamic_cast<NotePinChip*>(w), nullptr) << "a pin chip";
    EXPECT_EQ(dynamic_cast<FormatToolButton*>(w), nullptr) << "a text tool";
  }
}

TEST_F(NotePanelTest, AnAudioFilePickedAsAFileBecomesARecordingAtTheCaretLine) {
  struct Case {
    const char* file;
    const char* title;
  };
  writeNote(kId, QStringLiteral("Title\nfirst\nsecond"));
  openInPane();
  tap(screen->attachChip());
  int added = 0;
  for (const Case c : {Case{"Standup.m4a", "Standup"}, Case{".m4a", "Audio"}}) {
    SCOPED_TRACE(c.file);
    const QString path = QDir(app_dirs::cacheDir()).filePath(QStringLiteral("pick-%1.m4a").arg(added));
    QDir().mkpath(app_dirs::cacheDir());
    audio_test_kit::writeSineFile(path, 3000);
    NoteScreen::pickFile = [path, name = QString::fromUtf8(c.file)](QWidget*) {
      return std::optional<PickedFile>(PickedFile::atPath(path, name));
    };
    // The caret at the end of "first": the recording takes that line, and "first" goes below it.
    const QString& text = screen->controller().text();
    screen->controller().setSelection(ui::TextSelection::collapsed(int(text.indexOf(u"first")) + 5));
    tap(named(screen->attachmentsPanel(), QStringLiteral("Attach any file from this device")));
    runUntil([&] { return screen->lines().recordings.size() == added + 1; });
    run();
    ++added;
    ASSERT_EQ(screen->lines().recordings.size(), added);
    const SketchRecording r = screen->lines().recordings.back();
    EXPECT_EQ(r.title, c.title);
    EXPECT_TRUE(r.id.startsWith("rec-"));
    EXPECT_EQ(r.mime, "audio/mp4");
    EXPECT_NEAR(double(r.dur), 3000, 100) << "the length probed from the file";
    QFile in(path);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    EXPECT_EQ(r.len, in.size());
    ASSERT_TRUE(r.line);
    EXPECT_TRUE(NoteLines::lineText(screen->controller().text(), int(*r.line)).isEmpty());
    EXPECT_EQ(NoteLines::lineText(screen->controller().text(), int(*r.line) + 1), "first")
        << "on the caret's line, whose text moves down one line";
    const auto bytes = settle(MediaStore::get(r.id));
    ASSERT_TRUE(bytes->value && *bytes->value);
    EXPECT_EQ((*bytes->value)->size(), in.size());
    EXPECT_FALSE(screen->importingAudio());
    ASSERT_NE(screen->pinChip(r.id), nullptr);
    ASSERT_TRUE(messenger->current());
    EXPECT_EQ(messenger->current()->content.text,
              "Audio added at the cursor line — drag its chip to move it");
  }
  const QList<SketchRecording> stored = SketchRecordings::parseList(qen::noteRecordings(kId)).items;
  ASSERT_EQ(stored.size(), 2);
  EXPECT_EQ(qen::noteText(kId), screen->controller().text()) << "the reserved lines are written with them";
  NoteScreen::pickFile = {};
}

TEST_F(NotePanelTest, LocatingAPinnedRecordingPointsItOutWhileThePanelStepsAside) {
  writeNoteWithImagesAndRecording();
  openInPane();
  tap(screen->attachChip());
  ASSERT_NE(screen->attachmentsPanel(), nullptr);
  QWidget* locate = nullptr;
  for (AttachmentCard* card : screen->attachmentsPanel()->cards())
    if (card->item().key == "r:rec-m") locate = named(card, attachments_window::kLocateTooltip);
  ASSERT_NE(locate, nullptr);
  NotePinChip* chip = screen->pinChip("rec-m");
  ASSERT_NE(chip, nullptr);

  tap(locate);
  ASSERT_TRUE(screen->pulseMark());
  EXPECT_EQ(screen->pulseMark()->first, "rec-m");
  const int first = screen->pulseMark()->second;
  EXPECT_TRUE(screen->panelHidden());
  EXPECT_TRUE(chip->pulse.playing());
  EXPECT_FALSE(screen->imageFrame("img-a")->pulse.playing()) << "only the pointed-out item";
  // A second locate before the end starts the pointing-out again (the faded panel takes no taps).
  run(1000);
  screen->_locate("rec-m", 4);
  run();
  ASSERT_TRUE(screen->pulseMark());
  EXPECT_GT(screen->pulseMark()->second, first);
  run(1200);
  EXPECT_TRUE(screen->panelHidden()) << "1800 ms from the second locate";
  run(700);
  EXPECT_FALSE(screen->pulseMark());
  EXPECT_FALSE(screen->panelHidden());
  EXPECT_FALSE(chip->pulse.playing());
  ASSERT_NE(screen->attachmentsPanel(), nullptr);
  EXPECT_TRUE(screen->attachmentsPanel()->isVisible());
}

// While the body cannot say where its lines are (here: it has no width) the
// items are placed by estimate and checked again on the following frames, at
// most 120 times; once the body can tell, the items stand on their lines.
TEST_F(NotePanelTest, ItemsPlacedByEstimateAreCheckedAgainForAtMost120Frames) {
  writeNoteWithImagesAndRecording();
  openInPane();
  const QRect full = screen->geometry();
  screen->setGeometry(QRect(full.topLeft(), QSize(0, full.height())));
  run();
  for (int frame = 0; frame < 200; ++frame) env.pump(16);
  EXPECT_EQ(screen->geomRetries(), NoteScreen::kMaxGeomRetries);
  for (int frame = 0; frame < 20; ++frame) env.pump(16);
  EXPECT_EQ(screen->geomRetries(), NoteScreen::kMaxGeomRetries) << "no checks after the last one";

  screen->setGeometry(full);
  run();
  for (int frame = 0; frame < 5; ++frame) env.pump(16);
  NoteImageFrame* frame = screen->imageFrame("img-b");
  ASSERT_NE(frame, nullptr);
  ASSERT_TRUE(
      screen->editorHandle()->topOfOffset(NoteLines::lineStartOffset(screen->controller().text(), 6)));
  const double top =
      *screen->editorHandle()->topOfOffset(NoteLines::lineStartOffset(screen->controller().text(), 6));
  EXPECT_NEAR(frame->y() + screen->bodyEditor()->scrollOffset(), top + 2, 1.5) << "on its line again";
}

}  // namespace
