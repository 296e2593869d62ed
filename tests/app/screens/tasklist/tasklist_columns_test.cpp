// Column operations of the task list model over the real repository: adding
// under a name or of a kind, unique names and keys, dropping and bringing
// back, renaming, reordering, showing and hiding, and the per-device widths.
#include "platform/kv_io.h"
#include "tasklist_test.h"

namespace {

// The columns in display order, "(key)" when hidden and "key=label" when the label differs.
QString columnLine(const QList<ColDef>& cols) {
  QStringList out;
  for (const ColDef& col : cols) {
    QString text = col.shown ? col.key : u'(' + col.key + u')';
    // Only a custom column gets its label printed. A built-in prints its bare key whatever its
    // label is, so renaming title to Job would not change this line.
    if (col.custom && col.label != col.key) text += u'=' + col.label;
    out.push_back(text);
  }
  return out.join(u' ');
}

// Runs the column operations with the dialogs scripted: each prompt records what it was asked and
// returns the answer the test has set. The inherited state holds the open list, which
// openWithDialogs and reopen replace.
class TaskColumnsTest : public TaskListTest {
 protected:
  TaskListParts& openWithDialogs() {
    TaskListView v = view();
    // The answer is read when the prompt runs, not when the list is opened, so a test can change
    // textAnswer or amountAnswer between two calls. The lambdas hold this, so the fixture has to
    // outlive the parts that keep them.
    v.askTextColumn = [this](bool isCount, ColumnNames existing) -> QCoro::Task<std::optional<QString>> {
      askedCount.push_back(isCount);
      namesSeen = existing;
      const auto given = textAnswer;  // a copy: GCC 12 moves a member named in co_return
      co_return given;
    };
    v.askAmountColumn = [this](AmountColumnAsk ask) -> QCoro::Task<std::optional<AmountSpec>> {
      amountAsks.push_back(ask);
      const auto given = amountAnswer;  // a copy: GCC 12 moves a member named in co_return
      co_return given;
    };
    v.confirmWith = [this](QString title, QString, QString) -> QCoro::Task<bool> {
      asked.push_back(title);
      co_return answer;
    };
    state = std::make_shared<TaskListParts>(list, std::make_shared<RepoTaskStore>(), v);
    await(state->loads().load());
    return *state;
  }
  const ColDef& col(const QString& key) const { return *state->model().columns().byKey(key); }
  // The list's own columns in the document's column list (a new list also names the built-in ones).
  QStringList storedColumns() {
    const QStringList builtIn{"title",    "notes",    "deadline", "reminder", "repeat",
                              "location", "priority", "status",   "effort",   "created"};
    QStringList out;
    for (const QString& name : get(Repo::taskColumns(list)))
      if (!builtIn.contains(name)) out.push_back(name);
    return out;
  }
  // The list as a fresh screen would load it.
  TaskListParts& reopen() {
    // The old parts are disposed before new ones are built over the same list, so what a test
    // reads afterwards came through storage and not from the old model. Use the returned reference
    // from here on; state no longer holds the earlier parts.
    state->dispose();
    return openWithDialogs();
  }

