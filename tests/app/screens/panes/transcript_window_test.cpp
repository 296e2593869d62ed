// The transcript window through the real window: opened from a playback
// bar's transcript tool on a stored transcript, its words aligned to time,
// a click on a word seeking the player, edits stored and undone, and the
// rule of one window at a time that goes with its player.
#include <QtCore/QPointer>
#include <QtGui/QClipboard>
#include <QtWidgets/QApplication>

#include "ai/transcript_store.h"
#include "audio/audio_edit.h"
#include "audio/audio_player_io.h"
#include "audio/playback_center.h"
#include "audio/playback_gate.h"
#include "audio_test_kit.h"
#include "base/uncaught.h"
#include "kit/glass.h"
#include "platform/media_store_io.h"
#include "repo_test.h"
#include "screens/panes/players/playback_bar.h"
#include "screens/panes/players/retranscribe_dialog.h"
#include "screens/panes/players/sketch_audio.h"
#include "screens/panes/players/sketch_audio_views.h"
#include "screens/panes/players/speaker_dialog.h"
#include "screens/panes/players/transcript_action_bar.h"
#include "screens/panes/players/transcript_dock.h"
#include "screens/panes/players/transcript_paragraph_view.h"
#include "screens/panes/players/transcript_route.h"
#include "screens/panes/players/transcript_title_bar.h"
#include "screens/panes/players/transcript_tools.h"
#include "screens/panes/players/transcript_window.h"
#include "screens/panes/text_prompt.h"
#include "speech_fixture.h"
#include "ui/controls.h"
#include "ui/navigator.h"
#include "ui/scroll_view.h"
#include "ui/test_kit/ui_test_kit.h"
#include "ui/text_field.h"
#include "ui/toast.h"

namespace {

// Wraps one flat list in a shared, read-only vector, the form a segment takes for its word times.
// Four numbers make up a word, so the length has to be a multiple of four.
std::shared_ptr<const std::vector<qint64>> wordTimes(std::vector<qint64> values) {
  return std::make_shared<const std::vector<qint64>>(std::move(values));
}

// Two speakers; every word timed (start, end, first character, end character).
Transcript spokenTranscript() {
  // Times are in milliseconds, while the player's position is in seconds. Characters count from 0
  // and the end is exclusive: in "Hello there world." the group 450, 900, 6, 11 is "there",
  // characters 6 to 10, spoken from 0.45 s to 0.9 s. The full stop belongs to the last word, hence
  // 12 to 18.
  TranscriptSegment first{1,     0,
                          1500,  QStringLiteral("Hello there world."),
                          false, wordTimes({0, 400, 0, 5, 450, 900, 6, 11, 950, 1500, 12, 18})};
  TranscriptSegment second{2,     2000,
                           3500,  QStringLiteral("Second voice here."),
                           false, wordTimes({2000, 2600, 0, 6, 2650, 3000, 7, 12, 3050, 3500, 13, 18})};
  return Transcript({first, second}, true);
}

// Base fixture: an app window with one page, `host`, on which the tests place playback bars and
// from which they open dialogs. Tests send real mouse and key input through `window` and then call
// `run`, because opening, closing, storing and scrolling need event turns and time to finish.
class TranscriptWindowTest : public RepoTest {
 protected:
  // The stores and gates are process-wide, so they are reset before `start` and leave nothing over
  // from an earlier test. `host` has to exist before the push, as the route's builder hands out
  // that pointer. The 520 by 760 window counts as narrow, so a transcript window fills its bounds
  // here and cannot be moved.
  TranscriptWindowTest() {
    MediaStore::reset();
    PlaybackGate::reset();
    PlaybackCenter::reset();
    PlayerCollapse::reset();
    start();
    messenger = new AppScaffoldMessenger;
    navigator = new ui::Navigator;
    messenger->setChild(navigator);
    window = std::make_unique<ui::test_kit::TestWindow>(QSize(520, 760), messenger);
    host = new QWidget;
    navigator->push(std::make_unique<ui::PageRoute>([this] { return host; }));
    run(400);
  }
  // The window goes first because the bars and transcript windows in it hold raw pointers to the
  // controllers in `players`. Left to the members' own destruction, the order would be the
  // reverse: `players` is declared last and would be destroyed first.
  ~TranscriptWindowTest() override {
    window.reset();
    players.clear();
    PlaybackGate::reset();
    PlayerCollapse::reset();
    Repo::resetForTests();
  }

  // Builds an equal recording on each call, so the audio key, the transcript key and the bar agree
  // without a shared object. The 6000 ms match the length of the sine file in `loadPlayer` and
  // show up as "0:06" in the title row.
  SketchRecording talk() const {
    SketchRecording r;
    r.id = QStringLiteral("rec-talk");
    r.title = QStringLiteral("Standup");
    r.dur = 6000;
    r.mime = QStringLiteral("audio/mp4");
    return r;
  }
  // The transcript is stored under its own key, apart from the audio, which lies under
  // `talk().id`. A failed assertion here leaves just this helper; the test itself goes on.
  void storeTranscript(const Transcript& t) {
    ASSERT_TRUE(settle(MediaStore::put(talk().transcriptId(), t.encode().toUtf8()))->succeeded());
  }
  // Reads and parses the store afresh on each call, so a test sees what was really written and not
  // what the window holds in memory. A failed read gives an empty result.
  std::optional<Transcript> storedTranscript() {
    const auto read = settle(MediaStore::get(talk().transcriptId()));
    return read->succeeded() ? transcript_store::parseTranscriptBytes(*read->value) : std::nullopt;
  }
  // The audio file is written first, since the loader looks for it under the recording's key.
  // Loading runs on workers, so the event loop is turned until the outcome is in. The fixture
  // keeps ownership and the caller gets a borrowed pointer, which stays valid when `players` grows
  // because the vector holds unique pointers. A failed load returns null.
  AudioPlayerController* loadPlayer() {
    const auto file = settle(MediaStore::fileForKey(talk().id));
    EXPECT_TRUE(file->value);
    audio_test_kit::writeSineFile(*file->value, 6000);
    auto outcome = watch(sketch_audio::loadRecordingPlayer(
        talk(), QStringLiteral("doc-1"), [](const QString&) {}, false));
    audio_test_kit::runWorkersUntil([&] { return outcome->done; }, [this] { run(5); });
    if (!outcome->value || !*outcome->value) return nullptr;
    players.push_back(std::move(*outcome->value));
    return players.back().get();
  }
  // The bar becomes a child of `host`, so it goes with the page unless a test deletes it earlier.
  // It needs an explicit `show`, as Qt keeps a child hidden when it is added to a parent that is
  // already visible.
  PlaybackBar* openBar(AudioPlayerController* player) {
    PlaybackBarConfig config;
    config.controller = player;
    config.docId = QStringLiteral("doc-1");
    auto* bar = new PlaybackBar(talk(), std::move(config), host);
    bar->setGeometry(10, 600, 400, int(bar->preferredHeight()));
    bar->show();
    run();
    return bar;
  }
  // Turns the event loop before and after moving the clock: the first turns let queued work start
  // its timers, so that `ms` counts for them, and the last ones let what those timers set off
  // arrive before the test looks.
  void run(qint64 ms = 20) {
    for (int i = 0; i < 5; ++i) settleTurn();
    env.pump(ms);
    for (int i = 0; i < 5; ++i) settleTurn();
  }
  QPointF at(const QWidget* w, QPointF local) const { return w->mapTo(window->widget(), local); }
  // Clicks the middle of a widget and waits 400 ms for what the click opens or closes. A null
  // widget, such as a `named` lookup that found nothing, is reported as a failure here instead of
  // being dereferenced.
  void tap(const QWidget* w) {
    ASSERT_NE(w, nullptr);
    window->click(at(w, QRectF(w->rect()).center()));
    run(400);
  }
  // Finds the first visible widget below `root` whose tooltip or accessible name is exactly
  // `name`. Hidden widgets are passed over, so null also serves as proof that a control is not on
  // show.
  QWidget* named(QWidget* root, const QString& name) const {
    for (QWidget* w : root->findChildren<QWidget*>())
      if (w->isVisible() && (w->toolTip() == name || w->accessibleName() == name)) return w;
    return nullptr;
  }
  // Our views carry no meta-object of their own: found by their C++ type.
  template <typename T>
  std::vector<T*> viewsOf() const {
    // Results come in tree order and leave out hidden widgets. That is why the tests take an empty
    // list to mean that a dialog or window has closed.
    std::vector<T*> found;
    for (QWidget* w : window->widget()->findChildren<QWidget*>())
      if (auto* view = dynamic_cast<T*>(w); view && w->isVisible()) found.push_back(view);
    return found;
  }
  // Looks at the widgets on screen, whereas `transcript_window::openWindow` answers from the
  // module's own record of the open route. The tests check both after a close, since either could
  // lag behind the other.
  TranscriptWindow* shownWindow() const {
    const auto shown = viewsOf<TranscriptWindow>();
    return shown.empty() ? nullptr : shown.front();
  }
  // An empty string stands both for no toast and for a toast without text.
  QString toastOf(TranscriptWindow* w) const {
    const ui::Toast* t = w->toastAnchor()->current();
    return t ? t->content.text.value_or(QString()) : QString();
  }

