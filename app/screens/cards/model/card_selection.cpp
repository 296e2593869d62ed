/*
 * Keeps the set of folded cards, changed one at a time or all together.
 */
#include "screens/cards/model/card_selection.h"

void CardFolds::toggle(const QString& id) {
  if (!folded_.remove(id)) folded_.insert(id);
}

void CardFolds::toggleAll(const QStringList& ids) {
  // Goes by the last fold of the whole deck, not by the set: after folding all and opening one
  // card, the next call unfolds the rest.
  all_ = !all_;
  folded_.clear();
  if (all_) folded_ = QSet<QString>(ids.cbegin(), ids.cend());
}
