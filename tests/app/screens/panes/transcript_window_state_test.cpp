// The transcript window's state without its widgets: speaker paragraphs and
// their keys, search hits, following the playback with a cued sentence, and
// undoing edits.
#include "screens/panes/players/transcript_window_state.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// Times are in milliseconds. The null last field means the sentence has no word timings; a test
// that needs them fills in words afterwards.
TranscriptSegment sentence(int speaker, qint64 start, qint64 end, const QString& text) {
  return TranscriptSegment{speaker, start, end, text, false, nullptr};
}

// The half second of silence between 2000 and 2500 is deliberate: the cue test places the playhead
// inside it, where no sentence is sounding.
Transcript threeSentences(bool timed = true) {
  return Transcript({sentence(1, 0, 1000, QStringLiteral("Good morning.")),
                     sentence(1, 1000, 2000, QStringLiteral("Shall we start?")),
                     sentence(2, 2500, 4000, QStringLiteral("Yes, start with the budget."))},
                    timed);
}

// Stands in for the window and the player: a test sets seconds, calls a state method and reads
// what the hooks noted. The hooks capture this, so an instance must stay where it was built; a
// copy's hooks would still write to the first one. The position is in seconds while the transcript
// counts milliseconds.
struct StateWithPlayer {
  explicit StateWithPlayer(Transcript t) : state(std::move(t)) {
    state.position = [this] { return seconds; };
    state.reveal = [this](int s) { revealed.push_back(s); };
    // Kept in encoded form, so a later edit of the transcript can't change what was noted and two
    // forms compare as plain strings.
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
  // A paragraph joins its sentences with one space, so the second starts at 13 + 1 = 14. Offsets
  // count within the paragraph, not the whole transcript.
  EXPECT_EQ(state.offsetOf(1), QStringLiteral("Good morning.").size() + 1);
  EXPECT_EQ(state.offsetOf(2), 0) << "a new paragraph starts at 0";
  EXPECT_EQ(state.paragraphOf(2), 1);
  EXPECT_EQ(state.paragraphText(0), u"Good morning. Shall we start?");
  const std::vector<int> keys = state.paragraphKeys();
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_NE(keys[0], keys[1]);

  // The second sentence moves to speaker 2: three paragraphs; the first two positions keep their keys.
  state._change(QStringLiteral("Moved"), [](Transcript& t) { t.segments[1].speaker = 2; });
  // After the first move the speakers run 1, 2, 2, which is still two paragraphs, only split
  // elsewhere. This one makes them 1, 2, 1, and only then does a third paragraph need a key.
  state._change(QStringLiteral("Moved"), [](Transcript& t) { t.segments[2].speaker = 1; });
  ASSERT_EQ(state.paragraphs().size(), 3u);
  EXPECT_EQ(state.paragraphKeys()[0], keys[0]);
  EXPECT_EQ(state.paragraphKeys()[1], keys[1]);
  // A set drops repeats, so a size of 3 proves that the new paragraph did not take over a key
  // already in use.
  EXPECT_EQ(std::set<int>(state.paragraphKeys().begin(), state.paragraphKeys().end()).size(), 3u);
}

TEST(TranscriptWindowStateTest, AnEditThatRemovesTheLastSentenceClearsMarksBeyondIt) {
  TranscriptWindowState state(threeSentences());
  state.cued = 2;
  state.selectionStart = 0;
  state.selectionEnd = 2;
  // Two sentences are left, so index 2 points past the end. The selection goes as a whole: its
  // start at 0 is still valid, yet both ends become -1 rather than one being pulled in.
  state._change(QStringLiteral("Deleted"), [](Transcript& t) { t.segments.pop_back(); });
  EXPECT_EQ(state.cued, -1);
  EXPECT_EQ(state.selectionStart, -1);
  EXPECT_EQ(state.selectionEnd, -1);
}

TEST(TranscriptWindowStateTest, SearchIsTrimmedCaselessAndNeverOverlaps) {
  Transcript t({sentence(1, 0, 1000, QStringLiteral("The plan, the whole plan.")),
                sentence(1, 1000, 2000, QStringLiteral("aaaa"))},
               true);
  // A hit is the sentence, the first character and the one after the last: "plan" stands at 4 to 8
  // and again at 20 to 24 of sentence 0.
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
    // The query is set directly here, bypassing setQuery, so that only the search itself is put to
    // the test through its returned list.
    state.query = QString::fromLatin1(c.query);
    EXPECT_EQ(state._findHits(), c.hits) << c.why;
  }
  // With the search open, a regroup keeps the current hit, clamped into the new list.
  state.searching = true;
  state.setQuery(QStringLiteral("plan"));
  EXPECT_EQ(state.currentHit(), 0);
  state._change(QStringLiteral("Edited"),
                [](Transcript& t) { t.segments[0].text = QStringLiteral("No plans"); });
  // The edit leaves one "plan" where there were two, inside "plans", so a hit need not be a whole
  // word. The hits were rebuilt by the change alone, with no new setQuery.
  ASSERT_EQ(state.hits().size(), 1u);
  EXPECT_EQ(state.currentHit(), 0);
}

