/*
 * Builds the list of cards a review run walks through, as pointers into the caller's deck. Cards
 * are filtered by due time or taken whole, then shuffled or rotated to a start card. Rotation has
 * to come before the repeats are appended, because it relies on the queue being in deck order. A
 * repeated card is the same pointer again, so a change made through one entry shows in the others.
 */
#include "screens/cards/play_queue.h"

#include <QtCore/QHash>
#include <QtCore/QRandomGenerator>
#include <algorithm>
#include <cmath>
#include <random>

namespace play_screen {

void shuffleQueue(QList<CardData*>& queue) {
  std::mt19937 rng(QRandomGenerator::global()->generate());
  std::shuffle(queue.begin(), queue.end(), rng);
}

QList<CardData*> rotateToCard(const QList<CardData*>& queue, const QList<CardData>& cards,
                              const std::optional<QString>& cardId) {
  if (!cardId) return queue;
  int p = -1;
  for (int i = 0; i < cards.size(); ++i)
    if (cards[i].id == *cardId) p = i;
  if (p <= 0) return queue;
  QHash<QString, int> at;
  for (int i = 0; i < cards.size(); ++i) at.insert(cards[i].id, i);
  int k = -1;
  // The start card itself may not be due, so the first queued card at or after it leads: with deck
  // A B C D and A C D queued, starting at B gives C D A.
  for (int i = 0; i < queue.size(); ++i)
    if (at.value(queue[i]->id, -1) >= p) {
      k = i;
      break;
    }
  if (k <= 0) return queue;
  return queue.mid(k) + queue.mid(0, k);
}

QList<CardData*> buildSessionQueue(QList<CardData>& cards, const DeckSettings& settings, bool shuffle,
                                   const std::optional<QString>& startCardId, double nowMs) {
  QList<CardData*> due;
  for (CardData& card : cards) {
    const Difficulty* level = card.level.isEmpty() ? nullptr : settings.level(card.level);
    if (std::isnan(card.dueMs)) continue;
    if (level && level->days != 0 && card.dueMs > nowMs) continue;
    due.append(&card);
  }
  if (!shuffle && startCardId) due = rotateToCard(due, cards, startCardId);
  QList<CardData*> queue, repeats;
  for (CardData* card : due) {
    queue.append(card);
    const Difficulty* level = settings.level(card->level);
    // A 0-day level with seen 3 gives three entries: one in the first pass, two among the repeats.
    const int count = !level ? 1 : level->days == 0 ? std::max(1, level->seen) : 1;
    for (int i = 1; i < count; ++i) repeats.append(card);
  }
  queue += repeats;
  if (shuffle) shuffleQueue(queue);
  return queue;
}

QList<CardData*> practiceQueue(QList<CardData>& cards, bool shuffle,
                               const std::optional<QString>& startCardId) {
  QList<CardData*> queue;
  for (CardData& card : cards) queue.append(&card);
  if (shuffle)
    shuffleQueue(queue);
  else if (startCardId)
    queue = rotateToCard(queue, cards, startCardId);
  return queue;
}

}  // namespace play_screen
