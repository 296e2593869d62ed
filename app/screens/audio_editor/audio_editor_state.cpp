/*
 * Keeps the edit as a list of sample ranges into unchanged decoded audio, so cuts, undo and redo
 * swap lists rather than move samples. Every list change goes through _setSegs, which derives the
 * peaks, pyramid and joins again and marks the preview stale; new edits reach it through _commit,
 * which also records the undo step. Selection, playhead and view are seconds of the edited audio,
 * so they are cleared or clamped when its length changes. initFrom has to run first, as it
 * supplies the audio, the block size and the baseline for dirty().
 */
#include "screens/audio_editor/audio_editor_state.h"

#include <QtCore/QStringList>
#include <algorithm>
#include <cmath>

namespace {

// The lower bound wins when hi is below lo, a case where std::clamp would be undefined.
double clampTo(double v, double lo, double hi) { return std::max(lo, std::min(v, hi)); }

}  // namespace

QString audio_editor::fmtPrecise(double seconds) {
  if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
  // Rounding to whole tenths comes before splitting, so 59.96 becomes 600 tenths and reads 1:00.0,
  // not 0:60.0.
  const long long t = std::llround(seconds * 10);
  const QString rest = QString::number(double(t % 600) / 10, 'f', 1).rightJustified(4, u'0');
  return QString::number(t / 600) + u':' + rest;
}

// Shifts each overlap from the first audio's time to the original's, with p as the milliseconds of
// the original that lie before part o. With original parts 1000-3000 and 5000-6000, a stored
// 2000-5500 gives 1000-2000 and 2000-2500 ms; the stretch between the parts is dropped. Without
// original segments the two timelines coincide and times are just scaled to samples.
audio_edit::Segments AudioEditorState::_recToSource(const audio_edit::Segments& stored,
                                                    const std::optional<audio_edit::Segments>& originalSegs,
                                                    int rate) {
  const double k = rate / 1000.0;
  audio_edit::Segments out;
  if (!originalSegs) {
    for (const audio_edit::Segment& s : stored)
      out.push_back({std::llround(s.start * k), std::llround(s.end * k)});
    return audio_edit::normalizeSegs(out);
  }
  for (const audio_edit::Segment& s : stored) {
    int64_t p = 0;
    for (const audio_edit::Segment& o : *originalSegs) {
      const int64_t lo = std::max(s.start, o.start);
      const int64_t hi = std::min(s.end, o.end);
      if (lo < hi)
        out.push_back({std::llround((lo - o.start + p) * k), std::llround((hi - o.start + p) * k)});
      p += o.end - o.start;
    }
  }
  return audio_edit::normalizeSegs(out);
}

void AudioEditorState::initFrom(PreparedAudio prepared, const SketchRecording& recording) {
  prepared_ = std::move(prepared);
  // Samples per peak, 240 at a rate of 48000. It has to be set before _setSegs, which uses it to
  // map segments to peaks.
  block_ = std::max(1, rate() / 200);
  float largest = 0;
  for (float p : prepared_.peaks) largest = std::max(largest, p);
  maxPeak_ = std::max(double(largest), 0.0001);
  audio_edit::Segments initial = wholeList();
  if (prepared_.fromOriginal && recording.segs) {
    const std::optional<audio_edit::Segments> originalSegs =
        recording.orig ? recording.orig->segs : std::optional<audio_edit::Segments>();
    audio_edit::Segments laid = _recToSource(*recording.segs, originalSegs, rate());
    if (!laid.empty()) initial = std::move(laid);
  }
  // The baseline for dirty(). Setting the list directly instead of through _commit leaves nothing
  // to undo.
  initialSegs_ = initial;
  _setSegs(initial);
  viewStart_ = 0;
  viewSpan_ = std::max(total(), 0.5);
  installed_ = true;
}

double AudioEditorState::total() const { return double(audio_edit::segsLength(segs_)) / rate(); }

double AudioEditorState::minSpan() const { return std::min(std::max(total(), 0.05), 0.5); }

bool AudioEditorState::hasSelection() const {
  return selStart_ && selEnd_ && *selEnd_ - *selStart_ >= kShortestSelection;
}

int64_t AudioEditorState::toSamples(double t) const { return std::llround(t * rate()); }

