#include <ostream>

#include "tasklist_test.h"

namespace {

class TaskViewsTest : public TaskListTest {
 protected:
  // Titles as shown, "(g)" after a ghost row.
  QStringList shownOpen() {
    QStringList out;
    for (const TaskRow& r : state->_activeRows())
      out.push_back(r.fields.value("title") + (state->_activeGhosts.contains(r.id) ? "(g)" : ""));
    return out;
  }
  QStringList shownDone() {
    QStringList out;
    for (const TaskRow& r : state->_completedRows())
      out.push_back(r.fields.value("title") + (state->_completedGhosts.contains(r.id) ? "(g)" : ""));
    return out;
  }
  void completedOn(const QString& id, const char* date) {
    qen::taskSetCompleted(list, id, true, repo::nowMs());
    qen::taskSetField(list, id, "completed_date", date, repo::nowMs());
  }
};

TEST_F(TaskViewsTest, ACompletedParentHeadsItsOpenSubTaskAsAGhost) {
  const QString parent = task("P", 60000);
  task("open", 120000, true);
  const QString done = task("done", 130000, true);
  completedOn(parent, "2026-01-01T10:00:00.000");
  completedOn(done, "2026-01-01T09:00:00.000");
  task("Q", 200000);
  open();
  EXPECT_EQ(shownOpen(), (QStringList{"P(g)", "open", "Q"}));
  EXPECT_EQ(shownDone(), (QStringList{"P", "done"}));
  EXPECT_EQ(state->_completedKids.value(parent).size(), 1);
}

TEST_F(TaskViewsTest, AnOpenParentHeadsItsCompletedSubTasksWithTheLatestDate) {
  const QString parent = task("P", 60000);
  completedOn(task("older", 120000, true), "2026-01-02T10:00:00.000");
  completedOn(task("newer", 130000, true), "2026-01-05T10:00:00.000");
  completedOn(task("other", 200000), "2026-01-03T10:00:00.000");
  open();
  EXPECT_EQ(shownDone(), (QStringList{"P(g)", "newer", "older", "other"}));
  const TaskRow ghost = state->_completedShown.front();
  EXPECT_FALSE(ghost.completed);
  EXPECT_EQ(ghost.fields.value("completed_date"), "2026-01-05T10:00:00.000");
  state->sort().flipCompleted();
  EXPECT_EQ(shownDone(), (QStringList{"other", "P(g)", "older", "newer"}));
  EXPECT_EQ(state->_completedParentOf.value(state->_completedShown[2].id), parent);
}

TEST_F(TaskViewsTest, ACompletedSubTaskAtTheTopIsAnEntryOfItsOwn) {
  completedOn(task("lead", 60000, true), "2026-01-02T10:00:00.000");
  task("P", 120000);
  open();
  EXPECT_EQ(shownDone(), QStringList{"lead"});
  EXPECT_TRUE(state->_completedGhosts.isEmpty());
}

TEST_F(TaskViewsTest, FindListsMatchesFlatWithoutGhosts) {
  const QString parent = task("P", 60000);
  const QString kid = task("kid", 120000, true);
  completedOn(parent, "2026-01-01T10:00:00.000");
  const QString located = task("walk", 200000);
  qen::taskSetField(list, located, "location", "The Park", repo::nowMs());
  const QString styled = task("x", 300000);
  qen::taskSetField(list, styled, "title_styles", R"([{"s":0,"e":1,"col":"park00"}])", repo::nowMs());
  qen::taskSetField(list, styled, "gcal", "park", repo::nowMs());
  qen::taskSetField(list, kid, "notes", "PARKING", repo::nowMs());
  open();
  state->_findQuery = "park";
  EXPECT_EQ(shownOpen(), (QStringList{"kid", "walk"}));
  EXPECT_TRUE(state->_activeGhosts.isEmpty());
  state->_findQuery = "p";
  EXPECT_EQ(shownDone(), QStringList{"P"});
}

TEST_F(TaskViewsTest, LegacyNumberModeSortsByPriority) {
  qen::taskSetField(list, task("ten", 60000), "priority", "10", repo::nowMs());
  qen::taskSetField(list, task("two", 120000), "priority", "2", repo::nowMs());
  task("none", 180000);
  qen::tasklistSetSettings(list, R"({"sortMode":"number"})", repo::nowMs());
  open();
  EXPECT_EQ(shownOpen(), (QStringList{"two", "ten", "none"}));
  EXPECT_EQ(state->_sortLabel(), "number");
  EXPECT_TRUE(state->_sortedByColumn());
}

TEST_F(TaskViewsTest, SubTasksSortUnderTheirParentByTheirProxy) {
  const QString parent = task("P", 60000);
  qen::taskSetField(list, task("k5", 70000, true), "priority", "5", repo::nowMs());
  qen::taskSetField(list, task("k3", 80000, true), "priority", "3", repo::nowMs());
  qen::taskSetField(list, task("Q", 90000), "priority", "4", repo::nowMs());
  qen::tasklistSetSettings(list, R"({"columnSort":{"key":"priority","asc":true}})", repo::nowMs());
  open();
  EXPECT_EQ(shownOpen(), (QStringList{"P", "k3", "k5", "Q"}));
  EXPECT_EQ(state->_sortProxy(row(parent)).fields.value("title"), "k3");
  state->sort().setColumn(ColumnSort{state->sort().column()->key, false});
  EXPECT_EQ(shownOpen(), (QStringList{"P", "k5", "k3", "Q"}));
}

TEST_F(TaskViewsTest, ARowAddedUnderASortStaysUntilThePinsSettle) {
  qen::taskSetField(list, task("b", 60000), "notes", "b", repo::nowMs());
  const QString anchor = task("d", 120000);
  qen::taskSetField(list, anchor, "notes", "d", repo::nowMs());
  qen::tasklistSetSettings(list, R"({"columnSort":{"key":"notes","asc":true},"visibility":{"notes":true}})",
                           repo::nowMs());
  open();
  state->_setActiveRow(anchor);
  await(state->_addRow());
  const QString added = *state->_justAdded;
  qen::taskSetField(list, added, "notes", "a", repo::nowMs());
  await(state->_load());
  // Sorted it would come first; pinned it stays after its anchor.
  QStringList notes;
  for (const TaskRow& r : state->_activeRows()) notes.push_back(r.fields.value("notes"));
  EXPECT_EQ(notes, (QStringList{"b", "d", "a"}));

  state->_editLock = true;
  state->_scheduleSortPinSettle();
  clock.advance(TaskListScreenState::kPinSettleMs);
  EXPECT_TRUE(state->pins().pinned());
  state->_editLock = false;
  clock.advance(TaskListScreenState::kPinSettleMs);
  EXPECT_FALSE(state->pins().pinned());
  EXPECT_EQ(state->_shown.front().id, added);
  EXPECT_EQ(state->_activeRow(), added);
  EXPECT_EQ(notices.last().text, "Moved into the \"Title\" order");
  EXPECT_EQ(notices.last().durationMs, 3000);
}

TEST_F(TaskViewsTest, ReleasedRowsThatStayPutShowNoNotice) {
  const QString anchor = task("d", 120000);
  qen::taskSetField(list, anchor, "notes", "d", repo::nowMs());
  qen::tasklistSetSettings(list, R"({"columnSort":{"key":"notes","asc":true},"visibility":{"notes":true}})",
                           repo::nowMs());
  open();
  state->_setActiveRow(anchor);
  await(state->_addRow());
  qen::taskSetField(list, *state->_justAdded, "notes", "z", repo::nowMs());
  await(state->_load());
  state->_activeRows();
  state->_releaseSortPins();
  EXPECT_TRUE(notices.isEmpty());
}

TEST_F(TaskViewsTest, SortLabelOfAnEmptyLabel) {
  task("a", 60000);
  qen::tasklistSetSettings(list, R"({"columnSort":{"key":"title","asc":true},"labels":{"title":""}})",
                           repo::nowMs());
  open();
  EXPECT_EQ(state->_sortLabel(), "that column");
  EXPECT_EQ(state->_colLabel("nope"), "nope");
}

TEST_F(TaskViewsTest, SortTwins) {
  qen::taskSetField(list, task("a", 60000), "priority", "1", repo::nowMs());
  qen::taskSetField(list, task("b", 120000), "priority", "1", repo::nowMs());
  qen::taskSetField(list, task("c", 180000), "priority", "2", repo::nowMs());
  qen::tasklistSetSettings(
      list, R"({"columnSort":{"key":"priority","asc":true},"visibility":{"priority":true}})", repo::nowMs());
  open();
  state->_activeRows();
  EXPECT_TRUE(state->_hasSortTwin(0));
  EXPECT_TRUE(state->_hasSortTwin(1));
  EXPECT_FALSE(state->_hasSortTwin(2));
  EXPECT_FALSE(state->_hasSortTwin(3));
}

TEST_F(TaskViewsTest, FrozenOrderHoldsWhileEditingUnderASort) {
  const QString a = task("a", 60000);
  qen::taskSetField(list, a, "notes", "a", repo::nowMs());
  qen::taskSetField(list, task("b", 120000), "notes", "b", repo::nowMs());
  qen::tasklistSetSettings(list, R"({"columnSort":{"key":"notes","asc":true},"visibility":{"notes":true}})",
                           repo::nowMs());
  open();
  state->_activeRows();
  state->_freezeSortedOrder(a);
  state->_setField(row(a), "notes", "z");
  EXPECT_EQ(titles(state->_activeRows()), (QStringList{"a", "b"}));
  state->_releaseSortPins();
  EXPECT_EQ(titles(state->_shown), (QStringList{"b", "a"}));
  EXPECT_EQ(notices.last().text, "Moved into the \"Title\" order");
}

}  // namespace

