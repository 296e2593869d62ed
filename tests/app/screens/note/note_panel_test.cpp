// The note's attachments panel and viewer on the real repository and core,
// in a pane's navigator, driven through the window's input: a tile linked
// with the home's tile picker and opened from its chip; a photo from the
// camera (a stand-in here) as an inline image; a resize given up half way
// leaving the layout as it was; the attachment viewer opened on an image,
// paging to a recording, renaming, removing, and handing back the recording
// it played; a pinned PDF opened in the viewer, scrolled through its pages,
// zoomed with the mouse, a trackpad and two fingers.
#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QNativeGestureEvent>
#include <QSemaphore>
#include <QSet>
#include <QTest>
#include <QTextEdit>
#include <QThreadPool>
#include <QWheelEvent>
#include <QtEndian>
#include <memory>

#include "audio/audio_player_io.h"
#include "audio/audio_tools_io.h"
#include "audio/camera_io.h"
#include "audio/playback_center.h"
#include "audio/playback_gate.h"
#include "audio_test_kit.h"
#include "base/app_dirs.h"
#include "base/worker_handoff.h"
#include "editor/format_toolbar.h"
#include "kit/escape_stack.h"
#include "kit/glass.h"
#include "note_screen_fixture.h"
#include "pdf_maker.h"
#include "platform/media_store_io.h"
#include "platform/widgets/keyboard_inset_io.h"
#include "screens/home/tile_dialogs.h"
#include "screens/home/tile_tree_picker.h"
#include "screens/note/note_items.h"
#include "screens/note/note_screen.h"
#include "screens/panes/attachments/attachment_controls.h"
#include "screens/panes/attachments/attachment_pager.h"
#include "screens/panes/attachments/attachments_window.h"
#include "screens/panes/attachments/pdf_page_list.h"
#include "screens/panes/open_doc.h"
#include "screens/panes/players/playback_bar.h"
#include "screens/panes/players/sketch_audio_views.h"
#include "sketch_model/page_image_cache.h"
#include "ui/navigator.h"
#include "ui/route.h"
#include "ui/scroll_view.h"
#include "ui/test_kit/ui_test_kit.h"

namespace {

// The id of the note under test. The fixture's constructor gets it, and the helpers below write,
// open and read this one document without taking an id.
const QString kPanelId = QStringLiteral("1700000000000005");

// Fills a picture with one colour and encodes it in memory, so a test knows both the exact bytes
// it stored and the pixels they decode to. The size matters to the callers: 40 × 20 gives a height
// over width of 0.5, the "ar" of the stored images below.
QByteArray encoded(int w, int h, const char* format, QColor colour) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(colour);
  QByteArray bytes;
  // QBuffer writes straight into `bytes` and does not own it, so the array has to be declared
  // first and outlive the buffer.
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return bytes;
}

