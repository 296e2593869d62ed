// A sketchpad recorded into and played back through the real window, on the
// real repository and core with a made-up microphone and a sound card played
// by hand: strokes drawn with the pen while it records carry the recording
// and their time into it; the recording plays from the sketchpad's own bar;
// zoomed in, handwriting near the right edge of the view raises the advance
// cue and the view drifts ahead after the writer's pause; the bar's "Go to
// the highlighted ink" brings the stroke written at the moment playing into
// view, where it glows under its ink; at the end of the page the next-line cue takes the view to the next
// line; a WAV file attached plays from the same bar, whose edit tool cuts it;
// and after the repository is opened again from disk the recordings, the cut
// and the stamped strokes are there.
#include <QtTest/QTest>

#include "audio/audio_edit.h"
#include "audio/audio_job_state.h"
#include "audio/audio_player_io.h"
#include "audio/playback_center.h"
#include "audio/playback_gate.h"
#include "audio_test_kit.h"
#include "bridge/qen.h"
#include "home_fixture.h"
#include "ink/ink.h"
#include "kit/escape_stack.h"
#include "main/doc_screens.h"
#include "program_end.h"
#include "recording/recording_center.h"
#include "screens/audio_editor/audio_editor_rows.h"
#include "screens/audio_editor/audio_editor_view.h"
#include "screens/audio_editor/waveform_view.h"
#include "screens/panes/attachments/attachments_window.h"
#include "screens/panes/doc_header.h"
#include "screens/panes/players/audio_job_icon.h"
#include "screens/panes/players/playback_bar.h"
#include "screens/panes/players/recording_controls.h"
#include "screens/panes/players/sketch_audio_views.h"
#include "screens/sketch/canvas/sketch_page_view.h"
#include "screens/sketch/canvas/sketch_write_along.h"
#include "screens/sketch/sketchpad_screen.h"
#include "ui/controls.h"
#include "ui/popups.h"

namespace {

class SketchRecordingJourneyTest : public HomeTest {
 protected:
  SketchRecordingJourneyTest() {
    RecordingCenter::resetForTests();
    PlaybackCenter::reset();
    PlaybackGate::reset();
    PlayerCollapse::reset();
    audio_input::setFactory([this] {
      auto made = std::make_unique<SyntheticInput>(PcmFormat{44100, 1});
      made->signal = audio_test_kit::sine(440, 16000, 44100);
      made->registry = &inputs;
      inputs.push_back(made.get());
      return made;
    });
    startRepo();
    doc_screens::install();
    makeShell();
  }
  ~SketchRecordingJourneyTest() override {
    window.reset();
    RecordingCenter::resetForTests();
    PlaybackCenter::reset();
    audio_input::resetFactory();
    for (SyntheticInput* input : inputs)
      if (input) input->registry = nullptr;
  }