namespace {

// The two row views and everything derived with them, as text that tells every difference.
QString derivedViews(const TaskListScreenState& s) {
  const auto rows = [](const QList<TaskRow>& list) {
    QStringList out;
    for (const TaskRow& r : list)
      out.push_back(r.fields.value("title") + (r.completed ? "[x]" : "") + u'@' +
                    r.fields.value("completed_date"));
    return out.join(u',');
  };
  const auto ids = [&](QSet<QString> set) {
    QStringList out;
    for (const QString& id : set) out.push_back(s._taskById(id)->fields.value("title"));
    out.sort();
    return out.join(u',');
  };
  const auto parents = [&](const QHash<QString, QString>& map) {
    QStringList out;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
      out.push_back(s._taskById(it.key())->fields.value("title") + u'<' +
                    s._taskById(*it)->fields.value("title"));
    out.sort();
    return out.join(u',');
  };
  const auto kids = [&](const QHash<QString, QList<TaskRow>>& map) {
    QStringList out;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
      out.push_back(s._taskById(it.key())->fields.value("title") + u':' + rows(*it));
    out.sort();
    return out.join(u';');
  };
  return QStringList{rows(s._shown),         ids(s._activeGhosts),    kids(s._kids),
                     parents(s._parentOf),   rows(s._completedShown), ids(s._completedGhosts),
                     kids(s._completedKids), ids(s._completedSubIds), parents(s._completedParentOf)}
      .join(u'\n');
}

using TitleIds = QHash<QString, QString>;

struct TouchCase {
  const char* name;
  QStringList touched;  // the titles of the rows changed elsewhere, then read again
  void (*edit)(TaskListScreenState& s, const QString& list, const TitleIds& idOf);
  bool incremental;  // derived without the other rows
  bool oldestFirst = false;
  bool sorted = false;
};

void PrintTo(const TouchCase& c, std::ostream* out) { *out << c.name; }

void completeAt(const QString& list, const QString& id, const char* date) {
  qen::taskSetField(list, id, "completed_date", date, repo::nowMs());
  qen::taskSetCompleted(list, id, true, repo::nowMs());
}

void reopen(const QString& list, const QString& id) {
  qen::taskSetField(list, id, "completed_date", "", repo::nowMs());
  qen::taskSetCompleted(list, id, false, repo::nowMs());
}

class TaskListDeriveTouchedTest : public TaskViewsTest, public ::testing::WithParamInterface<TouchCase> {};

TEST_P(TaskListDeriveTouchedTest, GivesWhatAWholeDerivationGives) {
  TitleIds idOf;
  const auto add = [&](const char* title, double order, bool sub = false) {
    idOf.insert(title, task(title, order, sub));
  };
  add("P", 60000);
  add("Pa", 120000, true);
  add("Pb", 130000, true);
  add("Q", 200000);
  add("R", 300000);
  add("S", 400000);
  add("Sa", 410000, true);
  add("T", 500000);
  add("Ta", 510000, true);
  add("U", 600000);
  completeAt(list, idOf["R"], "2026-01-03T10:00:00.000");
  completeAt(list, idOf["S"], "2026-01-05T10:00:00.000");
  completeAt(list, idOf["Sa"], "2026-01-04T10:00:00.000");
  completeAt(list, idOf["Ta"], "2026-01-02T10:00:00.000");
  if (GetParam().sorted)
    qen::tasklistSetSettings(list, R"({"columnSort":{"key":"title","asc":false}})", repo::nowMs());
  TaskListScreenState& s = open();
  if (s.sort().completedOldestFirst() != GetParam().oldestFirst) s.sort().flipCompleted();
  s._activeRows();
  s._completedRows();
  const int loads = s._loadRev.value();

  GetParam().edit(s, list, idOf);
  QStringList touched;
  for (const QString& title : GetParam().touched) touched.push_back(idOf[title]);
  if (!touched.isEmpty()) await(s._loadRows(touched));
  ASSERT_EQ(s._loadRev.value(), loads) << "the rows were taken in place";
  const std::optional<QSet<QString>> putBack = s._deriveTouched();
  EXPECT_EQ(putBack.has_value(), GetParam().incremental);
  if (putBack) {
    for (const QString& id : touched) EXPECT_TRUE(putBack->contains(id)) << "a changed row is taken again";
  }
  const QString incremental = derivedViews(s);
  s._activeRows();
  s._completedRows();
  EXPECT_EQ(incremental, derivedViews(s));
}

INSTANTIATE_TEST_SUITE_P(
    Table, TaskListDeriveTouchedTest,
    ::testing::Values(TouchCase{"TickALoneTask",
                                {"Q"},
                                [](TaskListScreenState&, const QString& list, const TitleIds& idOf) {
                                  completeAt(list, idOf["Q"], "2026-01-04T12:00:00.000");
                                },
                                true},
                      TouchCase{"TickALoneTaskOldestFirst",
                                {"Q"},
                                [](TaskListScreenState&, const QString& list, const TitleIds& idOf) {
                                  completeAt(list, idOf["Q"], "2026-01-04T12:00:00.000");
                                },
                                true,
                                true},
                      TouchCase{"TickAParentWithItsSubTasks",
                                {"P", "Pa", "Pb"},
                                [](TaskListScreenState&, const QString& list, const TitleIds& idOf) {
                                  completeAt(list, idOf["P"], "2026-01-06T10:00:00.000");
                                  completeAt(list, idOf["Pa"], "2026-01-01T10:00:00.000");
                                  completeAt(list, idOf["Pb"], "2026-01-07T10:00:00.000");
                                },
                                true},
                      TouchCase{"ReopenADoneParentWithItsSubTask",
                                {"S", "Sa"},
                                [](TaskListScreenState&, const QString& list, const TitleIds& idOf) {
                                  reopen(list, idOf["S"]);
                                  reopen(list, idOf["Sa"]);
                                },
                                true},
                      TouchCase{"ReopenTheDoneSubTaskOfAnOpenParent",
                                {"Ta"},
                                [](TaskListScreenState&, const QString& list, const TitleIds& idOf) {
                                  reopen(list, idOf["Ta"]);
                                },
                                true},
                      TouchCase{"TickOneSubTaskOfTwo",
                                {"Pa"},
                                [](TaskListScreenState&, const QString& list, const TitleIds& idOf) {
                                  completeAt(list, idOf["Pa"], "2026-01-01T10:00:00.000");
                                },
                                false},
                      TouchCase{"RetitleAnOpenSubTask",
                                {"Pb"},
                                [](TaskListScreenState&, const QString& list, const TitleIds& idOf) {
                                  qen::taskSetField(list, idOf["Pb"], "title", "Pb again", repo::nowMs());
                                },
                                true},
                      TouchCase{"RedateADoneTask",
                                {"R"},
                                [](TaskListScreenState&, const QString& list, const TitleIds& idOf) {
                                  qen::taskSetField(list, idOf["R"], "completed_date",
                                                    "2026-01-09T10:00:00.000", repo::nowMs());
                                },
                                true},
                      TouchCase{"TwoBlocksAtOnce",
                                {"U", "R"},
                                [](TaskListScreenState&, const QString& list, const TitleIds& idOf) {
                                  completeAt(list, idOf["U"], "2026-01-03T10:00:00.000");
                                  reopen(list, idOf["R"]);
                                },
                                true},
                      TouchCase{"ATaskMadeASubTaskInPlace",
                                {},
                                [](TaskListScreenState& s, const QString&, const TitleIds& idOf) {
                                  s._setField(*s._taskById(idOf["Q"]), "st", "1");
                                },
                                false},
                      TouchCase{"TickUnderAColumnSort",
                                {"Q"},
                                [](TaskListScreenState&, const QString& list, const TitleIds& idOf) {
                                  completeAt(list, idOf["Q"], "2026-01-04T12:00:00.000");
                                },
                                false,
                                false,
                                true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
