/*
 * Groups pen strokes into handwritten lines, learns the writer's rhythm from them, and computes
 * when and how strongly a scroll cue shows. A stroke enters through the tracker's add, which sets
 * aside drawings, dots and rules, matches the rest to a recent line or starts a new one, and hands
 * the resulting step to the rhythm. The tracker keeps the line last written on first in its list,
 * and later steps rely on that order. Lines are measured in page units, while the free functions
 * for cues and durations hold no state and work on pixel and millisecond arguments.
 */
#include "screens/sketch/canvas/write_along.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace write_along {

// Takes the list by value because it sorts it. The result is interpolated between the two nearest
// ranks: with four values and q 0.75, p is 2.25, so it lies a quarter of the way from the third
// value to the fourth. q must stay within 0..1, or the index leaves the list.
double _quantile(QList<double> values, double q) {
  if (values.isEmpty()) return 0;
  std::sort(values.begin(), values.end());
  const double p = double(values.size() - 1) * q;
  const auto lo = qsizetype(std::floor(p));
  const auto hi = qsizetype(std::ceil(p));
  return values[lo] + (values[hi] - values[lo]) * (p - double(lo));
}

double _median(const QList<double>& values) { return _quantile(values, 0.5); }

// An S-curve that is flat at both ends: 0.25 gives about 0.16, 0.5 gives 0.5, and input outside
// 0..1 is clamped first.
double _smooth(double x) {
  const double t = std::clamp(x, 0.0, 1.0);
  return t * t * (3 - 2 * t);
}

// The span is held to at least 1, so an end at or before start cannot divide by zero or turn the
// ramp round.
double _urgency(double x, double start, double end) {
  return _smooth((x - start) / std::max(1.0, end - start));
}

// Keeps 1.4 words free at the right, but between 14 % and 50 % of the view. At w 1000, a word of
// 200 px gives 720, and one of 50 px gives 860.
double writeStartX(double w, double wordPx) { return w - std::clamp(1.4 * wordPx, 0.14 * w, 0.5 * w); }

// Lies half a word, within 4..12 % of w, before the start or the zone, whichever is further left,
// and not left of 55 % of w. With w 1000, wordPx 200 and zone 100 it is 720 - 100 = 620.
double writeAdvanceShowX(double w, double wordPx, double zone) {
  return std::max(0.55 * w,
                  std::min(writeStartX(w, wordPx), w - zone) - std::clamp(0.5 * wordPx, 0.04 * w, 0.12 * w));
}

double writeCueRamp(double w, double wordPx) { return std::clamp(wordPx, 0.08 * w, 0.18 * w); }

namespace {

struct WriteCueTerms {
  double beyond, room, need, nearEdge;
};

// beyond is how much of the page lies hidden past the view's right edge, and room is what is left
// between the writing and the page edge.
WriteCueTerms writeCueTermsOf(double reachX, double pageRight, double corePx, double w, double wordPx) {
  WriteCueTerms t{};
  t.beyond = std::max(0.0, pageRight - w);
  t.room = pageRight - reachX;
  // The comfortable room of 1.6 words or 4 cores is capped at 45 % of the view, but never drops
  // below 0.9 words or 2.2 cores. For wordPx 100 and corePx 20, w 1000 gives 160, w 300 gives 135
  // and w 150 gives 90.
  t.need =
      std::max(std::max(0.9 * wordPx, 2.2 * corePx), std::min(std::max(1.6 * wordPx, 4 * corePx), 0.45 * w));
  t.nearEdge = std::max(8.0, 0.35 * wordPx);
  return t;
}

bool reachOutsideView(double reachX, double w) { return reachX < 0 || reachX > w + 4; }

}  // namespace

