// A journey through the row-add drop and the add-to-task sheet in a pane of
// the real shell, on the real repository and core: a status picked from the
// choice grid, an accounting value typed into a column made on the spot and
// shown formatted, a completion date picked, then the repository started
// again from the disk.
#include <QCalendarWidget>
#include <QDir>
#include <QFile>
#include <QLineEdit>

#include "bridge/qen.h"
#include "fake_places.h"
#include "kit/escape_stack.h"
#include "repo/repo_task_store.h"
#include "screens/panes/location_view.h"
#include "screens/tasklist/add_to_task_sheet.h"
#include "screens/tasklist/cell_text_field.h"
#include "screens/tasklist/choice_menu.h"
#include "screens/tasklist/column_dialog_parts.h"
#include "screens/tasklist/date_picker_card.h"
#include "screens/tasklist/display_cell.h"
#include "screens/tasklist/line_spacing_menu.h"
#include "screens/tasklist/number_entry_dialogs.h"
#include "screens/tasklist/row_add_drop.h"
#include "screens/tasklist/task_bottom_bar.h"
#include "screens/tasklist/task_table.h"
#include "screens/tasklist/tasklist_screen_view.h"
#include "tasklist_journey_fixture.h"
#include "ui/controls.h"
#include "ui/scroll_view.h"

namespace {

// Plays whole user flows on a shell window with simulated mouse and keyboard, checking the live
// screen's model and the rows read back from the repository. The fixture brings up services, the
// repository and the screen factory before it makes the shell; a test then creates a list, opens
// it in pane 0 and works through sheets and menus found by widget type. Calls to run() stand on
// both sides of env.pump(ms), so that queued work starts, time passes for delays and animations,
// and what that time set off is handled before the next check. Several tests close the screen and
// restart the repository, which shows that a value reached the disk and not only the model.
class AddJourneyTest : public TaskListJourneyFixture {
 protected:
  AddJourneyTest() {
    // The flag is static and outlives a test. The first test clicks the More row to unfold it, so
    // a value left over from an earlier test would change what that click does.
    AddToTask::moreOpen = false;
    services.install();
    startRepo();
    open_doc::registerScreen(QStringLiteral("tasklist"),
                             [](const DocScreenArgs& args) { return new TaskListScreen(args); });
    makeShell({1000, 760});
  }
  TaskListScreen* openList(const QString& id) {
    // The opening is watched, not settled: the method goes on without waiting for the task to end,
    // and the outcome is kept in the fixture so that it outlives this call.
    openings.push_back(
        watch(open_doc::openDoc(home(0), {id, "tasklist", ""}, AppThemeKey::standardLight, {})));
    run();
    env.pump(600);
    run();
    // Null when no list screen came up in pane 0, which is why callers assert on the result before
    // they use it.
    return find<TaskListScreen>(0);
  }
  void closeTop() {
    // A failed ASSERT leaves only this helper, not the test that called it.
    EscapeBoundary* boundary = find<EscapeBoundary>(0);
    ASSERT_TRUE(boundary);
    EscapeBoundary::leave(boundary);
    run();
    env.pump(600);
    run();
  }
  QList<TaskRow> storedRows(const QString& id) {
    RepoTaskStore store;
    // Reads through a store of its own, so the rows do not come from the open screen's model. A
    // failed load gives an empty list, which the callers' size or content checks then catch.
    return settle(store.loadTasks(id))->value.value_or(QList<TaskRow>());
  }
  template <typename T>
  T* onWindow() const {
    // Searches the whole window, since sheets, menus and dialogs do not sit inside the list's
    // screen. Hidden widgets are passed over, so a null result also serves as the check that a
    // menu or picker has closed.
    for (QWidget* w : window->widget()->findChildren<QWidget*>())
      if (auto* found = dynamic_cast<T*>(w); found && w->isVisible()) return found;
    return nullptr;
  }
  void clickOn(QWidget* widget) {
    ASSERT_TRUE(widget);
    // The click goes to a point of the window, not to the widget itself, so the target must be
    // scrolled into view and have finished moving before this is called.
    window->click(centre(widget));
    run();
  }
  // Hovers the row, waits for its tab to come out and clicks it; the sheet that opens.
  AddToTaskSheet* openSheetFor(TaskTable* table, int index) {
    auto mouse = window->mouse();
    // 120 pixels right of the check circle's centre is still on the row but clear of the circle.
    mouse.hover(centre(table->rows(false)[index]->checkCircle()) + QPointF(120, 0));
    run();
    // Waits 50 ms past the tab's slide, so that the click below meets it at its resting place.
    env.pump(RowAddDrop::kOutMs + 50);
    run();
    RowAddDrop* drop = table->rowAddDrop();
    EXPECT_TRUE(drop && drop->isVisible());
    // ASSERT macros return nothing and so cannot be used in a function with a result; the EXPECT
    // above records the failure and null lets the caller's own ASSERT stop the test.
    if (!drop || !drop->isVisible()) return nullptr;
    // Checks whose tab it is before the click, because a sheet opened for the wrong row would look
    // just as good to the caller.
    EXPECT_EQ(drop->tabRow(), table->rows(false)[index]->row().id);
    clickOn(drop);
    env.pump(400);
    run();
    return onWindow<AddToTaskSheet>();
  }

