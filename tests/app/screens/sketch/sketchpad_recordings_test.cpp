// A sketchpad's recordings on the real repository and core, in an offscreen
// window: going to the ink written at the playback position across pages,
// a recording that captured nothing taking its chip along, the newer of two
// opens winning, and the bar's pin toggling the chip on the active page.
#include <memory>

#include "audio/audio_player_io.h"
#include "audio/playback_center.h"
#include "audio/playback_gate.h"
#include "audio_test_kit.h"
#include "bridge/qen.h"
#include "kit/glass.h"
#include "kit/glass_buttons.h"
#include "platform/media_store_io.h"
#include "recording/recording_center.h"
#include "repo_test.h"
#include "screens/panes/players/playback_bar.h"
#include "screens/panes/players/recording_controls.h"
#include "screens/panes/players/sketch_audio_views.h"
#include "screens/sketch/canvas/sketch_page_view.h"
#include "screens/sketch/chrome/sketch_bottom_bar.h"
#include "screens/sketch/sketchpad_screen.h"
#include "sketch_covers/sketch_thumb.h"
#include "ui/test_kit/ui_test_kit.h"
#include "ui/toast.h"
#include "ui/ui_idle.h"

namespace {

// The tests give this id to the document they create and to the screen they open. A recording
// counts as this sketchpad's own when its docId equals it, which the last fixture test uses by
// first giving the recording a different id.
const QString kRecPad = QStringLiteral("1700000000000778");

// A stroke of a recording, rt ms into it, whose top is at y.
QString stampedStroke(const QString& recId, qint64 rt, double y) {
  InkStroke s;
  // The middle point is the highest, the ends lie 0.02 and 0.01 lower. For y 0.3 the points stand
  // at 0.32, 0.30 and 0.31, so the stroke's top is exactly y, the same value the tests pass to
  // revealed().
  s.pts = {{0.1, y + 0.02}, {0.5, y}, {0.9, y + 0.01}};
  s.color = QColor(Qt::black);
  s.rec = recId;
  s.rt = rt;
  return s.toJson();
}

// Builds only the entry of the recordings list, not the sound. A test that plays the recording
// writes a file for the same id itself, with 4000 as its length to agree with dur.
SketchRecording take(const QString& id, const QString& title) {
  SketchRecording r;
  r.id = id;
  r.title = title;
  r.at = 1700000000000;
  r.dur = 4000;
  r.mime = QStringLiteral("audio/mp4");
  return r;
}

// The playback, recording and media services are reached through static calls, so their state
// outlasts a single test. The fixture therefore resets them on the way in and most of them again
// on the way out, and puts a synthetic microphone in place of the real one before a screen exists.
class SketchpadRecordingsTest : public RepoTest {
 protected:
  SketchpadRecordingsTest() {
    MediaStore::reset();
    PlaybackGate::reset();
    PlaybackCenter::reset();
    PlayerCollapse::reset();
    RecordingCenter::resetForTests();
    // The caller of the factory owns the input through the unique_ptr, and the vector keeps only a
    // raw pointer to it. Through registry the input can reach that vector, a link the destructor
    // has to cut before the vector goes.
    audio_input::setFactory([this] {
      auto made = std::make_unique<SyntheticInput>(PcmFormat{44100, 1});
      made->signal = audio_test_kit::silence();
      made->registry = &inputs;
      inputs.push_back(made.get());
      return made;
    });
    start();
    messenger = new AppScaffoldMessenger;
    host = new QWidget;
    messenger->setChild(host);
    window = std::make_unique<ui::test_kit::TestWindow>(QSize(420, 700), messenger);
  }
  ~SketchpadRecordingsTest() override {
    // The screen is a child of host, and host goes with the window. Deleting the screen first
    // keeps this from being a second delete of a widget the window already took down; with no
    // screen open it is a delete of null, which does nothing.
    delete screen;
    window.reset();
    RecordingCenter::resetForTests();
    PlaybackCenter::reset();
    audio_input::resetFactory();
    // The vector is a member and is destroyed after this body has run. An input that lives longer
    // would otherwise still point at it, and an entry may be null by now, hence the check.
    for (SyntheticInput* input : inputs)
      if (input) input->registry = nullptr;
    Repo::resetForTests();
    SketchThumbStore::resetForTests();
    StrokeIntern::reset();
    UiIdle::resetForTests();
  }

