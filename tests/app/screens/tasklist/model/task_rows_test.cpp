// The rows of a list and their two views: ghosts heading sub-tasks of the other section, the completed
// section by date, find, a column sort with sub-tasks sorted under their parent, an amount sort's empty
// cells and its twins; and the order repair made in memory.
#include "screens/tasklist/model/task_rows.h"

#include <gtest/gtest.h>

#include "json_object.h"

namespace {

// Builds a small list by hand and checks what TaskRows makes of it. A test first fills list
// through task(), set() and completedOn(), then calls open(), which reads the sort settings and
// hands the rows over; later edits go through rows.edit() and are told with rows.changed().
// shownOpen() and shownDone() derive their section anew on each call, so a test of derivation in
// place reads the rows held now through shownIds() instead. The sort object is shared with the
// rows, so a change to it shows at the next derivation.
class TaskRowViews : public ::testing::Test {
 protected:
  // A row at the end of the list; its id is its place among the rows made.
  QString task(const QString& title, double order, bool sub = false) {
    TaskRow row;
    // Counted before the row is added: the first row gets "1000", the sixth "1005". Ids stay
    // unique as long as no row is taken out of list.
    row.id = QString::number(1000 + list.size());
    row.order = order;
    row.fields.insert("title", title);
    if (sub) row.fields.insert("st", "1");
    list.push_back(row);
    return row.id;
  }
  // The id must be one that task() gave, as the result of the search is dereferenced unchecked.
  // The reference points into list, and a further task() may move the rows, so use it at once.
  TaskRow& at(const QString& id) { return *std::ranges::find(list, id, &TaskRow::id); }
  void set(const QString& id, const QString& key, const QString& value) { at(id).fields.insert(key, value); }
  // Sets the flag and the date together: the flag picks the section, the date the place within it.
  void completedOn(const QString& id, const char* date) {
    at(id).completed = true;
    set(id, "completed_date", date);
  }
  // The rows as made, under the list's settings.
  TaskRows& open(const char* settings = "{}") {
    sort.read(nullptr, jsonObject(settings));
    rows.replace(list);
    return rows;
  }
  // Titles as shown, "(g)" after a ghost row.
  QStringList shownOpen() {
    QStringList out;
    for (const TaskRow& r : rows.deriveOpen())
      out.push_back(r.fields.value("title") + (rows.open().ghosts.contains(r.id) ? "(g)" : ""));
    return out;
  }
  QStringList shownDone() {
    QStringList out;
    for (const TaskRow& r : rows.deriveCompleted())
      out.push_back(r.fields.value("title") + (rows.completed().ghosts.contains(r.id) ? "(g)" : ""));
    return out;
  }

