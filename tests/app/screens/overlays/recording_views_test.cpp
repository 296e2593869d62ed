// The live recording card and the floating recording indicator over a
// recording the centre really runs, on a made-up microphone: what they say,
// where the indicator floats, and that repeated stop presses start one stop.
#include <QCoro/QCoroTask>

#include "audio_test_kit.h"
#include "bridge/native_lib.h"
#include "built_paths.h"
#include "calendar/notification_center.h"
#include "kit/pop_out.h"
#include "platform/kv_io.h"
#include "recording/recording_center.h"
#include "repo/repo.h"
#include "screens/overlays/recording_overlay.h"
#include "screens/panes/players/recording_controls.h"
#include "ui/test_kit/ui_test_kit.h"

namespace {

// Runs recordings through RecordingCenter and checks that the card and the indicator follow its
// state and that their buttons change it. The fixture sets up storage, two notes and a 600 × 500
// window; a test then starts a recording, presses widgets through the window and lets run() carry
// queued work and time forward before it reads the result. The card gets its stop action from the
// test, while the indicator's stop button ends the real recording. RecordingCenter and
// NotificationCenter hold static state that outlives a test, so the fixture resets it before and
// after.
class RecordingViewsTest : public AudioTest {
 protected:
  RecordingViewsTest() {
    qputenv(NativeLib::kLibraryDirVariable, built_paths::bytesOf(QEN_REAL_DIR));
    RecordingCenter::resetForTests();
    EXPECT_TRUE(settle(KV::init())->succeeded());
    EXPECT_TRUE(settle(Repo::init())->succeeded());
    for (const QString& id : {n1, n2})
      EXPECT_TRUE(settle(Repo::createDoc(id, QStringLiteral("note")))->succeeded());
    NotificationCenter::pendingTap.set(std::nullopt);
    host = new QWidget;
    window = std::make_unique<ui::test_kit::TestWindow>(QSize(600, 500), host);
  }
  ~RecordingViewsTest() override {
    // The window goes first, so the resets below change the static state with no test window left
    // to follow it.
    window.reset();
    RecordingCenter::resetForTests();
    NotificationCenter::pendingTap.set(std::nullopt);
    qunsetenv(NativeLib::kLibraryDirVariable);
  }
  void startRecording(const QString& docId) {
    auto started = settle(RecordingCenter::start(docId, QStringLiteral("note")));
    ASSERT_TRUE(started->succeeded());
    // A start can finish without failing and still carry a value; an empty one is what counts here
    // as a recording that runs.
    ASSERT_EQ(*started->value, std::nullopt);
    run();
  }
  // Turns are settled on both sides of the pump: first so that work queued by a press runs before
  // time moves, then so that work woken by the elapsed time is done before the test reads
  // anything.
  void run(qint64 ms = 20) {
    for (int i = 0; i < 5; ++i) settleTurn();
    env.pump(ms);
    for (int i = 0; i < 5; ++i) settleTurn();
  }
  // QRectF gives the true middle: a 48 px circle has its centre at 24, where the integer QRect
  // would say 23.
  QPointF centreOf(const QWidget* w) const { return w->mapTo(window->widget(), QRectF(w->rect()).center()); }
  RecordingOverlay* makeOverlay() {
    auto* overlay = new RecordingOverlay(host);
    overlay->place(QRect(QPoint(0, 0), window->widget()->size()));
    run();
    return overlay;
  }

