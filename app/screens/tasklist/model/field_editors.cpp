// The field editors of a task list's cells.
#include "screens/tasklist/model/field_editors.h"

#include "base/clock.h"
#include "tasks/amount_formula.h"
#include "tasks/calendar_link.h"
#include "text/typing_rules.h"

// Everything is kept by reference, and a step waiting on its dialog uses this object and the host
// again when it resumes. Both must therefore stay alive until the pending steps end; a closed list
// is told by listShown, not by the host being gone.
FieldEditors::FieldEditors(FieldEditorHost& host, const FieldDialogs& dialogs, const TaskRows& rows,
                           const TaskWrites& writes, const TaskAmounts& amounts, const ColumnFormats& formats,
                           const ListViewSettings& listView)
    : host_(host),
      dialogs_(dialogs),
      rows_(rows),
      writes_(writes),
      amounts_(amounts),
      formats_(formats),
      listView_(listView) {}

QCoro::Task<> FieldEditors::enterPriority(TaskRow row) {
  // The row is held by value, so the list's rows may change while the dialog is open; after the
  // wait only the id is used.
  const TaskRow task = row;
  if (!dialogs_.askNumber) co_return;
  auto asked = dialogs_.askNumber({task.fields.value(QStringLiteral("priority")), QStringLiteral("Priority"),
                                   QStringLiteral("A number to rank this task by")});
  const std::optional<QString> text = co_await asked;
  // No value leaves the cell as it was, while an empty text counts as an answer and goes on to the
  // cell.
  if (!text || !host_.listShown()) co_return;
  QString clean;
  // The test is by character, not by number: "#12 b" becomes "12", and a text without any ASCII
  // digit or point becomes empty.
  for (const QChar c : *text)
    if ((c >= u'0' && c <= u'9') || c == u'.') clean += c;
  host_.putCellValue(task.id, QStringLiteral("priority"), clean);
}

QCoro::Task<> FieldEditors::enterCount(TaskRow row, QString key) {
  const TaskRow task = row;
  const QString column = key;
  const ColDef* col = host_.column(column);
  // The column pointer is read only up to the opening of the dialog, since the columns may be
  // rebuilt during the wait; after it the copied key names the column.
  if (!col || !dialogs_.askNumber) co_return;
  auto asked = dialogs_.askNumber(
      {task.fields.value(column), host_.columnName(*col), QStringLiteral("A number — decimals are fine")});
  const std::optional<QString> text = co_await asked;
  if (!text || !host_.listShown()) co_return;
  host_.putCellValue(task.id, column, typing_rules::sanitizeDecimal(text->trimmed()));
}