  FakeSoundCard soundCard;
  ui::test_kit::UiEnvironment env;
  // The fixture does not delete these three itself: the messenger is handed to the test window,
  // the navigator to the messenger, and the host to the page route.
  AppScaffoldMessenger* messenger = nullptr;
  ui::Navigator* navigator = nullptr;
  QWidget* host = nullptr;
  std::unique_ptr<ui::test_kit::TestWindow> window;
  std::vector<std::unique_ptr<AudioPlayerController>> players;
};

TEST_F(TranscriptWindowTest, TheWindowShowsWordsAlignedToTimeAndAClickOnAWordSeeksThePlayer) {
  storeTranscript(spokenTranscript());
  AudioPlayerController* player = loadPlayer();
  ASSERT_NE(player, nullptr);
  PlaybackBar* bar = openBar(player);
  EXPECT_EQ(bar->transcriptButton()->toolTip(), u"Open transcript");
  tap(bar->transcriptButton());
  TranscriptWindow* shown = shownWindow();
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(transcript_window::openWindow()->controller(), player);

  // One paragraph per speaker, laid out in the body.
  const auto& views = shown->paragraphViews();
  ASSERT_EQ(views.size(), 2u);
  EXPECT_EQ(shown->state().paragraphText(1), u"Second voice here.");
  ASSERT_NE(views[0]->textLayout(), nullptr);

  // Clicking "world" moves the playhead to its sentence's start, paused, and lights the sentence at once.
  player->play();
  run();
  ASSERT_TRUE(player->playing.value());
  // The arguments are the sentence's index in the whole transcript and the word's index in that
  // sentence, so (0, 2) is "world.". The box is in the paragraph view's coordinates and goes
  // through `at` before the click.
  const QRectF world = views[0]->wordBox(0, 2);
  ASSERT_FALSE(world.isEmpty());
  window->click(at(views[0], world.center()));
  run();
  EXPECT_FALSE(player->playing.value());
  // The clicked word starts at 0.95 s, yet the playhead lands on 0: a click goes to the start of
  // the sentence, not of the word.
  EXPECT_NEAR(player->position.value(), 0.0, 0.01);
  EXPECT_EQ(shown->state().playState().sentence(), 0);
  EXPECT_EQ(shown->state().cued, 0);

  // Clicking "voice" in the second paragraph.
  const QRectF voice = views[1]->wordBox(1, 1);
  window->click(at(views[1], voice.center()));
  run();
  // Again the sentence's start, 2.0 s, and not the 2.65 s at which "voice" begins.
  EXPECT_NEAR(player->position.value(), 2.0, 0.01);
  EXPECT_EQ(shown->state().playState().sentence(), 1);
  EXPECT_EQ(shown->state().cued, 1);

  // The marks follow the player wherever it is moved.
  player->seek(3.2);
  run();
  EXPECT_EQ(shown->state().playState().sentence(), 1);
  // 3.2 s is 3200 ms, which falls in the third word's span of 3050 to 3500, so the word index is
  // 2. After the seek to 0.1 s it falls in 0 to 400, the first word.
  EXPECT_EQ(shown->state().playState().word(), 2);
  player->seek(0.1);
  run();
  EXPECT_EQ(shown->state().playState().word(), 0);

  // The search square opens the field; what is typed is found.
  tap(named(shown, "Search the transcript"));
  EXPECT_TRUE(shown->state().searching);
  window->type(QStringLiteral("VOICE"));
  run();
  ASSERT_EQ(shown->state().hits().size(), 1u);
  // A hit holds the sentence, the first character and the end character. "VOICE" was typed in
  // capitals and still matches characters 7 to 11 of "Second voice here.", so case does not count.
  EXPECT_EQ(shown->state().hits()[0], (TranscriptHit{1, 7, 12}));
  tap(named(shown, "Close search"));
  EXPECT_TRUE(shown->state().hits().empty());
}

TEST_F(TranscriptWindowTest, AnEditIsStoredOffersUndoAndIsThereAfterReopening) {
  storeTranscript(spokenTranscript());
  AudioPlayerController* player = loadPlayer();
  ASSERT_NE(player, nullptr);
  PlaybackBar* bar = openBar(player);
  tap(bar->transcriptButton());
  TranscriptWindow* shown = shownWindow();
  ASSERT_NE(shown, nullptr);
  EXPECT_FALSE(shown->titleBar()->undoButton()->squareEnabled());

  // Calls the state's change step directly, without the dialog in front of it. The checks below
  // cover what follows from one change: a toast with an action, an undo step and a write to the
  // store.
  shown->state()._change(QStringLiteral("Speaker renamed"),
                         [](Transcript& t) { t.names[2] = QStringLiteral("Ann"); });
  run();
  EXPECT_EQ(toastOf(shown), u"Speaker renamed");
  // A toast that offers Undo stays 6 seconds, twice as long as the plain "Undone" notice further
  // down, which leaves time to reach the action.
  EXPECT_EQ(shown->toastAnchor()->current()->durationMs, 6000);
  ASSERT_TRUE(shown->toastAnchor()->current()->action);
  EXPECT_TRUE(shown->titleBar()->undoButton()->squareEnabled());
  ASSERT_TRUE(storedTranscript());
  EXPECT_EQ(storedTranscript()->speakerName(2), u"Ann");

  // Undo through the title row's square.
  tap(shown->titleBar()->undoButton());
  EXPECT_EQ(toastOf(shown), u"Undone");
  EXPECT_EQ(shown->toastAnchor()->current()->durationMs, 3000);
  // With the name taken back, `speakerName` falls back to the numbered label. The check reads the
  // store, so it shows that an undo is written out just like an edit.
  EXPECT_EQ(storedTranscript()->speakerName(2), u"Speaker 2");

  // Edited again, closed, reopened from what was stored.
  shown->state()._change(QStringLiteral("Speaker renamed"),
                         [](Transcript& t) { t.names[1] = QStringLiteral("Bo"); });
  run();
  tap(named(shown, "Close"));
  run(400);
  EXPECT_EQ(shownWindow(), nullptr);
  EXPECT_EQ(transcript_window::openWindow(), nullptr);
  tap(bar->transcriptButton());
  TranscriptWindow* reopened = shownWindow();
  ASSERT_NE(reopened, nullptr);
  // The name comes back because the bar opens the window on the stored transcript. The undo steps
  // belong to the closed window's state and are gone with it.
  EXPECT_EQ(reopened->state().transcript().speakerName(1), u"Bo");
  EXPECT_TRUE(reopened->state().undoStack().empty()) << "a new window starts without undo";
}

TEST_F(TranscriptWindowTest, OnlyOneWindowIsOpenAndItGoesWithItsPlayerOrEscape) {
  storeTranscript(spokenTranscript());
  AudioPlayerController* player = loadPlayer();
  ASSERT_NE(player, nullptr);
  PlaybackBar* bar = openBar(player);
  tap(bar->transcriptButton());
  // The first window as an object that knows when it is gone: a new window may be made at the first
  // one's address.
  const QPointer<TranscriptWindow> first = shownWindow();
  ASSERT_NE(first, nullptr);

  // A second window replaces the first at once.
  uncaught::launch([](QWidget* context, SketchRecording r, AudioPlayerController* p) -> QCoro::Task<> {
    // The coroutine gets what it needs as parameters, which are copied into its frame. Captures
    // would live in the lambda object, a temporary that is gone by the time the coroutine resumes
    // after the `co_await`.
    auto opening = transcript_window::showTranscriptWindow(context, r, spokenTranscript(), context,
                                                           QStringLiteral("doc-1"), p);
    co_await opening;
  }(host, talk(), player));
  run(400);
  // Qt holds back objects marked with `deleteLater` until control returns to the right event loop
  // level. Sending these events by hand destroys such a window now, so that the QPointer can turn
  // null.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(first.isNull()) << "the first window is gone";
  EXPECT_NE(transcript_window::openWindow(), nullptr);
  EXPECT_EQ(viewsOf<TranscriptWindow>().size(), 1u);

  // Another player's close leaves it; its own player's goes with it.
  AudioPlayerController other(QStringLiteral("rec-other"), false);
  // `other` has nothing to do with the open window. Neither a foreign controller nor a null one
  // may close it; the match has to be with the window's own player.
  transcript_window::closeTranscriptFor(&other);
  transcript_window::closeTranscriptFor(nullptr);
  EXPECT_NE(transcript_window::openWindow(), nullptr);
  // Deleting the bar is enough to close the window opened from it. The controller itself lives on
  // in `players`, which is why a new bar can be opened on it below.
  delete bar;
  run(400);
  EXPECT_EQ(transcript_window::openWindow(), nullptr);
  EXPECT_EQ(shownWindow(), nullptr);

  // Escape closes a window; a click beside it does not.
  bar = openBar(player);
  tap(bar->transcriptButton());
  ASSERT_NE(shownWindow(), nullptr);
  window->click(QPointF(4, 4));
  run(400);
  ASSERT_NE(shownWindow(), nullptr);
  window->key(Qt::Key_Escape);
  run(400);
  EXPECT_EQ(shownWindow(), nullptr);
}

TEST_F(TranscriptWindowTest, ThePlayingSentenceIsScrolledIntoViewUnlessItIsThereAlready) {
  // Forty sentences, two speakers taking turns: far more than the window shows.
  TranscriptSegments many;
  // The speaker changes with each sentence, so a paragraph holds exactly one sentence and
  // paragraph 5 is also sentence 5; the checks below rely on that. Sentence i starts at i seconds
  // and lasts 0.9 s.
  for (int i = 0; i < 40; ++i)
    many.push_back(TranscriptSegment{1 + i % 2, i * 1000, i * 1000 + 900,
                                     QStringLiteral("Sentence number %1 of the long talk.").arg(i), false,
                                     nullptr});
  storeTranscript(Transcript(many, true));
  AudioPlayerController* player = loadPlayer();
  ASSERT_NE(player, nullptr);
  PlaybackBar* bar = openBar(player);
  tap(bar->transcriptButton());
  TranscriptWindow* shown = shownWindow();
  ASSERT_NE(shown, nullptr);
  ui::ScrollView* body = shown->body();
  ASSERT_GT(body->metrics().maxExtent, 0) << "the body scrolls";
  EXPECT_EQ(body->pixels(), 0);

  // Sentence 5 plays: it is brought into view.
  player->seek(5.2);
  // 5.2 s lies within sentence 5, from 5.0 to 5.9 s. The player is not playing: a seek alone moves
  // the marks and the scroll. The 600 ms give the scroll time to come to rest.
  run(600);
  EXPECT_EQ(shown->state().playState().sentence(), 5);
  const double rested = body->pixels();
  EXPECT_GT(rested, 0);
  // It came to rest 30 % of the height below the top.
  TranscriptParagraphView* view = shown->paragraphViews()[5];
  // Adds the view's place in the scrolled content to the sentence's place in the view, then takes
  // off the scroll offset. What is left is the distance from the top of the visible area.
  const double top = view->y() + view->sentenceBox(5).top() - rested;
  EXPECT_NEAR(top, 0.3 * body->metrics().viewport, 2);

  // Already there: no new scroll.
  shown->_reveal(5);
  EXPECT_FALSE(body->isScrolling());
  // A scroll by hand stops the following.
  window->wheel(at(body, QPointF(body->width() / 2.0, body->height() / 2.0)), QPoint(0, 120));
  run(600);
  // The wheel turns following off, and the seek afterwards does not turn it back on.
  EXPECT_FALSE(shown->state().follow);
  const double scrolled = body->pixels();
  player->seek(0.2);
  run(600);
  EXPECT_EQ(shown->state().playState().sentence(), 0);
  // The mark still moves to sentence 0, but the list stays put. Exact equality is right here,
  // because no scroll at all may take place.
  EXPECT_EQ(body->pixels(), scrolled);
}

TEST_F(TranscriptWindowTest, TheSpeakerDialogOffersWhatFitsASentenceOrAParagraph) {
  Transcript t = spokenTranscript();
  t.segments.push_back(TranscriptSegment{3, 4000, 5000, QStringLiteral("Third."), false, nullptr});
  t.names[3] = QStringLiteral("Cleo");
  // Collects the accessible names in tree order and ignores visibility, since the dialogs built on
  // the stack below are never shown.
  const auto labels = [](QWidget* dialog) {
    QStringList out;
    for (QWidget* w : dialog->findChildren<QWidget*>())
      if (!w->accessibleName().isEmpty()) out.append(w->accessibleName());
    return out;
  };
  SpeakerDialog single(t, 1, 1, true);
  // The speaker being changed, 1, is left out of the choices, as moving a sentence to the speaker
  // it already has would do nothing.
  EXPECT_EQ(single.others(), (std::vector<int>{2, 3}));
  EXPECT_EQ(labels(&single), (QStringList{"Speaker 2", "Cleo", "New speaker"}))
      << "no rename row and no merge section";
  SpeakerDialog paragraph(t, 1, 1, false);
  // The other speakers appear twice for a paragraph: first as targets for moving it, then after
  // "New speaker" as targets for merging the whole speaker. Lookups by name therefore have to say
  // which of the two they mean.
  EXPECT_EQ(labels(&paragraph),
            (QStringList{"Rename…", "Speaker 2", "Cleo", "New speaker", "Speaker 2", "Cleo"}));
  EXPECT_EQ(speaker_dialog::countLine(t, 3), u"1 sentence in this transcript");
  EXPECT_EQ(speaker_dialog::caption(1, false), u"This paragraph was said by");
  EXPECT_EQ(speaker_dialog::caption(4, false), u"This paragraph (4 sentences) was said by");
  EXPECT_EQ(speaker_dialog::caption(1, true), u"This sentence was said by");
  // Eight colours repeat, and the wrap also holds below 1. Counting from speaker 1, 9 is one full
  // round later and -7 one round earlier, so both get the colour of 1, while 0 gets that of 8. A
  // plain C++ remainder would give a negative index for 0.
  const std::pair<int, QRgb> colours[] = {
      {1, 0x3B82F6}, {8, 0xEC4899}, {9, 0x3B82F6}, {0, 0xEC4899}, {-7, 0x3B82F6}};
  // `QColor::rgb` sets the alpha byte to opaque, so it is masked off before comparing with the
  // bare colour values.
  for (const auto& [speaker, rgb] : colours)
    EXPECT_EQ(speaker_dialog::speakerColor(speaker).rgb() & 0xFFFFFF, rgb) << speaker;

  // Choosing a merge chip closes with that speaker, through the real window.
  std::optional<SpeakerChoice> choice;
  bool answered = false;
  uncaught::launch(
      [](QWidget* context, Transcript shown, std::optional<SpeakerChoice>* out, bool* done) -> QCoro::Task<> {
        // The coroutine writes through pointers to the test's locals, so the dialog has to be
        // answered before the test ends. `answered` is kept apart from the result because an empty
        // choice can mean either that the dialog was dismissed or that it is still open.
        auto asking = speaker_dialog::ask(context, shown, 1, 1, false);
        *out = co_await asking;
        *done = true;
      }(host, t, &choice, &answered));
  run(400);
  ASSERT_EQ(viewsOf<SpeakerDialog>().size(), 1u);
  SpeakerDialog* open = viewsOf<SpeakerDialog>().front();
  QWidget* merge = nullptr;
  for (QWidget* w : open->findChildren<QWidget*>())
    if (w->accessibleName() == u"Cleo") merge = w;  // the last one: the merge section's
  tap(merge);
  ASSERT_TRUE(answered);
  ASSERT_TRUE(choice);
  // The answer fills just the field for the chosen action: a merge chip sets `mergeInto` and
  // leaves `moveTo` empty, although the same speaker is offered in both sections.
  EXPECT_EQ(choice->mergeInto, 3);
  EXPECT_FALSE(choice->moveTo);
}

TEST_F(TranscriptWindowTest, RenamingASpeakerAsksForTheNameAndACancelledPromptKeepsTheDialog) {
  Transcript t = spokenTranscript();
  t.names[2] = QStringLiteral("Ann");
  std::optional<SpeakerChoice> choice;
  bool answered = false;
  uncaught::launch(
      [](QWidget* context, Transcript shown, std::optional<SpeakerChoice>* out, bool* done) -> QCoro::Task<> {
        // Asks about speaker 2 for a paragraph of one sentence. The last argument is false because
        // the rename row is missing from the single-sentence form.
        auto asking = speaker_dialog::ask(context, shown, 2, 1, false);
        *out = co_await asking;
        *done = true;
      }(host, t, &choice, &answered));
  run(400);
  ASSERT_EQ(viewsOf<SpeakerDialog>().size(), 1u);
  SpeakerDialog* dialog = viewsOf<SpeakerDialog>().front();

  // Cancelled: the speaker dialog stays.
  tap(named(dialog, "Rename…"));
  ASSERT_EQ(viewsOf<TextPrompt>().size(), 1u);
  TextPrompt* prompt = viewsOf<TextPrompt>().front();
  EXPECT_EQ(prompt->title(), u"Rename speaker");
  EXPECT_EQ(prompt->field()->text(), u"Ann") << "the stored name to edit";
  for (ui::Button* b : ui::test_kit::childrenOfType<ui::Button>(prompt))
    if (b->text() == u"Cancel") tap(b);
  EXPECT_TRUE(viewsOf<TextPrompt>().empty());
  EXPECT_FALSE(answered);
  // The speaker dialog has to be still open here, as `dialog` is used again for the second try.
  ASSERT_EQ(viewsOf<SpeakerDialog>().size(), 1u);

  tap(named(dialog, "Rename…"));
  prompt = viewsOf<TextPrompt>().front();
  prompt->field()->setText(QStringLiteral("  Dana  "));
  tap(prompt->confirmButton());
  run(400);
  ASSERT_TRUE(answered);
  ASSERT_TRUE(choice);
  // The name arrives without the blanks around it, and both the prompt and the speaker dialog are
  // closed by the one confirmation.
  EXPECT_EQ(choice->rename, u"Dana");
  EXPECT_TRUE(viewsOf<SpeakerDialog>().empty());
}

TEST_F(TranscriptWindowTest, TheToolSquareIgnoresClicksWhileDisabled) {
  int taps = 0;
  // Built disabled, with a callback that counts. The first tap has to leave the count at 0, and
  // the same square has to react once it is enabled, without being rebuilt.
  auto* square = new ToolSquare(
      icons::undo, QStringLiteral("Undo"), [&taps] { ++taps; }, false, host);
  square->move(20, 20);
  square->show();
  auto* stacked =
      new SentenceActionButton(SentenceAction{icons::edit, QStringLiteral("Edit"), {}, true, {}}, true, host);
  auto* row = new SentenceActionButton(SentenceAction{icons::edit, QStringLiteral("Edit"), {}, false, {}},
                                       false, host);
  run();
  tap(square);
  EXPECT_EQ(taps, 0);
  square->setSquareEnabled(true);
  tap(square);
  EXPECT_EQ(taps, 1);
  EXPECT_EQ(square->size(), QSize(38, 38));
  // The flag after the action picks the form: true stacks the button, 54 high, and false makes it
  // a row, 40 high.
  EXPECT_EQ(stacked->sizeHint().height(), 54);
  EXPECT_EQ(row->sizeHint().height(), 40);
}

// Six sentences: 0–2 by speaker 1, 3–5 by speaker 2, a second each.
Transcript sixSentences() {
  // Sentence i starts on second i and ends 100 ms before the next, so the expected times can be
  // read off the index. There are no word times, hence no word boxes to click; tests on this
  // transcript aim at sentences.
  TranscriptSegments list;
  for (int i = 0; i < 6; ++i)
    list.push_back(TranscriptSegment{i < 3 ? 1 : 2, i * 1000, i * 1000 + 900,
                                     QStringLiteral("Line number %1 here.").arg(i), false, nullptr});
  return Transcript(list, true);
}

// Adds the steps that the editing tests share: opening a window on a given transcript, selecting
// by click and hold, and finding the action bar's buttons. `player_` and `bar_` are borrowed: the
// base fixture owns the player and `host` is the bar's parent.
class TranscriptEditingTest : public TranscriptWindowTest {
 protected:
  // The transcript has to be stored before the tap, because the bar reads it from there. The check
  // is an EXPECT since the ASSERT macros return without a value and cannot be used in a function
  // that returns one.
  TranscriptWindow* openOn(const Transcript& t) {
    storeTranscript(t);
    player_ = loadPlayer();
    EXPECT_NE(player_, nullptr);
    bar_ = openBar(player_);
    tap(bar_->transcriptButton());
    return shownWindow();
  }
  // Searches the whole app window and not just the transcript window, so it can also find the
  // entries of the menu behind the More button. Gives null if no visible button has this text.
  ui::Button* button(const QString& text) const {
    for (ui::Button* b : ui::test_kit::childrenOfType<ui::Button>(window->widget()))
      if (b->isVisible() && b->text() == text) return b;
    return nullptr;
  }
  // Which buttons the bar has depends on the selection, so this gives null for an action that is
  // not offered at the moment; `tap` then reports it.
  SentenceActionButton* action(TranscriptWindow* w, const QString& label) const {
    for (SentenceActionButton* b : w->actionBar()->buttons())
      if (b->accessibleName() == label) return b;
    return nullptr;
  }
  QStringList actionLabels(TranscriptWindow* w) const {
    QStringList out;
    for (SentenceActionButton* b : w->actionBar()->buttons()) out.append(b->accessibleName());
    return out;
  }
  // The middle of a sentence's first character, in the window.
  QPointF sentencePoint(TranscriptWindow* w, int sentence) const {
    // Goes from the sentence to its paragraph's view and from there to the sentence's box. The
    // point holds for the current scroll offset and layout, so it has to be computed right before
    // it is used.
    TranscriptParagraphView* view = w->paragraphViews().at(size_t(w->state().paragraphOf(sentence)));
    return at(view, view->sentenceBox(sentence).center() + QPointF(2, 0));
  }
  // Click and hold on one sentence, drag to another, let go.
  void holdAndDrag(TranscriptWindow* w, int from, int to) {
    // Holding for 700 ms is what turns the press into a selection. The target point is computed
    // after the hold, once the selection has changed the window. With `from` equal to `to` exactly
    // one sentence is selected.
    auto mouse = window->mouse();
    mouse.down(sentencePoint(w, from));
    run(700);
    mouse.moveTo(sentencePoint(w, to));
    run();
    mouse.up();
    run();
  }
  AudioPlayerController* player_ = nullptr;
  PlaybackBar* bar_ = nullptr;
};

TEST_F(TranscriptEditingTest, SelectedSentencesAreCopiedEditedAndTheirSpeakerRenamedThenUndoneAndReopened) {
  TranscriptWindow* shown = openOn(sixSentences());
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->titleBar()->title(), u"Standup");
  EXPECT_EQ(shown->titleBar()->subtitle(), u"0:06 · 2 speakers");
  EXPECT_FALSE(shown->actionBar()->isVisible());

