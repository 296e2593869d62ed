/*
 * Turns a deck's repository records into CardData, in the order received, and writes a card's
 * media back as text.
 */
#include "screens/cards/card_data.h"

#include "repo/deck_cards.h"
#include "repo/repo_cards.h"
#include "repo/repo_docs.h"

namespace card_data {

QCoro::Task<QList<CardData>> loadDeckCards(QString deckId) {
  const QList<CardRecord> records = co_await Repo::deckCards(deckId);
  QList<CardData> cards;
  cards.reserve(records.size());
  for (const CardRecord& record : records)
    cards.append(CardData{record.id, record.front, record.back, record.level, record.dueMs,
                          CardExtras::parse(record.media)});
  co_return cards;
}

// Only the id and the media of the card are used; changed text or levels aren't saved here.
QCoro::Task<> saveCardExtras(QString deckId, CardData card) {
  co_await Repo::cardSetMedia(deckId, card.id, card.extras.encode());
}

}  // namespace card_data