// Wrap is tested first, so it wins where both would apply. It needs too little room and a page
// edge in view or nearly so; while more of the page is hidden, short room can still give an
// advance.
WriteCue writeCueFor(double reachX, double pageRight, double corePx, double w, double wordPx) {
  if (reachOutsideView(reachX, w)) return WriteCue::none;
  const WriteCueTerms t = writeCueTermsOf(reachX, pageRight, corePx, w, wordPx);
  if (t.room < t.need && t.beyond <= t.nearEdge) return WriteCue::wrap;
  if (t.beyond > 2 && reachX > writeStartX(w, wordPx)) return WriteCue::advance;
  return WriteCue::none;
}

// Level 1 is kept for a cue that writeCueFor already gives. Before that, the level rises as the
// reach covers the last writeCueRamp pixels.
WriteCueLevel writeCueBuild(double reachX, double pageRight, double corePx, double w, double wordPx) {
  const WriteCue now = writeCueFor(reachX, pageRight, corePx, w, wordPx);
  if (now != WriteCue::none) return {now, 1};
  if (reachOutsideView(reachX, w)) return {};
  const WriteCueTerms t = writeCueTermsOf(reachX, pageRight, corePx, w, wordPx);
  const bool edgeInView = t.beyond <= t.nearEdge;
  const WriteCue candidate = edgeInView ? WriteCue::wrap : WriteCue::advance;
  const double remaining = edgeInView ? t.room - t.need : writeStartX(w, wordPx) - reachX;
  // With w 1000 and wordPx 100 the ramp is 100 and the start 860, so an advance at reachX 810 has
  // 50 px remaining and a level of 0.5.
  const double level = 1 - remaining / writeCueRamp(w, wordPx);
  if (level <= 0) return {};
  // The cap matters at the exact threshold: writeCueFor compares strictly and still says none
  // there, while the ramp has already reached 1.
  return {candidate, std::min(_smooth(level), 0.99)};
}

// Unlike writeCueBuild, the advance cue does not fade in here: it is either absent or at level 1.
// Only the wrap cue keeps its ramp.
WriteCueLevel writeCueShow(double reachX, double pageRight, double corePx, double w, double wordPx,
                           double zone) {
  if (reachOutsideView(reachX, w)) return {};
  const WriteCueTerms t = writeCueTermsOf(reachX, pageRight, corePx, w, wordPx);
  if (t.beyond <= t.nearEdge) {
    const WriteCueLevel built = writeCueBuild(reachX, pageRight, corePx, w, wordPx);
    // Close to the page edge writeCueBuild can still answer advance, when a little of the page is
    // hidden and the room suffices. That answer is dropped.
    return built.cue == WriteCue::wrap ? built : WriteCueLevel{};
  }
  if (t.beyond > 2 && reachX >= writeAdvanceShowX(w, wordPx, zone)) return {WriteCue::advance, 1};
  return {};
}

// Shortens the wait by up to 35 % as the reach nears the right edge: 300 ms becomes 195 there. The
// result stays at 140 or more.
qint64 writeDriftWait(qint64 wait, double reachX, double startX, double w) {
  const double u = _urgency(reachX, startX, w);
  return std::max<qint64>(140, std::llround(double(wait) * (1 - 0.35 * u)));
}

// The bounds take hold at 100 px and 400 px; a hop of 200 px takes 400 ms.
qint64 writeHopDuration(double distance) {
  return std::clamp<qint64>(std::llround(0.8 * std::abs(distance) + 240), 320, 560);
}

qint64 writeAskedHopDuration(double distance) {
  return std::clamp<qint64>(std::llround(0.12 * std::abs(distance) + 150), 180, 280);
}

// Vertical travel weighs more than horizontal: dx 500 and dy 100 give 60 + 260 + 40 = 360 ms.
qint64 writeReturnDuration(double dx, double dy) {
  return std::clamp<qint64>(std::llround(0.12 * std::abs(dx) + 260 + 0.4 * std::abs(dy)), 300, 480);
}

