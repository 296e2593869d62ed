// The attachment pager's player bar on the real repository and core, with
// real AAC files in the media store and a sound card played by hand: a page's
// recording loads into the bar, missing audio says why on its page, a newer
// follow wins over a player still loading, and only a played recording is
// handed on.
#include <memory>

#include "audio/audio_player_io.h"
#include "audio/playback_center.h"
#include "audio/playback_gate.h"
#include "audio_test_kit.h"
#include "busy_workers.h"
#include "kit/glass.h"
#include "platform/media_store_io.h"
#include "repo_test.h"
#include "screens/panes/attachments/pager_player.h"
#include "screens/panes/players/playback_bar.h"
#include "screens/panes/players/sketch_audio_views.h"
#include "ui/test_kit/ui_test_kit.h"

namespace {

SketchRecording pagerRecording(const QString& id) {
  SketchRecording r;
  r.id = id;
  r.title = QStringLiteral("Talk");
  r.dur = 4000;
  r.mime = QStringLiteral("audio/mp4");
  return r;
}

class PagerPlayerTest : public RepoTest {
 protected:
  PagerPlayerTest() {
    MediaStore::reset();
    PlaybackGate::reset();
    PlaybackCenter::reset();
    PlayerCollapse::reset();
    start();
    host = new QWidget;
    window = std::make_unique<ui::test_kit::TestWindow>(QSize(500, 400), host);
    player = std::make_unique<PagerPlayer>(PagerPlayerHooks{
        .host = host,
        .docId = QStringLiteral("doc-1"),
        .played = [this] { ++played; },
        .refreshPage = [this](const QString& id) { refreshed.append(id); },
        .store = [](const SketchRecording&) {},
        .editable = false,
        .relayout = [this] { ++relayouts; },
    });
  }
  ~PagerPlayerTest() override {
    player->close();
    player.reset();
    window.reset();
    PlaybackGate::reset();
    PlayerCollapse::reset();
    Repo::resetForTests();
  }
  void storeAudio(const QString& key) {
    const auto file = settle(MediaStore::fileForKey(key));
    ASSERT_TRUE(file->value);
    audio_test_kit::writeSineFile(*file->value, 4000);
  }
  void run(qint64 ms = 20) {
    for (int i = 0; i < 5; ++i) settleTurn();
    env.pump(ms);
    for (int i = 0; i < 5; ++i) settleTurn();
  }
  // A worker reads the file through.
  void loadDone() {
    audio_test_kit::runWorkersUntil([this] { return !player->loading(); }, [this] { run(5); });
  }

  FakeSoundCard soundCard;
  ui::test_kit::UiEnvironment env;
  QWidget* host = nullptr;  // owned by the window
  std::unique_ptr<ui::test_kit::TestWindow> window;
  std::unique_ptr<PagerPlayer> player;
  QStringList refreshed;
  int played = 0;
  int relayouts = 0;
};

TEST_F(PagerPlayerTest, APagesRecordingLoadsIntoTheBarAndMissingAudioSaysWhyOnItsPage) {
  player->follow(pagerRecording("rec-gone"));
  EXPECT_EQ(player->recording()->id, "rec-gone");
  loadDone();
  EXPECT_EQ(player->bar(), nullptr);
  ASSERT_TRUE(player->notice());
  EXPECT_TRUE(refreshed.contains("rec-gone"));

  storeAudio("rec-a");
  refreshed.clear();
  player->follow(pagerRecording("rec-a"));
  EXPECT_FALSE(player->notice()) << "the other recording's notice went with it";
  EXPECT_EQ(refreshed.value(0), "rec-gone") << "the page left behind shows its play button again";
  loadDone();
  ASSERT_NE(player->bar(), nullptr);
  EXPECT_EQ(player->bar()->controller(), player->player());
  EXPECT_EQ(player->bar()->parentWidget(), host);
  EXPECT_GT(relayouts, 0);

  // The same page again keeps its player; a page without a recording closes the bar.
  AudioPlayerController* const before = player->player();
  player->follow(pagerRecording("rec-a"));
  EXPECT_EQ(player->player(), before);
  player->follow(std::nullopt);
  EXPECT_EQ(player->bar(), nullptr);
  EXPECT_EQ(player->player(), nullptr);
  EXPECT_FALSE(player->recording());
}

TEST_F(PagerPlayerTest, ANewerFollowWinsOverAPlayerStillLoading) {
  storeAudio("rec-a");
  {
    // The workers are held: the player is still loading when the page moves on.
    BusyWorkers busy;
    player->follow(pagerRecording("rec-a"));
    ASSERT_TRUE(player->loading());
    player->follow(std::nullopt);
  }
  // As many turns as a load takes and more: the worker's read and its hand-back.
  int turns = 0;
  audio_test_kit::runWorkersUntil([&turns] { return ++turns > 60; }, [this] { run(5); });
  EXPECT_EQ(player->bar(), nullptr) << "the player that loaded late is thrown away";
  EXPECT_EQ(player->player(), nullptr);
}

TEST_F(PagerPlayerTest, OnlyAPlayedRecordingIsHandedOnAndItsBarGoes) {
  storeAudio("rec-a");
  player->follow(pagerRecording("rec-a"));
  loadDone();
  ASSERT_NE(player->player(), nullptr);
  EXPECT_FALSE(player->release()) << "not played: nothing to hand on";
  ASSERT_NE(player->bar(), nullptr);

  player->player()->play();
  run();
  EXPECT_EQ(played, 1);
  player->player()->pause();
  player->player()->play();
  run();
  EXPECT_EQ(played, 1) << "the caller hears the first play only";
  auto handed = player->release();
  ASSERT_TRUE(handed);
  EXPECT_EQ(handed->first.id, "rec-a");
  ASSERT_NE(handed->second, nullptr);
  EXPECT_EQ(player->bar(), nullptr);
  EXPECT_EQ(player->player(), nullptr);
  handed->second->dispose();
}

}  // namespace
