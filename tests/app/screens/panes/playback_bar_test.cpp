// Loading a recording into a player, the player views and the playback bar,
// on the real repository and core, with real AAC files in the media store
// and a sound card played by hand, driven through the window's input.
#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtWidgets/QLineEdit>
#include <memory>

#ifdef Q_OS_UNIX
#include <sys/resource.h>

#include <csignal>
#endif

#include "audio/audio_player_io.h"
#include "audio/playback_center.h"
#include "audio/playback_gate.h"
#include "audio/sketch_recordings.h"
#include "audio_test_kit.h"
#include "kit/glass.h"
#include "platform/kv_io.h"
#include "platform/media_store_io.h"
#include "repo_test.h"
#include "screens/panes/players/playback_bar.h"
#include "screens/panes/players/sketch_audio.h"
#include "screens/panes/players/sketch_audio_views.h"
#include "ui/test_kit/ui_test_kit.h"
#include "ui/toast.h"

namespace {

// A recording of 4000 ms, the length `storeAudio` writes by default. No separate media key is set,
// so the loader looks for the audio under the id itself.
SketchRecording recording(const QString& id, const QString& title = QStringLiteral("Talk")) {
  SketchRecording r;
  r.id = id;
  r.title = title;
  r.dur = 4000;
  r.mime = QStringLiteral("audio/mp4");
  return r;
}

// The usual path through the helpers is `storeAudio`, then `load`, then `openBar`, then `tap` on a
// control found by `named`. The fixture owns the players, while the bars only point at them.
class PlaybackViewsTest : public RepoTest {
 protected:
  PlaybackViewsTest() {
    // These four keep static state that outlives a test, so they are cleared before the repository
    // starts and before a widget can read them.
    MediaStore::reset();
    PlaybackGate::reset();
    PlaybackCenter::reset();
    PlayerCollapse::reset();
    start();
    messenger = new AppScaffoldMessenger;
    host = new QWidget;
    messenger->setChild(host);
    window = std::make_unique<ui::test_kit::TestWindow>(QSize(500, 400), messenger);
  }
  // The window goes first because its bars read the players. Left to member order the players
  // would go before the window, since they are declared after it. The save hook is dropped because
  // tests give it lambdas that refer to their own locals.
  ~PlaybackViewsTest() override {
    window.reset();
    players.clear();
    PlaybackGate::reset();
    PlayerCollapse::reset();
    PlaybackBar::chooseSavePath = {};
    Repo::resetForTests();
  }

  // The file is written straight to the path the store gives for the key, as encoded audio of
  // about `ms` milliseconds.
  void storeAudio(const QString& key, int64_t ms = 4000) {
    const auto file = settle(MediaStore::fileForKey(key));
    ASSERT_TRUE(file->value);
    audio_test_kit::writeSineFile(*file->value, ms);
  }
  // The outer value is the task's result and the inner one the size, so a key without a size reads
  // as -1.
  qint64 storedSize(const QString& key) { return settle(MediaStore::sizeOf(key))->value->value_or(-1); }