  SketchpadScreen* screen() const { return findOn<SketchpadScreen>(topPage()); }
  SketchpadScreen* open(const QString& id) {
    openings.push_back(watch(open_doc::openDoc(home(0), {id, "sketchpad", ""}, AppThemeKey::standardLight)));
    pump(600);
    return screen();
  }
  void leave() {
    auto* boundary = findOn<EscapeBoundary>(topPage());
    ASSERT_TRUE(boundary);
    ASSERT_TRUE(EscapeBoundary::leave(boundary));
    run();
    pump(700);
  }
  SketchpadScreen* reopen(const QString& id) {
    leave();
    endProgram();
    window.reset();
    Repo::resetForTests();
    KV::resetForTests();
    EXPECT_TRUE(watch(KV::init())->succeeded());
    startRepo();
    makeShell();
    return open(id);
  }
  // The microphone delivers as much as the clock moved. With `animating`, something on screen keeps
  // asking for frames, so the frames run without settling in between.
  void speak(qint64 ms, bool animating = false) {
    const qint64 end = Clock::monotonicMs() + ms;
    while (Clock::monotonicMs() < end) {
      const qint64 from = Clock::monotonicMs();
      if (animating)
        frames(48);
      else
        pump(48);
      inputs.back()->feed(Clock::monotonicMs() - from);
    }
  }
  void frames(qint64 ms) {
    for (qint64 t = 0; t < ms; t += 16) {
      env.pump(16);
      settleTurn();
    }
  }
  // The microphone hears as long as the stroke takes.
  void drawWhileSpeaking(const QList<QPointF>& points) {
    const qint64 from = Clock::monotonicMs();
    penThrough(points);
    inputs.back()->feed(Clock::monotonicMs() - from);
  }
  QPointF onPage(int page, double x, double y) const {
    PageCanvas* c = screen()->pageCanvas(page);
    return QPointF(c->mapTo(window->widget(), QPointF(x, y) * c->params().pageWidth));
  }
  // A pen stroke through points of the window, a frame apart.
  void penThrough(const QList<QPointF>& points) {
    auto pen = window->stylus();
    pen.down(points.front());
    for (qsizetype i = 1; i < points.size(); ++i) {
      pump(16);
      pen.moveTo(points[i]);
    }
    pen.up();
    run();
  }
  // A handwritten letter, a small zigzag, with its left edge at a point of the window.
  void letterAt(QPointF at, double size) {
    penThrough({at, at + QPointF(size * 0.3, -size), at + QPointF(size * 0.6, 0), at + QPointF(size, -size)});
    pump(120);
  }
  template <typename T>
  T* visible() const {
    for (QWidget* w : window->widget()->findChildren<QWidget*>())
      if (auto* found = dynamic_cast<T*>(w); found && w->isVisible()) return found;
    return nullptr;
  }
  // A visible button of a pop-up card (a dialog or a menu) with this text.
  ui::Button* popupButton(const QString& text) const {
    for (QWidget* child : window->widget()->findChildren<QWidget*>()) {
      auto* b = dynamic_cast<ui::Button*>(child);
      if (b && b->isVisible() && b->text() == text && dynamic_cast<ui::PopupCard*>(b->parentWidget()))
        return b;
    }
    return nullptr;
  }
  // Players and the editor read audio on workers.
  void runUntil(const std::function<bool()>& done) {
    audio_test_kit::runWorkersUntil(done, [this] { pump(16); });
  }
  // The device plays on, its decoder reading on a worker, until the position reaches ms.
  // The device plays on, its decoder reading on a worker, until the position reaches ms or the end.
  void playTo(qint64 ms) {
    audio_test_kit::runWorkersUntil(
        [this, ms] {
          const std::optional<SketchPlayback::Position>& at = SketchPlayback::current.value();
          return !soundCard.running() || (at && at->ms >= ms);
        },
        [this] {
          if (FakeAudioOutput* device = soundCard.running()) device->play(40);
          pump(16);
        });
  }
  static QList<SketchRecording> storedRecordings(const QString& id) {
    return SketchRecordings::parseList(qen::sketchRecordings(id)).items;
  }
  static QList<InkStroke> storedStrokes(const QString& id, int page = 0) {
    QList<InkStroke> strokes;
    for (const QString& text : qen::sketchStrokes(id, page))
      if (std::optional<InkStroke> s = InkStroke::tryParse(text)) strokes << *s;
    return strokes;
  }

  // A click while something on screen animates.
  void tap(const QWidget* widget) {
    ASSERT_TRUE(widget);
    window->click(centre(widget));
    frames(50);
  }
  AttachmentCard* card(const QString& key) const {
    AttachmentsWindow* w = screen() ? screen()->attachments().window() : nullptr;
    if (!w) return nullptr;
    for (AttachmentCard* c : w->cards())
      if (c->item().key == key) return c;
    return nullptr;
  }

