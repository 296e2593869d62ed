// Write-along's model: strokes grouped into lines (dots, rules, drawings, a
// return's expected line, older lines), the rhythm learned from them, the line
// pitch, and the cue and duration functions at their thresholds.
#include <gtest/gtest.h>

#include "screens/sketch/canvas/write_along.h"

namespace {

// A letter of the line whose core spans y .. y + h, from x to x + w.
QRectF letter(double x, double y, double w = 0.015, double h = 0.02) { return QRectF(x, y, w, h); }

// Feeds strokes in page fractions, with times in ms and a page width of 1000 px, to a tracker that
// learns into the shared rhythm. Tests therefore check both the lines and what the rhythm kept.
class WriteAlongTrackerTest : public ::testing::Test {
 protected:
  // Writes letters 0.02 apart from x, 100 ms apart with 60 ms pauses; returns the last time.
  qint64 writeLetters(int page, double x, double y, int count, qint64 t = 0) {
    for (int i = 0; i < count; ++i) {
      tracker.add(page, letter(x + 0.02 * i, y), t, t + 100, 1000);
      // 100 ms of writing plus a 60 ms pause. The returned time is thus when the next letter would
      // start, and passing it on continues the rhythm without a break.
      t += 160;
    }
    return t;
  }

  // Must stand before the tracker, which is constructed from it.
  WriteRhythm rhythm;
  WriteAlongTracker tracker{rhythm};
};

TEST_F(WriteAlongTrackerTest, LettersOnOneLineGrowItsReachAndLearnTheLetterGaps) {
  writeLetters(0, 0.1, 0.1, 5);
  ASSERT_EQ(tracker.lines().size(), 1);
  const WriteLine line = *tracker.line();
  // The fifth letter starts at 0.1 + 4 × 0.02 = 0.18 and is 0.015 wide, so the reach is 0.195.
  EXPECT_DOUBLE_EQ(line._reach, 0.1 + 0.08 + 0.015);
  EXPECT_EQ(line.noted, 5);
  EXPECT_NEAR(line.coreHeight(), 0.02, 1e-12);
  EXPECT_NEAR(line.coreCentre(), 0.11, 1e-12);
  EXPECT_EQ(rhythm.letterGaps, (QList<double>{60, 60, 60, 60})) << "the first stroke has no gap before it";
  ASSERT_TRUE(rhythm.word);
  EXPECT_NEAR(rhythm.word->first, 0.1, 1e-12);
}

TEST_F(WriteAlongTrackerTest, ATallStrokeIsRejectedAndInterruptsTheRhythm) {
  writeLetters(0, 0.1, 0.1, 3);
  // The stroke is 0.13 high. It gives back no line, and it also closes the open word, so that the
  // next pause is not taken for a letter gap.
  EXPECT_FALSE(tracker.add(0, QRectF(0.3, 0.05, 0.05, 0.13), 1000, 1100, 1000)) << "taller than 0.12";
  EXPECT_FALSE(rhythm.lastEnd);
  EXPECT_FALSE(rhythm.word);
  ASSERT_EQ(rhythm.wordWidths.size(), 1) << "the open word was measured";
  // Three letters run from 0.1 to 0.155, which is 55 px on a page 1000 px wide.
  EXPECT_NEAR(rhythm.wordWidths.first(), 55, 1e-9);
  EXPECT_EQ(tracker.lines().size(), 1);
}

TEST_F(WriteAlongTrackerTest, ADotExtendsTheReachOnlyJustAfterTheWriting) {
  writeLetters(0, 0.1, 0.1, 3);  // reach 0.155, core 0.02
  const double reach = tracker.line()->_reach;
  // 0.025 past the reach: within 1.5 core heights (0.03).
  std::optional<WriteLine> near = tracker.add(0, QRectF(reach + 0.025, 0.105, 0.004, 0.004), 500, 520, 1000);
  ASSERT_TRUE(near);
  // The reach moves to the dot's right end: 0.025 of distance plus its width of 0.004.
  EXPECT_NEAR(near->_reach, reach + 0.029, 1e-12);
  // 0.04 after the writing, past 1.5 core heights: no extension, and no new line either.
  const double extended = near->_reach;
  // The distance counts from the reach the first dot has already extended, not from the last
  // letter.
  std::optional<WriteLine> far = tracker.add(0, QRectF(extended + 0.04, 0.105, 0.004, 0.004), 600, 620, 1000);
  ASSERT_TRUE(far);
  EXPECT_DOUBLE_EQ(far->_reach, extended);
  EXPECT_EQ(tracker.lines().size(), 1);
  EXPECT_EQ(far->noted, 3) << "dots stay out of the statistics";
}

TEST_F(WriteAlongTrackerTest, ALongFlatStrokeReturnsTheLineAndChangesNothing) {
  writeLetters(0, 0.1, 0.1, 3);
  const WriteLine before = *tracker.line();
  // The rule ends at 0.4, far right of the reach at 0.155. Taking it for writing would push the
  // reach out and could bring on a cue too early.
  std::optional<WriteLine> rule = tracker.add(0, QRectF(0.1, 0.125, 0.3, 0.004), 600, 700, 1000);
  ASSERT_TRUE(rule);
  EXPECT_EQ(rule->noted, before.noted);
  EXPECT_EQ(rule->_reach, before._reach);
  EXPECT_FALSE(rhythm.lastEnd) << "the rhythm is interrupted";
  EXPECT_EQ(rhythm.wordWidths.size(), 1) << "the open word was closed and measured";
  // With no line on that page there is nothing to return.
  EXPECT_FALSE(tracker.add(1, QRectF(0.1, 0.3, 0.3, 0.004), 800, 900, 1000));
  EXPECT_EQ(tracker.lines().size(), 1);
}

TEST_F(WriteAlongTrackerTest, ASeventhLineDropsTheOldest) {
  for (int i = 0; i < 7; ++i) writeLetters(0, 0.1, 0.1 + 0.06 * i, 2, i * 1000);
  ASSERT_EQ(tracker.lines().size(), WriteAlongTracker::kMaxLines);
  // Lines are kept newest first. The seventh has its centre at 0.11 + 6 × 0.06 = 0.47, and the
  // last one left is the second written, at 0.17.
  EXPECT_NEAR(tracker.lines().first().coreCentre(), 0.11 + 0.36, 1e-9);
  EXPECT_NEAR(tracker.lines().last().coreCentre(), 0.11 + 0.06, 1e-9) << "the first line went";
}

TEST_F(WriteAlongTrackerTest, AfterAReturnAStrokeNearerTheExpectedLineStartsIt) {
  writeLetters(0, 0.1, 0.1, 4);
  // 0.014 below the line's centre: within its tolerance (0.017) but nearer the expected line.
  tracker.expectLine(0, 0.13);
  // This stroke's centre is 0.124: 0.014 from the line at 0.11 but 0.006 from the expected 0.13,
  // so the expected line wins.
  tracker.add(0, letter(0.1, 0.114), 2000, 2100, 1000);
  EXPECT_EQ(tracker.lines().size(), 2) << "a new line";
  EXPECT_FALSE(tracker.expected()) << "forgotten once the line started";
  // Without the expectation the same stroke joins the line.
  WriteRhythm other;
  // A tracker with its own rhythm, given the same strokes and times as above, so the expectation
  // is the sole difference.
  WriteAlongTracker plain(other);
  for (int i = 0; i < 4; ++i) plain.add(0, letter(0.1 + 0.02 * i, 0.1), i * 160, i * 160 + 100, 1000);
  plain.add(0, letter(0.1, 0.114), 2000, 2100, 1000);
  EXPECT_EQ(plain.lines().size(), 1);
}

TEST_F(WriteAlongTrackerTest, TheExpectedLineIsForgottenAtTheEighthStroke) {
  writeLetters(0, 0.1, 0.1, 2);
  tracker.expectLine(0, 0.5);
  qint64 t = 1000;
  // These letters continue the line at 0.1 and stay far from the expected 0.5, so they count the
  // expectation down without meeting it. After seven of them 1 is left, and the eighth stroke
  // drops it.
  for (int i = 0; i < 7; ++i, t += 160) tracker.add(0, letter(0.14 + 0.02 * i, 0.1), t, t + 100, 1000);
  ASSERT_TRUE(tracker.expected());
  EXPECT_EQ(tracker.countdown(), 1);
  tracker.add(0, letter(0.3, 0.1), t, t + 100, 1000);
  EXPECT_FALSE(tracker.expected());
}

TEST_F(WriteAlongTrackerTest, AStrokeOnAnOlderLineMakesItTheNewestAsAFix) {
  writeLetters(0, 0.1, 0.1, 8);  // reach 0.255
  const qint64 t = writeLetters(0, 0.1, 0.2, 3, 1000);
  // A copy taken before the fix, to compare the learned gaps with afterwards.
  const QList<double> gaps = rhythm.letterGaps;
  std::optional<WriteLine> fixed = tracker.add(0, letter(0.12, 0.1), t, t + 100, 1000);
  ASSERT_TRUE(fixed);
  EXPECT_NEAR(fixed->coreCentre(), 0.11, 1e-12);
  EXPECT_NEAR(tracker.lines().first().coreCentre(), 0.11, 1e-12) << "moved to the front";
  EXPECT_EQ(rhythm.letterGaps, gaps) << "a fix is no letter: its pause is not learned";
  // The fix covers 0.12 to 0.135 while the line reached 0.255, so the reach falls back to the end
  // of the fix instead of keeping the larger value.
  EXPECT_DOUBLE_EQ(fixed->_reach, 0.135) << "written well left of the reach, the reach starts over there";
}

TEST_F(WriteAlongTrackerTest, TheSpacingBetweenLinesIsSampledOnceAndGivesThePitch) {
  writeLetters(0, 0.1, 0.1, 4);
  writeLetters(0, 0.1, 0.16, 6, 2000);
  // Six strokes went onto the second line but gave a single sample, so a long line weighs no more
  // than a short one.
  ASSERT_EQ(tracker.spacings().size(), 1);
  EXPECT_NEAR(tracker.spacings().first(), 0.06, 1e-12);
  EXPECT_NEAR(tracker.pitch(), 0.06, 1e-12);
}

TEST(WriteAlongPitchTest, APitchSnapsToWholeRulesOfAtLeastOne) {
  struct Row {
    const char* why;
    double height;
    double pitch;
  };
  // The raw pitch is 1.9 core heights. 0.05 is 1.67 rows of 0.03 and rounds to two; 0.004 × 1.9 =
  // 0.0076 is a quarter of a row, which would round to none and is raised to one.
  const Row rows[] = {
      {"a raw pitch of 0.05 is two rows of 0.03", 0.05 / 1.9, 0.06},
      {"a raw pitch below a row is one row", 0.004, 0.03},
  };
  for (const Row& row : rows) {
    WriteRhythm rhythm;
    WriteAlongTracker tracker(rhythm);
    EXPECT_EQ(tracker.pitch(), 0) << "no line";
    tracker.add(0, QRectF(0.1, 0.1, 0.01, row.height), 0, 100, 1000);
    // Set after the stroke, so pitch() has to apply the rows when asked and not when the line is
    // added.
    tracker.rowGap = 0.03;
    EXPECT_NEAR(tracker.pitch(), row.pitch, 1e-12) << row.why;
  }
}

TEST(WriteRhythmTest, ThePauseFollowsTheLetterAndWordGaps) {
  WriteRhythm rhythm;
  EXPECT_EQ(rhythm.wait(), 300);
  rhythm.letterGaps = {200, 200, 200};
  EXPECT_EQ(rhythm.wait(), 300) << "fewer than four gaps";
  // The fourth gap makes the sample large enough to replace the default of 300.
  rhythm.letterGaps.append(200);
  EXPECT_EQ(rhythm.wait(), 280);
  rhythm.letterGaps = {1000, 1000, 1000, 1000};
  EXPECT_EQ(rhythm.wait(), 520) << "at most 520";
  rhythm.wordGaps = {100, 100, 100, 100};
  EXPECT_EQ(rhythm.wait(), 130) << "capped by the word gaps, never below 130";
}

TEST(WriteRhythmTest, AWordIsThreeAndAHalfCoresUntilWordsAreMeasured) {
  WriteRhythm rhythm;
  EXPECT_DOUBLE_EQ(rhythm.wordPx(10), 35);
  EXPECT_DOUBLE_EQ(rhythm.wordPx(2), 14) << "a core of at least 4 px";
  rhythm.wordWidths = {50, 60, 500};
  // The middle value is used, so one outlier of 500 does no harm; the mean would be about 203.
  EXPECT_DOUBLE_EQ(rhythm.wordPx(10), 60);
  rhythm.wordWidths = {5, 5, 5};
  EXPECT_DOUBLE_EQ(rhythm.wordPx(10), 15) << "at least 1.5 cores";
}

TEST(WriteRhythmTest, OnlyPausesUnderOneAndAHalfSecondsAreLearned) {
  WriteRhythm rhythm;
  rhythm._note(WriteRhythm::Step::letter, letter(0.1, 0.1), 0, 100, 1000);
  // The pause is exactly 1500 ms, just outside the limit, so it is dropped. The word stays open
  // all the same, because the step passed in decides that and not the pause.
  rhythm._note(WriteRhythm::Step::letter, letter(0.12, 0.1), 1600, 1700, 1000);
  // Starts 200 ms after the last lift, which is learned as a word gap, and closes the word before
  // it.
  rhythm._note(WriteRhythm::Step::word, letter(0.2, 0.1), 1900, 2000, 1000);
  EXPECT_TRUE(rhythm.letterGaps.isEmpty());
  EXPECT_EQ(rhythm.wordGaps, (QList<double>{200}));
  ASSERT_EQ(rhythm.wordWidths.size(), 1);
  EXPECT_NEAR(rhythm.wordWidths.first(), 35, 1e-9) << "the first word, 0.1 to 0.135 at 1000 px";
  // Without a page width nothing is measured.
  rhythm.scale = 0;
  // The word begun at 0.2 is still open, so closing it would add a second width if the scale were
  // not 0.
  rhythm._close();
  EXPECT_EQ(rhythm.wordWidths.size(), 1);
}

TEST(WriteAlongMathsTest, QuantilesInterpolateAndLeaveTheWindowAlone) {
  const QList<double> values{4, 1, 3, 2};
  // Sorted, the values are 1, 2, 3, 4. The position is the quantile times 3: 0.5 gives 1.5 and so
  // 2.5, 0.75 gives 2.25 and so 3.25.
  EXPECT_DOUBLE_EQ(write_along::_quantile(values, 0.5), 2.5);
  EXPECT_DOUBLE_EQ(write_along::_quantile(values, 0.75), 3.25);
  EXPECT_DOUBLE_EQ(write_along::_quantile({}, 0.5), 0);
  EXPECT_EQ(values, (QList<double>{4, 1, 3, 2}));
  QList<double> window{1, 2};
  // The last argument is the most the window may hold; the oldest value makes room.
  write_along::_push(window, 3.0, 2);
  EXPECT_EQ(window, (QList<double>{2, 3}));
}

TEST(WriteAlongMathsTest, CuesAtTheirThresholds) {
  // A view 1000 px wide, words of 100 px: moving ahead from 860, the advance cue from 810.
  const double w = 1000, word = 100, core = 20, zone = 76;
  EXPECT_DOUBLE_EQ(write_along::writeStartX(w, word), 860);
  EXPECT_DOUBLE_EQ(write_along::writeAdvanceShowX(w, word, zone), 810);
  struct Row {
    const char* why;
    double reach, pageRight;
    WriteCue cue;
    WriteCueLevel shown;
  };
  // A reach of 820 lies between 810 and 860, so writeCueShow is already at full level while
  // writeCueFor still answers none. The wrap level of 0.57475 is the curve 3t² - 2t³ at t = 0.55.
  const Row rows[] = {
      {"past the start x on a page going on", 870, 2000, WriteCue::advance, {WriteCue::advance, 1}},
      {"before the start x the cue shows already", 820, 2000, WriteCue::none, {WriteCue::advance, 1}},
      {"before the advance-show x", 800, 2000, WriteCue::none, {}},
      {"no room for a word at the page's end", 870, 1005, WriteCue::wrap, {WriteCue::wrap, 1}},
      {"the wrap cue fades in", 800, 1005, WriteCue::none, {WriteCue::wrap, 0.57475}},
      {"left of the view", -1, 2000, WriteCue::none, {}},
      {"more than 4 px past the view", 1005, 2000, WriteCue::none, {}},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(write_along::writeCueFor(row.reach, row.pageRight, core, w, word), row.cue) << row.why;
    const WriteCueLevel shown = write_along::writeCueShow(row.reach, row.pageRight, core, w, word, zone);
    EXPECT_EQ(shown.cue, row.shown.cue) << row.why;
    EXPECT_NEAR(shown.level, row.shown.level, 1e-9) << row.why;
  }
  const WriteCueLevel built = write_along::writeCueBuild(800, 2000, core, w, word);
  EXPECT_EQ(built.cue, WriteCue::advance);
  // With 60 of the 100 px still to go, t is 0.4, and 3 × 0.4² - 2 × 0.4³ = 0.48 - 0.128 = 0.352.
  EXPECT_NEAR(built.level, 0.352, 1e-9) << "60 px before the start x over a ramp of 100";
}

TEST(WriteAlongMathsTest, DurationsStayWithinTheirLimits) {
  EXPECT_EQ(write_along::writeDriftWait(300, 0, 860, 1000), 300);
  EXPECT_EQ(write_along::writeDriftWait(300, 1000, 860, 1000), 195) << "65 % at the right edge";
  // 65 % of 150 would be 97.5, so the lower limit applies.
  EXPECT_EQ(write_along::writeDriftWait(150, 1000, 860, 1000), 140) << "never below 140 ms";
  EXPECT_EQ(write_along::writeHopDuration(0), 320);
  // A hop to the left is given as a negative distance and must take longer than no hop, not less.
  EXPECT_EQ(write_along::writeHopDuration(-200), 400);
  EXPECT_EQ(write_along::writeHopDuration(1000), 560);
  EXPECT_EQ(write_along::writeAskedHopDuration(100), 180);
  EXPECT_EQ(write_along::writeAskedHopDuration(500), 210);
  EXPECT_EQ(write_along::writeAskedHopDuration(5000), 280);
  EXPECT_EQ(write_along::writeReturnDuration(100, 50), 300);
  EXPECT_EQ(write_along::writeReturnDuration(500, 100), 360);
  EXPECT_EQ(write_along::writeReturnDuration(2000, 500), 480);
  // The dwell equals the wait passed in, held between 240 and 400. The 520 is the longest pause
  // that wait() returns.
  EXPECT_EQ(write_along::writeHoverDwell(100), 240);
  EXPECT_EQ(write_along::writeHoverDwell(300), 300);
  EXPECT_EQ(write_along::writeHoverDwell(520), 400);
}

}  // namespace