TEST(TranscriptWindowStateTest, ThePlayingSentenceFollowsThePositionAndACuedSentenceLeads) {
  StateWithPlayer s(threeSentences());
  // 1.5 s is 1500 ms, inside sentence 1, which runs from 1000 to 2000.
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
  // At 2150 ms sentence 1 has already ended, but it stays the playing one through the silence
  // until the next begins or, when cued, is near enough.
  s.seconds = 2.15;
  s.state._onPosition();
  EXPECT_EQ(s.state.playState().sentence(), 1);

  // Following off: the playing sentence still changes, nothing is revealed.
  s.state.follow = false;
  // Emptied so that the check below sees only reveals made after following was switched off.
  s.revealed.clear();
  s.seconds = 0.2;
  s.state._onPosition();
  EXPECT_EQ(s.state.playState().sentence(), 0);
  EXPECT_TRUE(s.revealed.empty());
}

TEST(TranscriptWindowStateTest, TheWordPlayingIsMarkedAndAnUntimedTranscriptNeverMoves) {
  TranscriptSegment timedWords = sentence(1, 0, 1000, QStringLiteral("Hello world."));
  // Four numbers for each word: start and end in milliseconds, then first character and the one
  // after the last. "Hello" plays from 0 to 400 at characters 0 to 5, "world." from 450 to 1000 at
  // 6 to 12.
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
  // 500 and 600 ms both fall in the second word, so the second call finds sentence and word
  // unchanged and tells nobody.
  EXPECT_EQ(notices, 1) << "told only when sentence or word changed";

  StateWithPlayer untimed(threeSentences(false));
  untimed.seconds = 1.5;
  untimed.state._onPosition();
  // At 1.5 s the timed version of this transcript would give sentence 1; without times the
  // sentence stays at -1.
  EXPECT_EQ(untimed.state.playState().sentence(), -1);
}

TEST(TranscriptWindowStateTest, UndoRestoresTheEarlierTranscriptStoresItAndSaysUndone) {
  StateWithPlayer s(threeSentences());
  s.state._undoLast();
  EXPECT_TRUE(s.stored.empty()) << "an empty stack does nothing";
  EXPECT_TRUE(s.said.empty());

  const QString before = s.state.transcript().encode();
  // A change keeps a snapshot of the earlier form and passes its label on with true, which offers
  // undo. Undoing says "Undone" with false, so it can't itself be undone from the message.
  s.state._change(QStringLiteral("Renamed"), [](Transcript& t) { t.names[1] = QStringLiteral("Ann"); });
  ASSERT_EQ(s.said.size(), 1u);
  EXPECT_EQ(s.said[0], std::make_pair(QStringLiteral("Renamed"), true));
  EXPECT_EQ(s.state.undoStack().size(), 1u);
  s.state.cued = 1;
  s.state._undoLast();
  EXPECT_EQ(s.state.transcript().encode(), before);
  EXPECT_EQ(s.stored.back(), before);
  EXPECT_EQ(s.said.back(), std::make_pair(QStringLiteral("Undone"), false));
  // Undo drops the cue even though sentence 1 still exists in the restored transcript.
  EXPECT_EQ(s.state.cued, -1);

  // The stack keeps the last 50 forms, the oldest dropped first.
  for (int i = 0; i < 60; ++i)
    s.state._change(QStringLiteral("Edited"),
                    [i](Transcript& t) { t.segments[0].text = QStringLiteral("Take %1.").arg(i); });
  // The stack was empty after the undo, and each edit pushes the form before it: the original,
  // then Take 0 to Take 58, 60 in all. Dropping the ten oldest removes the original and Take 0 to
  // Take 8, which leaves Take 9 in front.
  EXPECT_EQ(s.state.undoStack().size(), size_t(TranscriptWindowState::kUndoDepth));
  EXPECT_TRUE(s.state.undoStack().front().contains(u"Take 9."));
}

