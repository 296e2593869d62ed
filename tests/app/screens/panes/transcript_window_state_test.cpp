// The transcript window's state without its widgets: speaker paragraphs and
// their keys, search hits, following the playback with a cued sentence, and
// undoing edits.
#include "screens/panes/transcript_window_state.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TranscriptSegment sentence(int speaker, qint64 start, qint64 end, const QString& text) {
  return TranscriptSegment{speaker, start, end, text, false, nullptr};
}

Transcript threeSentences(bool timed = true) {
  return Transcript({sentence(1, 0, 1000, QStringLiteral("Good morning.")),
                     sentence(1, 1000, 2000, QStringLiteral("Shall we start?")),
                     sentence(2, 2500, 4000, QStringLiteral("Yes, start with the budget."))},
                    timed);
}

struct StateWithPlayer {
  explicit StateWithPlayer(Transcript t) : state(std::move(t)) {
    state.position = [this] { return seconds; };
    state.reveal = [this](int s) { revealed.push_back(s); };
    state.store = [this](const Transcript& t) { stored.push_back(t.encode()); };
    state.say = [this](const QString& text, bool undoable) { said.emplace_back(text, undoable); };
  }
  TranscriptWindowState state;
  double seconds = 0;
  std::vector<int> revealed;
  std::vector<QString> stored;
  std::vector<std::pair<QString, bool>> said;
};

TEST(TranscriptWindowStateTest, SentencesOfOneSpeakerShareAParagraphAndKeepTheirKeys) {
  TranscriptWindowState state(threeSentences());
  ASSERT_EQ(state.paragraphs().size(), 2u);
  EXPECT_EQ(state.paragraphs()[0].segments, (std::vector<int>{0, 1}));
  EXPECT_EQ(state.paragraphs()[1].speaker, 2);
  EXPECT_EQ(state.offsetOf(0), 0);
  EXPECT_EQ(state.offsetOf(1), QStringLiteral("Good morning.").size() + 1);
  EXPECT_EQ(state.offsetOf(2), 0) << "a new paragraph starts at 0";
  EXPECT_EQ(state.paragraphOf(2), 1);
  EXPECT_EQ(state.paragraphText(0), u"Good morning. Shall we start?");
  const std::vector<int> keys = state.paragraphKeys();
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_NE(keys[0], keys[1]);

  // The second sentence moves to speaker 2: three paragraphs; the first two positions keep their keys.
  state._change(QStringLiteral("Moved"), [](Transcript& t) { t.segments[1].speaker = 2; });
  state._change(QStringLiteral("Moved"), [](Transcript& t) { t.segments[2].speaker = 1; });
  ASSERT_EQ(state.paragraphs().size(), 3u);
  EXPECT_EQ(state.paragraphKeys()[0], keys[0]);
  EXPECT_EQ(state.paragraphKeys()[1], keys[1]);
  EXPECT_EQ(std::set<int>(state.paragraphKeys().begin(), state.paragraphKeys().end()).size(), 3u);
}

TEST(TranscriptWindowStateTest, AnEditThatRemovesTheLastSentenceClearsMarksBeyondIt) {
  TranscriptWindowState state(threeSentences());
  state.cued = 2;
  state.selectionStart = 0;
  state.selectionEnd = 2;
  state._change(QStringLiteral("Deleted"), [](Transcript& t) { t.segments.pop_back(); });
  EXPECT_EQ(state.cued, -1);
  EXPECT_EQ(state.selectionStart, -1);
  EXPECT_EQ(state.selectionEnd, -1);
}

TEST(TranscriptWindowStateTest, SearchIsTrimmedCaselessAndNeverOverlaps) {
  Transcript t({sentence(1, 0, 1000, QStringLiteral("The plan, the whole plan.")),
                sentence(1, 1000, 2000, QStringLiteral("aaaa"))},
               true);
  TranscriptWindowState state(t);
  struct Case {
    const char* query;
    std::vector<TranscriptHit> hits;
    const char* why;
  } cases[] = {
      {"  PLAN ", {{0, 4, 8}, {0, 20, 24}}, "trimmed, any case, twice in one sentence"},
      {"aa", {{1, 0, 2}, {1, 2, 4}}, "a run of four gives two, not three"},
      {"   ", {}, "blank finds nothing"},
      {"budget", {}, "absent"},
  };
  for (const Case& c : cases) {
    state.query = QString::fromLatin1(c.query);
    EXPECT_EQ(state._findHits(), c.hits) << c.why;
  }
  // With the search open, a regroup keeps the current hit, clamped into the new list.
  state.searching = true;
  state.setQuery(QStringLiteral("plan"));
  EXPECT_EQ(state.currentHit(), 0);
  state._change(QStringLiteral("Edited"),
                [](Transcript& t) { t.segments[0].text = QStringLiteral("No plans"); });
  ASSERT_EQ(state.hits().size(), 1u);
  EXPECT_EQ(state.currentHit(), 0);
}

