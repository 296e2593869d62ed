// The add-to-task sheet's model and the field editors behind it, over the
// real repository: the sheet's tiles and captions, what each choice does,
// the new columns that go again when they end up empty, the choice, date,
// location and prompt editors, and the row the drop tab stands beside.
#include "tasklist_test.h"

#include "base/clock.h"

namespace {

// Runs the sheet's model and the field editors without any widgets: each question they would put
// to the user is answered from a member of the fixture, and several of the questions are recorded.
// A test sets the answers, calls apply, open or one of the editors, and checks the stored field,
// the columns and the undo count. The answers are read when a question is asked, so one test can
// change them between calls. An unset optional plays a user who cancels, while an empty string is
// a real answer that clears or confirms nothing.
class AddToTaskTest : public TaskListTest {
 protected:
  void SetUp() override {
    TaskListTest::SetUp();
    // The flag is static, so a sheet unfolded by an earlier test would otherwise still count as
    // unfolded here.
    AddToTask::moreOpen = false;
  }
  // Builds the list's state with the scripted editors in place of real ones and loads it. Fields
  // written straight to the core before this call are therefore seen by the load; a second call
  // replaces the state, and references to the old one must not be used after it.
  TaskListParts& openWithEditors() {
    TaskListView v = view();
    v.askTextColumn = [this](bool, ColumnNames) -> QCoro::Task<std::optional<QString>> {
      const auto given = columnName;  // a copy: GCC 12 moves a member named in co_return
      co_return given;
    };
    v.askAmountEntry = [this](AmountEntryAsk) -> QCoro::Task<std::optional<QString>> {
      const auto given = amountText;
      co_return given;
    };
    v.askNumber = [this](NumberAsk) -> QCoro::Task<std::optional<QString>> {
      const auto given = numberText;
      co_return given;
    };
    v.askText = [this](QString initial, QString title) -> QCoro::Task<std::optional<QString>> {
      // Recorded as title, bar, initial text, so "Owner|" means a prompt titled Owner that started
      // empty.
      prompts.push_back(title + "|" + initial);
      const auto given = promptAnswer;
      co_return given;
    };
    v.askChoice = [this](ChoiceAsk ask) -> QCoro::Task<std::optional<QString>> {
      choiceAsks.push_back(ask);
      const auto given = choiceAnswer;
      co_return given;
    };
    v.askLocation = [this](QString current, QStringList suggestions) -> QCoro::Task<std::optional<QString>> {
      locationAsked = current + "|" + suggestions.join(",");
      const auto given = locationAnswer;
      co_return given;
    };
    v.askDate = [this](QDate initial, QDate first, QDate last) -> QCoro::Task<std::optional<QDate>> {
      dateRange = {initial, first, last};
      const auto given = dateAnswer;
      co_return given;
    };
    v.askTime = [this](QTime) -> QCoro::Task<std::optional<QTime>> {
      const auto given = timeAnswer;
      co_return given;
    };
    v.editSchedule = [this](QString, QHash<QString, QString>, std::optional<DeadlineFocus> focus, bool,
                            QString) -> QCoro::Task<std::optional<DeadlineResult>> {
      scheduleFocus.push_back(focus);
      const auto given = scheduleAnswer;
      co_return given;
    };
    v.showMediaWindow = [this](QString taskId, QString key) -> QCoro::Task<> {
      // Plays a file being attached while the window is open: the field is written behind the
      // model's back, so a reload has to follow for the model to know it. With mediaAdds empty the
      // window opens and closes with nothing added.
      if (!mediaAdds.isEmpty()) qen::taskSetField(list, taskId, key, mediaAdds, repo::nowMs());
      if (!mediaAdds.isEmpty()) co_await state->loads().load();
    };
    // Asked about any task and column, it gives the same answer, as the tests use one task at a
    // time for it.
    v.recordingInto = [this](QString, QString) { return recording; };
    v.askAddToTask = [this](AddSheet sheet,
                            std::function<std::optional<QPointF>()>) -> QCoro::Task<std::optional<QString>> {
      sheets.push_back(sheet);
      const auto given = sheetAnswer;
      co_return given;
    };
    v.revealColumn = [this](QString target, bool shrink) {
      // A trailing plus marks a call that allowed the title column to shrink.
      revealed.push_back(target + (shrink ? "+" : ""));
    };
    state = std::make_shared<TaskListParts>(list, std::make_shared<RepoTaskStore>(), v);
    // The load must be over before a test asks for rows or columns.
    await(state->loads().load());
    return *state;
  }
  QStringList tileKeys(const QList<AddSheetGroup>& groups) const {
    QStringList out;
    for (const AddSheetGroup& group : groups)
      for (const AddSheetTile& tile : group.tiles) out.push_back(tile.key);
    return out;
  }
  // Looks in the main groups and under More, so a caller need not know where a tile stands at the
  // moment; null when neither has it.
  const AddSheetTile* tileOf(const AddSheet& sheet, const QString& key) const {
    for (const QList<AddSheetGroup>* part : {&sheet.groups, &sheet.more})
      for (const AddSheetGroup& group : *part)
        for (const AddSheetTile& tile : group.tiles)
          if (tile.key == key) return &tile;
    return nullptr;
  }
  QString shownKeys() const {
    QStringList out;
    for (const ColDef& col : state->model().columns().visible()) out.push_back(col.key);
    return out.join(' ');
  }