// Ten sentences: 0–4 by speaker 1, 5–9 by speaker 2; sentence i runs from i s to i s + 0.9 s.
Transcript tenSentences() {
  TranscriptSegments list;
  for (int i = 0; i < 10; ++i)
    list.push_back(sentence(i < 5 ? 1 : 2, i * 1000, i * 1000 + 900, QStringLiteral("Line %1.").arg(i)));
  // Only speaker 2 has a name, so the tests see both a given name and the fallback "Speaker 1" in
  // messages and copied text.
  return Transcript(list, true, false, std::nullopt, {{2, QStringLiteral("Ann")}});
}

// Keeps the order of the action bar, so the comparisons check the order of the buttons as well as
// which ones there are.
std::vector<QString> labelsOf(const TranscriptWindowState& state) {
  std::vector<QString> out;
  for (const SentenceActionEntry& a : state.sentenceActions()) out.push_back(a.label);
  return out;
}

TEST(TranscriptWindowStateTest, ClicksShiftClicksAndHoldsMoveThePlayheadOrTheSelection) {
  StateWithPlayer s(tenSentences());
  std::vector<double> seeks;
  s.state.seekPaused = [&seeks](double at) { seeks.push_back(at); };

  // A click without a selection cues the sentence: paused there, lit at once, following on.
  s.state.follow = false;
  s.state.tapSentence(3, false);
  EXPECT_EQ(s.state.cued, 3);
  EXPECT_TRUE(s.state.follow);
  EXPECT_EQ(s.state.playState().sentence(), 3);
  EXPECT_EQ(s.state.playState().word(), -1);
  // The sentence starts at 3000 ms and the hook is given seconds. The sentence is already lit here
  // though _onPosition was never called, so the cue doesn't wait for the player to report.
  EXPECT_EQ(seeks, (std::vector<double>{3.0}));
  EXPECT_FALSE(s.state.hasSelection());
  // -1 is a click beside the text and 10 is one past the last index; both are ignored.
  s.state.tapSentence(-1, false);
  s.state.cue(10);
  EXPECT_EQ(seeks.size(), 1u) << "outside any sentence nothing moves";

  // Shift-click selects from the cued sentence; later clicks move the free end.
  s.state.tapSentence(8, true);
  // selectionStart is the fixed end and selectionEnd the one that moves. The click on 1 crosses
  // the fixed end at 3, so the raw ends are 3 and 1, and selectionLow and selectionHigh put them
  // in order.
  EXPECT_EQ(s.state.selectionStart, 3);
  EXPECT_EQ(s.state.selectionEnd, 8);
  s.state.tapSentence(1, false);
  EXPECT_EQ(s.state.selectionLow(), 1);
  EXPECT_EQ(s.state.selectionHigh(), 3);
  EXPECT_EQ(seeks.size(), 1u) << "a click on a selection moves no playhead";

  // A hold starts a new selection and stops following; dragging from 8 up to 3 gives 3..8.
  s.state.deselect();
  EXPECT_FALSE(s.state.hasSelection());
  EXPECT_TRUE(s.state.startSelect(8));
  EXPECT_FALSE(s.state.follow);
  // A drag that passes over no sentence leaves the selection as it is, just as the failed
  // startSelect(-1) below does.
  s.state.extendTo(-1);
  s.state.extendTo(3);
  EXPECT_EQ(s.state.selectionLow(), 3);
  EXPECT_EQ(s.state.selectionHigh(), 8);
  EXPECT_FALSE(s.state.startSelect(-1));
  EXPECT_EQ(s.state.selectionLow(), 3);

  // Shift-click with nothing cued selects the clicked sentence alone.
  StateWithPlayer fresh(tenSentences());
  fresh.state.tapSentence(4, true);
  EXPECT_EQ(fresh.state.selectionLow(), 4);
  EXPECT_EQ(fresh.state.selectionHigh(), 4);

  // Untimed: the click lights the sentence and moves no playhead.
  StateWithPlayer untimed(threeSentences(false));
  // It adds to the same list as the first player, so a count still at 1 shows that this click made
  // no seek.
  untimed.state.seekPaused = [&seeks](double at) { seeks.push_back(at); };
  untimed.state.tapSentence(1, false);
  EXPECT_EQ(untimed.state.playState().sentence(), 1);
  EXPECT_EQ(seeks.size(), 1u);
}

