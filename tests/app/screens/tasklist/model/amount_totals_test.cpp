// The open and completed totals of an amount column over blocks of a task and its sub-tasks, kept from
// one call to the next and read again for the rows said to have changed.
#include "screens/tasklist/model/amount_totals.h"

#include <gtest/gtest.h>

namespace {

bool isSub(const TaskRow& row) { return row.fields.value(QStringLiteral("st")) == u"1"; }

TaskRow row(const char* id, bool sub, const char* amount, bool completed = false) {
  TaskRow r;
  r.id = QString::fromLatin1(id);
  r.completed = completed;
  if (sub) r.fields.insert(QStringLiteral("st"), QStringLiteral("1"));
  if (*amount) r.fields.insert(QStringLiteral("amt"), QString::fromLatin1(amount));
  return r;
}

std::optional<double> amountOf(const TaskRow& r) {
  bool ok = false;
  const double value = r.fields.value(QStringLiteral("amt")).toDouble(&ok);
  return ok ? std::optional(value) : std::nullopt;
}

class AmountTotalsTest : public testing::Test {
 protected:
  // A sub-task with no task above it; a task whose sub-tasks have amounts; a completed task whose
  // sub-task has none; an open task without an amount whose completed sub-task has one.
  QList<TaskRow> rows{
      row("s0", true, "1"),       row("a", false, "5"), row("a1", true, "2"), row("a2", true, "3.5"),
      row("b", false, "4", true), row("b1", true, ""),  row("d", false, ""),  row("d1", true, "7", true),
  };
  AmountTotals totals{&isSub};

  AmountTotals::Sums sums(std::optional<bool> only = std::nullopt) {
    return totals.sums(rows, QStringLiteral("amt"), only, amountOf);
  }
  void expectSums(double open, double completed, std::optional<bool> only = std::nullopt) {
    const AmountTotals::Sums got = sums(only);
    EXPECT_DOUBLE_EQ(got.open, open);
    EXPECT_DOUBLE_EQ(got.completed, completed);
  }
};

TEST_F(AmountTotalsTest, ABlockCountsItsSubTasksInItsHeadsSection) {
  // s0 alone 1, a's sub-tasks 2 + 3.5 instead of its own 5, b its own 4 as done, d1's 7 under open d.
  expectSums(13.5, 4);
  expectSums(0, 4, true);
  expectSums(13.5, 0, false);
}

TEST_F(AmountTotalsTest, RowsSaidToHaveChangedAreReadAgain) {
  expectSums(13.5, 4);
  rows[3].fields.insert(QStringLiteral("amt"), QStringLiteral("10"));
  totals.forgetRows({QStringLiteral("a2")});
  expectSums(20, 4);
  // b reopened: its block moves to the open total.
  rows[4].completed = false;
  totals.forgetRows({QStringLiteral("b")});
  expectSums(24, 0);
}

TEST_F(AmountTotalsTest, AChangedSubTaskMarkOrANewRowFindsTheBlocksAgain) {
  expectSums(13.5, 4);
  // b1 stops being a sub-task and gets an amount: a block of its own, open.
  rows[5].fields.remove(QStringLiteral("st"));
  rows[5].fields.insert(QStringLiteral("amt"), QStringLiteral("6"));
  totals.forgetRows({QStringLiteral("b1")});
  expectSums(19.5, 4);
  // A new sub-task under a, told as a changed row: a's amount is its three sub-tasks'.
  rows.insert(4, row("a3", true, "0.5"));
  totals.forgetRows({QStringLiteral("a3")});
  expectSums(20, 4);
  // Everything forgotten: the same totals from a fresh walk.
  totals.forgetAll();
  expectSums(20, 4);
}

}  // namespace