qint64 writeHoverDwell(qint64 wait) { return std::clamp<qint64>(wait, 240, 400); }

}  // namespace write_along

// ---- lines ----

WriteLine::WriteLine(int page, const QRectF& box) : page(page), bottom(box.bottom()), _reach(box.right()) {
  _note(box);
}

// The floor keeps the tolerances and margins derived from it above zero when the noted strokes are
// nearly flat.
double WriteLine::coreHeight() const { return std::max(write_along::_median(heights), 0.008); }

// Uses only the last kBoxes boxes, fewer than the heights window, so the centre follows a line
// that slopes while the height stays steady.
double WriteLine::coreCentre() const {
  QList<double> centres;
  centres.reserve(boxes.size());
  for (const QRectF& b : boxes) centres << b.center().y();
  return write_along::_median(centres);
}

// The quantiles keep a few tall or hanging letters from widening the band.
double WriteLine::band() const {
  QList<double> tops, bottoms;
  for (const QRectF& b : boxes) {
    tops << b.top();
    bottoms << b.bottom();
  }
  const double h = coreHeight();
  return std::clamp(write_along::_quantile(bottoms, 0.85) - write_along::_quantile(tops, 0.15), h, 3 * h);
}

void WriteLine::_note(const QRectF& box) {
  ++noted;
  write_along::_push(heights, box.height(), kHeights);
  write_along::_push(boxes, box, kBoxes);
}

void WriteLine::_extend(const QRectF& box) { bottom = std::max(bottom, box.bottom()); }

void WriteLine::_add(const QRectF& box, bool note) {
  // Computed before the box is noted, so a stroke does not affect its own margin. With a core of
  // 0.02 the margin is 0.1: at reach 0.6, a box ending at 0.55 leaves the reach alone, and one
  // ending at 0.4 moves it back to 0.4.
  const double margin = std::max(5 * coreHeight(), 0.03);
  _extend(box);
  if (note) _note(box);
  // A stroke well left of the reach starts the writing over from there (a word rewritten, a new start).
  if (box.right() >= _reach - margin)
    _reach = std::max(_reach, box.right());
  else
    _reach = box.right();
}

// The box is not noted, so dots do not pull down the median height.
void WriteLine::_mark(const QRectF& box) {
  _extend(box);
  if (box.right() > _reach && box.left() - _reach < 1.5 * coreHeight()) _reach = box.right();
}

// ---- the rhythm ----

qint64 WriteRhythm::wait() const {
  // Holds until four letter gaps are known. After that, an upper-quartile gap of 160 ms gives 1.25
  // * 160 + 30 = 230.
  double v = 300;
  if (letterGaps.size() >= 4)
    v = std::clamp(1.25 * write_along::_quantile(letterGaps, 0.75) + 30, 130.0, 520.0);
  // Word gaps can only shorten the wait: a median of 240 ms caps it at 180.
  if (wordGaps.size() >= 4) v = std::min(v, std::max(0.75 * write_along::_median(wordGaps), 130.0));
  return std::llround(v);
}

// Until three words are measured a word counts as 3.5 cores. At corePx 20 that is 70 px, and
// learned widths are held within 30..240.
double WriteRhythm::wordPx(double corePx) const {
  const double c = std::max(corePx, 4.0);
  const double estimate = wordWidths.size() < 3 ? 3.5 * c : write_along::_median(wordWidths);
  return std::clamp(estimate, 1.5 * c, 12 * c);
}