  const QString n1 = repo::newId();
  const QString n2 = repo::newId();
  ui::test_kit::UiEnvironment env;
  QWidget* host = nullptr;
  std::unique_ptr<ui::test_kit::TestWindow> window;
};

// A stop action the test finishes by hand.
struct HeldStop {
  // Counts runs begun, not runs finished, so a second stop shows up here while the first is still
  // held.
  int calls = 0;
  bool released = false;
  // The coroutine reads this object again after each wait, so the object must outlive it. Setting
  // released ends it at the next 10 ms check, which needs the test to pump at least that long.
  QCoro::Task<> run() {
    ++calls;
    while (!released) co_await Clock::delay(10);
  }
};

TEST_F(RecordingViewsTest, TheCardSaysWhatTheRecordingIsDoingAndRoundsItsTime) {
  startRecording(n1);
  auto controls = std::make_shared<RecordingCenterControls>([]() -> QCoro::Task<> { co_return; });
  auto* card = new LiveRecordingCard(controls, nullptr, host);
  card->setGeometry(10, 10, 360, LiveRecordingCard::kHeight);
  card->show();
  RecordingOverlay* overlay = makeOverlay();
  run();
  EXPECT_EQ(card->statusText(), "Recording");
  EXPECT_EQ(card->pauseButton()->toolTip(), "Pause recording");

  // One millisecond short of 62 s tells rounding from cutting: 61.999 s rounds to 62, which is
  // 1:02, and cuts to 61, which is 1:01. Both texts are read without a run in between, so no time
  // passes that could move the value on.
  RecordingCenter::elapsedMs.set(61999);
  EXPECT_EQ(card->timeText(), "1:02") << "the card takes the nearest second";
  EXPECT_EQ(overlay->timeText(), "1:01") << "the pill cuts to the whole second";

  window->click(centreOf(card->pauseButton()));
  run();
  EXPECT_TRUE(RecordingCenter::state.value()->paused);
  EXPECT_EQ(card->statusText(), "Paused");
  EXPECT_EQ(card->pauseButton()->toolTip(), "Resume recording");
  window->click(centreOf(card->pauseButton()));
  run();
  EXPECT_FALSE(RecordingCenter::state.value()->paused);

  // The recording was resumed just above, so the status that follows comes from the interruption
  // and not from the earlier pause.
  inputs.back()->interrupt();
  run();
  EXPECT_EQ(card->statusText(), "Paused — audio in use") << "every interruption here is of the unknown kind";
}

TEST_F(RecordingViewsTest, PressingStopTwiceStartsOneStopAndTheSpinnerShowsUntilItEnds) {
  startRecording(n1);
  HeldStop held;
  auto controls = std::make_shared<RecordingCenterControls>([&held]() { return held.run(); });
  auto* card = new LiveRecordingCard(controls, nullptr, host);
  card->setGeometry(10, 10, 360, LiveRecordingCard::kHeight);
  card->show();
  run();
  window->click(centreOf(card->stopButton()));
  run();
  // The first stop is still waiting on released, so this press lands in the middle of it and must
  // not raise calls to 2.
  window->click(centreOf(card->stopButton()));
  run();
  EXPECT_EQ(held.calls, 1);
  EXPECT_TRUE(card->stopping());
  EXPECT_TRUE(card->stopButton()->busy());
  EXPECT_FALSE(card->pauseButton()->isEnabled());
  held.released = true;
  // 30 ms covers the 10 ms step at which the held stop looks at released.
  run(30);
  EXPECT_FALSE(card->stopping());
  EXPECT_FALSE(card->stopButton()->busy());
}

TEST_F(RecordingViewsTest, AShakeSwingsTheCardAndDiesAway) {
  startRecording(n1);
  auto controls = std::make_shared<RecordingCenterControls>([]() -> QCoro::Task<> { co_return; });
  auto* card = new LiveRecordingCard(controls, nullptr, host);
  card->setGeometry(10, 10, 360, LiveRecordingCard::kHeight);
  card->show();
  run();
  EXPECT_EQ(card->shakeOffset(), 0);
  // The call is static and names no card; the visible card has to pick the shake up by itself.
  LiveRecordingCard::shake();
  double largest = 0;
  // 30 steps of 16 ms make 480 ms, just past the 450 ms after which the card must be still.
  // Sampling can miss the exact peak, so the largest swing is checked as a range.
  for (int t = 0; t < 30; ++t) {
    run(16);
    largest = std::max(largest, std::abs(card->shakeOffset()));
  }
  EXPECT_GT(largest, 5);
  EXPECT_LE(largest, 10);
  EXPECT_NEAR(card->shakeOffset(), 0, 1e-9) << "still again after 450 ms";
}

// The indicator grows out of the press that left the recording's document, and the pill out of the press
// on the circle; the pill's buttons work while it grows.
TEST_F(RecordingViewsTest, TheIndicatorAndItsPillGrowOutOfTheLastPress) {
  // This must come before the press at back, or there would be no noted press for the circle to
  // grow from.
  LastTap::install();
  RecordingOverlay* overlay = makeOverlay();
  // The document counts as visible before the recording starts, so the indicator stays hidden
  // until after the press and its first appearance can use that press.
  RecordingCenter::docVisible(n1, true);
  startRecording(n1);
  const QPointF back(20, 20);
  window->click(back);
  RecordingCenter::docVisible(n1, false);
  run();
  ASSERT_TRUE(overlay->isVisible());
  const auto* circle = dynamic_cast<PopOutEffect*>(overlay->graphicsEffect());
  ASSERT_TRUE(circle) << "it pops out when it appears";
  const QPointF local = overlay->mapFrom(window->widget(), back);
  // The origin is in units of half the circle, with -1 at the left edge, 0 in the middle and 1 at
  // the right edge, and it may lie far outside. For a 48 px circle at x = 538, a press at x = 20
  // is -518 locally, which gives 2 × -518 / 48 - 1, about -22.6.
  EXPECT_NEAR(circle->origin().x(), 2 * local.x() / RecordingOverlay::kCircle - 1, 1e-6);
  EXPECT_NEAR(circle->origin().y(), 2 * local.y() / RecordingOverlay::kCircle - 1, 1e-6);
  run(400);
  EXPECT_TRUE(circle->grown());

  window->click(centreOf(overlay));
  run();
  ASSERT_TRUE(overlay->expanded());
  // The effect is fetched again because Qt deletes a widget's old effect when a new one is set;
  // circle must not be used from here on.
  const auto* pill = dynamic_cast<PopOutEffect*>(overlay->graphicsEffect());
  ASSERT_TRUE(pill);
  EXPECT_FALSE(pill->grown()) << "the pill grows anew";
  window->click(centreOf(overlay->pauseButton()));
  run();
  EXPECT_TRUE(RecordingCenter::state.value()->paused) << "its buttons work while it grows";
}

TEST_F(RecordingViewsTest, TheIndicatorFloatsWhileTheDocumentIsNotOnScreen) {
  RecordingOverlay* overlay = makeOverlay();
  EXPECT_FALSE(overlay->isVisible()) << "nothing records";
  RecordingCenter::docVisible(n1, true);
  startRecording(n1);
  EXPECT_FALSE(overlay->isVisible()) << "the note shows its own recording";
  RecordingCenter::docVisible(n1, false);
  run();
  ASSERT_TRUE(overlay->isVisible());
  EXPECT_FALSE(overlay->expanded());
  // The first place leaves 14 px to the right and 92 px below, which puts the circle at (538,
  // 360).
  EXPECT_EQ(overlay->geometry(), QRect(600 - 48 - 14, 500 - 48 - 92, 48, 48));

  // Dragged near the lower right corner, then the window shrinks: it stays 6 px inside.
  ui::test_kit::TestWindow::Pointer mouse = window->mouse();
  // The pointer ends at about (762, 584), outside the 600 × 500 window, so the clamp decides where
  // the circle stops.
  window->drag(mouse, centreOf(overlay), centreOf(overlay) + QPointF(200, 200), 8, &env);
  run();
  // QRect's right and bottom are the last pixels inside, hence the extra 1: a left edge at 546
  // plus 48 gives right() = 593.
  EXPECT_EQ(overlay->geometry().bottomRight(), QPoint(600 - 6 - 1, 500 - 6 - 1));
  overlay->place(QRect(0, 0, 400, 300));
  run();
  EXPECT_EQ(overlay->geometry(), QRect(400 - 6 - 48, 300 - 6 - 48, 48, 48));

  window->click(centreOf(overlay));
  run();
  ASSERT_TRUE(overlay->expanded());
  EXPECT_EQ(overlay->size(), QSize(RecordingOverlay::kPillWidth, RecordingOverlay::kPillHeight));
  EXPECT_EQ(overlay->geometry().right(), 400 - 6 - 1) << "the pill keeps to the same edge";

  window->click(centreOf(overlay->pauseButton()));
  run();
  EXPECT_TRUE(RecordingCenter::state.value()->paused);
  EXPECT_EQ(overlay->pauseButton()->toolTip(), "Resume recording");

  window->click(centreOf(overlay->openButton()));
  run();
  EXPECT_FALSE(overlay->expanded());
  // Opening leaves a pending tap for the note and does not show it by itself; the docVisible calls
  // below play the part of its screen.
  EXPECT_EQ(NotificationCenter::pendingTap.value(), (NotificationTap{n1, std::nullopt}));

  RecordingCenter::docVisible(n1, true);
  run();
  EXPECT_FALSE(overlay->isVisible()) << "opening the document hides it";
  RecordingCenter::docVisible(n1, false);
  run();
  EXPECT_TRUE(overlay->isVisible());
  EXPECT_EQ(overlay->geometry(), QRect(400 - 6 - 48, 300 - 6 - 48, 48, 48)) << "back at its last place";
}

TEST_F(RecordingViewsTest, TheIndicatorsStopEndsTheRecordingOnceAndTheNextOneStartsAsACircle) {
  RecordingOverlay* overlay = makeOverlay();
  startRecording(n1);
  inputs.back()->signal = audio_test_kit::sine(440, 16000, 44100);
  inputs.back()->feed(1500);
  window->click(centreOf(overlay));
  run();
  ASSERT_TRUE(overlay->expanded());
  window->click(centreOf(overlay->stopButton()));
  // No run() separates the two presses, so the second arrives before the work queued by the first
  // has been given its turns.
  window->click(centreOf(overlay->stopButton()));
  // Stopping takes several turns to finish, so the loop polls for it and gives up after 20 rounds
  // rather than hang.
  for (int i = 0; i < 20 && RecordingCenter::active(); ++i) run();
  EXPECT_FALSE(RecordingCenter::active());
  EXPECT_FALSE(overlay->isVisible());
  EXPECT_FALSE(overlay->stopping());
  startRecording(n2);
  EXPECT_TRUE(overlay->isVisible());
  EXPECT_FALSE(overlay->expanded()) << "every recording first shows the circle";
}

}  // namespace
