// The transcript window's title row on a bare host: the title and what the
// transcript holds, its tools right-aligned and each calling its hook, the
// search bar in their place with a counter of the hits, and Enter going on.
#include "screens/panes/players/transcript_title_bar.h"

#include "audio/sketch_recordings.h"
#include "panes_fixture.h"
#include "screens/panes/players/transcript_tools.h"
#include "screens/panes/players/transcript_window_state.h"
#include "ui/text_field.h"

namespace {

// Each sentence holds "number" once, which gives the search its two hits. The last sentence ends
// at 3.5 s, short of the recording's 6 s, so the subtitle shows which of the two lengths it uses.
Transcript twoSpeakers() {
  TranscriptSegment first{1, 0, 1500, QStringLiteral("One number here."), false, nullptr};
  TranscriptSegment second{2, 2000, 3500, QStringLiteral("Another number there."), false, nullptr};
  return Transcript({first, second}, true);
}

// The hooks only note their calls, apart from the query hook, which writes to the state. Nothing
// opens or closes the search bar by itself, so the tests do that through search().
class TranscriptTitleBarTest : public PanesTest {
 protected:
  TranscriptTitleBarTest() : state(twoSpeakers()) {
    host = new QWidget;
    window = std::make_unique<ui::test_kit::TestWindow>(QSize(480, 120), host);
    SketchRecording recording;
    recording.title = QStringLiteral("  ");
    recording.dur = 6000;
    bar = new TranscriptTitleBar(recording, state,
                                 {.undo = [this] { calls.append("undo"); },
                                  .openSearch = [this] { calls.append("search"); },
                                  .menu = [this] { calls.append("menu"); },
                                  .close = [this] { calls.append("close"); },
                                  .step = [this](int direction) { calls.append(QString::number(direction)); },
                                  .closeSearch = [this] { calls.append("closeSearch"); },
                                  .queryChanged = [this] { state.setQuery(bar->searchField()->text()); }},
                                 host);
    bar->setGeometry(0, 0, 480, 60);
    bar->show();
    run();
  }
  // The tooltip is the key, so rewording one in the bar makes this return null. Squares with an
  // accessor of their own are reached through that instead.
  ToolSquare* square(const QString& tip) const {
    for (auto* s : ui::test_kit::childrenOfType<ToolSquare>(bar))
      if (s->toolTip() == tip) return s;
    return nullptr;
  }
  void tap(QWidget* widget) {
    window->click(centre(widget));
    run();
  }
  void search(bool searching) {
    // The state's flag is set before the bar is told, so that both agree when the bar lays itself
    // out.
    state.searching = searching;
    bar->showSearch(searching);
    run();
  }

  TranscriptWindowState state;
  QWidget* host = nullptr;  // owned by the window
  TranscriptTitleBar* bar = nullptr;
  QStringList calls;
};

TEST_F(TranscriptTitleBarTest, ItNamesTheRecordingAndWhatTheTranscriptHolds) {
  EXPECT_EQ(bar->title(), u"Recording") << "a blank title";
  EXPECT_EQ(bar->subtitle(), u"0:06 · 2 speakers");
}

TEST_F(TranscriptTitleBarTest, ItsToolsSitAtTheRightAndCallTheirHooks) {
  ToolSquare* close = square("Close");
  ASSERT_TRUE(close);
  // Counted from the right edge: a margin of 12, then the squares with gaps of 6. Undo is the
  // fourth from the right, hence four squares and three gaps.
  EXPECT_EQ(close->pos(), QPoint(480 - 12 - ToolSquare::kSize, 11));
  EXPECT_EQ(bar->undoButton()->x(), 480 - 12 - 4 * ToolSquare::kSize - 3 * 6);
  EXPECT_FALSE(bar->undoButton()->squareEnabled()) << "nothing to undo yet";
  bar->undoButton()->setSquareEnabled(true);
  tap(bar->undoButton());
  tap(square("Search the transcript"));
  tap(bar->moreButton());
  tap(close);
  EXPECT_EQ(calls, (QStringList{"undo", "search", "menu", "close"}));
}

TEST_F(TranscriptTitleBarTest, TheSearchBarCountsTheHitsAndStepsThroughThem) {
  search(true);
  EXPECT_FALSE(bar->undoButton()->isVisible());
  ASSERT_TRUE(bar->searchField()->isVisible());
  EXPECT_TRUE(bar->searchField()->editor()->hasFocus());
  EXPECT_EQ(bar->searchCounter(), u"");
  // Setting the text runs the query hook, which searches in the state; the counter then reads the
  // result. Whether the step buttons are enabled is told to the bar separately, through setHits.
  bar->searchField()->setText(QStringLiteral("nothing"));
  EXPECT_EQ(bar->searchCounter(), u"None");
  bar->setHits(false);
  EXPECT_FALSE(square("Next match")->squareEnabled());

  bar->searchField()->setText(QStringLiteral("number"));
  EXPECT_EQ(bar->searchCounter(), u"1/2");
  bar->setHits(true);
  tap(square("Next match"));
  tap(square("Previous match"));
  // The tap on the field comes before the Return key because the clicks on the buttons came in
  // between and the key goes to the window's focus.
  tap(bar->searchField());
  window->key(Qt::Key_Return);
  run();
  tap(square("Close search"));
  // The second "1" comes from Return, which steps forward just as the next button does.
  EXPECT_EQ(calls, (QStringList{"1", "-1", "1", "closeSearch"}));

  search(false);
  EXPECT_FALSE(bar->searchField()->isVisible());
  EXPECT_TRUE(bar->undoButton()->isVisible());
}

}  // namespace
