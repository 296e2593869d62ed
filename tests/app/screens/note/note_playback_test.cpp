// Playing a note's recordings on the real repository and core, through the
// window's input, with real AAC files in the media store and a sound card
// played by hand: a chip opens the player bar and plays; of two opens the
// newer one wins; deleting the open recording closes the bar; a note closed
// while it plays hands the player to the background and takes it back when
// it opens again; the bar's Transcribe tool transcribes through the fake AI
// proxy and the stored transcript is found again after a restart; the bar's
// edit tool cuts a recording in the audio editor; recorded speech goes
// through the editor and PocketSphinx into the transcript window.
#include <QCoreApplication>
#include <QLineEdit>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <cstdio>
#include <memory>

#include "ai/transcript_store.h"
#include "ai/transcription_jobs.h"
#include "audio/audio_edit.h"
#include "audio/audio_player_io.h"
#include "audio/playback_center.h"
#include "audio/playback_gate.h"
#include "audio_test_kit.h"
#include "base/worker_handoff.h"
#include "fake_ai_proxy.h"
#include "kit/escape_stack.h"
#include "kit/glass.h"
#include "note_screen_fixture.h"
#include "platform/kv_io.h"
#include "platform/media_store_io.h"
#include "platform/widgets/keyboard_inset_io.h"
#include "recording/recording_center.h"
#include "screens/audio_editor/audio_editor_open.h"
#include "screens/audio_editor/audio_editor_rows.h"
#include "screens/audio_editor/audio_editor_view.h"
#include "screens/audio_editor/waveform_view.h"
#include "screens/note/note_items.h"
#include "screens/note/note_screen.h"
#include "screens/panes/attachments/attachment_pager.h"
#include "screens/panes/attachments/attachments_window.h"
#include "screens/panes/players/audio_job_icon.h"
#include "screens/panes/players/playback_bar.h"
#include "screens/panes/players/recording_controls.h"
#include "screens/panes/players/sketch_audio_views.h"
#include "screens/panes/players/transcript_paragraph_view.h"
#include "screens/panes/players/transcript_window.h"
#include "speech_engine.h"
#include "ui/controls.h"
#include "ui/navigator.h"
#include "ui/popups.h"
#include "ui/test_kit/ui_test_kit.h"
#include "ui/toast.h"

namespace {

const QString kPlaybackId = QStringLiteral("1700000000000003");

SketchRecording recording(const QString& id, const QString& title, std::optional<qint64> line) {
  SketchRecording r;
  r.id = id;
  r.title = title;
  r.at = 1700000000000;
  r.dur = 4000;
  r.mime = QStringLiteral("audio/mp4");
  r.line = line;
  return r;
}

class NotePlaybackTest : public NoteScreenFixture {
 protected:
  NotePlaybackTest() : NoteScreenFixture(kPlaybackId, 2) {
    MediaStore::reset();
    PlaybackGate::reset();
    PlaybackCenter::reset();
    PlayerCollapse::reset();
    start();
    messenger = new AppScaffoldMessenger;
    host = new QWidget;
    // The screen's boundary: Esc reaches its layers as in a pane.
    messenger->setChild(new EscapeBoundary(host, KeyboardInset::softKeyboard()));
    window = std::make_unique<ui::test_kit::TestWindow>(QSize(600, 560), messenger);
  }
  ~NotePlaybackTest() override {
    window.reset();
    PlaybackCenter::reset();
    PlaybackGate::reset();
    Repo::resetForTests();
  }

  // A note "Title", a blank line for each pinned recording, "End"; the recordings' audio in the store.
  void writeNoteWith(const QList<SketchRecording>& recordings) {
    QStringList lines{QStringLiteral("Title")};
    for (const SketchRecording& r : recordings)
      if (r.line) lines.append(QString());
    lines.append(QStringLiteral("End"));
    writeNote(kPlaybackId, lines.join(u'\n'));
    qen::noteSetRecordings(kPlaybackId, SketchRecordings::encodeList(recordings), repo::nowMs());
    for (const SketchRecording& r : recordings) {
      const auto file = settle(MediaStore::fileForKey(r.id));
      ASSERT_TRUE(file->value);
      audio_test_kit::writeSineFile(*file->value, 4000);
    }
  }
  // Until the player's file is open (a worker reads it through) and the bar is up where it stays: a bar
  // that came up in the turn's last events is laid out only by the next turn, and a tap at its button
  // before then lands where the button no longer is.
  void runUntilLoaded() {
    runUntil([this] {
      const PlaybackBar* bar = screen ? screen->playback().bar() : nullptr;
      return bar && !screen->layoutPending() && !bar->layoutPending();
    });
  }
  // Workers read the audio files through.
  void runUntil(const std::function<bool()>& done) {
    audio_test_kit::runWorkersUntil(done, [this] { run(5); });
  }
  void tap(const QWidget* w) {
    ASSERT_NE(w, nullptr);
    window->click(centreOf(w));
  }
  QWidget* named(QWidget* root, const QString& name) const {
    for (QWidget* w : root->findChildren<QWidget*>())
      if (w->isVisible() && (w->toolTip() == name || w->accessibleName() == name)) return w;
    return nullptr;
  }
  ui::Button* dialogButton(const QString& text) const {
    for (QWidget* w : window->widget()->findChildren<QWidget*>()) {
      auto* b = dynamic_cast<ui::Button*>(w);
      if (b && b->isVisible() && dynamic_cast<ui::PopupCard*>(b->parentWidget()) &&
          b->variant() == (text == u"Cancel" ? ui::Button::Variant::Text : ui::Button::Variant::Filled))
        return b;
    }
    return nullptr;
  }
  FakeAudioOutput* runningOutput() const { return soundCard.running(); }
  QString toastText() const {
    return messenger->current() ? messenger->current()->content.text.value_or(QString()) : QString();
  }
  // Until the toast shown is the one with this text, at most a minute on the clock.
  void runUntilToast(const QString& text) {
    for (int step = 0; step < 600 && toastText() != text; ++step) run(100);
    EXPECT_EQ(toastText(), text);
  }
  static std::optional<QByteArray> storedTranscript(const QString& recordingId) {
    SketchRecording r;
    r.id = recordingId;
    return storedTranscript(r);
  }
  // Kept under the recording's current audio.
  static std::optional<QByteArray> storedTranscript(const SketchRecording& r) {
    const auto read = settle(MediaStore::get(r.transcriptId()));
    return read->succeeded() ? *read->value : std::nullopt;
  }
  static QList<SketchRecording> storedRecordings() {
    return SketchRecordings::parseList(qen::noteRecordings(kPlaybackId)).items;
  }

