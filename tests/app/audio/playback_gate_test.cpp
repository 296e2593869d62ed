/*
 * Checks that one player at most sounds at a time and that none starts while a recording runs.
 * Some tests load real players from short AAC files, whose play() asks the gate, pauses the others
 * and becomes the active player. Others register bare callbacks under an owner's address to see
 * which pauses are called. The gate is shared by all players, so the tests rely on AudioTest to
 * start it empty.
 */
#include "audio/playback_gate.h"

#include "audio/audio_player_io.h"
#include "audio_test_kit.h"
#include "platform/media_store_io.h"

#include <gtest/gtest.h>
#include <QCoro/QCoroTask>

namespace {

class PlaybackGateTest : public AudioTest {
 protected:
  std::unique_ptr<AudioPlayerController> loadedPlayer(const QString& id) {
    audio_test_kit::writeSineFile(QCoro::waitFor(MediaStore::fileForKey(id)), 2000);
    auto player = std::make_unique<AudioPlayerController>(id, false);
    EXPECT_TRUE(QCoro::waitFor(player->load()));
    return player;
  }
};

TEST_F(PlaybackGateTest, PlayingOnePlayerPausesEveryOther) {
  auto a = loadedPlayer("a");
  auto b = loadedPlayer("b");
  auto c = loadedPlayer("c");
  a->play();
  c->play();
  EXPECT_EQ(PlaybackGate::active.value(), c.get());
  b->play();
  EXPECT_FALSE(a->playing.value());
  EXPECT_TRUE(b->playing.value());
  EXPECT_FALSE(c->playing.value());
  EXPECT_EQ(PlaybackGate::active.value(), b.get());
}

TEST_F(PlaybackGateTest, NothingPlaysWhileARecordingRuns) {
  auto a = loadedPlayer("a");
  PlaybackGate::recording.set(true);
  EXPECT_FALSE(PlaybackGate::canPlay());
  a->play();
  EXPECT_FALSE(a->playing.value());
  // A refused start must not be published as active either.
  EXPECT_EQ(PlaybackGate::active.value(), nullptr);
  PlaybackGate::recording.set(false);
  a->play();
  EXPECT_TRUE(a->playing.value());
}

TEST_F(PlaybackGateTest, PauseAllPausesEveryPlayerAndKeepsTheActiveOne) {
  auto a = loadedPlayer("a");
  a->play();
  PlaybackGate::pauseAll();
  EXPECT_FALSE(a->playing.value());
  EXPECT_EQ(PlaybackGate::active.value(), a.get());
}

TEST_F(PlaybackGateTest, OnlyTheActivePlayerGoingAwayClearsActive) {
  auto a = loadedPlayer("a");
  auto b = loadedPlayer("b");
  a->play();
  // b never became active, so its going leaves a in place.
  b->dispose();
  EXPECT_EQ(PlaybackGate::active.value(), a.get());
  a.reset();  // destruction disposes
  EXPECT_EQ(PlaybackGate::active.value(), nullptr);
  auto c = loadedPlayer("c");
  c->play();  // pauses nobody that has gone
  EXPECT_EQ(PlaybackGate::active.value(), c.get());
}

// A pause that ends another player (a listener disposing it) must not reach the ended one.
TEST_F(PlaybackGateTest, APauserEndedByAnEarlierPauseIsSkipped) {
  // Only the addresses of these three matter: they are the owners' keys.
  int first = 0, second = 0, starter = 0;
  int secondCalls = 0;
  // Runs while the gate is going through its pausers, so the gate must check that an entry is
  // still registered before calling it. The case depends on the first being called before the
  // second.
  PlaybackGate::registerPauser({&first, [&] { PlaybackGate::unregisterPauser(&second); }});
  PlaybackGate::registerPauser({&second, [&] { ++secondCalls; }});
  PlaybackGate::registerPauser({&starter, [] { FAIL() << "a starting player does not pause itself"; }});
  PlaybackGate::starting(nullptr, &starter);
  EXPECT_EQ(secondCalls, 0);
}

TEST_F(PlaybackGateTest, APauserRegistersOncePerOwner) {
  int owner = 0;
  int calls = 0;
  PlaybackGate::registerPauser({&owner, [&] { ++calls; }});
  // The same owner again, so one pause and not two.
  PlaybackGate::registerPauser({&owner, [&] { ++calls; }});
  PlaybackGate::pauseAll();
  EXPECT_EQ(calls, 1);
}

}  // namespace
