// The field editors of a list's cells with dialogs that answer at once and the rest of the list recorded:
// the numbers they keep, the amount that makes its column, the choices, the location with its
// suggestions and the calendar sync, the completion date, the schedule's own dialog, and why Notification
// and Repeat wait for a schedule.
#include "screens/tasklist/model/field_editors.h"

#include <gtest/gtest.h>

#include "memory_task_store.h"
#include "screens/tasklist/model/task_list_model.h"
#include "task_outcome.h"
#include "typed_cell_texts.h"

namespace {

// The rest of the list, as the field editors reach it: every step is written down.
class RecordingHost final : public FieldEditorHost {
 public:
  bool shown = true;
  bool schedule = true;
  QList<ColDef> columns;
  // Only the calls that act on the list are written down, in call order; the questions above and
  // below leave no trace. Tests compare the whole list, so an extra or misplaced step fails them.
  QStringList steps;

  bool listShown() const override { return shown; }
  // The pointer goes into columns and may dangle after the next addColumn. An unknown key gives
  // nullptr, which is how a test gets a column the list does not have.
  const ColDef* column(const QString& key) const override {
    const auto it = std::ranges::find(columns, key, &ColDef::key);
    return it == columns.end() ? nullptr : &*it;
  }
  QString columnName(const ColDef& col) const override { return col.label; }
  ColumnNames existingNames() const override { return {{"cost", true}}; }
  bool scheduleShown() const override { return schedule; }
  void showColumn(const QString& key) override { steps.push_back("show " + key); }
  // Not part of the host's interface: tests call it to give the list a column.
  void addColumn(const QString& key, const QString& label, const QString& type = "text") {
    ColDef col;
    col.key = key;
    col.label = label;
    col.type = type;
    columns.push_back(col);
  }
  // The key is fixed, so a later "put 1 c1=..." step shows that the editor wrote to the key
  // returned here. No ColDef is added to columns.
  QCoro::Task<QString> createAmountColumn(AmountSpec spec) override {
    steps.push_back("column " + spec.name + u' ' + spec.symbol);
    co_return QStringLiteral("c1");
  }
  QCoro::Task<> openAmountSettings(QString key) override {
    steps.push_back("settings " + key);
    co_return;
  }
  QCoro::Task<> editSchedule(TaskRow row, DeadlineFocus focus) override {
    steps.push_back("schedule " + row.id + (focus == DeadlineFocus::when ? " when" : " other"));
    co_return;
  }
  void putCellValue(const QString& taskId, const QString& key, const QString& text) override {
    steps.push_back("put " + taskId + u' ' + key + u'=' + text);
  }
  void showInCell(const QString& taskId, const QString& key, const QString& value) override {
    steps.push_back("cell " + taskId + u' ' + key + u'=' + value);
  }
  void setField(const TaskRow& row, const QString& key, const QString& value) override {
    steps.push_back("set " + row.id + u' ' + key + u'=' + value);
  }
};

class FieldEditorsTest : public ::testing::Test {
 protected:
  // The result is checked right after the task is handed over, so the dialogs a test sets should
  // answer with co_return and not wait for anything.
  void run(QCoro::Task<> task) { EXPECT_TRUE(watch(std::move(task))->succeeded()); }
  // Orders are 60000 apart: the first row gets 60000, the second 120000. The whole list is handed
  // to rows again on each call, and the returned reference lasts only until the next add, which
  // may move the list's items.
  TaskRow& add(const QString& id, const FieldList& fields = {}) {
    TaskRow row;
    row.id = id;
    row.order = 60000.0 * double(list.size() + 1);
    for (const auto& [key, value] : fields) row.fields.insert(key, value);
    list.push_back(row);
    rows.replace(list);
    return list.back();
  }
  // byId is dereferenced unchecked, so the id must have been added before.
  const TaskRow& held(const QString& id) { return *rows.byId(id); }

