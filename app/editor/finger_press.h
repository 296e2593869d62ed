#pragma once
// A finger's or pen's press on a scrollable body, held back from the Qt field until it shows what it is.
// Qt would hand it over as a mouse press at once, so that every drag selected text and every touch moved
// the caret and took the focus. Here an upright drag scrolls the body and reaches the field not at all; a
// tap, a double tap, a sideways drag and a long press (a word selection that moves extend by words) reach
// it as the mouse gestures that do the same.
#include <QObject>
#include <QPointF>
#include <functional>
#include <optional>

#include "base/clock.h"
#include "ui/velocity_tracker.h"

class QEvent;
class QTextEdit;

class FingerPress : public QObject {
 public:
  struct Scroll {
    std::function<void(double dy)> drag;         // moves the content with the finger; 0 catches a fling
    std::function<void(double velocity)> fling;  // the finger's vertical speed at its release
    std::function<bool()> held;                  // the body is pulled past an edge: it does not scroll
  };
  // Watches the field; `active` tells whether it takes presses at all. The field is to leave clicks out of
  // its focus policy: the presses that focus it do so here.
  FingerPress(QTextEdit* field, Scroll scroll, std::function<bool()> active);

  // The press running now moves the content.
  bool scrolling() const { return state_ == State::scrolling; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // holding: a held press selected a word; its release opens the field's menu as a right click would.
  enum class State { idle, pending, scrolling, passing, holding };
  void onDown(QPointF at);
  void onMove(QPointF at);
  void onUp();
  void cancel();
  void holdLongEnough();
  void decide(QPointF at);
  void takeFocus();
  void send(int type, QPointF at, bool pressed);
  void openMenu(QPointF at);
  bool secondTap(QPointF at) const;

  QTextEdit* field_;
  Scroll scroll_;
  std::function<bool()> active_;
  State state_ = State::idle;
  QPointF downAt_;
  QPointF lastAt_;
  ui::VelocityTracker velocity_;
  Timer hold_;
  struct Tap {
    QPointF at;
    qint64 ms;
  };
  std::optional<Tap> lastTap_;
};
