// The background playback's overlay in an 800 × 600 area, over real players
// of short AAC files and a sound card played by hand, through the window's
// input: where it first shows, dragging and clamping, the pill's buttons.
#include <memory>

#include "audio/audio_player_io.h"
#include "audio/playback_center.h"
#include "audio/playback_gate.h"
#include "audio/sketch_recordings.h"
#include "audio_test_kit.h"
#include "kit/pop_out.h"
#include "platform/media_store_io.h"
#include "screens/overlays/playback_overlay.h"
#include "screens/panes/players/sketch_audio_views.h"
#include "ui/test_kit/ui_test_kit.h"

namespace {

class PlaybackOverlayTest : public AudioTest {
 protected:
  PlaybackOverlayTest() {
    root = new QWidget;
    window = std::make_unique<ui::test_kit::TestWindow>(QSize(800, 600), root);
    overlay = new PlaybackOverlay(root);
    overlay->setArea(QRect(0, 0, 800, 600));
    overlay->onOpen = [this](const QString& doc, const std::optional<QString>& task) {
      opened.append(doc + u'/' + task.value_or("-"));
    };
    run();
  }
  ~PlaybackOverlayTest() override {
    PlaybackCenter::reset();
    window.reset();
  }

  // A playing player of a 10 s recording, handed to the centre for docId.
  AudioPlayerController* adoptPlaying(const QString& docId, std::optional<QString> taskId = {}) {
    const QString id = QStringLiteral("rec-") + docId;
    audio_test_kit::writeSineFile(QCoro::waitFor(MediaStore::fileForKey(id)), 10000);
    auto player = std::make_unique<AudioPlayerController>(id, false);
    EXPECT_TRUE(QCoro::waitFor(player->load()));
    player->play();
    AudioPlayerController* raw = player.get();
    SketchRecording recording;
    recording.id = id;
    recording.title = QStringLiteral("Interview");
    recording.dur = 10000;
    EXPECT_TRUE(PlaybackCenter::adopt(docId, recording, player, {std::move(taskId), {}}));
    run();
    return raw;
  }
  void run(qint64 ms = 20) {
    env.pump(ms);
    settleWrites();
  }
  QPointF centreOf(const QWidget* w) const { return w->mapTo(window->widget(), QRectF(w->rect()).center()); }
  void tap(const QWidget* w) {
    ASSERT_NE(w, nullptr);
    window->click(centreOf(w));
    run();
  }
  QWidget* button(const QString& tooltip) const {
    for (QWidget* w : overlay->findChildren<QWidget*>())
      if (w->isVisible() && w->toolTip() == tooltip) return w;
    return nullptr;
  }
  void drag(QPointF from, QPointF by) {
    auto mouse = window->mouse();
    mouse.down(from);
    run();
    for (int i = 1; i <= 10; ++i) {
      mouse.moveTo(from + by * (i / 10.0));
      run();
    }
    mouse.up();
    run();
  }

