/*
 * Turns touches and pen strokes on a text field into scroll callbacks or into left-button mouse
 * events sent to its viewport. An event filter feeds each press, move and release to a small state
 * machine. A press stays pending until travel past the slop, the hold timer or the release decides
 * what it is, and from then on its moves either scroll or are passed on. The mouse events sent run
 * through the same filter, which lets them go on to the field.
 */
#include "editor/finger_press.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QLineF>
#include <QMouseEvent>
#include <QTabletEvent>
#include <QTextEdit>
#include <QTouchEvent>
#include <algorithm>
#include <cmath>

#include "kit/scroll_behavior.h"
#include "ui/pointer_event.h"

FingerPress::FingerPress(QTextEdit* field, Scroll scroll, std::function<bool()> active)
    : QObject(field), field_(field), scroll_(std::move(scroll)), active_(std::move(active)) {
  hold_.setCallback([this] { holdLongEnough(); });
  field_->setAttribute(Qt::WA_AcceptTouchEvents);
  field_->installEventFilter(this);
  field_->viewport()->installEventFilter(this);
}

bool FingerPress::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    // Presses made by send() are not spontaneous, so they skip this; the code that sends them
    // takes the focus first.
    case QEvent::MouseButtonPress:
      // Qt gives the focus to a widget that takes clicks as soon as a finger touches it, so the field
      // takes no clicks and the mouse's press focuses it here.
      if (watched == field_->viewport() && event->spontaneous() && active_()) takeFocus();
      return false;
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel: {
      if (!active_()) return false;
      auto* touch = static_cast<QTouchEvent*>(event);
      // Without an accepted TouchBegin Qt would deliver no updates or end for this touch.
      event->accept();
      // A second finger is no press of the text.
      if (event->type() == QEvent::TouchCancel || touch->points().size() != 1) {
        // The state is idle from here on, so the moves and release of a finger still down do
        // nothing until a new TouchBegin.
        cancel();
        return true;
      }
      const QEventPoint& point = touch->points().first();
      // Mapped from global coordinates because the filter watches both the field and its viewport.
      const QPointF at = field_->viewport()->mapFromGlobal(point.globalPosition());
      if (event->type() == QEvent::TouchBegin)
        onDown(at);
      else if (point.state() == QEventPoint::Released)
        onUp();
      else
        onMove(at);
      return true;
    }
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease: {
      // A hovering pen is left to the mouse Qt makes of it.
      if (!active_() || (event->type() == QEvent::TabletMove && state_ == State::idle)) return false;
      const QPointF at =
          field_->viewport()->mapFromGlobal(static_cast<QTabletEvent*>(event)->globalPosition());
      event->accept();
      if (event->type() == QEvent::TabletPress)
        onDown(at);
      else if (event->type() == QEvent::TabletRelease)
        onUp();
      else
        onMove(at);
      return true;
    }
    default:
      return false;
  }
}

// lastTap_ is left as it is: onUp() needs it to tell a second tap.
void FingerPress::onDown(QPointF at) {
  scroll_.drag(0);
  state_ = State::pending;
  downAt_ = lastAt_ = at;
  velocity_ = {};
  velocity_.addPosition(Clock::monotonicMs(), at);
  hold_.start(ui::gesture_settings::kLongPressTimeoutMs);
}

void FingerPress::onMove(QPointF at) {
  const double dy = at.y() - lastAt_.y();
  lastAt_ = at;
  velocity_.addPosition(Clock::monotonicMs(), at);
  switch (state_) {
    case State::pending:
      // The move that crosses the slop only sets the state when it decides on scrolling; the
      // content starts to move with the next one, by that move's own dy.
      if (QLineF(downAt_, at).length() >= ui::gesture_settings::kTouchSlop) decide(at);
      break;
    case State::scrolling:
      // lastAt_ moves on even while the body is held, so the content does not jump when scrolling
      // resumes.
      if (!scroll_.held || !scroll_.held()) scroll_.drag(dy);
      break;
    case State::passing:
    case State::holding:
      send(QEvent::MouseMove, at, true);
      break;
    case State::idle:
      break;
  }
}