  // Outcomes of the documents opened so far, held until the fixture goes.
  std::vector<std::shared_ptr<TaskOutcome<void>>> openings;
};

// Follows one task through two kinds of addition, a value for a built-in column that was hidden
// and a value for a column that does not exist yet, and checks that its two neighbours stay empty.
TEST_F(AddJourneyTest, TheRowTabAddsAStatusAndAnAmountToOneTaskAndTheyStayAfterAReopen) {
  const QString id = listWith("House", {"Paint the hall", "Fix the tap", "Clean"});
  TaskListScreen* screen = openList(id);
  ASSERT_TRUE(screen && screen->isLoaded());
  TaskTable* table = screen->table();
  ASSERT_EQ(table->rows(false).size(), 3);

  // The tab beside the second row opens the sheet for that task; Status opens the choice grid.
  AddToTaskSheet* sheet = openSheetFor(table, 1);
  ASSERT_TRUE(sheet);
  clickOn(sheet->tile("status"));
  env.pump(400);
  run();
  ChoiceMenu* choices = onWindow<ChoiceMenu>();
  ASSERT_TRUE(choices);
  EXPECT_EQ(choices->tiles().size(), 4);
  // The task has no status yet, so there is nothing to clear.
  EXPECT_FALSE(choices->clearButton());
  clickOn(choices->tile("In progress"));
  env.pump(400);
  run();
  EXPECT_FALSE(onWindow<ChoiceMenu>());
  EXPECT_EQ(screen->model().rows().all()[1].fields.value("status"), "In progress");
  EXPECT_TRUE(screen->model().columns().byKey("status")->shown) << "the column shows once it holds a value";

  // The Notification cell of a task without a schedule says why and opens the schedule.
  screen->columnOps().show("reminder");
  run();
  QWidget* reminder = table->rows(false)[1]->cell("reminder");
  ASSERT_TRUE(reminder);
  EXPECT_EQ(reminder->toolTip(), "Notification and Repeat work from the task's schedule — click to set one");

  // More, then Accounting: the amount entry makes its column when a value is saved.
  sheet = openSheetFor(table, 1);
  ASSERT_TRUE(sheet);
  EXPECT_TRUE(sheet->tile("status")) << "its tile is done now";
  EXPECT_EQ(sheet->tile("status")->badge, "✓");
  clickOn(sheet->moreRow());
  // The tiles under More move while they unfold, so the click on one waits until the unfolding is
  // over.
  env.pump(AddToTaskSheet::kMoreMs + 50);
  run();
  clickOn(sheet->tile(":accounting"));
  env.pump(400);
  run();
  AmountEntryDialog* entry = onWindow<AmountEntryDialog>();
  ASSERT_TRUE(entry);
  clickOn(entry->field());
  // A sum on purpose: the field keeps the text "1200+34.5" while the cell shows its result,
  // 1234.5. Both sides are checked further down.
  window->type("1200+34.5");
  run();
  // Made right before the save, so that it is in place when the new cell flashes and holds nothing
  // from the status added earlier.
  FlashPaints flashes;
  clickOn(entry->saveButton());
  env.pump(400);
  run();
  // This reference stays bound to the first screen, while the pointer is given the reopened one
  // later; use it only before closeTop.
  TaskListScreen& s = *screen;
  ASSERT_TRUE(s.model().columns().byKey("amount"));
  EXPECT_TRUE(s.model().columns().byKey("amount")->shown);
  EXPECT_EQ(flashes.seen, QSet<QString>({table->rows(false)[1]->row().id + " amount"}))
      << "the new cell, and only it, flashed";
  EXPECT_TRUE(s.columnOps().flashCols().isEmpty()) << "the flash ran to its end";
  table->rebuild();
  run();
  auto* amount = dynamic_cast<CellTextField*>(table->rows(false)[1]->cell("amount"));
  ASSERT_TRUE(amount);
  EXPECT_EQ(amount->restText(), "1234.5") << "as typed: no separators, the decimals the value has";

  closeTop();
  reopenRepository();
  QStringList stored;
  for (const TaskRow& row : storedRows(id))
    stored.push_back(row.fields.value("title") + "|" + row.fields.value("status") + "|" +
                     row.fields.value("amount"));
  // The disk holds the sum as typed, not its result, and the rows beside the edited one gained no
  // value.
  EXPECT_EQ(stored, QStringList({"Paint the hall||", "Fix the tap|In progress|1200+34.5", "Clean||"}));
  screen = openList(id);
  ASSERT_TRUE(screen && screen->isLoaded());
  QStringList shown;
  for (const ColDef& col : screen->model().columns().visible()) shown.push_back(col.key);
  EXPECT_TRUE(shown.contains("status") && shown.contains("amount")) << shown.join(",").toStdString();
  // The column's format has to survive too: -1 stands for no fixed number of decimals, which is
  // what let 1234.5 show with its single one.
  EXPECT_EQ(screen->model().formats().decimalsOf("amount"), -1);
}

// The place services of the picker on loopback for one test.
struct LoopbackPlaces {
  // The fake is a member, so it is already built when this body asks it for its addresses.
  LoopbackPlaces() {
    location_picker::services().maker = QUrl(places.makerBase());
    location_picker::services().geocoder = QUrl(places.geocoderBase());
  }
  // The services are shared by the whole process, so they go back to their defaults here. The body
  // runs before the fake is destroyed, so they never point at one that is gone.
  ~LoopbackPlaces() { location_picker::services() = {}; }
  FakePlaces places;
};

TEST_F(AddJourneyTest, TheLocationCellShowsThePlaceAndAClickPicksAnotherThatStaysAfterAReopen) {
  // Set up before a picker can open. Within this test the name hides the fixture's own services.
  LoopbackPlaces services;
  const QString id = listWith("Trip", {"Pack", "Book the ferry"});
  {
    RepoTaskStore store;
    const QList<TaskRow> rows = storedRows(id);
    ASSERT_EQ(rows.size(), 2);
    // Stored before the screen opens, so that the load itself finds a place and shows the column.
    // The spaces around the text test the trimming: the cell reads "Oslo", while the disk still
    // has them at the end.
    ASSERT_TRUE(settle(store.taskSetField(id, rows[0].id, "location", " Oslo, Norway "))->succeeded());
  }
  TaskListScreen* screen = openList(id);
  ASSERT_TRUE(screen && screen->isLoaded());
  TaskTable* table = screen->table();
  ASSERT_TRUE(screen->model().columns().byKey("location")->shown) << "a task holds a location";

  // The cell shows the place before the comma with its pin; it is not a field to type in.
  auto* oslo = dynamic_cast<DisplayCell*>(table->rows(false)[0]->cell("location"));
  ASSERT_TRUE(oslo) << "a location is picked, not typed";
  EXPECT_EQ(oslo->text(), "Oslo");
  EXPECT_TRUE(oslo->look().place);
  auto* empty = dynamic_cast<DisplayCell*>(table->rows(false)[1]->cell("location"));
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->text(), "—") << "a dash, so it reads as something to click";
  EXPECT_FALSE(empty->look().place);

