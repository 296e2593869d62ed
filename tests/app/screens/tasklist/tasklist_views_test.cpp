/*
 * Checks which rows a task list shows and in what order, under column sorts, while rows are pinned
 * or frozen, and after changes to single rows. Tasks and settings are mostly written straight
 * through the core, so the model learns of them when it opens or loads again. The first tests
 * follow a row held in place until its release, which sorts it in and may show a notice. The table
 * test at the end changes a few rows, updates both derived views with deriveTouched(), and
 * compares them as text with views derived from scratch.
 */
#include <ostream>

#include "tasklist_test.h"

namespace {

// Shared by the sort tests and the table test. shownOpen() derives the open view before it looks
// up ghosts, so the marks belong to the same derivation as the rows.
class TaskViewsTest : public TaskListTest {
 protected:
  // Titles as shown, "(g)" after a ghost row.
  QStringList shownOpen() {
    QStringList out;
    for (const TaskRow& r : state->model().rows().deriveOpen())
      out.push_back(r.fields.value("title") +
                    (state->model().rows().open().ghosts.contains(r.id) ? "(g)" : ""));
    return out;
  }
};

// Priorities compare as numbers: as text "10" would come before "2". The task without a priority
// goes last, and the old sortMode setting ends up as a column sort.
TEST_F(TaskViewsTest, LegacyNumberModeSortsByPriority) {
  qen::taskSetField(list, task("ten", 60000), "priority", "10", repo::nowMs());
  qen::taskSetField(list, task("two", 120000), "priority", "2", repo::nowMs());
  task("none", 180000);
  // Written before open(), so the first load already finds the setting.
  qen::tasklistSetSettings(list, R"({"sortMode":"number"})", repo::nowMs());
  open();
  EXPECT_EQ(shownOpen(), (QStringList{"two", "ten", "none"}));
  EXPECT_EQ(state->model().sortLabel(), "number");
  EXPECT_TRUE(state->model().sort().byColumn());
}

TEST_F(TaskViewsTest, ARowAddedUnderASortStaysUntilThePinsSettle) {
  qen::taskSetField(list, task("b", 60000), "notes", "b", repo::nowMs());
  const QString anchor = task("d", 120000);
  qen::taskSetField(list, anchor, "notes", "d", repo::nowMs());
  qen::tasklistSetSettings(list, R"({"columnSort":{"key":"notes","asc":true},"visibility":{"notes":true}})",
                           repo::nowMs());
  open();
  // The active row is the anchor: add() puts the new task right after it.
  state->activeRow().set(anchor);
  await(state->edits().add());
  const QString added = *state->edits().justAdded();
  // The value goes in behind the model's back and is then loaded, so the pin has to survive a
  // whole load, too.
  qen::taskSetField(list, added, "notes", "a", repo::nowMs());
  await(state->loads().load());
  // Sorted it would come first; pinned it stays after its anchor.
  QStringList notes;
  for (const TaskRow& r : state->model().rows().deriveOpen()) notes.push_back(r.fields.value("notes"));
  EXPECT_EQ(notes, (QStringList{"b", "d", "a"}));

  // While a cell of the pinned row is being edited, a full settle period passes without letting
  // the pins go.
  state->activeRow().cellEditing(added, true);
  state->pinSettle().settleSoon();
  clock.advance(PinSettle::kSettleMs);
  EXPECT_TRUE(state->model().pins().pinned());
  state->activeRow().cellEditing(added, false);
  // With the editing over and no row active, the next period releases the pins, without another
  // call of settleSoon().
  state->activeRow().set(std::nullopt);
  clock.advance(PinSettle::kSettleMs);
  EXPECT_FALSE(state->model().pins().pinned());
  // The view is read without deriving it here, so the release must have sorted it already. The
  // order is now a, b, d, and the moved row has become the active one.
  EXPECT_EQ(state->model().rows().open().shown.front().id, added);
  EXPECT_EQ(state->activeRow().row(), added);
  // The text carries the column's label and not its key: the sort is by notes, the label shown is
  // "Title".
  EXPECT_EQ(notices.last().text, "Moved into the \"Title\" order");
  EXPECT_EQ(notices.last().durationMs, 3000);
}

TEST_F(TaskViewsTest, ReleasedRowsThatStayPutShowNoNotice) {
  const QString anchor = task("d", 120000);
  qen::taskSetField(list, anchor, "notes", "d", repo::nowMs());
  qen::tasklistSetSettings(list, R"({"columnSort":{"key":"notes","asc":true},"visibility":{"notes":true}})",
                           repo::nowMs());
  open();
  state->activeRow().set(anchor);
  await(state->edits().add());
  // "z" sorts after "d", which is where the pinned row already stands, so the release moves
  // nothing and has nothing to tell.
  qen::taskSetField(list, *state->edits().justAdded(), "notes", "z", repo::nowMs());
  await(state->loads().load());
  state->model().rows().deriveOpen();
  state->pinSettle().release();
  EXPECT_TRUE(notices.isEmpty());
}

TEST_F(TaskViewsTest, SortLabelOfAnEmptyLabel) {
  task("a", 60000);
  qen::tasklistSetSettings(list, R"({"columnSort":{"key":"title","asc":true},"labels":{"title":""}})",
                           repo::nowMs());
  open();
  // An empty label would leave a gap in a sentence, so sortLabel() falls back to a general phrase.
  // An unknown key is given back as its own label.
  EXPECT_EQ(state->model().sortLabel(), "that column");
  EXPECT_EQ(state->model().columns().labelOf("nope"), "nope");
}

TEST_F(TaskViewsTest, FrozenOrderHoldsWhileEditingUnderASort) {
  const QString a = task("a", 60000);
  qen::taskSetField(list, a, "notes", "a", repo::nowMs());
  qen::taskSetField(list, task("b", 120000), "notes", "b", repo::nowMs());
  qen::tasklistSetSettings(list, R"({"columnSort":{"key":"notes","asc":true},"visibility":{"notes":true}})",
                           repo::nowMs());
  open();
  state->model().rows().deriveOpen();
  // Frozen before the edit, the order a, b holds although a's notes become "z". The release then
  // gives b, a, again without a derivation by the test.
  state->pinSettle().freeze(a);
  state->edits().setField(row(a), "notes", "z");
  EXPECT_EQ(titles(state->model().rows().deriveOpen()), (QStringList{"a", "b"}));
  state->pinSettle().release();
  EXPECT_EQ(titles(state->model().rows().open().shown), (QStringList{"b", "a"}));
  EXPECT_EQ(notices.last().text, "Moved into the \"Title\" order");
}

}  // namespace

