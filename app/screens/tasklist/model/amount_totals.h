#pragma once
// The open and completed totals of amount columns, kept from one call to the
// next. The rows fall into blocks: a task with the sub-tasks right after it,
// whose amount is theirs added up when any has one and else its own, and a
// sub-task with no task above it, on its own. Each block's amount is kept per
// column; rows changed in place read only their blocks again, and a change of
// the rows' order or of a sub-task mark finds the blocks again. A total adds
// the block amounts up in the rows' order, so it is the same to the last digit
// as a walk over every row.
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <functional>
#include <optional>
#include <vector>

#include "tasks/task_sort.h"

class AmountTotals {
 public:
  struct Sums {
    double open = 0;
    double completed = 0;
  };
  // One row's amount in the column asked for; none when it has none.
  using AmountOf = std::function<std::optional<double>(const TaskRow&)>;
  using IsSub = bool (*)(const TaskRow&);

  explicit AmountTotals(IsSub isSub) : isSub_(isSub) {}
  // The rows may have changed in any way: the blocks are found again at the next use.
  void forgetAll();
  // These rows changed in place: their blocks read their amounts again at the next use.
  void forgetRows(const QStringList& ids);
  // The column's totals over the rows, which are the ones of every use since the last forgetAll; with
  // `only`, the total of that section alone, the other left 0.
  Sums sums(const QList<TaskRow>& rows, const QString& key, std::optional<bool> only,
            const AmountOf& amountOf);

 private:
  struct Block {
    qsizetype head = 0;
    qsizetype end = 0;       // one past its last row
    bool completed = false;  // the head's: its sub-tasks count in its section
  };
  struct Column {
    std::vector<std::optional<double>> amounts;  // by block
    std::vector<qsizetype> stale;                // blocks to read again
  };
  // Brings the blocks up to the rows: the changed rows' blocks go stale, or all are found again.
  void settle(const QList<TaskRow>& rows);
  void findBlocks(const QList<TaskRow>& rows);
  std::optional<double> blockAmount(const QList<TaskRow>& rows, const Block& block,
                                    const AmountOf& amountOf) const;

  IsSub isSub_;
  bool found_ = false;
  std::vector<Block> blocks_;
  std::vector<qsizetype> blockOfRow_;
  std::vector<bool> subs_;  // each row's sub-task mark when the blocks were found
  QStringList changed_;     // rows forgotten since the last use
  QHash<QString, Column> columns_;
};