  FakeSoundCard soundCard;
};

TEST_F(NotePlaybackTest, TappingARecordingsChipOpensTheBarAndItsPlayButtonPlays) {
  writeNoteWith({recording("rec-a", "Standup", 1)});
  open();
  NotePinChip* chip = screen->items().pinChip("rec-a");
  ASSERT_NE(chip, nullptr);
  ASSERT_TRUE(chip->isVisible());
  EXPECT_EQ(screen->playback().bar(), nullptr);

  tap(chip);
  runUntilLoaded();
  PlaybackBar* bar = screen->playback().bar();
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(bar->isVisible());
  EXPECT_EQ(bar->recording().id, "rec-a");
  EXPECT_TRUE(screen->playback().fromChip());
  // Above the bottom bar, inside the body.
  EXPECT_LE(bar->geometry().bottom(), screen->height() - NoteScreen::kBarHeight);
  EXPECT_EQ(bar->timeline()->totalText(), "0:04");
  EXPECT_EQ(runningOutput(), nullptr) << "loading does not start playback";

  tap(bar->playButton());
  // Playing starts once the worker has read the file through.
  runUntil([this] { return screen->playback().player() && screen->playback().player()->playing.value(); });
  ASSERT_NE(screen->playback().player(), nullptr);
  EXPECT_TRUE(screen->playback().player()->playing.value());
  FakeAudioOutput* device = runningOutput();
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(bar->playButton()->toolTip(), "Pause");
  device->play(2000);
  run(2000);
  EXPECT_EQ(bar->timeline()->elapsedText(), "0:02");

  // The bar's close button ends the player.
  tap(named(bar, "Close"));
  run();
  EXPECT_EQ(screen->playback().bar(), nullptr);
  EXPECT_EQ(screen->playback().player(), nullptr);
  EXPECT_EQ(runningOutput(), nullptr);
}

TEST_F(NotePlaybackTest, OpeningAThenBBeforeALoadsInstallsOnlyB) {
  writeNoteWith({recording("rec-a", "First", 1), recording("rec-b", "Second", 2)});
  open();
  NotePinChip* a = screen->items().pinChip("rec-a");
  NotePinChip* b = screen->items().pinChip("rec-b");
  ASSERT_TRUE(a && b);
  // A's file is read through, but its result waits until B was asked for.
  WorkerHandoff::hold();
  tap(a);
  runUntil([] { return WorkerHandoff::waiting() == 1; });
  ASSERT_EQ(WorkerHandoff::waiting(), 1);
  ASSERT_EQ(screen->playback().player(), nullptr) << "A is still loading";
  tap(b);
  WorkerHandoff::release();
  runUntilLoaded();
  runUntil([] { return PlaybackGate::pauserCount() <= 1; });
  ASSERT_NE(screen->playback().bar(), nullptr);
  EXPECT_EQ(screen->playback().bar()->recording().id, "rec-b");
  EXPECT_EQ(screen->playback().player()->id, "rec-b");
  EXPECT_EQ(screen->playback().playing()->id, "rec-b");
  EXPECT_EQ(PlaybackGate::pauserCount(), 1) << "A's player was disposed when its load finished";
}

TEST_F(NotePlaybackTest, DeletingTheOpenRecordingClosesTheBarAndRemovesItsLine) {
  writeNoteWith({recording("rec-a", "Standup", 1), recording("rec-b", "Keep", std::nullopt)});
  open();
  tap(screen->items().pinChip("rec-a"));
  runUntilLoaded();
  ASSERT_NE(screen->playback().bar(), nullptr);

  tap(screen->bottomBar()->attachChip());
  run(300);
  ASSERT_NE(screen->panel().window(), nullptr);
  // The recording rows, newest first; the open one's remove button asks first.
  std::vector<QWidget*> removes;
  for (QWidget* w : screen->panel().window()->findChildren<QWidget*>())
    if (w->isVisible() && w->toolTip() == u"Remove") removes.push_back(w);
  ASSERT_EQ(removes.size(), 2u);
  std::sort(removes.begin(), removes.end(),
            [this](QWidget* x, QWidget* y) { return centreOf(x).y() < centreOf(y).y(); });
  tap(removes[1]);  // rec-a, the older one, is listed second
  run(300);
  ui::Button* cancel = dialogButton("Cancel");
  ASSERT_NE(cancel, nullptr) << "asks first";
  tap(cancel);
  run(300);
  EXPECT_EQ(storedRecordings().size(), 2);
  EXPECT_NE(screen->playback().bar(), nullptr);

  tap(removes[1]);
  run(300);
  ui::Button* confirm = dialogButton("Delete");
  ASSERT_NE(confirm, nullptr);
  tap(confirm);
  run(300);
  EXPECT_EQ(screen->playback().bar(), nullptr);
  EXPECT_EQ(screen->playback().player(), nullptr);
  EXPECT_FALSE(screen->playback().playing());
  const QList<SketchRecording> left = storedRecordings();
  ASSERT_EQ(left.size(), 1);
  EXPECT_EQ(left[0].id, "rec-b");
  EXPECT_EQ(qen::noteText(kPlaybackId), "Title\nEnd") << "the chip's line went with it";
  EXPECT_EQ(screen->items().pinChip("rec-a"), nullptr);
  // The audio stays for the media pipeline to tidy.
  EXPECT_TRUE(settle(MediaStore::contains("rec-a"))->value.value_or(false));
}

TEST_F(NotePlaybackTest, ClosingWhilePlayingHandsThePlayerToTheBackgroundAndReopeningTakesItBack) {
  writeNoteWith({recording("rec-a", "Standup", 1)});
  open();
  tap(screen->items().pinChip("rec-a"));
  runUntilLoaded();
  ASSERT_NE(screen->playback().bar(), nullptr);
  tap(screen->playback().bar()->playButton());
  // Playing starts once the worker has read the file through.
  runUntil([this] { return screen->playback().player() && screen->playback().player()->playing.value(); });
  AudioPlayerController* const player = screen->playback().player();
  ASSERT_TRUE(player && player->playing.value());
  FakeAudioOutput* device = runningOutput();
  ASSERT_NE(device, nullptr);

  close();
  const std::shared_ptr<BackgroundPlayback> background = PlaybackCenter::current.value();
  ASSERT_TRUE(background);
  EXPECT_EQ(background->docId, kPlaybackId);
  EXPECT_EQ(background->player.get(), player);
  EXPECT_TRUE(player->playing.value());
  EXPECT_EQ(runningOutput(), device) << "it keeps playing";
  device->play(1000);
  run(1000);

  open();
  EXPECT_EQ(PlaybackCenter::current.value(), nullptr);
  EXPECT_EQ(screen->playback().player(), player);
  ASSERT_NE(screen->playback().bar(), nullptr);
  EXPECT_EQ(screen->playback().bar()->recording().id, "rec-a");
  EXPECT_EQ(screen->playback().bar()->playButton()->toolTip(), "Pause");
  EXPECT_EQ(screen->playback().bar()->timeline()->elapsedText(), "0:01");
  EXPECT_TRUE(player->playing.value());

  // Paused, the player ends with the note.
  tap(screen->playback().bar()->playButton());
  run();
  EXPECT_FALSE(player->playing.value());
  close();
  EXPECT_EQ(PlaybackCenter::current.value(), nullptr);
  EXPECT_EQ(PlaybackGate::pauserCount(), 0);
  EXPECT_EQ(runningOutput(), nullptr);
}

TEST_F(NotePlaybackTest, RenamingInTheBarStoresTheTitleAndSpacesKeepTheOldOne) {
  writeNoteWith({recording("rec-a", "Standup", 1)});
  open();
  tap(screen->items().pinChip("rec-a"));
  runUntilLoaded();
  PlaybackBar* bar = screen->playback().bar();
  ASSERT_NE(bar, nullptr);
  struct Case {
    const char* typed;
    const char* stored;
    bool escape;  // Esc keeps what was typed, as leaving does
  };
  const Case cases[] = {
      {"   ", "Standup", false}, {"Daily sync", "Daily sync", false}, {"Retro", "Retro", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    tap(named(bar, "Recording title"));
    run();
    ASSERT_TRUE(bar->renaming());
    bar->nameField()->selectAll();
    window->type(QString::fromUtf8(c.typed));
    if (c.escape)
      window->key(Qt::Key_Escape);
    else
      window->key(Qt::Key_Return);
    run();
    EXPECT_FALSE(bar->renaming());
    EXPECT_EQ(storedRecordings().value(0).title, c.stored);
    EXPECT_EQ(screen->lines().recordings.value(0).title, c.stored);
  }
}

class NoteTranscribeTest : public NotePlaybackTest {
 protected:
  NoteTranscribeTest() { proxy.install(); }
  QString toastAction() const {
    const ui::Toast* t = messenger->current();
    return t && t->action ? t->action->label : QString();
  }

  FakeAiProxy proxy;
};

TEST_F(NoteTranscribeTest, TheTranscribeToolTranscribesInTheBackgroundAndTheTranscriptIsFoundAfterARestart) {
  writeNoteWith({recording("rec-a", "Standup", 1)});
  open();
  tap(screen->items().pinChip("rec-a"));
  runUntilLoaded();
  PlaybackBar* bar = screen->playback().bar();
  ASSERT_NE(bar, nullptr);
  AudioToolButton* tool = bar->transcriptButton();
  ASSERT_NE(tool, nullptr);
  run();
  EXPECT_TRUE(tool->isVisible());
  EXPECT_EQ(tool->toolTip(), "Transcribe");
  EXPECT_EQ(bar->transcriptIcon()->state(), AudioJobState::idle);
  EXPECT_FALSE(bar->transcriptIcon()->ring()->isVisible());

  // The engine answers with timed words, after a while.
  FakeResponse words =
      FakeAiProxy::json(200, QStringLiteral(R"({"words":[[0,600,0,"Good"],[650,1400,0," morning."]]})"));
  words.delayMs = 8000;
  proxy.queue(words);
  tap(tool);
  run();
  EXPECT_EQ(tool->toolTip(), "Transcribing…");
  EXPECT_EQ(bar->transcriptIcon()->state(), AudioJobState::busy);
  EXPECT_TRUE(bar->transcriptIcon()->ring()->isVisible());
  EXPECT_EQ(toastText(),
            "Transcribing \"Standup\" in the background — the Transcribe button turns orange "
            "when it's ready.");

  // A second click while it runs offers to cancel and starts nothing.
  tap(tool);
  runUntilToast("Still transcribing \"Standup\" — the Transcribe button turns orange when it's ready.");
  EXPECT_EQ(toastAction(), "Cancel");

  runUntilToast("The transcript of \"Standup\" is ready — click the orange Transcribe button to open it.");
  ASSERT_EQ(proxy.requests().size(), 1);
  EXPECT_EQ(proxy.requests()[0].path, u"/api/ai/transcribe");
  EXPECT_EQ(tool->toolTip(), "Open transcript");
  EXPECT_EQ(bar->transcriptIcon()->state(), AudioJobState::ready);
  EXPECT_EQ(bar->transcriptIcon()->ink(), QColor::fromRgba(AudioJobIcon::kReadyColor));
  EXPECT_FALSE(bar->transcriptIcon()->ring()->isVisible());
  const auto transcript = transcript_store::parseTranscriptBytes(storedTranscript("rec-a"));
  ASSERT_TRUE(transcript);
  ASSERT_EQ(transcript->segments.size(), 1u);
  EXPECT_EQ(transcript->segments[0].text, u"Good morning.");

  // After a restart the stored transcript is read from disk: the tool opens it, no new request.
  close();
  restart();
  transcript_store::resetForTests();
  transcription_jobs::resetForTests();
  MediaStore::reset();
  open();
  tap(screen->items().pinChip("rec-a"));
  runUntilLoaded();
  bar = screen->playback().bar();
  ASSERT_NE(bar, nullptr);
  runUntil([bar] { return bar->transcriptIcon()->state() == AudioJobState::ready; });
  EXPECT_EQ(bar->transcriptButton()->toolTip(), "Open transcript");
  tap(bar->transcriptButton());
  run(1000);
  EXPECT_EQ(proxy.requests().size(), 1);
  EXPECT_EQ(bar->transcriptIcon()->state(), AudioJobState::ready);
}

TEST_F(NoteTranscribeTest, AFailedTranscriptionStoresNothingAndTheToolStaysIdle) {
  writeNoteWith({recording("rec-a", "", 1)});
  open();
  tap(screen->items().pinChip("rec-a"));
  runUntilLoaded();
  PlaybackBar* bar = screen->playback().bar();
  ASSERT_NE(bar, nullptr);
  proxy.answer = [](const FakeRequest&) {
    return FakeAiProxy::error(400, QStringLiteral("bad_audio"),
                              QStringLiteral("The audio could not be read"));
  };
  tap(bar->transcriptButton());
  run();
  // A recording without a title is named so in the notices.
  EXPECT_EQ(toastText(),
            "Transcribing the recording in the background — the Transcribe button turns orange "
            "when it's ready.");
  runUntil([] { return !transcription_jobs::transcribing().value().contains(QStringLiteral("rec-a")); });
  runUntilToast("Transcription failed: The audio could not be read");
  EXPECT_FALSE(storedTranscript("rec-a"));
  EXPECT_EQ(bar->transcriptIcon()->state(), AudioJobState::idle);
  EXPECT_EQ(bar->transcriptButton()->toolTip(), "Transcribe");
  EXPECT_GE(proxy.requests().size(), 1);
}

TEST_F(NoteTranscribeTest, CancellingFromTheNoticeLetsTheRequestFinishAndStoresNothing) {
  writeNoteWith({recording("rec-a", "Standup", 1)});
  open();
  tap(screen->items().pinChip("rec-a"));
  runUntilLoaded();
  PlaybackBar* bar = screen->playback().bar();
  ASSERT_NE(bar, nullptr);
  FakeResponse words = FakeAiProxy::json(200, QStringLiteral(R"({"words":[[0,600,0,"Good"]]})"));
  words.delayMs = 20'000;
  proxy.queue(words);
  tap(bar->transcriptButton());
  run();
  tap(bar->transcriptButton());
  runUntilToast("Still transcribing \"Standup\" — the Transcribe button turns orange when it's ready.");
  env.settle();
  ui::ToastView* notice = messenger->currentView();
  ASSERT_NE(notice, nullptr);
  window->click(notice->mapTo(window->widget(), notice->actionRect().center().toPoint()));
  runUntilToast("Transcription of \"Standup\" cancelled");
  EXPECT_EQ(proxy.requests().size(), 1);
  EXPECT_FALSE(storedTranscript("rec-a"));
  EXPECT_EQ(bar->transcriptIcon()->state(), AudioJobState::idle);
  EXPECT_EQ(bar->transcriptButton()->toolTip(), "Transcribe");
}

// A note's WAV recording through the editor: the bar prepares the waveform,
// opens the editor, a drag on the waveform selects, Delete cuts, Save keeps
// the original; the note stores the cut, the bar plays the new audio, the
// More menu reverts to the original, which is read back after a restart and
// then given up.
class NoteAudioEditTest : public NotePlaybackTest {
 protected:
  // A visible button of a pop-up card (a dialog or a menu) with this text.
  ui::Button* popupButton(const QString& text) const {
    for (QWidget* child : window->widget()->findChildren<QWidget*>()) {
      auto* b = dynamic_cast<ui::Button*>(child);
      if (b && b->isVisible() && b->text() == text && dynamic_cast<ui::PopupCard*>(b->parentWidget()))
        return b;
    }
    return nullptr;
  }
  AudioEditorView* editor() const {
    for (QWidget* child : window->widget()->findChildren<QWidget*>())
      if (auto* view = dynamic_cast<AudioEditorView*>(child)) return view;
    return nullptr;
  }
  static QByteArray mediaBytes(const QString& id) {
    const auto read = settle(MediaStore::get(id));
    return read->succeeded() && *read->value ? **read->value : QByteArray();
  }
  // A note whose line 1 holds a ten-second WAV recording of a rising ramp, its audio stored.
  SketchRecording writeNoteWithRamp() {
    SketchRecording r = recording("rec-1700000000000001", "Standup", 1);
    r.mime = QStringLiteral("audio/wav");
    r.dur = 10000;
    audio_edit::Samples ramp;
    for (int i = 0; i < 10 * kEditRate; ++i) ramp.push_back(int16_t(i % 20000));
    const QByteArray bytes = audio_edit::encodeWavMono(ramp, kEditRate);
    r.len = bytes.size();
    writeNote(kPlaybackId, QStringLiteral("Title\n\nEnd"));
    qen::noteSetRecordings(kPlaybackId, SketchRecordings::encodeList({r}), repo::nowMs());
    EXPECT_TRUE(settle(MediaStore::put(r.id, bytes))->succeeded());
    return r;
  }
  // Prepares the waveform through the bar's edit tool and opens the editor with it.
  AudioEditorView* openEditorFrom(PlaybackBar* bar) {
    tap(bar->editButton());
    run();
    runUntil([bar] { return bar->editIcon()->state() == AudioJobState::ready; });
    tap(bar->editButton());
    run();
    return editor();
  }
  // Selects from 3 s to 6 s on the waveform, cuts it and saves, keeping the original.
  void cutMiddleAndSave(AudioEditorView* view) { cutAndSave(view, 0.3, 0.6); }
  // Selects between two shares of the waveform's width by a drag, cuts it and saves, keeping the original.
  void cutAndSave(AudioEditorView* view, double fromShare, double toShare) {
    WaveformView* wave = view->waveform();
    const QPointF from =
        wave->mapTo(window->widget(), QPointF(wave->width() * fromShare, WaveformView::kHeight / 2.0));
    const QPointF to =
        wave->mapTo(window->widget(), QPointF(wave->width() * toShare, WaveformView::kHeight / 2.0));
    ui::test_kit::TestWindow::Pointer mouse = window->mouse();
    mouse.down(from);
    for (int step = 1; step <= 8; ++step) {
      mouse.moveTo(from + (to - from) * (step / 8.0));
      run(16);
    }
    mouse.up();
    run();
    ASSERT_TRUE(view->state().hasSelection());
    tap(view->actions()->remove());
    run();
    tap(view->saveButton());
    run();
    ASSERT_NE(popupButton("Keep original"), nullptr);
    tap(popupButton("Keep original"));
  }
  // Lets the note's save run, then opens it again after a restart, with the media and audio services fresh.
  void reopenFromDisk() {
    for (int i = 0; i < 10; ++i) run(1000);
    close();
    restart();
    MediaStore::reset();
    audio_editor::resetForTests();
    transcript_store::resetForTests();
    transcription_jobs::resetForTests();
    open();
  }
  // The bar's More menu reverts the recording to its kept original, asking first.
  void revertFrom(PlaybackBar* bar) {
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(bar->moreButton()->isVisible());
    tap(bar->moreButton());
    run();
    ASSERT_NE(popupButton("Revert to original"), nullptr);
    tap(popupButton("Revert to original"));
    run();
    ASSERT_NE(popupButton("Revert"), nullptr);
    tap(popupButton("Revert"));
  }
  // What the cut leaves: the audio before 3 s and after 6 s, about seven seconds.
  static void expectCut(const SketchRecording& cut) {
    ASSERT_TRUE(cut.segs);
    ASSERT_EQ(cut.segs->size(), 2u);
    EXPECT_NEAR(double(cut.dur), 7000, 600);
    ASSERT_TRUE(cut.media);
    ASSERT_TRUE(cut.orig);
    EXPECT_EQ(cut.line, 1) << "the pin stays";
    const std::optional<audio_edit::DecodedAudio> edited = audio_edit::parseWav(mediaBytes(*cut.media));
    ASSERT_TRUE(edited);
    EXPECT_NEAR(double(edited->samples.size()) / kEditRate, 7, 0.6);
  }

  static constexpr int kEditRate = 16000;
};

TEST_F(NoteAudioEditTest, CuttingARecordingInTheEditorKeepsItsOriginalAndSurvivesARestart) {
  constexpr int kRate = 16000;
  SketchRecording r = recording("rec-1700000000000001", "Standup", 1);
  r.mime = QStringLiteral("audio/wav");
  r.dur = 10000;
  audio_edit::Samples ramp;
  for (int i = 0; i < 10 * kRate; ++i) ramp.push_back(int16_t(i % 20000));
  const QByteArray first = audio_edit::encodeWavMono(ramp, kRate);
  r.len = first.size();
  writeNote(kPlaybackId, QStringLiteral("Title\n\nEnd"));
  qen::noteSetRecordings(kPlaybackId, SketchRecordings::encodeList({r}), repo::nowMs());
  ASSERT_TRUE(settle(MediaStore::put(r.id, first))->succeeded());
  open();
  tap(screen->items().pinChip(r.id));
  runUntilLoaded();
  PlaybackBar* bar = screen->playback().bar();
  ASSERT_NE(bar, nullptr);
  ASSERT_NE(bar->editButton(), nullptr);
  EXPECT_EQ(bar->editButton()->toolTip(), "Edit audio (crop / cut)");
  EXPECT_FALSE(bar->moreButton()->isVisible()) << "no kept original yet";

  tap(bar->editButton());
  run();
  EXPECT_EQ(
      toastText(),
      "Preparing the waveform of \"Standup\" in the background — the button turns orange when it's ready.");
  runUntil([bar] { return bar->editIcon()->state() == AudioJobState::ready; });
  EXPECT_EQ(bar->editButton()->toolTip(), "Open the audio editor");
  tap(bar->editButton());
  run();
  AudioEditorView* view = editor();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->state().total(), 10);
  EXPECT_FALSE(view->saveButton()->isEnabled());

  // A drag across the middle of the waveform selects, and Delete cuts it out.
  WaveformView* wave = view->waveform();
  const QPointF from =
      wave->mapTo(window->widget(), QPointF(wave->width() * 0.3, WaveformView::kHeight / 2.0));
  const QPointF to = wave->mapTo(window->widget(), QPointF(wave->width() * 0.6, WaveformView::kHeight / 2.0));
  ui::test_kit::TestWindow::Pointer mouse = window->mouse();
  mouse.down(from);
  for (int step = 1; step <= 8; ++step) {
    mouse.moveTo(from + (to - from) * (step / 8.0));
    run(16);
  }
  mouse.up();
  run();
  ASSERT_TRUE(view->state().hasSelection());
  const int64_t cutFrom = view->state().toSamples(*view->state().selStart());
  const int64_t cutTo = view->state().toSamples(*view->state().selEnd());
  EXPECT_NEAR(double(cutFrom) / kRate, 3, 0.5);
  EXPECT_NEAR(double(cutTo) / kRate, 6, 0.5);
  tap(view->actions()->remove());
  run();
  EXPECT_EQ(view->state().segs(), (audio_edit::Segments{{0, cutFrom}, {cutTo, 10 * kRate}}));
  EXPECT_TRUE(view->saveButton()->isEnabled());
  EXPECT_TRUE(view->status()->text().startsWith(u"Result "));

  // Esc asks before dropping the edit, and leaves the player below alone.
  window->key(Qt::Key_Escape);
  run();
  ASSERT_NE(popupButton("Keep editing"), nullptr);
  tap(popupButton("Keep editing"));
  run();
  EXPECT_EQ(editor(), view);
  EXPECT_EQ(screen->playback().bar(), bar);

  // Save asks whether to keep the original first.
  tap(view->saveButton());
  run();
  ASSERT_NE(popupButton("Keep original"), nullptr);
  tap(popupButton("Keep original"));
  runUntil([this] {
    return editor() == nullptr && screen->playback().bar() && screen->playback().bar()->recording().media;
  });
  const QList<SketchRecording> saved = storedRecordings();
  ASSERT_EQ(saved.size(), 1);
  const SketchRecording& cut = saved[0];
  const audio_edit::Segments ms{{0, std::llround(cutFrom / 16.0)}, {std::llround(cutTo / 16.0), 10000}};
  EXPECT_EQ(cut.segs, ms);
  EXPECT_EQ(cut.mime, "audio/wav");
  ASSERT_TRUE(cut.media);
  EXPECT_EQ(cut.line, 1) << "the pin stays";
  ASSERT_TRUE(cut.orig);
  EXPECT_EQ(cut.orig->len, first.size());
  EXPECT_EQ(mediaBytes(cut.origMediaId()), first);
  const std::optional<audio_edit::DecodedAudio> edited = audio_edit::parseWav(mediaBytes(*cut.media));
  ASSERT_TRUE(edited);
  EXPECT_EQ(int64_t(edited->samples.size()), 10 * kRate - (cutTo - cutFrom));
  EXPECT_EQ(edited->samples[size_t(cutFrom)], ramp[size_t(cutTo)]) << "the audio after the cut follows";

  // The bar plays the new audio and offers the kept original.
  bar = screen->playback().bar();
  EXPECT_EQ(bar->recording().media, cut.media);
  run();
  revertFrom(bar);
  runUntil([this, &cut] {
    return screen->playback().bar() && screen->playback().bar()->recording().media != cut.media &&
           !screen->playback().bar()->busy();
  });
  const SketchRecording reverted = storedRecordings()[0];
  EXPECT_FALSE(reverted.segs);
  EXPECT_EQ(reverted.dur, 10000);
  EXPECT_TRUE(reverted.orig);
  EXPECT_EQ(mediaBytes(reverted.currentMediaId()), first);

  // From disk again, once the note's save has run: the recording keeps its original, and the bar offers it.
  reopenFromDisk();
  tap(screen->items().pinChip(r.id));
  runUntilLoaded();
  run();
  ASSERT_EQ(storedRecordings().size(), 1);
  EXPECT_EQ(storedRecordings()[0], reverted);
  ASSERT_NE(screen->playback().bar(), nullptr);
  EXPECT_EQ(screen->playback().bar()->recording().media, reverted.media);
  EXPECT_TRUE(screen->playback().bar()->moreButton()->isVisible());

  // Giving the original up keeps the current audio; the menu goes with it.
  tap(screen->playback().bar()->moreButton());
  run();
  ASSERT_NE(popupButton("Delete kept original"), nullptr);
  tap(popupButton("Delete kept original"));
  run();
  ASSERT_NE(popupButton("Delete original"), nullptr);
  tap(popupButton("Delete original"));
  run();
  ASSERT_EQ(storedRecordings().size(), 1);
  EXPECT_FALSE(storedRecordings()[0].orig);
  EXPECT_EQ(storedRecordings()[0].media, reverted.media);
  EXPECT_FALSE(screen->playback().bar()->moreButton()->isVisible());
}

// The same over a navigator, on which the attachment viewer opens.
class NoteViewerEditTest : public NoteAudioEditTest {
 protected:
  NoteViewerEditTest() {
    window.reset();
    messenger = new AppScaffoldMessenger;
    auto* navigator = new ui::Navigator;
    host = navigator;
    messenger->setChild(new EscapeBoundary(navigator, KeyboardInset::softKeyboard()));
    window = std::make_unique<ui::test_kit::TestWindow>(QSize(600, 560), messenger);
  }
};

TEST_F(NoteViewerEditTest, TheViewersPlayerBarCutsARecordingAndTheNoteKeepsTheCutAfterARestart) {
  const SketchRecording r = writeNoteWithRamp();
  open();
  screen->attachments().previewImage(r.id, false);
  run(300);
  AttachmentPager* pager = nullptr;
  for (QWidget* w : window->widget()->findChildren<QWidget*>())
    if (auto* found = dynamic_cast<AttachmentPager*>(w); found && w->isVisible()) pager = found;
  ASSERT_NE(pager, nullptr);
  runUntil([pager] { return pager->player().bar() != nullptr; });
  PlaybackBar* bar = pager->player().bar();
  ASSERT_NE(bar, nullptr);
  ASSERT_NE(bar->editButton(), nullptr) << "the viewer's bar offers the edit tool";
  AudioPlayerController* const before = pager->player().player();

  AudioEditorView* view = openEditorFrom(bar);
  ASSERT_NE(view, nullptr);
  cutMiddleAndSave(view);
  runUntil([this, pager, before] {
    return editor() == nullptr && pager->player().player() && pager->player().player() != before;
  });
  ASSERT_EQ(storedRecordings().size(), 1);
  const SketchRecording cut = storedRecordings()[0];
  expectCut(cut);
  // The viewer's bar loads the new audio, without playing it.
  ASSERT_NE(pager->player().bar(), nullptr);
  EXPECT_EQ(pager->player().bar()->recording().media, cut.media);
  EXPECT_FALSE(pager->player().player()->playing.value());

  tap(pager->header()->closeButton());
  run(400);
  reopenFromDisk();
  ASSERT_EQ(storedRecordings().size(), 1);
  EXPECT_EQ(storedRecordings()[0], cut);
}

TEST_F(NoteAudioEditTest, AnEditSavedAfterItsPlayerBarClosedIsStillStored) {
  const SketchRecording r = writeNoteWithRamp();
  open();
  tap(screen->items().pinChip(r.id));
  runUntilLoaded();
  ASSERT_NE(screen->playback().bar(), nullptr);
  const QPointer<PlaybackBar> bar(screen->playback().bar());
  AudioEditorView* view = openEditorFrom(bar);
  ASSERT_NE(view, nullptr);
  // The player closes under the open editor, and its bar goes.
  screen->playback().close();
  run();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_TRUE(bar.isNull());
  EXPECT_EQ(screen->playback().bar(), nullptr);
  cutMiddleAndSave(view);
  runUntil([this] { return editor() == nullptr && storedRecordings().value(0).media.has_value(); });
  ASSERT_EQ(storedRecordings().size(), 1);
  expectCut(storedRecordings()[0]);
  EXPECT_EQ(screen->playback().bar(), nullptr) << "a closed player stays closed";
}

// Twenty seconds of espeak-ng's speech recorded into a note through a
// microphone that plays it: cut in the editor, played, reverted, then
// transcribed by the stand-in's PocketSphinx route over the program's own AI
// client and read in the transcript window; a reopen from disk finds the
// reverted recording and its transcript.
class NoteSpeechJourneyTest : public NoteViewerEditTest {
 protected:
  static constexpr int kSpeechRate = 16000;
  static constexpr qint64 kSpeechMs = 20000;