// Past the slop, a drag at least as upright as it is sideways scrolls; a sideways one selects, as a mouse
// drag does.
void FingerPress::decide(QPointF at) {
  hold_.stop();
  lastTap_.reset();
  const QPointF travel = at - downAt_;
  // A tie scrolls: a travel of (12, -12) does, one of (12, 5) selects.
  if (std::abs(travel.y()) >= std::abs(travel.x())) {
    state_ = State::scrolling;
    return;
  }
  state_ = State::passing;
  takeFocus();
  // The press goes where the finger first came down, so the selection starts there and not a
  // slop's length further on.
  send(QEvent::MouseButtonPress, downAt_, true);
  send(QEvent::MouseMove, at, true);
}

// A held press selects the word under it, and moves after it extend the selection by words: what a
// double click does.
void FingerPress::holdLongEnough() {
  if (state_ != State::pending) return;
  state_ = State::holding;
  lastTap_.reset();
  takeFocus();
  send(QEvent::MouseButtonPress, downAt_, true);
  send(QEvent::MouseButtonDblClick, downAt_, true);
}

void FingerPress::onUp() {
  hold_.stop();
  // Idle is set before anything is sent, so code run by those events no longer finds a press in
  // progress.
  const State was = std::exchange(state_, State::idle);
  if (was == State::pending) {
    takeFocus();
    send(QEvent::MouseButtonPress, downAt_, true);
    if (secondTap(downAt_)) {
      send(QEvent::MouseButtonDblClick, downAt_, true);
      // Forgetting the tap makes a third quick one a plain click again, not another double click.
      lastTap_.reset();
    } else {
      lastTap_ = Tap{downAt_, Clock::monotonicMs()};
    }
    send(QEvent::MouseButtonRelease, downAt_, false);
  } else if (was == State::passing) {
    send(QEvent::MouseButtonRelease, lastAt_, false);
  } else if (was == State::holding) {
    send(QEvent::MouseButtonRelease, lastAt_, false);
    openMenu(lastAt_);
  } else if (was == State::scrolling) {
    const double v = velocity_.velocity(Clock::monotonicMs()).y();
    // A slower release flings nothing; a faster one is limited to the same top speed in both
    // directions.
    if (std::abs(v) >= ui::gesture_settings::kMinFlingVelocity)
      scroll_.fling(
          std::clamp(v, -AppScrollBehavior::kFastFlingVelocity, AppScrollBehavior::kFastFlingVelocity));
  }
}

void FingerPress::cancel() {
  hold_.stop();
  const State was = std::exchange(state_, State::idle);
  // Only these two states have sent a press, and its release must follow or the field would go on
  // selecting. No menu opens and nothing is flung.
  if (was == State::passing || was == State::holding) send(QEvent::MouseButtonRelease, lastAt_, false);
}

bool FingerPress::secondTap(QPointF at) const {
  return lastTap_ && Clock::monotonicMs() - lastTap_->ms <= ui::gesture_settings::kDoubleTapTimeoutMs &&
         QLineF(lastTap_->at, at).length() <= ui::gesture_settings::kDoubleTapSlop;
}

void FingerPress::takeFocus() {
  if (field_->focusPolicy() != Qt::NoFocus) field_->setFocus(Qt::MouseFocusReason);
}

void FingerPress::send(int type, QPointF at, bool pressed) {
  QWidget* viewport = field_->viewport();
  // A move names no button as its cause but still reports the left one as held, which is how Qt
  // tells a drag from hovering. A release is the reverse: it names the left button and holds none.
  const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent mouse(QEvent::Type(type), at, viewport->mapTo(viewport->window(), at),
                    viewport->mapToGlobal(at), button, pressed ? Qt::LeftButton : Qt::NoButton,
                    Qt::NoModifier);
  QCoreApplication::sendEvent(viewport, &mouse);
}

void FingerPress::openMenu(QPointF at) {
  QWidget* viewport = field_->viewport();
  QContextMenuEvent menu(QContextMenuEvent::Mouse, at.toPoint(), viewport->mapToGlobal(at.toPoint()));
  QCoreApplication::sendEvent(viewport, &menu);
}