  // Click and hold on sentence 4, drag up to sentence 1: four sentences selected.
  holdAndDrag(shown, 4, 1);
  // The drag ran upwards from 4 to 1, and the bounds still come out in order: low and high do not
  // depend on the direction.
  EXPECT_EQ(shown->state().selectionLow(), 1);
  EXPECT_EQ(shown->state().selectionHigh(), 4);
  ASSERT_TRUE(shown->actionBar()->isVisible());
  // "Speaker" and "Edit" are missing because they work on one sentence. "All" is there since 4 of
  // the 6 sentences are selected.
  EXPECT_EQ(actionLabels(shown), (QStringList{"Copy", "All", "Done"}));
  EXPECT_EQ(shown->actionBar()->infoTitle(), u"4 sentences");
  // Both are start times: sentence 1 starts at 0:01 and sentence 4 at 0:04. Its end, 4.9 s, is not
  // shown.
  EXPECT_EQ(shown->actionBar()->infoTimes(), u"0:01 – 0:04");
  EXPECT_FALSE(shown->state().follow) << "a selection stops following";

  tap(action(shown, "Copy"));
  // The copy has one block per speaker, headed by the start of the first copied sentence. Speaker
  // 1's paragraph starts at 0:00, but sentence 0 is not selected, so the heading says 0:01.
  EXPECT_EQ(QGuiApplication::clipboard()->text(),
            u"Speaker 1 (0:01)\nLine number 1 here. Line number 2 here.\n\nSpeaker 2 (0:03)\n"
            u"Line number 3 here. Line number 4 here.");
  EXPECT_EQ(toastOf(shown), u"4 sentences copied");
  tap(action(shown, "All"));
  // With the whole transcript selected there is nothing left to add, and "All" drops out.
  EXPECT_EQ(actionLabels(shown), (QStringList{"Copy", "Done"}));
  tap(action(shown, "Done"));
  EXPECT_FALSE(shown->state().hasSelection());
  EXPECT_FALSE(shown->actionBar()->isVisible());