// Puts the note screen in a navigator, inside an escape boundary and a messenger, in one 600 × 620
// window. Tests store the note and its media first, then call openInPane(), and from there act
// through the window's mouse, keys, wheel and fingers. What the screen holds live is read from
// screen->lines(), what was saved from the repository.
class NotePanelTest : public NoteScreenFixture {
 protected:
  // The resets come before start() because these four keep their state in statics, which outlive a
  // test object: media, decoded pictures or a player of the previous test would otherwise still be
  // there.
  NotePanelTest() : NoteScreenFixture(kPanelId, 2) {
    MediaStore::reset();
    SketchImageCache::reset();
    PlaybackGate::reset();
    PlaybackCenter::reset();
    start();
    // The widgets are made with plain `new` and handed down the chain: the navigator to the
    // boundary, the boundary to the messenger, the messenger to the window. The destructor
    // therefore drops just the window.
    messenger = new AppScaffoldMessenger;
    navigator = new ui::Navigator;
    host = navigator;
    messenger->setChild(new EscapeBoundary(navigator, KeyboardInset::softKeyboard()));
    window = std::make_unique<ui::test_kit::TestWindow>(QSize(600, 620), messenger);
  }
  // The window goes first, so that the screens are destroyed while the playback centre and the
  // repository they work with are still up. The link picker and the camera are process-wide hooks
  // that some tests set, and they are cleared here so that the next test does not inherit them.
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
    // `screen` is assigned when the route builds its page, not by this call, so it is read after
    // the route has had its time to come in. Opening the note again would point it at the new
    // screen.
    navigator->push(std::make_unique<ui::PageRoute>([this] { return screen = new NoteScreen(kPanelId); }));
    run(400);
    run();
    return screen;
  }
  // Clicks at the widget's centre through the window, so the press takes the way a user's would
  // instead of calling the widget's handler. A failed ASSERT returns from this helper alone and
  // the test goes on, which is why callers check the pointers they need afterwards.
  void tap(const QWidget* w) {
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->isVisible());
    window->click(centreOf(w));
    run();
  }
  // Finds a control by its tooltip or accessible name among the visible descendants of `root`, not
  // `root` itself. Null means that no such control is on show; tests use that both to fail a tap
  // and to state that a button is absent.
  QWidget* named(QWidget* root, const QString& name) const {
    for (QWidget* w : root->findChildren<QWidget*>())
      if (w->isVisible() && (w->toolTip() == name || w->accessibleName() == name)) return w;
    return nullptr;
  }
  // The cast goes by the C++ type, so T needs no Qt meta-object of its own. The first visible
  // match wins, and a widget that exists but is hidden counts as not shown.
  template <typename T>
  T* shown() const {
    for (QWidget* w : window->widget()->findChildren<QWidget*>())
      if (auto* t = dynamic_cast<T*>(w); t && t->isVisible()) return t;
    return nullptr;
  }
  // Workers read the audio files through.
  void runUntil(const std::function<bool()>& done) {
    // Between two looks at the condition the app runs for 5 ms, so results that come back from
    // workers can be taken in on this thread. Several callers assert the condition again after the
    // wait, so that a wait without success fails at a clear place.
    audio_test_kit::runWorkersUntil(done, [this] { run(5); });
  }
  // Reads the images from the repository, not from the screen. The note's save comes with a delay,
  // so tests let 500 ms pass before comparing this with screen->lines().images.
  static QList<NoteImage> storedImages() {
    return NoteImage::parseList(qen::noteProp(kPanelId, QStringLiteral("images")));
  }
  // A press, a move in steps and a release of the mouse; `during` runs before the release.
  void drag(QPointF from, QPointF by, const std::function<void()>& during = {}) {
    auto mouse = window->mouse();
    mouse.down(from);
    run();
    // Eight moves with a run after each, so that the drag arrives as separate events: 160 px come
    // as eight steps of 20. The divisor is 8.0 because i / 8 in integers would be 0 until the last
    // step.
    for (int i = 1; i <= 8; ++i) {
      mouse.moveTo(from + by * (i / 8.0));
      run();
    }
    // At this point the pointer has covered the full distance and the button is still down, which
    // is the moment to look at a drag in progress or to give it up.
    if (during) during();
    mouse.up();
    run();
  }
  // Images on lines 1 (A) and 6 (B) and a recording pinned to line 4, with their bytes stored.
  void writeNoteWithImagesAndRecording() {
    // Counted from 0, the lines are Title, two blanks (1 and 2), Text, a blank (4), More, two
    // blanks (6 and 7), End. Each image takes two blank lines and the recording one, so no item
    // lies over text.
    writeNote(kPanelId, QStringLiteral("Title\n\n\nText\n\nMore\n\n\nEnd"));
    qen::noteSetProp(
        kPanelId, QStringLiteral("images"),
        QStringLiteral(R"([{"id":"img-a","line":1,"lines":2,"ar":0.5,"name":"A.png","mime":"image/png"},)"
                       R"({"id":"img-b","line":6,"lines":2,"ar":0.5,"name":"B.png","mime":"image/png"}])"),
        repo::nowMs());
    // The recording's id is also its key in the media store, and `dur` agrees with the 4000 ms of
    // sound written to its file below.
    SketchRecording r;
    r.id = QStringLiteral("rec-m");
    r.title = QStringLiteral("Meeting");
    r.dur = 4000;
    r.mime = QStringLiteral("audio/mp4");
    r.line = 4;
    qen::noteSetRecordings(kPanelId, SketchRecordings::encodeList({r}), repo::nowMs());
    ASSERT_TRUE(
        settle(MediaStore::put(QStringLiteral("img-a"), encoded(40, 20, "PNG", Qt::red)))->succeeded());
    ASSERT_TRUE(
        settle(MediaStore::put(QStringLiteral("img-b"), encoded(40, 20, "PNG", Qt::blue)))->succeeded());
    // The sound is written to the very path the store gives for the recording's id, so a player
    // that asks for this key finds a real file to decode.
    const auto file = settle(MediaStore::fileForKey(r.id));
    ASSERT_TRUE(file->value);
    audio_test_kit::writeSineFile(*file->value, 4000);
  }
  // Looked up anew at each call, because the viewer comes and goes during a test. Null is how the
  // tests tell that it is closed.
  AttachmentPager* pager() const { return shown<AttachmentPager>(); }

  // A note whose first line holds the chip of a three-page PDF (portrait,
  // landscape, portrait); a text file is the viewer's second entry.
  void writeNoteWithPdf() {
    writeNote(kPanelId, QStringLiteral("\nText"));
    TaskAtt pdf;
    pdf.id = QStringLiteral("att-pdf");
    pdf.name = QStringLiteral("Report.pdf");
    pdf.mime = QStringLiteral("application/pdf");
    TaskAtt txt;
    txt.id = QStringLiteral("att-txt");
    txt.name = QStringLiteral("Notes.txt");
    txt.mime = QStringLiteral("text/plain");
    TaskCellMedia atts;
    // The order of the entries is the order of the viewer's pages: the PDF is index 0, the text
    // file index 1. Only the PDF gets a line in "attLines", so the text file has no chip.
    atts.entries = {pdf, txt};
    qen::noteSetProp(kPanelId, QStringLiteral("atts"), TaskCellMedia::encode(atts), repo::nowMs());
    qen::noteSetProp(kPanelId, QStringLiteral("attLines"), QStringLiteral(R"({"att-pdf":0})"), repo::nowMs());
    // Kept in a member so that a test can compare what the viewer hands on with the exact bytes
    // stored. The sizes set the ratios checked later: 280 / 200 = 1.4 for the portrait pages, 200
    // / 280 for the landscape one.
    pdfBytes = pdf_maker::makePdf({QSizeF(200, 280), QSizeF(280, 200), QSizeF(200, 280)});
    ASSERT_TRUE(settle(MediaStore::put(pdf.id, pdfBytes))->succeeded());
    ASSERT_TRUE(settle(MediaStore::put(txt.id, QByteArray("plain words")))->succeeded());
  }
  // The viewer opened from the PDF's chip, once its first page is drawn.
  AttachmentPage* openPdfFromChip() {
    // Gives null as soon as a step fails (no chip, no viewer, a page of another type), so callers
    // must assert the result before use. Pages of the PDF are counted from 1, and the wait for
    // picture(1) means that the first render is in when this returns.
    NotePinChip* chip = screen->items().pinChip(QStringLiteral("att-pdf"));
    if (!chip) return nullptr;
    tap(chip);
    run(400);
    if (!pager()) return nullptr;
    auto* page = dynamic_cast<AttachmentPage*>(pager()->currentPage());
    if (!page) return nullptr;
    runUntil([page] { return !page->pdf().picture(1).isNull(); });
    return page;
  }
  // Window input takes window coordinates, while the tests think in positions on a page; each
  // pointer position on a page goes through here.
  QPointF inWindow(const QWidget* w, QPointF at) const { return w->mapTo(window->widget(), at); }
  // Sent to the native window as a finished event because it has to carry the Ctrl modifier. One
  // notch is 120 units of angle; a positive count zooms in, a negative one out. The pixel delta is
  // empty, so the angle alone counts.
  void ctrlWheel(QPointF at, int notches) {
    QWheelEvent event(at, window->handle()->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                      Qt::ControlModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(window->handle(), &event);
  }
  // A trackpad pinch: its begin, a zoom step per value, its end.
  void trackpadPinch(QPointF at, const QList<double>& steps) {
    // For a zoom step, `value` is the change relative to the current scale: 1.0 doubles it and
    // -0.5 halves it. Begin and end carry no value, but they frame the gesture, and the end is
    // what lets the zoom settle.
    const auto send = [&](Qt::NativeGestureType type, double value) {
      QNativeGestureEvent event(type, QPointingDevice::primaryPointingDevice(), 2, at, at,
                                window->handle()->mapToGlobal(at), value, QPointF());
      QCoreApplication::sendEvent(window->handle(), &event);
    };
    send(Qt::BeginNativeGesture, 0);
    for (double v : steps) send(Qt::ZoomNativeGesture, v);
    send(Qt::EndNativeGesture, 0);
  }

  ui::Navigator* navigator = nullptr;
  QByteArray pdfBytes;
  FakeSoundCard soundCard;
};

// Twelve files are more than the panel's height holds: the wheel brings every card into sight in turn,
// and the last one opens in the viewer.
TEST_F(NotePanelTest, APanelOfTwelveFilesScrollsToEveryCardAndOpensTheLast) {
  writeNote(kPanelId, QStringLiteral("Title\nLine"));
  TaskCellMedia atts;
  // Each file gets its own bytes in the store under its id, while the list of entries is written
  // once after the loop, before the note is opened.
  for (int i = 1; i <= 12; ++i) {
    TaskAtt file;
    file.id = QStringLiteral("att-%1").arg(i);
    file.name = QStringLiteral("File %1.txt").arg(i);
    file.mime = QStringLiteral("text/plain");
    atts.entries.append(file);
    ASSERT_TRUE(settle(MediaStore::put(file.id, QByteArray("words ") + QByteArray::number(i)))->succeeded());
  }
  qen::noteSetProp(kPanelId, QStringLiteral("atts"), TaskCellMedia::encode(atts), repo::nowMs());
  openInPane();
  tap(screen->bottomBar()->attachChip());
  AttachmentsWindow* panel = screen->panel().window();
  ASSERT_NE(panel, nullptr);
  ASSERT_EQ(panel->cards().size(), 12);
  ui::ScrollView* list = panel->list();
  ASSERT_GT(list->metrics().maxExtent, 0) << "twelve cards outgrow the panel";

  // Counts a card only when it lies wholly inside the list's frame; half a card at the edge does
  // not count. The card's corner is mapped into the list at each call, because scrolling moves it.
  const auto inSight = [&](const QWidget* card) {
    return list->rect().contains(QRect(card->mapTo(list, QPoint(0, 0)), card->size()));
  };
  QSet<QString> seen;
  // Adds the titles now in sight to the set. A card seen at several scroll positions still counts
  // once, so a size of 12 means that twelve different cards were seen.
  const auto look = [&] {
    for (const AttachmentCard* card : panel->cards())
      if (inSight(card)) seen.insert(card->item().title);
  };
  look();
  EXPECT_LT(seen.size(), 12) << "not all of them fit at once";
  const QPointF over = centreOf(list);
  // Looks after each notch, since a card in the middle of the list may be in sight just on the
  // way. The bound of 40 ends the loop if the wheel should move nothing.
  for (int i = 0; i < 40 && list->pixels() < list->metrics().maxExtent; ++i) {
    window->wheel(over, QPoint(0, -120));
    run();
    look();
  }
  EXPECT_EQ(seen.size(), 12) << "every card came into sight";
  AttachmentCard* last = nullptr;
  for (AttachmentCard* card : panel->cards())
    if (card->item().title == "File 12.txt") last = card;
  ASSERT_NE(last, nullptr);
  // tap() checks isVisible(), which stays true for a card scrolled out of its list. Without this
  // check the click could land outside the list.
  ASSERT_TRUE(inSight(last));
  tap(last);
  run(300);
  ASSERT_NE(pager(), nullptr) << "the last file opened";
  EXPECT_EQ(pager()->count(), 12);
  EXPECT_EQ(pager()->shownTitle(), "File 12.txt");
}

