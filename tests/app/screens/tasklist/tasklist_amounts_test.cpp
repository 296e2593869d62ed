// Amount roll-ups and totals of accounting columns, and the amount, count and
// priority entries, over the real repository.
#include "tasklist_test.h"

namespace {

// Shared by the amount tests: a list with one accounting column, "Cost", in dollars. The settings
// name no decimals, and the tests below read two, as in "$ 4.25". Rows are written straight to the
// repository, so a test adds them first and then opens the list, or loads again.
class TaskAmountsTest : public TaskListTest {
 protected:
  void SetUp() override {
    TaskListTest::SetUp();
    qen::tasklistAddColumn(list, "Cost", repo::nowMs());
    qen::tasklistSetSettings(list, R"({"colTypes":{"Cost":"number"},"colSymbols":{"Cost":"$"}})",
                             repo::nowMs());
  }
  // The cost is stored as the text given, so a case can pass a formula or an unfinished one. An
  // empty cost writes no field at all.
  QString costed(const QString& title, double order, const QString& cost, bool sub = false,
                 bool done = false) {
    const QString id = task(title, order, sub, done);
    if (!cost.isEmpty()) qen::taskSetField(list, id, "Cost", cost, repo::nowMs());
    return id;
  }
  // Opens the list with its three dialogs replaced by coroutines that note what they were asked
  // and return a preset answer. They read the answer members when they are called, so a test may
  // set or change those after opening. The callbacks have to be on the view before the state is
  // built from it.
  TaskListParts& openWithEntries() {
    TaskListView v = view();
    v.askAmountEntry = [this](AmountEntryAsk ask) -> QCoro::Task<std::optional<QString>> {
      entryAsks.push_back(ask);
      // Plays a press on the format button while the amount entry is still open: the column's
      // format is settled first, and only then does the entry return its amount.
      if (pressFormat && ask.onFormat) {
        auto format = ask.onFormat();
        formatGiven = co_await format;
      }
      const auto given = entryAnswer;  // a copy: GCC 12 moves a member named in co_return
      co_return given;
    };
    v.askAmountColumn = [this](AmountColumnAsk ask) -> QCoro::Task<std::optional<AmountSpec>> {
      columnAsks.push_back(ask);
      const auto given = columnAnswer;  // a copy: GCC 12 moves a member named in co_return
      co_return given;
    };
    v.askNumber = [this](NumberAsk ask) -> QCoro::Task<std::optional<QString>> {
      numberAsks.push_back(ask);
      const auto given = numberAnswer;  // a copy: GCC 12 moves a member named in co_return
      co_return given;
    };
    state = std::make_shared<TaskListParts>(list, std::make_shared<RepoTaskStore>(), v);
    // The rows come from this load, so it must finish before a test looks one up with row().
    await(state->loads().load());
    return *state;
  }

