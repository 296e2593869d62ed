// Field editors that change one field of one task through a dialog rather
// than by typing in its cell: the number entries for priority and count
// cells and the amount entry of accounting cells, which may make its column.
#include "editor/text_editor.h"
#include "screens/tasklist/tasklist_screen.h"
#include "tasks/amount_formula.h"

void TaskListScreenState::_putCellValue(const QString& taskId, const QString& key, const QString& text) {
  showInCell(taskId, key, text);
  _commitCell(taskId, key, text);
  rebuild();
  if (!text.isEmpty()) _showColumn(key);
}

QCoro::Task<> TaskListScreenState::_enterPriority(TaskRow row) {
  const auto keep = shared_from_this();
  const TaskRow task = row;
  if (!view_.askNumber) co_return;
  auto asked = view_.askNumber({task.fields.value(QStringLiteral("priority")), QStringLiteral("Priority"),
                                QStringLiteral("A number to rank this task by")});
  const std::optional<QString> text = co_await asked;
  if (!text || !_mounted) co_return;
  QString clean;
  for (const QChar c : *text)
    if ((c >= u'0' && c <= u'9') || c == u'.') clean += c;
  _putCellValue(task.id, QStringLiteral("priority"), clean);
}

QCoro::Task<> TaskListScreenState::_enterCount(TaskRow row, QString key) {
  const auto keep = shared_from_this();
  const TaskRow task = row;
  const QString column = key;
  const ColDef* col = _colByKey(column);
  if (!col || !view_.askNumber) co_return;
  auto asked = view_.askNumber(
      {task.fields.value(column), _colDisplayName(*col), QStringLiteral("A number — decimals are fine")});
  const std::optional<QString> text = co_await asked;
  if (!text || !_mounted) co_return;
  _putCellValue(task.id, column, text_editor::sanitizeDecimal(text->trimmed()));
}

QCoro::Task<> TaskListScreenState::_enterAmount(TaskRow row, std::optional<QString> key) {
  const auto keep = shared_from_this();
  const TaskRow task = row;
  const std::optional<QString> givenKey = key;
  if (!view_.askAmountEntry) co_return;
  const ColDef* col = givenKey ? _colByKey(*givenKey) : nullptr;
  const std::optional<QString> column = col ? std::optional(col->key) : std::nullopt;

  const TaskRow* parent = _isSubFlag(task) ? _refParentOf(task) : nullptr;
  const TaskRow& ref = parent ? *parent : task;
  const double total = column ? _amountSum(*column, ref.completed) : 0;
  const bool ownUncounted = column && !parent && _rollupAmount(*column, task).has_value();

  // The format of a column still to be made, as the format button leaves it.
  auto chosen = std::make_shared<std::optional<AmountSpec>>();
  AmountEntryAsk ask;
  ask.format = column ? AmountSpec{col->label, _symbolOf(*column), _decimalsOf(*column)}
                      : AmountSpec{QString(), QString(), -1};
  ask.text = column ? task.fields.value(*column) : QString();
  ask.total = total;
  if (!ownUncounted) ask.base = total - (column ? _liveAmount(*column, task).value_or(0) : 0);
  const std::weak_ptr<TaskListScreenState> weak = weak_from_this();
  if (column) {
    const QString k = *column;
    ask.onFormat = [weak, k]() -> QCoro::Task<std::optional<AmountSpec>> {
      const auto self = weak.lock();
      if (!self) co_return std::nullopt;
      co_await self->_openAmountSettings(k);
      const ColDef* c = self->_colByKey(k);
      if (!c) co_return std::nullopt;
      co_return AmountSpec{c->label, self->_symbolOf(k), self->_decimalsOf(k)};
    };
  } else {
    ask.onFormat = [weak, chosen]() -> QCoro::Task<std::optional<AmountSpec>> {
      const auto self = weak.lock();
      if (!self || !self->view_.askAmountColumn) co_return std::nullopt;
      AmountColumnAsk columnAsk;
      columnAsk.isNew = true;
      columnAsk.spec = chosen->value_or(AmountSpec{QString(), QString(), -1});
      columnAsk.existing = self->_existingNames();
      auto asked = self->view_.askAmountColumn(columnAsk);
      const std::optional<AmountSpec> spec = co_await asked;
      if (spec) *chosen = spec;
      co_return spec;
    };
  }
  auto asked = view_.askAmountEntry(ask);
  const std::optional<QString> typed = co_await asked;
  if (!typed || !_mounted) co_return;
  const QString text = amount_formula::sanitizeFormula(*typed).trimmed();
  QString target = column.value_or(QString());
  if (!column) {
    if (text.isEmpty()) co_return;
    const AmountSpec spec = chosen->value_or(AmountSpec{QString(), QString(), -1});
    target = co_await _createAmountColumn(spec);
    if (!_mounted || target.isEmpty()) co_return;
  }
  _putCellValue(task.id, target, text);
}
