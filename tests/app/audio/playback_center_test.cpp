// The background playback that outlives its screen, and the remembered
// speed and collapsed-bar preferences, over real players of short AAC files.
#include "audio/playback_center.h"

#include "audio/audio_player_io.h"
#include "audio_test_kit.h"
#include "platform/kv_io.h"
#include "platform/media_store_io.h"

#include <gtest/gtest.h>
#include <QCoro/QCoroTask>

namespace {

// Speed and collapsed form live in the key-value store, so it is opened before each test. The
// players are real and only their sound device is fake, so play() passes through the playback
// gate.
class PlaybackCenterTest : public AudioTest {
 protected:
  PlaybackCenterTest() { EXPECT_TRUE(settle(KV::init())->succeeded()); }
  // This runs before the destructor of AudioTest, so a player still held by the center is let go
  // while the fake sound card is in place.
  ~PlaybackCenterTest() override {
    PlaybackCenter::reset();
    KV::resetForTests();
  }

  // The n-th player made; its sound device is output(n).
  std::unique_ptr<AudioPlayerController> loadedPlayer(const QString& id) {
    // The file must lie where the media store looks for this id before load() is called.
    audio_test_kit::writeSineFile(QCoro::waitFor(MediaStore::fileForKey(id)), 3000);
    auto player = std::make_unique<AudioPlayerController>(id, false);
    EXPECT_TRUE(QCoro::waitFor(player->load()));
    return player;
  }
  // Starting this player pauses one that was already playing, so tests with two players have to
  // mind the order.
  std::unique_ptr<AudioPlayerController> playingPlayer(const QString& id) {
    auto player = loadedPlayer(id);
    player->play();
    EXPECT_TRUE(player->playing.value());
    return player;
  }
};

TEST_F(PlaybackCenterTest, OnlyAPlayingPlayerIsAdoptedAndAPausedOneLeavesTheOldPlaybackAlone) {
  // adopt() takes the caller's pointer by reference: it empties it on success and leaves it
  // untouched on refusal, so ownership is never in doubt after the call.
  auto first = playingPlayer("rec-a");
  ASSERT_TRUE(PlaybackCenter::adopt("doc-a", QStringLiteral("recording a"), first));
  EXPECT_EQ(first, nullptr);
  // A copy of the shared pointer, so that the later comparison shows the very same playback is
  // still held and not an equal one.
  const std::shared_ptr<BackgroundPlayback> held = PlaybackCenter::current.value();
  ASSERT_TRUE(held);
  EXPECT_EQ(held->docId, "doc-a");
  EXPECT_EQ(std::any_cast<QString>(held->recording), "recording a");

  auto paused = loadedPlayer("rec-b");
  EXPECT_FALSE(PlaybackCenter::adopt("doc-b", QStringLiteral("recording b"), paused));
  EXPECT_NE(paused, nullptr);  // still the caller's
  EXPECT_EQ(PlaybackCenter::current.value(), held);
  EXPECT_TRUE(held->player->playing.value());
  EXPECT_TRUE(output(0).running);
}

TEST_F(PlaybackCenterTest, ANewAdoptionDisposesTheOlderPlayerBeforeItIsPublished) {
  auto first = playingPlayer("rec-a");
  ASSERT_TRUE(PlaybackCenter::adopt("doc-a", {}, first));
  auto second = playingPlayer("rec-b");  // playing it paused the first, as the gate does
  // Kept for comparison, because adopt() empties second.
  AudioPlayerController* const secondRaw = second.get();
  std::vector<QString> seen;
  Subscription sub = PlaybackCenter::current.listen([&](const std::shared_ptr<BackgroundPlayback>& now) {
    // By the time the new playback is published, the old player's device is gone.
    seen.push_back(now ? now->docId : QStringLiteral("none"));
    if (now) {
      EXPECT_EQ(outputs.at(0), nullptr);
    }
  });
  ASSERT_TRUE(PlaybackCenter::adopt("doc-b", {}, second, {QStringLiteral("task-7"), 42}));
  // Two notices for one adoption: the old playback is withdrawn first, then the new one is
  // published. A listener must therefore cope with an empty value in between.
  EXPECT_EQ(seen, (std::vector<QString>{"none", "doc-b"}));
  EXPECT_EQ(PlaybackCenter::current.value()->player.get(), secondRaw);
  EXPECT_EQ(PlaybackCenter::current.value()->taskId, QStringLiteral("task-7"));
}

TEST_F(PlaybackCenterTest, ReclaimHandsThePlaybackToItsOwnDocumentOnly) {
  auto player = playingPlayer("rec-a");
  AudioPlayerController* const raw = player.get();
  ASSERT_TRUE(PlaybackCenter::adopt("doc-a", QStringLiteral("rec"), player, {QStringLiteral("t1"), 5}));

  // Asking for another document is harmless: the playback stays published and goes on sounding.
  EXPECT_FALSE(PlaybackCenter::reclaim("doc-b"));
  ASSERT_TRUE(PlaybackCenter::current.value());
  EXPECT_TRUE(raw->playing.value());

  // Reclaiming moves the player out together with its task id and tag and clears the center
  // without pausing, so a second reclaim finds nothing.
  std::optional<BackgroundPlayback> back = PlaybackCenter::reclaim("doc-a");
  ASSERT_TRUE(back);
  EXPECT_EQ(PlaybackCenter::current.value(), nullptr);
  EXPECT_EQ(back->player.get(), raw);
  EXPECT_TRUE(raw->playing.value());  // it plays on in the screen that took it back
  EXPECT_EQ(back->taskId, QStringLiteral("t1"));
  EXPECT_EQ(std::any_cast<int>(back->tag), 5);
  EXPECT_FALSE(PlaybackCenter::reclaim("doc-a"));
}

TEST_F(PlaybackCenterTest, StopEndsThePlaybackAndDisposesItsPlayerAndDoesNothingWhenEmpty) {
  int notices = 0;
  Subscription sub = PlaybackCenter::current.listen([&](const auto&) { ++notices; });
  PlaybackCenter::stop();
  // Neither listening nor stopping an empty center sends a notice, so the counts below belong to
  // the adoption and the real stop alone.
  EXPECT_EQ(notices, 0);

  auto player = playingPlayer("rec-a");
  ASSERT_TRUE(PlaybackCenter::adopt("doc-a", {}, player));
  EXPECT_EQ(notices, 1);
  PlaybackCenter::stop();
  EXPECT_EQ(notices, 2);
  EXPECT_EQ(PlaybackCenter::current.value(), nullptr);
  // The entry turns null but is not removed, which keeps the numbers of the other outputs valid.
  EXPECT_EQ(outputs.at(0), nullptr);  // the player and its device are gone
}

TEST_F(PlaybackCenterTest, APlaybackThatReachesItsEndStaysUntilStopped) {
  auto player = playingPlayer("rec-a");
  AudioPlayerController* const raw = player.get();
  ASSERT_TRUE(PlaybackCenter::adopt("doc-a", {}, player));
  // Reaching the end clears the playing flag and the shared playback position but leaves the
  // center's hold on the player, so a finished playback can still be reclaimed or stopped.
  output(0).playToEnd();
  EXPECT_FALSE(raw->playing.value());
  ASSERT_TRUE(PlaybackCenter::current.value());
  EXPECT_EQ(PlaybackCenter::current.value()->player.get(), raw);
  EXPECT_EQ(SketchPlayback::current.value(), std::nullopt);
}

TEST_F(PlaybackCenterTest, PreferredSpeedIsAStoredStepOrOne) {
  // The text is trimmed and read as a number with a decimal point, then must be one of the steps
  // 1, 1.5 and 2. So " 1.5 " counts, while "1.25" is a number but no step and falls back to 1, as
  // does "1,5".
  const std::pair<std::optional<QString>, double> cases[] = {
      {std::nullopt, 1.0}, {"1.5", 1.5}, {"2", 2.0}, {"2.0", 2.0},   {"1.25", 1.0},
      {"fast", 1.0},       {"", 1.0},    {"0", 1.0}, {" 1.5 ", 1.5}, {"1,5", 1.0},
  };
  for (const auto& [stored, expected] : cases) {
    if (stored)
      KV::set(QString::fromLatin1(PlaybackSpeed::kKey), *stored);
    else
      KV::remove(QString::fromLatin1(PlaybackSpeed::kKey));
    EXPECT_EQ(PlaybackSpeed::preferred(), expected) << stored.value_or("absent").toStdString();
  }
}

TEST_F(PlaybackCenterTest, SpeedStepsLabelsAndTheChoiceIsRemembered) {
  // The steps go round: 1, 1.5, 2 and back to 1. A speed that is no step, such as 1.25, also goes
  // to 1 and not to the nearest step.
  const std::pair<double, double> steps[] = {{1.0, 1.5}, {1.5, 2.0}, {2.0, 1.0}, {1.25, 1.0}, {0.5, 1.0}};
  for (const auto& [from, to] : steps) EXPECT_EQ(PlaybackSpeed::next(from), to) << from;
  EXPECT_EQ(PlaybackSpeed::label(1.0), QString::fromUtf8("1×"));
  EXPECT_EQ(PlaybackSpeed::label(1.5), QString::fromUtf8("1.5×"));
  EXPECT_EQ(PlaybackSpeed::label(2.0), QString::fromUtf8("2×"));

  auto player = loadedPlayer("rec-a");
  PlaybackSpeed::set(*player, 2.0);
  EXPECT_EQ(player->speed.value(), 2.0);
  // The stored form keeps its decimal, "2.0", although the label shows "2×"; preferred() must be
  // able to read back what set() wrote.
  EXPECT_EQ(KV::get(QString::fromLatin1(PlaybackSpeed::kKey)), QStringLiteral("2.0"));
  EXPECT_EQ(PlaybackSpeed::preferred(), 2.0);
  PlaybackSpeed::set(*player, 1.5);
  EXPECT_EQ(KV::get(QString::fromLatin1(PlaybackSpeed::kKey)), QStringLiteral("1.5"));
}

TEST_F(PlaybackCenterTest, TheCollapsedFormIsSharedAndStored) {
  KV::set(QString::fromLatin1(PlayerCollapse::kKey), QStringLiteral("1"));
  // The form is held in memory once read, so the reset is needed for the value just stored to be
  // taken up.
  PlayerCollapse::reset();
  EXPECT_TRUE(PlayerCollapse::collapsed().value());
  std::vector<bool> heard;
  Subscription sub = PlayerCollapse::collapsed().listen([&](const bool& v) { heard.push_back(v); });
  PlayerCollapse::set(false);
  EXPECT_EQ(KV::get(QString::fromLatin1(PlayerCollapse::kKey)), QStringLiteral("0"));
  // One change, one notice; the listener was not called with the value it found when it
  // subscribed.
  EXPECT_EQ(heard, std::vector<bool>{false});
  KV::set(QString::fromLatin1(PlayerCollapse::kKey), QStringLiteral("yes"));
  PlayerCollapse::reset();
  EXPECT_FALSE(PlayerCollapse::collapsed().value());  // only "1" is collapsed
}

}  // namespace