  // A click opens the picker with the list's places as suggestions; the typed place is chosen.
  clickOn(empty);
  env.pump(400);
  run();
  LocationPicker* picker = onWindow<LocationPicker>();
  ASSERT_TRUE(picker);
  // The one stored place is trimmed and split at its comma into a name and a region; the clicked
  // task's own empty location adds no suggestion.
  EXPECT_EQ(picker->rows(), (QList<PlaceHit>{{"Oslo", "Norway"}}));
  picker->field()->setFocus();
  window->type("Bergen, Norway");
  run();
  env.pump(400);
  run();
  ASSERT_FALSE(picker->rows().isEmpty());
  EXPECT_EQ(picker->rows().first().value(), "Bergen, Norway") << "the typed row first";
  clickOn(picker->rowViews().first());
  env.pump(400);
  run();
  EXPECT_FALSE(onWindow<LocationPicker>());
  EXPECT_EQ(screen->model().rows().all()[1].fields.value("location"), "Bergen, Norway");
  table->rebuild();
  run();
  auto* bergen = dynamic_cast<DisplayCell*>(table->rows(false)[1]->cell("location"));
  ASSERT_TRUE(bergen);
  EXPECT_EQ(bergen->text(), "Bergen");

  // Undo takes the pick back; redo brings it again.
  screen->undo();
  run();
  // A missing key also reads as an empty string here, so this holds whether undo removes the field
  // or empties it.
  EXPECT_EQ(screen->model().rows().all()[1].fields.value("location"), "");
  screen->redo();
  run();
  EXPECT_EQ(screen->model().rows().all()[1].fields.value("location"), "Bergen, Norway");