audio_edit::Segments AudioEditorState::wholeList() const {
  return audio_edit::normalizeSegs({{0, int64_t(prepared_.decoded.samples.size())}});
}

void AudioEditorState::_setSegs(audio_edit::Segments segs) {
  segs_ = std::move(segs);
  const auto& source = prepared_.peaks;
  auto edited = std::make_shared<std::vector<float>>();
  auto joins = std::make_shared<std::vector<double>>();
  int64_t running = 0;
  for (size_t i = 0; i < segs_.size(); ++i) {
    const audio_edit::Segment& s = segs_[i];
    const int64_t b0 = s.start / block_;
    // The start rounds down and the end up to whole blocks: samples 100 to 500 with a block of 240
    // take blocks 0 to 2. The clamps keep the range within the peaks and stop it from running
    // backwards.
    const int64_t b1 = std::max(b0, std::min<int64_t>(int64_t(source.size()), (s.end + block_ - 1) / block_));
    if (b0 < b1) edited->insert(edited->end(), source.begin() + b0, source.begin() + b1);
    running += s.end - s.start;
    if (i + 1 < segs_.size()) joins->push_back(double(running) / rate());
  }
  pyramid_ = std::make_shared<waveform_scale::Pyramid>(waveform_scale::peakPyramid(*edited));
  editedPeaks_ = std::move(edited);
  joins_ = std::move(joins);
  previewStale_ = true;
}

void AudioEditorState::stop() {
  stopAt_.reset();
  if (onStop) onStop();
}

void AudioEditorState::_fitView() {
  // The span comes first because the start's limit depends on it: a view at 6 with span 10 over a
  // result of 8 s becomes span 8 at 0.
  viewSpan_ = std::min(viewSpan_, std::max(total(), 0.5));
  viewStart_ = clampTo(viewStart_, 0, std::max(0.0, total() - viewSpan_));
  playhead_ = clampTo(playhead_, 0, total());
}

bool AudioEditorState::_commit(const audio_edit::Segments& segs) {
  if (audio_edit::segsEqual(segs, segs_)) return false;
  // Playback halts while the old list still stands, and that list is saved before _setSegs
  // replaces it. _fitView comes last because it needs the new total.
  stop();
  undo_.push_back(segs_);
  redo_.clear();
  _setSegs(segs);
  _fitView();
  return true;
}

bool AudioEditorState::_trimToSelection() {
  if (!hasSelection()) return false;
  const audio_edit::Segments kept = audio_edit::sliceSegs(segs_, toSamples(*selStart_), toSamples(*selEnd_));
  // A valid selection of 0.07 s is still refused, because the result must last at least 0.1 s.
  if (double(audio_edit::segsLength(kept)) < rate() * kShortestResult) return false;
  _commit(kept);
  clearSelection();
  playhead_ = 0;
  viewStart_ = 0;
  viewSpan_ = std::max(total(), 0.5);
  return true;
}

AudioEditorState::DeleteOutcome AudioEditorState::_deleteSelection() {
  if (!hasSelection()) return DeleteOutcome::nothing;
  const double from = *selStart_;
  const audio_edit::Segments rest = audio_edit::cutRange(segs_, toSamples(from), toSamples(*selEnd_));
  if (double(audio_edit::segsLength(rest)) < rate() * kShortestResult) return DeleteOutcome::wouldRemoveAll;
  _commit(rest);
  clearSelection();
  playhead_ = clampTo(from, 0, total());
  return DeleteOutcome::deleted;
}

// The moved edge stays a step away from the other: raising the start of 2.00 to 2.15 by 0.1 stops
// at 2.05. With 0 to 0.06 that bound is -0.04, so the start stays at 0.
void AudioEditorState::_nudge(bool startEdge, double step) {
  if (!hasSelection()) return;
  // Where the two bounds cross (a selection shorter than a step at an end of
  // the audio), the edge stays inside the audio.
  if (startEdge)
    selStart_ = std::max(0.0, std::min(*selStart_ + step, *selEnd_ - kNudge));
  else
    selEnd_ = std::min(total(), std::max(*selEnd_ + step, *selStart_ + kNudge));
}

void AudioEditorState::_selectAll() { select(0, total()); }

void AudioEditorState::select(double start, double end) {
  selStart_ = std::min(start, end);
  selEnd_ = std::max(start, end);
}

void AudioEditorState::clearSelection() {
  selStart_.reset();
  selEnd_.reset();
}