TEST(TranscriptWindowStateTest, TheActionBarOffersWhatFitsTheSelection) {
  TranscriptWindowState state(tenSentences());
  EXPECT_TRUE(state.sentenceActions().empty());
  struct Row {
    int from;
    int to;
    std::vector<QString> labels;
    const char16_t* copyTip;
    const char16_t* copied;
    const char16_t* text;
  };
  // One sentence offers everything, several lose Speaker and Edit, and the whole transcript also
  // loses All, as there is nothing left to add. The second row selects upwards, from 8 to 3, and
  // must still copy in reading order. Copied text starts a new block at each speaker, headed by
  // the name and the time of that speaker's first selected sentence, such as 0:03 for sentence 3.
  const Row rows[] = {
      {6,
       6,
       {"Speaker", "Edit", "Copy", "All", "Done"},
       u"Copy this sentence, with who said it",
       u"Sentence copied",
       u"Ann (0:06)\nLine 6."},
      {8,
       3,
       {"Copy", "All", "Done"},
       u"Copy these 6 sentences, with who said them",
       u"6 sentences copied",
       u"Speaker 1 (0:03)\nLine 3. Line 4.\n\nAnn (0:05)\nLine 5. Line 6. Line 7. Line 8."},
      {0, 9, {"Copy", "Done"}, u"Copy these 10 sentences, with who said them", u"Transcript copied", nullptr},
  };
  for (const Row& row : rows) {
    state.deselect();
    state.startSelect(row.from);
    state.extendTo(row.to);
    EXPECT_EQ(labelsOf(state), row.labels) << row.from;
    for (const SentenceActionEntry& a : state.sentenceActions()) {
      if (a.kind == SentenceActionKind::copy) {
        EXPECT_EQ(a.tooltip, QString::fromUtf16(row.copyTip));
      }
      // Done is the one primary button, whatever the selection.
      EXPECT_EQ(a.primary, a.kind == SentenceActionKind::done) << a.label.toStdString();
    }
    EXPECT_EQ(state.copiedMessage(), QString::fromUtf16(row.copied));
    if (row.text) {
      EXPECT_EQ(state.selectionText(), QString::fromUtf16(row.text));
    }
  }
  // The last row's selection, 0 to 9, is still in place here, which is why that row has no text of
  // its own.
  EXPECT_EQ(state.selectionText(), state.transcript().toPlainText());
  state.selectAll();
  state.deselect();
  state.startSelect(2);
  state.selectAll();
  EXPECT_EQ(state.selectionLow(), 0);
  EXPECT_EQ(state.selectionHigh(), 9);
}

