#include <ostream>
#include "repo_ops_test.h"
#include "tasks/task_fields.h"

namespace {

// task() and field() go to the document directly, so the preparation and the read-back do not
// depend on the operation under test; titles() loads through Repo because the sorted order is what
// it shows.
class RepoTasksTest : public RepoOpsTest {
 protected:
  void SetUp() override {
    RepoOpsTest::SetUp();
    list = makeDoc("tasklist");
  }
  // A task with its order text (none: no "order" field) and sub-task flag.
  QString task(const QString& title, std::optional<QString> order = std::nullopt, bool sub = false) {
    // The id doubles as the creation time in microseconds; tests divide it by 1000 to get the
    // milliseconds an order falls back to.
    const QString id = repo::newId();
    qen::taskAdd(list, id, title, repo::nowMs());
    // The text is stored as given, which lets tests plant orders that are no number.
    if (order) qen::taskSetField(list, id, "order", *order, repo::nowMs());
    if (sub) qen::taskSetField(list, id, "st", "1", repo::nowMs());
    return id;
  }
  QStringList titles(const QString& listId) {
    QStringList out;
    for (const TaskRow& row : get(Repo::loadTasks(listId))) out.push_back(row.fields.value("title"));
    return out;
  }
  QString field(const QString& listId, const QString& taskId, const QString& name) {
    // The marker tells a field that was never written from one that was cleared to an empty text.
    return qen::taskField(listId, taskId, name).value_or("(absent)");
  }
  QString list;
};

TEST_F(RepoTasksTest, TasksWithoutAUsableOrderSortByCreationTime) {
  const QString none = task("none");
  clock.advance(1000);
  const QString zero = task("zero", "0");
  clock.advance(1000);
  const QString junk = task("junk", "soon");
  task("first", "5.0");
  EXPECT_EQ(titles(list), QStringList({"first", "none", "zero", "junk"}));
  const QList<TaskRow> rows = get(Repo::loadTasks(list));
  EXPECT_EQ(rows[1].order, none.toLongLong() / 1000.0);
  // A row carries the fields it holds; one it never held reads as empty.
  EXPECT_EQ(rows[0].fields.keys(), QStringList{"title"});
  EXPECT_EQ(rows[0].fields.value("rdone"), "");
}

// Each loaded row holds what the single reads give for its id, also on a
// view-only list, and the load writes nothing.
TEST_F(RepoTasksTest, RowsMatchTheSingleReadsAndLoadingWritesNothing) {
  qen::tasklistAddColumn(list, "Cost", repo::nowMs());
  const QString a = task("a", "2.0");
  qen::taskSetField(list, a, "Cost", "7", repo::nowMs());
  qen::taskSetField(list, a, "stray", "not a column", repo::nowMs());
  qen::taskSetField(list, a, "notes", "", repo::nowMs());
  // A name with a line break cannot be named in the bulk read; its values come all the same.
  qen::tasklistAddColumn(list, "Two\nlines", repo::nowMs());
  qen::taskSetField(list, a, "Two\nlines", "both", repo::nowMs());
  const QString b = task("b\nsecond line", "1.0", true);
  qen::taskSetCompleted(list, b, true, repo::nowMs());
  for (const bool viewOnly : {false, true}) {
    SCOPED_TRACE(viewOnly ? "view-only" : "editor");
    if (viewOnly) services.shares->share(list, list, ShareRole::viewer);
    clock.advance(1000);
    const double updated = qen::docUpdatedMs(list);
    const QList<TaskRow> rows = get(Repo::loadTasks(list));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].id, b);
    EXPECT_EQ(rows[1].id, a);
    for (const TaskRow& row : rows) {
      EXPECT_EQ(row.completed, qen::taskCompleted(list, row.id));
      EXPECT_FALSE(row.fields.contains("stray"));
      EXPECT_FALSE(row.fields.contains("order"));
      for (auto it = row.fields.begin(); it != row.fields.end(); ++it)
        EXPECT_EQ(it.value(), qen::taskField(list, row.id, it.key()).value_or(QString()))
            << it.key().toStdString();
      // Of the columns and the fixed fields, it carries those the single reads find, an empty one too.
      for (const QString& name : qen::tasklistColumns(list) + task_fields::kFixed)
        EXPECT_EQ(row.fields.contains(name), qen::taskField(list, row.id, name).has_value())
            << name.toStdString();
    }
    EXPECT_EQ(rows[0].order, 1.0);
    EXPECT_EQ(rows[1].fields.value("Cost"), "7");
    EXPECT_EQ(rows[1].fields.value("Two\nlines"), "both");
    EXPECT_FALSE(rows[0].fields.contains("Two\nlines")) << "b holds none";
    EXPECT_EQ(rows[1].fields.value("notes"), "") << "stored empty";
    EXPECT_TRUE(rows[1].fields.contains("notes"));
    EXPECT_EQ(rows[0].fields.value("title"), "b\nsecond line");
    EXPECT_TRUE(rows[0].completed);
    EXPECT_EQ(qen::docUpdatedMs(list), updated);
  }
}