  // What each editor will answer, followed by what it was asked. Everything starts unset, so an
  // editor a test did not prepare behaves as cancelled.
  std::optional<QString> sheetAnswer;
  QList<AddSheet> sheets;
  std::optional<QString> columnName;
  std::optional<QString> amountText;
  std::optional<QString> numberText;
  std::optional<QString> promptAnswer;
  std::optional<QString> choiceAnswer;
  std::optional<QString> locationAnswer;
  std::optional<QDate> dateAnswer;
  std::optional<QTime> timeAnswer;
  std::optional<DeadlineResult> scheduleAnswer;
  QString mediaAdds;
  bool recording = false;
  QStringList prompts;
  QList<ChoiceAsk> choiceAsks;
  QString locationAsked;
  // The initial day, then the first and the last one that may be picked.
  QList<QDate> dateRange;
  QList<std::optional<DeadlineFocus>> scheduleFocus;
  QStringList revealed;
};

// The sheet is computed anew from the columns on each call. Notification and Repeat stand under
// More while their columns are hidden and move to the main groups once shown, and the caption
// drops their names with them.
TEST_F(AddToTaskTest, TheMoreCaptionNamesTheHiddenScheduleAndNotesColumns) {
  const QString t = task("Call the bank\nabout the loan", 60000);
  TaskListParts& s = openWithEditors();
  s.columnOps().show("notes");
  AddSheet sheet = s.addToTask().sheetFor(row(t));
  // Only the first line of a title with several is used.
  EXPECT_EQ(sheet.titleLine, "Call the bank");
  // Notes was shown just before, so the caption leaves it out.
  EXPECT_EQ(sheet.moreCaption, "Notification, Repeat, new columns");
  EXPECT_EQ(tileKeys(sheet.groups),
            QStringList({"deadline", "status", "priority", "effort", "location", ":files", "notes"}));
  EXPECT_EQ(tileKeys(sheet.more),
            QStringList({"reminder", "repeat", ":new-text", ":accounting", ":new-count"}));

  s.columnOps().show("reminder");
  s.columnOps().show("repeat");
  sheet = s.addToTask().sheetFor(row(t));
  EXPECT_EQ(sheet.moreCaption, "new columns");
  // The two columns take their places right after priority, ahead of effort and the rest.
  EXPECT_EQ(tileKeys(sheet.groups).mid(0, 5),
            QStringList({"deadline", "status", "priority", "reminder", "repeat"}));
  EXPECT_EQ(tileKeys(sheet.more), QStringList({":new-text", ":accounting", ":new-count"}));
}

// Two different things can stand in the way: the task has no schedule, or it has one but the
// column is hidden. Each has its own wording.
TEST_F(AddToTaskTest, NotificationAndRepeatAreMutedWithTheReasonTheyCannotBeSetYet) {
  const QString plain = task("Plain", 60000);
  const QString dated = task("Dated", 120000);
  qen::taskSetField(list, dated, "deadline", "2026-02-01T09:00:00.000", repo::nowMs());
  TaskListParts& s = openWithEditors();
  // The dated task made the column show on load, so one toggle hides it.
  s.columnOps().toggle("deadline");  // hidden by the user
  ASSERT_FALSE(s.model().columns().scheduleShown());
  const AddSheetTile* repeat = tileOf(s.addToTask().sheetFor(row(plain)), "repeat");
  ASSERT_TRUE(repeat);
  EXPECT_TRUE(repeat->muted);
  EXPECT_EQ(repeat->tooltip, "Notification and Repeat work from the task's schedule — click to set one");
  const AddSheetTile* reminder = tileOf(s.addToTask().sheetFor(row(dated)), "reminder");
  ASSERT_TRUE(reminder);
  EXPECT_TRUE(reminder->muted);
  EXPECT_EQ(reminder->tooltip, "The Schedule column is hidden — click to edit");
  EXPECT_TRUE(tileOf(s.addToTask().sheetFor(row(dated)), "deadline")->done);
  s.columnOps().show("deadline");
  // No blocker means that the tile is free to use.
  EXPECT_EQ(s.fieldEditors().scheduleBlocker(row(dated)), std::nullopt);
  EXPECT_FALSE(tileOf(s.addToTask().sheetFor(row(dated)), "reminder")->muted);

  // Choosing Repeat opens the schedule at "when" without a schedule, at "repeat" with one.
  await(s.addToTask().apply(row(plain), "repeat"));
  await(s.addToTask().apply(row(dated), "repeat"));
  await(s.addToTask().apply(row(dated), "reminder"));
  // No schedule answer is set, so the three editors are cancelled and only the part each was
  // opened at is compared.
  EXPECT_EQ(scheduleFocus, (QList<std::optional<DeadlineFocus>>{DeadlineFocus::when, DeadlineFocus::repeat,
                                                                DeadlineFocus::reminders}));
}

TEST_F(AddToTaskTest, ASavedScheduleShowsTheColumnsOfWhatItSetAtOnceAsAReloadWould) {
  struct Case {
    const char* name;
    FieldList fields;
    QStringList shownAfter;  // of deadline, reminder and repeat
  };
  const QString due = QStringLiteral("2026-02-01T09:00:00.000");
  const Case cases[] = {
      {"a date alone", {{"deadline", due}}, {"deadline"}},
      {"a date with a notification",
       {{"deadline", due}, {"reminder", "[{\"m\":15}]"}},
       {"deadline", "reminder"}},
      {"a date with a repeat", {{"deadline", due}, {"repeat", "{\"f\":\"daily\"}"}}, {"deadline", "repeat"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh list for each case, since a column shown by one case would still be shown in the
    // next and hide a mistake.
    list = makeDoc("tasklist", "Schedules");
    const QString t = task("Call", 60000);
    TaskListParts& s = openWithEditors();
    scheduleAnswer = DeadlineResult{c.fields};
    const auto applied = settle(s.edits().editSchedule(row(t)));
    // The outcome has to exist and be true: the edit both finished and applied something.
    ASSERT_TRUE(applied->value && *applied->value);
    QStringList shown;
    for (const QString key : {"deadline", "reminder", "repeat"})
      if (const ColDef* col = s.model().columns().byKey(key); col && col->shown) shown.push_back(key);
    EXPECT_EQ(shown, c.shownAfter) << "before any reload";
    // The columns are worked out again from the stored fields, which must agree with what the edit
    // showed by itself.
    await(s.loads().load());
    QStringList reloaded;
    for (const QString key : {"deadline", "reminder", "repeat"})
      if (const ColDef* col = s.model().columns().byKey(key); col && col->shown) reloaded.push_back(key);
    EXPECT_EQ(reloaded, c.shownAfter) << "a reload shows the same";
  }
}

// The column has to exist before its value can be asked for, so cancelling the value must take
// back the column and the undo step that came with it.
TEST_F(AddToTaskTest, ANewTextColumnWhoseValueIsCancelledLeavesNoColumnAndNoUndoStep) {
  const QString t = task("Buy paint", 60000);
  TaskListParts& s = openWithEditors();
  const QString before = shownKeys();
  // Counts hidden columns too, so a column that was merely hidden instead of removed would be
  // noticed.
  const qsizetype columns = s.model().columns().all().size();
  columnName = "Owner";
  promptAnswer.reset();
  await(s.addToTask().apply(row(t), ":new-text"));
  EXPECT_EQ(s.model().columns().all().size(), columns);
  EXPECT_FALSE(s.model().columns().byKey("Owner"));
  EXPECT_EQ(s.model().history().undoCount(), 0);
  EXPECT_EQ(shownKeys(), before);
  EXPECT_EQ(prompts, QStringList({"Owner|"}));

  // A value typed keeps the column, trimmed.
  promptAnswer = "  Ann  ";
  await(s.addToTask().apply(row(t), ":new-text"));
  EXPECT_EQ(field(t, "Owner"), "Ann");
  EXPECT_TRUE(s.model().columns().byKey("Owner")->shown);
}

// A name already in use leads to the existing column instead of a second one. Since that column
// was not made by this call, cancelling the value does not remove it.
TEST_F(AddToTaskTest, ANewColumnNamedLikeAHiddenOneShowsItAndKeepsItShownWhenLeftEmpty) {
  const QString t = task("Buy paint", 60000);
  TaskListParts& s = openWithEditors();
  columnName = "Shop";
  promptAnswer = "Hardware";
  await(s.addToTask().apply(row(t), ":new-text"));
  s.columnOps().toggle("Shop");
  ASSERT_FALSE(s.model().columns().byKey("Shop")->shown);
  // Counted after the column was made, filled and hidden, so that only the cancelled attempt is
  // measured.
  const qsizetype undo = s.model().history().undoCount();
  promptAnswer.reset();
  await(s.addToTask().apply(row(t), ":new-text"));
  ASSERT_TRUE(s.model().columns().byKey("Shop"));
  EXPECT_TRUE(s.model().columns().byKey("Shop")->shown);
  EXPECT_EQ(s.model().history().undoCount(), undo);
}

// Unlike a new text column, the amount is asked for first and the column made afterwards, so there
// is nothing to take back on a cancel.
TEST_F(AddToTaskTest, AccountingMakesItsColumnOnlyForAValue) {
  const QString t = task("Rent", 60000);
  TaskListParts& s = openWithEditors();
  const qsizetype columns = s.model().columns().all().size();
  amountText.reset();
  await(s.addToTask().apply(row(t), ":accounting"));
  // Spaces alone count as no value.
  amountText = "  ";
  await(s.addToTask().apply(row(t), ":accounting"));
  EXPECT_EQ(s.model().columns().all().size(), columns) << "cancelled, then confirmed empty: nothing made";
  amountText = "10+1";
  await(s.addToTask().apply(row(t), ":accounting"));
  ASSERT_TRUE(s.model().columns().byKey("amount"));
  EXPECT_EQ(s.model().columns().byKey("amount")->type, "number");
  EXPECT_EQ(s.model().formats().decimalsOf("amount"), -1);
  // The sum is stored as typed; 11 appears nowhere in the field.
  EXPECT_EQ(field(t, "amount"), "10+1");
}

// Whether the column stays depends on what the media window left behind. A running recording has
// written nothing yet but will need the column, so it counts as a reason to keep it.
TEST_F(AddToTaskTest, AnAttachmentsColumnMadeForNothingGoesAgainUnlessARecordingRunsIntoIt) {
  const QString t = task("Trip", 60000);
  TaskListParts& s = openWithEditors();
  await(s.addToTask().apply(row(t), ":files"));
  EXPECT_FALSE(s.model().columns().byKey("Attachments"));
  EXPECT_EQ(s.model().history().undoCount(), 0);

  recording = true;
  // The field is still empty at this point; only the recording keeps the column.
  await(s.addToTask().apply(row(t), ":files"));
  ASSERT_TRUE(s.model().columns().byKey("Attachments"));
  EXPECT_TRUE(s.model().columns().byKey("Attachments")->shown);

  // An existing hidden column that gets nothing is hidden again; one that gets a file stays.
  recording = false;
  // Hidden again by hand, so that the next call starts from a column that exists but does not
  // show.
  s.columnOps().toggle("Attachments");
  await(s.addToTask().apply(row(t), ":files"));
  EXPECT_FALSE(s.model().columns().byKey("Attachments")->shown);
  mediaAdds = R"([{"id":"att-1","name":"a.pdf","mime":"application/pdf","len":3}])";
  await(s.addToTask().apply(row(t), ":files"));
  EXPECT_TRUE(s.model().columns().byKey("Attachments")->shown);
  EXPECT_TRUE(tileOf(s.addToTask().sheetFor(row(t)), ":files")->done);
}

TEST_F(AddToTaskTest, TheChoiceMenuOffersTheValuesAndSetsOrClearsTheField) {
  const QString t = task("Paint", 60000);
  TaskListParts& s = openWithEditors();
  choiceAnswer = "In progress";
  await(s.fieldEditors().pickChoice(row(t), "status"));
  ASSERT_EQ(choiceAsks.size(), 1);
  // Points into the list that the next menu appends to, so it is read only before the second
  // pickChoice.
  const ChoiceAsk& status = choiceAsks[0];
  EXPECT_EQ(status.title, "Status");
  EXPECT_EQ(status.perRow, 2);
  QStringList values;
  for (const ChoiceTileSpec& option : status.options) values.push_back(option.value);
  EXPECT_EQ(values, QStringList({"Not started", "In progress", "Done", "Blocked"})) << "no empty entry";
  EXPECT_EQ(status.current, "");
  EXPECT_EQ(field(t, "status"), "In progress");
  EXPECT_TRUE(s.model().columns().byKey("status")->shown);

  // An empty string is the answer of the clear button: it is written and makes an undo step,
  // unlike the unset answer further down.
  choiceAnswer = "";
  await(s.fieldEditors().pickChoice(row(t), "status"));
  EXPECT_EQ(choiceAsks[1].current, "In progress");
  EXPECT_EQ(field(t, "status"), "");

  choiceAnswer.reset();
  await(s.fieldEditors().pickChoice(row(t), "effort"));
  EXPECT_EQ(choiceAsks[2].perRow, 5);
  EXPECT_EQ(choiceAsks[2].options[0].longName, "Extra small");
  // The two steps are setting "In progress" and clearing it.
  EXPECT_EQ(s.model().history().undoCount(), 2) << "a dismissed menu writes nothing";
}

TEST_F(AddToTaskTest, ACompletionDateKeepsThePickedDayAtMidnightWhenTheTimeIsCancelled) {
  const QString t = task("Filed", 60000, false, true);
  qen::taskSetField(list, t, "completed_date", "2026-03-04T15:20:00.000", repo::nowMs());
  TaskListParts& s = openWithEditors();
  dateAnswer.reset();
  await(s.fieldEditors().pickDate(row(t), "completed_date"));
  EXPECT_EQ(field(t, "completed_date"), "2026-03-04T15:20:00.000") << "a cancelled date writes nothing";
  ASSERT_EQ(dateRange.size(), 3);
  EXPECT_EQ(dateRange[0], QDate(2026, 3, 4));
  // The range follows the clock's year: in 2026 it would run from 1 January 2024 to 1 January
  // 2032.
  const int year = Clock::now().date().year();
  EXPECT_EQ(dateRange[1], QDate(year - 2, 1, 1));
  EXPECT_EQ(dateRange[2], QDate(year + 6, 1, 1));
  // The time answer is still unset, so the day is picked and the time cancelled. The 15:20 of the
  // old value is dropped.
  dateAnswer = QDate(2026, 3, 2);
  await(s.fieldEditors().pickDate(row(t), "completed_date"));
  EXPECT_EQ(field(t, "completed_date"), "2026-03-02T00:00:00.000");
  timeAnswer = QTime(8, 5, 30);
  await(s.fieldEditors().pickDate(row(t), "completed_date"));
  // Picked as 08:05:30, stored without the seconds.
  EXPECT_EQ(field(t, "completed_date"), "2026-03-02T08:05:00.000");
}

// Places are trimmed before they are compared, so " Oslo " and "Oslo" give one suggestion.
TEST_F(AddToTaskTest, TheLocationPickerSuggestsTheListsPlacesOnceEach) {
  const QString a = task("A", 60000);
  const QString b = task("B", 120000);
  const QString c = task("C", 180000);
  qen::taskSetField(list, a, "location", " Oslo ", repo::nowMs());
  qen::taskSetField(list, b, "location", "Oslo", repo::nowMs());
  TaskListParts& s = openWithEditors();
  locationAnswer = "Bergen, Norway";
  await(s.fieldEditors().pickLocation(row(c)));
  // Nothing stands before the bar, as the task had no location of its own yet.
  EXPECT_EQ(locationAsked, "|Oslo");
  EXPECT_EQ(field(c, "location"), "Bergen, Norway");
  EXPECT_TRUE(s.model().columns().byKey("location")->shown);
  locationAnswer = "";
  await(s.fieldEditors().pickLocation(row(c)));
  EXPECT_EQ(field(c, "location"), "");
}

TEST_F(AddToTaskTest, AValueAddedThroughTheSheetIsRevealedInItsColumn) {
  const QString t = task("Plan", 60000);
  TaskListParts& s = openWithEditors();
  sheetAnswer = "priority";
  numberText = "2 or 3.5.";
  await(s.addToTask().open(row(t), {}));
  ASSERT_EQ(sheets.size(), 1);
  // Spaces and letters fall out of "2 or 3.5." and the rest closes up: 2, then 3.5 with its last
  // point. The result need not be a valid number.
  EXPECT_EQ(field(t, "priority"), "23.5.") << "only digits and points are kept";
  EXPECT_EQ(revealed, QStringList({"priority+"})) << "a column that was hidden may shrink the title";
  EXPECT_EQ(s.columnOps().flashRow(), t);
  EXPECT_EQ(s.columnOps().flashCols(), QStringList({"priority"}));

  // Changing a shown column's value reveals it without shrinking the title.
  numberText = "7";
  await(s.addToTask().open(row(t), {}));
  // No plus this time, because the column already showed when the sheet was opened.
  EXPECT_EQ(revealed.last(), "priority");
  // Dismissed: nothing is revealed.
  sheetAnswer.reset();
  await(s.addToTask().open(row(t), {}));
  EXPECT_EQ(revealed.size(), 2);
}

// Goes through the candidates in order of rank: the pressed row, the row whose tab is hovered,
// then the active row. After that come the two states that take the tab away altogether.
TEST_F(AddToTaskTest, TheDropTabFollowsTheMouseThenTheActiveRow) {
  const QString a = task("A", 60000);
  const QString b = task("B", 120000);
  TaskListParts& s = openWithEditors();
  EXPECT_EQ(s.dropTab().target(), std::nullopt);
  s.activeRow().set(a);
  EXPECT_EQ(s.dropTab().target(), a);
  s.activeRow().press(b);
  EXPECT_EQ(s.dropTab().target(), b) << "the row under the mouse first";
  // The release has to come first, or the pressed row would hide whether the hover alone picks b.
  s.activeRow().release(b);
  s.dropTab().setHover(b);
  EXPECT_EQ(s.dropTab().target(), b) << "then the row whose tab the mouse is over";
  // The hover takes a hold on the active row and gives it back when it ends; a hold left behind
  // would keep the row from fading.
  EXPECT_EQ(s.activeRow().holds(), 1);
  s.dropTab().setHover(std::nullopt);
  EXPECT_EQ(s.activeRow().holds(), 0);
  s.dropTab().panelPressRow().set(a);
  EXPECT_EQ(s.dropTab().target(), std::nullopt) << "a panel cell of the active row was just pressed";
  // Cleared before selection mode starts, so that the last check has only one possible cause.
  s.dropTab().panelPressRow().set(std::nullopt);
  s.selectionMode().enter(a);
  EXPECT_EQ(s.dropTab().target(), std::nullopt) << "no tab in selection mode";
}

TEST_F(AddToTaskTest, TheMouseOnADropTabLightsItsRowWithoutRebuildingTheTable) {
  const QString a = task("A", 60000);
  const QString b = task("B", 120000);
  TaskListParts& s = openWithEditors();
  const int revision = s.model().revision().value();
  // Taking the set also empties it. This drops what loading left there, so that the next check
  // sees the hover alone.
  s.model().rows().takeRestyled();
  s.dropTab().setHover(a);
  EXPECT_EQ(s.model().rows().takeRestyled(), QSet<QString>{a});
  s.dropTab().setHover(b);
  // Moving straight from one tab to another restyles both rows in one go, or the first would stay
  // lit.
  EXPECT_EQ(s.model().rows().takeRestyled(), (QSet<QString>{a, b})) << "the row left and the row reached";
  s.dropTab().setHover(std::nullopt);
  EXPECT_EQ(s.model().rows().takeRestyled(), QSet<QString>{b});
  // The same number as at the start means that no rebuild was asked for in the three moves.
  EXPECT_EQ(s.model().revision().value(), revision);
  EXPECT_FALSE(s.model().rows().takeMoved()) << "no row changed";
}

}  // namespace