QCoro::Task<> FieldEditors::enterAmount(TaskRow row, std::optional<QString> key) {
  const TaskRow task = row;
  const std::optional<QString> givenKey = key;
  if (!dialogs_.askAmountEntry) co_return;
  const ColDef* col = givenKey ? host_.column(*givenKey) : nullptr;
  // A key that the host does not know counts as no key at all, so it also leads to the making of a
  // new column below.
  const std::optional<QString> column = col ? std::optional(col->key) : std::nullopt;

  // A sub-task goes by the task above it: the total is that of the section the parent is in, even
  // when the sub-task's own completed state differs. When no parent is found, the row stands for
  // itself.
  const TaskRow* parent = TaskRows::isSub(task) ? amounts_.refParentOf(task) : nullptr;
  const TaskRow& ref = parent ? *parent : task;
  const double total = column ? amounts_.sum(*column, ref.completed) : 0;
  // True for a top task when at least one sub-task after it holds an amount. Its own amount is
  // then not taken as part of the total, so no base is given below.
  const bool ownUncounted = column && !parent && amounts_.rollup(*column, task).has_value();

  // The format of a column still to be made, as the format button leaves it.
  auto chosen = std::make_shared<std::optional<AmountSpec>>();
  AmountEntryAsk ask;
  ask.format = column ? AmountSpec{col->label, formats_.symbolOf(*column), formats_.decimalsOf(*column)}
                      : AmountSpec{QString(), QString(), -1};
  ask.text = column ? task.fields.value(*column) : QString();
  ask.total = total;
  // The base is the total without this cell: a total of 100 with 30 in the cell gives 70. A cell
  // that holds no number takes off 0, and without a column the base is 0.
  if (!ownUncounted) ask.base = total - (column ? amounts_.live(*column, task).value_or(0) : 0);
  if (column) {
    const QString k = *column;
    // The captures live in the closure and not in the coroutine's frame, so the closure has to be
    // kept until the task it returned has ended.
    ask.onFormat = [this, k]() -> QCoro::Task<std::optional<AmountSpec>> {
      if (!host_.listShown()) co_return std::nullopt;
      co_await host_.openAmountSettings(k);
      // The settings dialog may have renamed or removed the column, or the list may have closed
      // meanwhile, so the column is looked up afresh before its label and format are read.
      const ColDef* c = host_.listShown() ? host_.column(k) : nullptr;
      if (!c) co_return std::nullopt;
      co_return AmountSpec{c->label, formats_.symbolOf(k), formats_.decimalsOf(k)};
    };
  } else {
    // There is no column to change yet, so the choice is only kept in the shared value, which the
    // steps after the dialog read when they make the column. Opening the format again starts from
    // the last choice.
    ask.onFormat = [this, chosen]() -> QCoro::Task<std::optional<AmountSpec>> {
      if (!host_.listShown() || !dialogs_.askAmountColumn) co_return std::nullopt;
      AmountColumnAsk columnAsk;
      columnAsk.isNew = true;
      columnAsk.spec = chosen->value_or(AmountSpec{QString(), QString(), -1});
      columnAsk.existing = host_.existingNames();
      auto asked = dialogs_.askAmountColumn(columnAsk);
      const std::optional<AmountSpec> spec = co_await asked;
      // A cancelled format dialog returns none but leaves an earlier choice in force.
      if (spec) *chosen = spec;
      co_return spec;
    };
  }
  auto asked = dialogs_.askAmountEntry(ask);
  const std::optional<QString> typed = co_await asked;
  if (!typed || !host_.listShown()) co_return;
  const QString text = amount_formula::sanitizeFormula(*typed).trimmed();
  QString target = column.value_or(QString());
  if (!column) {
    // An empty text makes no column; with an existing column it goes on and is put into the cell.
    if (text.isEmpty()) co_return;
    const AmountSpec spec = chosen->value_or(AmountSpec{QString(), QString(), -1});
    target = co_await host_.createAmountColumn(spec);
    // Making the column is another wait, so the earlier check that the list is shown no longer
    // counts.
    if (!host_.listShown() || target.isEmpty()) co_return;
  }
  host_.putCellValue(task.id, target, text);
}

// ---- choices ----

QList<ChoiceTileSpec> FieldEditors::choiceValues(const QString& key) {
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
  // A key other than these two, compared exactly, has no choices.
  return {};
}

QCoro::Task<> FieldEditors::pickChoice(TaskRow row, QString key) {
  const TaskRow task = row;
  const QString column = key;
  const ColDef* col = host_.column(column);
  if (!col || !dialogs_.askChoice || writes_.viewOnly()) co_return;
  ChoiceAsk ask;
  ask.key = column;
  ask.title = host_.columnName(*col);
  ask.description = builtInDescription(column);
  ask.options = choiceValues(column);
  ask.current = task.fields.value(column);
  // The five efforts give 5, all in one row; the four statuses give 2, so two rows of two.
  ask.perRow = ask.options.size() > 4 ? int(ask.options.size()) : 2;
  auto asked = dialogs_.askChoice(ask);
  const std::optional<QString> value = co_await asked;
  if (!value || !host_.listShown()) co_return;
  // The field is set on the row as it stands after the wait; the copy from before it serves only
  // when the id is no longer found.
  const TaskRow* current = rows_.byId(task.id);
  host_.setField(current ? *current : task, column, *value);
  // Clearing a field is no reason to bring its column into view.
  if (!value->isEmpty()) host_.showColumn(column);
}

// ---- location ----

QStringList FieldEditors::locationSuggestions() const {
  QStringList out;
  for (const TaskRow& row : rows_.all()) {
    const QString place = row.fields.value(QStringLiteral("location")).trimmed();
    // Texts are compared after trimming but with their case: " Office " adds nothing to "Office",
    // while "office" is offered as well.
    if (!place.isEmpty() && !out.contains(place)) out.push_back(place);
  }
  return out;
}

