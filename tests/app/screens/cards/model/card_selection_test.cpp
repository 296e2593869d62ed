// Select all in multi-select mode, and the folded cards.
#include "screens/cards/model/card_selection.h"

#include <gtest/gtest.h>

namespace {

// Checks that CardSelection keeps its picks in the order they were made and forgets them on exit,
// and that CardFolds folds cards singly or all at once.
TEST(CardSelection, SelectAllAddsTheOthersAfterThePickedAndExitDropsAll) {
  CardSelection selection;
  selection.enter(QStringLiteral("c"));
  // c was picked on entering, so it keeps the first place and is not added twice; the others
  // follow in the order given.
  selection.addAll({"a", "b", "c", "d"});
  EXPECT_EQ(selection.ids(), QStringList({"c", "a", "b", "d"}));
  EXPECT_TRUE(selection.contains(QStringLiteral("d")));
  selection.exit();
  EXPECT_FALSE(selection.active());
  EXPECT_FALSE(selection.contains(QStringLiteral("c")));
  selection.toggle(QStringLiteral("a"));
  EXPECT_EQ(selection.ids(), QStringList({"a"})) << "nothing of the old picks comes back";
}

TEST(CardFolds, FoldingAllFoldsEveryCardAndTheNextUnfoldsEveryCard) {
  CardFolds folds;
  folds.toggle(QStringLiteral("a"));
  EXPECT_TRUE(folds.contains(QStringLiteral("a")));
  EXPECT_FALSE(folds.all());
  folds.toggleAll({"a", "b", "c"});
  EXPECT_TRUE(folds.all());
  EXPECT_EQ(folds.ids(), QSet<QString>({"a", "b", "c"})) << "the card folded before stays folded";
  folds.toggle(QStringLiteral("b"));
  EXPECT_FALSE(folds.contains(QStringLiteral("b")));
  // b is open at this point, yet the call unfolds instead of folding b again: the direction
  // follows the earlier fold of all, not whether each card is still folded.
  folds.toggleAll({"a", "b", "c"});
  EXPECT_FALSE(folds.all());
  EXPECT_TRUE(folds.ids().isEmpty()) << "unfolding all unfolds the ones folded one by one too";
}

}  // namespace
