// Rows that keep their place under a column sort: a pinned new row right after its anchor's block, an
// order frozen at the first edit, and what letting go follows.
#include "screens/tasklist/model/sort_pins.h"

#include <gtest/gtest.h>

namespace {

QList<TaskRow> rowsOf(const QStringList& ids) {
  QList<TaskRow> out;
  for (const QString& id : ids) {
    TaskRow row;
    row.id = id;
    out.push_back(row);
  }
  return out;
}

QStringList idsOf(const QList<TaskRow>& rows) {
  QStringList out;
  for (const TaskRow& row : rows) out.push_back(row.id);
  return out;
}

TEST(SortPins, APinnedRowGoesRightAfterItsAnchorsBlock) {
  SortPins pins;
  EXPECT_FALSE(pins.holding());
  // b heads a block with b1; the sort put the new n first and the new m last.
  QList<TaskRow> shown = rowsOf({"n", "a", "b", "b1", "c", "m"});
  const QHash<QString, QString> parentOf{{"b1", "b"}};
  pins.pin("n", QStringLiteral("b"));
  pins.pin("m", std::nullopt);
  EXPECT_TRUE(pins.pinned());
  pins.applyPins(shown, parentOf);
  EXPECT_EQ(idsOf(shown), (QStringList{"m", "a", "b", "b1", "n", "c"}));
  // A row gone from the view is skipped.
  QList<TaskRow> without = rowsOf({"a", "m"});
  pins.applyPins(without, {});
  EXPECT_EQ(idsOf(without), (QStringList{"m", "a"}));
}

TEST(SortPins, AFrozenOrderHoldsAndNewRowsStayAfterTheRowBefore) {
  SortPins pins;
  pins.freeze(rowsOf({"a", "b", "c"}), "b");
  pins.freeze(rowsOf({"c", "b", "a"}), "a");  // already frozen: the first order holds
  EXPECT_TRUE(pins.holding());
  EXPECT_FALSE(pins.pinned());
  // The sort now says c, x, a, b; x is new and came after c.
  QList<TaskRow> top = rowsOf({"y", "c", "x", "a", "b"});
  QHash<QString, QList<TaskRow>> subs{{"a", rowsOf({"a2", "a1"})}};
  pins.applyFrozen(top, subs);
  EXPECT_EQ(idsOf(top), (QStringList{"y", "a", "b", "c", "x"}));
  EXPECT_EQ(idsOf(subs["a"]), (QStringList{"a2", "a1"})) << "rows without a frozen place keep their order";
  pins.forget("c");
  QList<TaskRow> again = rowsOf({"c", "a", "b"});
  pins.applyFrozen(again, subs);
  EXPECT_EQ(idsOf(again), (QStringList{"c", "a", "b"})) << "a forgotten row stays where the sort puts it";
}

TEST(SortPins, LettingGoFollowsTheEditedRowsThenThePinnedOnes) {
  SortPins pins;
  pins.pin("p", std::nullopt);
  pins.freeze(rowsOf({"a", "b"}), "b");
  pins.freeze(rowsOf({"a", "b"}), "a");
  pins.freeze(rowsOf({"a", "b"}), "b");
  pins.pin("a", std::nullopt);
  EXPECT_EQ(pins.release(), (QStringList{"a", "b", "p"}));
  EXPECT_FALSE(pins.holding());
  EXPECT_TRUE(pins.release().isEmpty());
  pins.pin("q", std::nullopt);
  pins.clear();
  EXPECT_FALSE(pins.holding());
  EXPECT_TRUE(pins.release().isEmpty()) << "a clear follows no row";
}

}  // namespace
