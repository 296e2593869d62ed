/*
 * Filters cards by a text query and steps round the matches. The filter's query and the stepper's
 * are stored apart, so setting one does not restart the other.
 */
#include "screens/cards/model/card_find.h"

bool CardFind::setQuery(const QString& text) {
  if (text == query_) return false;
  query_ = text;
  return true;
}

bool CardFind::matches(const CardData& card) const {
  return card.front.contains(query_, Qt::CaseInsensitive) || card.back.contains(query_, Qt::CaseInsensitive);
}

QList<CardData> CardFind::shown(const QList<CardData>& cards) const {
  if (query_.isEmpty()) return cards;
  QList<CardData> shown;
  for (const CardData& card : cards)
    if (matches(card)) shown.append(card);
  return shown;
}

int CardFind::step(const QString& query, int count, int direction) {
  if (count <= 0) return -1;
  // A new query goes back to -1, before the first match: with 3 matches a step forward then gives
  // 0 and a step back gives 2.
  if (query != stepQuery_) {
    stepQuery_ = query;
    stepIndex_ = -1;
  }
  if (direction > 0) {
    // Also brings an old place back in range when the matches became fewer: from 7 with 3 left, 8
    // % 3 gives 2.
    stepIndex_ = (stepIndex_ + 1) % count;
  } else {
    // Past the end too: the matches may have become fewer since the last step.
    if (stepIndex_ <= 0 || stepIndex_ > count) stepIndex_ = count;
    --stepIndex_;
  }
  return stepIndex_;
}