TEST_F(NotePanelTest, ATileLinkedFromThePanelOpensFromItsChip) {
  const QString linked = repo::newId();
  qen::createDoc(linked, QStringLiteral("note"), repo::nowMs());
  qen::setDocTitle(linked, QStringLiteral("Plans"), repo::nowMs());
  Repo::_touch(linked);
  writeNote(kPanelId, QStringLiteral("Title\nLine"));
  // The panel's link button and the opening of a linked document both go through registered
  // functions. The test supplies the home's picker and a factory for the kind "note"; the factory
  // leaves `screen` alone, so that still points at the first note.
  attachments_window::setDocLinkPicker(doc_tile::pickDocLink);
  open_doc::registerScreen(QStringLiteral("note"),
                           [](const DocScreenArgs& args) { return new NoteScreen(args); });
  openInPane();

  tap(screen->bottomBar()->attachChip());
  ASSERT_NE(screen->panel().window(), nullptr);
  tap(named(screen->panel().window(), QStringLiteral("Link a tile")));
  run(300);
  TileTreePicker* picker = shown<TileTreePicker>();
  ASSERT_NE(picker, nullptr) << "the home's tile picker";
  // An empty rectangle is the picker's answer for a document that has no row.
  EXPECT_TRUE(picker->rowRect(kPanelId).isEmpty()) << "the note itself cannot be linked";
  const QRect row = picker->rowRect(linked);
  ASSERT_FALSE(row.isEmpty());
  // The rows are not looked up as widgets: the picker gives a rectangle in its own coordinates,
  // which is mapped to the window for the click.
  window->click(picker->mapTo(window->widget(), QPointF(row.center())));
  run(300);
  run();

  const TaskCellMedia stored = TaskCellMedia::parse(qen::noteProp(kPanelId, QStringLiteral("atts")));
  ASSERT_EQ(stored.entries.size(), 1);
  // An entry is a variant of file and document link; get_if gives null when a file was stored
  // instead.
  const DocLink* link = std::get_if<DocLink>(&stored.entries[0]);
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->docId, linked);
  EXPECT_EQ(link->title, "Plans");

  // Pinned from its row, the link gets a chip on a line of its own.
  ASSERT_NE(screen->panel().window(), nullptr);
  tap(named(screen->panel().window(), QStringLiteral("Pin here")));
  run();
  NotePinChip* chip = screen->items().pinChip(linked);
  ASSERT_NE(chip, nullptr);
  EXPECT_EQ(chip->title(), "Plans");
  tap(screen->bottomBar()->attachChip());  // the panel closes
  // Counted just before the tap, so the check below proves that the chip pushed exactly one page.
  const size_t routes = navigator->routes().size();
  tap(chip);
  run(600);
  run();
  ASSERT_EQ(navigator->routes().size(), routes + 1);
  NoteScreen* opened = nullptr;
  // Searches the topmost route alone, because the page beneath holds a NoteScreen too.
  for (QWidget* w : navigator->routes().back()->page()->findChildren<QWidget*>())
    if (auto* note = dynamic_cast<NoteScreen*>(w)) opened = note;
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(opened->docId(), linked);
}

TEST_F(NotePanelTest, ThePanelsCameraAttachesAPhotoAsAnInlineImage) {
  writeNote(kPanelId, QStringLiteral("Title\nLine"));
  openInPane();
  tap(screen->bottomBar()->attachChip());
  ASSERT_NE(screen->panel().window(), nullptr);
  const QByteArray jpeg = encoded(64, 48, "JPEG", Qt::green);
  struct Case {
    const char* name;
    bool takes;
  };
  // First the camera dialog is cancelled, then a photo is taken.
  for (const Case c : {Case{"cancelled", false}, Case{"taken", true}}) {
    SCOPED_TRACE(c.name);
    int asked = 0;
    // The camera answers as a coroutine, and an empty optional stands for a cancelled dialog.
    // `asked` is captured by reference and lives for one round of the loop; the next round
    // replaces the camera and the destructor resets the last one.
    camera_io::setCamera([&asked, jpeg,
                          takes = c.takes]() -> QCoro::Task<std::optional<audio_tools_io::DeviceFile>> {
      ++asked;
      if (!takes) co_return std::nullopt;
      co_return audio_tools_io::DeviceFile{jpeg, QStringLiteral("image/jpeg"), QStringLiteral("Photo 1.jpg")};
    });
    tap(named(screen->panel().window(), QStringLiteral("Take a photo and attach it")));
    run();
    EXPECT_EQ(asked, 1);
    if (!c.takes) {
      EXPECT_TRUE(screen->lines().images.isEmpty());
      EXPECT_EQ(screen->controller().text(), "Title\nLine");
      continue;
    }
    ASSERT_EQ(screen->lines().images.size(), 1);
    const NoteImage image = screen->lines().images[0];
    EXPECT_EQ(image.name, "Photo 1.jpg");
    EXPECT_EQ(image.mime, "image/jpeg");
    // The ratio is height over width: 48 / 64 = 0.75.
    EXPECT_NEAR(image.ar, 0.75, 1e-9);
    EXPECT_GT(NoteLines::lineCount(screen->controller().text()), 2) << "blank lines reserved for it";
    const auto bytes = settle(MediaStore::get(image.id));
    ASSERT_TRUE(bytes->value && *bytes->value);
    // The camera's bytes are stored as they came, not encoded again.
    EXPECT_EQ(**bytes->value, jpeg);
    ASSERT_NE(screen->items().imageFrame(image.id), nullptr);
    run(500);
    ASSERT_EQ(storedImages().size(), 1) << "written with the note's save";
    EXPECT_EQ(storedImages()[0].id, image.id);
  }
}

TEST_F(NotePanelTest, AResizeGivenUpHalfWayLeavesTheLayoutAsItWas) {
  writeNoteWithImagesAndRecording();
  openInPane();
  // Text, images and undo depth are noted before the drag, because lines added under image A would
  // show in all three: the text grows, and image B and the recording further down move with it.
  const QString before = screen->controller().text();
  const QList<NoteImage> imagesBefore = screen->lines().images;
  const size_t undoBefore = screen->lines().attUndo.size();
  screen->items().selectImage(QStringLiteral("img-a"));
  run();
  NoteResizeHandle* handle = screen->items().resizeHandle();
  ASSERT_NE(handle, nullptr);
  ASSERT_TRUE(handle->isVisible());

  bool grewMeanwhile = false;
  drag(centreOf(handle), QPointF(0, 160), [&] {
    // Shows that the drag really changed the layout before Escape. Without it, the comparisons
    // below would also pass for a handle that did nothing.
    grewMeanwhile = screen->lines().images[0].lines > imagesBefore[0].lines;
    // Escape comes with the button still down; drag() releases it afterwards, so the test also
    // covers that the late release does not bring the resize back.
    window->key(Qt::Key_Escape);
    run();
  });
  EXPECT_TRUE(grewMeanwhile) << "the drag added lines below the image";
  EXPECT_EQ(screen->controller().text(), before);
  ASSERT_EQ(screen->lines().images.size(), imagesBefore.size());
  for (int i = 0; i < imagesBefore.size(); ++i) {
    EXPECT_EQ(screen->lines().images[i].line, imagesBefore[i].line);
    EXPECT_EQ(screen->lines().images[i].lines, imagesBefore[i].lines);
  }
  EXPECT_EQ(screen->lines().recordings[0].line, 4) << "the recording's chip stays on its line";
  EXPECT_EQ(screen->lines().attUndo.size(), undoBefore) << "nothing to undo";
  // Lets the time of a save go by, so that the stored note is checked as well: the layout given up
  // must not have been written in the meantime.
  run(500);
  EXPECT_EQ(qen::noteText(kPanelId), before);
  EXPECT_EQ(storedImages()[0].lines, imagesBefore[0].lines);
}

