// A journey through the columns panel in a pane of the real shell, on the
// real repository and core: an accounting column with a currency, amounts
// typed into two tasks and their total, a text column made and hidden and
// the title renamed, then the repository started again from the disk.
#include <QLineEdit>

#include "bridge/qen.h"

#include "kit/escape_stack.h"
#include "kit/glass_buttons.h"
#include "repo/repo_task_store.h"
#include "screens/tasklist/amount_column_dialog.h"
#include "screens/tasklist/cell_text_field.h"
#include "screens/tasklist/choice_drop_down.h"
#include "screens/tasklist/column_dialog_parts.h"
#include "screens/tasklist/columns_panel.h"
#include "screens/tasklist/display_cell.h"
#include "screens/tasklist/task_bottom_bar.h"
#include "screens/tasklist/task_header_band.h"
#include "screens/tasklist/task_table.h"
#include "screens/tasklist/tasklist_screen_view.h"
#include "screens/tasklist/text_column_dialog.h"
#include "tasklist_journey_fixture.h"
#include "ui/controls.h"

namespace {

class ColumnsJourneyTest : public TaskListJourneyFixture {
 protected:
  ColumnsJourneyTest() {
    services.install();
    startRepo();
    open_doc::registerScreen(QStringLiteral("tasklist"),
                             [](const DocScreenArgs& args) { return new TaskListScreen(args); });
    makeShell({1000, 760});
  }
  TaskListScreen* openList(const QString& id) {
    openings.push_back(
        watch(open_doc::openDoc(home(0), {id, "tasklist", ""}, AppThemeKey::standardLight, {})));
    run();
    env.pump(600);
    run();
    return find<TaskListScreen>(0);
  }
  void closeTop() {
    EscapeBoundary* boundary = find<EscapeBoundary>(0);
    ASSERT_TRUE(boundary);
    EscapeBoundary::leave(boundary);
    run();
    env.pump(600);
    run();
  }
  QList<TaskRow> storedRows(const QString& id) {
    RepoTaskStore store;
    return settle(store.loadTasks(id))->value.value_or(QList<TaskRow>());
  }
  // By dynamic_cast: the views have no meta-object of their own, so findChildren<T> would take any widget.
  template <typename T>
  T* onWindow() const {
    for (QWidget* w : window->widget()->findChildren<QWidget*>())
      if (auto* found = dynamic_cast<T*>(w); found && w->isVisible()) return found;
    return nullptr;
  }
  ui::Button* buttonReading(const QString& text) const {
    for (QWidget* w : window->widget()->findChildren<QWidget*>())
      if (auto* b = dynamic_cast<ui::Button*>(w); b && b->isVisible() && b->text() == text) return b;
    return nullptr;
  }
  void clickOn(QWidget* widget) {
    ASSERT_TRUE(widget);
    window->click(centre(widget));
    run();
  }