namespace {

// The two row views and everything derived with them, as text that tells every difference.
QString derivedViews(const TaskListParts& s) {
  // Keeps the rows in their given order, so two views with the same rows in another order give
  // different text.
  const auto rows = [](const QList<TaskRow>& list) {
    QStringList out;
    for (const TaskRow& r : list)
      out.push_back(r.fields.value("title") + (r.completed ? "[x]" : "") + u'@' +
                    r.fields.value("completed_date"));
    return out.join(u',');
  };
  // A QSet has no fixed iteration order, so the titles are sorted; otherwise equal sets could give
  // different text. Each id must still be a row of the model, as byId() is dereferenced unchecked.
  const auto ids = [&](QSet<QString> set) {
    QStringList out;
    for (const QString& id : set) out.push_back(s.model().rows().byId(id)->fields.value("title"));
    out.sort();
    return out.join(u',');
  };
  const auto parents = [&](const QHash<QString, QString>& map) {
    QStringList out;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
      out.push_back(s.model().rows().byId(it.key())->fields.value("title") + u'<' +
                    s.model().rows().byId(*it)->fields.value("title"));
    out.sort();
    return out.join(u',');
  };
  // The parents are sorted because they come from a hash, but the sub-tasks under each keep their
  // order, which is part of what is compared.
  const auto kids = [&](const QHash<QString, QList<TaskRow>>& map) {
    QStringList out;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
      out.push_back(s.model().rows().byId(it.key())->fields.value("title") + u':' + rows(*it));
    out.sort();
    return out.join(u';');
  };
  // One line for each part, so an empty part still keeps its place and can't be mistaken for its
  // neighbour.
  return QStringList{rows(s.model().rows().open().shown),
                     ids(s.model().rows().open().ghosts),
                     kids(s.model().rows().open().kids),
                     parents(s.model().rows().open().parentOf),
                     rows(s.model().rows().completed().shown),
                     ids(s.model().rows().completed().ghosts),
                     kids(s.model().rows().completed().kids),
                     ids(s.model().rows().completed().subIds),
                     parents(s.model().rows().completed().parentOf)}
      .join(u'\n');
}

using TitleIds = QHash<QString, QString>;

struct TouchCase {
  const char* name;
  QStringList touched;  // the titles of the rows changed elsewhere, then read again
  // A plain function pointer, so the lambdas in the table can't capture and get the list and the
  // ids as arguments.
  void (*edit)(TaskListParts& s, const QString& list, const TitleIds& idOf);
  bool incremental;  // derived without the other rows
  bool oldestFirst = false;
  bool sorted = false;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of its
// raw bytes.
void PrintTo(const TouchCase& c, std::ostream* out) { *out << c.name; }

// Writes through the core alone; the model keeps the old row until it is read again.
void completeAt(const QString& list, const QString& id, const char* date) {
  qen::taskSetField(list, id, "completed_date", date, repo::nowMs());
  qen::taskSetCompleted(list, id, true, repo::nowMs());
}

void reopen(const QString& list, const QString& id) {
  qen::taskSetField(list, id, "completed_date", "", repo::nowMs());
  qen::taskSetCompleted(list, id, false, repo::nowMs());
}

class TaskListDeriveTouchedTest : public TaskViewsTest, public ::testing::WithParamInterface<TouchCase> {};

// The seed has a block of open rows (P), a done one (S), a mixed one (T open, Ta done) and single
// tasks, so the cases can move rows either way between the two views.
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
  TaskListParts& s = open();
  // Flips only when the direction differs from the one asked for, so the case doesn't depend on
  // the default.
  if (s.model().sort().completedOldestFirst() != GetParam().oldestFirst) s.model().sort().flipCompleted();
  // Both views must exist before the edit: deriveTouched() brings them up to date from there.
  s.model().rows().deriveOpen();
  s.model().rows().deriveCompleted();
  const int loads = s.loads().revision().value();