  NoteSpeechJourneyTest() {
    proxy.install();
    proxy.answer = [this](const FakeRequest& request) {
      return request.path == u"/api/ai/transcribe" ? speech_engine::transcribe(request)
                                                   : proxy.routeDefault(request);
    };
    RecordingCenter::resetForTests();
    audio_input::setFactory([this] {
      auto made = std::make_unique<SyntheticInput>(PcmFormat{kSpeechRate, 1});
      const audio_edit::Samples* samples = &speech;
      made->signal = [samples](int64_t frame) {
        return frame < int64_t(samples->size()) ? (*samples)[size_t(frame)] : int16_t(0);
      };
      made->registry = &inputs;
      inputs.push_back(made.get());
      return made;
    });
  }
  ~NoteSpeechJourneyTest() override {
    window.reset();
    RecordingCenter::resetForTests();
    audio_input::resetFactory();
    for (SyntheticInput* input : inputs)
      if (input) input->registry = nullptr;
  }

  // kSpeechMs of espeak-ng reading a few plain sentences, at kSpeechRate; empty when it fails.
  static audio_edit::Samples spoken(const QString& dir) {
    const QString wav = dir + QStringLiteral("/speech.wav");
    QProcess espeak;
    espeak.start(
        QStringLiteral("espeak-ng"),
        {QStringLiteral("-s"), QStringLiteral("140"), QStringLiteral("-w"), wav,
         QStringLiteral("The weather today is cold and windy. We walked to the market in the morning. "
                        "My brother bought fresh bread and a bag of apples. Then we went home and "
                        "made a pot of hot tea. In the evening we read a book by the fire.")});
    if (!espeak.waitForFinished(60'000) || espeak.exitCode() != 0) return {};
    const std::optional<audio_edit::DecodedAudio> voice = audio_edit::parseWav(audio_test_kit::readFile(wav));
    if (!voice) return {};
    audio_edit::Samples samples = audio_edit::resampleMono(voice->samples, voice->rate, kSpeechRate);
    samples.resize(size_t(kSpeechMs * kSpeechRate / 1000), 0);
    return samples;
  }
  // Records kSpeechMs of the speech into the note, pinned to the caret's line; the recording's id.
  QString recordSpeech() {
    tap(screen->bottomBar()->attachChip());
    run(300);
    if (!screen->panel().window()) return {};
    tap(named(screen->panel().window(), QStringLiteral("Record audio")));
    run();
    if (!screen->recordings().recording()) return {};
    const QString recId = RecordingCenter::state.value()->recId;
    if (!screen->panel().liveCard()) return {};
    screen->controller().setSelection(ui::TextSelection::collapsed(10));  // in "notes"
    run();
    tap(named(screen->panel().liveCard(), QStringLiteral("Pin here")));
    run();
    for (qint64 done = 0; done < kSpeechMs; done += 500) {
      inputs.back()->feed(500);
      run(500);
    }
    tap(screen->panel().liveCard()->stopButton());
    run();
    for (int i = 0; i < 50 && RecordingCenter::active(); ++i) run();
    run(100);
    return recId;
  }
  TranscriptWindow* transcriptWindow() const {
    for (QWidget* child : window->widget()->findChildren<QWidget*>())
      if (auto* view = dynamic_cast<TranscriptWindow*>(child); view && child->isVisible()) return view;
    return nullptr;
  }

  FakeAiProxy proxy;
  audio_edit::Samples speech;
  std::vector<SyntheticInput*> inputs;
};

TEST_F(NoteSpeechJourneyTest, SpokenRecordingIsCutPlayedRevertedTranscribedAndFoundAgainAfterAReopen) {
  for (const QString& program : {QStringLiteral("espeak-ng"), speech_engine::kProgram})
    if (QStandardPaths::findExecutable(program).isEmpty()) {
      if (qEnvironmentVariableIsSet("CI"))
        FAIL() << program.toStdString() << " is missing (tools/debian-packages.txt)";
      GTEST_SKIP() << program.toStdString() << " is not installed";
    }
  const QTemporaryDir scratch;
  speech = spoken(scratch.path());
  ASSERT_FALSE(speech.empty()) << "espeak-ng made no WAV";

  writeNote(kPlaybackId, QStringLiteral("Lecture\nnotes"));
  open();
  const QString recId = recordSpeech();
  ASSERT_FALSE(recId.isEmpty());
  ASSERT_FALSE(RecordingCenter::active());
  ASSERT_EQ(storedRecordings().size(), 1);
  const SketchRecording original = storedRecordings()[0];
  EXPECT_EQ(original.id, recId);
  EXPECT_EQ(original.mime, "audio/mp4");
  EXPECT_NEAR(double(original.dur), double(kSpeechMs), 150);
  const QByteArray originalBytes = mediaBytes(recId);
  ASSERT_FALSE(originalBytes.isEmpty());
  close();
  run(700);

  // The note's player bar opens the editor; three seconds are cut out and saved, keeping the original.
  open();
  tap(screen->items().pinChip(recId));
  runUntilLoaded();
  PlaybackBar* bar = screen->playback().bar();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->timeline()->totalText(), "0:20");
  AudioEditorView* view = openEditorFrom(bar);
  ASSERT_NE(view, nullptr) << toastText().toStdString();
  EXPECT_NEAR(view->state().total(), kSpeechMs / 1000.0, 0.2);
  cutAndSave(view, 0.4, 0.55);
  runUntil([this] {
    return editor() == nullptr && screen->playback().bar() && screen->playback().bar()->recording().media;
  });
  ASSERT_EQ(storedRecordings().size(), 1);
  const SketchRecording cut = storedRecordings()[0];
  ASSERT_TRUE(cut.segs);
  ASSERT_EQ(cut.segs->size(), 2u);
  const qint64 cutMs = (*cut.segs)[1].start - (*cut.segs)[0].end;
  EXPECT_NEAR(double(cutMs), 3000, 400);
  EXPECT_NEAR(double(cut.dur), double(original.dur - cutMs), 50);
  ASSERT_TRUE(cut.orig);
  EXPECT_EQ(mediaBytes(cut.origMediaId()), originalBytes);

  // The bar plays the edit through to its end: three seconds shorter than the recording.
  bar = screen->playback().bar();
  EXPECT_EQ(bar->recording().media, cut.media);
  tap(bar->playButton());
  runUntil([this] { return screen->playback().player() && screen->playback().player()->playing.value(); });
  FakeAudioOutput* device = runningOutput();
  ASSERT_NE(device, nullptr);
  device->playToEnd();
  run();
  const double playedMs = 1000.0 * double(device->framesPulled) / device->format.sampleRate;
  EXPECT_NEAR(playedMs, double(cut.dur), 100);
  EXPECT_NEAR(playedMs, double(original.dur - 3000), 450);

  // Back to the original.
  revertFrom(screen->playback().bar());
  runUntil([this, &cut] {
    return screen->playback().bar() && screen->playback().bar()->recording().media != cut.media &&
           !screen->playback().bar()->busy();
  });
  const SketchRecording reverted = storedRecordings()[0];
  EXPECT_FALSE(reverted.segs);
  EXPECT_EQ(reverted.dur, original.dur);
  EXPECT_EQ(reverted.mime, "audio/mp4");
  EXPECT_EQ(mediaBytes(reverted.currentMediaId()), originalBytes);

  // Transcribed by PocketSphinx behind the stand-in proxy.
  bar = screen->playback().bar();
  ASSERT_NE(bar, nullptr);
  tap(bar->transcriptButton());
  runUntilToast(
      QStringLiteral("The transcript of \"%1\" is ready — click the orange Transcribe button to open it.")
          .arg(reverted.title));
  EXPECT_EQ(proxy.count(QStringLiteral("/api/ai/transcribe")), 1);
  const std::optional<Transcript> transcript =
      transcript_store::parseTranscriptBytes(storedTranscript(reverted));
  ASSERT_TRUE(transcript);
  ASSERT_FALSE(transcript->segments.empty());
  QStringList heard;
  qint64 lastStart = -1;
  size_t wordCount = 0;
  for (const TranscriptSegment& sentence : transcript->segments) {
    heard.append(sentence.text);
    ASSERT_TRUE(sentence.words) << "PocketSphinx times every word";
    wordCount += sentence.words->size() / 4;
    for (size_t w = 0; w + 3 < sentence.words->size(); w += 4) {
      const qint64 start = (*sentence.words)[w];
      const qint64 end = (*sentence.words)[w + 1];
      EXPECT_GE(start, lastStart) << "words in time order";
      EXPECT_LE(start, end);
      EXPECT_LE(end, reverted.dur) << "inside the recording";
      lastStart = start;
    }
  }
  EXPECT_GE(wordCount, 10u) << "twenty seconds of speech";
  std::printf("PocketSphinx heard: %s\n", heard.join(u" | ").toUtf8().constData());

  // The transcript window shows the words; a click on one moves the player to its sentence's start.
  tap(bar->transcriptButton());
  run(400);
  TranscriptWindow* shown = transcriptWindow();
  ASSERT_NE(shown, nullptr);
  ASSERT_EQ(shown->state().transcript().segments.size(), transcript->segments.size());
  const int sentence = int(transcript->segments.size()) / 2;
  const TranscriptSegment& target = transcript->segments[size_t(sentence)];
  const int word = int(target.words->size() / 4) - 1;
  TranscriptParagraphView* paragraph =
      shown->paragraphViews().at(size_t(shown->state().paragraphOf(sentence)));
  const QRectF box = paragraph->wordBox(sentence, word);
  ASSERT_FALSE(box.isEmpty());
  AudioPlayerController* player = screen->playback().player();
  ASSERT_NE(player, nullptr);
  player->seek(reverted.dur / 1000.0 - 0.5);
  run();
  window->click(paragraph->mapTo(window->widget(), box.center()));
  run();
  EXPECT_NEAR(player->position.value(), target.start / 1000.0, 0.01);
  EXPECT_EQ(shown->state().playState().sentence(), sentence);
  tap(named(shown, QStringLiteral("Close")));
  run(400);

  // From disk again, once the note's save has run.
  reopenFromDisk();
  ASSERT_EQ(storedRecordings().size(), 1);
  EXPECT_EQ(storedRecordings()[0], reverted);
  EXPECT_EQ(mediaBytes(reverted.currentMediaId()), originalBytes);
  const std::optional<Transcript> again = transcript_store::parseTranscriptBytes(storedTranscript(reverted));
  ASSERT_TRUE(again);
  EXPECT_EQ(again->encode(), transcript->encode());
  tap(screen->items().pinChip(recId));
  runUntilLoaded();
  ASSERT_NE(screen->playback().bar(), nullptr);
  run();
  EXPECT_EQ(screen->playback().bar()->transcriptButton()->toolTip(), "Open transcript");
  EXPECT_EQ(proxy.count(QStringLiteral("/api/ai/transcribe")), 1) << "nothing transcribed again";
}

}  // namespace
