// Building transcripts from timed words, mending speaker flips, aligning
// AI-written times and joining the transcripts of overlapping parts.
#include <gtest/gtest.h>

#include "ai/transcript.h"

namespace {

// Checks how Transcript turns raw material into segments in four stages: cutting timed words into
// sentences, handing wrongly split continuations back to the speaker before, mending times an AI
// wrote, and joining two parts that overlap. Inputs are small hand-made word lists and segments,
// and many limits are tested in pairs, one value on each side, so a changed constant fails a named
// row. The helpers only build input and pull out texts; the tests share no state.
// mendSpeakerFlips, _fixLocalDrift and stitch change what they are given, while alignTo is called
// on const transcripts and returns a new one.
stored_json::Array wordsOf(std::initializer_list<std::tuple<double, double, int, QString>> words) {
  stored_json::Array out;
  for (const auto& [start, end, speaker, text] : words) {
    // A negative speaker becomes a null value, which is how a word without a known speaker is
    // passed; the number itself never reaches fromWords.
    stored_json::Array entry{stored_json::Value(start), stored_json::Value(end),
                             speaker < 0 ? stored_json::Value() : stored_json::Value(double(speaker)),
                             stored_json::Value(text)};
    out.push_back(stored_json::Value(std::move(entry)));
  }
  return out;
}

// Leaves speakerFixed and words at their defaults, so a piece counts as not fixed by hand and has
// no word timings. The default text serves the tests that look at times only.
TranscriptSegment piece(int speaker, qint64 start, qint64 end, const QString& text = QStringLiteral("x")) {
  TranscriptSegment segment;
  segment.speaker = speaker;
  segment.start = start;
  segment.end = end;
  segment.text = text;
  return segment;
}

QStringList textsOf(const Transcript& transcript) {
  QStringList out;
  for (const TranscriptSegment& segment : transcript.segments) out.append(segment.text);
  return out;
}

// The full stop after "world." is what splits here: the gap to " Yes" is only 50 ms and the
// speaker stays the same.
TEST(TranscriptFromWordsTest, SegmentsEndAtSentencesPausesAndSpeakers) {
  const auto sentence = Transcript::fromWords(wordsOf({{0, 400, 0, QStringLiteral("Hello")},
                                                       {450, 900, 0, QStringLiteral(" world.")},
                                                       {950, 1200, 0, QStringLiteral(" Yes")}}),
                                              QStringLiteral("speech"));
  ASSERT_TRUE(sentence);
  EXPECT_EQ(textsOf(*sentence), (QStringList{QStringLiteral("Hello world."), QStringLiteral("Yes")}));
  // Four numbers per word: start, end, first character and the one past the last. The space that
  // came with " world." stays in the text but outside the word, so it covers 6 to 12 of the 12
  // characters.
  EXPECT_EQ(*sentence->segments[0].words, (std::vector<qint64>{0, 400, 0, 5, 450, 900, 6, 12}));
  // The end is that of the last word, 900, not the start of the next segment at 950.
  EXPECT_EQ(sentence->segments[0].end, 900);
  EXPECT_TRUE(sentence->aligned);
  EXPECT_EQ(sentence->engine, u"speech");

  struct Row {
    const char* why;
    stored_json::Array words;
    int segments;
  };
  // Each row isolates one rule. In the row with the long word the pause counts from the latest end
  // so far: 3100 - 3000 is 100 ms, although the word just before ended at 900. In the 30 s row the
  // gaps are 999 and 100 ms, below the 1200 ms limit, so only length can cut. The two 18 s rows
  // differ in nothing but the comma, and only the third word reaches 18 s, since the second ends
  // at 17,900.
  const Row rows[] = {
      {"a pause of 1200 ms splits", wordsOf({{0, 1000, 1, "so"}, {2200, 2500, 1, " then"}}), 2},
      {"a pause of 1199 ms does not", wordsOf({{0, 1000, 1, "so"}, {2199, 2500, 1, " then"}}), 1},
      {"a long word ending late hides the pause",
       wordsOf({{0, 3000, 1, "sooo"}, {500, 900, 1, " and"}, {3100, 3300, 1, " then"}}), 1},
      {"a closing quote after a stop ends the sentence",
       wordsOf({{0, 100, 1, "\"Go.\""}, {150, 200, 1, " now"}}), 2},
      {"only closing quotes end a sentence", wordsOf({{0, 100, 1, "\u201d"}, {150, 200, 1, " now"}}), 2},
      {"past 30 s the sentence is cut",
       wordsOf({{0, 29'000, 1, "a"}, {29'999, 30'100, 1, " b"}, {30'200, 30'400, 1, " c"}}), 2},
      {"after a comma the cut comes at 18 s",
       wordsOf({{0, 17'000, 1, "a"}, {17'500, 17'900, 1, " b,"}, {18'000, 18'200, 1, " c"}}), 2},
      {"without the comma 18 s is no cut",
       wordsOf({{0, 17'000, 1, "a"}, {17'500, 17'900, 1, " b"}, {18'000, 18'200, 1, " c"}}), 1},
  };
  for (const Row& row : rows) {
    const auto transcript = Transcript::fromWords(row.words, QStringLiteral("speech"));
    ASSERT_TRUE(transcript) << row.why;
    EXPECT_EQ(int(transcript->segments.size()), row.segments) << row.why;
  }
}

// The gaps are at most 100 ms and no word ends a sentence, so only a change of speaker splits.
// Speaker 5 is heard first and becomes 1, speaker 2 stays 2, and the last word, which has no
// speaker, stays with the one before it.
TEST(TranscriptFromWordsTest, SpeakersAreNumberedByFirstAppearanceAndTextsJoinAsGiven) {
  const auto transcript = Transcript::fromWords(wordsOf({{0, 100, -1, QStringLiteral("Well")},
                                                         {150, 300, 5, QStringLiteral("so")},
                                                         {400, 500, 2, QStringLiteral(" no")},
                                                         {600, 700, 5, QStringLiteral(" yes")},
                                                         {800, 900, -1, QStringLiteral("up")}}),
                                                QStringLiteral("speech"));
  ASSERT_TRUE(transcript);
  std::vector<int> speakers;
  for (const TranscriptSegment& segment : transcript->segments) speakers.push_back(segment.speaker);
  EXPECT_EQ(speakers, (std::vector<int>{1, 2, 1}));
  // The word before the first one with a speaker belongs to it; no space is added between words.
  EXPECT_EQ(textsOf(*transcript),
            (QStringList{QStringLiteral("Wellso"), QStringLiteral("no"), QStringLiteral("yesup")}));
  // Words that are all blank leave no segment, and the result is then no transcript at all instead
  // of an empty one.
  EXPECT_FALSE(Transcript::fromWords(wordsOf({{0, 1, 1, QStringLiteral("  ")}}), QStringLiteral("speech")));
}

// The earlier sentence ends at 1000 without a stop, so a start at 1700 is exactly 700 ms later and
// still joins, while 1701 does not. Joining changes only the speaker number; the two segments stay
// separate.
TEST(TranscriptMendTest, LowerCaseContinuationsJoinTheSpeakerBefore) {
  struct Row {
    const char* why;
    TranscriptSegment later;
    bool timed;
    int speaker;
  };
  // Same times and text as the first row, which does join, so only the flag can make the
  // difference: a speaker set as fixed is never reassigned.
  TranscriptSegment fixed = piece(2, 1700, 2000, QStringLiteral("and more"));
  fixed.speakerFixed = true;
  const Row rows[] = {
      {"700 ms after", piece(2, 1700, 2000, QStringLiteral("and more")), true, 1},
      {"701 ms after", piece(2, 1701, 2000, QStringLiteral("and more")), true, 2},
      {"701 ms after, untimed", piece(2, 1701, 2000, QStringLiteral("and more")), false, 1},
      {"an upper-case start", piece(2, 1100, 2000, QStringLiteral("And more")), true, 2},
      {"fixed", fixed, true, 2},
  };
  for (const Row& row : rows) {
    // Untimed transcripts skip the gap check, because their times say nothing about real pauses.
    Transcript transcript({piece(1, 0, 1000, QStringLiteral("I was saying")), row.later}, row.timed);
    transcript.mendSpeakerFlips();
    EXPECT_EQ(transcript.segments[1].speaker, row.speaker) << row.why;
  }
  // A finished sentence blocks the join even with a lower-case start 100 ms later. The returned 0
  // is the number of changes.
  Transcript ended(
      {piece(1, 0, 1000, QStringLiteral("Done.")), piece(2, 1100, 2000, QStringLiteral("and more"))}, true);
  EXPECT_EQ(ended.mendSpeakerFlips(), 0);
}

// Without onsets only the times as a whole can be corrected. 1150 ms is 1.15 s; read as minutes
// and seconds, 1.15 is 75 s and 2.30 is 150 s, exactly the length of the audio.
TEST(TranscriptAlignTest, MinutesSecondsAndOverallScale) {
  const Transcript minutes({piece(1, 0, 1150), piece(1, 1150, 2300)}, true);
  const Transcript repaired = minutes.alignTo(150'000, {});
  EXPECT_EQ(repaired.segments[1].start, 75'000);
  EXPECT_EQ(repaired.segments[1].end, 150'000);
  EXPECT_TRUE(repaired.aligned);

  // The last end is 200 s in audio of 150 s, so everything shrinks by 0.75 and 100,000 becomes
  // 75,000.
  const Transcript stretched({piece(1, 0, 100'000), piece(1, 100'000, 200'000)}, true);
  const Transcript scaled = stretched.alignTo(150'000, {});
  EXPECT_EQ(scaled.segments[1].start, 75'000);
  EXPECT_EQ(scaled.segments[1].end, 150'000);

  // The engine's times are measured, so they are not realigned. The third constructor argument
  // leaves aligned off, and its staying off, unlike in the repaired transcript above, shows that
  // alignTo returned early despite the onset on offer.
  Transcript engine({piece(1, 10, 20)}, true, false, QStringLiteral("speech"));
  EXPECT_FALSE(engine.alignTo(1000, {500}).aligned);  // returned as it was
}

TEST(TranscriptAlignTest, StartsSnapToNearOnsetsLaterThanThePreviousStart) {
  struct Row {
    const char* why;
    std::vector<qint64> onsets;
    qint64 secondStart;
  };
  // Four starts on onsets hold the scale at 1; the fifth has its nearest onset 1400 or 1600 ms away.
  const Row rows[] = {
      {"1400 ms away snaps", {10'000, 20'000, 30'000, 40'000, 51'400}, 51'400},
      {"1600 ms away stays", {10'000, 20'000, 30'000, 40'000, 51'600}, 50'000},
  };
  for (const Row& row : rows) {
    const Transcript transcript({piece(1, 10'000, 11'000), piece(1, 20'000, 21'000), piece(1, 30'000, 31'000),
                                 piece(1, 40'000, 41'000), piece(1, 50'000, 60'000)},
                                true);
    const Transcript aligned = transcript.alignTo(100'000, row.onsets);
    EXPECT_EQ(aligned.segments[0].start, 10'000) << row.why;
    EXPECT_EQ(aligned.segments[4].start, row.secondStart) << row.why;
  }
  // The onset nearest the second start is not later than the first start: it is raised past it.
  const Transcript close({piece(1, 10'000, 10'200), piece(1, 9'900, 10'300)}, false);
  Transcript timedClose = close;
  timedClose.timed = true;
  const Transcript raised = timedClose.alignTo(100'000, {10'000});
  // Both starts, 10,000 and 9,900, have 10,000 as their only onset. Starts must keep rising, so
  // the second lands 1 ms after the first.
  EXPECT_EQ(raised.segments[0].start, 10'000);
  EXPECT_EQ(raised.segments[1].start, 10'001);
}

TEST(TranscriptAlignTest, LocalDriftNeedsFiveConsistentNeighbours) {
  struct Row {
    const char* why;
    size_t count;
    double offset;
    double shift;
  };
  // The shift is all or nothing: an offset of 600 ms is left alone, not partly corrected, and 900
  // ms moves every start by the full 900.
  const Row rows[] = {
      {"900 ms over 6 segments shifts", 6, 900, 900},
      {"600 ms does not", 6, 600, 0},
      {"4 segments do nothing", 4, 900, 0},
  };
  for (const Row& row : rows) {
    std::vector<double> starts;
    std::vector<double> ends;
    std::vector<qint64> pauses;
    for (size_t i = 0; i < row.count; ++i) {
      starts.push_back(10'000.0 * double(i + 1));
      ends.push_back(10'000.0 * double(i + 1) + 5000);
      pauses.push_back(qint64(starts.back() + row.offset));
    }
    // _fixLocalDrift works in place, so the starts are copied first to measure the shift.
    const std::vector<double> before = starts;
    Transcript::_fixLocalDrift(starts, ends, pauses);
    for (size_t i = 0; i < row.count; ++i) EXPECT_EQ(starts[i] - before[i], row.shift) << row.why << " " << i;
  }
  // Five segments are enough, but with no pauses to compare against nothing may move.
  std::vector<double> starts{1, 2, 3, 4, 5};
  std::vector<double> ends{1, 2, 3, 4, 5};
  Transcript::_fixLocalDrift(starts, ends, {});
  EXPECT_EQ(starts, (std::vector<double>{1, 2, 3, 4, 5}));
}

TEST(TranscriptJoinTest, SpeakersLinkThroughTheOverlapOrGetNumbersOfTheirOwn) {
  // The accumulated part: speakers 1 and 2; speaker 2 talks in the overlap [100 s, 120 s].
  TranscriptSegments accumulated{piece(1, 90'000, 99'000),
                                 piece(2, 101'000, 110'000, QStringLiteral("overlap")),
                                 piece(1, 111'000, 119'000)};
  // The next part: its voice 1 speaks where accumulated 2 did, voice 3 never overlaps, voice 2 is new.
  const TranscriptSegments next{piece(1, 101'000, 110'000, QStringLiteral("overlap")),
                                piece(3, 121'000, 125'000), piece(2, 126'000, 130'000)};
  // The last two arguments are the end of the overlap and its length, giving 100 s to 120 s.
  // stitch extends accumulated in place and returns which number each voice of the next part
  // received. Voices without a link are numbered in order of their old number, not of appearance:
  // voice 3 speaks before voice 2, yet 2 gets the 3 and 3 gets the 4.
  const std::map<int, int> map = Transcript::stitch(accumulated, next, 120'000, 20'000);
  EXPECT_EQ(map.at(1), 2);
  EXPECT_EQ(map.at(2), 3);  // its number is taken by the link: one more than the highest
  EXPECT_EQ(map.at(3), 4);  // 3 does not occur in the accumulated segments
  // No start of the next part lies in the overlap: both are cut at the split.
  ASSERT_EQ(accumulated.size(), 5u);
  // All three accumulated segments survive and the next part's copy of the sentence at 101 s is
  // dropped, so the overlap is not heard twice. Only its two later segments are appended.
  EXPECT_EQ(accumulated[2].start, 111'000);
  EXPECT_EQ(accumulated[3].speaker, 4);
  EXPECT_EQ(accumulated[4].speaker, 3);

  // Starts of both in the overlap: the pair nearest each other and the overlap's middle is the cut.
  TranscriptSegments ours{piece(1, 100'000, 105'000), piece(1, 108'000, 112'000), piece(1, 113'000, 119'000)};
  // The overlap's middle is 110,000. The starts at 113,000 agree exactly, while 108,000 and
  // 108,200 differ by 200 ms, so the cut falls at 113,000: before it our segments remain, from it
  // on the next part's are used, which is why the last one ends at 125,000.
  Transcript::stitch(ours,
                     {piece(1, 100'500, 105'000), piece(1, 108'200, 112'000), piece(1, 113'000, 125'000)},
                     120'000, 20'000);
  ASSERT_EQ(ours.size(), 3u);
  EXPECT_EQ(ours[1].start, 108'000);
  EXPECT_EQ(ours[2].end, 125'000);

  // An unlinked voice whose number occurs in the accumulated segments keeps it.
  TranscriptSegments earlier{piece(1, 0, 5000), piece(2, 6000, 9000)};
  const auto kept = Transcript::stitch(earlier, {piece(2, 30'000, 31'000)}, 20'000, 20'000);
  EXPECT_EQ(kept.at(2), 2);
  EXPECT_EQ(earlier.back().start, 30'000);

  // Two identical segments still do not link when the shared window is only 499 ms long.
  EXPECT_TRUE(Transcript::linkSpeakers({piece(1, 0, 10'000)}, {piece(1, 0, 10'000)}, 0, 499).empty());
  // Joining nothing gives no transcript, so callers must check the result.
  EXPECT_FALSE(Transcript::combine({}, {}));
}

}  // namespace
