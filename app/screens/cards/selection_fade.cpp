/*
 * Runs the countdown to the fade: restart() cancels the timer and arms it only when a card is
 * selected, no press is held and that card is neither edited nor held; _fire() then reports
 * through onFade.
 */
#include "screens/cards/selection_fade.h"

SelectionFade::SelectionFade() {
  timer_.setCallback([this] { _fire(); });
}

void SelectionFade::restart() {
  _cancel();
  const std::optional<QString> card = selected ? selected() : std::nullopt;
  if (!card || holds_ > 0) return;
  if (editingKey_ == card) return;
  if (heldFor && heldFor(*card)) return;
  timer_.start(kDelayMs);
}

void SelectionFade::_fire() {
  // The selection may have gone during the delay.
  if (!selected || !selected()) return;
  if (busy && busy()) {
    timer_.start(kDelayMs);
    return;
  }
  if (onFade) onFade();
}

void SelectionFade::pointerDown() {
  ++holds_;
  _cancel();
}

void SelectionFade::pointerUp() {
  // An unmatched release must not make the count negative.
  holds_ = std::max(0, holds_ - 1);
  restart();
}

void SelectionFade::editing(const QString& cardId, bool editing) {
  if (editing) {
    editingKey_ = cardId;
    _cancel();
    return;
  }
  if (editingKey_ == cardId) editingKey_.reset();
  restart();
}

void SelectionFade::editEnded() {
  if (!editingKey_) return;
  editingKey_.reset();
  restart();
}