TEST_F(NotePanelTest, TheViewerPagesRenamesRemovesAndHandsBackThePlayingRecording) {
  writeNoteWithImagesAndRecording();
  openInPane();
  ASSERT_EQ(screen->lines().images.size(), 2);

  // Opened from image B, the last of the image, recording, image order.
  tap(screen->items().imageFrame(QStringLiteral("img-b")));
  run(300);
  ASSERT_NE(pager(), nullptr);
  EXPECT_EQ(pager()->count(), 3);
  EXPECT_EQ(pager()->index(), 2);
  EXPECT_EQ(pager()->shownTitle(), "B.png");
  EXPECT_EQ(pager()->counterText(), "3 / 3");
  EXPECT_FALSE(pager()->arrows().next()->isVisible()) << "nothing after the last";

  // Renamed from its title, the image keeps the new name in the note.
  tap(pager()->header()->titleView());
  run(300);
  QLineEdit* field = nullptr;
  // The prompt is recognised by its content: it opens filled with the current name. Selecting all
  // of it first makes the typed name replace the old one instead of adding to it.
  for (QLineEdit* e : window->widget()->findChildren<QLineEdit*>())
    if (e->isVisible() && e->text() == "B.png") field = e;
  ASSERT_NE(field, nullptr) << "the rename prompt";
  field->setFocus();
  field->selectAll();
  window->type(QStringLiteral("Sunset"));
  window->key(Qt::Key_Return);
  run(300);
  EXPECT_EQ(pager()->shownTitle(), "Sunset");
  EXPECT_EQ(screen->lines().images[1].name, "Sunset");
  run(500);
  EXPECT_EQ(storedImages()[1].name, "Sunset");

  // Back one page: the recording, whose player loads without playing.
  tap(pager()->arrows().previous());
  run(400);
  EXPECT_EQ(pager()->index(), 1);
  EXPECT_EQ(pager()->shownTitle(), "Meeting");
  EXPECT_FALSE(pager()->header()->downloadButton()->isVisible())
      << "a recording is not downloaded from the header";
  // The player is made after the page shows, once its file is ready, so it has to be waited for
  // before its bar can be used.
  runUntil([this] { return pager()->player().player() != nullptr; });
  ASSERT_NE(pager()->player().bar(), nullptr);
  // Player and output device are remembered to compare identities after the viewer closes. Equal
  // pointers mean that the sound was handed over and not stopped and started again.
  AudioPlayerController* const player = pager()->player().player();
  EXPECT_FALSE(player->playing.value());
  tap(pager()->player().bar()->playButton());
  run();
  ASSERT_TRUE(player->playing.value());
  FakeAudioOutput* device = soundCard.running();
  ASSERT_NE(device, nullptr);

  // Closed, the viewer hands the playing recording to the note's own bar.
  tap(pager()->header()->closeButton());
  run(400);
  EXPECT_EQ(pager(), nullptr);
  EXPECT_EQ(screen->playback().player(), player);
  ASSERT_TRUE(screen->playback().playing());
  EXPECT_EQ(screen->playback().playing()->id, "rec-m");
  EXPECT_TRUE(screen->playback().fromChip()) << "the recording is pinned";
  ASSERT_NE(screen->playback().bar(), nullptr);
  EXPECT_TRUE(player->playing.value());
  EXPECT_EQ(soundCard.running(), device) << "the same playback goes on";

  // From the panel's row, the viewer also removes: the image leaves the note and the next page shows.
  tap(screen->bottomBar()->attachChip());
  ASSERT_NE(screen->panel().window(), nullptr);
  AttachmentCard* rowA = nullptr;
  // A card's key is a letter for its kind and the item's id: "i:" for an image, "r:" for a
  // recording.
  for (AttachmentCard* card : screen->panel().window()->cards())
    if (card->item().key == "i:img-a") rowA = card;
  ASSERT_NE(rowA, nullptr);
  tap(rowA);
  run(300);
  ASSERT_NE(pager(), nullptr);
  EXPECT_EQ(pager()->index(), 0);
  EXPECT_EQ(pager()->shownTitle(), "A.png");
  tap(pager()->header()->removeButton());
  run(300);
  ASSERT_NE(pager(), nullptr);
  // With A gone from index 0, the recording moves up from 1 to 0, and the viewer stays open on
  // that index.
  EXPECT_EQ(pager()->count(), 2);
  EXPECT_EQ(pager()->shownTitle(), "Meeting") << "what was the second page";
  ASSERT_EQ(screen->lines().images.size(), 1);
  EXPECT_EQ(screen->lines().images[0].id, "img-b");
  tap(pager()->header()->closeButton());
  run(500);
  ASSERT_EQ(storedImages().size(), 1);
  EXPECT_EQ(storedImages()[0].id, "img-b");
}

TEST_F(NotePanelTest, APinnedPdfOpensInTheViewerAtItsFirstPageAndScrollsThroughItsPages) {
  writeNoteWithPdf();
  openInPane();
  AttachmentPage* page = openPdfFromChip();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(pager()->index(), 0);
  EXPECT_EQ(pager()->count(), 2);
  EXPECT_EQ(pager()->shownTitle(), "Report.pdf");
  ASSERT_EQ(page->shows(), AttachmentPage::Shows::pdf);
  EXPECT_EQ(page->pdf().pageCount(), 3);
  EXPECT_TRUE(pager()->header()->downloadButton()->lit()) << "the bytes were reported";
  EXPECT_EQ(named(pager(), QStringLiteral("Edit PDF in Sketchpad")), nullptr) << "the note hands no PDF on";

  // The first page at the top, 24 px narrower than the view, drawn from its render:
  // the black square of its top left quarter, white elsewhere.
  const QRectF first = page->pdf().pageRect(1);
  // The 24 px are a margin of 12 on each side, the same 12 as above the first page and between two
  // pages.
  EXPECT_EQ(first.top(), 12);
  EXPECT_EQ(first.width(), page->width() - 24);
  EXPECT_NEAR(first.height(), first.width() * 1.4, 0.5);
  EXPECT_EQ(page->pdf().picture(1).width(), int(first.width())) << "rendered at the page's width at ratio 1";
  const QImage shot = window->grab();
  // Takes a place on the page as fractions of its width and height and reads that pixel from the
  // window's picture. (0.25, 0.2) lies in the black top left quarter, (0.7, 0.5) to the right of
  // it.
  const auto at = [&](double fx, double fy) {
    return shot.pixelColor(
        inWindow(page, first.topLeft() + QPointF(first.width() * fx, first.height() * fy)).toPoint());
  };
  EXPECT_EQ(at(0.25, 0.2), QColor(Qt::black));
  EXPECT_EQ(at(0.7, 0.5), QColor(Qt::white));
  EXPECT_EQ(page->pdf().pageRect(2).top(), first.bottom() + 12);
  EXPECT_NEAR(page->pdf().pageRect(2).height(), first.width() * 200 / 280, 0.5) << "the landscape page";

  // The wheel scrolls the list; its end shows the last page's bottom 12 px above the view's.
  window->wheel(inWindow(page, QRectF(page->rect()).center()), QPoint(0, -120));
  run();
  // One notch of 120 units moves the list by 60 px, and the first page's top goes from 12 to -48.
  EXPECT_EQ(page->pdf().offset(), 60);
  EXPECT_EQ(page->pdf().pageRect(1).top(), 12 - 60);
  // Forty more notches ask for 2400 px. The list stops at its end, so the exact number does not
  // matter as long as it is enough.
  for (int i = 0; i < 40; ++i) window->wheel(inWindow(page, QRectF(page->rect()).center()), QPoint(0, -120));
  run();
  runUntil([page] { return !page->pdf().picture(3).isNull(); });
  EXPECT_NEAR(page->pdf().pageRect(3).bottom() + 12, page->height(), 0.01);
  EXPECT_FALSE(page->pdf().picture(3).isNull()) << "pages are rendered as they come into view";
  EXPECT_EQ(pager()->index(), 0) << "the wheel never turns the viewer's page";

  // A tap on a PDF page does nothing; a sideways drag goes on to the text file's card.
  window->click(inWindow(page, QRectF(page->rect()).center()));
  run();
  ASSERT_NE(pager(), nullptr);
  // Starts at 80 % of the width and goes left by half of it, so the whole drag stays on the page.
  drag(inWindow(page, QPointF(page->width() * 0.8, page->height() / 2)), QPointF(-page->width() * 0.5, 0));
  run(400);
  EXPECT_EQ(pager()->index(), 1);
  auto* card = dynamic_cast<AttachmentPage*>(pager()->currentPage());
  ASSERT_NE(card, nullptr);
  // A page first shows that it is loading; what it settles on is known once its bytes have been
  // read.
  runUntil([card] { return card->shows() != AttachmentPage::Shows::loading; });
  EXPECT_EQ(card->shows(), AttachmentPage::Shows::noPreview);
}