TEST(TranscriptWindowStateTest, EditingASentenceFindsItAgainAndBlanksDeleteIt) {
  StateWithPlayer s(tenSentences());
  EXPECT_EQ(s.state.editCaption(6), u"Ann · 0:06");
  // Without times the caption is the speaker alone.
  EXPECT_EQ(StateWithPlayer(threeSentences(false)).state.editCaption(2), u"Speaker 2");
  // A copy, as an open editor would hold: it keeps the old words and times while the transcript
  // changes, and applyEdit looks the sentence up by it instead of by index.
  const TranscriptSegment sixth = s.state.transcript().segments[6];

  // Unchanged words (after trimming) change nothing and keep no snapshot.
  EXPECT_FALSE(s.state.applyEdit(sixth, QStringLiteral("  Line 6. ")));
  EXPECT_TRUE(s.state.undoStack().empty());

  // Sentence 0 went while the editor was open: the edit still reaches the same sentence, now 5.
  s.state._change(QStringLiteral("Sentence deleted"), [](Transcript& t) { t.setText(0, {}); });
  // Emptying a sentence's text removes it, so those after it move down by one and the sentence
  // from index 6 is now at 5.
  ASSERT_TRUE(s.state.applyEdit(sixth, QStringLiteral("Line six.")));
  EXPECT_EQ(s.state.transcript().segments[5].text, u"Line six.");
  EXPECT_EQ(s.said.back(), std::make_pair(QStringLiteral("Sentence edited"), true));
  // A successful edit leaves the edited sentence selected, at its present index.
  EXPECT_EQ(s.state.selectionLow(), 5);
  EXPECT_EQ(s.state.selectionHigh(), 5);
  EXPECT_FALSE(s.state.applyEdit(sixth, QStringLiteral("Again."))) << "the old words are gone";

  // Blanks delete; undo brings the words back.
  const TranscriptSegment edited = s.state.transcript().segments[5];
  ASSERT_TRUE(s.state.applyEdit(edited, QStringLiteral("   ")));
  // Ten less the sentence removed behind the editor's back and the one just blanked.
  EXPECT_EQ(s.state.transcript().segments.size(), 8u);
  EXPECT_EQ(s.said.back(), std::make_pair(QStringLiteral("Sentence deleted"), true));
  EXPECT_FALSE(s.state.hasSelection());
  s.state._undoLast();
  EXPECT_EQ(s.state.transcript().segments[5].text, u"Line six.");
  EXPECT_EQ(s.stored.back(), s.state.transcript().encode());
}

