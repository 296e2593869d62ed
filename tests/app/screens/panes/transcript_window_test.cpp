// The transcript window through the real window: opened from a playback
// bar's transcript tool on a stored transcript, its words aligned to time,
// a click on a word seeking the player, edits stored and undone, and the
// rule of one window at a time that goes with its player.
#include <QtWidgets/QApplication>

#include "ai/transcript_store.h"
#include "audio/audio_player_io.h"
#include "audio/playback_center.h"
#include "audio/playback_gate.h"
#include "audio_test_kit.h"
#include "base/uncaught.h"
#include "kit/glass.h"
#include "platform/media_store_io.h"
#include "repo_test.h"
#include "screens/panes/playback_bar.h"
#include "screens/panes/sketch_audio.h"
#include "screens/panes/sketch_audio_views.h"
#include "screens/panes/speaker_dialog.h"
#include "screens/panes/text_prompt.h"
#include "screens/panes/transcript_paragraph_view.h"
#include "screens/panes/transcript_route.h"
#include "screens/panes/transcript_tools.h"
#include "screens/panes/transcript_window.h"
#include "ui/controls.h"
#include "ui/navigator.h"
#include "ui/scroll_view.h"
#include "ui/test_kit/ui_test_kit.h"
#include "ui/text_field.h"
#include "ui/toast.h"

namespace {

std::shared_ptr<const std::vector<qint64>> wordTimes(std::vector<qint64> values) {
  return std::make_shared<const std::vector<qint64>>(std::move(values));
}

// Two speakers; every word timed (start, end, first character, end character).
Transcript spokenTranscript() {
  TranscriptSegment first{1,     0,
                          1500,  QStringLiteral("Hello there world."),
                          false, wordTimes({0, 400, 0, 5, 450, 900, 6, 11, 950, 1500, 12, 18})};
  TranscriptSegment second{2,     2000,
                           3500,  QStringLiteral("Second voice here."),
                           false, wordTimes({2000, 2600, 0, 6, 2650, 3000, 7, 12, 3050, 3500, 13, 18})};
  return Transcript({first, second}, true);
}

class TranscriptWindowTest : public RepoTest {
 protected:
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
  ~TranscriptWindowTest() override {
    window.reset();
    players.clear();
    PlaybackGate::reset();
    PlayerCollapse::reset();
    Repo::resetForTests();
  }

  SketchRecording talk() const {
    SketchRecording r;
    r.id = QStringLiteral("rec-talk");
    r.title = QStringLiteral("Standup");
    r.dur = 6000;
    r.mime = QStringLiteral("audio/mp4");
    return r;
  }
  void storeTranscript(const Transcript& t) {
    ASSERT_TRUE(settle(MediaStore::put(talk().transcriptId(), t.encode().toUtf8()))->succeeded());
  }
  std::optional<Transcript> storedTranscript() {
    const auto read = settle(MediaStore::get(talk().transcriptId()));
    return read->succeeded() ? transcript_store::parseTranscriptBytes(*read->value) : std::nullopt;
  }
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
  PlaybackBar* openBar(AudioPlayerController* player) {
    PlaybackBarConfig config;
    config.recording = talk();
    config.controller = player;
    config.docId = QStringLiteral("doc-1");
    auto* bar = new PlaybackBar(std::move(config), host);
    bar->setGeometry(10, 600, 400, int(bar->preferredHeight()));
    bar->show();
    run();
    return bar;
  }
  void run(qint64 ms = 20) {
    for (int i = 0; i < 5; ++i) settleTurn();
    env.pump(ms);
    for (int i = 0; i < 5; ++i) settleTurn();
  }
  QPointF at(const QWidget* w, QPointF local) const { return w->mapTo(window->widget(), local); }
  void tap(const QWidget* w) {
    ASSERT_NE(w, nullptr);
    window->click(at(w, QRectF(w->rect()).center()));
    run(400);
  }
  QWidget* named(QWidget* root, const QString& name) const {
    for (QWidget* w : root->findChildren<QWidget*>())
      if (w->isVisible() && (w->toolTip() == name || w->accessibleName() == name)) return w;
    return nullptr;
  }
  // Our views carry no meta-object of their own: found by their C++ type.
  template <typename T>
  std::vector<T*> viewsOf() const {
    std::vector<T*> found;
    for (QWidget* w : window->widget()->findChildren<QWidget*>())
      if (auto* view = dynamic_cast<T*>(w); view && w->isVisible()) found.push_back(view);
    return found;
  }
  TranscriptWindow* shownWindow() const {
    const auto shown = viewsOf<TranscriptWindow>();
    return shown.empty() ? nullptr : shown.front();
  }
  QString toastOf(TranscriptWindow* w) const {
    const ui::Toast* t = w->toastAnchor()->current();
    return t ? t->content.text.value_or(QString()) : QString();
  }