  // One sentence: edit its words in the prompt of several lines.
  holdAndDrag(shown, 2, 2);
  EXPECT_EQ(actionLabels(shown), (QStringList{"Speaker", "Edit", "Copy", "All", "Done"}));
  tap(action(shown, "Edit"));
  ASSERT_EQ(viewsOf<TextPrompt>().size(), 1u);
  TextPrompt* prompt = viewsOf<TextPrompt>().front();
  EXPECT_EQ(prompt->title(), u"Edit sentence");
  EXPECT_EQ(prompt->options().caption, u"Speaker 1 · 0:02");
  ASSERT_NE(prompt->area(), nullptr);
  EXPECT_EQ(prompt->text(), u"Line number 2 here.");
  ASSERT_NE(prompt->deleteButton(), nullptr);
  prompt->area()->editor()->setPlainText(QStringLiteral("  The second line, corrected.  "));
  tap(prompt->confirmButton());
  run(400);
  EXPECT_EQ(toastOf(shown), u"Sentence edited");
  ASSERT_TRUE(storedTranscript());
  // The blanks around the typed text are trimmed before it is stored.
  EXPECT_EQ(storedTranscript()->segments[2].text, u"The second line, corrected.");
  EXPECT_EQ(shown->state().selectionLow(), 2) << "the edited sentence stays selected";

