/*
 * Filters the deck's cards by a query and marks one card as located for a limited time. A step
 * sets the query first and then picks a match, so the index that reaches point counts within the
 * filtered list, not within the deck. The timer later clears the mark and tells the rows.
 */
#include "screens/cards/deck_find.h"

#include <utility>

#include "screens/cards/card_list.h"
#include "screens/cards/card_text_controllers.h"
#include "screens/panes/attachments/attachment_entries.h"

DeckFind::DeckFind(const CardDeck& deck, CardTextControllers& controllers, CardList& list,
                   std::function<void()> changed, std::function<void(const QString&)> say)
    : deck_(deck),
      controllers_(controllers),
      list_(list),
      changed_(std::move(changed)),
      say_(std::move(say)) {
  locateTimer_.setCallback([this] {
    located_.reset();
    changed_();
  });
}

QList<CardData> DeckFind::shown() const { return find_.shown(deck_.cards()); }

void DeckFind::setQuery(const QString& text) {
  if (!find_.setQuery(text)) return;
  controllers_.setQuery(text);
  changed_();
}

void DeckFind::step(const QString& text, int direction) {
  const QString q = text.trimmed();
  if (q.isEmpty()) return;
  setQuery(q);
  const QList<CardData> matches = shown();
  const int at = find_.step(q, int(matches.size()), direction);
  if (at < 0) {
    say_(QStringLiteral("No matching cards."));
    return;
  }
  point(matches[at].id, at);
}

void DeckFind::reveal(const QString& cardId) {
  if (deck_.indexOf(cardId) < 0) return;
  const QList<CardData> cards = shown();
  // Stays -1 when the query hides the card; the card is still marked as located then, and the list
  // is handed -1.
  int at = -1;
  for (int i = 0; i < cards.size() && at < 0; ++i)
    if (cards[i].id == cardId) at = i;
  point(cardId, at);
}

void DeckFind::point(const QString& cardId, int shownIndex) {
  located_ = cardId;
  locateTimer_.start(locate_pulse::kDurationMs);
  list_.reveal(shownIndex, true);
  changed_();
}