  FakeSoundCard soundCard;
  ui::test_kit::UiEnvironment env;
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

  // Clicking "world" plays from its start.
  const QRectF world = views[0]->wordBox(0, 2);
  ASSERT_FALSE(world.isEmpty());
  window->click(at(views[0], world.center()));
  run();
  EXPECT_NEAR(player->position.value(), 0.95, 0.01);
  EXPECT_EQ(shown->state().playState().sentence(), 0);
  EXPECT_EQ(shown->state().playState().word(), 2);
  EXPECT_EQ(shown->state().cued, 0);

  // Clicking "voice" in the second paragraph.
  const QRectF voice = views[1]->wordBox(1, 1);
  window->click(at(views[1], voice.center()));
  run();
  EXPECT_NEAR(player->position.value(), 2.65, 0.01);
  EXPECT_EQ(shown->state().playState().sentence(), 1);
  EXPECT_EQ(shown->state().playState().word(), 1);

  // The marks follow the player wherever it is moved.
  player->seek(3.2);
  run();
  EXPECT_EQ(shown->state().playState().sentence(), 1);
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
  EXPECT_EQ(shown->state().hits()[0], (TranscriptHit{1, 7, 12}));
  tap(named(shown, "Search the transcript"));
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
  EXPECT_FALSE(shown->undoButton()->squareEnabled());

  shown->state()._change(QStringLiteral("Speaker renamed"),
                         [](Transcript& t) { t.names[2] = QStringLiteral("Ann"); });
  run();
  EXPECT_EQ(toastOf(shown), u"Speaker renamed");
  EXPECT_EQ(shown->toastAnchor()->current()->durationMs, 6000);
  ASSERT_TRUE(shown->toastAnchor()->current()->action);
  EXPECT_TRUE(shown->undoButton()->squareEnabled());
  ASSERT_TRUE(storedTranscript());
  EXPECT_EQ(storedTranscript()->speakerName(2), u"Ann");