  // Esc clears the selection first.
  window->key(Qt::Key_Escape);
  // Escape takes one step at a time: with a selection it clears that and leaves the window open;
  // the next one, without a selection, closes the window.
  run(400);
  EXPECT_FALSE(shown->state().hasSelection());
  ASSERT_NE(shownWindow(), nullptr);

  // A click on the second paragraph's speaker renames that speaker everywhere.
  TranscriptParagraphView* second = shown->paragraphViews()[1];
  window->click(at(second, second->nameBox().center()));
  run(400);
  ASSERT_EQ(viewsOf<SpeakerDialog>().size(), 1u);
  tap(named(viewsOf<SpeakerDialog>().front(), "Rename…"));
  ASSERT_EQ(viewsOf<TextPrompt>().size(), 1u);
  prompt = viewsOf<TextPrompt>().front();
  EXPECT_EQ(prompt->options().caption, u"Speaker 2");
  prompt->field()->setText(QStringLiteral("Ann"));
  tap(prompt->confirmButton());
  run(400);
  EXPECT_EQ(toastOf(shown), u"Renamed Speaker 2 to Ann everywhere");
  EXPECT_EQ(storedTranscript()->speakerName(2), u"Ann");

  // Undo takes back the rename only.
  tap(shown->titleBar()->undoButton());
  // Two steps are on the stack, the edited sentence and then the rename. One undo takes back the
  // later one, so the corrected line is still there when the window is opened again.
  EXPECT_EQ(toastOf(shown), u"Undone");
  EXPECT_EQ(storedTranscript()->speakerName(2), u"Speaker 2");

  // Esc without a selection closes the window; reopened from disk, the edit is there.
  window->key(Qt::Key_Escape);
  run(400);
  EXPECT_EQ(shownWindow(), nullptr);
  tap(bar_->transcriptButton());
  TranscriptWindow* reopened = shownWindow();
  ASSERT_NE(reopened, nullptr);
  EXPECT_EQ(reopened->state().transcript().segments[2].text, u"The second line, corrected.");
  EXPECT_EQ(reopened->state().transcript().speakerName(2), u"Speaker 2");
  EXPECT_FALSE(reopened->state().transcript().segments[2].words);
}

TEST_F(TranscriptEditingTest, ASentenceMovesToANewSpeakerAndADeletedOneComesBackWithUndo) {
  TranscriptWindow* shown = openOn(sixSentences());
  ASSERT_NE(shown, nullptr);
  // Sentence 1 lies in the middle of speaker 1's paragraph of 0, 1 and 2; this is what makes the
  // split below come out as it does.
  holdAndDrag(shown, 1, 1);
  tap(action(shown, "Speaker"));
  ASSERT_EQ(viewsOf<SpeakerDialog>().size(), 1u);
  tap(named(viewsOf<SpeakerDialog>().front(), "New speaker"));
  ASSERT_EQ(viewsOf<TextPrompt>().size(), 1u);
  TextPrompt* prompt = viewsOf<TextPrompt>().front();
  EXPECT_EQ(prompt->title(), u"New speaker");
  ASSERT_NE(prompt->field(), nullptr) << "one line";
  // Confirmed without typing: the empty name is accepted and the speaker goes by the next free
  // number, 3.
  tap(prompt->confirmButton());
  run(400);
  EXPECT_EQ(toastOf(shown), u"Moved this sentence to Speaker 3");
  EXPECT_EQ(shown->state().transcript().segments[1].speaker, 3);
  ASSERT_TRUE(storedTranscript());
  EXPECT_EQ(storedTranscript()->speakers().size(), 3u);
  // The sentences now group as 0, 1, 2 and 3 to 5. Sentences 0 and 2 have the same speaker but are
  // no longer neighbours, so they form separate paragraphs.
  EXPECT_EQ(shown->paragraphViews().size(), 4u) << "speaker 1's paragraph is split";

  // Deleting a sentence in the editor; the toast's Undo brings it back.
  holdAndDrag(shown, 5, 5);
  tap(action(shown, "Edit"));
  prompt = viewsOf<TextPrompt>().front();
  tap(prompt->deleteButton());
  run(400);
  EXPECT_EQ(toastOf(shown), u"Sentence deleted");
  EXPECT_EQ(storedTranscript()->segments.size(), 5u);
  EXPECT_FALSE(shown->state().hasSelection());
  // The click goes to the toast's action rectangle, so this runs the Undo that the notice offers
  // and not the one in the title row.
  const auto notices = viewsOf<ui::ToastView>();
  ASSERT_EQ(notices.size(), 1u);
  window->click(at(notices.front(), notices.front()->actionRect().center()));
  run(400);
  EXPECT_EQ(storedTranscript()->segments.size(), 6u);
  EXPECT_EQ(storedTranscript()->segments[5].text, u"Line number 5 here.");

  // A cancelled editor changes nothing.
  holdAndDrag(shown, 0, 0);
  tap(action(shown, "Edit"));
  prompt = viewsOf<TextPrompt>().front();
  // The depth is taken while the prompt is open, after the earlier move and the undone deletion,
  // so the comparison covers the cancel alone.
  const size_t undoDepth = shown->state().undoStack().size();
  tap(prompt->cancelButton());
  EXPECT_EQ(shown->state().undoStack().size(), undoDepth);
  EXPECT_TRUE(viewsOf<TextPrompt>().empty());
}

TEST_F(TranscriptEditingTest, TheSearchBarCountsStepsRoundAndClosesEmpty) {
  TranscriptWindow* shown = openOn(sixSentences());
  ASSERT_NE(shown, nullptr);
  tap(named(shown, "Search the transcript"));
  EXPECT_TRUE(shown->state().searching);
  EXPECT_EQ(named(shown, "Undo"), nullptr) << "the search bar takes the title row's place";
  // An empty query shows no counter, which differs from the "None" for a query without hits below.
  EXPECT_EQ(shown->titleBar()->searchCounter(), u"");
  // True when the named square is on show and enabled; a square that is not found counts as not
  // enabled.
  const auto enabled = [&](const char* name) {
    auto* square = dynamic_cast<ToolSquare*>(named(shown, QString::fromLatin1(name)));
    return square && square->squareEnabled();
  };
  window->type(QStringLiteral("zzz"));
  run();
  EXPECT_EQ(shown->titleBar()->searchCounter(), u"None");
  EXPECT_FALSE(enabled("Previous match"));
  EXPECT_FALSE(enabled("Next match"));

  shown->titleBar()->searchField()->setText(QStringLiteral("number"));
  run();
  // "number" occurs once in each of the six lines. Replacing the query starts again at the first
  // hit, and from there a step back wraps round to the sixth.
  EXPECT_EQ(shown->titleBar()->searchCounter(), u"1/6");
  EXPECT_TRUE(enabled("Next match"));
  tap(named(shown, "Previous match"));
  EXPECT_EQ(shown->titleBar()->searchCounter(), u"6/6");
  // The tap on the "Previous match" square came in between, so the field is clicked first to make
  // sure that it gets the Enter key.
  tap(shown->titleBar()->searchField());
  window->key(Qt::Key_Return);
  run();
  EXPECT_EQ(shown->titleBar()->searchCounter(), u"1/6") << "Enter goes on and wraps to the first";
  tap(named(shown, "Next match"));
  EXPECT_EQ(shown->titleBar()->searchCounter(), u"2/6");

  // Esc closes the search and clears it; the window stays.
  window->key(Qt::Key_Escape);
  run(400);
  EXPECT_FALSE(shown->state().searching);
  EXPECT_TRUE(shown->state().hits().empty());
  ASSERT_NE(shownWindow(), nullptr);
  tap(named(shown, "Search the transcript"));
  EXPECT_EQ(shown->titleBar()->searchField()->text(), u"");
  EXPECT_EQ(shown->titleBar()->searchCounter(), u"");
}

