// Amounts of accounting columns: a cell's value from its editor or its field,
// a parent's roll-up of its sub-tasks, and the column totals of the open and
// the completed tasks. Nothing is cached; every call reads the rows and the
// editors as they stand.
#include "screens/tasklist/tasklist_screen.h"
#include "tasks/amount_format.h"
#include "tasks/amount_formula.h"

namespace {

// The live amount with the cell key written into a buffer that keeps its room from row to row, so that a
// total over thousands of rows makes no key text per row.
std::optional<double> liveAmountInto(QString& cellKey, const TaskListScreenState::CellControllers& editors,
                                     const QString& key, const TaskRow& row) {
  cellKey.resize(0);
  cellKey.append(row.id).append(u' ').append(key);
  const auto editor = editors.find(cellKey);
  if (editor != editors.end()) return amount_formula::evalAmount(editor->second->text());
  const auto field = row.fields.constFind(key);
  return field == row.fields.cend() ? std::nullopt : amount_formula::evalAmount(*field);
}

}  // namespace

std::optional<double> TaskListScreenState::_liveAmount(const QString& key, const TaskRow& row) const {
  QString cellKey;
  return liveAmountInto(cellKey, _cellCtrls, key, row);
}

const TaskRow* TaskListScreenState::_refParentOf(const TaskRow& row) const {
  const TaskRow* last = nullptr;
  for (const TaskRow& r : _rows) {
    if (r.id == row.id) return last;
    if (!_isSubFlag(r)) last = &r;
  }
  return nullptr;
}

std::optional<double> TaskListScreenState::_rollupAmount(const QString& key, const TaskRow& row) const {
  // A sub-task heads no block: only a row that is not one rolls up the sub-tasks after it.
  if (_isSubFlag(row)) return std::nullopt;
  const auto it = std::ranges::find(_rows, row.id, &TaskRow::id);
  if (it == _rows.end()) return std::nullopt;
  std::optional<double> sum;
  for (auto next = it + 1; next != _rows.end() && _isSubFlag(*next); ++next) {
    if (const std::optional<double> value = _liveAmount(key, *next)) sum = sum.value_or(0) + *value;
  }
  return sum;
}

TaskListScreenState::AmountSums TaskListScreenState::_amountSums(const QString& key,
                                                                 std::optional<bool> only) const {
  // One pass: each task walks its own block, whose sub-tasks count in its roll-up; a sub-task reached
  // here has no task above it and counts on its own.
  AmountSums sums;
  QString cellKey;
  cellKey.reserve(64);
  const auto live = [&](const TaskRow& row) { return liveAmountInto(cellKey, _cellCtrls, key, row); };
  for (qsizetype i = 0; i < _rows.size(); ++i) {
    const TaskRow& row = _rows[i];
    const bool counted = !only || row.completed == *only;
    std::optional<double> roll;
    if (!_isSubFlag(row)) {
      qsizetype j = i + 1;
      for (; j < _rows.size() && _isSubFlag(_rows[j]); ++j) {
        if (!counted) continue;
        if (const std::optional<double> value = live(_rows[j])) roll = roll.value_or(0) + *value;
      }
      i = j - 1;
    }
    if (!counted) continue;
    double& sum = row.completed ? sums.completed : sums.open;
    if (roll) {
      sum += *roll;
    } else if (const std::optional<double> own = live(row)) {
      sum += *own;
    }
  }
  return sums;
}

double TaskListScreenState::_amountSum(const QString& key, bool completed) const {
  const AmountSums sums = _amountSums(key, completed);
  return completed ? sums.completed : sums.open;
}

QString TaskListScreenState::_amountTotal(const QString& key) const {
  return _amountTotalOf(key, _amountSum(key, true));
}

QString TaskListScreenState::_amountTotalOf(const QString& key, double sum) const {
  const QString total = amount_format::formatAmount(_decimalsOf(key), sum);
  const QString symbol = _symbolOf(key);
  return symbol.isEmpty() ? total : symbol + u' ' + total;
}
