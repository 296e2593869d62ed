// Taps and long presses.
#pragma once

#include <functional>

#include "ui/gesture_recognizer.h"

namespace ui {

// Wins by default when nothing else claims the pointer before it lifts.
class TapGestureRecognizer : public PrimaryPointerGestureRecognizer {
 public:
  TapGestureRecognizer();
  std::function<void(const PointerEvent&)> onTapDown;  // once the press is sure not to be a drag (100 ms)
  std::function<void(const PointerEvent&)> onTapUp;
  std::function<void()> onTap;           // primary button, finger or pen
  std::function<void()> onSecondaryTap;  // right mouse button; add it to acceptedButtons
  std::function<void()> onTapCancel;

  void acceptGesture(int pointer) override;
  void rejectGesture(int pointer) override;

 protected:
  void addAllowedPointer(const PointerEvent& down) override;
  void handlePrimaryPointer(const PointerEvent& event) override;
  void didExceedDeadline() override;
  void didStray() override { cancel(); }

 private:
  void checkDown();
  void checkUp();
  void cancel();
  void reset();
  std::optional<PointerEvent> down_;
  std::optional<PointerEvent> up_;
  bool sentTapDown_ = false;
  bool wonArena_ = false;
};

// Accepted once the pointer has stayed within the slop for the hold time.
class LongPressGestureRecognizer : public PrimaryPointerGestureRecognizer {
 public:
  explicit LongPressGestureRecognizer(qint64 holdMs = gesture_settings::kLongPressTimeoutMs);
  std::function<void(const PointerEvent&)> onLongPressStart;
  std::function<void(const PointerEvent&)> onLongPressMoveUpdate;
  std::function<void(const PointerEvent&)> onLongPressEnd;
  std::function<void()> onLongPressCancel;

  void rejectGesture(int pointer) override;

 protected:
  void addAllowedPointer(const PointerEvent& down) override;
  void handlePrimaryPointer(const PointerEvent& event) override;
  void didExceedDeadline() override;

 private:
  std::optional<PointerEvent> down_;
  bool longPressAccepted_ = false;
};

}  // namespace ui