  QList<TaskRow> list;
  ColumnFormats formats;
  TaskSortChoice sort;
  SortPins pins;
  // Declared last because it is built from the three members above it; members are constructed in
  // the order of declaration and destroyed in reverse.
  TaskRows rows{nullptr, "list", formats, sort, pins};
};

TEST_F(TaskRowViews, ACompletedParentHeadsItsOpenSubTaskAsAGhost) {
  const QString parent = task("P", 60000);
  task("open", 120000, true);
  const QString done = task("done", 130000, true);
  completedOn(parent, "2026-01-01T10:00:00.000");
  completedOn(done, "2026-01-01T09:00:00.000");
  task("Q", 200000);
  open();
  EXPECT_EQ(shownOpen(), (QStringList{"P(g)", "open", "Q"}));
  EXPECT_EQ(shownDone(), (QStringList{"P", "done"}));
  // The completed section counts its own sub-tasks: "done" is one, while "open" stays under the
  // ghost in the other section.
  EXPECT_EQ(rows.completed().kids.value(parent).size(), 1);
}

TEST_F(TaskRowViews, AnOpenParentHeadsItsCompletedSubTasksWithTheLatestDate) {
  const QString parent = task("P", 60000);
  completedOn(task("older", 120000, true), "2026-01-02T10:00:00.000");
  completedOn(task("newer", 130000, true), "2026-01-05T10:00:00.000");
  completedOn(task("other", 200000), "2026-01-03T10:00:00.000");
  open();
  // The ghost stands where its newest sub-task would: the 5th comes before "other" on the 3rd,
  // though "older" is from the 2nd.
  EXPECT_EQ(shownDone(), (QStringList{"P(g)", "newer", "older", "other"}));
  // A copy, taken before the flip below derives the section again. The ghost borrows the date for
  // its place but is still an open task.
  const TaskRow ghost = rows.completed().shown.front();
  EXPECT_FALSE(ghost.completed);
  EXPECT_EQ(ghost.fields.value("completed_date"), "2026-01-05T10:00:00.000");
  sort.flipCompleted();
  // Flipping turns both levels around: the blocks now run from the 3rd to the 5th, and the
  // sub-tasks within P's block from the 2nd to the 5th. The parent still comes before its
  // sub-tasks.
  EXPECT_EQ(shownDone(), (QStringList{"other", "P(g)", "older", "newer"}));
  EXPECT_EQ(rows.completed().parentOf.value(rows.completed().shown[2].id), parent);
}

TEST_F(TaskRowViews, ACompletedSubTaskAtTheTopIsAnEntryOfItsOwn) {
  completedOn(task("lead", 60000, true), "2026-01-02T10:00:00.000");
  task("P", 120000);
  open();
  // A parent is looked for above a sub-task, never below: P comes later in the list, so it does
  // not head "lead" as a ghost.
  EXPECT_EQ(shownDone(), QStringList{"lead"});
  EXPECT_TRUE(rows.completed().ghosts.isEmpty());
}

TEST_F(TaskRowViews, FindListsMatchesFlatWithoutGhosts) {
  const QString parent = task("P", 60000);
  const QString kid = task("kid", 120000, true);
  completedOn(parent, "2026-01-01T10:00:00.000");
  const QString located = task("walk", 200000);
  set(located, "location", "The Park");
  const QString styled = task("x", 300000);
  set(styled, "title_styles", R"([{"s":0,"e":1,"col":"park00"}])");
  set(styled, "gcal", "park");
  set(kid, "notes", "PARKING");
  open();
  rows.setFindQuery("park");
  // "walk" matches by its location and "kid" by its notes, whatever the case. "x" has the text in
  // its title styles and its gcal field alone, which find does not look at. The completed P would
  // head "kid" as a ghost without a query.
  EXPECT_EQ(shownOpen(), (QStringList{"kid", "walk"}));
  EXPECT_TRUE(rows.open().ghosts.isEmpty());
  rows.setFindQuery("p");
  EXPECT_EQ(shownDone(), QStringList{"P"});
}

TEST_F(TaskRowViews, SubTasksSortUnderTheirParentByTheirProxy) {
  const QString parent = task("P", 60000);
  set(task("k5", 70000, true), "priority", "5");
  set(task("k3", 80000, true), "priority", "3");
  set(task("Q", 90000), "priority", "4");
  open(R"({"columnSort":{"key":"priority","asc":true}})");
  // P has no priority of its own, so its block is placed by the sub-task that sorts first.
  // Ascending that is k3, and 3 goes before Q's 4; descending it is k5, and 5 goes before 4 again.
  // Either way P leads, and its sub-tasks are ordered beneath it.
  EXPECT_EQ(shownOpen(), (QStringList{"P", "k3", "k5", "Q"}));
  EXPECT_EQ(rows.sortProxy(*rows.byId(parent)).fields.value("title"), "k3");
  sort.setColumn(ColumnSort{sort.column()->key, false});
  EXPECT_EQ(shownOpen(), (QStringList{"P", "k5", "k3", "Q"}));
}

// An amount column keeps its empty cells after its amounts in both directions, as the list shows them.
TEST_F(TaskRowViews, AnAmountSortKeepsEmptyCellsLastBothWays) {
  formats.setType("Cost", "number");
  task("none", 60000);
  set(task("ten", 120000), "Cost", "10");
  set(task("two", 180000), "Cost", "=1+1");
  set(task("blank", 240000), "Cost", " ");
  open(R"({"columnSort":{"key":"Cost","asc":true}})");
  // The formula counts by its result, 2, which is less than 10. A cell with white space counts as
  // empty, and the empty ones keep their list order, "none" before "blank", in both directions.
  EXPECT_EQ(shownOpen(), (QStringList{"two", "ten", "none", "blank"}));
  sort.setColumn(ColumnSort{"Cost", false});
  EXPECT_EQ(shownOpen(), (QStringList{"ten", "two", "none", "blank"}));
}

TEST_F(TaskRowViews, SortTwins) {
  set(task("a", 60000), "priority", "1");
  set(task("b", 120000), "priority", "1");
  set(task("c", 180000), "priority", "2");
  open(R"({"columnSort":{"key":"priority","asc":true},"visibility":{"priority":true}})");
  // hasSortTwin() takes a place among the shown open rows, so they are derived first. Here a and b
  // share priority 1, c stands alone, and place 3 is past the end, which gives false.
  rows.deriveOpen();
  EXPECT_TRUE(rows.hasSortTwin(0));
  EXPECT_TRUE(rows.hasSortTwin(1));
  EXPECT_FALSE(rows.hasSortTwin(2));
  EXPECT_FALSE(rows.hasSortTwin(3));
}

TEST_F(TaskRowViews, ATouchedBlockIsPutBackWhereAWholeDerivationPutsIt) {
  task("P", 60000);
  const QString kid = task("Pa", 120000, true);
  const QString q = task("Q", 200000);
  completedOn(task("R", 300000), "2026-01-03T10:00:00.000");
  open();
  // Putting touched blocks back needs a derivation to start from.
  rows.derive();
  // The edit alone tells nothing; changed() below names the touched rows, and deriveTouched()
  // works from those ids.
  rows.edit(q)->completed = true;
  rows.edit(q)->fields.insert("completed_date", "2026-01-04T10:00:00.000");
  rows.edit(kid)->fields.insert("title", "Pa again");
  rows.changed({q, kid}, false);
  const std::optional<QSet<QString>> putBack = rows.deriveTouched();
  ASSERT_TRUE(putBack);
  EXPECT_TRUE(putBack->contains(q));
  EXPECT_TRUE(putBack->contains(kid));
  EXPECT_EQ(shownOpen(), (QStringList{"P", "Pa again"}));
  // Q was completed on the 4th, a day after R, and the newest comes first.
  EXPECT_EQ(shownDone(), (QStringList{"Q", "R"}));
  // Nothing touched since: the views are derived whole.
  EXPECT_FALSE(rows.deriveTouched());
}

// The ids of a section's shown rows, as held now, without deriving them again.
QStringList shownIds(const QList<TaskRow>& shown) {
  QStringList out;
  for (const TaskRow& row : shown) out.push_back(row.id);
  return out;
}

// The steps taken on the ids shown before; a step that takes out another row than it names fails.
QStringList replayed(QStringList ids, const QList<ShownStep>& steps, bool done) {
  // Each place counts in the section as the steps before it left it, so the steps must be replayed
  // in order. Steps of the other section are skipped, as places are counted per section.
  for (const ShownStep& step : steps) {
    if (step.done != done) continue;
    if (step.insert) {
      ids.insert(step.at, step.id);
    } else {
      EXPECT_EQ(ids.value(step.at), step.id) << "taken out at " << step.at;
      ids.removeAt(step.at);
    }
  }
  return ids;
}

TEST_F(TaskRowViews, TheStepsOfADerivationInPlaceLeadFromTheRowsShownBeforeToThoseAfter) {
  const QString a = task("a", 60000);
  const QString b = task("b", 120000);
  const QString bKid = task("bKid", 130000, true);
  const QString c = task("c", 180000);
  const QString d = task("d", 240000);
  completedOn(task("e", 300000), "2026-01-02T10:00:00.000");
  open();
  rows.derive();
  // No value means the views must be rebuilt whole; an empty list, as after the steps are taken
  // below, means there is nothing left to do.
  EXPECT_FALSE(rows.takeSteps()) << "after a whole derivation there are no steps to take";
  const auto complete = [&](const QString& id, const char* date) {
    rows.edit(id)->completed = true;
    rows.edit(id)->fields.insert("completed_date", date);
  };
  struct Case {
    const char* what;
    std::function<QStringList()> change;  // the rows changed in place
  };
  // The cases build on each other, each starting from the rows the last one left, so their order
  // matters. Open goes from a b bKid c d to b bKid c d, then b bKid d, then a b bKid d, which the
  // title edit keeps, and last a b bKid c. Completed goes from e to a e, then a e c, then e c, and
  // last d e.
  const Case cases[] = {
      {"the first row ticked",
       [&] {
         complete(a, "2026-01-05T10:00:00.000");
         return QStringList{a};
       }},
      {"a middle row ticked",
       [&] {
         complete(c, "2026-01-01T10:00:00.000");
         return QStringList{c};
       }},
      {"a completed row ticked off again",
       [&] {
         rows.edit(a)->completed = false;
         return QStringList{a};
       }},
      {"a sub-task's title edited",
       [&] {
         rows.edit(bKid)->fields.insert("title", "bKid again");
         return QStringList{bKid};
       }},
      {"two rows at once",
       [&] {
         complete(d, "2026-01-03T10:00:00.000");
         rows.edit(c)->completed = false;
         return QStringList{d, c};
       }},
  };
  for (const Case& c : cases) {
    // Taken before c.change() runs, since the steps lead from these ids to the new ones.
    const QStringList openBefore = shownIds(rows.open().shown);
    const QStringList doneBefore = shownIds(rows.completed().shown);
    rows.changed(c.change(), false);
    ASSERT_TRUE(rows.deriveTouched()) << c.what;
    const std::optional<QList<ShownStep>> steps = rows.takeSteps();
    ASSERT_TRUE(steps) << c.what;
    // Holds for the title edit too: a row that keeps its place still gives steps, so that its view
    // is made anew.
    EXPECT_FALSE(steps->isEmpty()) << c.what;
    EXPECT_EQ(replayed(openBefore, *steps, false), shownIds(rows.open().shown)) << c.what;
    EXPECT_EQ(replayed(doneBefore, *steps, true), shownIds(rows.completed().shown)) << c.what;
    EXPECT_TRUE(rows.takeSteps()->isEmpty()) << c.what << ": the steps are taken once";
  }
  EXPECT_EQ(shownIds(rows.open().shown), (QStringList{a, b, bKid, c}));
  // "1005" is e, the sixth row made.
  EXPECT_EQ(shownIds(rows.completed().shown), (QStringList{d, "1005"}));
  // A whole derivation in between leaves no steps to follow.
  rows.changed({a}, false);
  rows.deriveTouched();
  // Deriving one section whole is enough to drop the steps of both.
  rows.deriveOpen();
  EXPECT_FALSE(rows.takeSteps());
}

TEST_F(TaskRowViews, ChangesInPlaceAreToldAndTakenOnce) {
  const QString a = task("a", 60000);
  const QString b = task("b", 120000);
  open();
  rows.derive();
  int told = 0;
  const Subscription listening = rows.listenChanges([&] { ++told; });
  rows.restyled({a});
  EXPECT_EQ(told, 1);
  EXPECT_FALSE(rows.takeMoved()) << "a new look moves no row";
  rows.changed({a}, false);
  rows.changed({b}, true);
  rows.changed({a}, false);
  // One call for the new look and three for the changes; naming a row twice still tells each time.
  EXPECT_EQ(told, 4);
  EXPECT_TRUE(rows.refitDue()) << "one change that may refit is enough";
  EXPECT_TRUE(rows.takeMoved());
  EXPECT_FALSE(rows.takeMoved());
  EXPECT_EQ(rows.takeRestyled(), QSet<QString>{a});
  EXPECT_TRUE(rows.takeRestyled().isEmpty());
  rows.refitDone();
  EXPECT_FALSE(rows.refitDue());
  // Taking the moved flag and the restyled ids leaves the touched ids alone, and a, told twice, is
  // in the set once.
  EXPECT_EQ(*rows.deriveTouched(), (QSet<QString>{a, b}));

  rows.changed({a}, false);
  rows.restyled({b});
  rows.forgetChanges();
  EXPECT_FALSE(rows.takeMoved());
  EXPECT_TRUE(rows.takeRestyled().isEmpty());
  EXPECT_FALSE(rows.deriveTouched()) << "nothing touched is left: the views are derived whole";
}

TEST_F(TaskRowViews, BlockSubsAndParentsFollowTheSubTaskMarks) {
  // A list that starts with a sub-task: its first row heads the block all the same.
  const QString lead = task("lead", 60000, true);
  const QString leadKid = task("leadKid", 70000, true);
  const QString p = task("P", 120000);
  const QString pa = task("Pa", 130000, true);
  completedOn(pa, "2026-01-01T10:00:00.000");
  const QString q = task("Q", 200000);
  open();
  EXPECT_EQ(rows.blockSubs(*rows.byId(p)), QStringList{pa});
  EXPECT_TRUE(rows.blockSubs(*rows.byId(q)).isEmpty());
  EXPECT_TRUE(rows.blockSubs(*rows.byId(pa)).isEmpty()) << "a sub-task heads no block";
  // A map from sub-task to parent over the whole list, so the completed Pa is in it as well.
  // "lead" has no entry: it is marked as a sub-task but has no row above it.
  EXPECT_EQ(rows.fullParentMap(), (QHash<QString, QString>{{leadKid, lead}, {pa, p}}));
  EXPECT_EQ(rows.byId("none"), nullptr);
  EXPECT_EQ(rows.edit("none"), nullptr);
}

TEST(TaskRowRepair, SpreadsCollidingOrdersAndMendsSubTaskLinks) {
  // Without a link the "sp" field is left out altogether rather than stored empty.
  const auto row = [](const char* id, double order, bool sub, const char* link = "") {
    TaskRow out;
    out.id = id;
    out.order = order;
    if (sub) out.fields.insert("st", "1");
    if (*link) out.fields.insert("sp", link);
    return out;
  };
  // b and c share an order; c1 is linked to c at its own order but stands first, below no task.
  QList<TaskRow> rows = {row("c1", 10000, true, "c@10000.0"), row("a", 60000, false), row("b", 120000, false),
                         row("c", 120000, false), row("d", 180000, false)};
  const RowRepairs repairs = TaskRows::repairInMemory(rows);
  QStringList order;
  for (const TaskRow& r : rows) order.push_back(r.id);
  EXPECT_EQ(order, (QStringList{"a", "b", "c", "c1", "d"})) << "c1 went back under c";
  // Strictly rising, so no two rows share an order any more. d keeps its 180000, which leaves c
  // and c1 to fit below it.
  for (qsizetype i = 1; i < rows.size(); ++i) EXPECT_LT(rows[i - 1].order, rows[i].order) << i;
  EXPECT_TRUE(TaskRows::isSub(rows[3]));
  EXPECT_TRUE(rows[3].fields.value("sp").startsWith("c@")) << rows[3].fields.value("sp").toStdString();
  EXPECT_TRUE(repairs.ids().contains("c1"));
  EXPECT_TRUE(repairs.ids().contains("b") || repairs.ids().contains("c")) << "one of the twins moved";
  EXPECT_FALSE(repairs.ids().contains("d"));

  // A second repair of repaired rows must find nothing, or each read would write again. It runs on
  // a copy because the repair changes the list it is given.
  QList<TaskRow> sound = rows;
  EXPECT_TRUE(TaskRows::repairInMemory(sound).isEmpty());
  EXPECT_EQ(sound.size(), rows.size());
}

TEST(TaskRowCreated, FromTheId) {
  // The id is read as microseconds since the epoch, a thousand times the milliseconds compared
  // below. Both ends of the accepted range count as valid, one step outside either gives no value,
  // and so does an id that is not a number.
  EXPECT_FALSE(TaskRows::created("946684799999999"));
  EXPECT_EQ(TaskRows::created("946684800000000"), QDateTime::fromMSecsSinceEpoch(946684800000));
  EXPECT_TRUE(TaskRows::created("4102444800000000"));
  EXPECT_FALSE(TaskRows::created("4102444800000001"));
  EXPECT_FALSE(TaskRows::created("note"));
}

}  // namespace
