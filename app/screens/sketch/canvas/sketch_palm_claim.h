#pragma once
// Recognizers that only claim touches, so that the recognizers they compete
// with lose them: on the chrome over the pages (the docks and the bottom
// bar), a touch that comes with pen activity is a resting palm and presses
// nothing; on the page view, two touches down at once belong to the view's
// pan and zoom, not to a page's own gestures. A claimed touch still reaches
// every raw listener.
#include <functional>
#include <map>
#include <set>

#include "ui/gesture_recognizer.h"

class QWidget;

// Claims a touch when the palm test holds at its down, or holds again for its down time when it lifts.
class PalmClaimRecognizer : public ui::GestureRecognizer {
 public:
  // isPalm: whether a touch that went down at this monotonic time belongs to a resting hand.
  explicit PalmClaimRecognizer(std::function<bool(qint64 downMs)> isPalm);
  void acceptGesture(int) override {}
  void rejectGesture(int pointer) override;

 protected:
  void addAllowedPointer(const ui::PointerEvent& down) override;
  void handleEvent(const ui::PointerEvent& event) override;

 private:
  std::function<bool(qint64)> isPalm_;
  std::map<int, qint64> downs_;
};

// Claims every touch it follows once more than one is down.
class MultiTouchClaimRecognizer : public ui::GestureRecognizer {
 public:
  MultiTouchClaimRecognizer();
  void acceptGesture(int) override {}
  void rejectGesture(int pointer) override;
  int tracked() const { return int(touches_.size()); }

 protected:
  void addAllowedPointer(const ui::PointerEvent& down) override;
  void handleEvent(const ui::PointerEvent& event) override;
  void didStopTrackingLastPointer(int pointer) override;

 private:
  std::set<int> touches_;
};

namespace sketch_palm {

// The window after pen activity in which a touch on the chrome is a palm.
inline constexpr qint64 kChromePalmMs = 800;

// Puts a palm claim over the chrome view: it takes part for pointers that hit the view or its children.
void guard(QWidget* chrome, std::function<bool(qint64 downMs)> isPalm);

}  // namespace sketch_palm