// An order is read from its stored text: a plain decimal as it is, a text the decimal reader refuses
// leniently, and what is no number at all as the task's creation time.
TEST_F(RepoTasksTest, OrdersAreReadAsTheirTextsSay) {
  const struct {
    const char* text;
    std::optional<double> order;  // none: the creation time
  } cases[] = {
      {"5.0", 5.0},           {"-12.25", -12.25}, {"1e2", 100.0},
      {" 7.5 ", 7.5},         {"+3", 3.0},        {"\u22124", -4.0},  // a minus sign
      {"four", std::nullopt},
  };
  // Keyed by id because the rows come back sorted by order, not in the sequence of the cases.
  QHash<QString, std::optional<double>> want;
  for (const auto& c : cases) {
    // Gives every task a creation time of its own, so the fallback for "four" can match only its
    // own id.
    clock.advance(1000);
    want.insert(task(QString::fromUtf8(c.text), QString::fromUtf8(c.text)), c.order);
  }
  for (const TaskRow& row : get(Repo::loadTasks(list)))
    EXPECT_EQ(row.order, want.value(row.id).value_or(row.id.toLongLong() / 1000.0))
        << row.fields.value("title").toStdString();
}

// A load names the fields that some row holds a text in that is not only white space, as a walk over its
// rows finds them, the names read row by row (they hold a line break) among them; the rows are those
// loadTasks gives.
TEST_F(RepoTasksTest, ALoadNamesTheFieldsSomeRowHoldsATextIn) {
  qen::tasklistAddColumn(list, "Cost", repo::nowMs());
  qen::tasklistAddColumn(list, "Two\nlines", repo::nowMs());
  const QString a = task("a", "2.0");
  const QString b = task("", "1.0");
  qen::taskSetField(list, a, "notes", " \t ", repo::nowMs());
  qen::taskSetField(list, b, "Cost", "", repo::nowMs());
  qen::taskSetField(list, a, "Two\nlines", " x", repo::nowMs());
  qen::taskSetField(list, b, "location", "Paris", repo::nowMs());
  qen::taskSetField(list, b, "stray", "not a column", repo::nowMs());
  const LoadedTaskRows loaded = get(Repo::loadTaskRows(list));
  QSet<QString> walked;
  for (const TaskRow& row : loaded.rows)
    for (auto it = row.fields.cbegin(); it != row.fields.cend(); ++it)
      if (!it.value().trimmed().isEmpty()) walked.insert(it.key());
  EXPECT_EQ(loaded.held, walked);
  EXPECT_EQ(loaded.held, QSet<QString>({"title", "location", "Two\nlines"}));
  const QList<TaskRow> rows = get(Repo::loadTasks(list));
  ASSERT_EQ(loaded.rows.size(), rows.size());
  for (qsizetype i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(loaded.rows[i].id, rows[i].id);
    EXPECT_EQ(loaded.rows[i].fields, rows[i].fields);
    EXPECT_EQ(loaded.rows[i].order, rows[i].order);
  }
  // The rows read by id hold the same fields, an empty one and those read row by row among them.
  const QList<TaskRow> named = get(Repo::loadTasksOf(list, {b, a}));
  ASSERT_EQ(named.size(), 2);
  for (const TaskRow& row : named) {
    const auto same = std::ranges::find(rows, row.id, &TaskRow::id);
    ASSERT_NE(same, rows.end());
    EXPECT_EQ(row.fields, same->fields) << row.id.toStdString();
    EXPECT_EQ(row.order, same->order);
  }
}

