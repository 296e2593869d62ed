// Find over the cards: which cards a query shows, and the steps through the matches.
#include "screens/cards/model/card_find.h"

#include <gtest/gtest.h>

namespace {

// Runs CardFind over a fixed deck of four cards and over bare match counts. The ids are the cards'
// positions, and "capital" stands on two fronts and one back in differing case, so one query
// covers both sides. The filter test sets a query and reads the ids shown; the step tests pass the
// query and the number of matches, and get back the index of the match to go to, or -1. A step
// depends on the query and position of the step before, so the order of calls matters.
QList<CardData> deck() {
  QList<CardData> cards;
  const QStringList fronts{"Capital of France", "Ocean", "capital of Peru", "River"};
  const QStringList backs{"Paris", "Pacific", "Lima", "The Nile runs through Cairo, a CAPITAL"};
  for (int i = 0; i < fronts.size(); ++i) {
    CardData c;
    c.id = QString::number(i);
    c.front = fronts[i];
    c.back = backs[i];
    cards.append(c);
  }
  return cards;
}

QStringList idsOf(const QList<CardData>& cards) {
  QStringList ids;
  for (const CardData& c : cards) ids.append(c.id);
  return ids;
}

TEST(CardFind, AQueryShowsTheCardsWithItOnEitherSideInAnyCase) {
  CardFind find;
  EXPECT_EQ(idsOf(find.shown(deck())), QStringList({"0", "1", "2", "3"})) << "no query shows all";
  EXPECT_TRUE(find.setQuery(QStringLiteral("CAPital")));
  EXPECT_FALSE(find.setQuery(QStringLiteral("CAPital"))) << "the same query again";
  EXPECT_EQ(idsOf(find.shown(deck())), QStringList({"0", "2", "3"}));
  find.setQuery(QStringLiteral("pacific"));
  EXPECT_EQ(idsOf(find.shown(deck())), QStringList({"1"})) << "a back alone";
  find.setQuery(QStringLiteral("Mars"));
  EXPECT_TRUE(find.shown(deck()).isEmpty());
}

TEST(CardFind, StepsGoRoundTheMatchesAndANewQueryStartsAgain) {
  CardFind find;
  const QString q = QStringLiteral("capital");
  EXPECT_EQ(find.step(q, 3, +1), 0);
  EXPECT_EQ(find.step(q, 3, +1), 1);
  EXPECT_EQ(find.step(q, 3, +1), 2);
  EXPECT_EQ(find.step(q, 3, +1), 0) << "round from the last to the first";
  EXPECT_EQ(find.step(q, 3, -1), 2) << "round from the first to the last";
  EXPECT_EQ(find.step(q, 3, -1), 1);
  EXPECT_EQ(find.step(QStringLiteral("ocean"), 2, +1), 0) << "a new query starts at the first";
  EXPECT_EQ(find.step(QStringLiteral("river"), 2, -1), 1) << "or, going back, at the last";
  EXPECT_EQ(find.step(QStringLiteral("mars"), 0, +1), -1) << "no match";
}

TEST(CardFind, AStepBackAfterTheMatchesBecameFewerStaysAmongThem) {
  CardFind find;
  const QString q = QStringLiteral("capital");
  // Five steps forward end on index 4, so the sixth wraps to 0, and four more bring the position
  // back to 4.
  for (int i = 0; i < 5; ++i) find.step(q, 5, +1);
  ASSERT_EQ(find.step(q, 5, +1), 0);
  for (int i = 0; i < 4; ++i) find.step(q, 5, +1);
  // The last step found the fifth match; two cards were deleted since.
  const int back = find.step(q, 3, -1);
  // One back from index 4 would be 3, but three matches end at index 2.
  EXPECT_GE(back, 0);
  EXPECT_LT(back, 3) << "an index past the matches would read beyond the shown cards";
  // The matches shrink once more, to two, so the forward step must keep within the new count as
  // well.
  const int next = find.step(q, 2, +1);
  EXPECT_GE(next, 0);
  EXPECT_LT(next, 2);
}

}  // namespace