// Each row makes one choice for a speaker and some sentences on a fresh transcript, then checks
// the message, the speaker of every sentence and the names that are left.
TEST(TranscriptWindowStateTest, SpeakerChoicesRenameMergeAndMoveWithTheirMessages) {
  // Choices by column: merge into, move to (0: none), new speaker, rename (none: no rename).
  struct Row {
    const char* why;
    int mergeInto;
    int moveTo;
    bool newSpeaker;
    const char16_t* rename;
    int speaker;
    std::vector<int> sentences;
    const char16_t* newName;
    const char16_t* message;  // none: nothing changes
    std::vector<int> speakers;
    std::vector<std::pair<int, QString>> names;
  };
  // Renaming and merging act on the speaker everywhere: merging for sentence 5 alone moves all
  // five of Ann's lines. Moving touches only the listed sentences. Merging also drops the name
  // that was merged away, while moving a speaker's last sentences keeps it. A new speaker gets 3,
  // as 1 and 2 are taken; its name is trimmed, and an empty one gives "Speaker 3" and no entry in
  // the names.
  const Row rows[] = {
      {"rename",
       0,
       0,
       false,
       u"Bo",
       1,
       {0},
       nullptr,
       u"Renamed Speaker 1 to Bo everywhere",
       {1, 1, 1, 1, 1, 2, 2, 2, 2, 2},
       {{1, "Bo"}, {2, "Ann"}}},
      {"rename to the same name", 0, 0, false, u"Ann", 2, {5}, nullptr, nullptr, {}, {}},
      {"clear a name",
       0,
       0,
       false,
       u"",
       2,
       {5},
       nullptr,
       u"Ann is \"Speaker 2\" again",
       {1, 1, 1, 1, 1, 2, 2, 2, 2, 2},
       {}},
      {"clear a name there is not", 0, 0, false, u"", 1, {0}, nullptr, nullptr, {}, {}},
      {"merge",
       1,
       0,
       false,
       nullptr,
       2,
       {5},
       nullptr,
       u"Merged Ann into Speaker 1 (5 lines)",
       {1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
       {}},
      {"move one",
       0,
       2,
       false,
       nullptr,
       1,
       {4},
       nullptr,
       u"Moved this sentence to Ann",
       {1, 1, 1, 1, 2, 2, 2, 2, 2, 2},
       {{2, "Ann"}}},
      {"move a paragraph",
       0,
       1,
       false,
       nullptr,
       2,
       {5, 6, 7, 8, 9},
       nullptr,
       u"Moved 5 sentences to Speaker 1",
       {1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
       {{2, "Ann"}}},
      {"move to itself", 0, 2, false, nullptr, 2, {5}, nullptr, nullptr, {}, {}},
      {"new named speaker",
       0,
       0,
       true,
       nullptr,
       1,
       {1},
       u" Cleo ",
       u"Moved this sentence to Cleo",
       {1, 3, 1, 1, 1, 2, 2, 2, 2, 2},
       {{2, "Ann"}, {3, "Cleo"}}},
      {"new speaker without a name",
       0,
       0,
       true,
       nullptr,
       1,
       {1, 2},
       u"",
       u"Moved 2 sentences to Speaker 3",
       {1, 3, 3, 1, 1, 2, 2, 2, 2, 2},
       {{2, "Ann"}}},
  };
  for (const Row& row : rows) {
    StateWithPlayer s(tenSentences());
    const QString before = s.state.transcript().encode();
    // 0 can stand for no speaker because speakers here count from 1. For the rename the pointer is
    // tested, not the text: an empty string is a real choice that clears the name, while null
    // means no rename at all.
    const SpeakerChoice choice{
        .mergeInto = row.mergeInto ? std::optional<int>(row.mergeInto) : std::nullopt,
        .moveTo = row.moveTo ? std::optional<int>(row.moveTo) : std::nullopt,
        .newSpeaker = row.newSpeaker,
        .rename = row.rename ? std::optional<QString>(QString::fromUtf16(row.rename)) : std::nullopt};
    const std::optional<QString> newName =
        row.newName ? std::optional<QString>(QString::fromUtf16(row.newName)) : std::nullopt;
    const bool changed = s.state.applyPick(choice, row.speaker, row.sentences, newName);
    EXPECT_EQ(changed, row.message != nullptr) << row.why;
    // A choice that changes nothing must leave no trace: the same encoded transcript, no snapshot
    // to undo and no message.
    if (!row.message) {
      EXPECT_EQ(s.state.transcript().encode(), before) << row.why;
      EXPECT_TRUE(s.state.undoStack().empty()) << row.why;
      EXPECT_TRUE(s.said.empty()) << row.why;
      continue;
    }
    ASSERT_FALSE(s.said.empty()) << row.why;
    EXPECT_EQ(s.said.back().first, QString::fromUtf16(row.message)) << row.why;
    std::vector<int> speakers;
    for (const TranscriptSegment& seg : s.state.transcript().segments) speakers.push_back(seg.speaker);
    EXPECT_EQ(speakers, row.speakers) << row.why;
    std::vector<std::pair<int, QString>> names(s.state.transcript().names.begin(),
                                               s.state.transcript().names.end());
    EXPECT_EQ(names, row.names) << row.why;
    // One choice is one step to undo, even when it moves five sentences.
    EXPECT_EQ(s.state.undoStack().size(), 1u) << row.why;
  }

  // One sentence merged says line, not lines.
  StateWithPlayer one(threeSentences());
  // Speaker 2 has just the last of the three sentences, which gives the count of one.
  one.state.applyPick({.mergeInto = 1, .moveTo = {}, .newSpeaker = false, .rename = {}}, 2, {2});
  EXPECT_EQ(one.said.back().first, u"Merged Speaker 2 into Speaker 1 (1 line)");
}

}  // namespace