struct AddCase {
  const char* name;
  std::optional<QString> firstOrder;  // of the only task there; none: an empty list
  QString want;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of AddCase;
// failures then print the case's name.
void PrintTo(const AddCase& c, std::ostream* out) { *out << c.name; }

class TaskAddOrderTest : public RepoTasksTest, public ::testing::WithParamInterface<AddCase> {};

// Above means a smaller order: 60000 ms are taken off the first one, so 1000.0 gives -59000.0 and
// 0.5 gives -59999.5. The last argument asks for a sub-task, seen in "st".
TEST_P(TaskAddOrderTest, OneMinuteAboveTheFirstTask) {
  const AddCase& c = GetParam();
  if (c.firstOrder) task("first", *c.firstOrder);
  const QString added = get(Repo::taskAdd(list, std::nullopt, true));
  EXPECT_EQ(field(list, added, "order"), c.want);
  EXPECT_EQ(field(list, added, "st"), "1");
  EXPECT_EQ(field(list, added, "title"), "");
}

// With "nan" the new task gets the plain time. Had the existing task counted by its creation time,
// the result would be a minute lower. The case names become part of the test names, so they may
// hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, TaskAddOrderTest,
                         ::testing::Values(AddCase{"Below1000", "1000.0", "-59000.0"},
                                           AddCase{"Fraction", "0.5", "-59999.5"},
                                           // 2026-01-01T00:00:00Z, the manual clock's start.
                                           AddCase{"EmptyListTakesNow", std::nullopt, "1767225600000.0"},
                                           AddCase{"NaNOrderIsNoFirst", "nan", "1767225600000.0"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Of each pair the second write finds an equal value and adds no edit: six calls, three edits.
TEST_F(RepoTasksTest, EqualWritesAreOneEdit) {
  const QString t = task("t");
  const int edits = Repo::localEdits.value();
  await(Repo::taskSetField(list, t, "notes", "n"));
  await(Repo::taskSetField(list, t, "notes", "n"));
  await(Repo::taskSetOrder(list, t, 1000));
  await(Repo::taskSetOrder(list, t, 1000));
  await(Repo::taskSetListSettings(list, "{}"));
  await(Repo::taskSetListSettings(list, "{}"));
  EXPECT_EQ(Repo::localEdits.value(), edits + 3);
  EXPECT_EQ(field(list, t, "order"), "1000.0");
}

// The list's settings are the screen's, not the user's authored content.
TEST_F(RepoTasksTest, ListSettingsAreNotCreditedAsAuthored) {
  const QString t = task("t");
  services.shares->share(list, list);
  await(Repo::taskSetListSettings(list, "{}"));
  // The settings still mark the list as changed; only the credit is withheld. The notes written
  // below earn it on the same shared list, so the earlier absence is not due to the sharing.
  EXPECT_TRUE(Repo::_state._dirty.contains(list));
  EXPECT_FALSE(Repo::_authoredMap().contains(list));
  await(Repo::taskSetField(list, t, "notes", "n"));
  EXPECT_TRUE(Repo::_authoredMap().contains(list));
}

// A copy keeps what the task means: its schedule, its form and its place as
// a sub-task, but not the calendar links of the source list nor the parent
// link, which follows from where the copy lands.
TEST_F(RepoTasksTest, CopyTakesTheTasksOwnFieldsButNotCalendarOrParentLinks) {
  const QString target = makeDoc("tasklist");
  // The column exists only in the source list, so the copy has to add it to the target for the
  // value to show there.
  qen::tasklistAddColumn(list, "cost", repo::nowMs());
  const QString t = task("Dentist", "10.0", true);
  const QHash<QString, QString> fields{{"cost", "12"},           {"deadline", "2026-03-01T09:00"},
                                       {"allDay", "1"},          {"dur", "90"},
                                       {"rstart", "2026-03-01"}, {"rexc", "[\"2026-03-08\"]"},
                                       {"rdone", "[1]"},         {"tz", "Europe/Oslo"},
                                       {"title_styles", "[{}]"}, {"gkind", "task"},
                                       {"tdl", "2026-03-01"},    {"completed_date", "x"},
                                       {"repeat", "weekly"},     {"gcal", "old"},
                                       {"gcalOn", "1"},          {"gcalX", "{}"},
                                       {"sp", "parent@10.0"}};
  for (auto it = fields.cbegin(); it != fields.cend(); ++it)
    qen::taskSetField(list, t, it.key(), it.value(), repo::nowMs());
  qen::taskSetCompleted(list, t, true, repo::nowMs());

  const QString copy = get(Repo::taskCopyTo(list, target, t));
  EXPECT_TRUE(qen::tasklistColumns(target).contains("cost"));
  for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
    // The prefix covers gcal, gcalOn and gcalX, but not gkind, which travels.
    const bool travels = !it.key().startsWith("gcal") && it.key() != "sp";
    EXPECT_EQ(field(target, copy, it.key()), travels ? it.value() : "(absent)") << it.key().toStdString();
  }
  EXPECT_EQ(field(target, copy, "title"), "Dentist");
  EXPECT_EQ(field(target, copy, "st"), "1");
  EXPECT_TRUE(qen::taskCompleted(target, copy));
  // The source's order 10.0 is not taken over; the copy gets the current time. The clock does not
  // move before the second copy, which therefore lands one higher.
  EXPECT_EQ(field(target, copy, "order"), "1767225600000.0");
  // A quick series of copies keeps increasing orders.
  const QString again = get(Repo::taskCopyTo(list, target, t));
  EXPECT_EQ(field(target, again, "order"), "1767225600001.0");
}

// The set names the sub-tasks that go along. s2 stays behind without its parent, so its flag is
// cleared to an empty text, and it keeps its place before "next".
TEST_F(RepoTasksTest, MovingAParentWithSomeSubTasksLeavesTheOthersAsTasks) {
  const QString target = makeDoc("tasklist");
  const QString parent = task("parent", "100.0");
  const QString s1 = task("s1", "200.0", true), s2 = task("s2", "300.0", true);
  task("next", "400.0");
  await(Repo::taskMoveBlockTo(list, target, parent, {s1}));
  EXPECT_EQ(titles(target), QStringList({"parent", "s1"}));
  EXPECT_EQ(titles(list), QStringList({"s2", "next"}));
  EXPECT_EQ(field(list, s2, "st"), "");
  EXPECT_EQ(get(Repo::loadTasks(target))[1].fields.value("st"), "1");
}

// The block of a ends with a1 at 150, and b follows at 200, so the copy takes the middle, 175.
// Nothing follows c, so its copy takes 300 + 1. Only the task itself is copied, not a1.
TEST_F(RepoTasksTest, DuplicatePlacesTheCopyAfterTheBlock) {
  const QString a = task("a", "100.0");
  task("a1", "150.0", true);
  task("b", "200.0");
  const QString last = task("c", "300.0");
  const QString copyA = get(Repo::taskDuplicate(list, a));
  EXPECT_EQ(field(list, copyA, "order"), "175.0");
  const QString copyC = get(Repo::taskDuplicate(list, last));
  EXPECT_EQ(field(list, copyC, "order"), "301.0");
  EXPECT_EQ(titles(list), QStringList({"a", "a1", "a", "b", "c", "c"}));
}

// Without a selection the whole block is copied. It ends at 120 and b stands at 200, so three
// copies split the gap of 80 into four steps of 20.
TEST_F(RepoTasksTest, BlockDuplicateSpacesTheCopiesEvenly) {
  const QString a = task("a", "100.0");
  task("a1", "110.0", true);
  task("a2", "120.0", true);
  task("b", "200.0");
  const QStringList copies = get(Repo::taskDuplicateBlock(list, a, std::nullopt));
  ASSERT_EQ(copies.size(), 3);
  EXPECT_EQ(field(list, copies[0], "order"), "140.0");
  EXPECT_EQ(field(list, copies[1], "order"), "160.0");
  EXPECT_EQ(field(list, copies[2], "order"), "180.0");
  EXPECT_EQ(titles(list), QStringList({"a", "a1", "a2", "a", "a1", "a2", "b"}));
}

// Only c1 is selected, yet the copies start after c2 at 320, the end of the whole block, so they
// cannot land between its sub-tasks.
TEST_F(RepoTasksTest, BlockDuplicateAtTheEndStepsByOne) {
  const QString c = task("c", "300.0");
  const QString c1 = task("c1", "310.0", true);
  task("c2", "320.0", true);
  const QStringList copies = get(Repo::taskDuplicateBlock(list, c, QStringList{c1}));
  ASSERT_EQ(copies.size(), 2);
  EXPECT_EQ(field(list, copies[0], "order"), "321.0");
  EXPECT_EQ(field(list, copies[1], "order"), "322.0");
}

TEST_F(RepoTasksTest, RestoreBringsBackTheTaskUnderItsOldId) {
  // No task 42 exists beforehand. The empty "dur" must not be written at all, which field() shows
  // as absent rather than empty.
  await(Repo::taskRestore(list, "42", {{"title", "back"}, {"notes", "n"}, {"dur", ""}}, true));
  EXPECT_EQ(field(list, "42", "title"), "back");
  EXPECT_EQ(field(list, "42", "notes"), "n");
  EXPECT_EQ(field(list, "42", "dur"), "(absent)");
  EXPECT_TRUE(qen::taskCompleted(list, "42"));
}

// The archived list, the trashed one and the note drop out in both calls; without an exclusion the
// fixture's own list joins "Other", which makes two.
TEST_F(RepoTasksTest, TargetsAreLiveTaskListsOtherThanTheExcludedOne) {
  const QString other = makeDoc("tasklist", "Other");
  const QString archived = makeDoc("tasklist"), trashed = makeDoc("tasklist");
  qen::archiveDoc(archived, repo::nowMs());
  qen::trashDoc(trashed, repo::nowMs());
  makeDoc("note");
  EXPECT_EQ(get(Repo::taskListTargets(list)), QList<DocSummary>({{other, "tasklist", "Other"}}));
  EXPECT_EQ(get(Repo::taskListTargets()).size(), 2);
}

}  // namespace