  // Runs the loader to its end; the messages it gave are in `messages`.
  AudioPlayerController* load(const SketchRecording& r, bool publish = false) {
    auto outcome = watch(sketch_audio::loadRecordingPlayer(
        r, QStringLiteral("doc-1"), [this](const QString& m) { messages.append(m); }, publish));
    // A worker reads the file through.
    audio_test_kit::runWorkersUntil([&] { return outcome->done; }, [this] { run(5); });
    EXPECT_TRUE(outcome->succeeded()) << outcome->done << failureText(outcome->error);
    // A load can succeed without a player: missing audio is told through `messages`, not as an
    // error, and the caller gets null.
    if (!outcome->value || !*outcome->value) return nullptr;
    // The fixture keeps the player, so the returned pointer holds until teardown. Later loads may
    // grow the vector, but that moves the owning pointers and not the players.
    players.push_back(std::move(*outcome->value));
    return players.back().get();
  }
  // The bar is parented to `host` unless told otherwise, so it goes with the window. Closing and
  // renaming are recorded in `closes` and `renamed`.
  PlaybackBar* openBar(const SketchRecording& r, AudioPlayerController* player, QWidget* parent = nullptr) {
    PlaybackBarConfig config;
    config.controller = player;
    config.docId = QStringLiteral("doc-1");
    config.onClose = [this] { ++closes; };
    config.onChanged = [this](const SketchRecording& changed) { renamed.append(changed.title); };
    auto* bar = new PlaybackBar(r, std::move(config), parent ? parent : host);
    bar->setGeometry(10, 200, 380, int(bar->preferredHeight()));
    // The bar asks for a new height and its owner applies it. Without this the widget would keep
    // its first height through collapsing and expanding.
    bar->onResize = [bar] { bar->resize(bar->width(), int(bar->preferredHeight())); };
    bar->show();
    run();
    return bar;
  }
  // The first turns let waiting tasks finish, the pump moves time on by `ms`, and the last turns
  // finish what the pump set off.
  void run(qint64 ms = 20) {
    for (int i = 0; i < 5; ++i) settleTurn();
    env.pump(ms);
    for (int i = 0; i < 5; ++i) settleTurn();
  }
  QPointF at(const QWidget* w, QPointF local) const { return w->mapTo(window->widget(), local); }
  QPointF centreOf(const QWidget* w) const { return at(w, QRectF(w->rect()).center()); }
  // Clicks through the window at the widget's centre, as a user would. A null widget fails the
  // test, but the assertion leaves just this helper and the caller carries on.
  void tap(const QWidget* w) {
    ASSERT_NE(w, nullptr);
    window->click(centreOf(w));
    run();
  }
  // Finds the first visible descendant by tooltip or accessible name. A control that exists but is
  // hidden gives null, which the tests use to show that it is gone. The root itself is not
  // searched.
  QWidget* named(QWidget* root, const QString& name) const {
    for (QWidget* w : root->findChildren<QWidget*>())
      if (w->isVisible() && (w->toolTip() == name || w->accessibleName() == name)) return w;
    return nullptr;
  }
  // Without a toast this is empty and `toastMs` is -1, so a missing toast fails a comparison
  // instead of crashing.
  QString toastText() const {
    return messenger->current() ? messenger->current()->content.text.value_or(QString()) : QString();
  }
  qint64 toastMs() const { return messenger->current() ? messenger->current()->durationMs : -1; }