  std::vector<SyntheticInput*> inputs;
  FakeSoundCard soundCard;
  std::vector<std::shared_ptr<TaskOutcome<void>>> openings;
};

TEST_F(SketchRecordingJourneyTest, WritingAlongARecordingFollowsTheInkAndTheCutSurvivesAReopen) {
  const QString id = makeDoc(QStringLiteral("sketchpad"), QStringLiteral("Lecture"));
  SketchpadScreen* pad = open(id);
  ASSERT_TRUE(pad && pad->isLoaded());
  press("Sketch tools");
  ASSERT_TRUE(pad->tools().drawingEnabled);

  // Recording: a stroke a second in, another three seconds in, each stamped with the recording.
  auto start = watch(pad->recordings().toggleRecord());
  run();
  ASSERT_TRUE(start->done);
  ASSERT_TRUE(pad->recordings().recording());
  const QString recId = RecordingCenter::state.value()->recId;
  EXPECT_EQ(pad->tools().recordingId, recId);
  speak(1000);
  const qint64 firstAt = RecordingCenter::recordedMs();
  drawWhileSpeaking({onPage(0, 0.2, 0.2), onPage(0, 0.3, 0.21), onPage(0, 0.4, 0.2)});
  speak(2000);
  const qint64 secondAt = RecordingCenter::recordedMs();
  drawWhileSpeaking({onPage(0, 0.2, 0.5), onPage(0, 0.3, 0.51), onPage(0, 0.4, 0.5)});
  speak(1000);
  auto stop = watch(pad->recordings().toggleRecord());
  for (int i = 0; i < 50 && RecordingCenter::active(); ++i) run();
  pump(100);
  ASSERT_TRUE(stop->done);
  EXPECT_FALSE(pad->tools().recordingId) << "strokes after the stop are not stamped";
  ASSERT_EQ(pad->recordings().list().size(), 1);
  const SketchRecording recorded = pad->recordings().list().first();
  EXPECT_EQ(recorded.id, recId);
  EXPECT_GT(recorded.dur, secondAt + 500);
  QList<InkStroke> strokes = storedStrokes(id);
  ASSERT_EQ(strokes.size(), 2);
  EXPECT_EQ(strokes[0].rec, recId);
  EXPECT_EQ(strokes[1].rec, recId);
  // Stamped with the time into the recording at which the pen went down.
  EXPECT_NEAR(double(strokes[0].rt.value_or(-1)), double(firstAt), 20);
  EXPECT_NEAR(double(strokes[1].rt.value_or(-1)), double(secondAt), 20);
  ASSERT_GT(secondAt - firstAt, 1900);

  // The recording plays from the sketchpad's own bar.
  auto opening = watch(pad->playback().open(recorded));
  runUntil([pad] { return pad->playback().bar() != nullptr; });
  PlaybackBar* bar = pad->playback().bar();
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(bar->isVisible());
  EXPECT_LE(bar->geometry().bottom(), pad->height() - doc_header::kBarHeight) << "above the bottom bar";
  ASSERT_NE(bar->locateButton(), nullptr);
  EXPECT_EQ(bar->locateButton()->toolTip(), "Go to the highlighted ink");
  ASSERT_NE(bar->pinButton(), nullptr);
  ASSERT_NE(bar->editButton(), nullptr);
  click(bar->playButton());
  runUntil([pad] { return pad->playback().player() && pad->playback().player()->playing.value(); });
  ASSERT_NE(soundCard.running(), nullptr);
  // Between the two strokes.
  const qint64 between = (firstAt + secondAt) / 2;
  playTo(between);
  ASSERT_TRUE(SketchPlayback::current.value());
  ASSERT_LT(SketchPlayback::current.value()->ms, secondAt);
  ASSERT_GT(SketchPlayback::current.value()->ms, firstAt);
  click(bar->playButton());
  ASSERT_FALSE(pad->playback().player()->playing.value()) << "paused between the strokes";
  // The first stroke, written a moment before what plays, glows under its ink; the second does not yet.
  PageCanvas* canvas = pad->pageCanvas(0);
  ASSERT_NE(canvas, nullptr);
  ASSERT_TRUE(canvas->glow());
  ASSERT_EQ(canvas->glow()->word.indexes.size(), 1);
  EXPECT_EQ(canvas->strokes()[canvas->glow()->word.indexes[0]]->rt, strokes[0].rt);

  // Going to the ink written at what plays: the first stroke, a third of the way down the view.
  SketchPageView* view = pad->pageView();
  view->jumpToOffsets(0, view->pageLayout().vMaxExtent());
  run();
  click(bar->locateButton());
  pump(600);
  const sketch_layout::Layout fit = view->pageLayout();
  double strokeTop = strokes[0].pts.first().y();
  for (const QPointF& p : strokes[0].pts) strokeTop = std::min(strokeTop, p.y());
  EXPECT_NEAR(view->vScroll(),
              std::clamp(fit.rowOffset(0) + strokeTop * fit.pageWidthAt() - view->height() / 3.0, 0.0,
                         fit.vMaxExtent()),
              1);

  // Playing on from there.
  click(bar->playButton());
  runUntil([pad] { return pad->playback().player()->playing.value(); });

  // Zoomed in, a line of handwriting towards the right edge of the view while it plays.
  const QPointF middle(window->widget()->width() / 2.0, window->widget()->height() / 2.0);
  for (int i = 0; i < 60 && view->zoom() < 3; ++i) {
    QTest::keyPress(window->handle(), Qt::Key_Control, Qt::ControlModifier);
    window->wheel(middle, QPoint(0, 120));
    QTest::keyRelease(window->handle(), Qt::Key_Control, Qt::NoModifier);
    run();
  }
  pump(300);
  ASSERT_GE(view->zoom(), 3);
  SketchWriteAlong& along = pad->writeAlong();
  EXPECT_FALSE(along.cue().value()) << "no cue before writing";
  const double w = view->width();
  const double u0 = view->hScroll();
  ASSERT_GT(view->pageLayout().hMaxExtent() - u0, 0.55 * w) << "the page goes on to the right";
  // Every state the forward cue goes through: time runs on between the strokes.
  QList<WriteAlongCueData> states;
  Subscription watching = along.cue().listen([&states](const std::optional<WriteAlongCueData>& d) {
    if (d) states << *d;
  });
  const double letter = 0.012 * view->pageLayout().pageWidthAt();
  ASSERT_TRUE(pad->playback().player()->playing.value()) << "written along while it plays";
  for (double x = w * 0.6; x < w * 0.9; x += letter * 1.4) letterAt(QPointF(x, middle.y()), letter);
  pump(1200);
  watching.cancel();
  const auto advance = std::find_if(states.begin(), states.end(), [](const WriteAlongCueData& d) {
    return d.shown && !d.wrap && !d.fired && d.level >= 0.99;
  });
  ASSERT_NE(advance, states.end()) << "the advance cue showed";
  EXPECT_NEAR(advance->y, middle.y() - letter / 2, letter) << "level with the line";
  const auto armed =
      std::find_if(advance, states.end(), [](const WriteAlongCueData& d) { return d.armMs > 0; });
  ASSERT_NE(armed, states.end()) << "its ring filled before the step";
  const auto fired = std::find_if(armed, states.end(), [](const WriteAlongCueData& d) { return d.fired; });
  ASSERT_NE(fired, states.end());
  EXPECT_GT(view->hScroll(), u0 + 0.2 * w) << "the view drifted ahead";
  EXPECT_EQ(along.cueView()->geometry().right(), pad->width() - 1) << "at the right edge";
  // Written on to the end of the page: the next-line cue, and a tap on it goes to the next line's start.
  ASSERT_TRUE(along.cue().value());
  const WriteAlongCueData wrap = *along.cue().value();
  ASSERT_TRUE(wrap.wrap && wrap.shown && !wrap.fired);
  ASSERT_GE(wrap.level, 0.4);
  const double uEnd = view->hScroll();
  const double vEnd = view->vScroll();
  const WriteLine line = *along.tracker().line();
  click(along.cueView());
  pump(600);
  EXPECT_LT(view->hScroll(), uEnd - w) << "back to the start of the line";
  EXPECT_NEAR(view->vScroll() - vEnd, along.tracker().pitch() * view->pageLayout().pageWidthAt(), 2)
      << "one line down";
  ASSERT_TRUE(along.tracker().expected());
  EXPECT_NEAR(along.tracker().expected()->y, line.coreCentre() + along.tracker().pitch(), 1e-9);

  // Played on past the second stroke (to its end here): the locate goes to the second stroke.
  playTo(secondAt + 300);
  click(bar->locateButton());
  pump(600);
  const sketch_layout::Layout zoomed = view->pageLayout();
  EXPECT_NEAR(view->vScroll(),
              std::clamp(zoomed.rowOffset(0) + 0.5 * zoomed.pageWidthAt() - view->height() / 3.0, 0.0,
                         zoomed.vMaxExtent()),
              0.02 * zoomed.pageWidthAt())
      << "past the second stroke's time, the second stroke";

  // A WAV file attached to the sketchpad plays from the same bar, whose edit tool cuts a second out of it.
  constexpr int kRate = 16000;
  audio_edit::Samples ramp;
  for (int i = 0; i < 10 * kRate; ++i) ramp.push_back(int16_t(i % 20000));
  auto inserting = watch(
      pad->recordings().insertAudioFile({audio_edit::encodeWavMono(ramp, kRate), QStringLiteral("audio/wav"),
                                         QStringLiteral("Interview.final.wav")}));
  runUntil([&inserting] { return inserting->done; });
  ASSERT_TRUE(inserting->succeeded());
  EXPECT_FALSE(pad->mediaBusy());
  EXPECT_TRUE(toasted("Audio added — pin it to a page from the recordings list"));
  ASSERT_EQ(pad->recordings().list().size(), 2);
  const SketchRecording attached = pad->recordings().list().last();
  EXPECT_EQ(attached.title, "Interview.final");
  EXPECT_NEAR(double(attached.dur), 10000, 100);
  auto reopening = watch(pad->playback().open(attached));
  runUntil([pad, &attached] {
    return pad->playback().bar() && pad->playback().bar()->recording().id == attached.id;
  });
  bar = pad->playback().bar();
  ASSERT_NE(bar, nullptr);
  click(bar->editButton());
  runUntil([bar] { return bar->editIcon()->state() == AudioJobState::ready; });
  click(bar->editButton());
  run();
  AudioEditorView* editor = visible<AudioEditorView>();
  ASSERT_NE(editor, nullptr);
  WaveformView* wave = editor->waveform();
  const QPointF from =
      QPointF(wave->mapTo(window->widget(), QPoint(int(wave->width() * 0.4), WaveformView::kHeight / 2)));
  const QPointF to =
      QPointF(wave->mapTo(window->widget(), QPoint(int(wave->width() * 0.6), WaveformView::kHeight / 2)));
  auto mouse = window->mouse();
  mouse.down(from);
  for (int step = 1; step <= 8; ++step) {
    mouse.moveTo(from + (to - from) * (step / 8.0));
    pump(16);
  }
  mouse.up();
  run();
  ASSERT_TRUE(editor->state().hasSelection());
  click(editor->actions()->remove());
  click(editor->saveButton());
  ASSERT_NE(popupButton("Keep original"), nullptr);
  click(popupButton("Keep original"));
  runUntil([pad] { return pad->playback().bar() && pad->playback().bar()->recording().segs; });
  ASSERT_NE(pad->playback().bar(), nullptr);
  EXPECT_EQ(pad->playback().playing()->id, attached.id) << "the bar plays the new audio";
  ASSERT_EQ(storedRecordings(id).size(), 2);
  EXPECT_TRUE(storedRecordings(id).last().segs) << "the cut is stored";
  EXPECT_NEAR(double(storedRecordings(id).last().dur), 8000, 600);

  // Closed and read again from disk: the recording with its cut and the stamped strokes.
  const int written = int(storedStrokes(id).size());
  EXPECT_GT(written, 6) << "the handwriting is stored";
  pad = reopen(id);
  ASSERT_TRUE(pad && pad->isLoaded());
  ASSERT_EQ(pad->recordings().list().size(), 2);
  EXPECT_EQ(pad->recordings().list().first().id, recId);
  EXPECT_FALSE(pad->recordings().list().first().segs);
  const SketchRecording& back = pad->recordings().list().last();
  EXPECT_EQ(back.id, attached.id);
  EXPECT_TRUE(back.segs);
  EXPECT_TRUE(back.orig) << "the original is kept";
  strokes = storedStrokes(id);
  ASSERT_EQ(strokes.size(), written);
  EXPECT_EQ(strokes[0].rec, recId);
  EXPECT_EQ(strokes[1].rec, recId);
  EXPECT_FALSE(strokes.last().rec) << "written while it played, not while it recorded";
  EXPECT_FALSE(pad->writeAlong().cue().value()) << "nothing of write-along is stored";
}

TEST_F(SketchRecordingJourneyTest, AnAudioFileWithoutAudioIsRefusedWithANoticeInsteadOfListed) {
  const QString id = makeDoc("sketchpad", "Seminar");
  SketchpadScreen* pad = open(id);
  ASSERT_TRUE(pad && pad->isLoaded());
  // A failure's notice stays until dismissed, its text on a body of its own.
  const auto noticeShown = [this](const QString& text) {
    const ui::ToastView* view = shell->pane(0)->messenger()->currentView();
    if (toasted(text) || !view) return toasted(text);
    const QList<QWidget*> parts = view->findChildren<QWidget*>();
    return std::any_of(parts.cbegin(), parts.cend(),
                       [&text](const QWidget* w) { return w->accessibleName() == text; });
  };
  for (const audio_test_kit::RefusedAudioFile& c : audio_test_kit::refusedAudioFiles()) {
    SCOPED_TRACE(c.why);
    auto inserting = watch(pad->recordings().insertAudioFile(
        {c.bytes, QStringLiteral("audio/wav"), QStringLiteral("Broken.wav")}));
    runUntil([&inserting] { return inserting->done; });
    ASSERT_TRUE(inserting->succeeded());
    EXPECT_TRUE(noticeShown(c.notice));
    EXPECT_FALSE(pad->mediaBusy());
    EXPECT_TRUE(pad->recordings().list().isEmpty());
  }
  pad = reopen(id);
  EXPECT_TRUE(pad->recordings().list().isEmpty()) << "nothing was stored";
}

TEST_F(SketchRecordingJourneyTest, RecordedFromTheAttachmentsWindowItIsListedPinnedAndStaysAfterAReopen) {
  const QString id = makeDoc("sketchpad", "Seminar");
  SketchpadScreen* pad = open(id);
  ASSERT_TRUE(pad && pad->isLoaded());
  press("Attachments");
  ASSERT_TRUE(pad->attachments().window());
  ASSERT_TRUE(pad->attachments().window()->showsEmptyHint());

  // While it records, the live card's pulse keeps asking for frames.
  tap(pressable("Record audio"));
  ASSERT_TRUE(pad->recordings().recording());
  const QString recId = RecordingCenter::state.value()->recId;
  ASSERT_FALSE(recId.isEmpty());
  LiveRecordingCard* live = visible<LiveRecordingCard>();
  ASSERT_TRUE(live) << "the window shows the running recording";
  ASSERT_TRUE(pad->attachments().window()->isAncestorOf(live));
  // Asked again while it records, the card shakes; no second recording starts.
  const int shakes = LiveRecordingCard::_shakes.value();
  tap(pressable("Record audio"));
  EXPECT_EQ(LiveRecordingCard::_shakes.value(), shakes + 1);
  EXPECT_EQ(RecordingCenter::state.value()->recId, recId);
  speak(1500, true);

  // The live card's pin puts the running recording on the page.
  tap(pressable("Pin to this page"));
  ASSERT_EQ(pad->pages().at(0).audio.size(), 1);
  EXPECT_EQ(pad->pages().at(0).audio[0].id, recId);
  speak(1500, true);
  live = visible<LiveRecordingCard>();
  ASSERT_TRUE(live);
  tap(live->stopButton());
  for (int i = 0; i < 50 && RecordingCenter::active(); ++i) run();
  pump(300);
  ASSERT_FALSE(pad->recordings().recording());
  EXPECT_FALSE(visible<LiveRecordingCard>()) << "the live card goes with the recording";
  ASSERT_TRUE(card("r:" + recId)) << "listed once stopped";
  EXPECT_EQ(card("r:" + recId)->item().subtitle, "Voice recording · 0:03");
  ASSERT_EQ(storedRecordings(id).size(), 1);
  EXPECT_EQ(storedRecordings(id).front().id, recId);

  // Read again from disk: listed and pinned.
  pad = reopen(id);
  ASSERT_TRUE(pad && pad->isLoaded());
  ASSERT_EQ(pad->pages().at(0).audio.size(), 1);
  EXPECT_EQ(pad->pages().at(0).audio[0].id, recId);
  press("Attachments");
  ASSERT_TRUE(card("r:" + recId));
  EXPECT_TRUE(pressable("Unpin from the page")) << "its card shows it pinned";

  // Removed from its card after asking: the recording and its chip go, in one step that undo brings back.
  click(card("r:" + recId)->removeButton());
  ASSERT_NE(popupButton("Delete"), nullptr);
  click(popupButton("Delete"));
  pump(300);
  EXPECT_FALSE(card("r:" + recId));
  EXPECT_TRUE(storedRecordings(id).isEmpty());
  EXPECT_TRUE(pad->pages().at(0).audio.isEmpty());
  ASSERT_EQ(pad->undoCount(), 1);
  auto undoing = watch(pad->_undo());
  pump(300);
  ASSERT_TRUE(undoing->succeeded());
  ASSERT_EQ(storedRecordings(id).size(), 1);
  EXPECT_EQ(pad->pages().at(0).audio.value(0).id, recId);

  // Its card plays it in the sketchpad's own bar.
  AttachmentCard* listed = card("r:" + recId);
  ASSERT_TRUE(listed);
  window->click(QPointF(listed->mapTo(window->widget(), QPoint(30, listed->height() / 2))));
  runUntil([pad, &recId] { return pad->playback().bar() && pad->playback().bar()->recording().id == recId; });
  ASSERT_TRUE(pad->playback().playing());
  EXPECT_EQ(pad->playback().playing()->id, recId);

  // The window stays open above the bar: neither covers the other.
  ASSERT_TRUE(pad->attachments().isOpen());
  pump(300);
  const QRect bar = pad->playback().bar()->geometry();
  const QRect listing = static_cast<QWidget*>(pad->attachments().window())->geometry();
  EXPECT_FALSE(listing.intersects(bar)) << "window " << listing.top() << ".." << listing.bottom() << ", bar "
                                        << bar.top() << ".." << bar.bottom();
  EXPECT_LT(listing.bottom(), bar.top()) << "the window above the bar";
  EXPECT_GT(listing.height(), 0);
}

}  // namespace