TEST_F(NotePanelTest, APdfPageZoomsByDoubleClickCtrlWheelAndTrackpadAndRendersSharperOnceSettled) {
  writeNoteWithPdf();
  openInPane();
  AttachmentPage* page = openPdfFromChip();
  ASSERT_NE(page, nullptr);
  // `v` is a place in the view and `c` the place in the document under it before the zoom. A zoom
  // about the pointer has to leave `c` under `v`. `v` is off the centre, so a zoom about the
  // centre would fail.
  const QPointF v(page->width() * 0.4, page->height() * 0.5);
  const QPointF c = page->pdf().pointAt(v);

  // A double click at 1x: 2.5x with the point under the pointer kept, the viewer told.
  QTest::mouseDClick(window->handle(), Qt::LeftButton, Qt::NoModifier, inWindow(page, v).toPoint());
  run();
  EXPECT_EQ(page->pdf().scale(), 2.5);
  EXPECT_NEAR(page->pdf().pointAt(v).x(), c.x(), 0.01);
  EXPECT_NEAR(page->pdf().pointAt(v).y(), c.y(), 0.01);
  EXPECT_TRUE(pager()->zoomed());
  EXPECT_FALSE(pager()->arrows().next()->isVisible()) << "no paging while zoomed";
  // The render scale is the zoom rounded up to a whole number, at most 3: 1 gives 1, 1.5625 gives
  // 2, 2.5 gives 3, and 5 still gives 3.
  EXPECT_EQ(page->pdf().renderScale(), 3);
  // At 2.5x the view shows 1 / 2.5 = 0.4 of its height in unzoomed pixels; the other 0.6 is the
  // room. At 1x the same sum gives 0, as checked further down.
  EXPECT_NEAR(page->pdf().zoomRoom(), page->height() * (1 - 1 / 2.5), 0.5);
  // pageRect() is already zoomed, so its width is divided by 2.5 to get the plain width and then
  // multiplied by the render scale of 3.
  const int sharp = int(page->pdf().pageRect(1).width() / 2.5 * 3);
  runUntil([&] { return page->pdf().picture(1).width() == sharp; });
  EXPECT_EQ(page->pdf().picture(1).width(), sharp) << "rendered again at 3x once the zoom settled";

  // Zoomed, a sideways mouse drag pans the pages instead of turning the viewer's page.
  const double shift = page->pdf().shift();
  drag(inWindow(page, v), QPointF(80, 0));
  EXPECT_EQ(pager()->index(), 0);
  EXPECT_EQ(page->pdf().shift(), shift + 80);
  // Zoomed, the list still scrolls to the last page's bottom.
  for (int i = 0; i < 100; ++i) window->wheel(inWindow(page, v), QPoint(0, -120));
  run();
  // The gap below the last page is zoomed with the pages: 12 × 2.5 = 30 px.
  EXPECT_NEAR(page->pdf().pageRect(3).bottom() + 12 * 2.5, page->height(), 0.6);

  // A second double click goes back to 1x and the plain renders.
  QTest::mouseDClick(window->handle(), Qt::LeftButton, Qt::NoModifier, inWindow(page, v).toPoint());
  run();
  EXPECT_EQ(page->pdf().scale(), 1);
  EXPECT_EQ(page->pdf().shift(), 0);
  EXPECT_FALSE(pager()->zoomed());
  EXPECT_EQ(page->pdf().renderScale(), 1);
  EXPECT_EQ(page->pdf().zoomRoom(), 0);

  // Ctrl+wheel zooms about the pointer and settles once the wheel is still.
  const QPointF top(page->width() * 0.5, 100);
  const QPointF under = page->pdf().pointAt(top);
  // Each notch multiplies the scale by 1.25, so two give 1.5625.
  ctrlWheel(inWindow(page, top), 2);
  // Shorter than the settle time: the picture already follows the wheel, but the sharper render
  // and the viewer's zoomed state have to wait.
  run(50);
  EXPECT_DOUBLE_EQ(page->pdf().scale(), 1.25 * 1.25);
  EXPECT_NEAR(page->pdf().pointAt(top).y(), under.y(), 0.01);
  EXPECT_EQ(page->pdf().renderScale(), 1) << "not while the wheel turns";
  EXPECT_FALSE(pager()->zoomed());
  run(attachment_pager::kWheelZoomSettleMs);
  EXPECT_TRUE(pager()->zoomed());
  EXPECT_EQ(page->pdf().renderScale(), 2);
  // Four notches back would give 1.5625 / 1.25⁴ = 0.64, which is held at 1.
  ctrlWheel(inWindow(page, top), -4);
  run(attachment_pager::kWheelZoomSettleMs + 20);
  EXPECT_EQ(page->pdf().scale(), 1) << "never below 1x";
  EXPECT_FALSE(pager()->zoomed());

  // A trackpad's pinch: the steps multiply, capped at 5x; it settles as the fingers lift.
  trackpadPinch(inWindow(page, top), {1.0, 1.0, 1.0});
  run();
  EXPECT_EQ(page->pdf().scale(), attachment_pager::kMaxPdfScale);
  EXPECT_EQ(page->pdf().renderScale(), 3);
  EXPECT_TRUE(pager()->zoomed());
  // The step is chosen so that 5 × (1 + step) comes to 1.005.
  trackpadPinch(inWindow(page, top), {1.005 / 5 - 1});
  run();
  EXPECT_EQ(page->pdf().scale(), 1) << "1.005x snaps back to 1x";
  EXPECT_FALSE(pager()->zoomed());

  // Paging away from a zoomed page and back shows it unzoomed.
  QTest::mouseDClick(window->handle(), Qt::LeftButton, Qt::NoModifier, inWindow(page, v).toPoint());
  run();
  ASSERT_TRUE(pager()->zoomed());
  pager()->goTo(1, false);
  run();
  EXPECT_FALSE(pager()->zoomed());
  pager()->goTo(0, false);
  run();
  // The page is fetched again instead of using the old pointer, as the pager may have built a new
  // one on the way back.
  auto* again = dynamic_cast<AttachmentPage*>(pager()->currentPage());
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->pdf().scale(), 1);
}

