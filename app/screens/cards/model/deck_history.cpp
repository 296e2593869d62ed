/*
 * Two stacks of edits, with a count of moves and a notification after each change. The entries are
 * only handed out here; running their undo or redo is up to the caller.
 */
#include "screens/cards/model/deck_history.h"

#include <utility>

void DeckHistory::record(CardEdit edit) {
  undo_.append(std::move(edit));
  // One entry is added per call, so removing one is enough to keep the limit.
  if (undo_.size() > kMaxUndo) undo_.removeFirst();
  redo_.clear();
  // Counted before the notification, so listeners already see the new number.
  ++moves_;
  changed_.notify();
}

std::optional<CardEdit> DeckHistory::takeUndo() {
  if (undo_.isEmpty()) return std::nullopt;
  CardEdit edit = undo_.takeLast();
  redo_.append(edit);
  ++moves_;
  changed_.notify();
  return edit;
}

std::optional<CardEdit> DeckHistory::takeRedo() {
  if (redo_.isEmpty()) return std::nullopt;
  CardEdit edit = redo_.takeLast();
  undo_.append(edit);
  ++moves_;
  changed_.notify();
  return edit;
}

// Leaves the redo stack as it is, unlike record.
void DeckHistory::dropNewest() {
  if (undo_.isEmpty()) return;
  undo_.removeLast();
  ++moves_;
  changed_.notify();
}
