#pragma once
// Clears the deck screen's active card 3 s after the last interaction,
// unless the card is being edited or recorded, a press or a held operation
// is under way, or the screen is busy (a dialog above it, the keyboard up);
// while busy the fade is retried every 3 s.
#include <QtCore/QString>
#include <functional>
#include <optional>

#include "base/clock.h"

class SelectionFade {
 public:
  static constexpr qint64 kDelayMs = 3000;

  std::function<std::optional<QString>()> selected;
  std::function<bool(const QString&)> heldFor;
  std::function<bool()> busy;
  std::function<void()> onFade;

  SelectionFade();
  void restart();
  void pointerDown();
  void pointerUp();
  void editing(const QString& cardId, bool editing);
  void editEnded();
  void _cancel() { timer_.stop(); }
  bool armed() const { return timer_.isActive(); }
  int holds() const { return holds_; }

 private:
  void _fire();

  Timer timer_;
  std::optional<QString> editingKey_;
  int holds_ = 0;
};
