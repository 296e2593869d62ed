// An accounting column is fitted to its widest amount: measuring only the amounts whose digits and signs
// may be wider gives the width that measuring every cell gives.
#include <gtest/gtest.h>
#include <QtGui/QFont>

#include <algorithm>
#include <cmath>

#include "screens/tasklist/column_fitting.h"
#include "tasks/amount_format.h"
#include "tasks/amount_formula.h"

namespace {

class TypedCells : public LiveCellTexts {
 public:
  QHash<QString, QString> typed;  // task id → the Cost editor's text
  bool any() const override { return !typed.isEmpty(); }
  std::optional<QString> text(const QString& taskId, const QString& columnKey) const override {
    if (columnKey != u"Cost" || !typed.contains(taskId)) return std::nullopt;
    return typed.value(taskId);
  }
  QHash<QString, QString> columnTexts(const QString& columnKey) const override {
    return columnKey == u"Cost" ? typed : QHash<QString, QString>();
  }
};

bool noSub(const TaskRow&) { return false; }

struct Case {
  const char* name;
  int decimals;
  QStringList cells;               // one row each; "" for a row without the field
  QHash<int, QString> typed = {};  // row index → an editor's text not stored yet
};

TEST(ColumnFittingTest, AnAmountColumnIsAsWideAsItsWidestCell) {
  const QList<Case> cases = {
      {"a long total over few digits", 2, {"1", "-99999.99", "99999.99", "12"}},
      {"rounding carries into the next digit", 2, {"99.996", "-10.5", "3"}},
      {"a negative amount that rounds to zero", 6, {"-0.0000001", "0.0000004"}},
      {"thousands of one length", 0, {"1111", "8888", "4444", "-999", "7"}},
      {"as typed", -1, {"1.123456", "2", "123456.5", "-0.25"}},
      {"formulas and empty cells", 2, {"=2*3", "", "=2*3", "=100000/7", ""}},
      {"a typed amount wider than the stored ones", 2, {"5", "6"}, {{1, "-123456789"}}},
      {"a very large amount", 2, {"1e17", "5"}},
  };
  const QFont font;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ColumnFormats formats;
    formats.setType(QStringLiteral("Cost"), QStringLiteral("number"));
    formats.setDecimals(QStringLiteral("Cost"), c.decimals);
    TypedCells cells;
    QList<TaskRow> rows;
    for (qsizetype i = 0; i < c.cells.size(); ++i) {
      // Completed rows: the header's open total is 0, narrower than the cells.
      TaskRow row{QString::number(1000 + i), true, {}, double(i)};
      if (!c.cells[i].isEmpty()) row.fields.insert(QStringLiteral("Cost"), c.cells[i]);
      if (c.typed.contains(int(i))) cells.typed.insert(row.id, c.typed.value(int(i)));
      rows.append(row);
    }
    TaskAmounts amounts(rows, cells, noSub);
    ColumnFitting fitting(formats, cells);
    ColDef col;
    col.key = QStringLiteral("Cost");
    col.label = QString();
    col.type = QStringLiteral("number");
    ColumnFitting::Inputs inputs;
    inputs.amounts = &amounts;
    fitting.fit(font, {col}, rows, inputs);

    double widest = 0;
    for (const TaskRow& row : rows) {
      const std::optional<QString> typed = cells.text(row.id, col.key);
      const std::optional<double> amount =
          amount_formula::evalAmount(typed.value_or(row.fields.value(col.key)));
      const QString text = amount ? amount_format::formatAmount(c.decimals, *amount) : QStringLiteral("0");
      widest = std::max(widest, fitting.textWidth(text, 0));
    }
    ASSERT_GT(widest + 19, 60) << "the header would decide the width";
    EXPECT_EQ(fitting.fittedOr(col.key, 0),
              std::ceil(std::clamp(widest + 19, ColumnFitting::kMinWidth, ColumnFitting::kWideCap)));

    // The list measured whole, in the sections' order rather than its own: one read of the column
    // serves the totals and the cells, to the same width.
    const QList<TaskRow> measured(rows.crbegin(), rows.crend());
    TaskAmounts wholeAmounts(rows, cells, noSub);
    ColumnFitting whole(formats, cells);
    inputs.amounts = &wholeAmounts;
    inputs.wholeList = true;
    whole.fit(font, {col}, measured, inputs);
    EXPECT_EQ(whole.fittedOr(col.key, 0), fitting.fittedOr(col.key, 0));
  }
}

}  // namespace