QCoro::Task<> FieldEditors::pickLocation(TaskRow row) {
  const TaskRow task = row;
  if (writes_.viewOnly() || !dialogs_.askLocation) co_return;
  const QString key = QStringLiteral("location");
  auto asked = dialogs_.askLocation(task.fields.value(key), locationSuggestions());
  const std::optional<QString> place = co_await asked;
  if (!place || !host_.listShown()) co_return;
  const TaskRow* current = rows_.byId(task.id);
  const TaskRow& target = current ? *current : task;
  host_.showInCell(task.id, key, *place);
  host_.setField(target, key, *place);
  if (!place->isEmpty()) host_.showColumn(key);
  // This comes after the field is set, and clearing the place counts as a change too, so it also
  // leads to a sync.
  if (calendar_link::taskLinkEnabled(target.fields.value(QStringLiteral("gcalOn")),
                                     listView_.calendarSync()) &&
      dialogs_.syncCalendar)
    dialogs_.syncCalendar();
}

// ---- dates ----

QCoro::Task<> FieldEditors::pickDate(TaskRow row, QString key) {
  const TaskRow task = row;
  const QString column = key;
  // The deadline is handed over whole to the schedule dialog; nothing below applies to it.
  if (column == u"deadline") {
    co_await host_.editSchedule(task, DeadlineFocus::when);
    co_return;
  }
  if (column != u"completed_date" || !dialogs_.askDate || writes_.viewOnly()) co_return;
  const std::optional<QDateTime> stored = schedule::readIso(task.fields.value(column));
  // A missing or unreadable date starts the dialogs at the present moment. A stored one is turned
  // to local time first, as the day and time picked are local too.
  const QDateTime initial = stored ? stored->toLocalTime() : Clock::now();
  const int year = Clock::now().date().year();
  // The bounds move with the current year: in 2025 they are 1 January 2023 and 1 January 2031.
  auto askedDay = dialogs_.askDate(initial.date(), QDate(year - 2, 1, 1), QDate(year + 6, 1, 1));
  const std::optional<QDate> day = co_await askedDay;
  if (!day || !host_.listShown()) co_return;
  std::optional<QTime> time;
  if (dialogs_.askTime) {
    auto askedTime = dialogs_.askTime(QTime(initial.time().hour(), initial.time().minute()));
    time = co_await askedTime;
    if (!host_.listShown()) co_return;
  }
  // The day alone is enough: without a time dialog, or when it gives no time, midnight is used. 5
  // March 2025 then becomes "2025-03-05T00:00:00.000", local time with no zone written.
  const QTime at = time ? QTime(time->hour(), time->minute()) : QTime(0, 0);
  const QString value =
      QDateTime(*day, at, Qt::LocalTime).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
  const TaskRow* current = rows_.byId(task.id);
  host_.setField(current ? *current : task, column, value);
}

// ---- text prompt ----

QCoro::Task<> FieldEditors::promptValue(TaskRow row, QString key) {
  const TaskRow task = row;
  const QString column = key;
  const ColDef* col = host_.column(column);
  if (!col || !dialogs_.askText) co_return;
  auto asked = dialogs_.askText(task.fields.value(column), host_.columnName(*col));
  const std::optional<QString> text = co_await asked;
  if (!text || !host_.listShown()) co_return;
  // Only the outer white space goes; a text of nothing but spaces is put as an empty one.
  host_.putCellValue(task.id, column, text->trimmed());
}

// ---- the schedule blocker ----

std::optional<QString> FieldEditors::scheduleBlocker(const TaskRow& row,
                                                     const std::optional<TaskSchedule>& sched) const {
  // A schedule passed in is enough even if the row's fields hold none. This test comes first, so a
  // task without a schedule gets this message also when the column is hidden.
  if (!sched && !TaskSchedule::fromFields(row.fields))
    return QStringLiteral("Notification and Repeat work from the task's schedule — click to set one");
  if (!host_.scheduleShown()) return QStringLiteral("The Schedule column is hidden — click to edit");
  return std::nullopt;
}
