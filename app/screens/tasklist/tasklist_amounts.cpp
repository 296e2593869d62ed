// Amounts of accounting columns: a cell's value from its editor or its field,
// a parent's roll-up of its sub-tasks, and the column totals of the open and
// the completed tasks. A cell's value and a roll-up read the rows and the
// editors as they stand; the totals come from the block amounts kept since.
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
  // Only built rows have editors. The few rows read again after an edit look theirs up by cell key; a
  // walk of the whole column finds the column's editors once, by their rows' ids, and with none reads
  // each row's field alone.
  constexpr int kKeyedReads = 32;
  QString cellKey;
  cellKey.reserve(64);
  int reads = 0;
  std::optional<QHash<QString, const ui::TextEditingController*>> editors;
  return _amountTotals.sums(_rows, key, only, [&](const TaskRow& row) -> std::optional<double> {
    if (++reads <= kKeyedReads) return liveAmountInto(cellKey, _cellCtrls, key, row);
    if (!editors) {
      editors.emplace();
      for (const auto& [cell, controller] : _cellCtrls) {
        const qsizetype space = cell.indexOf(u' ');
        if (QStringView(cell).sliced(space + 1) == key) editors->insert(cell.left(space), controller.get());
      }
    }
    if (!editors->isEmpty())
      if (const auto editor = editors->constFind(row.id); editor != editors->cend())
        return amount_formula::evalAmount((*editor)->text());
    const auto field = row.fields.constFind(key);
    return field == row.fields.cend() ? std::nullopt : amount_formula::evalAmount(*field);
  });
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
