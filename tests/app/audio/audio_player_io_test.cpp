/*
 * Drives the audio player with a fake output device and a hand-moved clock, and checks the
 * position it shows and publishes. Time and sound advance separately: clock.advance moves the
 * clock from which the player extrapolates, while output().play lets the device consume audio and
 * report back, which can correct the position. A player that publishes also sets
 * SketchPlayback::current, in source time, and a playing one holds PlaybackGate::active. The end
 * of the audio clears the published position, and dispose clears both. A file must be stored under
 * the key before load.
 */
#include "audio/audio_player_io.h"

#include "audio/playback_center.h"
#include "audio/playback_gate.h"
#include "audio_test_kit.h"
#include "platform/media_store_io.h"

#include <gtest/gtest.h>
#include <QCoro/QCoroTask>

namespace {

using audio_test_kit::writeFile;
using audio_test_kit::writeSineFile;

class AudioPlayerTest : public AudioTest {
 protected:
  // A 12 s recording stored under key, loaded into a new player.
  std::unique_ptr<AudioPlayerController> loadedPlayer(const QString& id, bool publishes = true) {
    // The file goes to the path the store gives for this key, and it must be there before load
    // looks for it.
    writeSineFile(QCoro::waitFor(MediaStore::fileForKey(id)), 12000);
    auto player = std::make_unique<AudioPlayerController>(id, publishes);
    EXPECT_TRUE(QCoro::waitFor(player->load()));
    clock.advance(1000);  // a moment passes before the user presses play
    return player;
  }

