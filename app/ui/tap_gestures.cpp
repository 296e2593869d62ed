/*
 * Turns one pointer's events into tap or long-press callbacks. A tap needs both the lift and the
 * arena win, in either order, so each stores its part and calls checkUp, which fires once both are
 * there. A long press claims the pointer itself when its deadline passes, and from then on reports
 * moves and then an end or a cancel.
 */
#include "ui/tap_gestures.h"

namespace ui {

TapGestureRecognizer::TapGestureRecognizer()
    : PrimaryPointerGestureRecognizer(gesture_settings::kPressTimeoutMs) {}

void TapGestureRecognizer::addAllowedPointer(const PointerEvent& down) {
  // A further pointer arriving during a gesture must not replace the press being followed.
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
    // Should this lead to rejectGesture, cancel runs twice; the second run finds sentTapDown_
    // cleared, so onTapCancel is not repeated.
    resolve(GestureDisposition::Rejected);
    cancel();
  }
}

void TapGestureRecognizer::didExceedDeadline() { checkDown(); }

void TapGestureRecognizer::acceptGesture(int pointer) {
  PrimaryPointerGestureRecognizer::acceptGesture(pointer);
  if (pointer != primaryPointer()) return;
  // A win before the deadline still reports the press first, so onTapDown comes before onTapUp.
  checkDown();
  wonArena_ = true;
  checkUp();
}

void TapGestureRecognizer::rejectGesture(int pointer) {
  PrimaryPointerGestureRecognizer::rejectGesture(pointer);
  if (pointer == primaryPointer()) cancel();
}

void TapGestureRecognizer::checkDown() {
  if (sentTapDown_ || !down_) return;
  sentTapDown_ = true;
  if (onTapDown) onTapDown(*down_);
}

void TapGestureRecognizer::checkUp() {
  if (!wonArena_ || !up_ || !down_) return;
  // Copied, with the button read from the press, because reset empties both events. Resetting
  // before the callbacks means a cancel during or after them reports nothing.
  const PointerEvent up = *up_;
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
  // A press that was never reported is dropped silently.
  if (sentTapDown_ && onTapCancel) onTapCancel();
  reset();
}

void TapGestureRecognizer::reset() {
  sentTapDown_ = false;
  wonArena_ = false;
  up_.reset();
  down_.reset();
}

LongPressGestureRecognizer::LongPressGestureRecognizer(qint64 holdMs)
    : PrimaryPointerGestureRecognizer(holdMs) {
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
  // Empty once the press was lifted, cancelled or rejected, so a late deadline starts nothing.
  if (!down_) return;
  resolve(GestureDisposition::Accepted);
  longPressAccepted_ = true;
  if (onLongPressStart) onLongPressStart(*down_);
}

void LongPressGestureRecognizer::handlePrimaryPointer(const PointerEvent& event) {
  switch (event.phase) {
    case PointerPhase::Move:
      if (longPressAccepted_ && onLongPressMoveUpdate) onLongPressMoveUpdate(event);
      break;
    case PointerPhase::Up:
      if (longPressAccepted_) {
        longPressAccepted_ = false;
        if (onLongPressEnd) onLongPressEnd(event);
      } else {
        // Gives up the claim, leaving a short press to other recognizers.
        resolve(GestureDisposition::Rejected);  // lifted before the hold time
      }
      down_.reset();
      break;
    case PointerPhase::Cancel:
      if (longPressAccepted_ && onLongPressCancel) onLongPressCancel();
      // Cleared before resolving, so that a rejectGesture it brings about does not report the
      // cancel again.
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
  // Losing the pointer after the hold began is reported as a cancel, not as an end.
  if (longPressAccepted_ && onLongPressCancel) onLongPressCancel();
  longPressAccepted_ = false;
  down_.reset();
}

}  // namespace ui