TEST_F(TranscriptEditingTest, MoreCopiesTheTranscriptOrAsksHowManySpeakToTranscribeAgain) {
  storeTranscript(sixSentences());
  AudioPlayerController* player = loadPlayer();
  ASSERT_NE(player, nullptr);
  // The window is opened by a direct call here, not through the bar, because the test needs the
  // value that the awaited call gives when the window closes. `closed` tells an open window from
  // one that closed without a result.
  std::optional<QString> result;
  bool closed = false;
  uncaught::launch([](QWidget* context, SketchRecording r, AudioPlayerController* p,
                      std::optional<QString>* out, bool* done) -> QCoro::Task<> {
    auto opening = transcript_window::showTranscriptWindow(context, r, sixSentences(), nullptr,
                                                           QStringLiteral("doc-1"), p);
    *out = co_await opening;
    *done = true;
  }(host, talk(), player, &result, &closed));
  run(400);
  TranscriptWindow* shown = shownWindow();
  ASSERT_NE(shown, nullptr);

  tap(shown->titleBar()->moreButton());
  tap(button(QStringLiteral("Copy transcript")));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), sixSentences().toPlainText());
  EXPECT_EQ(toastOf(shown), u"Transcript copied");

  // Cancelled: nothing closes.
  tap(shown->titleBar()->moreButton());
  tap(button(QStringLiteral("Re-transcribe…")));
  ASSERT_EQ(viewsOf<RetranscribeDialog>().size(), 1u);
  tap(viewsOf<RetranscribeDialog>().front()->cancelButton());
  EXPECT_FALSE(closed);
  ASSERT_NE(shownWindow(), nullptr);

  // Three people chosen: the window closes asking for a new transcript for three.
  tap(shown->titleBar()->moreButton());
  tap(button(QStringLiteral("Re-transcribe…")));
  RetranscribeDialog* dialog = viewsOf<RetranscribeDialog>().front();
  EXPECT_EQ(dialog->chosen(), 0);
  // Chip 0 is "Auto-detect", so a chip's index is also the number of speakers it stands for, and
  // chip 3 means three.
  tap(dialog->chips().at(3));
  EXPECT_EQ(dialog->chosen(), 3);
  tap(dialog->confirmButton());
  run(400);
  ASSERT_TRUE(closed);
  // The window does not transcribe by itself: it closes and hands the caller a text with the
  // chosen number after the colon.
  EXPECT_EQ(result, u"retry:3");
  EXPECT_EQ(shownWindow(), nullptr);
}

TEST_F(TranscriptWindowTest, TheDialogsAnswerTrimmedTextOrACountAndSayWhatTheyReplace) {
  // The re-transcribe intro names the count only for several speakers.
  EXPECT_EQ(retranscribe_dialog::intro(1),
            u"Choosing the real number stops one voice from being split into several.");
  EXPECT_EQ(retranscribe_dialog::intro(3),
            u"This transcript found 3 speakers. Choosing the real number stops one voice from being split "
            u"into several.");
  RetranscribeDialog dialog(2);
  // Seven chips: "Auto-detect" and the numbers 1 to 6. The 2 speakers passed in do not change how
  // many there are.
  ASSERT_EQ(dialog.chips().size(), 7u);
  EXPECT_EQ(dialog.chips().front()->accessibleName(), u"Auto-detect");
  EXPECT_EQ(dialog.chips().back()->accessibleName(), u"6");

  // Untouched, the dialog answers 0: detect the speakers.
  std::optional<int> count;
  bool answered = false;
  uncaught::launch([](QWidget* context, std::optional<int>* out, bool* done) -> QCoro::Task<> {
    auto asking = retranscribe_dialog::ask(context, 2);
    *out = co_await asking;
    *done = true;
  }(host, &count, &answered));
  run(400);
  ASSERT_EQ(viewsOf<RetranscribeDialog>().size(), 1u);
  tap(viewsOf<RetranscribeDialog>().front()->confirmButton());
  ASSERT_TRUE(answered);
  // The 0 is a real answer, confirmed with "Auto-detect" in place. It has to stay distinct from
  // the empty optional, so a caller must test for a value and not for a number above zero.
  EXPECT_EQ(count, 0);

  // A one-line prompt confirms with Enter and trims blanks to the empty text; several lines take Enter as a
  // line.
  struct Row {
    bool multiline;
    const char* typed;
    bool answers;
  };
  for (const Row row : {Row{false, "   ", true}, Row{true, "two", false}}) {
    std::optional<QString> text;
    bool done = false;
    uncaught::launch([](QWidget* context, bool multiline, std::optional<QString>* out,
                        bool* finished) -> QCoro::Task<> {
      // Designated initializers have to follow the order in which the struct declares its fields,
      // so a new option goes in at its declared place.
      auto asking = pane_popup::promptTrimmed(context, TextPromptOptions{.title = QStringLiteral("Prompt"),
                                                                         .hint = QStringLiteral("Hint"),
                                                                         .initial = QString(),
                                                                         .confirm = QStringLiteral("Save"),
                                                                         .caption = std::nullopt,
                                                                         .multiline = multiline,
                                                                         .deleteLabel = std::nullopt,
                                                                         .width = 460});
      *out = co_await asking;
      *finished = true;
    }(host, row.multiline, &text, &done));
    run(400);
    ASSERT_EQ(viewsOf<TextPrompt>().size(), 1u);
    TextPrompt* prompt = viewsOf<TextPrompt>().front();
    // The field has the keyboard from the start.
    window->type(QString::fromLatin1(row.typed));
    window->key(Qt::Key_Return);
    run(400);
    EXPECT_EQ(done, row.answers) << row.multiline;
    if (row.answers) {
      // Three blanks are trimmed to an empty text, yet the optional holds a value: the prompt was
      // confirmed, not cancelled.
      EXPECT_EQ(text, u"");
    } else {
      EXPECT_EQ(prompt->text(), u"Two\n") << "the typed line, its first letter a capital";
      // The prompt is still open in this case. It has to be closed before the loop's next round,
      // since its coroutine writes to `text` and `done`, which end with this one.
      tap(prompt->cancelButton());
      EXPECT_TRUE(done);
      EXPECT_FALSE(text);
    }
  }
}

TEST_F(TranscriptEditingTest, OnAWideScreenTheWindowIsDraggedResizedAndTheNextOneOpensThere) {
  // The widget and the messenger inside it are both resized, so that the space for the transcript
  // window grows along with the window. At this width the route is movable, unlike at the
  // fixture's 520.
  window->widget()->resize(1000, 900);
  messenger->resize(1000, 900);
  run(400);
  TranscriptWindow* shown = openOn(sixSentences());
  ASSERT_NE(shown, nullptr);
  TranscriptRoute* route = transcript_window::openWindow();
  ASSERT_NE(route, nullptr);
  ASSERT_TRUE(route->movable());
  const QRectF start = route->placement();
  EXPECT_EQ(start.width(), 680);
  // The placement is in the navigator's coordinates, so the bar's top is mapped to the navigator
  // before the two are compared.
  EXPECT_LT(start.bottom(), bar_->mapTo(navigator, QPoint(0, 0)).y()) << "above the player bar";

  // The player bar moves up: within one measuring period the window's bottom follows it.
  const QRectF before = route->placement();
  bar_->move(bar_->x(), bar_->y() - 120);
  // The route measures the bar's place at intervals instead of being told of a move. Waiting one
  // period and a little more makes sure that a measurement falls after the move.
  run(transcript_frame::kMeasureMs + 20);
  const double anchorTop = bar_->mapTo(navigator, QPoint(0, 0)).y();
  EXPECT_EQ(route->placement().bottom(), anchorTop - transcript_frame::kMargin);
  EXPECT_LT(route->placement().bottom(), before.bottom());
  // Puts the bar back so that the placement returns to `before`; the resize and drag checks below
  // compare with `start` and need this.
  bar_->move(bar_->x(), bar_->y() + 120);
  run(transcript_frame::kMeasureMs + 20);
  ASSERT_EQ(route->placement(), before);

  QWidget* handle = named(window->widget(), "Move");
  QWidget* grip = named(window->widget(), "Resize");
  ASSERT_NE(handle, nullptr);
  ASSERT_NE(grip, nullptr);
  // Resized far too small: it stops at 320 × 260, its top-left corner kept.
  auto mouse = window->mouse();
  const QPointF corner = at(grip, QRectF(grip->rect()).center());
  // Pulls the bottom right corner 600 px up and to the left, which would leave 80 px of the 680 px
  // width. The size stops at the minimum and the top-left corner stays where it was.
  window->drag(mouse, corner, corner - QPointF(600, 600), 12, &env);
  run();
  EXPECT_EQ(route->placement().size(), QSizeF(320, 260));
  EXPECT_EQ(route->placement().topLeft(), start.topLeft());

  // Dragged by its handle; never past the bounds' left edge.
  const QPointF from = at(handle, QRectF(handle->rect()).center());
  window->drag(mouse, from, from + QPointF(-100, 40), 10, &env);
  run();
  EXPECT_NEAR(route->placement().left(), start.left() - 100, 1.5);
  EXPECT_NEAR(route->placement().top(), start.top() + 40, 1.5);
  // The handle moved along with the window, so its position is read again. Pulling 900 px to the
  // left is more than there is room for, and the window stops 8 px from the edge.
  const QPointF moved = at(handle, QRectF(handle->rect()).center());
  window->drag(mouse, moved, moved - QPointF(900, 0), 10, &env);
  run();
  EXPECT_EQ(route->placement().left(), 8);
  const QRectF chosen = route->placement();

  // The next window of this run opens where this one was left.
  tap(named(shown, "Close"));
  run(400);
  tap(bar_->transcriptButton());
  ASSERT_NE(transcript_window::openWindow(), nullptr);
  // The route is asked for again because the earlier one belongs to the closed window. The new
  // window takes over both the dragged place and the reduced size.
  EXPECT_EQ(transcript_window::openWindow()->placement(), chosen);

  // On a narrow screen it fills the bounds and has no handle.
  messenger->resize(520, 760);
  run(400);
  EXPECT_FALSE(transcript_window::openWindow()->movable());
  EXPECT_EQ(named(window->widget(), "Move"), nullptr);
}

