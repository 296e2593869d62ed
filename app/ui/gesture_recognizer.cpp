/*
 * Connects a recognizer to the event routes and arenas of its pointers. Tracking a pointer adds a
 * route and an arena entry; the two end separately, since a pointer can be resolved while its
 * events are still followed. When the last route goes, a hook lets the subclass reset itself. The
 * primary-pointer variant judges only the first pointer and adds a slop limit and an optional
 * deadline.
 */
#include "ui/gesture_recognizer.h"

#include <QLineF>

#include "ui/pointer_router.h"

namespace ui {

GestureRecognizer::~GestureRecognizer() {
  // The route callbacks capture this object, so they must not outlive it; the arenas hold a bare
  // pointer to it as well.
  for (int pointer : tracked_) PointerRouter::removeRoute(pointer, this);
  GestureArena::forget(this);
}

bool GestureRecognizer::isPointerAllowed(const PointerEvent& down) const {
  if (!supportedDevices.empty() && !supportedDevices.count(down.device)) return false;
  // The button mask applies to the mouse alone; other devices pass whatever buttons they report.
  if (down.device == PointerDevice::Mouse && !(down.buttons & acceptedButtons)) return false;
  return true;
}

void GestureRecognizer::addPointer(const PointerEvent& down) {
  if (isPointerAllowed(down)) addAllowedPointer(down);
}

void GestureRecognizer::startTrackingPointer(int pointer) {
  PointerRouter::addRoute(pointer, this, [this](const PointerEvent& e) { handleEvent(e); });
  tracked_.insert(pointer);
  entries_.insert(pointer);
  GestureArena::add(pointer, this);
}

void GestureRecognizer::stopTrackingPointer(int pointer) {
  if (!tracked_.count(pointer)) return;
  PointerRouter::removeRoute(pointer, this);
  // Erased before the hook, so a nested call for the same pointer returns early and the hook runs
  // once.
  tracked_.erase(pointer);
  if (tracked_.empty()) didStopTrackingLastPointer(pointer);
}

void GestureRecognizer::stopTrackingIfPointerNoLongerDown(const PointerEvent& event) {
  if (event.isEnd()) stopTrackingPointer(event.pointer);
}

void GestureRecognizer::resolve(GestureDisposition disposition) {
  // The entries are taken out first because the arena can call rejectGesture at once, and that may
  // try to resolve the same pointers again.
  const auto pointers = std::exchange(entries_, {});
  for (int pointer : pointers) GestureArena::resolve(pointer, this, disposition);
}

void GestureRecognizer::resolvePointer(int pointer, GestureDisposition disposition) {
  if (!entries_.erase(pointer)) return;
  GestureArena::resolve(pointer, this, disposition);
}

void PrimaryPointerGestureRecognizer::addAllowedPointer(const PointerEvent& down) {
  startTrackingPointer(down.pointer);
  // Further pointers are tracked but do not become primary. They also delay the return to Ready,
  // which waits until the last one has gone.
  if (state_ != State::Ready) return;
  state_ = State::Possible;
  primaryPointer_ = down.pointer;
  initialPosition_ = down.globalPosition;
  accepted_ = false;
  // The deadline is read here, so a change made during a gesture applies from the next one.
  if (deadlineMs_) {
    timer_ = std::make_unique<Timer>([this] {
      stopTimer();
      didExceedDeadline();
    });
    timer_->start(*deadlineMs_);
  }
}

void PrimaryPointerGestureRecognizer::handleEvent(const PointerEvent& event) {
  if (state_ == State::Possible && event.pointer == primaryPointer_) {
    // Straight-line distance from the down position, not the length of the path: 10 pixels out and
    // back counts as 0.
    const double moved = QLineF(initialPosition_, event.globalPosition).length();
    const bool strayedBefore = !accepted_ && preAcceptSlop && moved > *preAcceptSlop;
    const bool strayedAfter = accepted_ && postAcceptSlop && moved > *postAcceptSlop;
    if (event.phase == PointerPhase::Move && (strayedBefore || strayedAfter)) {
      // If the arena is still undecided, the rejection makes the state Defunct before didStray
      // runs. After a win it changes nothing, and only the two calls below end the gesture.
      resolve(GestureDisposition::Rejected);
      didStray();
      stopTrackingPointer(primaryPointer_);
    } else {
      handlePrimaryPointer(event);
    }
  }
  stopTrackingIfPointerNoLongerDown(event);
}

void PrimaryPointerGestureRecognizer::acceptGesture(int pointer) {
  if (pointer == primaryPointer_) accepted_ = true;
}

void PrimaryPointerGestureRecognizer::rejectGesture(int pointer) {
  if (pointer == primaryPointer_ && state_ == State::Possible) {
    stopTimer();
    // Defunct lasts until the last tracked pointer ends, so the rest of this touch cannot start
    // the gesture again.
    state_ = State::Defunct;
  }
}

void PrimaryPointerGestureRecognizer::didStopTrackingLastPointer(int) {
  stopTimer();
  state_ = State::Ready;
  accepted_ = false;
}

void PrimaryPointerGestureRecognizer::stopTimer() {
  if (timer_) timer_->stop();
}

}  // namespace ui
