// The audio editor's state without a window: the time format, the kept
// original's edit laid over it, trims and deletions with undo and redo, the
// edited peaks and joins, the view window, and the preview's start and stop.
#include "screens/audio_editor/audio_editor_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using audio_edit::Segments;

// 10 s at 1000 Hz; 5-sample peak blocks whose values are their own index, so
// that the edited peaks tell which blocks they came from.
PreparedAudio tenSeconds(bool fromOriginal = false) {
  PreparedAudio p;
  p.decoded.rate = 1000;
  p.decoded.samples.assign(10000, 100);
  for (int i = 0; i < 2000; ++i) p.peaks.push_back(float(i));
  p.fromOriginal = fromOriginal;
  return p;
}

AudioEditorState editing(PreparedAudio p = tenSeconds(), SketchRecording r = {}) {
  AudioEditorState s;
  s.initFrom(std::move(p), r);
  return s;
}

TEST(AudioEditorStateTest, PreciseTimes) {
  struct Row {
    double seconds;
    const char* text;
  };
  const Row rows[] = {{0, "0:00.0"},
                      {65.3, "1:05.3"},
                      {4500, "75:00.0"},
                      {59.96, "1:00.0"},
                      {-3, "0:00.0"},
                      {9.04, "0:09.0"},
                      {std::numeric_limits<double>::quiet_NaN(), "0:00.0"},
                      {INFINITY, "0:00.0"}};
  for (const Row& row : rows) EXPECT_EQ(audio_editor::fmtPrecise(row.seconds), row.text) << row.seconds;
}

TEST(AudioEditorStateTest, TheCurrentEditIsLaidOverTheKeptOriginal) {
  // The original is the first audio: ms of the first audio are its ms.
  EXPECT_EQ(AudioEditorState::_recToSource({{1000, 3000}}, std::nullopt, 16000), (Segments{{16000, 48000}}));
  // The original had been cut to [0, 2 s) + [5 s, 9 s): 6 s of the first
  // audio map to 1 s..2 s and 2 s..3 s of it, which join.
  EXPECT_EQ(AudioEditorState::_recToSource({{1000, 6000}}, Segments{{0, 2000}, {5000, 9000}}, 16000),
            (Segments{{16000, 48000}}));
  // A part of the first audio that the original does not hold is left out.
  EXPECT_EQ(AudioEditorState::_recToSource({{2500, 4000}}, Segments{{0, 2000}, {5000, 9000}}, 1000),
            Segments{});

  SketchRecording r;
  r.segs = Segments{{1000, 3000}};
  r.orig = RecordingOriginal{QStringLiteral("audio/mp4"), 1000, 10000, std::nullopt};
  AudioEditorState s = editing(tenSeconds(true), r);
  EXPECT_EQ(s.segs(), (Segments{{1000, 3000}}));
  EXPECT_FALSE(s.dirty());
  EXPECT_FALSE(s.isWhole()) << "the Revert to original button is enabled";
  EXPECT_EQ(s.statusLine(), "Original 0:10.0 · Result 0:02.0");

  // On the current audio nothing is laid over, and an unchanged edit has no status.
  AudioEditorState current = editing(tenSeconds(false), r);
  EXPECT_EQ(current.segs(), (Segments{{0, 10000}}));
  EXPECT_EQ(current.statusLine(), "");
  EXPECT_EQ(current.viewSpan(), 10);
  EXPECT_EQ(current.maxPeak(), 1999);
}

TEST(AudioEditorStateTest, TrimDeleteUndoAndRedo) {
  AudioEditorState s = editing();
  int stops = 0;
  s.onStop = [&stops] { ++stops; };
  s.select(8, 2);
  ASSERT_TRUE(s.hasSelection());
  ASSERT_TRUE(s._trimToSelection());
  EXPECT_EQ(s.segs(), (Segments{{2000, 8000}}));
  EXPECT_EQ(s.total(), 6);
  EXPECT_FALSE(s.selStart());
  EXPECT_EQ(s.viewSpan(), 6);
  EXPECT_TRUE(s.dirty());
  EXPECT_EQ(s.statusLine(), "Result 0:06.0");

  s._setPlayhead(5);
  s.select(1, 2);
  EXPECT_EQ(s._deleteSelection(), AudioEditorState::DeleteOutcome::deleted);
  EXPECT_EQ(s.segs(), (Segments{{2000, 3000}, {4000, 8000}}));
  EXPECT_EQ(s.playhead(), 1) << "the playhead goes to where the cut was";
  EXPECT_EQ(*s.joins(), std::vector<double>{1.0});
  EXPECT_EQ(stops, 2) << "every edit stops the preview";

  ASSERT_TRUE(s._undoOp());
  EXPECT_EQ(s.segs(), (Segments{{2000, 8000}}));
  EXPECT_TRUE(s.canRedo());
  ASSERT_TRUE(s._redoOp());
  EXPECT_EQ(s.segs(), (Segments{{2000, 3000}, {4000, 8000}}));
  ASSERT_TRUE(s._undoOp());
  // A new edit empties the redo stack.
  s.select(0, 1);
  ASSERT_TRUE(s._trimToSelection());
  EXPECT_FALSE(s.canRedo());
  EXPECT_EQ(s.segs(), (Segments{{2000, 3000}}));

  // Committing the list it already has adds no step.
  EXPECT_FALSE(s._commit(s.segs()));
  s._undoOp();
  s._undoOp();
  EXPECT_FALSE(s.canUndo());
  EXPECT_FALSE(s.dirty());

  s.select(0, 4);
  s._deleteSelection();
  s._restoreAll();
  EXPECT_TRUE(s.isWhole());
  EXPECT_FALSE(s.dirty());
  EXPECT_TRUE(s.canUndo()) << "restoring everything is one more undoable step";
}

