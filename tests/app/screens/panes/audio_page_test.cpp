// A recording's page in the attachment viewer: Play only when the recording
// can be played and is not loading, what the load said, and a tap beside the
// column that closes the viewer.
#include "screens/panes/attachments/audio_page.h"

#include "audio/sketch_recordings.h"
#include "panes_fixture.h"

namespace {

class AudioPageTest : public PanesTest {
 protected:
  AudioPageTest() {
    page = new AudioPage;
    page->onClose = [this] { ++closes; };
    window = std::make_unique<ui::test_kit::TestWindow>(QSize(800, 600), page);
    run();
  }
  static SketchRecording recording() {
    SketchRecording r;
    r.id = QStringLiteral("rec-1");
    r.title = QStringLiteral("Interview");
    r.dur = 65'000;
    return r;
  }
  AudioPage* page = nullptr;
  int closes = 0;
};

TEST_F(AudioPageTest, PlayShowsOnlyForAPlayableRecordingThatIsNotLoading) {
  int plays = 0;
  page->set(recording(), false, std::nullopt, [&] { ++plays; });
  run();
  ASSERT_TRUE(page->playButton()->isVisible());
  window->click(centre(page->playButton()));
  run();
  EXPECT_EQ(plays, 1);

  page->set(recording(), true, std::nullopt, [&] { ++plays; });
  run();
  EXPECT_TRUE(page->loading());
  EXPECT_FALSE(page->playButton()->isVisible()) << "a spinner stands where Play was";

  page->set(recording(), false, QStringLiteral("This recording isn't on this device yet"), {});
  run();
  EXPECT_FALSE(page->playButton()->isVisible()) << "nothing to play";
  EXPECT_EQ(page->notice(), QStringLiteral("This recording isn't on this device yet"));
}

TEST_F(AudioPageTest, ATapBesideTheColumnClosesAndOneOnItDoesNot) {
  page->set(recording(), false, std::nullopt, [] {});
  run();
  page->tapAt(QPointF(400, 300));
  EXPECT_EQ(closes, 0);
  page->tapAt(QPointF(20, 300));
  EXPECT_EQ(closes, 1);
  page->tapAt(QPointF(400, 20));
  EXPECT_EQ(closes, 2);
}

}  // namespace
