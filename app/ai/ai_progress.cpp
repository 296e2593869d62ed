/*
 * Keeps the state of one job and notifies its listeners after update, setNote and the first
 * cancel, until it is disposed.
 */
#include "ai/ai_progress.h"

#include <algorithm>

AiProgress::AiProgress(QString title, QString subtitle)
    : title(std::move(title)), subtitle(std::move(subtitle)) {}

void AiProgress::update(QString newTitle, QString newSubtitle, std::optional<int> newDone,
                        std::optional<int> newTotal) {
  title = std::move(newTitle);
  subtitle = std::move(newSubtitle);
  done = newDone;
  total = newTotal;
  _changed();
}

void AiProgress::setNote(QString text) {
  note = std::move(text);
  _changed();
}

std::optional<double> AiProgress::fraction() const {
  // More done than total is held at the top: 7 of 5 gives 1.0.
  if (!done || !total || *total <= 0) return std::nullopt;
  return std::clamp(double(*done) / double(*total), 0.0, 1.0);
}

void AiProgress::cancel() {
  if (cancelled_) return;
  cancelled_ = true;
  cancelTrigger_.notify();
  _changed();
}

void AiProgress::dispose() {
  disposed_ = true;
  // A new notifier, not a null pointer, because listen still dereferences it afterwards.
  changed_ = std::make_unique<Notifier>();
}

void AiProgress::_changed() {
  if (!disposed_) changed_->notify();
}
