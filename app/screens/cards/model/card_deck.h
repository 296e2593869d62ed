#pragma once
// The deck's cards in deck order as last loaded, found by id. The new card
// the composer is filling is held aside: it is found by id but is not among
// the cards until it is placed.
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <optional>

#include "screens/cards/model/card_data.h"

// A card's texts and stored media text as they were at one moment.
struct CardSnapshot {
  QString back, front, id, media;

  static CardSnapshot of(const CardData& card);
  // The same texts and media (the id aside).
  bool sameContent(const CardSnapshot& other) const;
};

// What changed in a deck since a set of snapshots was taken: the cards edited (as they were and as they
// are) and the cards added, with the deck's order now. Cards gone since are not part of it.
struct DeckChange {
  QList<CardSnapshot> was, now, added;
  QStringList order;

  bool isEmpty() const { return was.isEmpty() && added.isEmpty(); }
  QStringList addedIds() const;
};

class CardDeck {
 public:
  // Takes the cards as loaded, in deck order; the held card is taken out of them.
  void reset(QList<CardData> cards);
  const QList<CardData>& cards() const { return cards_; }
  qsizetype size() const { return cards_.size(); }
  bool isEmpty() const { return cards_.isEmpty(); }
  QStringList ids() const;
  // The card's place in the deck; -1 for none (also for the held card).
  int indexOf(const QString& id) const;
  // The card with the id among the cards or held aside; null for none. Its id is not to change.
  const CardData* find(const QString& id) const;
  CardData* find(const QString& id);
  // Moves the card at `from` to `to` (clamped); false when the order stays as it was.
  bool move(int from, int to);
  // The cards with the ids, in deck order.
  QList<CardData> among(const QStringList& ids) const;
  int dueCount(const DeckSettings& settings, double nowMs) const;

  // The card with the id is held aside from the next reset on, until it is let go.
  void holdAside(const QString& id) { heldId_ = id; }
  // The next reset lists the card again; until then it is still found by its id.
  void letGo() { heldId_.reset(); }
  std::optional<QString> heldId() const { return heldId_; }
  // The card held aside at the last reset; null when that reset found none.
  const CardData* held() const { return held_ ? &*held_ : nullptr; }

  QHash<QString, CardSnapshot> snapshots() const;
  DeckChange changesSince(const QHash<QString, CardSnapshot>& before) const;

 private:
  void reindex();

  QList<CardData> cards_;
  QHash<QString, int> index_;
  std::optional<QString> heldId_;
  std::optional<CardData> held_;
};
