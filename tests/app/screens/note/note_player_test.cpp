// The note's player on its own over a host in a window on the offscreen
// platform: a player handed over shows its bar, the screen hears of each
// change in order, the open recording follows a rename or a stored change, a
// close retires the bar, and a player that does not play ends with the note.
#include <gtest/gtest.h>
#include <QStringList>
#include <memory>

#include "audio/audio_player_io.h"
#include "audio/playback_center.h"
#include "screens/note/note_player.h"
#include "screens/panes/players/playback_bar.h"
#include "ui/test_kit/ui_test_kit.h"

namespace {

// Drives a NotePlayer through hooks that append what they hear to one string list, so a test can
// check the order of the callbacks as well as the state they leave. The fixture builds the host,
// window, hooks and player for each test; adopt() then hands over a recording with its controller
// and pumps the event loop before the test looks at the bar. The pinned hook reads pinnedId when
// it is called, so a test that wants a pinned recording sets it before adopting.
const QString kPlayerDoc = QStringLiteral("1700000000000041");

SketchRecording pinnedRecording(const QString& id, std::optional<qint64> line) {
  SketchRecording r;
  r.id = id;
  r.title = QStringLiteral("Take ") + id;
  r.dur = 4000;
  r.mime = QStringLiteral("audio/mp4");
  r.line = line;
  return r;
}

class NotePlayerTest : public ::testing::Test {
 protected:
  NotePlayerTest() {
    host = new QWidget;
    window = std::make_unique<ui::test_kit::TestWindow>(QSize(600, 400), host);
    NotePlayerHooks hooks;
    hooks.host = host;
    hooks.docId = kPlayerDoc;
    hooks.viewOnly = [] { return false; };
    hooks.toast = [this](const QString& text) { calls << QStringLiteral("toast ") + text; };
    // An unset optional equals no id, so until a test sets pinnedId every recording counts as
    // unpinned.
    hooks.pinned = [this](const QString& id) { return pinnedId == id; };
    hooks.playingChanged = [this] { calls << QStringLiteral("changed"); };
    hooks.rebuildPanel = [this] { calls << QStringLiteral("panel"); };
    hooks.closePanel = [this] { calls << QStringLiteral("close panel"); };
    hooks.relayout = [] {};
    hooks.store = [this](const SketchRecording& r, bool reopen) {
      calls << QStringLiteral("store ") + r.id + (reopen ? QStringLiteral(" reopen") : QString());
    };
    hooks.togglePin = [this](const QString& id) { calls << QStringLiteral("pin ") + id; };
    player = std::make_unique<NotePlayer>(std::move(hooks));
  }
  // The player goes first, while the host that its bar is parented to still exists; resetting the
  // window then deletes the host.
  ~NotePlayerTest() override {
    player.reset();
    window.reset();
  }
  void adopt(const QString& id, std::optional<qint64> line) {
    player->adopt(pinnedRecording(id, line), std::make_unique<AudioPlayerController>(id, false));
    env.pump(20);
  }

  ui::test_kit::UiEnvironment env;
  QWidget* host = nullptr;  // owned by the window
  std::unique_ptr<ui::test_kit::TestWindow> window;
  std::optional<QString> pinnedId;
  QStringList calls;
  std::unique_ptr<NotePlayer> player;
};

TEST_F(NotePlayerTest, AHandedOverPlayerShowsItsBarUntilItIsClosed) {
  pinnedId = QStringLiteral("r1");
  adopt(QStringLiteral("r1"), 3);
  ASSERT_NE(player->bar(), nullptr);
  EXPECT_TRUE(player->bar()->isVisible());
  EXPECT_EQ(player->bar()->recording().id, QStringLiteral("r1"));
  EXPECT_EQ(player->bar()->parentWidget(), host);
  EXPECT_TRUE(player->fromChip()) << "a pinned recording plays as from its chip";
  // Comparing the whole list fixes the order and also shows that no toast, store or panel rebuild
  // came with the handover.
  EXPECT_EQ(calls, (QStringList{"close panel", "changed"}));

  player->adopt(pinnedRecording(QStringLiteral("r2"), std::nullopt), nullptr);
  EXPECT_EQ(player->playing()->id, QStringLiteral("r1")) << "no player, nothing changes";

  adopt(QStringLiteral("r2"), std::nullopt);
  ASSERT_NE(player->bar(), nullptr);
  EXPECT_EQ(player->bar()->recording().id, QStringLiteral("r2")) << "the newer one replaces the bar";
  // pinnedId is still r1 here, so the hook answers false for r2.
  EXPECT_FALSE(player->fromChip());

  // Drops the entries of both handovers, so the comparison below covers close() alone.
  calls.clear();
  player->close();
  EXPECT_EQ(player->bar(), nullptr);
  EXPECT_EQ(player->player(), nullptr);
  EXPECT_FALSE(player->playing());
  EXPECT_EQ(calls, (QStringList{"changed", "panel"}));
}

TEST_F(NotePlayerTest, TheOpenRecordingFollowsARenameAndAStoredChangeOfItselfOnly) {
  adopt(QStringLiteral("r1"), std::nullopt);
  // Kept to compare by address at the end: an equal pointer means the bar was not rebuilt.
  PlaybackBar* bar = player->bar();
  player->retitle(QStringLiteral("r9"), QStringLiteral("Other"));
  EXPECT_EQ(player->playing()->title, QStringLiteral("Take r1"));
  player->retitle(QStringLiteral("r1"), QStringLiteral("Interview"));
  EXPECT_EQ(player->playing()->title, QStringLiteral("Interview"));

  SketchRecording changed = pinnedRecording(QStringLiteral("r9"), std::nullopt);
  changed.dur = 9000;
  player->restored(changed, false);
  EXPECT_EQ(player->playing()->dur, 4000);
  // The same changed copy under the open recording's id: now its 9000 replaces the 4000, where
  // under r9 it was ignored.
  changed.id = QStringLiteral("r1");
  player->restored(changed, false);
  EXPECT_EQ(player->playing()->dur, 9000);
  EXPECT_EQ(player->bar(), bar) << "without new audio the bar stays";
}

TEST_F(NotePlayerTest, APlayerThatDoesNotPlayEndsWithTheNote) {
  adopt(QStringLiteral("r1"), std::nullopt);
  player->handOff();
  EXPECT_EQ(player->bar(), nullptr);
  EXPECT_EQ(player->player(), nullptr);
  // Asked with the document id given in the hooks, the key under which a player kept for this note
  // would be found.
  EXPECT_FALSE(PlaybackCenter::reclaim(kPlayerDoc)) << "a paused player is not taken to the background";
}

}  // namespace
