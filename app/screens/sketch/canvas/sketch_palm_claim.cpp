/*
 * Lets two recognizers win touches without acting on them, so that rival recognizers lose. The
 * palm claim stamps each touch at its down, tests it at once, and tests it again at the lift
 * unless it was rejected meanwhile. The multi-touch claim counts the fingers that are down and
 * claims from the second on.
 */
#include "screens/sketch/canvas/sketch_palm_claim.h"

#include <QtWidgets/QWidget>

#include "base/clock.h"
#include "ui/pointer_router.h"

PalmClaimRecognizer::PalmClaimRecognizer(std::function<bool(qint64)> isPalm) : isPalm_(std::move(isPalm)) {
  supportedDevices = {ui::PointerDevice::Touch};
}

void PalmClaimRecognizer::addAllowedPointer(const ui::PointerEvent& down) {
  const qint64 now = Clock::monotonicMs();
  startTrackingPointer(down.pointer);
  // The lift is judged by this time, not by its own: a touch down at 1000 and lifted at 1600 is
  // tested with 1000 both times.
  downs_[down.pointer] = now;
  if (isPalm_ && isPalm_(now)) resolvePointer(down.pointer, ui::GestureDisposition::Accepted);
}

// Writing that began after the touch (within the window before it) makes it a palm too, decided before
// the arena is swept at the lift.
void PalmClaimRecognizer::handleEvent(const ui::PointerEvent& event) {
  if (!event.isEnd()) return;
  const auto it = downs_.find(event.pointer);
  if (it != downs_.end()) {
    const qint64 at = it->second;
    // Erased before resolving, because a rejection may come back through rejectGesture, which
    // erases the same key.
    downs_.erase(it);
    // Not a palm: the chrome's own recognizers have the touch.
    resolvePointer(event.pointer, isPalm_ && isPalm_(at) ? ui::GestureDisposition::Accepted
                                                         : ui::GestureDisposition::Rejected);
  }
  stopTrackingPointer(event.pointer);
}

void PalmClaimRecognizer::rejectGesture(int pointer) {
  downs_.erase(pointer);
  stopTrackingPointer(pointer);
}

MultiTouchClaimRecognizer::MultiTouchClaimRecognizer() { supportedDevices = {ui::PointerDevice::Touch}; }

void MultiTouchClaimRecognizer::addAllowedPointer(const ui::PointerEvent& down) {
  startTrackingPointer(down.pointer);
  touches_.insert(down.pointer);
  // Resolves the whole set, so the first finger, undecided until now, is claimed with the second.
  if (touches_.size() > 1) resolve(ui::GestureDisposition::Accepted);
}

void MultiTouchClaimRecognizer::handleEvent(const ui::PointerEvent& event) {
  if (!event.isEnd()) return;
  touches_.erase(event.pointer);
  stopTrackingPointer(event.pointer);
}

void MultiTouchClaimRecognizer::rejectGesture(int pointer) {
  touches_.erase(pointer);
  stopTrackingPointer(pointer);
}

void MultiTouchClaimRecognizer::didStopTrackingLastPointer(int) { touches_.clear(); }

namespace sketch_palm {

void guard(QWidget* chrome, std::function<bool(qint64)> isPalm) {
  auto* detector = new ui::GestureDetector(chrome);
  detector->add(std::make_unique<PalmClaimRecognizer>(std::move(isPalm)));
}

}  // namespace sketch_palm
