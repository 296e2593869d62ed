// Field editors that change one field of one task through a dialog rather
// than by typing in its cell: the number entries for priority and count
// cells, the amount entry of accounting cells, which may make its column,
// the choice menu of status and effort, the location picker, the completion
// date and the one-field prompt of text columns.
#include "base/clock.h"
#include "screens/tasklist/column_dialogs_model.h"
#include "screens/tasklist/tasklist_screen.h"
#include "tasks/amount_formula.h"
#include "tasks/calendar_link.h"
#include "text/typing_rules.h"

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
  _putCellValue(task.id, column, typing_rules::sanitizeDecimal(text->trimmed()));
}

QCoro::Task<> TaskListScreenState::_enterAmount(TaskRow row, std::optional<QString> key) {
  const auto keep = shared_from_this();
  const TaskRow task = row;
  const std::optional<QString> givenKey = key;
  if (!view_.askAmountEntry) co_return;
  const ColDef* col = givenKey ? _colByKey(*givenKey) : nullptr;
  const std::optional<QString> column = col ? std::optional(col->key) : std::nullopt;

  const TaskRow* parent = TaskRows::isSub(task) ? amounts_.refParentOf(task) : nullptr;
  const TaskRow& ref = parent ? *parent : task;
  const double total = column ? amounts_.sum(*column, ref.completed) : 0;
  const bool ownUncounted = column && !parent && amounts_.rollup(*column, task).has_value();

  // The format of a column still to be made, as the format button leaves it.
  auto chosen = std::make_shared<std::optional<AmountSpec>>();
  AmountEntryAsk ask;
  ask.format = column ? AmountSpec{col->label, formats_.symbolOf(*column), formats_.decimalsOf(*column)}
                      : AmountSpec{QString(), QString(), -1};
  ask.text = column ? task.fields.value(*column) : QString();
  ask.total = total;
  if (!ownUncounted) ask.base = total - (column ? amounts_.live(*column, task).value_or(0) : 0);
  const std::weak_ptr<TaskListScreenState> weak = weak_from_this();
  if (column) {
    const QString k = *column;
    ask.onFormat = [weak, k]() -> QCoro::Task<std::optional<AmountSpec>> {
      const auto self = weak.lock();
      if (!self) co_return std::nullopt;
      co_await self->_openAmountSettings(k);
      const ColDef* c = self->_colByKey(k);
      if (!c) co_return std::nullopt;
      co_return AmountSpec{c->label, self->formats().symbolOf(k), self->formats().decimalsOf(k)};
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

// ---- choices ----

QList<ChoiceTileSpec> TaskListScreenState::_choiceValues(const QString& key) {
  if (key == u"status")
    return {{QStringLiteral("Not started"), QStringLiteral("Not started"), {}, 0xFF8A94A6},
            {QStringLiteral("In progress"), QStringLiteral("In progress"), {}, 0xFF3B8EEA},
            {QStringLiteral("Done"), QStringLiteral("Done"), {}, 0xFF2FA36B},
            {QStringLiteral("Blocked"), QStringLiteral("Blocked"), {}, 0xFFE5534B}};
  if (key == u"effort")
    return {{QStringLiteral("XS"), QStringLiteral("XS"), QStringLiteral("Extra small"), 0xFF2FA36B},
            {QStringLiteral("S"), QStringLiteral("S"), QStringLiteral("Small"), 0xFF7CB342},
            {QStringLiteral("M"), QStringLiteral("M"), QStringLiteral("Medium"), 0xFFDAA227},
            {QStringLiteral("L"), QStringLiteral("L"), QStringLiteral("Large"), 0xFFF08C3A},
            {QStringLiteral("XL"), QStringLiteral("XL"), QStringLiteral("Extra large"), 0xFFE5534B}};
  return {};
}

QCoro::Task<> TaskListScreenState::_pickChoice(TaskRow row, QString key) {
  const auto keep = shared_from_this();
  const TaskRow task = row;
  const QString column = key;
  const ColDef* col = _colByKey(column);
  if (!col || !view_.askChoice || store_->isViewOnly(docId_)) co_return;
  ChoiceAsk ask;
  ask.key = column;
  ask.title = _colDisplayName(*col);
  ask.description = column_dialogs::description(column);
  ask.options = _choiceValues(column);
  ask.current = task.fields.value(column);
  ask.perRow = ask.options.size() > 4 ? int(ask.options.size()) : 2;
  auto asked = view_.askChoice(ask);
  const std::optional<QString> value = co_await asked;
  if (!value || !_mounted) co_return;
  const TaskRow* current = rows_.byId(task.id);
  _setField(current ? *current : task, column, *value);
  if (!value->isEmpty()) _showColumn(column);
}

// ---- location ----

QStringList TaskListScreenState::_locationSuggestions() const {
  QStringList out;
  for (const TaskRow& row : rows_.all()) {
    const QString place = row.fields.value(QStringLiteral("location")).trimmed();
    if (!place.isEmpty() && !out.contains(place)) out.push_back(place);
  }
  return out;
}

QCoro::Task<> TaskListScreenState::_pickLocation(TaskRow row) {
  const auto keep = shared_from_this();
  const TaskRow task = row;
  if (store_->isViewOnly(docId_) || !view_.askLocation) co_return;
  const QString key = QStringLiteral("location");
  auto asked = view_.askLocation(task.fields.value(key), _locationSuggestions());
  const std::optional<QString> place = co_await asked;
  if (!place || !_mounted) co_return;
  const TaskRow* current = rows_.byId(task.id);
  const TaskRow& target = current ? *current : task;
  showInCell(task.id, key, *place);
  _setField(target, key, *place);
  if (!place->isEmpty()) _showColumn(key);
  if (calendar_link::taskLinkEnabled(target.fields.value(QStringLiteral("gcalOn")),
                                     listView_.calendarSync()) &&
      view_.syncCalendar)
    view_.syncCalendar();
}

// ---- dates ----

QCoro::Task<> TaskListScreenState::_pickDate(TaskRow row, QString key) {
  const auto keep = shared_from_this();
  const TaskRow task = row;
  const QString column = key;
  if (column == u"deadline") {
    co_await _editDeadline(task, DeadlineFocus::when);
    co_return;
  }
  if (column != u"completed_date" || !view_.askDate || store_->isViewOnly(docId_)) co_return;
  const std::optional<QDateTime> stored = schedule::readIso(task.fields.value(column));
  const QDateTime initial = stored ? stored->toLocalTime() : Clock::now();
  const int year = Clock::now().date().year();
  auto askedDay = view_.askDate(initial.date(), QDate(year - 2, 1, 1), QDate(year + 6, 1, 1));
  const std::optional<QDate> day = co_await askedDay;
  if (!day || !_mounted) co_return;
  std::optional<QTime> time;
  if (view_.askTime) {
    auto askedTime = view_.askTime(QTime(initial.time().hour(), initial.time().minute()));
    time = co_await askedTime;
    if (!_mounted) co_return;
  }
  const QTime at = time ? QTime(time->hour(), time->minute()) : QTime(0, 0);
  const QString value =
      QDateTime(*day, at, Qt::LocalTime).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
  const TaskRow* current = rows_.byId(task.id);
  _setField(current ? *current : task, column, value);
}

// ---- text prompt ----

QCoro::Task<> TaskListScreenState::_promptCellValue(TaskRow row, QString key) {
  const auto keep = shared_from_this();
  const TaskRow task = row;
  const QString column = key;
  const ColDef* col = _colByKey(column);
  if (!col || !view_.askText) co_return;
  auto asked = view_.askText(task.fields.value(column), _colDisplayName(*col));
  const std::optional<QString> text = co_await asked;
  if (!text || !_mounted) co_return;
  _putCellValue(task.id, column, text->trimmed());
}

// ---- the schedule blocker ----

std::optional<QString> TaskListScreenState::_schedBlocker(const TaskRow& row,
                                                          const std::optional<TaskSchedule>& sched) const {
  if (!sched && !TaskSchedule::fromFields(row.fields))
    return QStringLiteral("Notification and Repeat work from the task's schedule — click to set one");
  if (!_schedColShown()) return QStringLiteral("The Schedule column is hidden — click to edit");
  return std::nullopt;
}
