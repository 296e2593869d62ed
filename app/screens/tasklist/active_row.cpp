// The highlighted row, its fade and the editing lock.
#include "screens/tasklist/active_row.h"

#include <algorithm>

ActiveRow::ActiveRow(Steps steps) : steps_(std::move(steps)) {}

void ActiveRow::set(const std::optional<QString>& id) {
  // Only a different row is refused; clearing the highlight passes even under the lock.
  if (id && lock_ && editingRow_ && *id != *editingRow_) return;
  row_.set(id);
  restartFade();
}

void ActiveRow::typedIn(const QString& id) {
  if (row_.value() == id) restartFade();
}

void ActiveRow::restartFade() {
  fade_.stop();
  // Callers need not check what else keeps the row lit: while a pointer, a hold or the lock
  // remains this only stops the timer, and the last one to end starts it.
  if (stopped_ || !row_.value() || pointers_ > 0 || holds_ > 0 || lock_) return;
  fade_.setCallback([this] { row_.set(std::nullopt); });
  fade_.start(kFadeMs);
}

void ActiveRow::restartGrace() {
  grace_.stop();
  if (stopped_ || !editingRow_ || lock_ || holds_ > 0 || pointers_ > 0) return;
  grace_.setCallback([this] { editingRow_.reset(); });
  grace_.start(kEditGraceMs);
}

void ActiveRow::lock(bool on) {
  lock_ = on;
  if (steps_.lockChanged) steps_.lockChanged();
}

void ActiveRow::hold(bool on) {
  holds_ = std::max(0, holds_ + (on ? 1 : -1));
  if (on) {
    fade_.stop();
    grace_.stop();
  } else if (holds_ == 0) {
    restartFade();
    restartGrace();
    if (steps_.settle) steps_.settle();
  }
}

void ActiveRow::pointerDown() {
  ++pointers_;
  fade_.stop();
  grace_.stop();
}

void ActiveRow::pointerUp() {
  pointers_ = std::max(0, pointers_ - 1);
  restartFade();
  restartGrace();
}

void ActiveRow::release(const QString& id) {
  if (pressed_ == id) pressed_.reset();
}

void ActiveRow::clearEditing() {
  grace_.stop();
  editingRow_.reset();
  if (lock_) lock(false);
}

void ActiveRow::cellEditing(const QString& rowId, bool editing) {
  if (stopped_) return;
  if (editing) {
    ++editingCells_;
    grace_.stop();
    // Set before set(rowId), which under the lock would otherwise refuse the move to a new row.
    editingRow_ = rowId;
    lock(true);
    set(rowId);
    if (steps_.frozen) steps_.frozen(rowId);
    return;
  }
  editingCells_ = std::max(0, editingCells_ - 1);
  if (steps_.settle) steps_.settle();
  // When editing moves from A to B and B starts first, the count goes 1, 2, 1 and A's end finds B
  // as the edited row, so the lock stays.
  if (editingRow_ == rowId && editingCells_ == 0) {
    // Unlocking comes first because both restarts return early under the lock.
    lock(false);
    restartGrace();
    restartFade();
  }
}

void ActiveRow::stop() {
  stopped_ = true;
  fade_.stop();
  grace_.stop();
}