  // Undo through the title row's square.
  tap(shown->undoButton());
  EXPECT_EQ(toastOf(shown), u"Undone");
  EXPECT_EQ(shown->toastAnchor()->current()->durationMs, 3000);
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
  EXPECT_EQ(reopened->state().transcript().speakerName(1), u"Bo");
  EXPECT_TRUE(reopened->state().undoStack().empty()) << "a new window starts without undo";
}

TEST_F(TranscriptWindowTest, OnlyOneWindowIsOpenAndItGoesWithItsPlayerOrEscape) {
  storeTranscript(spokenTranscript());
  AudioPlayerController* player = loadPlayer();
  ASSERT_NE(player, nullptr);
  PlaybackBar* bar = openBar(player);
  tap(bar->transcriptButton());
  ASSERT_NE(shownWindow(), nullptr);
  TranscriptRoute* first = transcript_window::openWindow();

  // A second window replaces the first at once.
  uncaught::launch([](QWidget* context, SketchRecording r, AudioPlayerController* p) -> QCoro::Task<> {
    auto opening = transcript_window::showTranscriptWindow(context, r, spokenTranscript(), context,
                                                           QStringLiteral("doc-1"), p);
    co_await opening;
  }(host, talk(), player));
  run(400);
  EXPECT_NE(transcript_window::openWindow(), first);
  EXPECT_EQ(viewsOf<TranscriptWindow>().size(), 1u);

  // Another player's close leaves it; its own player's goes with it.
  AudioPlayerController other(QStringLiteral("rec-other"), false);
  transcript_window::closeTranscriptFor(&other);
  transcript_window::closeTranscriptFor(nullptr);
  EXPECT_NE(transcript_window::openWindow(), nullptr);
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
  run(600);
  EXPECT_EQ(shown->state().playState().sentence(), 5);
  const double rested = body->pixels();
  EXPECT_GT(rested, 0);
  // It came to rest 30 % of the height below the top.
  TranscriptParagraphView* view = shown->paragraphViews()[5];
  const double top = view->y() + view->textTop() - rested;
  EXPECT_NEAR(top, 0.3 * body->metrics().viewport, 2);

  // Already there: no new scroll.
  shown->_reveal(5);
  EXPECT_FALSE(body->isScrolling());
  // A scroll by hand stops the following.
  window->wheel(at(body, QPointF(body->width() / 2.0, body->height() / 2.0)), QPoint(0, 120));
  run(600);
  EXPECT_FALSE(shown->state().follow);
  const double scrolled = body->pixels();
  player->seek(0.2);
  run(600);
  EXPECT_EQ(shown->state().playState().sentence(), 0);
  EXPECT_EQ(body->pixels(), scrolled);
}

TEST_F(TranscriptWindowTest, TheSpeakerDialogOffersWhatFitsASentenceOrAParagraph) {
  Transcript t = spokenTranscript();
  t.segments.push_back(TranscriptSegment{3, 4000, 5000, QStringLiteral("Third."), false, nullptr});
  t.names[3] = QStringLiteral("Cleo");
  const auto labels = [](QWidget* dialog) {
    QStringList out;
    for (QWidget* w : dialog->findChildren<QWidget*>())
      if (!w->accessibleName().isEmpty()) out.append(w->accessibleName());
    return out;
  };
  SpeakerDialog single(t, 1, 1, true);
  EXPECT_EQ(single.others(), (std::vector<int>{2, 3}));
  EXPECT_EQ(labels(&single), (QStringList{"Speaker 2", "Cleo", "New speaker"}))
      << "no rename row and no merge section";
  SpeakerDialog paragraph(t, 1, 1, false);
  EXPECT_EQ(labels(&paragraph),
            (QStringList{"Rename…", "Speaker 2", "Cleo", "New speaker", "Speaker 2", "Cleo"}));
  EXPECT_EQ(speaker_dialog::countLine(t, 3), u"1 sentence in this transcript");
  EXPECT_EQ(speaker_dialog::caption(1, false), u"This paragraph was said by");
  EXPECT_EQ(speaker_dialog::caption(4, false), u"This paragraph (4 sentences) was said by");
  EXPECT_EQ(speaker_dialog::caption(1, true), u"This sentence was said by");
  const std::pair<int, QRgb> colours[] = {
      {1, 0x3B82F6}, {8, 0xEC4899}, {9, 0x3B82F6}, {0, 0xEC4899}, {-7, 0x3B82F6}};
  for (const auto& [speaker, rgb] : colours)
    EXPECT_EQ(speaker_dialog::speakerColor(speaker).rgb() & 0xFFFFFF, rgb) << speaker;

  // Choosing a merge chip closes with that speaker, through the real window.
  std::optional<SpeakerChoice> choice;
  bool answered = false;
  uncaught::launch(
      [](QWidget* context, Transcript shown, std::optional<SpeakerChoice>* out, bool* done) -> QCoro::Task<> {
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
  ASSERT_EQ(viewsOf<SpeakerDialog>().size(), 1u);

  tap(named(dialog, "Rename…"));
  prompt = viewsOf<TextPrompt>().front();
  prompt->field()->setText(QStringLiteral("  Dana  "));
  tap(prompt->confirmButton());
  run(400);
  ASSERT_TRUE(answered);
  ASSERT_TRUE(choice);
  EXPECT_EQ(choice->rename, u"Dana");
  EXPECT_TRUE(viewsOf<SpeakerDialog>().empty());
}

TEST_F(TranscriptWindowTest, TheToolSquareIgnoresClicksWhileDisabled) {
  int taps = 0;
  auto* square = new ToolSquare(
      HeaderIcon::undo, QStringLiteral("Undo"), [&taps] { ++taps; }, false, host);
  square->move(20, 20);
  square->show();
  auto* stacked = new SentenceActionButton(
      SentenceAction{HeaderIcon::edit, QStringLiteral("Edit"), {}, true, {}}, true, host);
  auto* row = new SentenceActionButton(
      SentenceAction{HeaderIcon::edit, QStringLiteral("Edit"), {}, false, {}}, false, host);
  run();
  tap(square);
  EXPECT_EQ(taps, 0);
  square->setSquareEnabled(true);
  tap(square);
  EXPECT_EQ(taps, 1);
  EXPECT_EQ(square->size(), QSize(38, 38));
  EXPECT_EQ(stacked->sizeHint().height(), 54);
  EXPECT_EQ(row->sizeHint().height(), 40);
}

}  // namespace