TEST(TranscriptWindowStateTest, ThePlayingSentenceFollowsThePositionAndACuedSentenceLeads) {
  StateWithPlayer s(threeSentences());
  s.seconds = 1.5;
  s.state._onPosition();
  EXPECT_EQ(s.state.playState().sentence(), 1);
  EXPECT_EQ(s.revealed, (std::vector<int>{1}));
  s.state._onPosition();
  EXPECT_EQ(s.revealed.size(), 1u) << "revealed only when the sentence changes";

  // Cued sentence 2 starts at 2500: 250 ms before it counts as it; 350 ms before does not.
  s.state.cued = 2;
  s.seconds = 2.25;
  s.state._onPosition();
  EXPECT_EQ(s.state.playState().sentence(), 2);
  s.seconds = 2.15;
  s.state._onPosition();
  EXPECT_EQ(s.state.playState().sentence(), 1);

  // Following off: the playing sentence still changes, nothing is revealed.
  s.state.follow = false;
  s.revealed.clear();
  s.seconds = 0.2;
  s.state._onPosition();
  EXPECT_EQ(s.state.playState().sentence(), 0);
  EXPECT_TRUE(s.revealed.empty());
}

TEST(TranscriptWindowStateTest, TheWordPlayingIsMarkedAndAnUntimedTranscriptNeverMoves) {
  TranscriptSegment timedWords = sentence(1, 0, 1000, QStringLiteral("Hello world."));
  timedWords.words =
      std::make_shared<const std::vector<qint64>>(std::vector<qint64>{0, 400, 0, 5, 450, 1000, 6, 12});
  StateWithPlayer s(Transcript({timedWords}, true));
  int notices = 0;
  const Subscription heard = s.state.playState().listen([&notices] { ++notices; });
  s.seconds = 0.5;
  s.state._onPosition();
  EXPECT_EQ(s.state.playState().word(), 1);
  s.seconds = 0.6;
  s.state._onPosition();
  EXPECT_EQ(notices, 1) << "told only when sentence or word changed";

  StateWithPlayer untimed(threeSentences(false));
  untimed.seconds = 1.5;
  untimed.state._onPosition();
  EXPECT_EQ(untimed.state.playState().sentence(), -1);
}

TEST(TranscriptWindowStateTest, UndoRestoresTheEarlierTranscriptStoresItAndSaysUndone) {
  StateWithPlayer s(threeSentences());
  s.state._undoLast();
  EXPECT_TRUE(s.stored.empty()) << "an empty stack does nothing";
  EXPECT_TRUE(s.said.empty());

  const QString before = s.state.transcript().encode();
  s.state._change(QStringLiteral("Renamed"), [](Transcript& t) { t.names[1] = QStringLiteral("Ann"); });
  ASSERT_EQ(s.said.size(), 1u);
  EXPECT_EQ(s.said[0], std::make_pair(QStringLiteral("Renamed"), true));
  EXPECT_EQ(s.state.undoStack().size(), 1u);
  s.state.cued = 1;
  s.state._undoLast();
  EXPECT_EQ(s.state.transcript().encode(), before);
  EXPECT_EQ(s.stored.back(), before);
  EXPECT_EQ(s.said.back(), std::make_pair(QStringLiteral("Undone"), false));
  EXPECT_EQ(s.state.cued, -1);

  // The stack keeps the last 50 forms, the oldest dropped first.
  for (int i = 0; i < 60; ++i)
    s.state._change(QStringLiteral("Edited"),
                    [i](Transcript& t) { t.segments[0].text = QStringLiteral("Take %1.").arg(i); });
  EXPECT_EQ(s.state.undoStack().size(), size_t(TranscriptWindowState::kUndoDepth));
  EXPECT_TRUE(s.state.undoStack().front().contains(u"Take 9."));
}

}  // namespace
