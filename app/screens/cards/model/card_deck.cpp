/*
 * Keeps the loaded cards in deck order with a hash from id to position, and compares the deck with
 * earlier snapshots of itself. Loading and moving both end in a rebuild of the hash, on which the
 * lookups rely. The held card lives outside the list, so counts, orders and snapshots leave it out
 * while lookup by id still reaches it. For a comparison, snapshots are taken first and handed back
 * after the edits.
 */
#include "screens/cards/model/card_deck.h"

#include <QtCore/QSet>
#include <algorithm>
#include <utility>

CardSnapshot CardSnapshot::of(const CardData& card) {
  // The values follow the order of the fields (back, front, id, media). All four are strings, so a
  // mix-up would compile.
  return {card.back, card.front, card.id, card.extras.encode()};
}

bool CardSnapshot::sameContent(const CardSnapshot& other) const {
  return front == other.front && back == other.back && media == other.media;
}

QStringList DeckChange::addedIds() const {
  QStringList ids;
  for (const CardSnapshot& s : added) ids.append(s.id);
  return ids;
}

void CardDeck::reset(QList<CardData> cards) {
  // Cleared first, so that a held card missing from the new cards does not linger from the load
  // before.
  held_.reset();
  if (heldId_) {
    const auto it =
        std::find_if(cards.begin(), cards.end(), [&](const CardData& c) { return c.id == *heldId_; });
    if (it != cards.end()) {
      // Moved out before the erase, which ends the life of the element `it` points to.
      held_ = std::move(*it);
      cards.erase(it);
    }
  }
  cards_ = std::move(cards);
  reindex();
}

void CardDeck::reindex() {
  index_.clear();
  index_.reserve(cards_.size());
  // If two cards shared an id, the later position would replace the earlier one.
  for (int i = 0; i < cards_.size(); ++i) index_.insert(cards_[i].id, i);
}

QStringList CardDeck::ids() const {
  QStringList ids;
  ids.reserve(cards_.size());
  for (const CardData& card : cards_) ids.append(card.id);
  return ids;
}

int CardDeck::indexOf(const QString& id) const { return index_.value(id, -1); }

const CardData* CardDeck::find(const QString& id) const {
  const int at = indexOf(id);
  if (at >= 0) return &cards_[at];
  if (held_ && held_->id == id) return &*held_;
  return nullptr;
}

// as_const picks the const overload; without it this method would call itself without end.
CardData* CardDeck::find(const QString& id) { return const_cast<CardData*>(std::as_const(*this).find(id)); }

bool CardDeck::move(int from, int to) {
  // Also turns away an empty deck, for which the upper bound of the clamp below would be -1.
  if (from < 0 || from >= cards_.size()) return false;
  // `to` is the place the card ends up at. With 5 cards, move(1, 9) puts the second card at index
  // 4.
  const int at = std::clamp(to, 0, int(cards_.size()) - 1);
  if (at == from) return false;
  cards_.move(from, at);
  // Every card between the two places shifts by one, so the stored positions are made anew.
  reindex();
  return true;
}

QList<CardData> CardDeck::among(const QStringList& ids) const {
  const QSet<QString> wanted(ids.cbegin(), ids.cend());
  QList<CardData> picked;
  for (const CardData& card : cards_)
    if (wanted.contains(card.id)) picked.append(card);
  return picked;
}

int CardDeck::dueCount(const DeckSettings& settings, double nowMs) const {
  return int(std::count_if(cards_.cbegin(), cards_.cend(), [&](const CardData& card) {
    return settings.isDue(card.level, card.dueMs, nowMs);
  }));
}

QHash<QString, CardSnapshot> CardDeck::snapshots() const {
  QHash<QString, CardSnapshot> all;
  all.reserve(cards_.size());
  for (const CardData& card : cards_) all.insert(card.id, CardSnapshot::of(card));
  return all;
}

DeckChange CardDeck::changesSince(const QHash<QString, CardSnapshot>& before) const {
  DeckChange change;
  change.order = ids();
  for (const CardData& card : cards_) {
    const CardSnapshot snap = CardSnapshot::of(card);
    const auto old = before.constFind(card.id);
    if (old == before.cend()) {
      change.added.append(snap);
    } else if (!old->sameContent(snap)) {
      // `was` and `now` grow together, so the same index in both means the same card. A mere
      // change of order adds to neither, and isEmpty() does not look at `order`.
      change.was.append(*old);
      change.now.append(snap);
    }
  }
  return change;
}
