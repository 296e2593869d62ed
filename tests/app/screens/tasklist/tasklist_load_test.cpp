#include <ostream>

#include "platform/kv_io.h"
#include "tasklist_test.h"

namespace {

// "key" for a shown column, "(key)" for a hidden one, with a label that
// differs from the key after "=".
QString columns(const QList<ColDef>& cols) {
  QStringList out;
  for (const ColDef& col : cols) {
    QString text = col.shown ? col.key : u'(' + col.key + u')';
    // Only a custom column's label is printed, so a built-in column appears by its key whatever
    // its label is.
    if (col.custom ? col.label != col.key : false) text += u'=' + col.label;
    out.push_back(text);
  }
  return out.join(u' ');
}

// One stored settings text with the columns and the state it must load as, both flattened to
// strings so that a failure shows the whole difference in a line.
struct SettingsCase {
  const char* name;
  const char* settings;
  QString columns;
  QString state;  // sort mode, column sort, completed order, line spacing, shown sections, calendar
};

// GoogleTest finds this by argument lookup and prints the case's name in place of the raw bytes of
// the struct.
void PrintTo(const SettingsCase& c, std::ostream* out) { *out << c.name; }

class TaskListSettingsTest : public TaskListTest, public ::testing::WithParamInterface<SettingsCase> {};

QString stateOf(const TaskListParts& s) {
  QString sort = s.model().sort().column()
                     ? s.model().sort().column()->key + (s.model().sort().column()->asc ? "+" : "-")
                     : QStringLiteral("none");
  return QStringLiteral("%1 %2 %3 %4 %5%6%7")
      .arg(s.model().sort().mode(), sort, s.model().sort().completedOldestFirst() ? "asc" : "desc",
           stored_json::number(s.model().listView().lineSpacing()))
      .arg(s.model().listView().showCompleted() ? "C" : "c",
           s.model().listView().showCompletedDate() ? "D" : "d",
           s.model().listView().calendarSync() ? "G" : "g");
}

TEST_P(TaskListSettingsTest, Reconcile) {
  const SettingsCase& c = GetParam();
  qen::tasklistSetSettings(list, QString::fromUtf8(c.settings), repo::nowMs());
  qen::tasklistAddColumn(list, "Cost", repo::nowMs());
  task("a", 60000);
  const TaskListParts& s = open();
  EXPECT_EQ(columns(s.model().columns().all()), c.columns);
  EXPECT_EQ(stateOf(s), c.state);
}

// The columns when the settings choose nothing: title and the custom column are shown, and the
// other built-in ones stay hidden while no task has a value in them.
const QString kWithCost =
    "(notes) title (deadline) (reminder) (repeat) (location) (priority) (status) (effort) Cost (created)";

// Broken or mistyped settings must load like empty ones, without failing. In PartialOrder,
// "status" is listed twice and its last place counts, so title comes first and status second,
// while the unknown "nope" is ignored. In Visibility, "created" holds the number 1, which is not a
// boolean and so leaves the column hidden.
INSTANTIATE_TEST_SUITE_P(
    Table, TaskListSettingsTest,
    ::testing::Values(
        SettingsCase{"Empty", "", kWithCost, "manual none desc 8 CDg"},
        SettingsCase{"NotJson", "{visibility", kWithCost, "manual none desc 8 CDg"},
        SettingsCase{"NotAnObject", "[1,2]", kWithCost, "manual none desc 8 CDg"},
        // "title" is always shown.
        SettingsCase{"Visibility", R"({"visibility":{"title":false,"notes":true,"Cost":false,"created":1}})",
                     "notes title (deadline) (reminder) (repeat) (location) (priority) (status) (effort) "
                     "(Cost) (created)",
                     "manual none desc 8 CDg"},
        // Listed keys first; the rest keep their order, own columns before "created".
        SettingsCase{"PartialOrder", R"({"order":["status","title","status","nope"]})",
                     "title (status) (notes) (deadline) (reminder) (repeat) (location) (priority) (effort) "
                     "Cost (created)",
                     "manual none desc 8 CDg"},
        SettingsCase{
            "LegacyKeys",
            R"({"sortMode":"deadline","columnSort":{"key":"title","asc":false},"completedSortAsc":true,)"
            R"("lineSpacing":12,"showCompleted":false,"gcalSync":true})",
            kWithCost, "deadline title- asc 12 cDG"},
        SettingsCase{"ColumnSortAscDefaultsToTrue", R"({"columnSort":{"key":"title"}})", kWithCost,
                     "manual title+ desc 8 CDg"},
        // A sort on a column that is not shown is dropped.
        SettingsCase{"SortOnHiddenColumnDropped", R"({"columnSort":{"key":"notes","asc":true}})", kWithCost,
                     "manual none desc 8 CDg"},
        // Values of the wrong kind read as absent.
        SettingsCase{"WrongKinds",
                     R"({"visibility":[1],"labels":"x","order":"title","sortMode":5,"columnSort":{"key":5},)"
                     R"("completedSortAsc":"yes","lineSpacing":"12","showCompleted":"no","gcalSync":1,)"
                     R"("collapsed":"a","colTypes":["number"]})",
                     kWithCost, "manual none desc 8 CDg"},
        SettingsCase{"Labels", R"({"labels":{"Cost":"Price","title":7}})",
                     "(notes) title (deadline) (reminder) (repeat) (location) (priority) (status) (effort) "
                     "Cost=Price (created)",
                     "manual none desc 8 CDg"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TaskListTest, ColumnTypesSymbolsAndDecimals) {
  qen::tasklistAddColumn(list, "Cost", repo::nowMs());
  qen::tasklistAddColumn(list, "Files", repo::nowMs());
  qen::tasklistSetSettings(
      list,
      R"({"colTypes":{"Cost":"number","Files":"files","X":5},"colSymbols":{"Cost":"€","Y":1},)"
      R"("colDecimals":{"Cost":9,"A":-3,"B":2.7,"C":"2"}})",
      repo::nowMs());
  const TaskListParts& s = open();
  EXPECT_EQ(s.model().formats().types(), (QHash<QString, QString>{{"Cost", "number"}, {"Files", "files"}}));
  EXPECT_EQ(s.model().formats().symbols(), (QHash<QString, QString>{{"Cost", "€"}}));
  EXPECT_EQ(s.model().formats().decimals(), (QHash<QString, int>{{"Cost", 6}, {"A", -1}, {"B", 2}}));
  const auto cost = std::ranges::find(s.model().columns().all(), QString("Cost"), &ColDef::key);
  EXPECT_EQ(cost->width, 165);
  EXPECT_EQ(std::ranges::find(s.model().columns().all(), QString("Files"), &ColDef::key)->width, 38);
  EXPECT_TRUE(s.model().formats().isNumber("Cost"));
  EXPECT_FALSE(s.model().formats().isText("Cost"));
  EXPECT_FALSE(s.model().formats().isText("status"));
  EXPECT_TRUE(s.model().formats().isText("notes"));
}

TEST_F(TaskListTest, AutoShownColumnsFollowValuesOfAnyRow) {
  const QString done = task("done", 60000, false, true);
  qen::taskSetField(list, done, "location", " Paris ", repo::nowMs());
  qen::taskSetField(list, task("blank", 120000), "notes", "   ", repo::nowMs());
  const TaskListParts& s = open();
  EXPECT_EQ(columns(s.model().columns().all()),
            "(notes) title (deadline) (reminder) (repeat) location (priority) (status) (effort) (created)");
}

TEST_F(TaskListTest, DeviceWidthsAreClampedAndEqualOnesAreNoChoice) {
  KV::set("qen:cw:" + list, R"({"title":10,"notes":5000,"deadline":160,"status":"wide"})");
  const TaskListParts& s = open();
  const auto col = [&](const char* key) {
    return *std::ranges::find(s.model().columns().all(), QString(key), &ColDef::key);
  };
  EXPECT_EQ(std::pair(col("title").width, col("title").userWidth), std::pair(50.0, true));
  EXPECT_EQ(std::pair(col("notes").width, col("notes").userWidth), std::pair(2000.0, true));
  EXPECT_EQ(std::pair(col("deadline").width, col("deadline").userWidth), std::pair(160.0, false));
  EXPECT_EQ(std::pair(col("status").width, col("status").userWidth), std::pair(100.0, false));
}

TEST_F(TaskListTest, TheFirstLoadWritesPreferencesAndLineSpacing) {
  const TaskListParts& s = open();
  EXPECT_EQ(KV::get("qen:ls:" + list), "8.0");
  const auto prefs = Repo::tasklistViewPrefs(list);
  ASSERT_TRUE(prefs);
  stored_json::Writer out;
  out.value(stored_json::Value(*prefs));
  EXPECT_EQ(out.text(), R"({"sm":"manual","ca":false})");
  EXPECT_EQ(s.model().listView().lineSpacing(), 8);
}

TEST_F(TaskListTest, PreferencesComeBeforeSettings) {
  KV::set("qen:ls:" + list, "not a number");
  Repo::setTasklistViewPrefs(
      list, *stored_json::parse(uR"({"sm":"number","cs":{"key":"title","asc":false},"ca":true,"ls":5})")
                 ->asObject());
  qen::tasklistSetSettings(list, R"({"sortMode":"deadline","lineSpacing":12})", repo::nowMs());
  const TaskListParts& s = open();
  EXPECT_EQ(stateOf(s), "number title- asc 5 CDg");
  EXPECT_EQ(KV::get("qen:ls:" + list), "5.0");
}

TEST_F(TaskListTest, FoldSetsComeFromTheFirstLoadOnlyAndArePruned) {
  const QString parent = task("parent", 60000);
  task("kid", 120000, true);
  qen::tasklistSetSettings(
      list, QString(R"({"collapsed":["%1","gone",3],"collapsedDone":["gone"]})").arg(parent), repo::nowMs());
  TaskListParts& s = open();
  EXPECT_EQ(s.model().folds().of(false), QSet<QString>{parent});
  EXPECT_TRUE(s.model().folds().of(true).isEmpty());
  s.model().folds().unfold(parent);
  await(s.loads().load());
  EXPECT_TRUE(s.model().folds().of(false).isEmpty());
}

TEST_F(TaskListTest, SavedSettingsHoldExactlyTheKnownKeys) {
  qen::tasklistAddColumn(list, "Cost", repo::nowMs());
  qen::tasklistSetSettings(list,
                           R"({"old":1,"labels":{"title":"Task","Cost":"Cost"},"colTypes":{"Cost":"number"},)"
                           R"("colSymbols":{"Cost":"$"},"visibility":{"notes":true}})",
                           repo::nowMs());
  TaskListParts& s = open();
  s.model().columns().setLabel("title", "Todo");
  await(s.model().saveSettings());
  EXPECT_EQ(
      qen::tasklistSettings(list),
      R"({"visibility":{"notes":true,"title":true,"Cost":true,"created":false},"labels":{"title":"Todo"},)"
      R"("order":["notes","title","deadline","reminder","repeat","location","priority","status","effort","Cost","created"],)"
      R"("showCompleted":true,"showCompletedDate":true,"gcalSync":false,"collapsed":[],"collapsedDone":[],)"
      R"("colTypes":{"Cost":"number"},"colSymbols":{"Cost":"$"},"colDecimals":{"Cost":2}})");
}

TEST_F(TaskListTest, AViewOnlyListIsNeverWritten) {
  const QString a = task("a", 60000);
  const QString b = task("b", 60000);
  qen::tasklistSetSettings(list, R"({"old":1})", repo::nowMs());
  services.shares->share(list, list, ShareRole::viewer);
  TaskListParts& s = open();
  // Repaired in memory only.
  EXPECT_NE(s.model().rows().all()[0].order, s.model().rows().all()[1].order);
  EXPECT_EQ(field(a, "order"), "60000.0");
  EXPECT_EQ(field(b, "order"), "60000.0");
  await(s.model().saveSettings());
  await(Repo::taskSetListSettings(list, "{}"));
  EXPECT_EQ(qen::tasklistSettings(list), R"({"old":1})");
}

TEST_F(TaskListTest, CollidingOrdersAreSpreadInTheStore) {
  const QString a = task("a", 60000);
  const QString b = task("b", 60000);
  open();
  EXPECT_NE(field(a, "order"), field(b, "order"));
  EXPECT_EQ(titles(state->model().rows().all()), (QStringList{"a", "b"}));
}

TEST_F(TaskListTest, StaleParentLinksAreRewrittenAndOrphansUnflagged) {
  const QString parent = task("parent", 60000);
  const QString kid = task("kid", 120000, true);
  const QString orphan = task("orphan", 180000, true);
  // A link is the parent's id, "@" and the sub-task's own order. This one says 1.0 while the kid
  // stands at 120000, so it is out of date and is made again from the parent above.
  qen::taskSetField(list, kid, "sp", "nobody@1.0", repo::nowMs());
  // A link that still holds its order but names a task that is gone.
  qen::taskSetField(list, orphan, "sp", "gone@180000.0", repo::nowMs());
  open();
  // The repair has to reach both the store and the loaded row, or the two would disagree until the
  // next load.
  EXPECT_EQ(field(kid, "sp"), parent + "@120000.0");
  EXPECT_EQ(row(kid).fields.value("sp"), parent + "@120000.0");
  // Here the order in the link matches, so the missing parent is taken as deleted: the task
  // becomes top-level and is not handed to the other parent above it.
  EXPECT_EQ(field(orphan, "st"), "");
  EXPECT_EQ(row(orphan).fields.value("st"), "");
}

// Each repair a load makes is stored: the next load finds nothing to repair and shows the same rows.
TEST_F(TaskListTest, ARepairedListNeedsNoRepairAtTheNextOpen) {
  const QString a = task("a", 60000);
  task("a1", 120000, true);  // a sub-task stored without its link
  const QString b = task("b", 180000);
  task("c", 180000);  // shares b's order
  const QString moved = task("b1", 240000, true);
  qen::taskSetField(list, moved, "sp", a + "@240000.0", repo::nowMs());  // linked to a, below c
  task("c1", 300000, true);
  const auto shown = [](const QList<TaskRow>& rows) {
    QStringList out;
    for (const TaskRow& row : rows)
      out.push_back(row.fields.value("title") + u'@' + stored_json::numberPointZero(row.order) + u'>' +
                    row.fields.value("sp"));
    return out;
  };
  const QStringList first = shown(open().model().rows().all());
  QList<TaskRow> storedRows = get(Repo::loadTasks(list));
  const RowRepairs again = TaskRows::repairInMemory(storedRows);
  EXPECT_TRUE(again.isEmpty()) << again.ids().values().join(u' ').toStdString();
  state->dispose();
  EXPECT_EQ(shown(open().model().rows().all()), first);
  EXPECT_EQ(titles(state->model().rows().all()), (QStringList{"a", "a1", "b1", "b", "c", "c1"}));
  EXPECT_EQ(field(b, "sp"), "");
}

TEST_F(TaskListTest, CellControllersForEditableColumns) {
  qen::tasklistAddColumn(list, "Files", repo::nowMs());
  qen::tasklistAddColumn(list, "Cost", repo::nowMs());
  qen::tasklistSetSettings(list, R"({"colTypes":{"Files":"files","Cost":"number"}})", repo::nowMs());
  const QString t = task("Buy milk", 60000);
  qen::taskSetField(list, t, "title_styles", R"([{"s":0,"e":99,"b":true}])", repo::nowMs());
  TaskListParts& s = open();
  EXPECT_TRUE(s.cells().empty()) << "no row is built yet, so no cell has a controller";
  const auto* title = dynamic_cast<StyledTextController*>(s.cells().controller(row(t), "title"));
  ASSERT_TRUE(title);
  EXPECT_EQ(title->text(), "Buy milk");
  ASSERT_EQ(title->spans.size(), 1u);
  EXPECT_EQ(title->spans[0].e, 8);
  EXPECT_EQ(s.cells().controller(row(t), "title"), title) << "made once";
  EXPECT_TRUE(s.cells().controller(row(t), "Cost"));
  EXPECT_TRUE(s.cells().controller(row(t), "notes"));
  for (const char* key : {"Files", "status", "deadline", "created", "repeat", "No such column"})
    EXPECT_FALSE(s.cells().controller(row(t), key)) << key;
}

TEST_F(TaskListTest, AReloadKeepsTheCellControllersWhoseTextIsUnchanged) {
  const QString t = task("Buy milk", 60000);
  const QString u = task("Sell milk", 120000);
  TaskListParts& s = open();
  ui::TextEditingController* same = s.cells().controller(row(t), "title");
  ui::TextEditingController* changed = s.cells().controller(row(u), "title");
  // The controller told many times over: one made anew has been told far fewer (its address may be the
  // freed one's).
  for (int k = 0; k < 50; ++k) changed->notifyListeners();
  const quint64 toldChanged = changed->notices();
  s.model().rows().setFindQuery("milk");
  qen::taskSetField(list, u, "title", "Sell more milk", repo::nowMs());
  await(s.loads().load());
  EXPECT_EQ(s.cells().controller(row(t), "title"), same);
  EXPECT_LT(s.cells().controller(row(u), "title")->notices(), toldChanged);
  EXPECT_EQ(s.cells().controller(row(u), "title")->text(), "Sell more milk");
  const auto* notes = dynamic_cast<FindableTextController*>(s.cells().controller(row(u), "notes"));
  ASSERT_TRUE(notes);
  EXPECT_EQ(notes->query, "milk") << "a controller made under a find query marks its matches";
}

TEST_F(TaskListTest, UpdatesWaitWhileTyping) {
  const QString t = task("a", 60000);
  TaskListParts& s = open();
  // The model hears its list as the screen makes it hear it, through the store.
  const Subscription hearing = RepoTaskStore().listenListChanges(list, [&s] { s.loads().onDocUpdates(); });
  const auto changedElsewhere = [](const QString& doc) {
    Repo::changes.mark(doc, DocChange::text | DocChange::remote);
    Repo::changes.flush();
  };
  const int loads = s.loads().revision().value();
  focused = true;
  qen::taskSetField(list, t, "title", "remote", repo::nowMs());
  changedElsewhere(list);
  settleTurn();
  EXPECT_EQ(s.loads().revision().value(), loads);
  focused = false;
  changedElsewhere("other");
  Repo::changes.mark(list, DocChange::text);
  Repo::changes.flush();
  settleTurn();
  EXPECT_EQ(s.loads().revision().value(), loads)
      << "another document's change and this window's own are not heard";
  changedElsewhere(list);
  for (int i = 0; i < 10; ++i) settleTurn();
  EXPECT_EQ(s.loads().revision().value(), loads + 1);
  EXPECT_EQ(titles(s.model().rows().all()), QStringList{"remote"});
}

TEST_F(TaskListTest, AJustCreatedEmptyListGetsOneRow) {
  justCreated = true;
  state = std::make_shared<TaskListParts>(list, std::make_shared<RepoTaskStore>(), view());
  await(state->loads().firstLoad());
  for (int i = 0; i < 10; ++i) settleTurn();
  EXPECT_EQ(stored(), QStringList{""});
}

TEST_F(TaskListTest, AJustCreatedViewOnlyListStaysEmpty) {
  justCreated = true;
  services.shares->share(list, list, ShareRole::viewer);
  state = std::make_shared<TaskListParts>(list, std::make_shared<RepoTaskStore>(), view());
  await(state->loads().firstLoad());
  for (int i = 0; i < 10; ++i) settleTurn();
  EXPECT_TRUE(stored().isEmpty());
}

TEST(TaskColumns, DefaultWidthsAndCellKeys) {
  EXPECT_EQ(TaskColumns::defaultWidth("text"), 120);
  EXPECT_EQ(TaskColumns::defaultWidth("count"), 90);
  EXPECT_EQ(TaskColumns::defaultWidth("audio"), 38);
  // An unknown type gets a general width and does not fail.
  EXPECT_EQ(TaskColumns::defaultWidth("weird"), 170);
  // The cell key is the task id, a space and the column key, whose own spaces stay as they are.
  EXPECT_EQ(CellEditors::key("12", "Due date"), "12 Due date");
}

}  // namespace

namespace {

// Rows as text that tells every difference: id, flag, order and the fields that hold text.
QStringList described(const QList<TaskRow>& rows) {
  QStringList out;
  for (const TaskRow& row : rows) {
    // Empty fields are left out, so a field that was cleared and one that was never set compare as
    // equal.
    QStringList fields;
    for (auto it = row.fields.cbegin(); it != row.fields.cend(); ++it)
      if (!it.value().isEmpty()) fields.push_back(it.key() + u'=' + it.value());
    // Sorting makes the text independent of the order in which the map hands out its fields.
    fields.sort();
    out.push_back(row.id + (row.completed ? " [x] " : " ") + QString::number(row.order, 'f', 3) + u' ' +
                  fields.join(u';'));
  }
  return out;
}

// A change made in the store behind the model's back; the lambdas in the table capture nothing and
// so convert to this function pointer.
struct RowsReadCase {
  const char* name;
  void (*elsewhere)(const QString& list, const QString& id);
};

void PrintTo(const RowsReadCase& c, std::ostream* out) { *out << c.name; }

// Runs one check for every kind of change, so a new way to change a row needs just another entry
// in the table.
class TaskListRowsReadTest : public TaskListTest, public ::testing::WithParamInterface<RowsReadCase> {};

TEST_P(TaskListRowsReadTest, ARowReadAgainHoldsWhatAWholeLoadWould) {
  const QString kept = task("kept", 60000);
  const QString id = task("t", 120000);
  task("after", 180000);
  TaskListParts& s = open();
  ui::TextEditingController* keptTitle = s.cells().controller(row(kept), "title");
  const int loads = s.loads().revision().value();
  GetParam().elsewhere(list, id);
  await(s.loads().loadRows({id}));
  EXPECT_EQ(s.loads().revision().value(), loads) << "the row was taken in place";
  EXPECT_EQ(described(s.model().rows().all()), described(get(Repo::loadTasks(list))));
  EXPECT_EQ(s.cells().controller(row(kept), "title"), keptTitle)
      << "a row that did not change keeps its cells";
  const QList<ColDef> columns = s.model().columns().all();
  await(s.loads().load());
  EXPECT_EQ(columns, s.model().columns().all()) << "the columns are those a whole load makes";
}

INSTANTIATE_TEST_SUITE_P(
    Table, TaskListRowsReadTest,
    ::testing::Values(RowsReadCase{"TitleAndCompletion",
                                   [](const QString& list, const QString& id) {
                                     // Three separate writes that a single reading of the row must
                                     // pick up together.
                                     qen::taskSetField(list, id, "title", "t done", repo::nowMs());
                                     qen::taskSetField(list, id, "completed_date", "2026-01-01T01:00:00.000",
                                                       repo::nowMs());
                                     qen::taskSetCompleted(list, id, true, repo::nowMs());
                                   }},
                      // The status column shows once a task has a status.
                      RowsReadCase{"AFirstStatus",
                                   [](const QString& list, const QString& id) {
                                     qen::taskSetField(list, id, "status", "Waiting", repo::nowMs());
                                   }},
                      RowsReadCase{"MovedElsewhere",
                                   [](const QString& list, const QString& id) {
                                     // 30000 is below the 60000 of "kept", so the row has to move
                                     // to the front and not just change its number.
                                     qen::taskSetField(list, id, "order", "30000.0", repo::nowMs());
                                   }},
                      // The sub-task's link to its parent is written by the repair a whole load also makes.
                      RowsReadCase{"MadeASubTask",
                                   [](const QString& list, const QString& id) {
                                     // "kept" is the top-level task above and becomes the parent.
                                     qen::taskSetField(list, id, "st", "1", repo::nowMs());
                                   }},
                      RowsReadCase{"DeletedElsewhere",
                                   [](const QString& list, const QString& id) {
                                     // The id is asked for again but is no longer stored, so the
                                     // reading has to take the row out of the model.
                                     qen::taskRemove(list, id, repo::nowMs());
                                   }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