  std::vector<std::shared_ptr<TaskOutcome<void>>> openings;
};

TEST_F(ColumnsJourneyTest, AnAmountColumnWithACurrencyTotalsTwoTasksAndKeepsItsColumnsAfterAReopen) {
  const QString id = listWith("Trip", {"Flights", "Hotel"});
  TaskListScreen* screen = openList(id);
  ASSERT_TRUE(screen && screen->isLoaded());

  // The "Column" chip opens the panel; its "Accounting" tile the accounting dialog.
  clickOn(screen->bottomBar()->columnsChip());
  ColumnsPanel* panel = onWindow<ColumnsPanel>();
  ASSERT_TRUE(panel);
  EXPECT_EQ(panel->rowNames(), QStringList({"Task"}));
  EXPECT_EQ(panel->hint(), "") << "one shown column: nothing to drag";
  clickOn(panel->tile("Accounting"));
  AmountColumnDialog* format = onWindow<AmountColumnDialog>();
  ASSERT_TRUE(format);
  clickOn(format->nameField());
  window->type("Cost");
  run();
  ui::Chip* euro = nullptr;
  for (ui::Chip* chip : format->symbolChips())
    if (chip->accessibleName() == "€") euro = chip;
  clickOn(euro);
  EXPECT_EQ(format->symbol(), "€");
  EXPECT_EQ(format->submitButton()->text(), "Create column");
  clickOn(format->submitButton());
  EXPECT_FALSE(onWindow<AmountColumnDialog>());
  EXPECT_EQ(panel->rowNames(), QStringList({"Task", "Cost"}));
  EXPECT_EQ(panel->flashKey(), "Cost");
  EXPECT_EQ(screen->table()->header()->shownAmountTotal("Cost"), "0.00") << "the new column fits its total";

  // A text column through its dialog, then hidden again with its eye button.
  clickOn(panel->tile("Text"));
  TextColumnDialog* naming = onWindow<TextColumnDialog>();
  ASSERT_TRUE(naming);
  window->type("Owner");
  window->key(Qt::Key_Return);
  run();
  EXPECT_EQ(panel->rowNames(), QStringList({"Task", "Owner", "Cost"}));
  clickOn(panel->hideButton("Owner"));
  EXPECT_EQ(panel->rowNames(), QStringList({"Task", "Cost"}));
  EXPECT_TRUE(panel->tile("Owner")) << "the hidden column has its tile";

  // The title is renamed in place from its menu.
  clickOn(panel->menuButton("title"));
  clickOn(buttonReading("Rename"));
  ASSERT_TRUE(panel->renameField());
  panel->renameField()->selectAll();
  window->type("Booking");
  window->key(Qt::Key_Return);
  run();
  EXPECT_EQ(panel->rowNames(), QStringList({"Booking", "Cost"}));
  clickOn(panel->closeButton());
  EXPECT_FALSE(onWindow<ColumnsPanel>());

  // Amounts typed into two tasks: the header totals them before and after they are saved.
  TaskTable* table = screen->table();
  ASSERT_EQ(table->rows(false).size(), 2);
  const auto costCell = [&](int index) { return table->rows(false)[index]->cell("Cost"); };
  clickOn(costCell(0));
  window->type("1200");
  run();
  EXPECT_EQ(table->header()->amountTexts("Cost"), QStringList({"COST", "€", "1,200.00"}));
  clickOn(costCell(1));
  window->type("=80*3");
  run();
  env.pump(CellEditors::kSaveMs + 50);
  run();
  EXPECT_EQ(table->header()->amountTexts("Cost"), QStringList({"COST", "€", "1,440.00"}));

  // A status picked from the drop-down of its cell.
  screen->columnOps().show("status");
  run();
  clickOn(table->rows(false)[1]->cell("status"));
  ChoiceDropDown* choices = onWindow<ChoiceDropDown>();
  ASSERT_TRUE(choices);
  clickOn(choices->row("In progress"));
  EXPECT_EQ(screen->model().rows().all()[1].fields.value("status"), "In progress");

  closeTop();
  reopenRepository();
  QStringList costs;
  for (const TaskRow& row : storedRows(id))
    costs.push_back(row.fields.value("Cost") + "|" + row.fields.value("status"));
  EXPECT_EQ(costs, QStringList({"1200|", "=80*3|In progress"}));
  screen = openList(id);
  ASSERT_TRUE(screen && screen->isLoaded());
  const TaskListScreen& s = *screen;
  QStringList shown;
  for (const ColDef& col : s.model().columns().visible())
    shown.push_back(s.model().columns().displayName(col));
  EXPECT_EQ(shown, QStringList({"Booking", "Cost", "Status"}));
  EXPECT_FALSE(s.model().columns().byKey("Owner")->shown);
  EXPECT_EQ(s.model().formats().symbolOf("Cost"), "€");
  EXPECT_EQ(screen->table()->header()->amountTexts("Cost"), QStringList({"COST", "€", "1,440.00"}));
  EXPECT_EQ(screen->table()->header()->shownAmountTotal("Cost"), "1,440.00");
}

// A new accounting column keeps the default width of its kind in the list's columns and is shown as wide
// as its header needs, with or without a label or a symbol: the total shows whole in the header, before
// and after a large amount is typed, and again after the repository is reopened.
TEST_F(ColumnsJourneyTest, ANewAmountColumnShowsItsWholeTotalInItsHeader) {
  struct Case {
    const char* name;
    AmountSpec spec;
    QString typed;
    QString total;  // once typed
  };
  const Case cases[] = {
      {"a label and a currency", {"Cost", "€", 2}, "1234567", "1,234,567.00"},
      {"a currency alone", {"", "€", 2}, "98765.4", "98,765.40"},
      {"neither", {"", "", 4}, "12345", "12,345.0000"},
      {"as typed", {"Fee", "", -1}, "1234.56789", "1234.56789"},
  };
  const QString id = listWith("Trip", {"Flights", "Hotel"});
  TaskListScreen* screen = openList(id);
  ASSERT_TRUE(screen && screen->isLoaded());
  QStringList keys;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto made = watch(screen->columnOps().createAmount(c.spec));
    run();
    ASSERT_TRUE(made->done && made->value && !made->value->isEmpty());
    const QString key = *made->value;
    keys.push_back(key);
    TaskHeaderBand* header = screen->table()->header();
    EXPECT_EQ(screen->model().columns().byKey(key)->width, 165);
    EXPECT_EQ(header->amountTexts(key).value(2), header->shownAmountTotal(key)) << "the empty total";
    clickOn(screen->table()->rows(false)[0]->cell(key));
    window->type(c.typed);
    env.pump(CellEditors::kSaveMs + 50);
    run();
    window->key(Qt::Key_Escape);
    run();
    EXPECT_EQ(header->amountTexts(key).value(2), c.total);
    EXPECT_EQ(header->shownAmountTotal(key), c.total);
  }
  closeTop();
  reopenRepository();
  screen = openList(id);
  ASSERT_TRUE(screen && screen->isLoaded());
  for (qsizetype i = 0; i < keys.size(); ++i)
    EXPECT_EQ(screen->table()->header()->shownAmountTotal(keys[i]), cases[i].total) << cases[i].name;
}