  GetParam().edit(s, list, idOf);
  QStringList touched;
  for (const QString& title : GetParam().touched) touched.push_back(idOf[title]);
  // Reads just the changed rows. A case that edits through the model has none to read.
  if (!touched.isEmpty()) await(s.loads().loadRows(touched));
  // A whole load would make the comparison below say nothing about the update in place, so the
  // test stops here.
  ASSERT_EQ(s.loads().revision().value(), loads) << "the rows were taken in place";
  // nullopt means that the rows could not be put back on their own. The views are compared in that
  // case as well, so they have to be right either way.
  const std::optional<QSet<QString>> putBack = s.model().rows().deriveTouched();
  EXPECT_EQ(putBack.has_value(), GetParam().incremental);
  if (putBack) {
    for (const QString& id : touched) EXPECT_TRUE(putBack->contains(id)) << "a changed row is taken again";
  }
  // Taken before the two derivations below, which overwrite the same views.
  const QString incremental = derivedViews(s);
  s.model().rows().deriveOpen();
  s.model().rows().deriveCompleted();
  EXPECT_EQ(incremental, derivedViews(s));
}

INSTANTIATE_TEST_SUITE_P(
    Table, TaskListDeriveTouchedTest,
    ::testing::Values(TouchCase{"TickALoneTask",
                                {"Q"},
                                [](TaskListParts&, const QString& list, const TitleIds& idOf) {
                                  // The date lies between R's and S's, so Q has to be put in
                                  // between done rows and not at an end.
                                  completeAt(list, idOf["Q"], "2026-01-04T12:00:00.000");
                                },
                                true},
                      TouchCase{"TickALoneTaskOldestFirst",
                                {"Q"},
                                [](TaskListParts&, const QString& list, const TitleIds& idOf) {
                                  // The same tick with the order reversed: Q now comes after R and
                                  // before S.
                                  completeAt(list, idOf["Q"], "2026-01-04T12:00:00.000");
                                },
                                true,
                                true},
                      TouchCase{"TickAParentWithItsSubTasks",
                                {"P", "Pa", "Pb"},
                                [](TaskListParts&, const QString& list, const TitleIds& idOf) {
                                  // The sub-tasks' dates lie on both sides of their parent's, Pa's
                                  // before and Pb's after the other done rows, so sorting each row
                                  // by its own date would tear the block apart.
                                  completeAt(list, idOf["P"], "2026-01-06T10:00:00.000");
                                  completeAt(list, idOf["Pa"], "2026-01-01T10:00:00.000");
                                  completeAt(list, idOf["Pb"], "2026-01-07T10:00:00.000");
                                },
                                true},
                      TouchCase{"ReopenADoneParentWithItsSubTask",
                                {"S", "Sa"},
                                [](TaskListParts&, const QString& list, const TitleIds& idOf) {
                                  // The whole block goes back to the open view, between Q and T by
                                  // its manual order.
                                  reopen(list, idOf["S"]);
                                  reopen(list, idOf["Sa"]);
                                },
                                true},
                      TouchCase{"ReopenTheDoneSubTaskOfAnOpenParent",
                                {"Ta"},
                                [](TaskListParts&, const QString& list, const TitleIds& idOf) {
                                  reopen(list, idOf["Ta"]);
                                },
                                true},
                      TouchCase{"TickOneSubTaskOfTwo",
                                {"Pa"},
                                [](TaskListParts&, const QString& list, const TitleIds& idOf) {
                                  // P is left with one done and one open sub-task; here a whole
                                  // derivation is expected.
                                  completeAt(list, idOf["Pa"], "2026-01-01T10:00:00.000");
                                },
                                false},
                      TouchCase{"RetitleAnOpenSubTask",
                                {"Pb"},
                                [](TaskListParts&, const QString& list, const TitleIds& idOf) {
                                  // idOf keeps the old title as its key, so the row is still found
                                  // as "Pb" for the reading.
                                  qen::taskSetField(list, idOf["Pb"], "title", "Pb again", repo::nowMs());
                                },
                                true},
                      TouchCase{"RedateADoneTask",
                                {"R"},
                                [](TaskListParts&, const QString& list, const TitleIds& idOf) {
                                  // R moves from behind S to the newest place without leaving the
                                  // completed view.
                                  qen::taskSetField(list, idOf["R"], "completed_date",
                                                    "2026-01-09T10:00:00.000", repo::nowMs());
                                },
                                true},
                      TouchCase{"TwoBlocksAtOnce",
                                {"U", "R"},
                                [](TaskListParts&, const QString& list, const TitleIds& idOf) {
                                  // The two cross over in one update: U takes R's former date and
                                  // place, while R returns to the open view between Q and T.
                                  completeAt(list, idOf["U"], "2026-01-03T10:00:00.000");
                                  reopen(list, idOf["R"]);
                                },
                                true},
                      TouchCase{"ATaskMadeASubTaskInPlace",
                                {},
                                [](TaskListParts& s, const QString&, const TitleIds& idOf) {
                                  // Q stands right after P's block, so as a sub-task it falls
                                  // under P. The model makes this edit itself, which is why no row
                                  // is listed as touched.
                                  s.edits().setField(*s.model().rows().byId(idOf["Q"]), "st", "1");
                                },
                                false},
                      TouchCase{"TickUnderAColumnSort",
                                {"Q"},
                                [](TaskListParts&, const QString& list, const TitleIds& idOf) {
                                  // The edit of the first case again, but under a sort by title,
                                  // where a whole derivation is expected.
                                  completeAt(list, idOf["Q"], "2026-01-04T12:00:00.000");
                                },
                                false,
                                false,
                                true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