TEST_F(TranscriptEditingTest, DraggingASelectionNearTheTopScrollsAndGrowsIt) {
  TranscriptSegments many;
  // The speaker changes after four sentences, so the last paragraph holds 36 to 39.
  for (int i = 0; i < 40; ++i)
    many.push_back(TranscriptSegment{1 + (i / 4) % 2, i * 1000, i * 1000 + 900,
                                     QStringLiteral("Sentence %1 of the long talk goes on.").arg(i), false,
                                     nullptr});
  TranscriptWindow* shown = openOn(Transcript(many, true));
  ASSERT_NE(shown, nullptr);
  ui::ScrollView* body = shown->body();
  body->jumpTo(body->metrics().maxExtent);
  run();
  const double bottom = body->pixels();
  // The drag below scrolls up by roughly 140 px; starting beyond 200 keeps it from running into
  // the top of the list and stopping early.
  ASSERT_GT(bottom, 200);

  // A pointer in the gap above a paragraph counts for that paragraph; below the last, for the last.
  TranscriptParagraphView* last = shown->paragraphViews().back();
  // 2 px below the view's top is still above the first line of text. The window treats that point
  // as if it were on the line, so a drag across the gap between paragraphs keeps hold of a
  // sentence.
  EXPECT_EQ(shown->segAtGlobal(last->mapToGlobal(QPointF(10, 2))), last->segAt(QPointF(10, last->textTop())));
  EXPECT_EQ(shown->segAtGlobal(last->mapToGlobal(QPointF(400, last->height() + 50))), 39);

  // Hold on the last sentence, drag to the body's top edge and keep still.
  auto mouse = window->mouse();
  mouse.down(sentencePoint(shown, 39));
  run(700);
  ASSERT_TRUE(shown->state().hasSelection());
  const QPointF top = at(body, QPointF(body->width() / 2.0, 1));
  mouse.moveTo(top);
  // One short turn lets the move take effect and gives the selection's reach before the scrolling
  // has gone far. The later comparison needs this starting value.
  run(16);
  const int firstReach = shown->state().selectionLow();
  env.pump(160);  // ten ticks
  // The pointer is 1 px into a 56 px zone at the edge, so the speed is 55/56 of the full 14 px a
  // tick. Ten ticks make 137.5 px; the tolerance of 20 leaves room for a tick more or less, such
  // as the one that may fall in the turn above.
  EXPECT_NEAR(body->pixels(), bottom - 10 * 14 * 55.0 / 56, 20);
  EXPECT_LT(shown->state().selectionLow(), firstReach) << "the selection grows as the list moves";
  mouse.up();
  run();
  const double stopped = body->pixels();
  env.pump(160);
  // Exact equality, because after the button is released not even one more tick may move the list.
  EXPECT_EQ(body->pixels(), stopped) << "letting go stops the scrolling";
  EXPECT_EQ(shown->state().selectionHigh(), 39);
}

TEST_F(TranscriptEditingTest, WithoutAPlayerTheWindowLoadsItsOwnOrSaysWhyItCannot) {
  // The outer lambda may capture `this` since it finishes before it returns. The coroutine inside
  // captures nothing and gets its recording as a parameter, because it stays alive until the
  // window closes.
  const auto open = [this](SketchRecording r) {
    uncaught::launch([](QWidget* context, SketchRecording rec) -> QCoro::Task<> {
      auto opening = transcript_window::showTranscriptWindow(context, rec, sixSentences(), nullptr,
                                                             QStringLiteral("doc-1"), nullptr);
      co_await opening;
    }(host, r));
    run(400);
    return shownWindow();
  };
  const auto file = settle(MediaStore::fileForKey(talk().id));
  ASSERT_TRUE(file->value);
  // The audio has to be in place before the window opens, as the dock then loads a player from it
  // on its own.
  audio_test_kit::writeSineFile(*file->value, 6000);
  TranscriptWindow* shown = open(talk());
  ASSERT_NE(shown, nullptr);
  ASSERT_NE(shown->dock(), nullptr);
  audio_test_kit::runWorkersUntil([&] { return shown->dock()->hasPlayer(); }, [this] { run(5); });
  ASSERT_TRUE(shown->dock()->hasPlayer());
  // This controller comes from the window itself and is not in `players`. It must not be used once
  // the window has been closed below.
  AudioPlayerController* own = shown->controller();
  ASSERT_NE(own, nullptr);

  // Its own player follows the clicks on sentences.
  window->click(sentencePoint(shown, 4));
  run();
  EXPECT_NEAR(own->position.value(), 4.0, 0.01);
  EXPECT_EQ(shown->state().playState().sentence(), 4);
  tap(named(shown, "Close"));
  run(400);
  EXPECT_EQ(shownWindow(), nullptr);

  // No audio on this device and no Drive: the dock says so; the transcript still reads and lights up.
  SketchRecording missing = talk();
  missing.id = QStringLiteral("rec-missing");
  shown = open(missing);
  ASSERT_NE(shown, nullptr);
  // The other id has no audio stored, so the load fails and the dock ends up with a note in place
  // of a player. The failure comes from a worker as well and has to be waited for.
  audio_test_kit::runWorkersUntil([&] { return shown->dock()->note().has_value(); }, [this] { run(5); });
  EXPECT_EQ(shown->dock()->note(), sketch_audio::_missingAudioMessage());
  EXPECT_FALSE(shown->dock()->hasPlayer());
  EXPECT_EQ(shown->controller(), nullptr);
  window->click(sentencePoint(shown, 2));
  run();
  // With no player to report a position, the click sets the mark by itself.
  EXPECT_EQ(shown->state().playState().sentence(), 2);
}

TEST_F(TranscriptEditingTest, ATranscriptFromBeforeAlignmentIsAlignedToItsAudioOnceWithoutAnUndoStep) {
  // 14 s of speech in bursts; the transcript's times are off by seconds and evenly spread.
  const QByteArray wav =
      audio_edit::encodeWavMono(speech_fixture::bursts(14, speech_fixture::talking), speech_fixture::kRate);
  // The recording goes in under the same key that the window reads its audio from; without it
  // there would be nothing to align to.
  ASSERT_TRUE(settle(MediaStore::put(talk().id, wav))->succeeded());
  TranscriptSegments rough;
  for (int i = 0; i < 4; ++i)
    rough.push_back(TranscriptSegment{1, i * 3000 + 1200, i * 3000 + 2600,
                                      QStringLiteral("Part %1 of the talk.").arg(i), false, nullptr});
  // The true marks the transcript as having times. It does not set `aligned`, which is what the
  // wait below looks for.
  const Transcript old(rough, true);
  uncaught::launch([](QWidget* context, SketchRecording rec, Transcript t) -> QCoro::Task<> {
    auto opening =
        transcript_window::showTranscriptWindow(context, rec, t, nullptr, QStringLiteral("doc-1"), nullptr);
    co_await opening;
  }(host, talk(), old));
  run(400);
  TranscriptWindow* shown = shownWindow();
  ASSERT_NE(shown, nullptr);
  // The alignment is worked out in the background while the window is already open, so the
  // window's transcript is polled until it carries the mark.
  audio_test_kit::runWorkersUntil([&] { return shown->state().transcript().aligned; }, [this] { run(5); });
  const Transcript& now = shown->state().transcript();
  ASSERT_TRUE(now.aligned);
  // Alignment may change the times but not the words. The times are the same in the window and in
  // the store, so the next opening finds the transcript already marked as aligned.
  EXPECT_NE(now.segments[0].start, old.segments[0].start) << "the times moved to the speech";
  EXPECT_EQ(now.segments[2].text, old.segments[2].text);
  EXPECT_TRUE(shown->state().undoStack().empty());
  ASSERT_TRUE(storedTranscript());
  EXPECT_TRUE(storedTranscript()->aligned);
  EXPECT_EQ(storedTranscript()->segments[0].start, now.segments[0].start);
}

