#pragma once
// The queue of a review run: the due cards in play order with the repeats of
// cards rated with a 0-day level, shuffled or rotated to start at a card.
#include <QtCore/QList>
#include <optional>

#include "screens/cards/card_data.h"

namespace play_screen {

// Pointers into `cards`, which must outlive the queue.
QList<CardData*> buildSessionQueue(QList<CardData>& cards, const DeckSettings& settings, bool shuffle,
                                   const std::optional<QString>& startCardId, double nowMs);
QList<CardData*> rotateToCard(const QList<CardData*>& queue, const QList<CardData>& cards,
                              const std::optional<QString>& cardId);
// Every card once, shuffled or rotated, for practising the whole deck.
QList<CardData*> practiceQueue(QList<CardData>& cards, bool shuffle,
                               const std::optional<QString>& startCardId);
void shuffleQueue(QList<CardData*>& queue);

}  // namespace play_screen