  static void makePad(int pages) {
    qen::createDoc(kRecPad, QStringLiteral("sketchpad"), repo::nowMs());
    for (int i = 0; i < pages; ++i) qen::sketchAddPage(kRecPad, repo::nowMs());
  }
  void open() {
    screen = new SketchpadScreen(kRecPad, std::nullopt, host);
    // The screen is placed by hand over the whole window, 420 by 700 pixels. The offsets that
    // revealed() computes depend on this size, because it sets the page width and the height of
    // the view.
    screen->setGeometry(QRect(QPoint(0, 0), window->widget()->size()));
    screen->show();
    run();
  }
  // Turns of the event loop run on both sides of the wait: the first five carry out what the test
  // has just queued, the last five what came due during ms. An assertion made after a bare pump
  // could miss work that was queued by a timer.
  void run(qint64 ms = 20) {
    for (int i = 0; i < 5; ++i) settleTurn();
    env.pump(ms);
    for (int i = 0; i < 5; ++i) settleTurn();
  }
  QString toastText() const {
    return messenger->current() ? messenger->current()->content.text.value_or(QString()) : QString();
  }
  // Where the view rests after going to a point of a page.
  double revealed(int page, double y) const {
    const sketch_layout::Layout l = screen->pageView()->pageLayout();
    // A height on a page is a fraction of the page's width, so y is multiplied by the width and
    // not by the page's height. The point comes to rest a third of the way down the view. With a
    // page 420 wide and a view 700 high, y 0.3 on page 0 gives 126 - 233.3, which is clamped to 0.
    return std::clamp(l.rowOffset(page) + y * l.pageWidthAt() - screen->pageView()->height() / 3.0, 0.0,
                      l.vMaxExtent());
  }
  void trackAt(const QString& recId, qint64 ms) {
    // The playback position is set directly, so these tests need neither an audio file nor a
    // player. The loop gives the task at most 40 rounds, so that one which never ends fails the
    // assertion and does not hang, and the last wait lets the view finish moving before its offset
    // is read.
    SketchPlayback::current.set(SketchPlayback::Position{ms, recId});
    auto track = watch(screen->recordings().trackInk());
    for (int i = 0; i < 40 && !track->done; ++i) run(16);
    ASSERT_TRUE(track->done);
    run(500);
  }

