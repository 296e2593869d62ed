/*
 * Gathers the fingers of one touch gesture from the first landing to the last lift, then decides
 * what it was. down() and up() keep the start positions, move() can only spoil the gesture, and
 * decide() judges by finger count and duration. A recognised undo or redo waits in pending_ until
 * the timer or the next touch runs it through flushPending().
 */
#include "screens/sketch/canvas/sketch_touch_taps.h"

#include <QtCore/QLineF>

SketchTouchTaps::SketchTouchTaps(Hooks hooks) : hooks_(std::move(hooks)) {
  pendingTimer_.setCallback([this] { flushPending(); });
}

void SketchTouchTaps::down(int pointer, QPointF position) {
  flushPending();
  if (starts_.isEmpty()) {
    most_ = 0;
    spoiled_ = false;
    startMs_ = Clock::monotonicMs();
  }
  starts_.insert(pointer, position);
  // The peak counts: two fingers lifted one by one still make 2.
  most_ = std::max(most_, int(starts_.size()));
}

void SketchTouchTaps::move(int pointer, QPointF position) {
  const auto it = starts_.constFind(pointer);
  if (it == starts_.cend()) return;
  if (QLineF(*it, position).length() > kSlop) spoiled_ = true;
}

void SketchTouchTaps::up(int pointer, bool cancelled, bool panned) {
  if (!starts_.remove(pointer)) return;
  if (cancelled) spoiled_ = true;
  if (!starts_.isEmpty()) return;
  if (panned && !spoiled_ && most_ == 1 && Clock::monotonicMs() - startMs_ < kTapMs && hooks_.singleTap)
    hooks_.singleTap();
  decide();
}

void SketchTouchTaps::penDown() {
  pendingTimer_.stop();
  // With no start left, the later up() of these fingers returns early; pending_ stays set.
  starts_.clear();
  spoiled_ = true;
}

void SketchTouchTaps::decide() {
  if (spoiled_ || !hooks_.active || !hooks_.active()) {
    lastTapMs_.reset();
    return;
  }
  const qint64 now = Clock::monotonicMs();
  const qint64 dt = now - startMs_;
  const Switches on = hooks_.switches ? hooks_.switches() : Switches{};
  if (most_ >= 2) {
    lastTapMs_.reset();
    if (most_ > 3 || dt > kMultiTapMs) return;
    std::optional<Edit> edit;
    if (most_ == 2 && on.twoFingerUndo) edit = Edit::Undo;
    if (most_ == 3 && on.threeFingerRedo) edit = Edit::Redo;
    if (!edit) return;
    flushPending();
    pending_ = edit;
    pendingTimer_.start(kEditDelayMs);
    return;
  }
  if (hooks_.fingerDraws && hooks_.fingerDraws()) return;  // one finger draws instead
  if (dt < kHoldMs) {
    // From 251 to 399 ms a touch is neither tap nor hold, and it breaks a double tap.
    if (dt > kSingleTapMs) {
      lastTapMs_.reset();
      return;
    }
    const std::optional<qint64> previous = lastTapMs_;
    lastTapMs_ = now;
    // A tap lifted at 1000 and the next landing at 1250 leave a gap of 250, so it toggles; the
    // reset makes a third tap start a new pair.
    if (on.doubleTapEraser && previous && startMs_ - *previous < kDoubleTapGapMs) {
      lastTapMs_.reset();
      if (hooks_.toggleEraser) hooks_.toggleEraser();
    }
    return;
  }
  lastTapMs_.reset();
  if (on.holdPrevTool && hooks_.swapPen) hooks_.swapPen();
}

void SketchTouchTaps::flushPending() {
  const std::optional<Edit> edit = pending_;
  pendingTimer_.stop();
  // Cleared before run(), so a hook that calls back in cannot run the edit twice.
  pending_.reset();
  if (!edit || !hooks_.active || !hooks_.active()) return;
  run(*edit);
}

void SketchTouchTaps::run(Edit edit) {
  const std::function<void()>& action = edit == Edit::Undo ? hooks_.undo : hooks_.redo;
  if (action) action();
}