TEST_F(NotePanelTest, TwoFingersOnAPdfPinchBetweenOneAndFiveTimesAndStopThePaging) {
  writeNoteWithPdf();
  openInPane();
  AttachmentPage* page = openPdfFromChip();
  ASSERT_NE(page, nullptr);
  // Clear of the arrows' tap zones; finger a stays, finger b moves, 200 px apart at first.
  const QPointF left(40, std::round(page->height() * 0.25));
  // Each pinch starts at the scale the last one left.
  struct Case {
    double endApart;
    double scale;
    bool zoomed;
  };
  // The order counts, as the scales build on each other: 400 / 200 gives 1 × 2 = 2; 520 / 200
  // gives 2 × 2.6 = 5.2, held at 5; 20 / 200 gives 5 × 0.1 = 0.5, held at 1; 201 / 200 gives
  // 1.005.
  const Case cases[] = {
      {400, 2, true},   // twice the distance
      {520, 5, true},   // 5.2x would be past the largest scale
      {20, 1, false},   // 0.5x would be under 1x
      {201, 1, false},  // 1.005x snaps back to exactly 1x
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.endApart);
    auto a = window->finger(1);
    auto b = window->finger(2);
    a.down(inWindow(page, left));
    run();
    b.down(inWindow(page, left + QPointF(200, 0)));
    run();
    EXPECT_EQ(pager()->pointersDown(), 2);
    EXPECT_FALSE(pager()->arrows().next()->isVisible()) << "two fingers: no arrows";
    // The place in the document midway between the fingers, 100 px from each. At the end of the
    // pinch the middle has moved to half of endApart, and the same place should be under it.
    const QPointF focus = page->pdf().pointAt(left + QPointF(100, 0));
    // Noted at each pinch, because the second and third start on the sharper render that the one
    // before left.
    const int quality = page->pdf().renderScale();
    for (int i = 1; i <= 4; ++i) {
      b.moveTo(inWindow(page, left + QPointF(200 + (k.endApart - 200) * i / 4, 0)));
      run();
    }
    if (k.zoomed) {
      EXPECT_NEAR(page->pdf().pointAt(left + QPointF(k.endApart / 2, 0)).y(), focus.y(), 0.01)
          << "the point under the fingers stays";
    }
    EXPECT_EQ(page->pdf().renderScale(), quality) << "no new renders while the fingers move";
    // The final scale is read after both fingers are up, when the pinch has ended and settled.
    a.up();
    b.up();
    run();
    EXPECT_NEAR(page->pdf().scale(), k.scale, 1e-9);
    EXPECT_EQ(pager()->zoomed(), k.zoomed);
    EXPECT_EQ(pager()->pointersDown(), 0);
  }
  const QPointF mid(std::round(page->width() / 2), std::round(page->height() * 0.25));
  EXPECT_EQ(page->pdf().scale(), 1);

  // Two fingers moving sideways together never turn the viewer's page.
  auto a = window->finger(1);
  auto b = window->finger(2);
  a.down(inWindow(page, mid - QPointF(30, 0)));
  b.down(inWindow(page, mid + QPointF(30, 0)));
  run();
  // Both fingers go left by 40 px a step, 240 in all, and stay 60 px apart, so the gesture has no
  // zoom in it. The time after the release would let a page turn show.
  for (int i = 1; i <= 6; ++i) {
    a.moveTo(inWindow(page, mid - QPointF(30 + 40 * i, 0)));
    b.moveTo(inWindow(page, mid + QPointF(30 - 40 * i, 0)));
    run();
  }
  a.up();
  b.up();
  run(400);
  EXPECT_EQ(pager()->index(), 0);
  // One finger dragged upwards scrolls the list.
  a.down(inWindow(page, mid));
  // The finger travels 150 px; the check asks for more than 100, which leaves room for the stretch
  // before a touch counts as a drag.
  for (int i = 1; i <= 5; ++i) {
    a.moveTo(inWindow(page, mid - QPointF(0, 30 * i)));
    run();
  }
  a.up();
  run();
  EXPECT_GT(page->pdf().offset(), 100);
  EXPECT_EQ(pager()->index(), 0);
}

TEST_F(NotePanelTest, APictureInTheViewerPinchesWithTwoFingersAndATrackpad) {
  writeNoteWithImagesAndRecording();
  openInPane();
  tap(screen->items().imageFrame(QStringLiteral("img-a")));
  run(300);
  ASSERT_NE(pager(), nullptr);
  auto* page = dynamic_cast<AttachmentPage*>(pager()->currentPage());
  ASSERT_NE(page, nullptr);
  runUntil([page] { return page->shows() != AttachmentPage::Shows::loading; });
  ASSERT_EQ(page->shows(), AttachmentPage::Shows::image);
  // Fingers 100 px apart move to 300: three times the size.
  const QPointF left(100, std::round(page->height() * 0.25));
  auto a = window->finger(1);
  auto b = window->finger(2);
  a.down(inWindow(page, left));
  run();
  b.down(inWindow(page, left + QPointF(100, 0)));
  run();
  EXPECT_EQ(pager()->pointersDown(), 2);
  for (int i = 1; i <= 4; ++i) {
    b.moveTo(inWindow(page, left + QPointF(100 + 50 * i, 0)));
    run();
  }
  a.up();
  b.up();
  run();
  EXPECT_NEAR(page->scale(), 3, 1e-9);
  EXPECT_TRUE(pager()->zoomed());
  // A trackpad's pinch inwards goes back to the fitted picture, never smaller.
  trackpadPinch(inWindow(page, QRectF(page->rect()).center()), {-0.5, -0.5});
  run();
  EXPECT_EQ(page->scale(), 1);
  EXPECT_FALSE(pager()->zoomed());
}

TEST_F(NotePanelTest, APictureOverTheNotesLimitsIsNotDecodedInTheViewerAndSaysWhy) {
  writeNoteWithImagesAndRecording();
  // A header that claims 30,000 px across, over the 20,000 px a side a note takes.
  QByteArray huge = encoded(40, 20, "BMP", Qt::blue);
  // In a BMP file the width is a little-endian 32-bit number at byte 18, after the 14 bytes of the
  // file header and the 4 of the next header's size. The height after it stays 20, hence "30000 ×
  // 20" in the notice. The file itself stays tiny, so the refusal rests on the header alone.
  qToLittleEndian<qint32>(30000, huge.data() + 18);
  // Replaces the picture the helper stored under the same key, and does so before the note opens,
  // so that the first read already gets the new bytes.
  ASSERT_TRUE(settle(MediaStore::put(QStringLiteral("img-b"), huge))->succeeded());
  openInPane();
  tap(screen->items().imageFrame(QStringLiteral("img-b")));
  run(300);
  ASSERT_NE(pager(), nullptr);
  auto* page = dynamic_cast<AttachmentPage*>(pager()->currentPage());
  ASSERT_NE(page, nullptr);
  ASSERT_EQ(page->entry().id, QStringLiteral("img-b"));
  runUntil([page] { return page->shows() != AttachmentPage::Shows::loading; });
  EXPECT_EQ(page->shows(), AttachmentPage::Shows::noPreview);
  EXPECT_EQ(page->noticeText(), QStringLiteral("This picture is too large to show (30000 × 20 pixels)"));
  // The file can still be saved to the device, although it is not shown.
  EXPECT_NE(page->downloadButton(), nullptr);
}

