// The cell editors' texts as the amounts of accounting columns read them, and the column totals shown
// with the column's format.
#include "screens/tasklist/tasklist_screen.h"
#include "tasks/amount_format.h"

std::optional<QString> CellEditorTexts::text(const QString& taskId, const QString& columnKey) const {
  key_.resize(0);
  key_.append(taskId).append(u' ').append(columnKey);
  const auto editor = editors_.find(key_);
  if (editor == editors_.end()) return std::nullopt;
  return editor->second->text();
}

QHash<QString, QString> CellEditorTexts::columnTexts(const QString& columnKey) const {
  QHash<QString, QString> texts;
  for (const auto& [cell, editor] : editors_) {
    const qsizetype space = cell.indexOf(u' ');
    if (QStringView(cell).sliced(space + 1) == columnKey) texts.insert(cell.left(space), editor->text());
  }
  return texts;
}

QString TaskListScreenState::_amountTotal(const QString& key) const {
  return _amountTotalOf(key, model_.amounts().sum(key, true));
}

QString TaskListScreenState::_amountTotalOf(const QString& key, double sum) const {
  const QString total = amount_format::formatAmount(model_.formats().decimalsOf(key), sum);
  const QString symbol = model_.formats().symbolOf(key);
  return symbol.isEmpty() ? total : symbol + u' ' + total;
}
