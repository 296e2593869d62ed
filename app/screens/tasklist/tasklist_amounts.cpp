// The cell editors' texts as the amounts of accounting columns read them, and the column totals shown
// with the column's format.
#include "screens/tasklist/tasklist_screen.h"
#include "tasks/amount_format.h"

QString TaskListScreenState::_amountTotal(const QString& key) const {
  return _amountTotalOf(key, model_.amounts().sum(key, true));
}

QString TaskListScreenState::_amountTotalOf(const QString& key, double sum) const {
  const QString total = amount_format::formatAmount(model_.formats().decimalsOf(key), sum);
  const QString symbol = model_.formats().symbolOf(key);
  return symbol.isEmpty() ? total : symbol + u' ' + total;
}
