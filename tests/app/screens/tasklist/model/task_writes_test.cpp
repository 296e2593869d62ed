// The writes of a list with their undo entries, over a store in memory: fields, a new task's place, a
// delete that leaves the sub-tasks, the picked rows block by block, a duplicate made again by redo, moves
// and copies to another list, who goes along with a check and what it writes, the roll of a birthday,
// and a drop.
#include "screens/tasklist/model/task_writes.h"

#include <gtest/gtest.h>

#include <ostream>

#include "memory_task_store.h"
#include "screens/tasklist/model/task_list_model.h"
#include "task_outcome.h"
#include "typed_cell_texts.h"

namespace {

// A list's model over a store in memory. A test puts rows into the store with task(), copies them
// into the model with read(), and then calls the writes, which change the held rows and the store
// and leave their steps in the history. held() and stored() look at the two sides separately, so a
// write that reached just one of them shows.
class TaskWritesTest : public ::testing::Test {
 protected:
  template <typename T>
  T run(QCoro::Task<T>&& task) {
    // The outcome is checked as soon as watch() returns. A failure is recorded without ending the
    // test, so a T without a value comes back as T{} and has to be default constructible.
    const auto outcome = watch(std::move(task));
    EXPECT_TRUE(outcome->succeeded());
    if constexpr (!std::is_void_v<T>) return outcome->value ? *outcome->value : T{};
  }
  // A task in the store; the held rows follow with read().
  QString task(const QString& title, double order, bool sub = false, const char* doneOn = nullptr) {
    TaskRow row;
    // The id comes from the number of rows in the list: the first is "100", the next "101". Make
    // the tasks before removing rows directly, or a later id could repeat one in use and replace
    // its row.
    row.id = QString::number(100 + store->lists.value(list).size());
    row.order = order;
    row.fields.insert("title", title);
    // No parent is stored with the mark. A sub-task belongs to the task above it in manual order,
    // so the order passed in decides whose it is.
    if (sub) row.fields.insert("st", "1");
    if (doneOn) {
      row.completed = true;
      row.fields.insert("completed_date", doneOn);
    }
    store->lists[list].insert(row.id, row);
    return row.id;
  }
  // Needed after each direct change to the store that the writes should know of, as they work from
  // the held rows.
  void read() { rows.replace(store->rowsOf(list)); }
  // The pointer is not checked, so the row must have been read in first.
  const TaskRow& held(const QString& id) { return *rows.byId(id); }
  const TaskRow& stored(const QString& id) { return *store->find(list, id); }
  // The stored titles in manual order, "(sub)" after a sub-task and "[x]" before a completed one.
  QStringList storedTitles(const QString& listId = "list") {
    QStringList out;
    for (const TaskRow& row : store->rowsOf(listId))
      out.push_back((row.completed ? "[x]" : "") + row.fields.value("title") +
                    (row.fields.value("st") == "1" ? " (sub)" : ""));
    return out;
  }
  // Takes the newest entry without checking that there is one, and runs its undo to the end before
  // the test looks at the store.
  void undo() { run(history.takeUndo()->undo()); }
  void redo() { run(history.takeRedo()->redo()); }