  std::optional<QString> textAnswer;
  std::optional<AmountSpec> amountAnswer;
  QList<bool> askedCount;
  ColumnNames namesSeen;
  QList<AmountColumnAsk> amountAsks;
};

TEST_F(TaskColumnsTest, ANameInUseInAnyCaseShowsThatColumnInsteadOfAddingOne) {
  TaskListParts& s = openWithDialogs();
  EXPECT_EQ(get(s.columnOps().addNamed("Owner", "text")), "Owner");
  EXPECT_EQ(columnLine(s.model().columns().all()),
            "(notes) title Owner (deadline) (reminder) (repeat) (location) (priority) (status) (effort) "
            "(created)");
  // Owner is hidden first so that the next call has something to bring back. The name that call
  // passes is trimmed and compared without case: "  OWNER " finds Owner, and the answer is the
  // existing key, not the spelling given.
  s.columnOps().toggle("Owner");
  EXPECT_EQ(get(s.columnOps().addNamed("  OWNER ", "count")), "Owner");
  EXPECT_TRUE(col("Owner").shown);
  EXPECT_EQ(s.model().formats().typeOf("Owner"), "text") << "the type asked for plays no part";
  // A built-in's key and label count as names too.
  EXPECT_EQ(get(s.columnOps().addNamed("Status", "count")), "status");
  EXPECT_EQ(get(s.columnOps().addNamed("deadline", "text")), "deadline");
  EXPECT_TRUE(col("status").shown && col("deadline").shown);
  EXPECT_EQ(storedColumns(), QStringList({"Owner"}));
  // The creation is one undo entry; the column list loses it, the values would stay.
  await(s.edits().undo());
  // One undo is enough to reach the creation, although columns were hidden and shown after it,
  // because showing and hiding push no entry of their own.
  EXPECT_TRUE(storedColumns().isEmpty());
  EXPECT_FALSE(s.model().columns().byKey("Owner"));
}

TEST_F(TaskColumnsTest, UnnamedColumnsTakeGeneratedNamesAndKeys) {
  TaskListParts& s = openWithDialogs();
  // The spec is name, symbol, decimals. With no name the key is generated: the first column gets
  // amount, and as that is then taken the second gets amount 2, while the names on display are
  // built from the kind and the symbol.
  amountAnswer = AmountSpec{"", "", 2};
  EXPECT_EQ(get(s.columnOps().create("number")), "amount");
  amountAnswer = AmountSpec{"", "$", 0};
  EXPECT_EQ(get(s.columnOps().create("number")), "amount 2");
  EXPECT_EQ(s.model().columns().displayName(col("amount")), "Accounting");
  EXPECT_EQ(s.model().columns().displayName(col("amount 2")), "Accounting ($)");
  EXPECT_EQ(s.model().formats().decimalsOf("amount 2"), 0);
  ASSERT_EQ(amountAsks.size(), 2);
  EXPECT_TRUE(amountAsks[0].isNew);
  EXPECT_EQ(amountAsks[0].spec, (AmountSpec{"", "", 2}));
  EXPECT_EQ(amountAsks[1].existing.value("amount"), true) << "the dialog knows the names in use";

  textAnswer = QString("  ");
  EXPECT_EQ(get(s.columnOps().create("count")), "Count");
  EXPECT_EQ(get(s.columnOps().create("count")), "Count 2");
  EXPECT_EQ(askedCount, QList<bool>({true, true}));
  EXPECT_EQ(s.model().formats().typeOf("Count 2"), "count");
  // A text column is never made without a name; a cancelled dialog makes nothing.
  EXPECT_EQ(get(s.columnOps().create("text")), std::nullopt);
  // From here on the dialog is cancelled. Until now it was confirmed with blanks, which a count
  // column replaces by Count but a text column refuses.
  textAnswer.reset();
  EXPECT_EQ(get(s.columnOps().create("text")), std::nullopt);
  EXPECT_EQ(storedColumns(), QStringList({"amount", "amount 2", "Count", "Count 2"}));
}

TEST_F(TaskColumnsTest, AttachmentsAreOneColumnAndANameClashGetsANumber) {
  TaskListParts& s = openWithDialogs();
  // A plain text column takes the name first, so the files column, whose name is not asked for,
  // has to fall back to Attachments 2. Later requests find it by its type and not by its name.
  EXPECT_EQ(get(s.columnOps().addNamed("Attachments", "text")), "Attachments");
  EXPECT_EQ(get(s.columnOps().create("files")), "Attachments 2");
  EXPECT_EQ(s.model().formats().typeOf("Attachments 2"), "files");
  s.columnOps().toggle("Attachments 2");
  // Asking again shows the hidden one, without a prompt.
  EXPECT_EQ(get(s.columnOps().create("files")), "Attachments 2");
  EXPECT_TRUE(col("Attachments 2").shown);
  EXPECT_TRUE(askedCount.isEmpty());
}

TEST_F(TaskColumnsTest, ARecordedAudioColumnIsShownForAFilesColumn) {
  qen::tasklistAddColumn(list, "Voice", repo::nowMs());
  // Written to the settings before the list opens, as a column already there and hidden. The type
  // audio counts as a files column, so the request shows Voice instead of adding a second column.
  qen::tasklistSetSettings(list, R"({"colTypes":{"Voice":"audio"},"visibility":{"Voice":false}})",
                           repo::nowMs());
  TaskListParts& s = openWithDialogs();
  EXPECT_EQ(get(s.columnOps().create("files")), "Voice");
  EXPECT_TRUE(col("Voice").shown);
  EXPECT_EQ(storedColumns(), QStringList({"Voice"}));
}

TEST_F(TaskColumnsTest, AnAmountColumnNamedLikeAnotherKindKeepsThatColumnsFormat) {
  TaskListParts& s = openWithDialogs();
  get(s.columnOps().addNamed("Budget", "text"));
  // The name matches Budget without regard to case, so no column is made, and since Budget is text
  // the symbol and decimals are dropped instead of turning it into an amount column.
  EXPECT_EQ(get(s.columnOps().createAmount({"budget", "€", 0})), "Budget");
  EXPECT_EQ(s.model().formats().typeOf("Budget"), "text");
  EXPECT_EQ(s.model().formats().symbolOf("Budget"), "");
  // Named like an accounting column, its symbol and decimals are overwritten.
  get(s.columnOps().createAmount({"Cost", "$", 2}));
  get(s.columnOps().createAmount({"COST", "", 3}));
  EXPECT_EQ(s.model().formats().symbolOf("Cost"), "");
  EXPECT_EQ(s.model().formats().decimalsOf("Cost"), 3);
  TaskListParts& again = reopen();
  EXPECT_EQ(again.model().formats().decimalsOf("Cost"), 3);
  EXPECT_EQ(again.model().formats().typeOf("Cost"), "number");
}

TEST_F(TaskColumnsTest, ADeletedColumnKeepsItsValuesAndFormatForWhenItComesBack) {
  const QString t = task("Rent", 60000);
  // The value is put on the task under the key Cost before any such column exists. Values live
  // with the task and the column only makes them visible, which is why a delete can leave 1200 in
  // place.
  qen::taskSetField(list, t, "Cost", "1200", repo::nowMs());
  TaskListParts& s = openWithDialogs();
  get(s.columnOps().createAmount({"Cost", "€", 0}));
  answer = false;
  await(s.columnOps().remove(col("Cost")));
  EXPECT_TRUE(s.model().columns().byKey("Cost")) << "declined";
  answer = true;
  await(s.columnOps().remove(col("Cost")));
  EXPECT_EQ(asked.last(), "Delete \"Cost\"?");
  EXPECT_FALSE(s.model().columns().byKey("Cost"));
  EXPECT_EQ(field(t, "Cost"), "1200");
  // Undoing the delete brings the column back as an amount column with its format.
  await(s.edits().undo());
  ASSERT_TRUE(s.model().columns().byKey("Cost"));
  EXPECT_EQ(s.model().formats().typeOf("Cost"), "number");
  EXPECT_EQ(s.model().formats().symbolOf("Cost"), "€");
  EXPECT_EQ(s.model().amounts().sum("Cost", false), 1200);
  // Deleted again and added under the same name: the old values show again.
  await(s.columnOps().remove(col("Cost")));
  TaskListParts& again = reopen();
  get(again.columnOps().addNamed("Cost", "number"));
  EXPECT_EQ(row(t).fields.value("Cost"), "1200");
  EXPECT_EQ(again.model().amounts().sum("Cost", false), 1200);
}

TEST_F(TaskColumnsTest, ACreatedColumnDroppedWithItsEntryLeavesNoHistory) {
  TaskListParts& s = openWithDialogs();
  get(s.columnOps().addNamed("Owner", "text"));
  ASSERT_EQ(s.model().history().undoCount(), 1);
  // Dropping takes the creation's own entry along with the column. The count goes from 1 to 0, so
  // the drop adds no entry either, unlike remove, whose delete can be undone.
  const TaskEditPtr created = s.model().history().newest();
  await(s.columnOps().drop(col("Owner"), created));
  EXPECT_EQ(s.model().history().undoCount(), 0);
  EXPECT_TRUE(storedColumns().isEmpty());
}

TEST_F(TaskColumnsTest, RenamingChangesTheLabelOnlyAndABlankNameNothing) {
  const QString t = task("Call", 60000);
  qen::taskSetField(list, t, "Owner", "Ann", repo::nowMs());
  TaskListParts& s = openWithDialogs();
  get(s.columnOps().addNamed("Owner", "text"));
  s.columnOps().rename("Owner", "  Who ");
  s.columnOps().rename("Owner", "   ");
  s.columnOps().rename("title", "Job");
  TaskListParts& again = reopen();
  EXPECT_EQ(again.model().columns().byKey("Owner")->label, "Who");
  EXPECT_EQ(again.model().columns().byKey("title")->label, "Job");
  EXPECT_EQ(row(t).fields.value("Owner"), "Ann");
  // Names in use are kept in lower case, which gives the match without case: the label Who is
  // found as who and the key Owner as owner.
  EXPECT_EQ(again.model().columns().existingNames().value("who"), true);
  EXPECT_EQ(again.model().columns().existingNames().value("owner"), true) << "the key stays a name in use";
}

TEST_F(TaskColumnsTest, ReorderingMovesShownColumnsPastHiddenOnesThatKeepTheirSlots) {
  TaskListParts& s = openWithDialogs();
  get(s.columnOps().addNamed("A", "text"));
  get(s.columnOps().addNamed("B", "text"));
  // Shown: title B A; everything else hidden in between and after.
  EXPECT_EQ(columnLine(s.model().columns().visible()), "title B A");
  s.columnOps().show("status");
  EXPECT_EQ(columnLine(s.model().columns().visible()), "title B A status");
  // Positions count shown columns only. Moving 3 to 0 turns title B A status into status title B
  // A; moving 1 to 99 then takes title to the end, as a target past the last column is cut to it.
  s.columnOps().reorder(3, 0);
  s.columnOps().reorder(1, 99);
  EXPECT_EQ(columnLine(s.model().columns().visible()), "status B A title");
  TaskListParts& again = reopen();
  // The shown columns are dealt out over the slots that shown columns had before: status takes
  // title's old slot and title the one between priority and effort, so no hidden column moves.
  EXPECT_EQ(
      columnLine(again.model().columns().all()),
      "(notes) status B A (deadline) (reminder) (repeat) (location) (priority) title (effort) (created)");
}

TEST_F(TaskColumnsTest, HidingTheSortedColumnClearsTheSortAndTheTitleStays) {
  TaskListParts& s = openWithDialogs();
  s.columnOps().show("priority");
  s.pinSettle().sortBy("priority");
  ASSERT_TRUE(s.model().sort().column());
  s.columnOps().setShown("priority", false);
  EXPECT_FALSE(s.model().sort().column());
  EXPECT_FALSE(col("priority").shown);
  s.columnOps().toggle("title");
  s.columnOps().setShown("title", false);
  EXPECT_TRUE(col("title").shown);
  TaskListParts& again = reopen();
  EXPECT_FALSE(again.model().columns().byKey("priority")->shown);
  EXPECT_EQ(again.model().columns().byKey("priority")->userShown, false);
}

TEST_F(TaskColumnsTest, AHiddenColumnForgetsItsWidthWhenShownAgainButTheTitleKeepsIt) {
  // Widths are kept per list in the device's key-value store, not in the document, so they are put
  // there before the list opens and reads them.
  KV::set("qen:cw:" + list, R"({"title":420,"status":230})");
  TaskListParts& s = openWithDialogs();
  // The title is already shown and cannot be hidden, so this changes nothing and 420 stays. Status
  // goes from hidden to shown, which drops its 230 from the model and from the store.
  s.columnOps().toggle("title");
  s.columnOps().show("status");
  EXPECT_FALSE(col("status").userWidth);
  const QString widths = KV::get("qen:cw:" + list).value_or(QString());
  EXPECT_TRUE(widths.contains("\"title\":420")) << widths.toStdString();
  EXPECT_FALSE(widths.contains("status")) << widths.toStdString();
  EXPECT_TRUE(col("title").userWidth);
}

TEST_F(TaskColumnsTest, TheCompletedDateSwitchIsSaved) {
  TaskListParts& s = openWithDialogs();
  ASSERT_TRUE(s.model().listView().showCompletedDate());
  s.columnOps().toggleCompletedDate();
  EXPECT_FALSE(reopen().model().listView().showCompletedDate());
}

}  // namespace
