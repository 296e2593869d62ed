// Moving rows by their handle: the new orders and sub-task flags a drop
// writes with one undo step, the drops a column sort allows and refuses, the
// band of rows a dragged row may land beside, the lock reasons, and the folds
// a lift and a drag make and take back.
#include <stdexcept>

#include "tasklist_test.h"

namespace {

class TaskListReorderTest : public TaskListTest {
 protected:
  // The index of the open row with this title in the rows shown.
  qsizetype at(const QString& title) {
    const QList<TaskRow> shown = state->model().rows().deriveOpen();
    for (qsizetype i = 0; i < shown.size(); ++i)
      if (shown[i].fields.value("title") == title) return i;
    ADD_FAILURE() << "no open row " << title.toStdString();
    return -1;
  }
  double order(const QString& id) { return row(id).order; }
  void sortByPriority(const QString& id, const QString& priority) {
    qen::taskSetField(list, id, "priority", priority, repo::nowMs());
  }
};

TEST_F(TaskListReorderTest, DropsInManualOrderGiveTheBlockNewOrdersWithOneUndoStep) {
  // to is the drop place in the open rows without the dragged one.
  struct Case {
    const char* what;
    QString drag;
    qsizetype to;
    QStringList after;
  };
  const QList<Case> cases = {
      {"a row to the top", "c", 0, {"c", "a", "p", "k1 (sub)", "k2 (sub)", "d"}},
      {"a row to the end", "a", 5, {"p", "k1 (sub)", "k2 (sub)", "c", "d", "a"}},
      {"a row before the last", "a", 4, {"p", "k1 (sub)", "k2 (sub)", "c", "a", "d"}},
      {"a parent with its block", "p", 5, {"a", "c", "d", "p", "k1 (sub)", "k2 (sub)"}},
      {"a plain row between two sub-tasks", "d", 3, {"a", "p", "k1 (sub)", "d (sub)", "k2 (sub)", "c"}},
      {"a sub-task below another row joins that row", "k1", 4, {"a", "p", "k2 (sub)", "c", "k1 (sub)", "d"}},
      {"a sub-task onto the top", "k2", 0, {"k2 (sub)", "a", "p", "k1 (sub)", "c", "d"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    list = makeDoc("tasklist", c.what);
    task("a", 60000);
    task("p", 120000);
    task("k1", 180000, true);
    task("k2", 240000, true);
    task("c", 300000);
    task("d", 360000);
    TaskListParts& s = open();
    const QStringList before = stored();
    await(s.reorder().drop(at(c.drag), c.to));
    EXPECT_EQ(stored(), c.after);
    ASSERT_EQ(s.model().history().undoCount(), 1);
    await(s.edits().undo());
    EXPECT_EQ(stored(), before) << "undo puts back the orders and the flag";
    await(s.edits().redo());
    EXPECT_EQ(stored(), c.after);
    state->dispose();
    state.reset();
  }
}

TEST_F(TaskListReorderTest, TheNewOrdersLieBetweenTheAnchorAndTheNextRow) {
  const QString a = task("a", 60000);
  const QString b = task("b", 120000);
  const QString p = task("p", 180000);
  const QString k = task("k", 240000, true);
  TaskListParts& s = open();
  // A parent with its sub-task to the top: first order − 2 and − 1.
  await(s.reorder().drop(at("p"), 0));
  EXPECT_EQ(order(p), 59998);
  EXPECT_EQ(order(k), 59999);
  // One row to the top: first order − 1.
  await(s.reorder().drop(at("b"), 0));
  EXPECT_EQ(order(b), 59997);
  // Between two rows: evenly between them.
  await(s.reorder().drop(at("b"), 2));
  EXPECT_EQ(order(b), (59999.0 + 60000.0) / 2);
  EXPECT_EQ(order(a), 60000);
}

TEST_F(TaskListReorderTest, DroppingOnTheSamePlaceWritesNothing) {
  task("a", 60000);
  task("b", 120000);
  TaskListParts& s = open();
  await(s.reorder().drop(at("b"), 1));
  EXPECT_EQ(s.model().history().undoCount(), 0);
  EXPECT_EQ(stored(), QStringList({"a", "b"}));
}

TEST_F(TaskListReorderTest, AParentDroppedAboveAnotherParentsSubTaskLandsAfterThatWholeBlock) {
  task("p", 60000);
  task("pk", 120000, true);
  task("q", 180000);
  task("q1", 240000, true);
  task("q2", 300000, true);
  TaskListParts& s = open();
  // Shown without p's block: q, q1, q2; dropping before q2 lands after q's whole block.
  await(s.reorder().drop(at("p"), 2));
  EXPECT_EQ(stored(), QStringList({"q", "q1 (sub)", "q2 (sub)", "p", "pk (sub)"}));
}

TEST_F(TaskListReorderTest, APlainTaskDroppedInsideAFoldedBlockUnfoldsItsParent) {
  const QString p = task("p", 60000);
  task("k1", 120000, true);
  task("k2", 180000, true);
  task("d", 240000);
  TaskListParts& s = open();
  s.model().folds().fold(p);
  await(s.reorder().drop(at("d"), 2));
  EXPECT_EQ(stored(), QStringList({"p", "k1 (sub)", "d (sub)", "k2 (sub)"}));
  EXPECT_FALSE(s.model().folds().isFolded(p));
}

// Sorted by priority ascending: A (1), B (2), C (2), D (3).
class TaskListSortedDropTest : public TaskListReorderTest {
 protected:
  void SetUp() override {
    TaskListReorderTest::SetUp();
    const QStringList titles = {"A", "B", "C", "D"};
    const QStringList priorities = {"1", "2", "2", "3"};
    for (qsizetype i = 0; i < titles.size(); ++i) {
      const QString id = task(titles[i], 60000.0 * double(i + 1));
      ids.insert(titles[i], id);
      sortByPriority(id, priorities[i]);
    }
    qen::tasklistSetSettings(list, R"({"columnSort":{"key":"priority","asc":true}})", repo::nowMs());
  }
  QHash<QString, QString> ids;
};

TEST_F(TaskListSortedDropTest, ARowOnlyGoesBesideRowsOfTheSameValue) {
  struct Case {
    const char* what;
    qsizetype to;  // among A, C, D
    std::optional<QStringList> stored;
  };
  const QList<Case> cases = {
      {"between C and D: directly after C", 2, QStringList{"A", "C", "B", "D"}},
      {"between A and C: directly before C", 1, QStringList{"A", "B", "C", "D"}},
      {"above A", 0, std::nullopt},
      {"below D", 3, std::nullopt},
  };
  const QString refusal =
      "Sorted by \"Priority #\" — it can only go beside rows with the same value (click the header to move "
      "freely)";
  TaskListParts& s = open();
  // B first goes behind C, so that the second case moves it back before C.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    notices.clear();
    const QStringList before = stored();
    const qsizetype undo = s.model().history().undoCount();
    await(s.reorder().drop(at("B"), c.to));
    if (c.stored) {
      EXPECT_EQ(stored(), *c.stored);
      EXPECT_EQ(s.model().history().undoCount(), undo + 1);
      EXPECT_TRUE(notices.isEmpty());
    } else {
      EXPECT_EQ(stored(), before) << "nothing is written";
      EXPECT_EQ(s.model().history().undoCount(), undo);
      ASSERT_EQ(notices.size(), 1);
      EXPECT_EQ(notices[0].text, refusal);
    }
  }
}

TEST_F(TaskListSortedDropTest, TheBandHoldsTheRowsOfTheSameValueAndTheOthersAreLocked) {
  TaskListParts& s = open();
  s.model().rows().deriveOpen();
  EXPECT_EQ(s.reorder().sortBandFor(at("B")), QSet<QString>({ids["B"], ids["C"]}));
  EXPECT_TRUE(s.reorder().canDrag(at("B")));
  EXPECT_TRUE(s.reorder().canDrag(at("C")));
  EXPECT_EQ(s.reorder().lockReason(at("B")), std::nullopt);
  EXPECT_FALSE(s.reorder().canDrag(at("A")));
  EXPECT_EQ(
      s.reorder().lockReason(at("A")),
      "Sorted by \"Priority #\" — only rows with the same value can swap places. To move this one freely, "
      "click the header");
  // The drag fades the rows outside the band, and letting go clears it.
  s.reorder().dragStart(at("B"));
  ASSERT_TRUE(s.reorder().sortBand());
  EXPECT_FALSE(s.reorder().sortBand()->contains(ids["A"]));
  s.reorder().dragEnd();
  EXPECT_FALSE(s.reorder().sortBand());
  // While a row is pinned by an edit, no row moves, and each says why.
  s.pinSettle().freeze(ids["B"]);
  EXPECT_FALSE(s.reorder().canDrag(at("B")));
  EXPECT_EQ(s.reorder().lockReason(at("B")), "Sorted by \"Priority #\" — finish editing before moving tasks");
  // In a find, no handle is locked or lifted.
  s.model().pins().clear();
  s.model().rows().setFindQuery("B");
  s.model().rows().deriveOpen();
  EXPECT_FALSE(s.reorder().canDrag(0));
  EXPECT_EQ(s.reorder().lockReason(0), std::nullopt);
}

TEST_F(TaskListReorderTest, BlocksUnderASortLandBesideRowsOfTheirValueAndNeverInsideAnotherBlock) {
  // Sorted by priority: A (1); P (2) with p1, p2 (2); Q (2) with q1 (2); B (2); D (3).
  struct Case {
    const char* what;
    QString drag;
    qsizetype to;  // the drop place in the open rows without the dragged one
    std::optional<QStringList> stored;
  };
  const QList<Case> cases = {
      {"a parent dropped directly above another parent's sub-task lands after that block", "P", 4,
       QStringList{"A", "Q", "q1 (sub)", "P", "p1 (sub)", "p2 (sub)", "B", "D"}},
      {"a plain row of the same value dropped above a sub-task joins that block", "B", 5,
       QStringList{"A", "P", "p1 (sub)", "p2 (sub)", "Q", "B (sub)", "q1 (sub)", "D"}},
      {"a sub-task goes before its sibling of the same value", "p2", 2,
       QStringList{"A", "P", "p2 (sub)", "p1 (sub)", "Q", "q1 (sub)", "B", "D"}},
      {"a parent below a row of a greater value is refused", "P", 7, std::nullopt},
      {"a plain row above a row of a smaller value is refused", "B", 0, std::nullopt},
  };
  const QStringList before = {"A", "P", "p1 (sub)", "p2 (sub)", "Q", "q1 (sub)", "B", "D"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    list = makeDoc("tasklist", c.what);
    const QList<std::tuple<QString, QString, bool>> rows = {
        {"A", "1", false}, {"P", "2", false}, {"p1", "2", true}, {"p2", "2", true},
        {"Q", "2", false}, {"q1", "2", true}, {"B", "2", false}, {"D", "3", false}};
    double next = 60000;
    for (const auto& [title, priority, sub] : rows) {
      sortByPriority(task(title, next, sub), priority);
      next += 60000;
    }
    qen::tasklistSetSettings(list, R"({"columnSort":{"key":"priority","asc":true}})", repo::nowMs());
    notices.clear();
    TaskListParts& s = open();
    ASSERT_EQ(stored(), before);
    await(s.reorder().drop(at(c.drag), c.to));
    if (c.stored) {
      EXPECT_EQ(stored(), *c.stored);
      EXPECT_TRUE(notices.isEmpty());
    } else {
      EXPECT_EQ(stored(), before) << "nothing is written";
      EXPECT_EQ(s.model().history().undoCount(), 0);
      EXPECT_EQ(notices.size(), 1) << "the refusal says why";
    }
    state->dispose();
    state.reset();
  }
}

TEST_F(TaskListReorderTest, SubTasksUnderASortMoveOnlyWhereNoParentsPlaceChanges) {
  // P has no priority of its own: its sub-tasks' value places it. Q has its own.
  const QString p = task("P", 60000);
  sortByPriority(task("p1", 120000, true), "2");
  sortByPriority(task("p2", 180000, true), "2");
  const QString q = task("Q", 240000);
  sortByPriority(q, "5");
  sortByPriority(task("q1", 300000, true), "5");
  sortByPriority(task("plain", 360000), "5");
  qen::tasklistSetSettings(list, R"({"columnSort":{"key":"priority","asc":true}})", repo::nowMs());
  TaskListParts& s = open();
  ASSERT_EQ(titles(s.model().rows().deriveOpen()), QStringList({"P", "p1", "p2", "Q", "q1", "plain"}));
  // p2 into Q's block would take P's value with it: refused.
  await(s.reorder().drop(at("p2"), 4));
  EXPECT_EQ(stored(), QStringList({"P", "p1 (sub)", "p2 (sub)", "Q", "q1 (sub)", "plain"}));
  EXPECT_EQ(notices.size(), 1);
  // p2 before p1, same value, same parent: allowed.
  await(s.reorder().drop(at("p2"), 1));
  EXPECT_EQ(stored(), QStringList({"P", "p2 (sub)", "p1 (sub)", "Q", "q1 (sub)", "plain"}));
  // A plain task of Q's value dropped directly above q1 joins Q's block.
  await(s.reorder().drop(at("plain"), 4));
  EXPECT_EQ(stored(), QStringList({"P", "p2 (sub)", "p1 (sub)", "Q", "plain (sub)", "q1 (sub)"}));
}

TEST_F(TaskListReorderTest, ALiftFoldsTheRowsExpandedCellsAndTheDragFoldsAParentUntilTheRestore) {
  const QString p = task("p", 60000);
  task("k", 120000, true);
  task("q", 180000);
  TaskListParts& s = open();
  s.model().rows().deriveOpen();
  s.unfolds().toggle(p, "title");
  s.unfolds().toggle(p, "notes");
  s.reorder().foldForLift(at("p"));
  EXPECT_EQ(s.reorder().liftRow(), p);
  EXPECT_FALSE(s.unfolds().titles().contains(p));
  EXPECT_TRUE(s.unfolds().cells().isEmpty());
  s.reorder().dragStart(at("p"));
  EXPECT_EQ(s.model().folds().dragFold(), p);
  EXPECT_TRUE(s.model().folds().isFolded(p));
  // A drag let go where it started: the folds come back after the pause.
  s.reorder().dragEnd();
  EXPECT_TRUE(s.model().folds().isFolded(p));
  clock.advance(RowReorder::kRestoreMs);
  EXPECT_FALSE(s.model().folds().isFolded(p));
  EXPECT_FALSE(s.model().folds().dragFold());
  EXPECT_TRUE(s.unfolds().titles().contains(p));
  EXPECT_TRUE(s.unfolds().cells().contains(CellEditors::key(p, "notes")));
}

}  // namespace

namespace {

TEST_F(TaskListReorderTest, ARowStaysLitWhileItsCellsActionRunsAndLetsGoAlsoWhenTheActionFails) {
  const QString a = task("a", 60000);
  TaskListParts& s = open();
  for (const bool fails : {false, true}) {
    SCOPED_TRACE(fails ? "the action fails" : "the action ends");
    int holdDuring = 0;
    bool fadeDuring = true;
    std::function<QCoro::Task<>()> action = [&s, &holdDuring, &fadeDuring, fails]() -> QCoro::Task<> {
      holdDuring = s.activeRow().holds();
      fadeDuring = s.activeRow().fading();
      if (fails) throw std::runtime_error("the dialog failed");
      co_return;
    };
    const auto outcome = settle(s.typing().holdLit(a, action));
    ASSERT_TRUE(outcome->done);
    EXPECT_EQ(outcome->failed(), fails) << "a failure passes on";
    EXPECT_EQ(holdDuring, 1);
    EXPECT_FALSE(fadeDuring) << "the row does not fade while the action runs";
    EXPECT_EQ(s.activeRow().row(), a);
    EXPECT_EQ(s.activeRow().holds(), 0) << "let go afterwards";
    EXPECT_TRUE(s.activeRow().fading()) << "and it fades from then on";
  }
  clock.advance(ActiveRow::kFadeMs);
  EXPECT_EQ(s.activeRow().row(), std::nullopt);
}

}  // namespace