  closeTop();
  reopenRepository();
  QStringList stored;
  for (const TaskRow& row : storedRows(id))
    stored.push_back(row.fields.value("title") + "|" + row.fields.value("location"));
  EXPECT_EQ(stored, QStringList({"Pack| Oslo, Norway ", "Book the ferry|Bergen, Norway"}));
  screen = openList(id);
  ASSERT_TRUE(screen && screen->isLoaded());
  // Looked up again, as the earlier pointer belonged to the screen that was closed.
  bergen = dynamic_cast<DisplayCell*>(screen->table()->rows(false)[1]->cell("location"));
  ASSERT_TRUE(bergen);
  EXPECT_EQ(bergen->text(), "Bergen");
}

TEST_F(AddJourneyTest, ACompletionDateIsPickedOnTheCalendarAndTheClock) {
  const QString id = listWith("Done list", {"Filed"});
  RepoTaskStore store;
  const QString task = storedRows(id).front().id;
  ASSERT_TRUE(settle(store.taskSetCompleted(id, task, true))->succeeded());
  // Written after the completion, so this fixed time is the last value in the field, whatever
  // completing the task puts there.
  ASSERT_TRUE(settle(store.taskSetField(id, task, "completed_date", "2026-03-04T15:20:00.000"))->succeeded());
  TaskListScreen* screen = openList(id);
  ASSERT_TRUE(screen && screen->isLoaded());
  TaskTable* table = screen->table();
  // Completed tasks are in the table's other group: rows(true) has them, rows(false) the open
  // ones.
  ASSERT_EQ(table->rows(true).size(), 1);
  QWidget* dateCell = table->rows(true)[0]->cell("completed_date");
  ASSERT_TRUE(dateCell);
  // The completion date follows the columns at the right: scroll it into view.
  table->horizontalScroll()->jumpTo(table->tableWidth());
  run();
  clickOn(dateCell);
  env.pump(400);
  run();
  DatePickerCard* picker = onWindow<DatePickerCard>();
  ASSERT_TRUE(picker);
  EXPECT_EQ(picker->calendar()->selectedDate(), QDate(2026, 3, 4));
  picker->calendar()->setSelectedDate(QDate(2026, 3, 2));
  clickOn(picker->okButton());
  env.pump(400);
  run();
  // The time picker follows; cancelling it keeps the day at midnight.
  window->key(Qt::Key_Escape);
  run();
  env.pump(400);
  run();
  // The old time of 15:20 is not carried over to the new day.
  EXPECT_EQ(screen->model().rows().all()[0].fields.value("completed_date"), "2026-03-02T00:00:00.000");

  closeTop();
  reopenRepository();
  EXPECT_EQ(storedRows(id).front().fields.value("completed_date"), "2026-03-02T00:00:00.000");
}