TEST_F(TranscriptEditingTest, FollowPlaybackComesBackAfterScrollingAwayAndTheStampMovesThePlayhead) {
  TranscriptSegments many;
  // Three sentences to a paragraph: the second paragraph starts with sentence 3, at 3.0 s, which
  // is what a click on its time has to give.
  for (int i = 0; i < 24; ++i)
    many.push_back(TranscriptSegment{
        1 + (i / 3) % 2, i * 1000, i * 1000 + 900,
        QStringLiteral("Sentence %1 of the talk goes on a little longer here.").arg(i), false, nullptr});
  TranscriptWindow* shown = openOn(Transcript(many, true));
  ASSERT_NE(shown, nullptr);
  EXPECT_FALSE(shown->followButton()->isVisible());

  // The second paragraph's start time moves the playhead to its first sentence.
  TranscriptParagraphView* second = shown->paragraphViews()[1];
  window->click(at(second, second->stampBox().center()));
  run();
  EXPECT_NEAR(player_->position.value(), 3.0, 0.01);
  EXPECT_EQ(shown->state().cued, 3);

  // Playing, then scrolled by hand: following stops and the button offers it back.
  player_->play();
  run();
  ui::ScrollView* body = shown->body();
  window->wheel(at(body, QPointF(body->width() / 2.0, body->height() / 2.0)), QPoint(0, -120));
  run(600);
  ASSERT_FALSE(shown->state().follow);
  // The button needs two things at once: playback running and following switched off. Clicking it
  // turns following on, which also hides it again.
  ASSERT_TRUE(shown->followButton()->isVisible());
  tap(shown->followButton());
  EXPECT_TRUE(shown->state().follow);
  EXPECT_FALSE(shown->followButton()->isVisible());

  // Paused: no button even when not following.
  shown->state().follow = false;
  player_->pause();
  run();
  // Following is off but the player is paused, so there is no playback to catch up with and the
  // button stays away.
  EXPECT_FALSE(shown->followButton()->isVisible());
}

TEST_F(TranscriptEditingTest, APointerFindsItsSentenceUpToTheBlankAfterIt) {
  TranscriptWindow* shown = openOn(sixSentences());
  ASSERT_NE(shown, nullptr);
  TranscriptParagraphView* first = shown->paragraphViews()[0];
  const QTextLayout* layout = first->textLayout();
  ASSERT_NE(layout, nullptr);
  // The paragraph joins its sentences with one blank. Sentence 0 starts at position 0, so its
  // length is also the blank's position: "Line number 0 here." has 19 characters, 19 is the blank
  // and 20 is the first letter of sentence 1.
  const int end = int(shown->state().transcript().segments[0].text.size());
  const QTextLine line = layout->lineForTextPosition(end);
  // Line positions count from the top of the layout, so `textTop` is added to get the view's
  // coordinates. Half the line height puts the point in the middle of the line.
  const double y = first->textTop() + line.y() + line.height() / 2;
  // Just after the last character (before the blank) is still sentence 0; after the blank, sentence 1.
  EXPECT_EQ(first->segAt(QPointF(line.cursorToX(end) + 1, y)), 0);
  // One pixel to the right of a cursor position lies inside the character that starts there, so
  // this point is on sentence 1's first letter and the one above is on the blank.
  EXPECT_EQ(first->segAt(QPointF(line.cursorToX(end + 1) + 1, y)), 1);
  // Past the paragraph's text: its last sentence.
  EXPECT_EQ(first->segAt(QPointF(first->width() - 2, first->height() - 2)), 2);
}

TEST_F(TranscriptWindowTest, TheActionBarIsCompactUnder560AndDropsTheInfoForOneSentence) {
  TranscriptWindowState state(sixSentences());
  auto* bar = new TranscriptActionBar(state, host);
  bar->show();
  struct Row {
    int width;
    int from;
    int to;
    bool info;
    int buttonHeight;
  };
  const Row rows[] = {
      {700, 1, 1, true, SentenceActionButton::kRowHeight},
      {700, 1, 4, true, SentenceActionButton::kRowHeight},
      {500, 1, 1, false, SentenceActionButton::kStackedHeight},
      {500, 1, 4, true, SentenceActionButton::kStackedHeight},
  };
  for (const Row& row : rows) {
    state.deselect();
    state.startSelect(row.from);
    state.extendTo(row.to);
    // The width is set first because the preferred height depends on the form, row or stacked,
    // that `sync` picks for it. The second resize then gives the bar that height.
    bar->resize(row.width, 100);
    bar->sync();
    bar->resize(row.width, bar->preferredHeight());
    run();
    EXPECT_EQ(bar->showsInfo(), row.info) << row.width << " " << row.to;
    ASSERT_FALSE(bar->buttons().empty());
    for (SentenceActionButton* b : bar->buttons()) EXPECT_EQ(b->height(), row.buttonHeight) << row.width;
    const SentenceActionButton* last = bar->buttons().back();
    // `QRect::right` is the last pixel inside the rectangle, one less than x plus width, hence the
    // 1.
    EXPECT_EQ(last->geometry().right() + 1, row.width - 12) << "inset 12 on the right";
    if (row.width < 560 && row.info) {
      for (SentenceActionButton* b : bar->buttons()) EXPECT_EQ(b->width(), 62);
    }
    if (!row.info) {
      // Without the info text the buttons share the full width between the two insets. Rounding
      // may leave them a pixel apart.
      const int w = bar->buttons().front()->width();
      for (SentenceActionButton* b : bar->buttons()) EXPECT_NEAR(b->width(), w, 1) << "shared equally";
      EXPECT_EQ(bar->buttons().front()->x(), 12);
    }
  }
  EXPECT_EQ(bar->infoTitle(), u"4 sentences");
  state.deselect();
  state.startSelect(4);
  // One sentence is titled by its speaker, several by their number. The texts follow the state
  // directly: there is no `sync` after the new selection.
  EXPECT_EQ(bar->infoTitle(), u"Speaker 2");
  EXPECT_EQ(bar->infoTimes(), u"0:04 – 0:04");
}

TEST_F(TranscriptEditingTest, AnUntimedTranscriptOfOneSpeakerLightsClickedSentencesWithoutMovingThePlayhead) {
  TranscriptSegments lines;
  // Start and end are 0 throughout and the transcript is built with false, so no time in it can be
  // used to find a sentence.
  for (int i = 0; i < 3; ++i)
    lines.push_back(TranscriptSegment{1, 0, 0, QStringLiteral("Untimed line %1.").arg(i), false, nullptr});
  TranscriptWindow* shown = openOn(Transcript(lines, false));
  ASSERT_NE(shown, nullptr);
  // With a single speaker the title row says "Transcript" instead of a count. The length comes
  // from the recording, so it is shown although the sentences have no times.
  EXPECT_EQ(shown->titleBar()->subtitle(), u"0:06 · Transcript");
  ASSERT_EQ(shown->paragraphViews().size(), 1u);
  EXPECT_TRUE(shown->paragraphViews()[0]->stampBox().isEmpty()) << "no start time to show";
  player_->seek(2.5);
  run();
  // -1 means that no sentence is lit.
  EXPECT_EQ(shown->state().playState().sentence(), -1) << "playback lights nothing by itself";
  window->click(sentencePoint(shown, 1));
  run();
  EXPECT_EQ(shown->state().playState().sentence(), 1);
  // The click lights the sentence, but with no start time to go to the playhead stays at 2.5 s and
  // does not jump to the stored 0.
  EXPECT_NEAR(player_->position.value(), 2.5, 0.01);
}

}  // namespace
