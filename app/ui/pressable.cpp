/*
 * Turns taps and key presses into activate(), and tracks press and hover in two animations that
 * meet in stateLayer(). Taps arrive through a gesture recognizer, keys through keyPressEvent(),
 * which leaves the press animation alone. The base activate() runs onPressed; an override replaces
 * that.
 */
#include "ui/pressable.h"

#include <QKeyEvent>
#include <QPointer>

#include "ui/pointer_router.h"
#include "ui/tap_gestures.h"

namespace ui {

Pressable::Pressable(QWidget* parent) : View(parent) {
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_Hover);
  watch(press_);
  watch(hover_);
  auto* tap = (new GestureDetector(this))->add(std::make_unique<TapGestureRecognizer>());
  tap->onTapDown = [this](const PointerEvent&) { press_.forward(); };
  tap->onTapCancel = [this] { press_.reverse(); };
  tap->onTap = [this] {
    // Comes before activate(), whose callback may delete this control and press_ with it.
    press_.reverse();
    if (isEnabled()) activate();
  };
}

void Pressable::setEnabled(bool enabled) {
  QWidget::setEnabled(enabled);
  update();
}

double Pressable::stateLayer() const {
  // Hover shows 8 %, a press 12 %, as state layers commonly do.
  return std::max(0.08 * hover_.value(), 0.12 * press_.value()) / 0.12;
}

void Pressable::activate() {
  QPointer<Pressable> guard(this);
  if (onPressed) onPressed();
  if (guard) update();
}

void Pressable::enterEvent(QEnterEvent* event) {
  hovered_ = true;
  hover_.forward();
  View::enterEvent(event);
}

void Pressable::leaveEvent(QEvent* event) {
  hovered_ = false;
  hover_.reverse();
  View::leaveEvent(event);
}

void Pressable::keyPressEvent(QKeyEvent* event) {
  if (isEnabled() &&
      (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
    activate();
    return event->accept();
  }
  View::keyPressEvent(event);
}

}  // namespace ui