void WriteRhythm::_note(Step step, const QRectF& box, qint64 startMs, qint64 endMs, double pageWidthPx) {
  // -1 stands for no previous stroke. Overlapping times also give a negative gap, and both are
  // left out of the windows.
  const qint64 gap = lastEnd ? startMs - *lastEnd : -1;
  const bool valid = gap >= 0 && gap < kMaxGapMs;
  switch (step) {
    case Step::letter:
      if (valid) write_along::_push(letterGaps, double(gap), kLetterGaps);
      if (!word)
        _begin(box);
      else
        word = std::make_pair(std::min(word->first, box.left()), std::max(word->second, box.right()));
      break;
    case Step::word:
      if (valid) write_along::_push(wordGaps, double(gap), kWordGaps);
      _close();
      _begin(box);
      break;
    case Step::line:
    // The pause before a new line or a correction is not recorded, so it shifts neither window.
    case Step::fix:
      _close();
      _begin(box);
      break;
  }
  lastEnd = endMs;
  // Set last, because _close above must measure the finished word at the page width it was written
  // at.
  scale = pageWidthPx;
}

void WriteRhythm::_begin(const QRectF& box) { word = std::make_pair(box.left(), box.right()); }

// Edges 0.40 and 0.52 at a scale of 1000 give 120 px. Words of 2 px or less are not sampled, but
// the word is cleared in any case.
void WriteRhythm::_close() {
  if (word && scale > 0) {
    const double px = (word->second - word->first) * scale;
    if (px > 2) write_along::_push(wordWidths, px, kWordWidths);
  }
  word.reset();
}

void WriteRhythm::_interrupt() {
  _close();
  lastEnd.reset();
}

// ---- the tracker ----

std::optional<WriteLine> WriteAlongTracker::line() const {
  if (lines_.isEmpty()) return std::nullopt;
  return lines_.first();
}

void WriteAlongTracker::expectLine(int page, double y) {
  expected_ = Expected{page, y};
  countdown_ = kExpectStrokes;
}

double WriteAlongTracker::pitch() const {
  if (lines_.isEmpty()) return 0;
  const WriteLine& cur = lines_.first();
  double p = spacings_.isEmpty() ? std::max(1.5 * cur.band(), 1.9 * cur.coreHeight())
                                 : write_along::_median(spacings_);
  // Rounds to whole ruled rows, at least one: 0.07 with a row gap of 0.04 becomes 0.08.
  if (rowGap && *rowGap > 0) p = double(std::max<qint64>(1, std::llround(p / *rowGap))) * *rowGap;
  return p;
}

void WriteAlongTracker::reset() {
  lines_.clear();
  expected_.reset();
  rhythm_._interrupt();
}

std::optional<WriteLine> WriteAlongTracker::add(int page, const QRectF& box, qint64 startMs, qint64 endMs,
                                                double pageWidthPx) {
  using Step = WriteRhythm::Step;
  const double tall = box.height();
  const double wide = box.width();
  // Too tall to be handwriting: a drawing.
  if (tall > 0.12) {
    rhythm_._interrupt();
    return std::nullopt;
  }
  // Points into lines_, so it must not be used after the list changes further down. h is set only
  // when cur exists and is on this page.
  WriteLine* cur = lines_.isEmpty() ? nullptr : &lines_.first();
  std::optional<double> h;
  if (cur && cur->page == page) h = cur->coreHeight();
  // A dot (an i's, a full stop) near the current line.
  if (h && std::max(wide, tall) < 0.5 * *h && std::abs(box.center().y() - cur->coreCentre()) < 2 * *h) {
    cur->_mark(box);
    rhythm_._note(Step::letter, box, startMs, endMs, pageWidthPx);
    return *cur;
  }
  // A long flat stroke: an underline or a rule.
  const double hh = h.value_or(0.02);
  // With no line on this page hh is 0.02, so a stroke wider than 0.15 and flatter than 0.016
  // counts as a rule.
  if (wide > std::max(7 * hh, 0.15) && tall < 0.8 * hh) {
    rhythm_._interrupt();
    if (h) return *cur;
    return std::nullopt;
  }
  // Drawings, dots and rules have returned by now and do not use up the countdown. It drops before
  // matching, so the stroke that brings it to 0 no longer sees the expected line.
  if (countdown_ > 0 && --countdown_ == 0) expected_.reset();
  const int m = _match(page, box);
  Step step = Step::line;
  if (m < 0) {
    lines_.prepend(WriteLine(page, box));
    while (lines_.size() > kMaxLines) lines_.removeLast();
    expected_.reset();
  } else {
    WriteLine& target = lines_[m];
    const double g = target.coreHeight();
    if (m == 0) {
      // Must be read before _add moves the reach. At a core of 0.02, a gap of more than 0.009
      // starts a new word.
      if (box.left() - target._reach > 0.45 * g)
        step = Step::word;
      else if (box.right() >= target._reach - std::max(5 * g, 0.03))
        step = Step::letter;
      else
        step = Step::fix;
    } else {
      step = Step::fix;
    }
    // An unusually tall stroke extends the line but stays out of its statistics.
    const bool note = !(target.noted >= 3 && tall > 4 * g);
    target._add(box, note);
    // The move shifts the list, so target must not be used after it.
    if (m != 0) lines_.move(m, 0);
  }
  rhythm_._note(step, box, startMs, endMs, pageWidthPx);
  _noteSpacing(lines_.first());
  return lines_.first();
}

