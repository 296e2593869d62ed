/*
 * Recognizes taps, double taps and long presses from pointer events, competing with other
 * recognizers through the gesture arena. Winning the arena and seeing the pointer lift can come in
 * either order, so the recognizers keep the events and flags they still need and report once the
 * conditions are met. Rejection can lead back into rejectGesture(), which is why state is often
 * cleared before a pointer is resolved.
 */
#include "ui/tap_gestures.h"

#include <QLineF>

namespace ui {

TapGestureRecognizer::TapGestureRecognizer()
    : PrimaryPointerGestureRecognizer(gesture_settings::kPressTimeoutMs) {}

void TapGestureRecognizer::addAllowedPointer(const PointerEvent& down) {
  // A further pointer during a running gesture must not replace the stored down event of the
  // first.
  if (state() == State::Ready) {
    reset();
    down_ = down;
  }
  PrimaryPointerGestureRecognizer::addAllowedPointer(down);
}

void TapGestureRecognizer::handlePrimaryPointer(const PointerEvent& event) {
  if (event.phase == PointerPhase::Up) {
    up_ = event;
    checkUp();
  } else if (event.phase == PointerPhase::Cancel) {
    resolve(GestureDisposition::Rejected);
    // If rejecting has already led to cancel(), sentTapDown_ is cleared by now and onTapCancel is
    // not sent twice.
    cancel();
  }
}

void TapGestureRecognizer::didExceedDeadline() { checkDown(); }

void TapGestureRecognizer::acceptGesture(int pointer) {
  PrimaryPointerGestureRecognizer::acceptGesture(pointer);
  if (pointer != primaryPointer()) return;
  // A quick tap can win before the press deadline; reporting the down here keeps onTapDown ahead
  // of onTapUp.
  checkDown();
  wonArena_ = true;
  checkUp();
}

void TapGestureRecognizer::rejectGesture(int pointer) {
  PrimaryPointerGestureRecognizer::rejectGesture(pointer);
  if (pointer == primaryPointer()) cancel();
}

void TapGestureRecognizer::checkDown() {
  // Reached from both the deadline and the arena win, so the flag limits it to one report per
  // gesture.
  if (sentTapDown_ || !down_) return;
  sentTapDown_ = true;
  if (onTapDown) onTapDown(*down_);
}

void TapGestureRecognizer::checkUp() {
  // Called on the lift and on the win; whichever comes second finds the conditions met and
  // completes the tap.
  if (!wonArena_ || !up_ || !down_) return;
  const PointerEvent up = *up_;
  // The button is read from the down event, since a released button is no longer held at the lift.
  // This and the copy of `up` must precede reset(), which clears both events; resetting before the
  // callbacks lets them start from a clean state.
  const bool secondary = down_->device == PointerDevice::Mouse && (down_->buttons & Qt::RightButton);
  reset();
  if (onTapUp) onTapUp(up);
  if (secondary) {
    if (onSecondaryTap) onSecondaryTap();
  } else if (onTap) {
    onTap();
  }
}

void TapGestureRecognizer::cancel() {
  // Sent only if onTapDown was, so listeners can pair the two.
  if (sentTapDown_ && onTapCancel) onTapCancel();
  reset();
}

void TapGestureRecognizer::reset() {
  sentTapDown_ = false;
  wonArena_ = false;
  up_.reset();
  down_.reset();
}

void DoubleTapGestureRecognizer::addAllowedPointer(const PointerEvent& down) {
  if (firstTap_) {
    // A second tap far from the first is not this gesture's.
    if (QLineF(firstTap_->position, down.globalPosition).length() > gesture_settings::kDoubleTapSlop) return;
    // A press too soon after the first one's down time drops that first tap, and the new press
    // then counts as a first tap itself.
    if (down.timeMs - firstTap_->timeMs < gesture_settings::kDoubleTapMinTimeMs) reset();
  }
  trackTap(down);
}

void DoubleTapGestureRecognizer::trackTap(const PointerEvent& down) {
  timer_.stop();
  trackers_[down.pointer] = down.globalPosition;
  downTimes_[down.pointer] = down.timeMs;
  startTrackingPointer(down.pointer);
}

void DoubleTapGestureRecognizer::handleEvent(const PointerEvent& event) {
  // Pointers that were turned away or already rejected have no tracker, and their remaining events
  // are ignored.
  auto it = trackers_.find(event.pointer);
  if (it == trackers_.end()) return;
  if (event.phase == PointerPhase::Up) {
    if (!firstTap_)
      registerFirstTap(event);
    else
      registerSecondTap(event);
  } else if (event.phase == PointerPhase::Move) {
    // Measured from where the pointer went down, not from its last position, so slow drift counts
    // too.
    if (QLineF(it->second, event.globalPosition).length() > gesture_settings::kTouchSlop)
      rejectTracker(event.pointer);
  } else if (event.phase == PointerPhase::Cancel) {
    rejectTracker(event.pointer);
  }
}

void DoubleTapGestureRecognizer::registerFirstTap(const PointerEvent& up) {
  timer_.start(gesture_settings::kDoubleTapTimeoutMs);
  // Holding the arena keeps the first pointer undecided while a second tap may follow; reset()
  // releases it.
  GestureArena::hold(up.pointer);
  const QPointF at = trackers_[up.pointer];
  // Removed before clearTrackers(), which rejects each pointer still tracked; this one has to stay
  // in the running.
  trackers_.erase(up.pointer);
  stopTrackingPointer(up.pointer);
  clearTrackers();
  firstTap_ = FirstTap{up.pointer, at, downTimes_[up.pointer]};
}

void DoubleTapGestureRecognizer::registerSecondTap(const PointerEvent& up) {
  // Both pointers are accepted before reset(), because reset() rejects the first one if it is
  // still stored.
  resolvePointer(firstTap_->pointer, GestureDisposition::Accepted);
  resolvePointer(up.pointer, GestureDisposition::Accepted);
  trackers_.erase(up.pointer);
  stopTrackingPointer(up.pointer);
  reset();
  if (onDoubleTap) onDoubleTap();
}

void DoubleTapGestureRecognizer::rejectTracker(int pointer) {
  // Erased first, so that a rejectGesture() call caused by resolving finds no tracker for this
  // pointer.
  trackers_.erase(pointer);
  resolvePointer(pointer, GestureDisposition::Rejected);
  stopTrackingPointer(pointer);
}

// Starts again from begin() each time, since rejectTracker() erases the entry and would invalidate
// a running iterator.
void DoubleTapGestureRecognizer::clearTrackers() {
  while (!trackers_.empty()) rejectTracker(trackers_.begin()->first);
}

void DoubleTapGestureRecognizer::rejectGesture(int pointer) {
  if (trackers_.count(pointer)) {
    trackers_.erase(pointer);
    stopTrackingPointer(pointer);
  } else if (firstTap_ && firstTap_->pointer == pointer) {
    reset();
  }
}

void DoubleTapGestureRecognizer::reset() {
  timer_.stop();
  if (firstTap_) {
    const int pointer = firstTap_->pointer;
    // Cleared before resolving, or a nested rejectGesture() would match the first tap and enter
    // reset() again. The id is copied beforehand, as it is still needed to release the arena.
    firstTap_.reset();
    resolvePointer(pointer, GestureDisposition::Rejected);
    GestureArena::release(pointer);
  }
  clearTrackers();
}

LongPressGestureRecognizer::LongPressGestureRecognizer(qint64 holdMs)
    : PrimaryPointerGestureRecognizer(holdMs) {
  // Lifts the movement limit after acceptance, so a held pointer can travel and report through
  // onLongPressMoveUpdate.
  postAcceptSlop.reset();
}

void LongPressGestureRecognizer::addAllowedPointer(const PointerEvent& down) {
  if (state() == State::Ready) {
    down_ = down;
    longPressAccepted_ = false;
  }
  PrimaryPointerGestureRecognizer::addAllowedPointer(down);
}

void LongPressGestureRecognizer::didExceedDeadline() {
  // Empty once the pointer has lifted or the gesture was lost, in which case no press may start.
  if (!down_) return;
  resolve(GestureDisposition::Accepted);
  longPressAccepted_ = true;
  if (onLongPressStart) onLongPressStart(*down_);
}

void LongPressGestureRecognizer::handlePrimaryPointer(const PointerEvent& event) {
  switch (event.phase) {
    case PointerPhase::Move:
      // Movement before the hold time has passed is not reported.
      if (longPressAccepted_ && onLongPressMoveUpdate) onLongPressMoveUpdate(event);
      break;
    case PointerPhase::Up:
      if (longPressAccepted_) {
        longPressAccepted_ = false;
        if (onLongPressEnd) onLongPressEnd(event);
      } else {
        resolve(GestureDisposition::Rejected);  // lifted before the hold time
      }
      down_.reset();
      break;
    case PointerPhase::Cancel:
      if (longPressAccepted_ && onLongPressCancel) onLongPressCancel();
      // Cleared before resolving, so that rejectGesture() does not send onLongPressCancel a second
      // time.
      longPressAccepted_ = false;
      resolve(GestureDisposition::Rejected);
      down_.reset();
      break;
    default:
      break;
  }
}

void LongPressGestureRecognizer::rejectGesture(int pointer) {
  PrimaryPointerGestureRecognizer::rejectGesture(pointer);
  if (pointer != primaryPointer()) return;
  // A press that had started and then loses is cancelled; one that had not started ends silently.
  if (longPressAccepted_ && onLongPressCancel) onLongPressCancel();
  longPressAccepted_ = false;
  down_.reset();
}

}  // namespace ui