  QList<AmountEntryAsk> entryAsks;
  QList<AmountColumnAsk> columnAsks;
  QList<NumberAsk> numberAsks;
  // In the three answers nullopt means the dialog was cancelled, while an empty string is an
  // answer that was given. They start as nullopt, so a test that sets nothing cancels.
  std::optional<QString> entryAnswer;
  std::optional<AmountSpec> columnAnswer;
  std::optional<QString> numberAnswer;
  // What onFormat handed back to the amount entry; it stays nullopt unless pressFormat is set.
  std::optional<AmountSpec> formatGiven;
  bool pressFormat = false;
};

struct RollupCase {
  const char* name;
  const char* parent;
  const char* firstSub;
  const char* secondSub;
  // Expected total of the open section, including the 12.5 of the Lunch row that the test adds to
  // each case.
  double open;
};

class RollupTest : public TaskAmountsTest, public ::testing::WithParamInterface<RollupCase> {};

// Trip is followed by two sub-tasks, and Lunch closes its block as the next top-level task.
TEST_P(RollupTest, AParentCountsItsSubTasksWhileAnyHasAnAmount) {
  const RollupCase& c = GetParam();
  const QString parent = costed("Trip", 60000, c.parent);
  costed("Train", 120000, c.firstSub, true);
  costed("Hotel", 180000, c.secondSub, true);
  costed("Lunch", 240000, "12.5");
  const TaskListParts& s = open();
  EXPECT_DOUBLE_EQ(s.model().amounts().sum("Cost", false), c.open);
  // 112.5 is the parent's own 100 plus Lunch, the one case where no sub-task has an amount and so
  // no roll-up exists. A new case whose sub-tasks happen to bring the total to 112.5 would break
  // this check.
  EXPECT_EQ(s.model().amounts().rollup("Cost", row(parent)).has_value(), c.open != 112.5);
}

// Worked totals: 20 + 30 + 12.5 = 62.5 without the parent's 100; 100 + 12.5 = 112.5; "10+" is
// skipped, so 8 + 12.5 = 20.5; 1280 / 4 + 6 + 12.5 = 338.5. The last case also covers a thousands
// comma, a leading equals sign and the × sign.
INSTANTIATE_TEST_SUITE_P(Cases, RollupTest,
                         ::testing::Values(RollupCase{"SubTasksInsteadOfParent", "100", "20", "30", 62.5},
                                           RollupCase{"EmptySubTasksLeaveTheParent", "100", "", "", 112.5},
                                           // A formula that does not evaluate adds nothing and stops nothing.
                                           RollupCase{"UnfinishedFormulaSkipped", "100", "10+", "4*2", 20.5},
                                           RollupCase{"FormulasEvaluated", "", "(1,200 + 80) / 4", "=2×3",
                                                      338.5}),
                         [](const auto& info) { return std::string(info.param.name); });

// A sub-task's own check mark does not choose its section. The completed 7 replaces the open
// parent's 100, and the open 3 replaces the completed parent's 50 and joins the loose 1.25.
TEST_F(TaskAmountsTest, SubTasksCountInTheSectionOfTheirParent) {
  costed("Open parent", 60000, "100");
  costed("Done sub", 120000, "7", true, true);
  costed("Done parent", 180000, "50", false, true);
  costed("Open sub", 240000, "3", true);
  costed("Loose done", 300000, "1.25", false, true);
  const TaskListParts& s = open();
  EXPECT_DOUBLE_EQ(s.model().amounts().sum("Cost", false), 7);
  EXPECT_DOUBLE_EQ(s.model().amounts().sum("Cost", true), 3 + 1.25);
  EXPECT_EQ(s.model().completedTotal("Cost"), "$ 4.25");
}

// No top-level task stands above these two. If the second were taken as a sub-task of the first,
// its 6 would replace the 5 and the total would be 6, not 11.
TEST_F(TaskAmountsTest, ALeadingSubTaskCountsOnceLikeATopLevelTask) {
  costed("Orphan", 60000, "5", true);
  costed("Orphan too", 120000, "6", true);
  const TaskListParts& s = open();
  EXPECT_DOUBLE_EQ(s.model().amounts().sum("Cost", false), 11);
}

TEST_F(TaskAmountsTest, TotalsFollowTheUnsavedTextOfAnEditedCell) {
  const QString a = costed("a", 60000, "10");
  costed("b", 120000, "5");
  TaskListParts& s = open();
  // Only the cell's text changes here, with no save awaited: 10+30 gives 40, and b adds 5.
  s.cells().controller(row(a), "Cost")->setText("10+30");
  EXPECT_DOUBLE_EQ(s.model().amounts().sum("Cost", false), 45);
  EXPECT_EQ(s.model().completedTotal("Cost"), "$ 0.00") << "no completed rows: 0 in the column's decimals";
  // No symbol, and -1 for decimals, which shows numbers as typed rather than padded: "$ 0.00"
  // becomes "0".
  s.model().formats().setAmountFormat("Cost", "", -1);
  EXPECT_EQ(s.model().completedTotal("Cost"), "0");
}

TEST_F(TaskAmountsTest, AnAmountWithoutAColumnMakesAnUnnamedOneWithTheFormulaAsTyped) {
  // Empty settings take the accounting type away from "Cost", so the list has no amount column and
  // the entry has to make one.
  qen::tasklistSetSettings(list, "{}", repo::nowMs());
  const QString t = task("Books", 60000);
  TaskListParts& s = openWithEntries();
  entryAnswer = QString(" 10+1 ");
  await(s.fieldEditors().enterAmount(row(t), std::nullopt));
  ASSERT_EQ(entryAsks.size(), 1);
  // With no column yet the entry is offered a blank format: no label, no symbol, decimals as
  // typed. The base is 0 because nothing else adds to a total.
  EXPECT_EQ(entryAsks[0].format, (AmountSpec{"", "", -1}));
  EXPECT_EQ(entryAsks[0].base, 0);
  EXPECT_EQ(s.model().formats().typeOf("amount"), "number");
  EXPECT_EQ(s.model().formats().decimalsOf("amount"), -1);
  // The spaces around the answer are trimmed, but the formula is stored unevaluated, not as 11.
  EXPECT_EQ(field(t, "amount"), "10+1");
  EXPECT_TRUE(s.model().columns().byKey("amount")->shown);
  // An empty answer makes no column.
  entryAnswer = QString("");
  const QString u = task("Pens", 120000);
  await(s.loads().load());
  await(s.fieldEditors().enterAmount(row(u), std::nullopt));
  EXPECT_FALSE(s.model().columns().byKey("amount 2"));
}

// The format dialog runs inside the amount entry, before any column is there to hold its result.
// The chosen label becomes the new column's key, and the 40 is stored under it.
TEST_F(TaskAmountsTest, TheFormatChosenBeforeTheColumnExistsIsTheNewColumns) {
  qen::tasklistSetSettings(list, "{}", repo::nowMs());
  const QString t = task("Fuel", 60000);
  TaskListParts& s = openWithEntries();
  pressFormat = true;
  columnAnswer = AmountSpec{"Fuel cost", "€", 2};
  entryAnswer = QString("40");
  await(s.fieldEditors().enterAmount(row(t), std::nullopt));
  ASSERT_EQ(columnAsks.size(), 1);
  EXPECT_TRUE(columnAsks[0].isNew);
  EXPECT_EQ(columnAsks[0].spec, (AmountSpec{"", "", -1}));
  EXPECT_EQ(formatGiven, columnAnswer);
  EXPECT_EQ(field(t, "Fuel cost"), "40");
  EXPECT_EQ(s.model().formats().symbolOf("Fuel cost"), "€");
}

// The base is what the section's total holds without the row being edited. An amount typed on this
// parent would not count while Train has one, so it gets no base, only the total 20 + 5 = 25. For
// Train the base is 25 - 20 = 5.
TEST_F(TaskAmountsTest, AParentWithAmountsInItsSubTasksGetsNoRunningBase) {
  const QString parent = costed("Trip", 60000, "100");
  const QString sub = costed("Train", 120000, "20", true);
  costed("Lunch", 180000, "5");
  TaskListParts& s = openWithEntries();
  entryAnswer.reset();
  await(s.fieldEditors().enterAmount(row(parent), QString("Cost")));
  await(s.fieldEditors().enterAmount(row(sub), QString("Cost")));
  ASSERT_EQ(entryAsks.size(), 2);
  EXPECT_EQ(entryAsks[0].base, std::nullopt);
  EXPECT_EQ(entryAsks[0].total, 25);
  EXPECT_EQ(entryAsks[0].format, (AmountSpec{"Cost", "$", 2}));
  // A sub-task's own value is taken out of its section's total.
  EXPECT_EQ(entryAsks[1].base, 5);
  EXPECT_EQ(field(parent, "Cost"), "100") << "cancelled";
}

// The two entries clean differently. A priority keeps its digits and every point of the sample. A
// count must end up as one number: " -12-3.4.5 " keeps the leading minus and the first point, and
// drops the later ones, giving -123.45.
TEST_F(TaskAmountsTest, NumberEntriesCleanWhatIsTyped) {
  qen::tasklistAddColumn(list, "Pages", repo::nowMs());
  qen::tasklistSetSettings(list, R"({"colTypes":{"Pages":"count"}})", repo::nowMs());
  const QString t = task("Read", 60000);
  TaskListParts& s = openWithEntries();
  numberAnswer = QString("a 1.2 b.5");
  await(s.fieldEditors().enterPriority(row(t)));
  EXPECT_EQ(field(t, "priority"), "1.2.5") << "both points stay, the rest goes";
  EXPECT_TRUE(s.model().columns().byKey("priority")->shown);
  numberAnswer = QString(" -12-3.4.5 ");
  await(s.fieldEditors().enterCount(row(t), "Pages"));
  EXPECT_EQ(field(t, "Pages"), "-123.45");
  ASSERT_EQ(numberAsks.size(), 2);
  EXPECT_EQ(numberAsks[0].title, "Priority");
  EXPECT_EQ(numberAsks[1].title, "Pages");
  EXPECT_EQ(numberAsks[1].hint, "A number — decimals are fine");
  // An unknown key ends the entry before its dialog is asked, so the number of asks stays at 2.
  await(s.fieldEditors().enterCount(row(t), "Nope"));
  EXPECT_EQ(numberAsks.size(), 2) << "only for a column of the list";
}

TEST_F(TaskAmountsTest, AnEntryChangesItsRowInPlaceUnlessItsColumnComesToShow) {
  const QString t = task("Read", 60000);
  TaskListParts& s = openWithEntries();
  ASSERT_FALSE(s.model().columns().byKey("priority")->shown);
  int revision = s.model().revision().value();
  numberAnswer = QString("3");
  await(s.fieldEditors().enterPriority(row(t)));
  EXPECT_GT(s.model().revision().value(), revision) << "the column came to show";
  // Drops what the first entry left behind, so that the moved mark and the touched row checked
  // below come from the second entry alone.
  s.model().rows().takeMoved();
  revision = s.model().revision().value();
  numberAnswer = QString("4");
  await(s.fieldEditors().enterPriority(row(t)));
  EXPECT_EQ(field(t, "priority"), "4");
  EXPECT_EQ(s.model().revision().value(), revision) << "no whole-table rebuild";
  EXPECT_TRUE(s.model().rows().takeMoved());
  EXPECT_EQ(s.model().rows().deriveTouched(), QSet<QString>{t});
}

// The totals kept between calls against a walk over every row. The list: Rent 0.1; Trip 100 with its
// sub-tasks Train =1/3 and Hotel 0.2; Lunch 0.7; Paid, completed, 5.5. Amounts whose sums depend on
// the order of the additions show a kept total that went stale or was added up in another order.
struct KeptTotalsCase {
  const char* name;
  // Naming the class here also declares it, since its definition comes later and itself needs this
  // struct as its parameter type.
  std::function<void(class KeptTotalsTest&)> change;
  double open;
  double completed;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name; without it a
// failure would show the struct's raw bytes.
void PrintTo(const KeptTotalsCase& c, std::ostream* out) { *out << c.name; }

// The case lambdas are not members of the fixture, so what they use must be public; the using
// lines open up the inherited protected members for them.
class KeptTotalsTest : public TaskAmountsTest, public ::testing::WithParamInterface<KeptTotalsCase> {
 public:
  void SetUp() override {
    TaskAmountsTest::SetUp();
    rent = costed("Rent", 60000, "0.1");
    trip = costed("Trip", 120000, "100");
    train = costed("Train", 180000, "=1/3", true);
    hotel = costed("Hotel", 240000, "0.2", true);
    lunch = costed("Lunch", 300000, "0.7");
    paid = costed("Paid", 360000, "5.5", false, true);
  }
  // Taps the check mark and lets the row's animation pass.
  void toggle(const QString& id) {
    // The toggle is started but not awaited at once, because the clock stands still until the test
    // moves it. The first settle lets it run up to its delay, and the second finishes it once that
    // time has passed.
    const auto outcome = watch(state->completion().toggle(row(id)));
    settle(outcome);
    clock.advance(TaskCompletion::kDelayMs);
    settle(outcome);
    ASSERT_TRUE(outcome->succeeded());
  }
  // Changes the cell's text without awaiting a save, unlike the cases that go through setField.
  void type(const QString& id, const QString& text) {
    state->cells().controller(row(id), "Cost")->setText(text);
  }
  using TaskAmountsTest::await;
  using TaskAmountsTest::get;
  using TaskAmountsTest::row;
  using TaskAmountsTest::state;