TEST(AudioEditorStateTest, EditsThatWouldLeaveTooLittleChangeNothing) {
  AudioEditorState s = editing();
  s._selectAll();
  EXPECT_EQ(s._deleteSelection(), AudioEditorState::DeleteOutcome::wouldRemoveAll);
  s.select(0, 9.95);
  EXPECT_EQ(s._deleteSelection(), AudioEditorState::DeleteOutcome::wouldRemoveAll) << "50 ms would be left";
  s.select(3, 3.06);
  EXPECT_FALSE(s._trimToSelection()) << "60 ms is shorter than the shortest result";
  // Shorter than 50 ms is no selection at all.
  s.select(3, 3.04);
  EXPECT_FALSE(s.hasSelection());
  EXPECT_EQ(s._deleteSelection(), AudioEditorState::DeleteOutcome::nothing);
  EXPECT_EQ(s.segs(), (Segments{{0, 10000}}));
  EXPECT_FALSE(s.canUndo());
}

TEST(AudioEditorStateTest, EditedPeaksAreTheSourceBlocksOfTheSegments) {
  AudioEditorState s = editing();
  // Blocks of 5 samples: [2000, 3000) is blocks 400..599; [4003, 8001) starts in block 800 and ends in 1600.
  s._commit({{2000, 3000}, {4003, 8001}});
  const std::vector<float>& peaks = *s.editedPeaks();
  ASSERT_EQ(peaks.size(), 200u + 801u);
  EXPECT_EQ(peaks.front(), 400);
  EXPECT_EQ(peaks[199], 599);
  EXPECT_EQ(peaks[200], 800);
  EXPECT_EQ(peaks.back(), 1600);
  EXPECT_EQ(s.pyramid()->front(), peaks);
  EXPECT_TRUE(s.previewStale());
}

TEST(AudioEditorStateTest, NudgesKeepTheSelectionInsideTheAudio) {
  AudioEditorState s = editing();
  s.select(0.05, 9.95);
  s._nudge(true, -0.1);
  s._nudge(false, 0.1);
  EXPECT_EQ(*s.selStart(), 0);
  EXPECT_EQ(*s.selEnd(), 10);
  s.select(4, 4.15);
  s._nudge(true, 0.1);
  EXPECT_DOUBLE_EQ(*s.selStart(), 4.05) << "the start stays a tenth before the end";
  s._nudge(false, -0.1);
  EXPECT_DOUBLE_EQ(*s.selEnd(), 4.15);
}

TEST(AudioEditorStateTest, TheViewStaysInsideTheEditAndZoomKeepsItsFocus) {
  AudioEditorState s = editing();
  EXPECT_FALSE(s._setView(0, 10)) << "unchanged";
  EXPECT_TRUE(s._setView(9, 0.01));
  EXPECT_EQ(s.viewSpan(), 0.5) << "no narrower than half a second";
  EXPECT_EQ(s.viewStart(), 9);
  s._setView(-5, 50);
  EXPECT_EQ(s.viewStart(), 0);
  EXPECT_EQ(s.viewSpan(), 10);
  EXPECT_FALSE(s.canZoomOut());
  EXPECT_TRUE(s.canZoomIn());

  // Zooming in keeps the playhead where it is on screen.
  s._setPlayhead(2.5);
  s.zoomIn();
  EXPECT_DOUBLE_EQ(s.viewSpan(), 6.25);
  EXPECT_DOUBLE_EQ((2.5 - s.viewStart()) / s.viewSpan(), 0.25);
  s.zoomOut();
  EXPECT_DOUBLE_EQ(s.viewSpan(), 10);
  s._setView(2, 4);
  EXPECT_TRUE(s._zoomFit());
  EXPECT_EQ(s.viewStart(), 0);
  EXPECT_EQ(s.viewSpan(), 10);
}

TEST(AudioEditorStateTest, TapsMoveThePlayheadAndClearASelectionTheyMiss) {
  AudioEditorState s = editing();
  s.select(2, 4);
  s.tapAt(4);
  EXPECT_TRUE(s.hasSelection()) << "a tap on the selection's edge keeps it";
  EXPECT_EQ(s.playhead(), 4);
  s.tapAt(6);
  EXPECT_FALSE(s.hasSelection());
  s.tapAt(60);
  EXPECT_EQ(s.playhead(), 10);
}

TEST(AudioEditorStateTest, PlaybackStartsFromTheRightPlaceAndStopsAtTheSelectionEnd) {
  AudioEditorState s = editing();
  s._setPlayhead(9.96);
  EXPECT_EQ(s.playStart(false), 0) << "at the end it starts over";
  s._setPlayhead(3);
  EXPECT_EQ(s.playStart(false), 3);
  EXPECT_FALSE(s.stopAt());

  s.select(1, 2);
  EXPECT_EQ(s.playStart(true), 1);
  EXPECT_FALSE(s.followPreview(1.5));
  EXPECT_EQ(s.playhead(), 1.5);
  EXPECT_TRUE(s.followPreview(2.04)) << "it stops at the selection's end";
  EXPECT_EQ(s.playhead(), 2);
  EXPECT_FALSE(s.stopAt());

  // Playing past the window scrolls it to keep the playhead in view.
  s._setView(0, 2);
  s.followPreview(1.95);
  EXPECT_DOUBLE_EQ(s.viewStart(), 1.75);
}

}  // namespace