TEST_F(ColumnsJourneyTest, AParentShowsTheTotalOfItsSubTasksAmountsOnceOneHoldsOne) {
  const QString id = listWith("Move", {"Van", "Fuel", "Boxes"});
  qen::tasklistAddColumn(id, "Cost", repo::nowMs());
  qen::tasklistSetSettings(id, R"({"colTypes":{"Cost":"number"}})", repo::nowMs());
  RepoTaskStore store;
  const QList<TaskRow> rows = storedRows(id);
  ASSERT_EQ(rows.size(), 3);
  ASSERT_TRUE(settle(store.taskSetField(id, rows[0].id, "Cost", "100"))->succeeded());
  ASSERT_TRUE(settle(store.taskSetField(id, rows[1].id, "st", "1"))->succeeded());
  ASSERT_TRUE(settle(store.taskSetField(id, rows[2].id, "st", "1"))->succeeded());
  TaskListScreen* screen = openList(id);
  ASSERT_TRUE(screen && screen->isLoaded());
  TaskTable* table = screen->table();
  // No sub-task holds an amount: the parent's own cell is editable.
  EXPECT_TRUE(dynamic_cast<CellTextField*>(table->rows(false)[0]->cell("Cost")));
  EXPECT_EQ(table->header()->amountTexts("Cost").value(2), "100.00");
  clickOn(table->rows(false)[1]->cell("Cost"));
  window->type("30");
  run();
  env.pump(CellEditors::kSaveMs + 50);
  run();
  // Now the parent shows the sub-tasks' total, read-only, and only that counts.
  auto* parent = dynamic_cast<DisplayCell*>(table->rows(false)[0]->cell("Cost"));
  ASSERT_TRUE(parent);
  EXPECT_TRUE(parent->rollup());
  EXPECT_EQ(parent->text(), "30.00");
  EXPECT_EQ(parent->toolTip(), "Total of its sub-tasks");
  EXPECT_EQ(table->header()->amountTexts("Cost").value(2), "30.00");
}

}  // namespace