  QString rent, trip, train, hotel, lunch, paid;
};

TEST_P(KeptTotalsTest, KeptTotalsAreTheWholeWalksToTheLastDigit) {
  const KeptTotalsCase& c = GetParam();
  TaskListParts& s = open();
  // The totals are kept before the change, as the header keeps them on screen.
  s.model().amounts().sums("Cost");
  s.model().amounts().sums("Cost", true);
  c.change(*this);
  // Copied by value before forgetAll, so the later walk cannot change what it is compared with.
  const TaskAmounts::Sums kept = s.model().amounts().sums("Cost");
  const double keptOpen = s.model().amounts().sum("Cost", false);
  const double keptDone = s.model().amounts().sum("Cost", true);
  s.model().amounts().forgetAll();
  const TaskAmounts::Sums walked = s.model().amounts().sums("Cost");
  // Exact equality on purpose: the kept total and the fresh walk must agree to the last bit. The
  // checks against the case's own numbers allow for rounding.
  EXPECT_EQ(kept.open, walked.open);
  EXPECT_EQ(kept.completed, walked.completed);
  EXPECT_EQ(keptOpen, walked.open);
  EXPECT_EQ(keptDone, walked.completed);
  EXPECT_DOUBLE_EQ(walked.open, c.open);
  EXPECT_DOUBLE_EQ(walked.completed, c.completed);
}

// Trip's roll-up, about 0.5333, added up as a group of its own before it joins the section. Trip's
// own 100 is left out because its sub-tasks hold amounts.
constexpr double kTrip = 1.0 / 3 + 0.2;

INSTANTIATE_TEST_SUITE_P(
    Cases, KeptTotalsTest,
    ::testing::Values(
        KeptTotalsCase{"Nothing", [](KeptTotalsTest&) {}, 0.1 + kTrip + 0.7, 5.5},
        KeptTotalsCase{"TickATask", [](KeptTotalsTest& t) { t.toggle(t.rent); }, kTrip + 0.7, 0.1 + 5.5},
        // The sub-tasks go along and count in their parent's section.
        KeptTotalsCase{"TickAParentWithItsSubTasks", [](KeptTotalsTest& t) { t.toggle(t.trip); }, 0.1 + 0.7,
                       kTrip + 5.5},
        KeptTotalsCase{"UntickACompletedTask", [](KeptTotalsTest& t) { t.toggle(t.paid); },
                       0.1 + kTrip + 0.7 + 5.5, 0},
        KeptTotalsCase{"TickThenUndo",
                       [](KeptTotalsTest& t) {
                         // The tick moves 0.7 over, making the completed total 6.2, and the undo
                         // has to bring both totals back to where they were.
                         t.toggle(t.lunch);
                         t.await(t.state->edits().undo());
                       },
                       0.1 + kTrip + 0.7, 5.5},
        KeptTotalsCase{"EditAnAmount",
                       [](KeptTotalsTest& t) { t.state->edits().setField(t.row(t.lunch), "Cost", "0.9"); },
                       0.1 + kTrip + 0.9, 5.5},
        // Typed text counts before it is saved.
        KeptTotalsCase{"TypeAFormula", [](KeptTotalsTest& t) { t.type(t.lunch, "=2×3.05"); },
                       0.1 + kTrip + 6.1, 5.5},
        KeptTotalsCase{"ClearASubTasksAmount", [](KeptTotalsTest& t) { t.type(t.hotel, ""); },
                       0.1 + 1.0 / 3 + 0.7, 5.5},
        // With no amount left in its sub-tasks, the parent's own counts.
        KeptTotalsCase{"ClearEverySubTasksAmount",
                       [](KeptTotalsTest& t) {
                         // One amount is cleared as typed text and the other through an edit, so
                         // both routes must reach the kept total. The parent's 100 then returns:
                         // 0.1 + 100 + 0.7 = 100.8.
                         t.type(t.hotel, "");
                         t.state->edits().setField(t.row(t.train), "Cost", "");
                       },
                       0.1 + 100 + 0.7, 5.5},
        KeptTotalsCase{"AddARowWithAnAmount",
                       [](KeptTotalsTest& t) {
                         t.await(t.state->edits().add());
                         // The new row's id is known only once add() has finished, hence the await
                         // before it.
                         t.state->edits().setField(t.row(*t.state->edits().justAdded()), "Cost", "0.15");
                       },
                       0.1 + kTrip + 0.7 + 0.15, 5.5},
        KeptTotalsCase{"RemoveARow",
                       [](KeptTotalsTest& t) {
                         t.state->selectionMode().enter(t.rent);
                         t.await(t.state->selectionActions().remove());
                       },
                       kTrip + 0.7, 5.5},
        KeptTotalsCase{"SortByTheAmount", [](KeptTotalsTest& t) { t.state->pinSettle().sortBy("Cost"); },
                       0.1 + kTrip + 0.7, 5.5},
        KeptTotalsCase{"MakeASubTask",
                       [](KeptTotalsTest& t) {
                         t.state->model().rows().deriveOpen();
                         // Lunch comes right after Trip's last sub-task, so it joins that block.
                         // Its 0.7 now adds to the roll-up first, which can change the last digit
                         // of the section's total though the amounts are the same.
                         t.get(t.state->slide().commit(t.row(t.lunch)));
                       },
                       0.1 + (kTrip + 0.7), 5.5},
        // A mark set in place, not through a load, moves the blocks' bounds too.
        KeptTotalsCase{"MarkASubTaskInPlace",
                       [](KeptTotalsTest& t) { t.state->edits().setField(t.row(t.lunch), "st", "1"); },
                       0.1 + (kTrip + 0.7), 5.5},
        KeptTotalsCase{"LiftASubTaskOut",
                       [](KeptTotalsTest& t) {
                         t.state->model().rows().deriveOpen();
                         // Hotel leaves the roll-up and counts as a row of its own: Trip is left
                         // with 1/3, and 0.2 is added to the section separately.
                         t.get(t.state->slide().commit(t.row(t.hotel)));
                       },
                       0.1 + 1.0 / 3 + 0.2 + 0.7, 5.5}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
