#pragma once
// Amounts of accounting columns: a cell's value from the text typed in its editor or from its field, a
// task's roll-up of the sub-tasks after it, and the column totals of the open and the completed tasks.
// A cell's value and a roll-up read the rows and the editors as they stand; the totals come from the
// block amounts kept since (AmountTotals), told which rows changed.
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <optional>

#include "screens/tasklist/model/amount_totals.h"
#include "tasks/task_sort.h"

// The texts of the cells shown with an editor now, which may hold typing not stored yet.
class LiveCellTexts {
 public:
  virtual ~LiveCellTexts() = default;
  // Whether any cell has an editor now; a walk of many rows asks nothing else while none has.
  virtual bool any() const = 0;
  // The editor's text of the task's cell in the column; none when the cell has no editor.
  virtual std::optional<QString> text(const QString& taskId, const QString& columnKey) const = 0;
  // The editors' texts of one column, by task id.
  virtual QHash<QString, QString> columnTexts(const QString& columnKey) const = 0;
};

class TaskAmounts {
 public:
  using Sums = AmountTotals::Sums;

  // rows: every row of the list in manual order, as the list holds them from one call to the next.
  TaskAmounts(const QList<TaskRow>& rows, const LiveCellTexts& cells, AmountTotals::IsSub isSub);

  // The cell's amount from its editor, else from its field; none when it holds no number.
  std::optional<double> live(const QString& key, const TaskRow& row) const;
  // Each row's amount in the column as `live` reads it, in the rows' order: the column's editors are taken
  // once, and a text shared with the row before is read once.
  QList<std::optional<double>> liveColumn(const QString& key, const QList<TaskRow>& rows) const;
  // The task above the row that is no sub-task; none for the first rows.
  const TaskRow* refParentOf(const TaskRow& row) const;
  // The sum of the amounts of the sub-tasks right after a task; none when none has one.
  std::optional<double> rollup(const QString& key, const TaskRow& row) const;
  // The column's totals of the open and the completed tasks; with `only`, the total of that section
  // alone (done or open), the other left 0.
  Sums sums(const QString& key, std::optional<bool> only = std::nullopt) const;
  // The same totals from the column's amounts read already: `column` is liveColumn over the list's rows,
  // so no row is read again.
  Sums sums(const QString& key, const QList<std::optional<double>>& column) const;
  double sum(const QString& key, bool completed) const;
  // Every row of the list in manual order.
  const QList<TaskRow>& rows() const { return rows_; }
  // The rows may have changed in any way.
  void forgetAll() { totals_.forgetAll(); }
  // These rows, or the text of one of their amount cells, changed in place.
  void forgetRows(const QStringList& ids) { totals_.forgetRows(ids); }

 private:
  std::optional<double> fieldAmount(const QString& key, const TaskRow& row) const;
  // The value of an amount text. A text read before (its very characters, kept alive here so no other
  // text takes their place) is not evaluated again: the widths and the totals of a column share a read.
  std::optional<double> valueOf(const QString& text) const;

  struct Read {
    QString text;
    std::optional<double> value;
  };

  const QList<TaskRow>& rows_;
  const LiveCellTexts& cells_;
  AmountTotals::IsSub isSub_;
  mutable AmountTotals totals_;
  mutable QHash<const QChar*, Read> reads_;
};
