#pragma once
// Find in the deck screen: the query of the header's find field shows only
// the cards that hold it and marks it in their fields; each step through the
// matches scrolls the list to the next one and points it out for a moment,
// as a card revealed from elsewhere is.
#include <QtCore/QList>
#include <QtCore/QString>
#include <functional>
#include <optional>

#include "base/clock.h"
#include "screens/cards/model/card_deck.h"
#include "screens/cards/model/card_find.h"

class CardList;
class CardTextControllers;

class DeckFind {
 public:
  // `changed` hears that the shown cards or the card pointed out changed; `say` shows a short message.
  DeckFind(const CardDeck& deck, CardTextControllers& controllers, CardList& list,
           std::function<void()> changed, std::function<void(const QString&)> say);

  const QString& query() const { return find_.query(); }
  // The deck's cards that match the query, in deck order.
  QList<CardData> shown() const;
  // The card pointed out; none once its moment is over.
  std::optional<QString> locatedId() const { return located_; }

  void setQuery(const QString& text);
  void next(const QString& text) { step(text, +1); }
  void prev(const QString& text) { step(text, -1); }
  // Scrolls to the card when it is shown, and points it out; nothing for a card not in the deck.
  void reveal(const QString& cardId);

 private:
  void step(const QString& text, int direction);
  void point(const QString& cardId, int shownIndex);

  const CardDeck& deck_;
  CardTextControllers& controllers_;
  CardList& list_;
  std::function<void()> changed_;
  std::function<void(const QString&)> say_;
  CardFind find_;
  std::optional<QString> located_;
  Timer locateTimer_;
};
