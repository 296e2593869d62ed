/*
 * Runs the row edits of a task list, such as adding, deleting, duplicating and moving, and
 * compares what the store holds afterwards. A test first writes its tasks with chosen orders and
 * then builds the state, so that the state starts from those rows. It drives the state's edits or
 * selection actions, awaits them, and reads the store back as titles in list order, with sub-tasks
 * marked. Prompts and messages raised on the way are collected in asked and notices, and answer
 * decides how a prompt is met.
 */
#include "tasklist_test.h"

namespace {

class TaskRowsTest : public TaskListTest {
 protected:
  // A long press toggles its row, so an id that is already picked is dropped by a second call.
  void select(std::initializer_list<QString> ids) {
    for (const QString& id : ids) state->selectionMode().longPress(id);
  }
  // A row counts as a sub-task when its st field is "1"; the mark lets one string comparison check
  // title, order and level together.
  QStringList storedIn(const QString& doc) {
    QStringList out;
    for (const TaskRow& r : get(Repo::loadTasks(doc)))
      out.push_back(r.fields.value("title") + (r.fields.value("st") == "1" ? " (sub)" : ""));
    return out;
  }
};

TEST_F(TaskRowsTest, AddingWithoutAnchorGoesOnTop) {
  task("a", 60000);
  open();
  await(state->edits().add());
  EXPECT_EQ(stored(), (QStringList{"", "a"}));
  const QString added = *state->edits().justAdded();
  EXPECT_EQ(state->activeRow().row(), added);
  // 60000 - 60000 would be 0, which reads back as no order at all.
  EXPECT_EQ(field(added, "order"), "-60000.0");
}

// With no row to place the new one against, the order is the current time in milliseconds. The
// exact comparison needs the test's clock to stand still.
TEST_F(TaskRowsTest, AddingToAnEmptyListTakesTheTime) {
  open();
  await(state->edits().add());
  EXPECT_EQ(field(*state->edits().justAdded(), "order"), "1767225600000.0");
}

TEST_F(TaskRowsTest, AddingAfterASubTaskAddsASubTaskAndUnfoldsTheParent) {
  const QString parent = task("p", 60000);
  const QString kid = task("k", 120000, true);
  task("next", 180000);
  open();
  state->model().folds().fold(parent);
  state->activeRow().set(kid);
  await(state->edits().add());
  EXPECT_EQ(stored(), (QStringList{"p", "k (sub)", " (sub)", "next"}));
  // Halfway between the anchor and the row below it: (120000 + 180000) / 2.
  EXPECT_EQ(field(*state->edits().justAdded(), "order"), "150000.0");
  EXPECT_FALSE(state->model().folds().isFolded(parent));
}

TEST_F(TaskRowsTest, AddingAfterATopRowLandsAfterItsBlock) {
  const QString parent = task("p", 60000);
  task("k", 120000, true);
  open();
  state->activeRow().set(parent);
  await(state->edits().add());
  EXPECT_EQ(stored(), (QStringList{"p", "k (sub)", ""}));
  // The anchor is the parent, but its block ends at the sub-task's 120000. Nothing follows, so the
  // new row lies one step of 60000 further.
  EXPECT_EQ(field(*state->edits().justAdded(), "order"), "180000.0");
}

TEST_F(TaskRowsTest, UndoOfAnAddRemovesAndRedoBringsItBack) {
  task("a", 60000);
  open();
  await(state->edits().add());
  const QString added = *state->edits().justAdded();
  const QString order = field(added, "order");
  await(state->edits().undo());
  EXPECT_EQ(stored(), QStringList{"a"});
  await(state->edits().redo());
  EXPECT_EQ(stored(), (QStringList{"", "a"}));
  // Redo puts back the same id with its old order, so later references to the row still hold.
  EXPECT_EQ(field(added, "order"), order);
}

TEST_F(TaskRowsTest, DeletingAParentKeepsItsSubTasksUntilUndo) {
  const QString parent = task("p", 60000);
  task("k1", 120000, true);
  task("k2", 130000, true);
  open();
  select({parent});
  await(state->selectionActions().remove());
  EXPECT_EQ(asked, QStringList{"Delete 1 task(s)?"});
  // Without their parent the two rows become top-level ones, hence no mark. The undo below must
  // restore their level as well as the parent.
  EXPECT_EQ(stored(), (QStringList{"k1", "k2"}));
  await(state->edits().undo());
  EXPECT_EQ(stored(), (QStringList{"p", "k1 (sub)", "k2 (sub)"}));
}

TEST_F(TaskRowsTest, TheDeleteNoticeUndoesAllAtOnce) {
  const QString a = task("a", 60000);
  const QString b = task("b", 120000);
  const QString c = task("c", 180000);
  open();
  state->edits().setField(row(a), "notes", "kept edit");
  // Picked out of list order on purpose: the undo has to bring the rows back by their stored
  // order, not by the order of picking.
  select({c, a, b});
  await(state->selectionActions().remove());
  EXPECT_EQ(asked, QStringList{"Delete 3 task(s)?"});
  EXPECT_TRUE(stored().isEmpty());
  ASSERT_EQ(notices.size(), 1);
  EXPECT_EQ(notices[0].text, "Deleted 3");
  EXPECT_EQ(notices[0].durationMs, 6000);
  EXPECT_EQ(state->model().selection().count(), 0);
  await(notices[0].action());
  EXPECT_EQ(stored(), (QStringList{"a", "b", "c"}));
  EXPECT_EQ(field(a, "notes"), "kept edit");
  // Only the notes edit is left to undo.
  EXPECT_EQ(state->model().history().undoCount(), 1);
}

TEST_F(TaskRowsTest, PickingRowsInSelectionModeRestylesThemAndLeavingRebuildsTheTable) {
  const QString a = task("a", 60000);
  const QString b = task("b", 120000);
  open();
  int revision = state->model().revision().value();
  select({a});
  EXPECT_GT(state->model().revision().value(), revision) << "every row shows the mode";
  revision = state->model().revision().value();
  select({b});
  select({a});
  EXPECT_EQ(state->model().revision().value(), revision) << "picking and dropping a row leaves the others";
  // One row was picked and the other dropped since the mode began, so both need new styling
  // although the revision stood still.
  EXPECT_EQ(state->model().rows().takeRestyled(), (QSet<QString>{a, b}));
  EXPECT_FALSE(state->model().rows().takeMoved()) << "no row changed";
  EXPECT_EQ(state->model().selection().ids(), QStringList{b});
  select({b});
  EXPECT_FALSE(state->model().selection().active());
  EXPECT_GT(state->model().revision().value(), revision) << "the last row dropped ends the mode";
}

TEST_F(TaskRowsTest, ADeclinedDeleteChangesNothing) {
  const QString a = task("a", 60000);
  open();
  select({a});
  answer = false;
  await(state->selectionActions().remove());
  EXPECT_EQ(stored(), QStringList{"a"});
  EXPECT_TRUE(notices.isEmpty());
}

TEST_F(TaskRowsTest, DuplicatingAParentWithOneSelectedKid) {
  const QString parent = task("p", 60000);
  task("k1", 120000, true);
  const QString k2 = task("k2", 130000, true);
  task("next", 200000);
  open();
  // The first sub-task is left out, so the copy holds the parent and the second one. It lands
  // below the whole original block, and the notice counts the block as 1.
  select({parent, k2});
  await(state->selectionActions().duplicate());
  EXPECT_EQ(stored(), (QStringList{"p", "k1 (sub)", "k2 (sub)", "p", "k2 (sub)", "next"}));
  EXPECT_EQ(notices.last().text, "Duplicated 1");
  await(state->edits().undo());
  EXPECT_EQ(stored(), (QStringList{"p", "k1 (sub)", "k2 (sub)", "next"}));
  await(state->edits().redo());
  EXPECT_EQ(stored(), (QStringList{"p", "k1 (sub)", "k2 (sub)", "p", "k2 (sub)", "next"}));
  // A second undo shows that the redo recorded the copies again and can itself be taken back.
  await(state->edits().undo());
  EXPECT_EQ(stored(), (QStringList{"p", "k1 (sub)", "k2 (sub)", "next"}));
}

TEST_F(TaskRowsTest, MovingAParentWithOneOfTwoKids) {
  const QString target = makeDoc("tasklist", "Other");
  const QString parent = task("p", 60000);
  const QString k1 = task("k1", 120000, true);
  task("k2", 130000, true);
  TaskListView v = view();
  v.pickMoveCopy = [target](QList<TaskListTarget> targets) -> QCoro::Task<std::optional<MoveCopyChoice>> {
    if (targets.size() != 1 || targets[0].id != target) co_return std::nullopt;
    co_return MoveCopyChoice{target, false};
  };
  // Built by hand instead of with open(), because the view needs its own picker. The load has to
  // finish before rows can be picked.
  state = std::make_shared<TaskListParts>(list, std::make_shared<RepoTaskStore>(), v);
  await(state->loads().load());
  select({parent, k1});
  await(state->selectionActions().moveCopy());
  // The sub-task left behind loses its parent and so turns into a top-level row.
  EXPECT_EQ(stored(), QStringList{"k2"});
  EXPECT_EQ(storedIn(target), (QStringList{"p", "k1 (sub)"}));
  EXPECT_EQ(notices.last().text, "Moved 1");
  EXPECT_EQ(state->model().history().undoCount(), 0);
}

TEST_F(TaskRowsTest, AViewOnlyListAddsNothing) {
  services.shares->share(list, list, ShareRole::viewer);
  open();
  await(state->edits().add());
  EXPECT_TRUE(stored().isEmpty());
}

}  // namespace