  // Declared before the players and the window, so it is destroyed after them.
  FakeSoundCard soundCard;
  ui::test_kit::UiEnvironment env;
  AppScaffoldMessenger* messenger = nullptr;
  QWidget* host = nullptr;
  std::unique_ptr<ui::test_kit::TestWindow> window;
  std::vector<std::unique_ptr<AudioPlayerController>> players;
  QStringList messages;
  QStringList renamed;
  int closes = 0;
};

TEST_F(PlaybackViewsTest, TheLoaderGivesAPlayerAtThePreferredSpeedOrSaysWhyNot) {
  // No audio on this device and no Drive: the first missing-audio text, and no player.
  EXPECT_EQ(load(recording("rec-gone")), nullptr);
  EXPECT_EQ(messages,
            QStringList{"This recording's audio isn't on this device — connect Google Drive to fetch it."});
  // A stored id that names no media file is missing audio too, not a failure.
  messages.clear();
  EXPECT_EQ(load(recording("..")), nullptr);
  EXPECT_EQ(messages.size(), 1);

  messages.clear();
  // Stored before the load, since the new player is expected to have this speed from the start.
  KV::set(QString::fromLatin1(PlaybackSpeed::kKey), QStringLiteral("1.5"));
  SketchRecording edited = recording("rec-1", "Standup");
  edited.media = QStringLiteral("rec-1-edit");
  // The span covers 2500 - 500 = 2000 ms, yet the duration checked below is that of the whole 4
  // second file.
  edited.segs = audio_edit::Segments{{500, 2500}};
  // The audio is stored under the edit's key alone, so a loader that went by the id would find
  // nothing.
  storeAudio("rec-1-edit");
  AudioPlayerController* player = load(edited, true);
  ASSERT_NE(player, nullptr);
  EXPECT_TRUE(messages.isEmpty());
  EXPECT_EQ(player->id, "rec-1");
  EXPECT_EQ(player->mediaKey, "rec-1-edit");
  EXPECT_EQ(player->title, "Standup");
  EXPECT_EQ(player->segments, edited.segs);
  EXPECT_TRUE(player->publishesPlayback);
  EXPECT_EQ(player->speed.value(), 1.5);
  // The tolerance is needed because AAC is coded in whole frames, so the length is not exactly 4
  // seconds.
  EXPECT_NEAR(player->duration.value(), 4.0, 0.05);
  EXPECT_FALSE(player->playing.value()) << "loading does not play";

  // A local copy of another length than stored, which cannot be fetched: it plays, with nothing said.
  SketchRecording stale = recording("rec-2");
  storeAudio("rec-2");
  // Ten bytes more than the file holds, so the recorded length and the local copy disagree.
  stale.len = storedSize("rec-2") + 10;
  EXPECT_NE(load(stale), nullptr);
  EXPECT_TRUE(messages.isEmpty());
}

TEST_F(PlaybackViewsTest, ClockTextAndAudioWindowWidths) {
  // Times round to the nearest second before they are split: 59.5 becomes 60 and reads 1:00, while
  // 59.49 stays at 0:59. Minutes run on past an hour, so 3725 is 62 * 60 + 5. Values that are not
  // finite read as zero.
  const std::pair<double, const char*> clocks[] = {
      {0, "0:00"},     {75.4, "1:15"}, {3725, "62:05"},    {59.5, "1:00"},
      {59.49, "0:59"}, {NAN, "0:00"},  {INFINITY, "0:00"}, {-INFINITY, "0:00"},
  };
  for (const auto& [seconds, text] : clocks) EXPECT_EQ(sketch_audio::formatClock(seconds), text) << seconds;
  // The width is what is available less 16, held between 0 and 380: 300 gives 284, 500 would give
  // 484 and is cut to 380, 10 would give -6 and becomes 0, and 396 meets the upper limit exactly.
  const std::pair<double, double> widths[] = {{300, 284}, {500, 380}, {10, 0}, {396, 380}};
  for (const auto& [available, width] : widths)
    EXPECT_EQ(sketch_audio::audioWindowWidth(host, available), width) << available;
  EXPECT_GT(sketch_audio::audioWindowWidth(host, INFINITY), 0) << "unbounded: the screen's width";
}

TEST_F(PlaybackViewsTest, TheSeekBarAndSkipsStayInsideTheAudio) {
  // Thirty seconds, so that a fraction of the bar turns into a plain time: 0.5 is 15 seconds and
  // 0.6 is 18.
  storeAudio("rec-1", 30000);
  AudioPlayerController* player = load(recording("rec-1"));
  ASSERT_NE(player, nullptr);
  PlaybackBar* bar = openBar(recording("rec-1"), player);
  SeekBar* seek = bar->timeline()->seekBar();
  window->click(at(seek, QPointF(seek->width() * 0.5, seek->height() / 2.0)));
  run();
  // The click lands on a whole pixel of the bar, so the position is near the middle and not
  // exactly on it.
  EXPECT_NEAR(player->position.value(), 15.0, 0.5);
  EXPECT_NEAR(seek->fraction(), 0.5, 0.02);

  // Dragged: the player follows the pointer.
  auto mouse = window->mouse();
  mouse.down(at(seek, QPointF(seek->width() * 0.2, seek->height() / 2.0)));
  run();
  mouse.moveTo(at(seek, QPointF(seek->width() * 0.6, seek->height() / 2.0)));
  run();
  EXPECT_NEAR(player->position.value(), 18.0, 0.6);
  // The pointer is now 80 pixels past the right edge with the button still down. The bar keeps
  // following it, and the fraction is held at 1.
  mouse.moveTo(at(seek, QPointF(seek->width() + 80, seek->height() / 2.0)));
  run();
  EXPECT_NEAR(player->position.value(), 30.0, 0.05) << "held at the end";
  mouse.up();
  run();

  // Closer to the start than one skip: 4 - 10 would be -6, so the position stops at 0.
  player->seek(4);
  tap(named(bar, "Back 10 seconds"));
  EXPECT_EQ(player->position.value(), 0.0);
  player->seek(25);
  tap(named(bar, "Forward 10 seconds"));
  // 25 + 10 would be 35. The limit is the duration the player reports, which may differ slightly
  // from 30.
  EXPECT_NEAR(player->position.value(), player->duration.value(), 1e-9);
}

TEST_F(PlaybackViewsTest, WithNoDurationYetTheSeekBarGoesToZeroAndSkippingForwardIsNotHeld) {
  // The player has not reported a length: the stored one stands in as the total.
  AudioPlayerController player("rec-unloaded", false);
  SketchRecording r = recording("rec-unloaded");
  // With no stored length either, there is nothing to take the place of the player's missing
  // duration.
  r.dur = 0;
  PlaybackBar* bar = openBar(r, &player);
  EXPECT_EQ(bar->timeline()->totalText(), "0:00");
  SeekBar* seek = bar->timeline()->seekBar();
  // Moves off zero first, so that the zero checked below must come from the click: 0.7 of a total
  // of 0 is 0.
  player.seek(3);
  window->click(at(seek, QPointF(seek->width() * 0.7, seek->height() / 2.0)));
  run();
  EXPECT_EQ(player.position.value(), 0.0);
  EXPECT_EQ(seek->fraction(), 0.0);
  tap(named(bar, "Forward 10 seconds"));
  tap(named(bar, "Forward 10 seconds"));
  // Two skips of 10 add up in full. Holding them to an unknown duration of 0 would have pinned the
  // position to the start.
  EXPECT_EQ(player.position.value(), 20.0);
  // Whatever the player makes of a negative seek, a step back from there must end at 0.
  player.seek(-3);
  tap(named(bar, "Back 10 seconds"));
  EXPECT_EQ(player.position.value(), 0.0);

  // 95000 ms is 95 seconds, shown as 1:35. The player still has no duration, so this total comes
  // from the recording.
  r.dur = 95000;
  PlaybackBar* withStored = openBar(r, &player);
  EXPECT_EQ(withStored->timeline()->totalText(), "1:35");
  // The bars read the player: they go before it.
  delete bar;
  delete withStored;
}

TEST_F(PlaybackViewsTest, ThePlayButtonOnlyPausesWhileARecordingRuns) {
  storeAudio("rec-1");
  AudioPlayerController* player = load(recording("rec-1"));
  ASSERT_NE(player, nullptr);
  PlaybackBar* bar = openBar(recording("rec-1"), player);
  PlayButton* play = bar->playButton();
  EXPECT_EQ(play->toolTip(), "Play");

  // The gate is shared by the whole process, and the button follows it at once: its state is
  // checked without a turn of the event loop.
  PlaybackGate::recording.set(true);
  EXPECT_TRUE(play->blocked());
  EXPECT_EQ(play->toolTip(), "Stop the recording to play");
  tap(play);
  EXPECT_FALSE(player->playing.value());
  EXPECT_EQ(toastText(), "Playback is off while recording — stop the recording to play audio.");
  // The blocked button still takes the tap, to explain itself, but does not start the player.
  EXPECT_EQ(toastMs(), 3000);

  PlaybackGate::recording.set(false);
  tap(play);
  EXPECT_TRUE(player->playing.value());
  EXPECT_EQ(play->toolTip(), "Pause");
  // Started before the recording: still shows pause, and pauses.
  PlaybackGate::recording.set(true);
  // Being blocked depends on the player as well as the gate: a playing one can be paused, and once
  // paused it cannot be started again while the gate is on.
  EXPECT_FALSE(play->blocked());
  EXPECT_EQ(play->toolTip(), "Pause");
  tap(play);
  EXPECT_FALSE(player->playing.value());
  EXPECT_EQ(play->toolTip(), "Stop the recording to play");
}

TEST_F(PlaybackViewsTest, TheSpeedPillCyclesAndEveryLaterPlayerStartsAtTheChoice) {
  storeAudio("rec-1");
  AudioPlayerController* player = load(recording("rec-1"));
  ASSERT_NE(player, nullptr);
  PlaybackBar* bar = openBar(recording("rec-1"), player);
  auto* pill = dynamic_cast<SpeedPill*>(named(bar, "Playback speed"));
  ASSERT_NE(pill, nullptr);
  // Begins with the label before a tap, so three taps give four labels and show the cycle coming
  // back to its start.
  QStringList labels{pill->label()};
  for (int i = 0; i < 3; ++i) {
    tap(pill);
    labels.append(pill->label());
  }
  EXPECT_EQ(labels, (QStringList{"1×", "1.5×", "2×", "1×"}));
  // A fourth tap moves from 1× to 1.5×, so the choice differs from the speed a player would have
  // had at first.
  tap(pill);
  EXPECT_EQ(player->speed.value(), 1.5);
  // Loading the same recording again makes a second, separate player, so its speed can only come
  // from the remembered choice.
  AudioPlayerController* later = load(recording("rec-1"));
  ASSERT_NE(later, nullptr);
  EXPECT_EQ(later->speed.value(), 1.5);
}

TEST_F(PlaybackViewsTest, CollapsingOneBarCollapsesEveryBarAndIsRemembered) {
  storeAudio("rec-1");
  AudioPlayerController* player = load(recording("rec-1"));
  ASSERT_NE(player, nullptr);
  PlaybackBar* a = openBar(recording("rec-1"), player);
  // A second bar with its own title, which is never tapped to collapse it. It has to follow
  // through the state that the bars share.
  PlaybackBar* b = openBar(recording("rec-1", "Other"), player);
  tap(named(a, "Minimize player"));
  // Waits a little longer than the resize takes, because the heights below are compared exactly.
  run(PlaybackBar::kResizeMs + 20);
  EXPECT_TRUE(a->collapsedView());
  EXPECT_TRUE(b->collapsedView());
  EXPECT_EQ(a->preferredHeight(), PlaybackBar::kCollapsedHeight);
  EXPECT_EQ(KV::get(QString::fromLatin1(PlayerCollapse::kKey)), QStringLiteral("1"));
  // The control is now hidden or gone, since `named` looks at visible widgets alone.
  EXPECT_EQ(named(a, "Minimize player"), nullptr);

  // The one-line form plays and shows the time.
  tap(a->playButton());
  EXPECT_TRUE(player->playing.value());
  tap(a->playButton());

  // A restart reads it back.
  restart();
  // Forgets the value held in memory, so the next read has to come from what was stored under the
  // key.
  PlayerCollapse::reset();
  EXPECT_TRUE(PlayerCollapse::collapsed().value());
  tap(named(b, "Expand player"));
  run(PlaybackBar::kResizeMs + 20);
  EXPECT_FALSE(a->collapsedView());
  EXPECT_FALSE(b->collapsedView());
  EXPECT_EQ(b->preferredHeight(), PlaybackBar::kFullHeight);
  EXPECT_EQ(KV::get(QString::fromLatin1(PlayerCollapse::kKey)), QStringLiteral("0"));
}

TEST_F(PlaybackViewsTest, DownloadsSaveTheBytesUnderASafeNameOrSayTheAudioIsMissing) {
  struct Case {
    const char* title;
    const char* mime;
    const char* name;
  };
  // The title is trimmed, characters such as / and : become underscores, and an empty title falls
  // back to "recording". The ending follows the MIME type, and what comes after its semicolon does
  // not matter.
  const Case names[] = {
      {"", "audio/mp4", "recording.m4a"},
      {"  Trip  ", "audio/wav", "Trip.wav"},
      {"a/b:c", "audio/mpeg", "a_b_c.mp3"},
      {"Chat", "audio/webm", "Chat.webm"},
      {"Song", "audio/ogg; codecs=opus", "Song.ogg"},
  };
  for (const Case& c : names) {
    SketchRecording r = recording("rec-x", QString::fromUtf8(c.title));
    r.mime = QString::fromLatin1(c.mime);
    EXPECT_EQ(PlaybackBar::downloadName(r), c.name) << c.title;
  }

  storeAudio("rec-1");
  AudioPlayerController* player = load(recording("rec-1"));
  ASSERT_NE(player, nullptr);
  QString suggested;
  const QString target = QDir(dirs.root()).filePath("saved.m4a");
  // Stands in for the save dialog: it notes the name offered and answers with a path in the test's
  // own directory.
  PlaybackBar::chooseSavePath = [&](QWidget*, const QString& name) {
    suggested = name;
    return target;
  };
  PlaybackBar* bar = openBar(recording("rec-1", ""), player);
  tap(named(bar, "Download"));
  run();
  EXPECT_EQ(suggested, "recording.m4a");
  // The saved file must match the stored one byte for byte.
  EXPECT_EQ(audio_test_kit::readFile(target), *settle(MediaStore::get("rec-1"))->value);

  // The player still belongs to another recording whose audio is stored. The bar has to go by its
  // own recording to find that there is nothing to save.
  PlaybackBar* gone = openBar(recording("rec-missing"), player);
  // Emptied so that it stays empty unless the save hook is called again.
  suggested.clear();
  tap(named(gone, "Download"));
  run();
  EXPECT_TRUE(suggested.isEmpty()) << "nothing is offered for saving";
  EXPECT_EQ(toastText(), "The audio isn't on this device");
  EXPECT_EQ(toastMs(), 3000);
}

#ifdef Q_OS_UNIX
TEST_F(PlaybackViewsTest, ADownloadThatFailsPartWayLeavesNoPartialFile) {
  storeAudio("rec-1");
  AudioPlayerController* player = load(recording("rec-1"));
  ASSERT_NE(player, nullptr);
  // The stored audio must be larger than the limit set below, or the save would fit and nothing
  // would fail.
  ASSERT_GT(storedSize("rec-1"), 4096);
  const QString target = QDir(dirs.root()).filePath("cut-short.m4a");
  PlaybackBar::chooseSavePath = [&](QWidget*, const QString&) { return target; };
  PlaybackBar* bar = openBar(recording("rec-1", "Cut"), player);
  // The disk takes 4 KiB of any file while the bar saves: the write fails
  // part-way, as on a full disk.
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // By default this signal ends the process when a write passes the limit. Once it is ignored, the
  // write returns an error that the bar can report.
  const auto previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  // The soft limit alone is lowered. The hard one stays as it was, so the old value can be put
  // back without special rights.
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  tap(named(bar, "Download"));
  run();
  // The limit holds for the whole process, so it is lifted before the checks, ahead of other files
  // being written.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);
  EXPECT_TRUE(toastText().startsWith("The recording could not be saved: ")) << toastText().toStdString();
  EXPECT_FALSE(QFile::exists(target));
  // The pattern and the hidden flag also catch a temporary file that is named after the target.
  EXPECT_EQ(QDir(dirs.root()).entryList({"cut-short*"}, QDir::Files | QDir::Hidden), QStringList{});
}
#endif

TEST_F(PlaybackViewsTest, ABarForAFileThatFailsToDecodeShowsThePlayersErrorOnceShown) {
  // Three thousand equal bytes are present in the store but are not audio, so the file is found
  // and then fails to decode.
  audio_test_kit::writeFile(*settle(MediaStore::fileForKey("rec-bad"))->value, QByteArray(3000, 'x'));
  AudioPlayerController* player = load(recording("rec-bad"));
  ASSERT_NE(player, nullptr);
  // The error is set before the bar exists. The bar must therefore look for it when it opens,
  // since no later change would announce it.
  ASSERT_TRUE(player->error.value());
  openBar(recording("rec-bad"), player);
  EXPECT_EQ(toastText(), *player->error.value());
  EXPECT_EQ(toastMs(), 8000);
}

TEST_F(PlaybackViewsTest, RenamingKeepsTheOldTitleForBlankOrSameTextAndEditedRecordingsShowTheBadge) {
  storeAudio("rec-1");
  AudioPlayerController* player = load(recording("rec-1"));
  ASSERT_NE(player, nullptr);
  SketchRecording edited = recording("rec-1", "Standup");
  // An edit span on the recording is what brings up the badge. The player itself was loaded
  // without one.
  edited.segs = audio_edit::Segments{{0, 1000}};
  PlaybackBar* bar = openBar(edited, player);
  EXPECT_NE(named(bar, "Edited"), nullptr);
  // What is typed and the title expected after it: blank text keeps the old title, the same text
  // changes nothing, and spaces around a new title are cut off.
  const std::pair<const char*, const char*> typed[] = {
      {"   ", "Standup"}, {"Standup", "Standup"}, {"  Weekly  ", "Weekly"}};
  // The rows run in order on one bar, and the title left by one is where the next starts.
  for (const auto& [text, title] : typed) {
    tap(named(bar, "Recording title"));
    ASSERT_TRUE(bar->renaming());
    EXPECT_TRUE(bar->nameField()->hasFocus());
    bar->nameField()->selectAll();
    window->type(QString::fromUtf8(text));
    window->key(Qt::Key_Return);
    run();
    EXPECT_FALSE(bar->renaming());
    EXPECT_EQ(bar->recording().title, title);
  }
  EXPECT_EQ(renamed, QStringList{"Weekly"}) << "only a real change is reported";
  // Losing the keyboard keeps what was typed.
  tap(named(bar, "Recording title"));
  // Nothing is selected by hand this time. The result is "Later" and not "WeeklyLater", so the
  // field opens with its old title selected.
  window->type(QStringLiteral("Later"));
  // Tapping another control takes the focus from the field, which saves the title just as Return
  // does.
  tap(named(bar, "Play"));
  EXPECT_FALSE(bar->renaming());
  EXPECT_EQ(renamed, (QStringList{"Weekly", "Later"}));
  tap(named(bar, "Close"));
  EXPECT_EQ(closes, 1);
}

// A recording's new title capitalises what opens a sentence as it is typed.
TEST_F(PlaybackViewsTest, ARenamedTitleCapitalisesTheLettersThatOpenASentence) {
  storeAudio("rec-1");
  AudioPlayerController* player = load(recording("rec-1"));
  ASSERT_NE(player, nullptr);
  PlaybackBar* bar = openBar(recording("rec-1", "Standup"), player);
  tap(named(bar, "Recording title"));
  ASSERT_TRUE(bar->renaming());
  bar->nameField()->selectAll();
  // Empties the field, so the first letter typed opens the title.
  window->key(Qt::Key_Backspace);
  // The letters at the start and after the full stop become capitals, while the one after the
  // comma stays small.
  window->type(QStringLiteral("daily, short. sync"));
  window->key(Qt::Key_Return);
  run();
  EXPECT_EQ(bar->recording().title, "Daily, short. Sync");
}

}  // namespace
