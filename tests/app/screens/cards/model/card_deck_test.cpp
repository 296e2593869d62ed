// The cards in deck order: the new card held aside, moves, the cards among some ids, the due count, a
// card's level after a rating, and what changed since a set of snapshots.
#include "screens/cards/model/card_deck.h"

#include <gtest/gtest.h>

namespace {

// Checks CardDeck's list, lookups and change report, and the level and due time DeckSettings gives
// after a rating, on small decks built in memory. The helpers make cards whose front equals their
// id, so a test can tell from the front which card a lookup returned. Each deck test fills a
// CardDeck through reset and then reads it by id, by index or as a list; a second reset plays the
// part of a later load. The order of holdAside, letGo and reset matters, since a load is what puts
// a card in or out of the list.
CardData card(const QString& id, const QString& front = {}, const QString& level = {}, double dueMs = 0) {
  CardData c;
  c.id = id;
  c.front = front;
  c.back = front + QStringLiteral(" back");
  c.level = level;
  c.dueMs = dueMs;
  return c;
}

QList<CardData> cards(const QStringList& ids) {
  QList<CardData> all;
  for (const QString& id : ids) all.append(card(id, id));
  return all;
}

TEST(CardDeck, TheHeldCardIsFoundButNotListedUntilItIsLetGoAndLoadedAgain) {
  CardDeck deck;
  // The hold is set before the load, so reset meets the held card in the middle of the list.
  // Leaving it out puts b at index 1 instead of 2.
  deck.holdAside(QStringLiteral("new"));
  deck.reset(cards({"a", "new", "b"}));
  EXPECT_EQ(deck.ids(), QStringList({"a", "b"}));
  EXPECT_EQ(deck.indexOf(QStringLiteral("new")), -1);
  ASSERT_NE(deck.held(), nullptr);
  EXPECT_EQ(deck.find(QStringLiteral("new")), deck.held());
  EXPECT_EQ(deck.indexOf(QStringLiteral("b")), 1) << "the index skips the held card";

  // Letting go clears the held id at once, but the card takes its place in the list, here index 2,
  // only with the next reset. Until then it must stay reachable by id.
  deck.letGo();
  EXPECT_FALSE(deck.heldId());
  EXPECT_NE(deck.find(QStringLiteral("new")), nullptr) << "still found until the next load";
  deck.reset(cards({"a", "b", "new"}));
  EXPECT_EQ(deck.held(), nullptr);
  EXPECT_EQ(deck.indexOf(QStringLiteral("new")), 2);
  EXPECT_EQ(deck.find(QStringLiteral("gone")), nullptr);
}

TEST(CardDeck, AHeldCardTheLoadDoesNotHoldIsNotFound) {
  CardDeck deck;
  deck.holdAside(QStringLiteral("new"));
  deck.reset(cards({"a", "new"}));
  // The id is still held during this second load, which has no such card. A copy kept from the
  // first load would make held and find return a card that is gone.
  deck.reset(cards({"a"}));
  EXPECT_EQ(deck.held(), nullptr) << "the card was removed meanwhile";
  EXPECT_EQ(deck.find(QStringLiteral("new")), nullptr);
}

TEST(CardDeck, AMovePutsTheCardAtItsNewPlaceAndFindsEveryCardThere) {
  struct Case {
    const char* why;
    int from, to;
    QStringList order;
    bool moved;
  };
  // The target index counts in the finished order: a moved from 0 to 2 in a b c d gives b c a d. A
  // target outside the deck is clamped, so 3 to 4 becomes 3 to 3 and reports no move, while a
  // source outside the deck is refused.
  const Case cases[] = {
      {"down", 0, 2, {"b", "c", "a", "d"}, true},
      {"up", 3, 1, {"a", "d", "b", "c"}, true},
      {"past the end is the end", 1, 9, {"a", "c", "d", "b"}, true},
      {"before the start is the start", 2, -3, {"c", "a", "b", "d"}, true},
      {"to its own place", 2, 2, {"a", "b", "c", "d"}, false},
      {"the last card past the end", 3, 4, {"a", "b", "c", "d"}, false},
      {"from outside the deck", 4, 0, {"a", "b", "c", "d"}, false},
      {"from before the deck", -1, 0, {"a", "b", "c", "d"}, false},
  };
  for (const Case& c : cases) {
    CardDeck deck;
    deck.reset(cards({"a", "b", "c", "d"}));
    EXPECT_EQ(deck.move(c.from, c.to), c.moved) << c.why;
    EXPECT_EQ(deck.ids(), c.order) << c.why;
    // Lookups by id must follow the new order for the cards that shifted too, not just for the
    // moved one. The front shows that find returned the right card and not its neighbour.
    for (int i = 0; i < c.order.size(); ++i) {
      EXPECT_EQ(deck.indexOf(c.order[i]), i) << c.why;
      ASSERT_NE(deck.find(c.order[i]), nullptr) << c.why;
      EXPECT_EQ(deck.find(c.order[i])->front, c.order[i]) << c.why;
    }
  }
}

TEST(CardDeck, CardsAmongIdsComeInDeckOrderAndUnknownIdsAreLeftOut) {
  CardDeck deck;
  deck.reset(cards({"a", "b", "c", "d"}));
  QStringList ids;
  // The ids are given as d, x, a, c, so a result in the order of the request would fail here.
  for (const CardData& c : deck.among({"d", "x", "a", "c"})) ids.append(c.id);
  EXPECT_EQ(ids, QStringList({"a", "c", "d"}));
}

TEST(CardDeck, DueCardsAreTheNeverRatedTheZeroDayAndThePastDue) {
  const DeckSettings settings;
  const double now = 1.8e12;
  CardDeck deck;
  // Level and time are set against each other: zero lies 1e9 ms ahead and still counts because its
  // level has 0 days, while later is 1 ms ahead and waits.
  deck.reset({card("never"), card("zero", {}, "hard", now + 1e9), card("past", {}, "good", now - 1),
              card("later", {}, "good", now + 1), card("unknown level", {}, "gone", now + 1)});
  EXPECT_EQ(deck.dueCount(settings, now), 4) << "only the card due later waits; an unknown level is due";
}

TEST(DeckSettingsLevels, ARatingGivesTheLevelAndItsDueTime) {
  const DeckSettings settings;
  const double now = 1.8e12;
  const Difficulty* good = settings.level(QStringLiteral("good"));
  ASSERT_NE(good, nullptr);
  // With 0 days the first case below would expect now itself and would not show that the days are
  // added.
  ASSERT_GT(good->days, 0);
  struct Case {
    const char* why;
    std::optional<QString> key;
    CardLevel level;
  };
  const Case cases[] = {
      {"a level of days",
       QStringLiteral("good"),
       {QStringLiteral("good"), now + good->days * card_data::kDayMs}},
      {"a 0-day level is due at once", QStringLiteral("hard"), {QStringLiteral("hard"), 0}},
      {"no level: never rated", std::nullopt, {}},
      {"a key no level has: never rated", QStringLiteral("gone"), {}},
  };
  // The second case expects a due time of 0, not now, which holds only while hard is a 0-day level
  // in the default settings.
  ASSERT_EQ(settings.level(QStringLiteral("hard"))->days, 0);
  for (const Case& c : cases) EXPECT_EQ(settings.levelAfter(c.key, now), c.level) << c.why;
}

TEST(CardDeck, TheChangesSinceSnapshotsAreTheEditedAndTheAddedCards) {
  CardDeck deck;
  deck.reset(cards({"same", "edited", "media", "gone"}));
  const QHash<QString, CardSnapshot> before = deck.snapshots();
  QList<CardData> now = cards({"added", "same", "edited", "media"});
  // The added card stands first and shifts the rest: index 2 is edited and index 3 is media.
  now[2].back = QStringLiteral("a new back");
  now[3].extras.swapped = true;
  deck.reset(now);
  const DeckChange change = deck.changesSince(before);
  // The two lists run in parallel, so the same index is the same card before and after. The added
  // card is reported apart, and the card missing from the second load is in neither list.
  ASSERT_EQ(change.was.size(), 2);
  ASSERT_EQ(change.now.size(), 2);
  EXPECT_EQ(change.was[0].back, "edited back");
  EXPECT_EQ(change.now[0].back, "a new back");
  EXPECT_EQ(change.now[1].id, "media");
  EXPECT_NE(change.now[1].media, change.was[1].media) << "a change of the media alone counts";
  EXPECT_EQ(change.addedIds(), QStringList({"added"}));
  EXPECT_EQ(change.order, QStringList({"added", "same", "edited", "media"}));
  EXPECT_FALSE(change.isEmpty());

  deck.reset(cards({"same"}));
  EXPECT_TRUE(deck.changesSince(deck.snapshots()).isEmpty()) << "nothing changed; a removal is not a change";
}

}  // namespace
