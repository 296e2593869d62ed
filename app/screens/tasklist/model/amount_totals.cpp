/*
 * Keeps per-column block amounts so that a total need not read every row again. Each call of sums
 * first runs settle, which either finds all blocks anew or marks the blocks of reported rows
 * stale, then refreshes the asked column and adds it up. Unreported changes are noticed only when
 * the number of rows differs, so callers must report edits through forgetRows and reorderings
 * through forgetAll.
 */
#include "screens/tasklist/model/amount_totals.h"

#include <algorithm>
#include <utility>

void AmountTotals::forgetAll() {
  found_ = false;
  changed_.clear();
  columns_.clear();
}

void AmountTotals::forgetRows(const QStringList& ids) {
  // Before the blocks are found there is nothing to mark; the next use reads everything.
  if (found_) changed_ += ids;
}

void AmountTotals::findBlocks(const QList<TaskRow>& rows) {
  blocks_.clear();
  blockOfRow_.assign(size_t(rows.size()), 0);
  subs_.assign(size_t(rows.size()), false);
  for (qsizetype i = 0; i < rows.size(); ++i) subs_[size_t(i)] = isSub_(rows[i]);
  for (qsizetype i = 0; i < rows.size();) {
    // A task, two sub-tasks and another task give the blocks 0 to 3 and 3 to 4, ends excluded.
    Block block{.head = i, .end = i + 1, .completed = rows[i].completed};
    // A sub-task reached here has no task above it and stands alone.
    if (!subs_[size_t(i)])
      while (block.end < rows.size() && subs_[size_t(block.end)]) ++block.end;
    for (qsizetype k = block.head; k < block.end; ++k) blockOfRow_[size_t(k)] = qsizetype(blocks_.size());
    blocks_.push_back(block);
    i = block.end;
  }
  // Amounts are stored by block number, so new blocks make every column's amounts meaningless.
  columns_.clear();
  changed_.clear();
  found_ = true;
}

void AmountTotals::settle(const QList<TaskRow>& rows) {
  if (!found_ || qsizetype(subs_.size()) != rows.size()) {
    findBlocks(rows);
    return;
  }
  std::vector<qsizetype> touched;
  for (const QString& id : std::exchange(changed_, {})) {
    const auto it = std::ranges::find(rows, id, &TaskRow::id);
    // A row that came, or whose sub-task mark changed, moves the blocks' bounds.
    const qsizetype at = qsizetype(it - rows.begin());
    if (it == rows.end() || isSub_(*it) != subs_[size_t(at)]) {
      findBlocks(rows);
      return;
    }
    Block& block = blocks_[size_t(blockOfRow_[size_t(at)])];
    // Completion is read again here because sums picks the section from the block, not from the
    // row.
    block.completed = rows[block.head].completed;
    touched.push_back(blockOfRow_[size_t(at)]);
  }
  // Every kept column is marked, since each refreshes only when it is next asked for.
  for (Column& column : columns_) column.stale.insert(column.stale.end(), touched.begin(), touched.end());
}

std::optional<double> AmountTotals::blockAmount(const QList<TaskRow>& rows, const Block& block,
                                                const AmountOf& amountOf) const {
  // Empty until a sub-task has an amount, which keeps a sum of 0 apart from none: a head of 10
  // with sub-tasks 3 and 4 gives 7, with a single 0 gives 0, and with no amounts gives 10.
  std::optional<double> roll;
  for (qsizetype k = block.head + 1; k < block.end; ++k)
    if (const std::optional<double> value = amountOf(rows[k])) roll = roll.value_or(0) + *value;
  return roll ? roll : amountOf(rows[block.head]);
}

AmountTotals::Sums AmountTotals::sums(const QList<TaskRow>& rows, const QString& key,
                                      std::optional<bool> only, const AmountOf& amountOf) {
  settle(rows);
  auto column = columns_.find(key);
  if (column == columns_.end()) {
    column = columns_.insert(key, {});
    column->amounts.reserve(blocks_.size());
    for (const Block& block : blocks_) column->amounts.push_back(blockAmount(rows, block, amountOf));
  } else {
    for (const qsizetype b : std::exchange(column->stale, {}))
      column->amounts[size_t(b)] = blockAmount(rows, blocks_[size_t(b)], amountOf);
  }
  Sums sums;
  for (size_t b = 0; b < blocks_.size(); ++b) {
    const Block& block = blocks_[b];
    const std::optional<double>& amount = column->amounts[b];
    if (!amount || (only && block.completed != *only)) continue;
    (block.completed ? sums.completed : sums.open) += *amount;
  }
  return sums;
}
