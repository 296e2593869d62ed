// Recording into a note through its attachments panel, on the real
// repository and core and a made-up microphone: a recording pinned while it
// runs ends up on its line, a recording that captured nothing leaves nothing
// behind, and a start while another document records is refused.
#include <memory>

#include "audio_test_kit.h"
#include "kit/glass.h"
#include "note_screen_fixture.h"
#include "platform/media_store_io.h"
#include "recording/recording_center.h"
#include "screens/note/note_items.h"
#include "screens/note/note_screen.h"
#include "screens/panes/attachments/attachments_window.h"
#include "screens/panes/players/recording_controls.h"
#include "ui/test_kit/ui_test_kit.h"
#include "ui/toast.h"

namespace {

// Runs whole recordings through the note screen by clicking its real buttons, then compares three
// places: the screen's own lines, the repository and the media store. The audio factory hands out
// synthetic inputs and the fixture remembers them, so speak() can feed samples while it moves the
// clock. RecordingCenter, MediaStore, the audio factory and Repo are process-wide state, which the
// constructor and destructor reset around each test. A test writes its note first, then opens the
// screen and the panel, and only then can it press Record.
const QString kRecordingId = QStringLiteral("1700000000000001");
const QString kOther = QStringLiteral("1700000000000002");

class NoteRecordingTest : public NoteScreenFixture {
 protected:
  NoteRecordingTest() : NoteScreenFixture(kRecordingId) {
    RecordingCenter::resetForTests();
    MediaStore::reset();
    audio_input::setFactory([this] {
      auto made = std::make_unique<SyntheticInput>(PcmFormat{44100, 1});
      made->signal = audio_test_kit::sine(440, 16000, 44100);
      // The caller owns the input; the fixture keeps a plain pointer to feed it and gives it the
      // list as its registry.
      made->registry = &inputs;
      inputs.push_back(made.get());
      return made;
    });
    start();
    messenger = new AppScaffoldMessenger;
    host = new QWidget;
    messenger->setChild(host);
    window = std::make_unique<ui::test_kit::TestWindow>(QSize(420, 620), messenger);
  }
  // The window goes first and takes the messenger, the host and an open screen with it, so no
  // widget is left when the centre and the repository are reset.
  ~NoteRecordingTest() override {
    window.reset();
    RecordingCenter::resetForTests();
    audio_input::resetFactory();
    // An input that outlives this body would still point at the list, which is destroyed right
    // after it, so the link is cut. Entries can be null and are skipped.
    for (SyntheticInput* input : inputs)
      if (input) input->registry = nullptr;
    Repo::resetForTests();
  }

  // The microphone speaks while the clock runs.
  void speak(qint64 ms) {
    // Audio and clock advance in equal steps of 500 ms: speak(1500) makes three rounds, and a
    // length in between is rounded up to the next step. An input must exist already, since the
    // last one made is fed.
    for (qint64 done = 0; done < ms; done += 500) {
      inputs.back()->feed(500);
      run(500);
    }
  }
  // A failed assertion returns from this helper but not from the test, which goes on with the
  // failure recorded.
  void click(const QWidget* w) {
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->isVisible());
    window->click(centreOf(w));
    run();
  }
  void openPanel() {
    // A panel that is already open is left as it is.
    if (!screen->panel().window()) click(screen->bottomBar()->attachChip());
    ASSERT_NE(screen->panel().window(), nullptr);
    run(300);
  }
  QWidget* addButton(const QString& tooltip) const {
    for (QWidget* b : screen->panel().window()->addButtons())
      if (b->toolTip() == tooltip) return b;
    // A null result is reported by click() as a failed assertion.
    return nullptr;
  }
  // The button's tooltip changes with the pin, so both texts are accepted and the same helper
  // finds it before and after a press.
  QWidget* livePin() const {
    if (!screen->panel().liveCard()) return nullptr;
    for (QWidget* w : screen->panel().liveCard()->findChildren<QWidget*>())
      if (w->toolTip() == u"Pin here" || w->toolTip() == u"Unpin from the text") return w;
    return nullptr;
  }
  QString toastText() const {
    // No toast and a toast without text both read as an empty string.
    return messenger->current() ? messenger->current()->content.text.value_or(QString()) : QString();
  }
  static QList<SketchRecording> storedRecordings() {
    // Read from the repository and not from the screen, so it shows what has really been written.
    return SketchRecordings::parseList(qen::noteRecordings(kRecordingId)).items;
  }
  void waitForStop() {
    // Waits at most 50 turns of 20 ms and does not fail on its own, so a caller that depends on
    // the end checks active() itself.
    for (int i = 0; i < 50 && RecordingCenter::active(); ++i) run();
    run(100);
  }

