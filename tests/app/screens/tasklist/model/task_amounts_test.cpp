// Amounts of an accounting column: typing in a cell's editor counts before it is stored, a task rolls
// up the sub-tasks after it, and the totals read the editors also past the rows read one by one.
#include "screens/tasklist/model/task_amounts.h"

#include <gtest/gtest.h>

#include "typed_cell_texts.h"

namespace {

bool subMark(const TaskRow& row) { return row.fields.value(QStringLiteral("st")) == u"1"; }

TaskRow costRow(const QString& id, bool sub, const QString& cost, bool completed = false) {
  TaskRow r;
  r.id = id;
  r.completed = completed;
  if (sub) r.fields.insert(QStringLiteral("st"), QStringLiteral("1"));
  if (!cost.isEmpty()) r.fields.insert(QStringLiteral("Cost"), cost);
  return r;
}

const QString kCost = QStringLiteral("Cost");

TEST(TaskAmounts, TypingCountsBeforeItIsStoredAndATaskRollsUpItsSubTasks) {
  const QList<TaskRow> rows{costRow("a", false, "10"), costRow("a1", true, "2"), costRow("a2", true, ""),
                            costRow("b", false, "3"), costRow("c", false, "")};
  TypedTexts texts;
  TaskAmounts amounts(rows, texts, &subMark);
  EXPECT_EQ(amounts.live(kCost, rows[0]), 10);
  EXPECT_EQ(amounts.live(kCost, rows[2]), std::nullopt);
  EXPECT_EQ(amounts.rollup(kCost, rows[0]), 2);
  EXPECT_EQ(amounts.rollup(kCost, rows[1]), std::nullopt) << "a sub-task rolls nothing up";
  EXPECT_EQ(amounts.rollup(kCost, rows[3]), std::nullopt) << "no sub-tasks, nothing rolled up";
  EXPECT_EQ(amounts.refParentOf(rows[2]), &rows[0]);
  EXPECT_EQ(amounts.refParentOf(rows[0]), nullptr);
  // The editor of a2 holds a formula typed and not yet stored; c's editor holds nothing.
  texts.typed.insert({QStringLiteral("a2"), kCost}, QStringLiteral("1+1.5"));
  texts.typed.insert({QStringLiteral("c"), kCost}, QString());
  EXPECT_EQ(amounts.live(kCost, rows[2]), 2.5);
  EXPECT_EQ(amounts.rollup(kCost, rows[0]), 4.5);
  EXPECT_EQ(amounts.live(kCost, rows[4]), std::nullopt);
  amounts.forgetAll();
  EXPECT_DOUBLE_EQ(amounts.sum(kCost, false), 4.5 + 3);
}

TEST(TaskAmounts, TotalsOfALongColumnReadTheEditorsOfRowsFarDown) {
  QList<TaskRow> rows;
  for (int i = 0; i < 100; ++i) rows.push_back(costRow(QString::number(i), false, "1", i % 4 == 0));
  TypedTexts texts;
  texts.typed.insert({QStringLiteral("97"), kCost}, QStringLiteral("50"));
  texts.typed.insert({QStringLiteral("96"), kCost}, QStringLiteral("x"));
  texts.typed.insert({QStringLiteral("95"), QStringLiteral("Other")}, QStringLiteral("1000"));
  TaskAmounts amounts(rows, texts, &subMark);
  // 75 open rows of 1 with 97's 50 in place of its 1; 25 completed, 96 among them with no number.
  const TaskAmounts::Sums sums = amounts.sums(kCost);
  EXPECT_DOUBLE_EQ(sums.open, 74 + 50);
  EXPECT_DOUBLE_EQ(sums.completed, 24);
  EXPECT_DOUBLE_EQ(amounts.sums(kCost, true).open, 0);
  // A row told changed reads its editor again.
  texts.typed.insert({QStringLiteral("97"), kCost}, QStringLiteral("7"));
  amounts.forgetRows({QStringLiteral("97")});
  EXPECT_DOUBLE_EQ(amounts.sum(kCost, false), 74 + 7);
}

TEST(TaskAmounts, AnEditedAmountIsReadAgainAfterTheWidthsAndTotalsShareOneRead) {
  // Three rows hold the very same text, as a copied-down amount does.
  const QString five = QStringLiteral("=2+3");
  QList<TaskRow> rows{costRow("a", false, five), costRow("b", false, five), costRow("c", false, five)};
  TypedTexts texts;
  TaskAmounts amounts(rows, texts, &subMark);
  const QList<std::optional<double>> shared{5.0, 5.0, 5.0};
  EXPECT_EQ(amounts.liveColumn(kCost, rows), shared);
  EXPECT_DOUBLE_EQ(amounts.sum(kCost, false), 15);
  // Edits: a new text, the same text changed where it stands, and typing in an editor.
  rows[0].fields[kCost] = QStringLiteral("7");
  rows[1].fields[kCost].append(u'0');
  texts.typed.insert({QStringLiteral("c"), kCost}, QStringLiteral("1.5"));
  amounts.forgetRows({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
  EXPECT_DOUBLE_EQ(amounts.sum(kCost, false), 7 + 32 + 1.5);
  const QList<std::optional<double>> edited{7.0, 32.0, 1.5};
  EXPECT_EQ(amounts.liveColumn(kCost, rows), edited);
  EXPECT_EQ(amounts.live(kCost, rows[1]), 32);
}

TEST(TaskAmounts, TotalsFromAColumnReadAlreadyAreTheTotalsOfItsRows) {
  // Blocks of a task and its sub-tasks, a completed task, typing in an editor and a row with no number.
  const QList<TaskRow> rows{costRow("a", false, "10"), costRow("a1", true, "2"),
                            costRow("a2", true, "4"),  costRow("b", false, "3", true),
                            costRow("c", false, ""),   costRow("d", false, "8"),
                            costRow("d1", true, "x")};
  TypedTexts texts;
  texts.typed.insert({QStringLiteral("d"), kCost}, QStringLiteral("1+1"));
  TaskAmounts read(rows, texts, &subMark);
  const TaskAmounts::Sums expected = read.sums(kCost);
  ASSERT_DOUBLE_EQ(expected.open, 2 + 4 + 2);
  ASSERT_DOUBLE_EQ(expected.completed, 3);
  TaskAmounts shared(rows, texts, &subMark);
  const TaskAmounts::Sums sums = shared.sums(kCost, shared.liveColumn(kCost, rows));
  EXPECT_DOUBLE_EQ(sums.open, expected.open);
  EXPECT_DOUBLE_EQ(sums.completed, expected.completed);
  // A column of other rows than the list's is not taken: the rows are read.
  TaskAmounts other(rows, texts, &subMark);
  const TaskAmounts::Sums fallback = other.sums(kCost, other.liveColumn(kCost, rows.mid(1)));
  EXPECT_DOUBLE_EQ(fallback.open, expected.open);
  EXPECT_DOUBLE_EQ(fallback.completed, expected.completed);
}

}  // namespace