  QList<TaskRow> list;
  std::shared_ptr<MemoryTaskStore> store = std::make_shared<MemoryTaskStore>();
  TypedTexts cells;
  // Members are built in the order they are declared: the model needs store and cells, the
  // references below point into the model, and editors takes host, dialogs and those references.
  // Keep this order when adding a member.
  TaskListModel model{"list", store, cells};
  TaskRows& rows = model.rows();
  ColumnFormats& formats = model.formats();
  ListViewSettings& listView = model.listView();
  RecordingHost host;
  // Empty when editors is built; each test fills in the dialogs it expects afterwards, and the
  // editors still find them.
  FieldDialogs dialogs;
  FieldEditors editors{host, dialogs, rows, model.writes(), model.amounts(), formats, listView};
};

TEST_F(FieldEditorsTest, NumberEntriesKeepWhatMakesANumber) {
  add("1", {{"priority", "3"}});
  host.addColumn("Pages", "Pages", "count");
  QList<NumberAsk> asked;
  std::optional<QString> answer;
  dialogs.askNumber = [&](NumberAsk ask) -> QCoro::Task<std::optional<QString>> {
    asked.push_back(ask);
    co_return answer;
  };
  // Characters that cannot belong to a number are removed from the answer: "x1.5a" is put as 1.5
  // and, further down, " -2.5x " as -2.5.
  answer = "x1.5a";
  run(editors.enterPriority(held("1")));
  ASSERT_EQ(asked.size(), 1);
  EXPECT_EQ(asked[0].value, "3");
  EXPECT_EQ(asked[0].title, "Priority");
  answer = " -2.5x ";
  run(editors.enterCount(held("1"), "Pages"));
  EXPECT_EQ(asked.last().title, "Pages");
  // No answer means the dialog was cancelled: it counts as asked but puts nothing.
  answer = std::nullopt;
  run(editors.enterPriority(held("1")));
  run(editors.enterCount(held("1"), "Nope"));
  EXPECT_EQ(asked.size(), 3) << "no entry for a column the list does not have";
  answer = "7";
  // With the list no longer shown the answer 7 must not be written, which is why the steps below
  // have no third entry.
  host.shown = false;
  run(editors.enterPriority(held("1")));
  EXPECT_EQ(host.steps, (QStringList{"put 1 priority=1.5", "put 1 Pages=-2.5"}));
}

TEST_F(FieldEditorsTest, AnAmountWithoutAColumnMakesOneInTheChosenFormat) {
  add("1");
  std::optional<QString> typed = "12.5";
  std::optional<AmountSpec> formatted;
  dialogs.askAmountColumn = [&](AmountColumnAsk ask) -> QCoro::Task<std::optional<AmountSpec>> {
    EXPECT_TRUE(ask.isNew);
    EXPECT_EQ(ask.existing, (ColumnNames{{"cost", true}}));
    co_return AmountSpec{"Cost", "€", 2};
  };
  dialogs.askAmountEntry = [&](AmountEntryAsk ask) -> QCoro::Task<std::optional<QString>> {
    // Without a column there is no name or symbol yet, the decimals are -1 and there is nothing to
    // total.
    EXPECT_EQ(ask.format, (AmountSpec{QString(), QString(), -1}));
    EXPECT_EQ(ask.total, 0);
    // The entry dialog opens the column dialog through onFormat and gets the chosen format back.
    // The column itself is made only after an amount is typed, and before the put that needs its
    // key.
    formatted = co_await ask.onFormat();
    co_return typed;
  };
  run(editors.enterAmount(held("1"), std::nullopt));
  EXPECT_EQ(formatted, (AmountSpec{"Cost", "€", 2}));
  EXPECT_EQ(host.steps, (QStringList{"column Cost €", "put 1 c1=12.5"}));

  host.steps.clear();
  // The format is chosen again in this run, so it is the blank amount alone that stops the column
  // from being made.
  typed = "  ";
  run(editors.enterAmount(held("1"), std::nullopt));
  EXPECT_TRUE(host.steps.isEmpty()) << "nothing typed makes no column";
}

TEST_F(FieldEditorsTest, AnAmountOfAColumnShowsItsTotalAndItsFormatButtonOpensTheColumn) {
  formats.setAmountFormat("c1", "$", 1);
  formats.setType("c1", "number");
  add("1", {{"c1", "4"}});
  add("2", {{"c1", "6"}});
  host.addColumn("c1", "Cost", "number");
  std::optional<AmountSpec> formatted;
  dialogs.askAmountEntry = [&](AmountEntryAsk ask) -> QCoro::Task<std::optional<QString>> {
    EXPECT_EQ(ask.format, (AmountSpec{"Cost", "$", 1}));
    EXPECT_EQ(ask.text, "4");
    // The total is 4 + 6 = 10 over both rows, and the base is 10 - 4 = 6, to which a dialog can
    // add what is being typed.
    EXPECT_EQ(ask.total, 10);
    EXPECT_EQ(ask.base, 6) << "the total without this task's amount";
    formatted = co_await ask.onFormat();
    // The sum is passed on as typed: the put step holds 4+1, not 5.
    co_return QStringLiteral("4+1");
  };
  run(editors.enterAmount(held("1"), QString("c1")));
  // The recorded settings step changes no format, so onFormat gives back the one the column
  // already had.
  EXPECT_EQ(formatted, (AmountSpec{"Cost", "$", 1}));
  EXPECT_EQ(host.steps, (QStringList{"settings c1", "put 1 c1=4+1"}));
}

TEST_F(FieldEditorsTest, AChoiceIsSetAndShowsItsColumnUnlessCleared) {
  add("1", {{"status", "Done"}});
  host.addColumn("status", "Status");
  host.addColumn("effort", "Effort");
  QList<ChoiceAsk> asked;
  std::optional<QString> answer = "Blocked";
  dialogs.askChoice = [&](ChoiceAsk ask) -> QCoro::Task<std::optional<QString>> {
    asked.push_back(ask);
    co_return answer;
  };
  run(editors.pickChoice(held("1"), "status"));
  ASSERT_EQ(asked.size(), 1);
  EXPECT_EQ(asked[0].title, "Status");
  EXPECT_EQ(asked[0].description, "Not started, in progress, done…");
  EXPECT_EQ(asked[0].current, "Done");
  EXPECT_EQ(asked[0].options.size(), 4);
  EXPECT_EQ(asked[0].perRow, 2);
  // An empty answer is a choice to clear, unlike no answer: the field is set to empty, but its
  // column is not brought into view.
  answer = "";
  run(editors.pickChoice(held("1"), "effort"));
  EXPECT_EQ(asked[1].options.size(), 5);
  EXPECT_EQ(asked[1].perRow, 5) << "the five sizes on one row";
  EXPECT_EQ(asked[1].options[0].longName, "Extra small");
  EXPECT_EQ(host.steps, (QStringList{"set 1 status=Blocked", "show status", "set 1 effort="}));

  store->viewOnly = true;
  run(editors.pickChoice(held("1"), "status"));
  EXPECT_EQ(asked.size(), 2) << "a view-only list offers no choice";
}

TEST_F(FieldEditorsTest, ALocationIsOfferedTheListsOthersAndSyncsATaskOnTheCalendar) {
  // " Oslo " is trimmed and falls together with row 3's, and row 4 without a location adds
  // nothing. The result is not in letter order.
  add("1", {{"location", " Oslo "}});
  add("2", {{"location", "Bergen"}});
  add("3", {{"location", "Oslo"}});
  add("4", {{"gcalOn", "1"}});
  EXPECT_EQ(editors.locationSuggestions(), (QStringList{"Oslo", "Bergen"}));
  int syncs = 0;
  dialogs.syncCalendar = [&] { ++syncs; };
  QStringList offered;
  dialogs.askLocation = [&](QString current, QStringList suggestions) -> QCoro::Task<std::optional<QString>> {
    offered = suggestions;
    // This holds in both runs with this dialog, since the host only records setField and row 2
    // keeps Bergen.
    EXPECT_EQ(current, "Bergen");
    co_return QStringLiteral("Tromsø");
  };
  run(editors.pickLocation(held("2")));
  // The task's own location stays among the suggestions, unlike in the text cells' suggestions.
  EXPECT_EQ(offered, (QStringList{"Oslo", "Bergen"}));
  EXPECT_EQ(syncs, 0) << "neither the task nor the list is on the calendar";
  listView.setCalendarSync(true);
  run(editors.pickLocation(held("2")));
  EXPECT_EQ(syncs, 1);
  listView.setCalendarSync(false);
  // Clearing a location syncs as well: row 4 has gcalOn, so the list's switch can be off. As with
  // a cleared choice, no "show location" step follows.
  dialogs.askLocation = [&](QString, QStringList) -> QCoro::Task<std::optional<QString>> {
    co_return QString();
  };
  run(editors.pickLocation(held("4")));
  EXPECT_EQ(syncs, 2) << "the task's own switch";
  // The cell shows the new value before the field is set, and the column is shown last.
  EXPECT_EQ(host.steps, (QStringList{"cell 2 location=Tromsø", "set 2 location=Tromsø", "show location",
                                     "cell 2 location=Tromsø", "set 2 location=Tromsø", "show location",
                                     "cell 4 location=", "set 4 location="}));
}

TEST_F(FieldEditorsTest, TheCompletionDateTakesADayAndATimeAndTheDeadlineItsDialog) {
  add("1", {{"completed_date", "2026-03-05T09:07:30.000"}});
  // The 12 seconds are there to be dropped: 14:45:12 is stored as 14:45:00.000, just as the stored
  // 09:07:30 is offered to the time dialog as 09:07.
  std::optional<QTime> time = QTime(14, 45, 12);
  dialogs.askDate = [&](QDate initial, QDate first, QDate last) -> QCoro::Task<std::optional<QDate>> {
    EXPECT_EQ(initial, QDate(2026, 3, 5));
    EXPECT_LT(first, initial);
    EXPECT_GT(last, initial);
    co_return QDate(2026, 3, 7);
  };
  dialogs.askTime = [&](QTime initial) -> QCoro::Task<std::optional<QTime>> {
    EXPECT_EQ(initial, QTime(9, 7));
    co_return time;
  };
  run(editors.pickDate(held("1"), "completed_date"));
  // Leaving the time dialog without an answer does not cancel the day already picked; it is stored
  // at midnight.
  time = std::nullopt;
  run(editors.pickDate(held("1"), "completed_date"));
  // A deadline goes to the schedule's own dialog, opened at its "when" part, and no field is set
  // here.
  run(editors.pickDate(held("1"), "deadline"));
  EXPECT_EQ(host.steps, (QStringList{"set 1 completed_date=2026-03-07T14:45:00.000",
                                     "set 1 completed_date=2026-03-07T00:00:00.000", "schedule 1 when"}));
}

TEST_F(FieldEditorsTest, NotificationAndRepeatWaitForAScheduleAndItsColumn) {
  add("plain");
  add("dated", {{"deadline", "2026-03-05T09:00:00.000"}});
  struct Case {
    const char* id;
    bool scheduleShown;
    const char* blocker;  // nullptr: none
  };
  // A missing schedule is named before a hidden column: "plain" gets the same text whether or not
  // the column is shown. Only a row with a deadline and a visible column has no blocker.
  const Case cases[] = {
      {"plain", true, "Notification and Repeat work from the task's schedule — click to set one"},
      {"plain", false, "Notification and Repeat work from the task's schedule — click to set one"},
      {"dated", false, "The Schedule column is hidden — click to edit"},
      {"dated", true, nullptr},
  };
  for (const Case& c : cases) {
    host.schedule = c.scheduleShown;
    const std::optional<QString> blocker = editors.scheduleBlocker(held(c.id));
    EXPECT_EQ(blocker, c.blocker ? std::optional<QString>(c.blocker) : std::nullopt)
        << c.id << ' ' << c.scheduleShown;
  }
  // The row itself still has no deadline; the schedule passed as second argument is judged in
  // place of the row's own.
  host.schedule = true;
  EXPECT_EQ(editors.scheduleBlocker(held("plain"), TaskSchedule::fromFields(held("dated").fields)),
            std::nullopt)
      << "a schedule being made counts";
}

}  // namespace