// Returns the index of the best line, or -1 when the stroke should start a new one.
int WriteAlongTracker::_match(int page, const QRectF& box) const {
  const double cy = box.center().y();
  int best = -1;
  double bestScore = std::numeric_limits<double>::infinity();
  for (int i = 0; i < lines_.size(); ++i) {
    const WriteLine& l = lines_[i];
    if (l.page != page) continue;
    double tolerance = std::max(0.85 * l.coreHeight(), 0.012);
    // Less than half the spacing, so the catch areas of evenly spaced neighbours do not overlap.
    if (const std::optional<double> s = _spacingHint(l)) tolerance = std::min(tolerance, 0.45 * *s);
    const double d = std::abs(cy - l.coreCentre());
    if (d > tolerance) continue;
    // Recent lines are favoured: at 0.6 of its tolerance the first line scores 0.6 and beats the
    // second line at 0.4, which scores 0.65.
    const double score = d / tolerance + 0.25 * i;
    if (score < bestScore) {
      bestScore = score;
      best = i;
    }
  }
  // Just after a return the stroke nearer the expected line starts it.
  if (best >= 0 && expected_ && expected_->page == page &&
      std::abs(cy - expected_->y) < std::abs(cy - lines_[best].coreCentre()))
    return -1;
  return best;
}

std::optional<double> WriteAlongTracker::_spacingHint(const WriteLine& line) const {
  if (!spacings_.isEmpty()) return write_along::_median(spacings_);
  // Writing much taller than a row does not follow the ruling, so the row gap says nothing about
  // its spacing.
  if (rowGap && *rowGap > 0 && line.coreHeight() < 1.3 * *rowGap) return *rowGap;
  return std::nullopt;
}

const WriteLine* WriteAlongTracker::_above(const WriteLine& line) const {
  const double h = line.coreHeight();
  const double centre = line.coreCentre();
  const WriteLine* found = nullptr;
  for (const WriteLine& other : lines_) {
    if (&other == &line || other.page != line.page || other.noted < 3) continue;
    const double gap = centre - other.coreCentre();
    if (gap < 0.9 * h || gap > 5 * h) continue;
    // y grows downwards, so the largest centre among the lines above is the nearest one.
    if (!found || other.coreCentre() > found->coreCentre()) found = &other;
  }
  return found;
}

// Samples a line once, so a long line cannot fill the window. If no line above is found the flag
// stays unset, and later strokes try again.
void WriteAlongTracker::_noteSpacing(WriteLine& line) {
  if (line.spacingNoted || line.noted < 4) return;
  const WriteLine* above = _above(line);
  if (!above) return;
  line.spacingNoted = true;
  write_along::_push(spacings_, line.coreCentre() - above->coreCentre(), kSpacings);
}