// Bypasses _commit, which would clear the redo stack this fills. The selection goes because its
// seconds refer to the list just left.
bool AudioEditorState::_undoOp() {
  if (undo_.empty()) return false;
  stop();
  redo_.push_back(segs_);
  audio_edit::Segments back = std::move(undo_.back());
  undo_.pop_back();
  _setSegs(std::move(back));
  clearSelection();
  _fitView();
  return true;
}

bool AudioEditorState::_redoOp() {
  if (redo_.empty()) return false;
  stop();
  undo_.push_back(segs_);
  audio_edit::Segments again = std::move(redo_.back());
  redo_.pop_back();
  _setSegs(std::move(again));
  clearSelection();
  _fitView();
  return true;
}

// Returns to the whole decoded audio, not to the list the editor opened with, and goes through
// _commit so that it can be undone.
void AudioEditorState::_restoreAll() {
  _commit(wholeList());
  clearSelection();
  viewStart_ = 0;
  viewSpan_ = std::max(total(), 0.5);
}

bool AudioEditorState::_setView(double start, double span) {
  const double s = clampTo(span, minSpan(), std::max(total(), 0.5));
  const double st = clampTo(start, 0, std::max(0.0, total() - s));
  if (s == viewSpan_ && st == viewStart_) return false;
  viewSpan_ = s;
  viewStart_ = st;
  return true;
}

// Keeps the focus at the same fraction of the view: with 0 to 10 shown, focus 4 and factor 2, the
// span becomes 5 and the start 2, so 4 still sits at 40 percent.
bool AudioEditorState::_zoom(double factor, std::optional<double> focus) {
  const double at = focus.value_or(viewStart_ + viewSpan_ / 2);
  const double f = viewSpan_ > 0 ? (at - viewStart_) / viewSpan_ : 0.5;
  const double span = viewSpan_ / factor;
  return _setView(at - f * span, span);
}

bool AudioEditorState::zoomIn() {
  // 1.6 and zoomOut's 0.625 are reciprocals, so a step in and a step out restore the span unless a
  // limit cut it.
  return _zoom(1.6, hasSelection() ? viewStart_ + viewSpan_ / 2 : playhead_);
}

bool AudioEditorState::zoomOut() { return _zoom(0.625); }

bool AudioEditorState::_zoomFit() { return _setView(0, std::max(total(), 0.5)); }

void AudioEditorState::_setPlayhead(double t) { playhead_ = clampTo(t, 0, total()); }

void AudioEditorState::tapAt(double t) {
  const bool inside = hasSelection() && t >= *selStart_ && t <= *selEnd_;
  if (!inside) clearSelection();
  _setPlayhead(t);
}

// Also arms or clears stopAt_, so it belongs right before playback. A playhead within 0.05 s of
// the end starts over from 0.
double AudioEditorState::playStart(bool selection) {
  if (selection && hasSelection()) {
    stopAt_ = *selEnd_;
    return *selStart_;
  }
  stopAt_.reset();
  return playhead_ >= total() - 0.05 ? 0 : playhead_;
}

// Clears stopAt_ on reaching it, so true comes once per armed stop.
bool AudioEditorState::followPreview(double position) {
  bool reached = false;
  if (stopAt_ && position >= *stopAt_) {
    position = *stopAt_;
    stopAt_.reset();
    reached = true;
  }
  playhead_ = clampTo(position, 0, total());
  // Leaving the view's first 95 percent turns the page so that the playhead sits at 10 percent:
  // with 0 to 10 shown and the playhead at 9.6, the view moves to 8.6, or less far near the end of
  // the audio.
  if (playhead_ > viewStart_ + 0.95 * viewSpan_ || playhead_ < viewStart_)
    viewStart_ = clampTo(playhead_ - 0.1 * viewSpan_, 0, std::max(0.0, total() - viewSpan_));
  return reached;
}

QString AudioEditorState::statusLine() const {
  QStringList parts;
  if (prepared_.fromOriginal)
    parts << QStringLiteral("Original ") +
                 audio_editor::fmtPrecise(double(prepared_.decoded.samples.size()) / rate());
  if (dirty() || prepared_.fromOriginal)
    parts << QStringLiteral("Result ") + audio_editor::fmtPrecise(total());
  return parts.join(QStringLiteral(" · "));
}