  ui::test_kit::UiEnvironment env;
  AppScaffoldMessenger* messenger = nullptr;
  QWidget* host = nullptr;
  std::unique_ptr<ui::test_kit::TestWindow> window;
  SketchpadScreen* screen = nullptr;
  std::vector<SyntheticInput*> inputs;
  FakeSoundCard soundCard;
};

TEST_F(SketchpadRecordingsTest, TheHighlightedInkIsTheLastWrittenAtOrBeforeThePosition) {
  makePad(5);
  qen::sketchAddStroke(kRecPad, 1, stampedStroke("rec-a", 5000, 0.3), repo::nowMs());
  qen::sketchAddStroke(kRecPad, 3, stampedStroke("rec-a", 12000, 0.6), repo::nowMs());
  // Another recording whose id holds this one's: read, and passed over.
  qen::sketchAddStroke(kRecPad, 4, stampedStroke("rec-ab", 9000, 0.5), repo::nowMs());
  open();
  ASSERT_TRUE(screen->isLoaded());
  struct Row {
    const char* why;
    qint64 at;
    int page;
    double y;
  };
  // Strokes of rec-a lie at 5000 on page 1 and at 12000 on page 3. Position 10000 leaves only the
  // first behind it, 15000 leaves both and takes the later, and 2000 leaves none, so the earliest
  // serves instead. At 10000 the rec-ab stroke of 9000 would be nearer, and page 4 would show that
  // ids were matched by a part of their text.
  const Row rows[] = {
      {"between the two, the earlier", 10000, 1, 0.3},
      {"after both, the later", 15000, 3, 0.6},
      {"before all of them, the earliest", 2000, 1, 0.3},
  };
  for (const Row& row : rows) {
    // Back to the top before each row, so that a view which did not move at all cannot pass on the
    // offset the row before left behind.
    screen->pageView()->jumpTo(0);
    trackAt("rec-a", row.at);
    EXPECT_NEAR(screen->pageView()->vScroll(), revealed(row.page, row.y), 1) << row.why;
  }
}

TEST_F(SketchpadRecordingsTest, OfTwoStrokesAtOneTimeTheEarlierPageWinsAndNoInkSaysSo) {
  makePad(5);
  // The stroke on page 4 is added before the one on page 2, with the same time. Page 2 can then
  // win only by its place in the sketchpad and not because it was written first.
  qen::sketchAddStroke(kRecPad, 4, stampedStroke("rec-t", 3000, 0.4), repo::nowMs());
  qen::sketchAddStroke(kRecPad, 2, stampedStroke("rec-t", 3000, 0.2), repo::nowMs());
  open();
  trackAt("rec-t", 6000);
  EXPECT_NEAR(screen->pageView()->vScroll(), revealed(2, 0.2), 1);
  const double before = screen->pageView()->vScroll();
  trackAt("rec-silent", 1000);
  EXPECT_EQ(toastText(), "No ink was written during this recording");
  EXPECT_EQ(screen->pageView()->vScroll(), before) << "the view stays";
}

TEST_F(SketchpadRecordingsTest, ARecordingThatCapturedNothingTakesItsChipAlong) {
  makePad(1);
  open();
  auto started = watch(screen->recordings().toggleRecord());
  run();
  ASSERT_TRUE(started->done);
  ASSERT_TRUE(screen->recordings().recording());
  // The id is copied out while the recording is live. It is needed for the stamp on new strokes
  // and for the chip pinned below, both of which are compared with it.
  const QString recId = RecordingCenter::state.value()->recId;
  EXPECT_EQ(screen->tools().recordingId, recId) << "strokes are stamped from now on";
  RecordingCenter::notice.set(QStringLiteral("Recording paused"));
  run();
  EXPECT_EQ(toastText(), "Recording paused") << "the centre's notices about this sketchpad's recording";
  auto pinned = watch(screen->attachments().attachRecording(recId));
  run();
  ASSERT_EQ(screen->pages()[0].audio.size(), 1);
  EXPECT_EQ(screen->pages()[0].audio[0].id, recId);
  run(2000);  // the microphone never delivers a sample
  // Takes away the toasts shown so far, so that the text read after the stop can only come from
  // the stop.
  messenger->clear();
  // Stopped from the live recording card's controls.
  auto stopped = watch(screen->recordings().controls()->onStop());
  for (int i = 0; i < 50 && !stopped->done; ++i) run();
  ASSERT_TRUE(stopped->done);
  EXPECT_EQ(toastText(), "Recording was empty");
  EXPECT_TRUE(screen->recordings().list().isEmpty());
  EXPECT_TRUE(screen->pages()[0].audio.isEmpty());
  EXPECT_FALSE(screen->tools().recordingId);
  // Read from the core and not from the screen's pages, because the chip was stored there when it
  // was pinned. Clearing only the copy in memory would bring the chip back at the next opening.
  const PageSettings stored = PageSettings::fromJson(qen::sketchPageSettings(kRecPad, 0));
  EXPECT_TRUE(stored.audio.isEmpty()) << "the chip is gone from the document too";
}

TEST_F(SketchpadRecordingsTest, OfTwoOpensTheNewerWinsAndItsBarPinsToTheActivePage) {
  makePad(2);
  const QList<SketchRecording> list{take("rec-a", "First"), take("rec-b", "Second")};
  // The list and the sound files are in place before the screen opens, so it reads both recordings
  // as stored ones and both opens find a file to play.
  qen::sketchSetRecordings(kRecPad, SketchRecordings::encodeList(list), repo::nowMs());
  for (const SketchRecording& r : list) {
    const auto file = settle(MediaStore::fileForKey(r.id));
    ASSERT_TRUE(file->value);
    audio_test_kit::writeSineFile(*file->value, 4000);
  }
  open();
  // The second open starts before the first has had a turn of the event loop, so both are under
  // way together. The wait below is for both to end, since an older open that finishes late is the
  // case that could put its own recording back into the bar.
  auto first = watch(screen->playback().open(list[0]));
  auto second = watch(screen->playback().open(list[1]));
  audio_test_kit::runWorkersUntil([&] { return first->done && second->done; }, [this] { run(5); });
  ASSERT_TRUE(screen->playback().playing());
  EXPECT_EQ(screen->playback().playing()->id, "rec-b");
  ASSERT_NE(screen->playback().bar(), nullptr);
  EXPECT_EQ(screen->playback().bar()->recording().id, "rec-b");
  EXPECT_EQ(screen->playback().bar()->controller(), screen->playback().player());

  // The same button serves all three clicks below: pin, unpin, pin again. Its tooltip is read
  // through the bar each time, as that is what tells which of the two the next click will do.
  AudioToolButton* pin = screen->playback().bar()->pinButton();
  ASSERT_NE(pin, nullptr);
  EXPECT_EQ(pin->toolTip(), "Pin here");
  window->click(QPointF(pin->mapTo(window->widget(), pin->rect().center())));
  run(100);
  ASSERT_EQ(screen->pages()[0].audio.size(), 1);
  EXPECT_EQ(screen->pages()[0].audio[0].id, "rec-b");
  EXPECT_EQ(toastText(), "Pinned to the top of page 1 — drag the chip to place it (with tools hidden)");
  EXPECT_EQ(screen->playback().bar()->pinButton()->toolTip(), "Unpin");
  window->click(QPointF(pin->mapTo(window->widget(), pin->rect().center())));
  run(100);
  EXPECT_TRUE(screen->pages()[0].audio.isEmpty());
  EXPECT_EQ(toastText(), "Removed from page 1");

  // Pinned again and deleted: the bar closes and the chip goes with it; the other recording stays.
  window->click(QPointF(pin->mapTo(window->widget(), pin->rect().center())));
  run(100);
  ASSERT_EQ(screen->pages()[0].audio.size(), 1);
  QStringList asked;
  // Stands in for the confirmation dialog: it notes the title and the message and agrees at once.
  // The list is captured by reference, so it has to outlive the removal, which ends before the
  // test reads it.
  screen->confirmDelete = [&asked](QString title, QString message) -> QCoro::Task<bool> {
    asked << title << message;
    co_return true;
  };
  auto deleting = watch(screen->recordings().remove(list[1]));
  run(100);
  ASSERT_TRUE(deleting->done);
  EXPECT_EQ(asked, (QStringList{"Delete \"Second\"?", "The audio and its pinned chips will be removed."}));
  EXPECT_EQ(screen->playback().bar(), nullptr);
  EXPECT_EQ(screen->playback().player(), nullptr);
  EXPECT_TRUE(screen->pages()[0].audio.isEmpty());
  const QList<SketchRecording> left = SketchRecordings::parseList(qen::sketchRecordings(kRecPad)).items;
  ASSERT_EQ(left.size(), 1);
  EXPECT_EQ(left[0].id, "rec-a");
}

TEST_F(SketchpadRecordingsTest, ClosedWhilePlayingItPlaysOnAndTheBarComesBackOnReopening) {
  makePad(1);
  const SketchRecording r = take("rec-a", "Lecture");
  qen::sketchSetRecordings(kRecPad, SketchRecordings::encodeList({r}), repo::nowMs());
  const auto file = settle(MediaStore::fileForKey(r.id));
  ASSERT_TRUE(file->value);
  audio_test_kit::writeSineFile(*file->value, 4000);
  open();
  auto opening = watch(screen->playback().open(r));
  // A bar that came up in the turn's last events is laid out by the next: press its button after that.
  audio_test_kit::runWorkersUntil(
      [&] { return opening->done && screen->playback().bar() && !screen->playback().bar()->layoutPending(); },
      [this] { run(5); });
  ASSERT_NE(screen->playback().bar(), nullptr);
  PlayButton* play = screen->playback().bar()->playButton();
  window->click(QPointF(play->mapTo(window->widget(), play->rect().center())));
  audio_test_kit::runWorkersUntil(
      [this] { return screen->playback().player() && screen->playback().player()->playing.value(); },
      [this] { run(5); });
  ASSERT_TRUE(screen->playback().player()->playing.value());

  // Closing the screen while its player runs hands the playback to PlaybackCenter, where current
  // then holds this sketchpad's id. Reopening the same document empties current again and gives
  // the screen a bar and a player that is still playing.
  delete screen;
  screen = nullptr;
  run();
  ASSERT_TRUE(PlaybackCenter::current.value()) << "it plays on in the background";
  EXPECT_EQ(PlaybackCenter::current.value()->docId, kRecPad);

  open();
  EXPECT_FALSE(PlaybackCenter::current.value()) << "taken back";
  ASSERT_NE(screen->playback().bar(), nullptr);
  EXPECT_EQ(screen->playback().bar()->recording().id, "rec-a");
  EXPECT_TRUE(screen->playback().player()->playing.value());
}

// While this sketchpad records, its attachments chip stands active with a red dot and the time recorded,
// in red; paused, a paused circle and the time in the muted colour; stopped, the attachments glyph again.
TEST_F(SketchpadRecordingsTest, WhileThisSketchpadRecordsTheAttachmentsChipShowsTheDotAndTheTime) {
  makePad(1);
  open();
  SketchBottomBar* bar = screen->docks().bottomBar();
  BarChipButton* chip = bar->attachmentsChip();
  // The glyph is remembered and not written out, so that the last check asks for whatever stood
  // there before the recording began.
  const QString glyph = chip->label();
  EXPECT_EQ(chip->toolTip(), "Attachments");
  EXPECT_FALSE(chip->isActive());
  // The middle of the chip's dot, in the chip's own picture.
  const auto dotCentre = [&] {
    const QImage shown = chip->grab().toImage();
    return shown.pixelColor(7 + 5, shown.height() / 2);
  };
  const QColor red = QColor::fromRgba(0xFFE53935);

  auto started = watch(screen->recordings().toggleRecord());
  run();
  ASSERT_TRUE(started->done);
  ASSERT_TRUE(screen->recordings().recording());
  EXPECT_EQ(chip->toolTip(), "Recording \u2014 show controls");
  EXPECT_TRUE(chip->isActive());
  EXPECT_TRUE(chip->label().isEmpty()) << "the mark stands in for the glyph";
  run(3000);
  EXPECT_EQ(bar->recordingText(), "0:03");
  EXPECT_EQ(bar->recordingTextColor(), red);
  EXPECT_EQ(ui::test_kit::hex(dotCentre()), ui::test_kit::hex(red)) << "a red dot";

  RecordingCenter::pause();
  run();
  // Two more seconds pass while paused. A clock that went on would read 0:05 here, so the
  // unchanged 0:03 shows that paused time is not counted.
  run(2000);
  EXPECT_EQ(bar->recordingText(), "0:03") << "the time stands while paused";
  EXPECT_EQ(bar->recordingTextColor(), ui::Theme::of(chip).colors.onSurfaceVariant);
  EXPECT_NE(ui::test_kit::hex(dotCentre()), ui::test_kit::hex(red)) << "a paused circle, open in the middle";
  EXPECT_EQ(chip->toolTip(), "Recording \u2014 show controls");
  EXPECT_TRUE(chip->isActive());

  auto stopped = watch(screen->recordings().controls()->onStop());
  for (int i = 0; i < 50 && !stopped->done; ++i) run();
  ASSERT_TRUE(stopped->done);
  EXPECT_EQ(chip->toolTip(), "Attachments");
  EXPECT_FALSE(chip->isActive());
  EXPECT_EQ(chip->label(), glyph);
  EXPECT_TRUE(bar->recordingText().isEmpty());
}

// A recording of another document leaves the chip as it is.
TEST_F(SketchpadRecordingsTest, ARecordingOfAnotherDocumentLeavesTheChipAlone) {
  makePad(1);
  open();
  SketchBottomBar* bar = screen->docks().bottomBar();
  // The centre's state is set directly, with no microphone or live recording behind it. The second
  // half copies the same recording and changes only its document and kind, after which the bar
  // takes it up and shows the 4000 ms already counted as 0:04.
  ActiveRecording other;
  other.docId = QStringLiteral("1700000000000999");
  other.docKind = QStringLiteral("note");
  other.recId = QStringLiteral("rec-other");
  RecordingCenter::state.set(other);
  RecordingCenter::elapsedMs.set(4000);
  run();
  EXPECT_FALSE(bar->recording());
  EXPECT_EQ(bar->attachmentsChip()->toolTip(), "Attachments");
  ActiveRecording here = other;
  here.docId = kRecPad;
  here.docKind = QStringLiteral("sketchpad");
  RecordingCenter::state.set(here);
  run();
  ASSERT_TRUE(bar->recording());
  EXPECT_EQ(bar->recordingText(), "0:04");
}

// Only the last extension is cut, so lecture.part2.m4a keeps its inner dot. Blanks around the name
// go, a name with nothing before its extension becomes "Audio", and a name without a dot stays
// whole.
TEST(SketchAudioFileTitle, TheNameWithoutItsExtension) {
  EXPECT_EQ(SketchpadRecordings::audioFileTitle(QStringLiteral("lecture.part2.m4a")), "lecture.part2");
  EXPECT_EQ(SketchpadRecordings::audioFileTitle(QStringLiteral(".m4a")), "Audio");
  EXPECT_EQ(SketchpadRecordings::audioFileTitle(QStringLiteral("  Talk .mp3")), "Talk");
  EXPECT_EQ(SketchpadRecordings::audioFileTitle(QStringLiteral("notes")), "notes");
}

}  // namespace