  // Returns nullopt when nothing is published, which keeps that case apart from a published 0 ms.
  std::optional<int64_t> publishedMs() const {
    const auto& current = SketchPlayback::current.value();
    return current ? std::optional<int64_t>(current->ms) : std::nullopt;
  }
};

TEST_F(AudioPlayerTest, LoadReportsTheDurationOfTheFile) {
  auto player = loadedPlayer("rec-1");
  EXPECT_NEAR(player->duration.value(), 12.0, 0.05);
  EXPECT_FALSE(player->error.value());
  EXPECT_EQ(player->position.value(), 0.0);
  EXPECT_FALSE(player->playing.value());
}

TEST_F(AudioPlayerTest, LoadOfAMissingMediaFileIsFalse) {
  AudioPlayerController player("rec-missing", false);
  EXPECT_FALSE(QCoro::waitFor(player.load()));
  // A missing file is reported by load's false alone. An existing file that cannot be played is
  // the opposite: load gives true and error holds the message.
  EXPECT_FALSE(player.error.value());
}

TEST_F(AudioPlayerTest, UnplayableFilesLoadWithTheirMessage) {
  struct Case {
    const char* name;
    QByteArray bytes;
    QString message;
  };
  // The 5000 bytes get past the check for an empty file and fail in decoding, so the two cases
  // reach different messages.
  const Case cases[] = {
      {"empty file", QByteArray(), "This recording is empty — nothing was captured."},
      {"no audio in it", QByteArray(5000, 'x'),
       "This recording's audio could not be decoded. If it was cut short by the app closing, the file can be "
       "left without a readable header."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(QCoro::waitFor(MediaStore::fileForKey("bad")), c.bytes);
    AudioPlayerController player("bad", false);
    EXPECT_TRUE(QCoro::waitFor(player.load()));
    EXPECT_EQ(player.error.value(), std::optional<QString>(c.message));
    EXPECT_EQ(player.duration.value(), 0.0);
  }
}

TEST_F(AudioPlayerTest, PositionHoldsAfterPlayUntilTheReportMovesOrTheSettleTimePasses) {
  auto player = loadedPlayer("rec-1");
  player->play();
  EXPECT_TRUE(player->playing.value());
  EXPECT_TRUE(output().running);
  // The device has reported no progress and the settle time has not passed, so the position stays
  // at 0 and nothing is published yet.
  clock.advance(320);
  EXPECT_EQ(player->position.value(), 0.0);
  EXPECT_EQ(publishedMs(), std::nullopt);
  clock.advance(40);  // 360 ms: past the settle time, so the clock extrapolates
  // The held time is not lost: the position jumps to the full 360 ms since play, not to the 40 ms
  // after the hold.
  EXPECT_DOUBLE_EQ(player->position.value(), 0.36);
  EXPECT_EQ(publishedMs(), 360);
  clock.advance(40);
  EXPECT_DOUBLE_EQ(player->position.value(), 0.4);
}

TEST_F(AudioPlayerTest, AReportALittleBehindIsLagAndOneFarBehindIsTaken) {
  struct Case {
    const char* name;
    int64_t devicePlayedMs;  // while the clock shows 11 s
    double shown;
  };
  // The tolerance lies between these cases: a report 1 s behind the clock counts as delay, and one
  // 2 s behind replaces the position.
  const Case cases[] = {
      {"1 s behind: kept", 10000, 11.0},
      {"2 s behind: the device is right", 9000, 9.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto player = loadedPlayer("rec-1");
    player->play();
    output().play(c.devicePlayedMs);
    clock.advance(11000);
    ASSERT_DOUBLE_EQ(player->position.value(), 11.0);
    // The expected 9.0, not 9.01, shows that a report counts what was played before this pull.
    output().play(10);  // the device's next report
    EXPECT_DOUBLE_EQ(player->position.value(), c.shown);
    // Ends this player's position clock and leaves the gate before the next case loads a new
    // player under the same key.
    player->dispose();
    outputs.clear();
  }
}

TEST_F(AudioPlayerTest, ASeekBackMovesAtOnceAndSettlesAgain) {
  auto player = loadedPlayer("rec-1");
  player->play();
  clock.advance(11000);
  ASSERT_DOUBLE_EQ(player->position.value(), 11.0);
  // A seek starts the hold again from its target: still 1.0 after 320 ms, then 1.36 after 360 ms.
  player->seek(1.0);
  EXPECT_DOUBLE_EQ(player->position.value(), 1.0);
  EXPECT_EQ(publishedMs(), 1000);
  clock.advance(320);
  EXPECT_DOUBLE_EQ(player->position.value(), 1.0);
  clock.advance(40);
  EXPECT_DOUBLE_EQ(player->position.value(), 1.36);
}

TEST_F(AudioPlayerTest, PositionsArePublishedInSourceTimeThroughTheSegments) {
  auto player = loadedPlayer("rec-1");
  player->segments = audio_edit::Segments{{1000, 2000}, {5000, 6000}};
  // The first segment takes up 1 s, so 1.5 s is 500 ms into the second, at 5500 in the source. A
  // seek publishes without play having been called.
  player->seek(1.5);
  EXPECT_EQ(SketchPlayback::current.value(), (SketchPlayback::Position{5500, "rec-1"}));
}

TEST_F(AudioPlayerTest, APlayerThatDoesNotPublishLeavesThePositionAlone) {
  auto player = loadedPlayer("rec-1", false);
  player->play();
  clock.advance(1000);
  // This shows that the player really ran, so the missing published position is due to the flag
  // and not to silence.
  EXPECT_GT(player->position.value(), 0.5);
  EXPECT_EQ(SketchPlayback::current.value(), std::nullopt);
}

TEST_F(AudioPlayerTest, SpeedStretchesTheAudioAndTheClock) {
  auto player = loadedPlayer("rec-1");
  player->setSpeed(2.0);
  EXPECT_EQ(player->speed.value(), 2.0);
  player->play();
  clock.advance(400);
  // 400 ms of clock time at double speed cover 0.8 s of the recording.
  EXPECT_DOUBLE_EQ(player->position.value(), 0.8);
  output().playToEnd();
  // Twelve seconds of recording in about six of sound.
  EXPECT_NEAR(double(output().framesPulled) / output().format.sampleRate, 6.0, 0.1);
}

TEST_F(AudioPlayerTest, TheEndStopsAndClearsThePositionAndPlayStartsAgainAtZero) {
  auto player = loadedPlayer("rec-1");
  player->play();
  // The wait must pass the settle time, or nothing would be published yet and the check after the
  // end would prove nothing.
  clock.advance(400);
  ASSERT_TRUE(SketchPlayback::current.value());
  output().playToEnd();
  EXPECT_FALSE(player->playing.value());
  EXPECT_NEAR(player->position.value(), 12.0, 0.05);
  EXPECT_EQ(SketchPlayback::current.value(), std::nullopt);
  const int64_t ticksBefore = clock.pendingTimers();
  EXPECT_EQ(ticksBefore, 0) << "the position clock stops at the end";

  player->play();
  EXPECT_EQ(player->position.value(), 0.0);
  // Play at the end goes back to zero and publishes it at once, unlike a first play, which
  // publishes nothing until it has settled.
  EXPECT_EQ(publishedMs(), 0);
  EXPECT_TRUE(player->playing.value());
  EXPECT_TRUE(output().running);
  // The device is started a second time here, whereas play after a pause resumes it without a new
  // start.
  EXPECT_EQ(output().starts, 2);
}

TEST_F(AudioPlayerTest, PauseHoldsThePositionAndPlayGoesOnFromIt) {
  auto player = loadedPlayer("rec-1");
  player->play();
  output().play(2000);
  clock.advance(2000);
  player->pause();
  EXPECT_FALSE(player->playing.value());
  EXPECT_TRUE(output().suspended);
  EXPECT_DOUBLE_EQ(player->position.value(), 2.0);
  // Time that passes during a pause must not be added to the position.
  clock.advance(5000);
  EXPECT_DOUBLE_EQ(player->position.value(), 2.0);
  player->play();
  EXPECT_FALSE(output().suspended);
  EXPECT_EQ(output().starts, 1);
  output().play(1000);
  clock.advance(1000);
  output().play(10);  // reports 3 s: a player that had started over would say 1 s
  EXPECT_NEAR(player->position.value(), 3.0, 0.02);
}

TEST_F(AudioPlayerTest, DisposeClearsThePositionAndLeavesTheGate) {
  auto player = loadedPlayer("rec-1");
  player->play();
  clock.advance(400);
  ASSERT_EQ(PlaybackGate::active.value(), player.get());
  ASSERT_TRUE(SketchPlayback::current.value());
  player->dispose();
  EXPECT_EQ(PlaybackGate::active.value(), nullptr);
  EXPECT_EQ(SketchPlayback::current.value(), std::nullopt);
  EXPECT_EQ(clock.pendingTimers(), 0);
  // Play after dispose must do nothing, or the gate would point to a player that is about to be
  // destroyed.
  player->play();
  EXPECT_EQ(PlaybackGate::active.value(), nullptr);
}

TEST_F(AudioPlayerTest, ANoSoundCardLeavesThePlayerPaused) {
  auto player = loadedPlayer("rec-1");
  // The factory is replaced before the second player is made, so its output is one that refuses to
  // start.
  audio_output::setFactory([] {
    auto refusing = std::make_unique<FakeAudioOutput>();
    refusing->refuse = true;
    return refusing;
  });
  auto other = loadedPlayer("rec-2");
  other->play();
  // A refused start must leave playing false, so that the player does not show progress without
  // sound.
  EXPECT_FALSE(other->playing.value());
}

}  // namespace