  ui::test_kit::UiEnvironment env;
  QWidget* root = nullptr;
  std::unique_ptr<ui::test_kit::TestWindow> window;
  PlaybackOverlay* overlay = nullptr;
  QStringList opened;
};

TEST_F(PlaybackOverlayTest, ItShowsOnlyForABackgroundPlaybackFirstAtTheBottomRight) {
  EXPECT_FALSE(overlay->isVisible()) << "no room and no input without a background playback";
  AudioPlayerController* player = adoptPlaying("doc-1");
  ASSERT_TRUE(overlay->isVisible());
  EXPECT_EQ(overlay->geometry(), QRect(738, 400, 48, 48));
  output(0).play(2500);
  run(2500);
  EXPECT_NEAR(overlay->fraction(), 0.25, 0.01);
  EXPECT_TRUE(player->playing.value());

  // The pill: the same rule for its own size.
  window->click(centreOf(overlay));
  run();
  ASSERT_TRUE(overlay->expanded());
  EXPECT_EQ(overlay->geometry(), QRect(486, 398, 300, 50));

  tap(button("Stop"));
  EXPECT_FALSE(overlay->isVisible());
  EXPECT_EQ(PlaybackCenter::current.value(), nullptr);
  EXPECT_EQ(outputs.at(0), nullptr) << "the player and its device are gone";

  // The next one starts as a circle again.
  adoptPlaying("doc-2");
  EXPECT_FALSE(overlay->expanded());
  EXPECT_EQ(overlay->geometry().size(), QSize(48, 48));
}

// The circle grows out of the press that left its screen, and the pill out of the press on the circle.
TEST_F(PlaybackOverlayTest, TheCircleAndThePillGrowOutOfTheLastPress) {
  LastTap::install();
  const QPointF back(30, 30);
  window->click(back);
  adoptPlaying("doc-1");
  ASSERT_TRUE(overlay->isVisible());
  const auto* circle = dynamic_cast<PopOutEffect*>(overlay->graphicsEffect());
  ASSERT_TRUE(circle) << "it pops out when it appears";
  run();
  const QPointF local = overlay->mapFrom(window->widget(), back);
  EXPECT_NEAR(circle->origin().x(), 2 * local.x() / 48 - 1, 1e-6);
  EXPECT_NEAR(circle->origin().y(), 2 * local.y() / 48 - 1, 1e-6);
  run(400);
  EXPECT_TRUE(circle->grown());

  const QPointF onCircle = centreOf(overlay);
  window->click(onCircle);
  run();
  ASSERT_TRUE(overlay->expanded());
  const auto* pill = dynamic_cast<PopOutEffect*>(overlay->graphicsEffect());
  ASSERT_TRUE(pill);
  EXPECT_FALSE(pill->grown()) << "the pill grows anew";
  const QPointF inPill = overlay->mapFrom(window->widget(), onCircle);
  EXPECT_NEAR(pill->origin().x(), 2 * inPill.x() / 300 - 1, 1e-6);
  EXPECT_NEAR(pill->origin().y(), 2 * inPill.y() / 50 - 1, 1e-6);
  EXPECT_TRUE(button("Stop")) << "its buttons are there while it grows";
}

TEST_F(PlaybackOverlayTest, DraggedBeyondAnEdgeItStaysSixPixelsInsideAndKeepsItsCornerWhenShrunk) {
  adoptPlaying("doc-1");
  window->click(centreOf(overlay));
  run();
  ASSERT_TRUE(overlay->expanded());
  // Held by the title, away from the buttons.
  drag(overlay->mapTo(window->widget(), QPointF(40, 25)), QPointF(500, -100));
  EXPECT_EQ(overlay->geometry().topLeft(), QPoint(800 - 300 - 6, 298));
  tap(button("Collapse"));
  EXPECT_FALSE(overlay->expanded());
  EXPECT_EQ(overlay->geometry(), QRect(494, 298, 48, 48));

  // An area narrower than the pill and its margins: the pill's left edge stays at 6.
  overlay->setArea(QRect(0, 0, 200, 600));
  window->click(centreOf(overlay));
  run();
  ASSERT_TRUE(overlay->expanded());
  EXPECT_EQ(overlay->geometry().left(), 6);
}

TEST_F(PlaybackOverlayTest, ThePillPlaysPausesAndOpensTheDocument) {
  AudioPlayerController* player = adoptPlaying("doc-1", QStringLiteral("task-9"));
  window->click(centreOf(overlay));
  run();
  tap(button("Pause"));
  EXPECT_FALSE(player->playing.value());

  // While a recording runs, a paused player's play button is dimmed and does not start it.
  PlaybackGate::recording.set(true);
  run();
  QWidget* play = button("Play");
  ASSERT_NE(play, nullptr);
  EXPECT_FALSE(play->isEnabled());
  tap(play);
  EXPECT_FALSE(player->playing.value());
  PlaybackGate::recording.set(false);
  run();
  tap(button("Play"));
  EXPECT_TRUE(player->playing.value());

  tap(button("Open"));
  EXPECT_EQ(opened, QStringList{"doc-1/task-9"});
  EXPECT_FALSE(overlay->expanded());
  // The document's screen takes the player back; the overlay goes.
  std::optional<BackgroundPlayback> back = PlaybackCenter::reclaim("doc-1");
  ASSERT_TRUE(back);
  run();
  EXPECT_FALSE(overlay->isVisible());
  back->player->dispose();
}

}  // namespace