  std::vector<SyntheticInput*> inputs;
};

TEST_F(NoteRecordingTest, ARecordingPinnedWhileItRunsIsOnItsLineAfterReopening) {
  writeNote(kRecordingId, QStringLiteral("Shopping\nmilk\neggs"));
  open();
  openPanel();
  click(addButton(QStringLiteral("Record audio")));
  ASSERT_TRUE(screen->recordings().recording());
  const QString recId = RecordingCenter::state.value()->recId;
  EXPECT_TRUE(RecordingCenter::visibleDocs.contains(kRecordingId)) << "the floating indicator stays away";
  ASSERT_NE(screen->panel().liveCard(), nullptr);
  EXPECT_EQ(screen->bottomBar()->attachChip()->toolTip(), "Recording — show controls");
  speak(1000);
  EXPECT_EQ(screen->panel().liveCard()->timeText(), "0:01");

  // Pressing Record again while recording starts nothing.
  click(addButton(QStringLiteral("Record audio")));
  // Each opened microphone adds one entry, so a count of one proves that the second press opened
  // none.
  EXPECT_EQ(inputs.size(), 1u);
  EXPECT_TRUE(screen->recordings().recording());

  // "Shopping" and its line break take offsets 0 to 8 and "milk" 9 to 12, so 13 is the end of that
  // line, just before its break.
  screen->controller().setSelection(ui::TextSelection::collapsed(13));  // in "milk"
  run();
  // Pinned and unpinned again: no entry is left behind.
  click(livePin());
  click(livePin());
  EXPECT_TRUE(storedRecordings().isEmpty());
  EXPECT_TRUE(screen->lines().recordings.isEmpty());
  // The unchanged text shows that unpinning also took back the line the pin had reserved.
  EXPECT_EQ(qen::noteText(kRecordingId), QStringLiteral("Shopping\nmilk\neggs"));
  click(livePin());
  QList<SketchRecording> stored = storedRecordings();
  ASSERT_EQ(stored.size(), 1) << "the pin is stored while the recording runs";
  EXPECT_EQ(stored[0].id, recId);
  ASSERT_TRUE(stored[0].line);
  const qint64 line = *stored[0].line;
  EXPECT_TRUE(NoteLines::lineText(qen::noteText(kRecordingId), int(line)).isEmpty())
      << "its line is reserved";
  ASSERT_NE(screen->items().pinChip(recId), nullptr);
  EXPECT_EQ(screen->items().pinChip(recId)->time(), "0:01") << "the chip runs with the recording";
  EXPECT_EQ(livePin()->toolTip(), "Unpin from the text");
  for (const AttachmentItem& item : screen->panel().window()->config().items)
    EXPECT_NE(item.key, "r:" + recId) << "the running recording shows as the live card only";

  speak(2000);
  EXPECT_EQ(screen->items().pinChip(recId)->time(), "0:03");
  // Empties the messenger so that a toast seen after the stop can only come from the stop.
  messenger->clear();
  click(screen->panel().liveCard()->stopButton());
  waitForStop();
  EXPECT_FALSE(RecordingCenter::active());
  EXPECT_EQ(toastText(), QString()) << "a saved recording says nothing";
  EXPECT_EQ(messenger->queued(), 0u);

  // Deletes the screen; the one opened next has to load the recording from the repository, so the
  // checks below do not rest on memory.
  close();
  run(700);
  open();
  const QList<SketchRecording>& recordings = screen->lines().recordings;
  ASSERT_EQ(recordings.size(), 1);
  const SketchRecording& r = recordings[0];
  EXPECT_EQ(r.id, recId);
  EXPECT_EQ(r.line, line) << "the placeholder's pin became the recording's";
  EXPECT_NEAR(r.dur, 3000, 150) << "three seconds spoken, and the clicks around them";
  EXPECT_EQ(r.mime, "audio/mp4");
  EXPECT_TRUE(r.title.startsWith(QStringLiteral("Recording 1 — "))) << r.title.toStdString();
  const std::optional<QByteArray> audio = *settle(MediaStore::get(recId))->value;
  ASSERT_TRUE(audio);
  // The stored length has to match the bytes that the media store holds for the same id.
  EXPECT_EQ(r.len, audio->size());
  NotePinChip* chip = screen->items().pinChip(recId);
  ASSERT_NE(chip, nullptr);
  EXPECT_EQ(chip->title(), r.title);
  EXPECT_EQ(chip->time(), "0:03");
}

