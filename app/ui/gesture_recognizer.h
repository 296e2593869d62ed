// The base of every gesture recognizer: joins the arenas of the pointers it is
// given, follows them until they end and resolves them.
#pragma once

#include <QPointF>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "base/clock.h"
#include "ui/gesture_arena.h"
#include "ui/pointer_event.h"

namespace ui {

class GestureRecognizer : public GestureArenaMember {
 public:
  GestureRecognizer() = default;
  ~GestureRecognizer() override;
  GestureRecognizer(const GestureRecognizer&) = delete;
  GestureRecognizer& operator=(const GestureRecognizer&) = delete;

  // Devices this recognizer takes part for; empty means all.
  std::set<PointerDevice> supportedDevices;
  // Mouse buttons it takes part for.
  Qt::MouseButtons acceptedButtons = Qt::LeftButton;

  // A pointer went down on this recognizer's detector.
  void addPointer(const PointerEvent& down);
  bool isPointerAllowed(const PointerEvent& down) const;

 protected:
  virtual void addAllowedPointer(const PointerEvent& down) = 0;
  virtual void handleEvent(const PointerEvent& event) = 0;
  // Every tracked pointer has ended.
  virtual void didStopTrackingLastPointer(int /*pointer*/) {}

  void startTrackingPointer(int pointer);
  void stopTrackingPointer(int pointer);
  void stopTrackingIfPointerNoLongerDown(const PointerEvent& event);
  // Resolves every pointer this recognizer is in the arena for.
  void resolve(GestureDisposition disposition);
  void resolvePointer(int pointer, GestureDisposition disposition);
  const std::set<int>& trackedPointers() const { return tracked_; }
  bool isTracking(int pointer) const { return tracked_.count(pointer) > 0; }

 private:
  std::set<int> tracked_;
  std::set<int> entries_;  // pointers whose arenas it joined and not yet resolved
};

// A recognizer that follows one primary pointer and gives up when it strays.
class PrimaryPointerGestureRecognizer : public GestureRecognizer {
 public:
  enum class State { Ready, Possible, Defunct };

  // Distance the pointer may move before (after) the gesture is accepted; none is unbounded.
  std::optional<double> preAcceptSlop = gesture_settings::kTouchSlop;
  std::optional<double> postAcceptSlop = gesture_settings::kTouchSlop;

  void acceptGesture(int pointer) override;
  void rejectGesture(int pointer) override;

 protected:
  explicit PrimaryPointerGestureRecognizer(std::optional<qint64> deadlineMs) : deadlineMs_(deadlineMs) {}
  void addAllowedPointer(const PointerEvent& down) override;
  void handleEvent(const PointerEvent& event) override;
  void didStopTrackingLastPointer(int pointer) override;

  virtual void handlePrimaryPointer(const PointerEvent& event) = 0;
  virtual void didExceedDeadline() {}
  // The pointer moved past the slop; the gesture is given up.
  virtual void didStray() {}
  void setDeadlineMs(std::optional<qint64> ms) { deadlineMs_ = ms; }

  State state() const { return state_; }
  int primaryPointer() const { return primaryPointer_; }
  QPointF initialPosition() const { return initialPosition_; }
  bool accepted() const { return accepted_; }

 private:
  void stopTimer();
  std::optional<qint64> deadlineMs_;
  State state_ = State::Ready;
  int primaryPointer_ = 0;
  QPointF initialPosition_;
  bool accepted_ = false;
  std::unique_ptr<Timer> timer_;
};

}  // namespace ui