TEST_F(AddJourneyTest, TheListIsExportedAsTextThenConvertedToANoteAndBack) {
  const QString id = listWith("Groceries", {"Milk", "Oat", "Bread"});
  RepoTaskStore store;
  const QList<TaskRow> rows = storedRows(id);
  ASSERT_EQ(rows.size(), 3);
  ASSERT_TRUE(settle(store.taskSetField(id, rows[1].id, "st", "1"))->succeeded());
  ASSERT_TRUE(settle(store.taskSetCompleted(id, rows[2].id, true))->succeeded());
  TaskListScreen* screen = openList(id);
  ASSERT_TRUE(screen && screen->isLoaded());
  const QString path = QDir(QDir::tempPath()).filePath("qen-export-" + id + ".txt");
  QStringList suggested;
  // Takes the place of the question where to save. It holds references to locals of this test, so
  // the screen may call it only while the test runs.
  screen->saveTextPath = [&](const QString& name) {
    suggested.push_back(name);
    return path;
  };

  // Menu rows are found by object name, which is the value they stand for; a missing one gives
  // null, and clickOn reports that.
  const auto menuRow = [&](const QString& value) -> QWidget* {
    for (QWidget* w : window->widget()->findChildren<QWidget*>())
      if (w->objectName() == value && w->isVisible()) return w;
    return nullptr;
  };
  clickOn(screen->bottomBar()->listSettingsChip());
  env.pump(400);
  run();
  ASSERT_TRUE(menuRow("convert") && menuRow("gcal") && menuRow("delete"));
  clickOn(menuRow("export"));
  env.pump(400);
  run();
  EXPECT_EQ(suggested, QStringList({"Groceries.txt"}));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // The title and a blank line come first. "Oat" has st set to "1" and is indented by four spaces,
  // and the completed "Bread" gets an x.
  EXPECT_EQ(QString::fromUtf8(file.readAll()), "Groceries\n\n[ ] Milk\n    [ ] Oat\n[x] Bread\n");
  file.close();
  QFile::remove(path);

  // Comfortable line spacing from its menu: the rows grow.
  const int rowH = screen->table()->rows(false)[0]->height();
  clickOn(screen->bottomBar()->lineSpacingChip());
  env.pump(400);
  run();
  // Picked by its spacing value, not its label. Should no visible row have 14, the pointer stays
  // null and clickOn fails the test.
  SpacingRow* comfortable = nullptr;
  for (QWidget* w : window->widget()->findChildren<QWidget*>())
    if (auto* row = dynamic_cast<SpacingRow*>(w); row && row->isVisible() && row->spacing() == 14)
      comfortable = row;
  clickOn(comfortable);
  env.pump(400);
  run();
  EXPECT_EQ(screen->model().listView().lineSpacing(), 14);
  EXPECT_EQ(screen->table()->rows(false)[0]->height(), rowH + 6);

  clickOn(screen->bottomBar()->listSettingsChip());
  env.pump(400);
  run();
  clickOn(menuRow("convert"));
  env.pump(600);
  run();
  // There are two layers of optional, one for the outcome and one for the kind; value_or folds a
  // failed call into "no kind", which then differs from "note".
  EXPECT_EQ(settle(Repo::docKind(id))->value.value_or(std::nullopt), "note");
  EXPECT_FALSE(find<TaskListScreen>(0)) << "the list's screen gave way to the note's";

  // Back to a task list: the rows return as they were, also after a reopen from disk.
  ASSERT_TRUE(settle(Repo::convertNoteToTaskList(id))->succeeded());
  reopenRepository();
  QStringList back;
  for (const TaskRow& row : storedRows(id))
    back.push_back((row.completed ? "[x]" : "") + row.fields.value("title") +
                   (row.fields.value("st") == "1" ? " (sub)" : ""));
  EXPECT_EQ(back, QStringList({"Milk", "Oat (sub)", "[x]Bread"}));
  // The key holds the list's id, which both conversions kept, so the setting is found again.
  EXPECT_EQ(KV::get("qen:ls:" + id), "14.0") << "the spacing stays for this list on this device";
}

TEST_F(AddJourneyTest, AListConvertedElsewhereGivesWayToTheNoteWhileItIsOnTop) {
  const QString id = listWith("Errands", {"Post office"});
  TaskListScreen* screen = openList(id);
  ASSERT_TRUE(screen && screen->isLoaded());
  // Converted through the repository and not through the screen's menu, so the open screen has to
  // learn of it from the notice that follows.
  ASSERT_TRUE(settle(Repo::convertTaskListToNote(id))->succeeded());
  Repo::_notifyDocUpdates({id});  // as the other pane's or device's change arrives
  run();
  env.pump(600);
  run();
  EXPECT_FALSE(find<TaskListScreen>(0)) << "the note's screen took the list's place";
  const std::optional<DocIdentity> identity = Repo::docIdentity(id);
  ASSERT_TRUE(identity);
  EXPECT_EQ(identity->kind, "note");
}

}  // namespace