TEST_F(NoteRecordingTest, ARecordingThatCapturedNothingLeavesNothingAndSaysSo) {
  writeNote(kRecordingId, QStringLiteral("Shopping\nmilk"));
  open();
  openPanel();
  click(addButton(QStringLiteral("Record audio")));
  ASSERT_TRUE(screen->recordings().recording());
  const QString recId = RecordingCenter::state.value()->recId;
  click(livePin());
  ASSERT_EQ(storedRecordings().size(), 1);
  // Makes sure there is a line to remove; without this the equal text at the end would prove
  // nothing.
  ASSERT_NE(qen::noteText(kRecordingId), QStringLiteral("Shopping\nmilk")) << "the pin reserved a line";
  run(2000);  // the microphone never delivers a sample
  messenger->clear();
  click(screen->panel().liveCard()->stopButton());
  waitForStop();
  EXPECT_EQ(toastText(), "Recording was empty");
  EXPECT_TRUE(screen->lines().recordings.isEmpty());
  EXPECT_TRUE(storedRecordings().isEmpty()) << "the placeholder is gone";
  EXPECT_EQ(qen::noteText(kRecordingId), QStringLiteral("Shopping\nmilk")) << "and so is its reserved line";
  EXPECT_EQ(screen->items().pinChip(recId), nullptr);
}

// Stopped from the floating indicator while the note holds an unwritten pin:
// the note's pending write must not drop the recording the centre attached.
TEST_F(NoteRecordingTest, ARecordingStoppedElsewhereSurvivesTheNotesUnwrittenChanges) {
  writeNote(kRecordingId, QStringLiteral("Shopping\nmilk"));
  SketchRecording older;
  older.id = QStringLiteral("rec-old");
  older.title = QStringLiteral("Older");
  older.dur = 2000;
  older.len = 10;
  // Stored before the screen opens, so the note loads it as an unpinned recording.
  qen::noteSetRecordings(kRecordingId, SketchRecordings::encodeList(QList<SketchRecording>{older}),
                         repo::nowMs());
  open();
  openPanel();
  click(addButton(QStringLiteral("Record audio")));
  ASSERT_TRUE(screen->recordings().recording());
  const QString recId = RecordingCenter::state.value()->recId;
  speak(1500);
  screen->attachments().togglePin(older.id);  // written after the debounce
  ASSERT_TRUE(screen->savePending());
  // Stops through the centre and not the panel's button, while the note's own list, pinned but
  // unwritten, does not hold the new recording yet.
  auto stopped = settle(RecordingCenter::stop());
  ASSERT_TRUE(stopped->succeeded());
  ASSERT_TRUE(*stopped->value);
  // Goes 50 ms past the save delay so the note's pending write has run before the store is read.
  run(NoteScreen::kSaveDelayMs + 50);
  QStringList ids;
  for (const SketchRecording& r : storedRecordings()) ids << r.id;
  EXPECT_EQ(ids, (QStringList{older.id, recId}));
  EXPECT_TRUE(storedRecordings()[0].line) << "and the pin made meanwhile is kept";
  ASSERT_EQ(screen->lines().recordings.size(), 2);
}

TEST_F(NoteRecordingTest, AStartWhileAnotherDocumentRecordsShowsWhereItRuns) {
  writeNote(kRecordingId, QStringLiteral("Shopping"));
  writeNote(kOther, QStringLiteral("Trip"));
  // The refusal quotes this title, so it has to be stored before the start is tried.
  await(Repo::setDocTitle(kOther, QStringLiteral("Trip")));
  auto started = settle(RecordingCenter::start(kOther, QStringLiteral("note")));
  ASSERT_TRUE(started->succeeded());
  // The start succeeds with an empty optional as its value, and activeFor() below confirms that
  // this document is recording.
  ASSERT_EQ(*started->value, std::nullopt);
  open();
  openPanel();
  click(addButton(QStringLiteral("Record audio")));
  EXPECT_EQ(toastText(), "A recording is already running in \"Trip\" — stop it first.");
  EXPECT_FALSE(screen->recordings().recording());
  EXPECT_TRUE(RecordingCenter::activeFor(kOther));
  EXPECT_EQ(screen->panel().liveCard(), nullptr) << "the other document's recording has no card here";

  // Its notices are not this note's either.
  messenger->clear();
  // The notice is shared by all screens and is set here by hand, so the note has to tell that the
  // recording behind it belongs to another document.
  RecordingCenter::notice.set(QStringLiteral("The microphone isn't hearing anything"));
  run();
  EXPECT_EQ(toastText(), QString());
}

}  // namespace