  // The order of these members matters: the model is built from the list, the store and the cells,
  // and the three references below it point into the model.
  const QString list = "list";
  std::shared_ptr<MemoryTaskStore> store = std::make_shared<MemoryTaskStore>();
  TypedTexts cells;
  TaskListModel model{list, store, cells};
  TaskRows& rows = model.rows();
  TaskHistory& history = model.history();
  TaskWrites& writes = model.writes();
};

TEST_F(TaskWritesTest, FieldsThatDifferAreSetHeldAndStoredWithOneUndoStep) {
  const QString t = task("a", 60000);
  store->find(list, t)->fields.insert("notes", "n");
  read();
  // Each value is compared with the held row. Title and location differ and are written together
  // as one step; notes is already "n" and is left out of the values returned.
  const auto written = writes.setFields(held(t), {{"title", "b"}, {"notes", "n"}, {"location", "Oslo"}});
  ASSERT_TRUE(written);
  EXPECT_EQ(written->values, (FieldList{{"title", "b"}, {"location", "Oslo"}})) << "notes did not change";
  ASSERT_TRUE(written->before);
  EXPECT_EQ(written->before->fields.value("title"), "a");
  EXPECT_EQ(held(t).fields.value("title"), "b");
  EXPECT_EQ(stored(t).fields.value("location"), "Oslo");
  EXPECT_EQ(history.undoCount(), 1);
  EXPECT_FALSE(writes.setFields(held(t), {{"title", "b"}})) << "nothing differs";
  EXPECT_EQ(history.undoCount(), 1);
  undo();
  EXPECT_EQ(stored(t).fields.value("title"), "a");
  // The row had no location before the step. A missing key also reads as an empty string, so this
  // holds whether undo clears the field or removes it.
  EXPECT_EQ(stored(t).fields.value("location"), "");
  redo();
  EXPECT_EQ(stored(t).fields.value("title"), "b");

  // A row the list does not hold is written all the same, with nothing held before.
  TaskRow other = stored(t);
  // This task goes into the store without a read(), so its id is unknown to the held rows. The
  // copy carries the title "b", which differs from "y", so there is something to write.
  other.id = task("x", 120000);
  const auto unheld = writes.setFields(other, {{"title", "y"}});
  ASSERT_TRUE(unheld);
  EXPECT_FALSE(unheld->before);
  EXPECT_EQ(stored(other.id).fields.value("title"), "y");

  // In a list that can only be viewed the write is refused: nothing is returned and the stored
  // title stays "b".
  store->viewOnly = true;
  EXPECT_FALSE(writes.setFields(held(t), {{"title", "c"}}));
  EXPECT_EQ(stored(t).fields.value("title"), "b");
}

TEST_F(TaskWritesTest, ACellsTextIsAStepAndItsStylesAreNone) {
  const QString t = task("a", 60000);
  read();
  // This is the held row itself and not a copy, so the texts committed through it show up in
  // held(t) below.
  TaskRow& row = *rows.edit(t);
  writes.writeQuiet(row, "title_styles", "[1]");
  EXPECT_EQ(stored(t).fields.value("title_styles"), "[1]");
  EXPECT_EQ(history.undoCount(), 0);
  EXPECT_FALSE(writes.commitText(row, "title", "a"));
  const std::optional<TaskRow> before = writes.commitText(row, "title", "ab");
  ASSERT_TRUE(before);
  EXPECT_EQ(before->fields.value("title"), "a");
  EXPECT_EQ(held(t).fields.value("title"), "ab");
  EXPECT_EQ(stored(t).fields.value("title"), "ab");
  EXPECT_EQ(history.undoCount(), 1);
  undo();
  EXPECT_EQ(stored(t).fields.value("title"), "a");
  // The styles were written quietly, outside the history, so undoing the text leaves them alone.
  EXPECT_EQ(stored(t).fields.value("title_styles"), "[1]");

  // The new text is worked out from the old one, "a" becoming "a!". The undo above had emptied the
  // undo steps, so the count of 1 below is this rewrite's own; the second rewrite changes nothing
  // and adds none.
  EXPECT_TRUE(run(writes.rewrite(t, "title", [](const QString& old) { return old + "!"; })));
  EXPECT_EQ(stored(t).fields.value("title"), "a!");
  EXPECT_FALSE(run(writes.rewrite(t, "title", [](const QString& old) { return old; })));
  EXPECT_EQ(history.undoCount(), 1);
}

TEST_F(TaskWritesTest, ANewTaskGoesAfterTheAnchorsBlock) {
  const QString p = task("P", 60000);
  const QString pa = task("Pa", 70000, true);
  task("Pb", 80000, true);
  const QString q = task("Q", 120000);
  const QString done = task("done", 180000, false, "2026-01-01T10:00:00.000");
  read();
  struct Case {
    std::optional<QString> anchor;
    std::optional<RowPlace> place;
  };
  // A place is the midpoint between its neighbours. P's block ends with Pb at 80000 and Q is at
  // 120000, which gives 100000; after Pa it is halfway from 70000 to 80000. The completed row
  // still counts as Q's neighbour, hence 150000, but as an anchor it gives no place, just like an
  // id that is not held.
  const Case cases[] = {
      {std::nullopt, std::nullopt},     {p, RowPlace{100000, false, ""}},  // between Pb and Q
      {pa, RowPlace{75000, true, p}},                                      // a sub-task of P after Pa
      {q, RowPlace{150000, false, ""}}, {done, std::nullopt},
      {QString("gone"), std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<RowPlace> place = writes.placeAfter(c.anchor);
    const std::string name = c.anchor ? c.anchor->toStdString() : "none";
    ASSERT_EQ(place.has_value(), c.place.has_value()) << name;
    if (!place) continue;
    EXPECT_EQ(place->order, c.place->order) << name;
    EXPECT_EQ(place->sub, c.place->sub) << name;
    EXPECT_EQ(place->parent, c.place->parent) << name;
  }
  // With the completed row gone nothing follows Q, so there is no midpoint to take and the order
  // goes one whole step further.
  store->lists[list].remove(done);
  read();
  EXPECT_EQ(writes.placeAfter(q)->order, 120000 + task_sort::kOrderStep) << "after the last row";

  // The new row reaches the held rows through the read() that follows, and recordAdd() needs it
  // there to make the undo step. Its title is empty, so it is listed as " (sub)".
  const QString added = run(writes.add(writes.placeAfter(pa)));
  read();
  writes.recordAdd(held(added));
  EXPECT_EQ(storedTitles(), (QStringList{"P", "Pa (sub)", " (sub)", "Pb (sub)", "Q"}));
  undo();
  EXPECT_EQ(storedTitles(), (QStringList{"P", "Pa (sub)", "Pb (sub)", "Q"}));
  redo();
  EXPECT_EQ(storedTitles(), (QStringList{"P", "Pa (sub)", " (sub)", "Pb (sub)", "Q"}))
      << "restored as it was added";
}

TEST_F(TaskWritesTest, DeletingATaskLeavesItsSubTasksUntilTheUndo) {
  const QString p = task("P", 60000, false, "2026-01-01T10:00:00.000");
  task("Pa", 70000, true);
  task("Q", 120000);
  read();
  const TaskEditPtr entry = run(writes.remove(held(p)));
  ASSERT_TRUE(entry);
  EXPECT_EQ(history.newest(), entry);
  // The entry covers Pa as well as P: with its parent gone Pa loses its sub-task mark, and the
  // undo has to put that back.
  EXPECT_EQ(entry->rows.size(), 2);
  EXPECT_EQ(storedTitles(), (QStringList{"Pa", "Q"}));
  undo();
  EXPECT_EQ(storedTitles(), (QStringList{"[x]P", "Pa (sub)", "Q"}));
  EXPECT_EQ(stored(p).order, 60000);
  redo();
  EXPECT_EQ(storedTitles(), (QStringList{"Pa", "Q"}));
}

TEST_F(TaskWritesTest, ADuplicateIsMadeAgainByRedoAndABlockMovesOrCopiesToAnotherList) {
  const QString p = task("P", 60000);
  const QString pa = task("Pa", 70000, true);
  const QString pb = task("Pb", 80000, true);
  const QString q = task("Q", 120000);
  const QString qa = task("Qa", 130000, true);
  read();
  // Just the sub-tasks named go along, so Pa is not copied. The copies land after the whole block
  // of the original, between Pb and Q.
  run(writes.duplicate(p, QStringList{pb}));
  EXPECT_EQ(storedTitles(), (QStringList{"P", "Pa (sub)", "Pb (sub)", "P", "Pb (sub)", "Q", "Qa (sub)"}));
  const QStringList first = history.newest()->rows;
  undo();
  EXPECT_EQ(storedTitles(), (QStringList{"P", "Pa (sub)", "Pb (sub)", "Q", "Qa (sub)"}));
  redo();
  EXPECT_EQ(storedTitles(), (QStringList{"P", "Pa (sub)", "Pb (sub)", "P", "Pb (sub)", "Q", "Qa (sub)"}));
  // Redo makes new rows, and the entry must then name those in place of the first copies, or the
  // next undo would look for ids that are gone.
  const QStringList again = history.newest()->rows;
  EXPECT_EQ(again.size(), 2);
  EXPECT_NE(again, first) << "the copies made again have ids of their own";
  undo();
  EXPECT_EQ(storedTitles(), (QStringList{"P", "Pa (sub)", "Pb (sub)", "Q", "Qa (sub)"}));

  store->lists.insert("other", {});
  // The last argument tells a copy (true) from a move (false). Each block goes to the end of the
  // other list, so Q's comes before P's. Pb was not named, so it stays behind and keeps its mark.
  run(writes.carry("other", q, {qa}, true));
  run(writes.carry("other", p, {pa}, false));
  EXPECT_EQ(storedTitles("other"), (QStringList{"Q", "Qa (sub)", "P", "Pa (sub)"}));
  EXPECT_EQ(storedTitles(), (QStringList{"Pb (sub)", "Q", "Qa (sub)"}))
      << "a copy leaves its block, a move takes it";
}

struct PlanCase {
  const char* name;
  QStringList selected;  // titles, in the order selected
  QStringList plan;      // "parent: kid kid"
  QStringList loose;
};

// GoogleTest finds this by the type's namespace and prints the case's name in a failure, where it
// would otherwise dump the bytes of the struct.
void PrintTo(const PlanCase& c, std::ostream* out) { *out << c.name; }

// The base fixture is already a ::testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class SelectionPlanTest : public TaskWritesTest, public ::testing::WithParamInterface<PlanCase> {};

TEST_P(SelectionPlanTest, BlockByBlock) {
  // lead (sub at the top), p with k1 k2 k3, q, r with s1.
  QHash<QString, QString> ids;
  ids["lead"] = task("lead", 10000, true);
  ids["p"] = task("p", 60000);
  ids["k1"] = task("k1", 61000, true);
  ids["k2"] = task("k2", 62000, true);
  ids["k3"] = task("k3", 63000, true);
  ids["q"] = task("q", 70000);
  ids["r"] = task("r", 80000);
  ids["s1"] = task("s1", 81000, true);
  QHash<QString, QString> names;
  // The reverse of ids, to turn the plan's ids back into titles.
  for (auto it = ids.cbegin(); it != ids.cend(); ++it) names.insert(*it, it.key());
  read();
  TaskSelection& selection = model.selection();
  // The first title starts the selection mode and the others are toggled into it, which keeps them
  // in the order picked.
  for (const QString& title : GetParam().selected) {
    if (selection.active())
      selection.toggle(ids.value(title));
    else
      selection.enter(ids.value(title));
  }
  const auto plan = writes.planOf(selection);
  QStringList planned;
  for (const auto& [id, subs] : plan.plan) {
    QStringList kids;
    for (const QString& sub : subs) kids.push_back(names.value(sub));
    planned.push_back(names.value(id) + ":" + (kids.isEmpty() ? "" : " " + kids.join(' ')));
  }
  QStringList loose;
  for (const QString& id : plan.loose) loose.push_back(names.value(id));
  EXPECT_EQ(planned, GetParam().plan);
  EXPECT_EQ(loose, GetParam().loose);
}

// A parent picked alone takes its whole block, but once one of its kids is picked too, just the
// picked ones go. Parents come in manual order, q before r though r was picked first, while loose
// rows keep the order of picking, s1 before k1. The row lead has no task above it, so it is loose
// as well.
INSTANTIATE_TEST_SUITE_P(
    Table, SelectionPlanTest,
    ::testing::Values(PlanCase{"ParentAloneTakesAllItsKids", {"p"}, {"p: k1 k2 k3"}, {}},
                      PlanCase{"ParentWithOneKid", {"k2", "p"}, {"p: k2"}, {}},
                      PlanCase{"KidWithoutParentIsLoose", {"s1", "k1"}, {}, {"s1", "k1"}},
                      PlanCase{"BlocksInManualOrder", {"r", "q", "lead"}, {"q:", "r: s1"}, {"lead"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TaskWritesTest, ACheckTakesItsCompanionsAlongAndItsUndoGivesBackTheirDates) {
  const QString p = task("P", 60000);
  const QString pa = task("Pa", 70000, true);
  const QString pb = task("Pb", 80000, true, "2026-01-01T10:00:00.000");
  const QString d = task("D", 120000, false, "2026-01-02T10:00:00.000");
  const QString da = task("Da", 130000, true, "2026-01-03T10:00:00.000");
  task("E", 180000);
  const QString ea = task("Ea", 190000, true, "2026-01-04T10:00:00.000");
  read();
  const auto ids = [](const QList<Companion>& companions) {
    QStringList out;
    for (const Companion& c : companions) out.push_back(c.id);
    return out;
  };
  // Who goes along depends on the row's own state. P is open, so its check takes Pa, while Pb is
  // completed already and is left out. D is completed, so reopening it takes Da, and reopening Da
  // takes D.
  EXPECT_EQ(ids(writes.companionsOf(held(p))), QStringList{pa}) << "the open sub-tasks";
  EXPECT_EQ(ids(writes.companionsOf(held(da))), QStringList{d}) << "its completed parent";
  EXPECT_EQ(ids(writes.companionsOf(held(d))), QStringList{da}) << "the sub-tasks completed under it";
  EXPECT_TRUE(writes.companionsOf(held(pb)).isEmpty()) << "an open parent stays";
  EXPECT_TRUE(writes.companionsOf(held(ea)).isEmpty());

  const QDateTime now(QDate(2026, 1, 5), QTime(8, 30, 15, 250));
  // This only builds the entry: its first redo() carries out the check. The direction comes from
  // the held row, so an open P is completed and the completed D further down is reopened.
  const TaskEditPtr check = writes.completion(held(p), writes.companionsOf(held(p)), now);
  EXPECT_EQ(history.undoCount(), 0) << "the caller pushes it";
  EXPECT_EQ(QSet<QString>(check->rows.begin(), check->rows.end()), (QSet<QString>{p, pa}));
  run(check->redo());
  EXPECT_EQ(storedTitles(),
            (QStringList{"[x]P", "[x]Pa (sub)", "[x]Pb (sub)", "[x]D", "[x]Da (sub)", "E", "[x]Ea (sub)"}));
  EXPECT_EQ(stored(pa).fields.value("completed_date"), "2026-01-05T08:30:15.250");
  run(check->undo());
  EXPECT_FALSE(stored(p).completed);
  // Pb was no companion, so neither the check nor its undo touched its earlier date.
  EXPECT_EQ(stored(pb).fields.value("completed_date"), "2026-01-01T10:00:00.000");
  EXPECT_EQ(stored(pa).fields.value("completed_date"), "");

  const TaskEditPtr reopen = writes.completion(held(d), writes.companionsOf(held(d)), now);
  run(reopen->redo());
  EXPECT_FALSE(stored(d).completed);
  EXPECT_FALSE(stored(da).completed);
  EXPECT_EQ(stored(da).fields.value("completed_date"), "");
  run(reopen->undo());
  // Da gets back its own date, which differs from D's, so each row's old date has to be kept
  // separately.
  EXPECT_EQ(stored(da).fields.value("completed_date"), "2026-01-03T10:00:00.000");
}

TEST_F(TaskWritesTest, ABirthdayRollsToItsNextYearAndAPlainTaskDoesNot) {
  const QString ann = task("Ann", 60000);
  // Set before read(), since rollIfDue() is given the held row.
  for (const auto& [key, value] : FieldList{{"deadline", "2026-02-01T00:00:00.000"},
                                            {"allDay", "1"},
                                            {"repeat", "FREQ=YEARLY"},
                                            {"gkind", "bday"}})
    store->find(list, ann)->fields.insert(key, value);
  const QString plain = task("plain", 120000);
  read();
  const QDateTime now(QDate(2026, 1, 10), QTime(9, 0));
  EXPECT_FALSE(run(writes.rollIfDue(held(plain), now)));
  EXPECT_EQ(history.undoCount(), 0);
  // The birthday is still ahead on 10 January 2026, yet it moves from 1 February 2026 to 1
  // February 2027: the roll goes one repeat past the deadline and not to the first date after now.
  // The task stays open.
  const std::optional<RolledTask> rolled = run(writes.rollIfDue(held(ann), now));
  ASSERT_TRUE(rolled);
  ASSERT_TRUE(rolled->deadline);
  EXPECT_EQ(rolled->deadline->date(), QDate(2027, 2, 1));
  EXPECT_TRUE(stored(ann).fields.value("deadline").startsWith("2027-02-01"));
  EXPECT_FALSE(stored(ann).completed);
  undo();
  EXPECT_EQ(stored(ann).fields.value("deadline"), "2026-02-01T00:00:00.000");
}

TEST_F(TaskWritesTest, ADropWritesItsOrdersAndSubTaskMarkAndItsUndoPutsThemBack) {
  const QString a = task("a", 60000);
  const QString b = task("b", 120000);
  const QString c = task("c", 180000);
  read();
  RowDrop drop;
  drop.block = {a};
  drop.oldOrders = {{a, 60000}};
  // 150000 lies between b at 120000 and c at 180000, so a lands between them and no other row
  // needs a new order.
  drop.newOrders = {{a, 150000}};
  // This names the row whose sub-task mark changes, not its new parent: a itself becomes a
  // sub-task, under b by its place. oldSub is the mark that the undo writes back.
  drop.subOf = a;
  drop.oldSub = "";
  run(writes.drop(drop));
  EXPECT_EQ(storedTitles(), (QStringList{"b", "a (sub)", "c"}));
  EXPECT_EQ(history.newest()->rows, QStringList{a});
  undo();
  EXPECT_EQ(storedTitles(), (QStringList{"a", "b", "c"}));
  EXPECT_EQ(stored(b).order, 120000);
  EXPECT_EQ(stored(c).order, 180000);
}

}  // namespace