TEST_F(NotePanelTest, TheViewerDecodesAPictureOnAWorkerAndTakesItBackThroughTheHandOff) {
  const QByteArray png = encoded(40, 20, "PNG", Qt::blue);
  // Every worker of the pool waits at the gate, so a decode queued there
  // cannot start before the gate opens; one on the UI thread would be done.
  QThreadPool* pool = QThreadPool::globalInstance();
  const int workers = pool->maxThreadCount();
  QSemaphore gate;
  // One blocking job per worker fills the pool, so later jobs have to queue. Each takes one
  // permit, and releasing `workers` permits frees them all.
  for (int i = 0; i < workers; ++i) pool->start([&gate] { gate.acquire(); });
  // Held before the decode starts, so that its result cannot slip through to this thread before
  // the test has looked.
  WorkerHandoff::hold();
  const auto decoded = watch(attachment_pager::decodePicture(png));
  // Twenty turns of the event loop give a decode on this thread ample chance to finish; still
  // unfinished, it must be waiting behind the blocked workers.
  for (int turn = 0; turn < 20; ++turn) QCoreApplication::processEvents();
  EXPECT_FALSE(decoded->done) << "decoded on the UI thread";
  gate.release(workers);
  // One waiting hand-off means that the worker has finished the picture and the result stands at
  // the held gate.
  runUntil([] { return WorkerHandoff::waiting() == 1; });
  ASSERT_EQ(WorkerHandoff::waiting(), 1);
  EXPECT_FALSE(decoded->done) << "taken before the hand-off let it pass";
  WorkerHandoff::release();
  runUntil([&] { return decoded->done; });
  ASSERT_TRUE(decoded->succeeded());
  EXPECT_EQ(decoded->value->image.size(), QSize(40, 20));
  EXPECT_EQ(decoded->value->image.pixelColor(3, 3), QColor(Qt::blue));
  EXPECT_FALSE(decoded->value->tooLarge);
}

// What a keystroke paints: its line and the caret, not the pictures, chips
// and text tools in view, which nothing changed.
TEST_F(NotePanelTest, AKeystrokeRepaintsItsLineButNotTheImagesChipsAndToolsAroundIt) {
  // Typed on line 1; an image on lines 4 and 5 and a recording's chip on line 6 below it.
  QString text = QStringLiteral("Title\nTyping here\nMore\nMore\n\n\n");
  for (int i = 0; i < 12; ++i) text += QStringLiteral("\nMore %1").arg(i);
  writeNote(kPanelId, text);
  qen::noteSetProp(
      kPanelId, QStringLiteral("images"),
      QStringLiteral(R"([{"id":"img-a","line":4,"lines":2,"ar":0.5,"name":"A.png","mime":"image/png"}])"),
      repo::nowMs());
  SketchRecording r;
  r.id = QStringLiteral("rec-m");
  r.title = QStringLiteral("Meeting");
  r.dur = 4000;
  r.mime = QStringLiteral("audio/mp4");
  r.line = 6;
  qen::noteSetRecordings(kPanelId, SketchRecordings::encodeList({r}), repo::nowMs());
  ASSERT_TRUE(settle(MediaStore::put(QStringLiteral("img-a"), encoded(40, 20, "PNG", Qt::red)))->succeeded());
  openInPane();
  // The toolbar may not exist yet, or may already be open; tapping in the second case would close
  // it.
  if (!screen->bottomBar()->toolbar() || !screen->bottomBar()->toolbar()->isVisible())
    tap(named(screen, QStringLiteral("Text tools")));
  ASSERT_TRUE(screen->bottomBar()->toolbar() && screen->bottomBar()->toolbar()->isVisible());
  ASSERT_NE(screen->items().imageFrame(QStringLiteral("img-a")), nullptr);
  // Image, chip and tools have to be in view, since a hidden widget is not painted in any case and
  // the test would then prove nothing.
  ASSERT_TRUE(screen->items().imageFrame(QStringLiteral("img-a"))->isVisible());
  ASSERT_NE(screen->items().pinChip(QStringLiteral("rec-m")), nullptr);
  ASSERT_TRUE(screen->items().pinChip(QStringLiteral("rec-m"))->isVisible());
  QTextEdit* field = screen->bodyEditor()->field();
  field->setFocus();
  QTextCursor cursor = field->textCursor();
  // "Typing here" has 11 characters, so the caret stands at the end of that line.
  cursor.setPosition(int(text.indexOf(u"Typing here") + 11));
  field->setTextCursor(cursor);
  // The tools' opening slide and everything it moved are painted by then.
  run(600);
  run();

  // Notes which widgets get a paint event. The filter returns false so that the events go on to
  // their widgets and the app paints as usual.
  struct Painted : QObject {
    QList<QWidget*> widgets;
    bool eventFilter(QObject* o, QEvent* e) override {
      if (e->type() == QEvent::Paint) widgets.append(static_cast<QWidget*>(o));
      return false;
    }
  } painted;
  // The filter is on the application, so it sees the events of all widgets. It is in place for one
  // keystroke only: earlier paints are over by then, and the checks after it add none.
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

// The note hands no PDF on; a caller that does gets the edit-PDF bar.
TEST_F(NotePanelTest, TheEditPdfBarShowsForAPdfWithItsBytesAndHandsThemOnOnceTheViewerClosed) {
  writeNoteWithPdf();
  openInPane();
  QList<TaskAtt> entries;
  // The viewer is opened directly here, so the test builds its list of files from the stored
  // entries; a document link would be left out.
  for (const MediaEntry& e : TaskCellMedia::parse(qen::noteProp(kPanelId, QStringLiteral("atts"))).entries)
    if (const TaskAtt* att = std::get_if<TaskAtt>(&e)) entries.append(*att);
  ASSERT_EQ(entries.size(), 2);
  const size_t routes = navigator->routes().size();
  std::optional<std::pair<TaskAtt, QByteArray>> handed;
  size_t routesAtHandOver = 0;
  attachment_pager::Options options;
  // Runs while the viewer hands over, and notes how many routes there are at that moment. That
  // number shows the order: equal to the count from before the viewer opened, the viewer was
  // already gone.
  options.onEditPdf = [&](TaskAtt entry, QByteArray bytes) {
    handed = {entry, bytes};
    routesAtHandOver = navigator->routes().size();
  };
  // Opens at index 1, the text file, to see first that the bar is absent there. `showing` finishes
  // when the viewer closes.
  auto showing = watch(attachment_pager::showAttachmentsPreview(screen, entries, 1, {}, std::move(options)));
  run(400);
  ASSERT_NE(pager(), nullptr);
  EXPECT_EQ(named(pager(), QStringLiteral("Edit PDF in Sketchpad")), nullptr) << "not for a text file";
  tap(pager()->arrows().previous());
  run(400);
  // The bar appears once the PDF's bytes are in, not with the page, so it is waited for.
  runUntil([this] { return named(pager(), QStringLiteral("Edit PDF in Sketchpad")) != nullptr; });
  QWidget* bar = named(pager(), QStringLiteral("Edit PDF in Sketchpad"));
  ASSERT_NE(bar, nullptr);
  EXPECT_GE(bar->height(), 44);
  // A bar of at least 44 px reaches 22 px below its centre, so 16 px down is still on it and away
  // from the middle.
  EXPECT_GE(window->grab().pixelColor(centreOf(bar).toPoint() + QPoint(0, 16)).lightness(), 230) << "white";
  tap(bar);
  run(400);
  ASSERT_TRUE(handed);
  EXPECT_EQ(handed->first.id, "att-pdf");
  EXPECT_EQ(handed->second, pdfBytes);
  EXPECT_EQ(routesAtHandOver, routes) << "the viewer closed first";
  EXPECT_TRUE(showing->done);
}

TEST_F(NotePanelTest, AnAudioFilePickedAsAFileBecomesARecordingAtTheCaretLine) {
  struct Case {
    const char* file;
    const char* title;
  };
  writeNote(kPanelId, QStringLiteral("Title\nfirst\nsecond"));
  openInPane();
  tap(screen->bottomBar()->attachChip());
  int added = 0;
  // The title is the picked name without its ending. ".m4a" leaves nothing before the dot, so the
  // recording is called "Audio".
  for (const Case c : {Case{"Standup.m4a", "Standup"}, Case{".m4a", "Audio"}}) {
    SCOPED_TRACE(c.file);
    const QString path = QDir(app_dirs::cacheDir()).filePath(QStringLiteral("pick-%1.m4a").arg(added));
    QDir().mkpath(app_dirs::cacheDir());
    audio_test_kit::writeSineFile(path, 3000);
    // The name handed over differs from the file's name on disk, "pick-0.m4a", so the check of the
    // title shows which of the two is used.
    NoteAttachments::pickFile = [path, name = QString::fromUtf8(c.file)](QWidget*) {
      return std::optional<PickedFile>(PickedFile::atPath(path, name));
    };
    // The caret at the end of "first": the recording takes that line, and "first" goes below it.
    const QString& text = screen->controller().text();
    // The place is searched anew in each round, as the first recording has pushed "first" down a
    // line; 5 is the length of the word.
    screen->controller().setSelection(ui::TextSelection::collapsed(int(text.indexOf(u"first")) + 5));
    tap(named(screen->panel().window(), QStringLiteral("Attach any file from this device")));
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
    EXPECT_FALSE(screen->attachments().importingAudio());
    ASSERT_NE(screen->items().pinChip(r.id), nullptr);
    ASSERT_TRUE(messenger->current());
    EXPECT_EQ(messenger->current()->content.text,
              "Audio added at the cursor line — drag its chip to move it");
  }
  const QList<SketchRecording> stored = SketchRecordings::parseList(qen::noteRecordings(kPanelId)).items;
  ASSERT_EQ(stored.size(), 2);
  EXPECT_EQ(qen::noteText(kPanelId), screen->controller().text())
      << "the reserved lines are written with them";
  // The picker is a static that the fixture's destructor does not clear, and it would otherwise
  // stay set for the next test.
  NoteAttachments::pickFile = {};
}

TEST_F(NotePanelTest, AnAudioFileWithoutAudioIsRefusedWithANoticeInsteadOfAttached) {
  writeNote(kPanelId, QStringLiteral("Title\nfirst"));
  openInPane();
  tap(screen->bottomBar()->attachChip());
  QDir().mkpath(app_dirs::cacheDir());
  for (const audio_test_kit::RefusedAudioFile& c : audio_test_kit::refusedAudioFiles()) {
    SCOPED_TRACE(c.why);
    const QString path = QDir(app_dirs::cacheDir()).filePath(QStringLiteral("Broken.m4a"));
    // Each round overwrites the same file with the next case's bytes, so the picked name stays the
    // same and just the content decides the notice.
    audio_test_kit::writeFile(path, c.bytes);
    NoteAttachments::pickFile = [path](QWidget*) {
      return std::optional<PickedFile>(PickedFile::atPath(path, QStringLiteral("Broken.m4a")));
    };
    // Two cases give the same notice: the wait is for this case's own.
    messenger->clear();
    tap(named(screen->panel().window(), QStringLiteral("Attach any file from this device")));
    runUntil([&] { return messenger->current() && messenger->current()->content.text == c.notice; });
    run();
    ASSERT_TRUE(messenger->current());
    EXPECT_EQ(messenger->current()->content.text, c.notice);
    EXPECT_TRUE(screen->lines().recordings.isEmpty());
    EXPECT_FALSE(screen->attachments().importingAudio());
    EXPECT_EQ(qen::noteText(kPanelId), "Title\nfirst") << "no line reserved";
    EXPECT_TRUE(SketchRecordings::parseList(qen::noteRecordings(kPanelId)).items.isEmpty());
  }
  NoteAttachments::pickFile = {};
}

TEST_F(NotePanelTest, LocatingAPinnedRecordingPointsItOutWhileThePanelStepsAside) {
  writeNoteWithImagesAndRecording();
  openInPane();
  tap(screen->bottomBar()->attachChip());
  ASSERT_NE(screen->panel().window(), nullptr);
  QWidget* locate = nullptr;
  for (AttachmentCard* card : screen->panel().window()->cards())
    if (card->item().key == "r:rec-m") locate = named(card, attachments_window::kLocateTooltip);
  ASSERT_NE(locate, nullptr);
  NotePinChip* chip = screen->items().pinChip("rec-m");
  ASSERT_NE(chip, nullptr);

  tap(locate);
  ASSERT_TRUE(screen->attachments().pulseMark());
  EXPECT_EQ(screen->attachments().pulseMark()->first, "rec-m");
  // The mark is the item's id and a number that grows with each locate, so a second pointing-out
  // of the same item can be told from the first.
  const int first = screen->attachments().pulseMark()->second;
  EXPECT_TRUE(screen->panel().hidden());
  EXPECT_TRUE(chip->pulse.playing());
  EXPECT_FALSE(screen->items().imageFrame("img-a")->pulse.playing()) << "only the pointed-out item";
  // A second locate before the end starts the pointing-out again (the faded panel takes no taps).
  run(1000);
  screen->attachments().locate("rec-m", 4);
  run();
  ASSERT_TRUE(screen->attachments().pulseMark());
  EXPECT_GT(screen->attachments().pulseMark()->second, first);
  // By now 2200 ms have passed since the first locate and 1200 since the second. A panel still
  // hidden shows that the second one started the time again.
  run(1200);
  EXPECT_TRUE(screen->panel().hidden()) << "1800 ms from the second locate";
  // Brings the second locate to 1900 ms, just past its 1800.
  run(700);
  EXPECT_FALSE(screen->attachments().pulseMark());
  EXPECT_FALSE(screen->panel().hidden());
  EXPECT_FALSE(chip->pulse.playing());
  ASSERT_NE(screen->panel().window(), nullptr);
  EXPECT_TRUE(screen->panel().window()->isVisible());
}

// While the body cannot say where its lines are (here: it has no width) the
// items are placed by estimate and checked again on the following frames, at
// most 120 times; once the body can tell, the items stand on their lines.
TEST_F(NotePanelTest, ItemsPlacedByEstimateAreCheckedAgainForAtMost120Frames) {
  writeNoteWithImagesAndRecording();
  openInPane();
  // The full geometry is kept so that the width can be given back after the estimate phase.
  const QRect full = screen->geometry();
  screen->setGeometry(QRect(full.topLeft(), QSize(0, full.height())));
  run();
  // Two hundred frames are well over the limit, so the count has to stop at it; the twenty after
  // that would show a counter that runs on.
  for (int frame = 0; frame < 200; ++frame) env.pump(16);
  EXPECT_EQ(screen->items().geomRetries(), NoteScreen::kMaxGeomRetries);
  for (int frame = 0; frame < 20; ++frame) env.pump(16);
  EXPECT_EQ(screen->items().geomRetries(), NoteScreen::kMaxGeomRetries) << "no checks after the last one";

  screen->setGeometry(full);
  run();
  for (int frame = 0; frame < 5; ++frame) env.pump(16);
  NoteImageFrame* frame = screen->items().imageFrame("img-b");
  ASSERT_NE(frame, nullptr);
  // topOfOffset() gives an empty optional while the body cannot tell, so it is asserted before the
  // value is taken.
  ASSERT_TRUE(
      screen->editorHandle()->topOfOffset(NoteLines::lineStartOffset(screen->controller().text(), 6)));
  const double top =
      *screen->editorHandle()->topOfOffset(NoteLines::lineStartOffset(screen->controller().text(), 6));
  // The frame's y moves with the scrolling and the line's top does not, so the scroll offset is
  // added before comparing. A frame stands 2 px below the top of its line.
  EXPECT_NEAR(frame->y() + screen->bodyEditor()->scrollOffset(), top + 2, 1.5) << "on its line again";
}

}  // namespace
