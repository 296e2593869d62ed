// Adding a task, and the undo and redo of edits, take the rows they wrote in
// place, without loading the whole list: after each step the model (rows,
// columns, cells, folds and both row views) is what a whole load then makes
// of the list, also with sub-tasks, completed rows, a column sort and a
// change from another device between the steps.
#include <functional>
#include <ostream>

#include "tasklist_test.h"

namespace {

template <typename Map>
QStringList pairsOf(const Map& map) {
  QStringList out;
  for (auto it = map.cbegin(); it != map.cend(); ++it) out.push_back(it.key() + u'>' + it.value());
  out.sort();
  return out;
}

QStringList idsOf(const QList<TaskRow>& rows) {
  QStringList out;
  for (const TaskRow& row : rows) out.push_back(row.id);
  return out;
}

QStringList sorted(const QSet<QString>& set) {
  QStringList out = set.values();
  out.sort();
  return out;
}

QStringList kidsOf(const QHash<QString, QList<TaskRow>>& kids) {
  QStringList out;
  for (auto it = kids.cbegin(); it != kids.cend(); ++it)
    out.push_back(it.key() + u'>' + idsOf(*it).join(u','));
  out.sort();
  return out;
}

// Everything of the model that a load decides, one line per part, so that a difference names its part.
QStringList modelOf(TaskListParts& s) {
  QStringList out;
  for (const TaskRow& row : s.model().rows().all()) {
    QStringList fields = pairsOf(row.fields);
    out.push_back(QStringLiteral("row ") + row.id +
                  (row.completed ? QStringLiteral(" [x] ") : QStringLiteral(" ")) +
                  stored_json::numberPointZero(row.order) + u' ' + fields.join(u';'));
  }
  for (const ColDef& col : s.model().columns().all())
    out.push_back(QStringLiteral("column ") + col.key + u' ' + col.label + u' ' + col.type +
                  (col.shown ? QStringLiteral(" shown") : QStringLiteral(" hidden")));
  out.push_back(QStringLiteral("sort ") +
                (s.model().sort().column()
                     ? s.model().sort().column()->key +
                           (s.model().sort().column()->asc ? QStringLiteral(" asc") : QStringLiteral(" desc"))
                     : QString()));
  QStringList cells;
  s.cells().forEachKey([&](const QString& key, ui::TextEditingController& controller) {
    cells.push_back(key + u'=' + controller.text());
  });
  cells.sort();
  out.push_back(QStringLiteral("cells ") + cells.join(u';'));
  out.push_back(QStringLiteral("folded ") + sorted(s.model().folds().of(false)).join(u',') +
                QStringLiteral(" | ") + sorted(s.model().folds().of(true)).join(u','));
  out.push_back(QStringLiteral("open ") + idsOf(s.model().rows().open().shown).join(u','));
  out.push_back(QStringLiteral("done ") + idsOf(s.model().rows().completed().shown).join(u','));
  out.push_back(QStringLiteral("parents ") + pairsOf(s.model().rows().open().parentOf).join(u','));
  out.push_back(QStringLiteral("done parents ") + pairsOf(s.model().rows().completed().parentOf).join(u','));
  out.push_back(QStringLiteral("kids ") + kidsOf(s.model().rows().open().kids).join(u' '));
  out.push_back(QStringLiteral("done kids ") + kidsOf(s.model().rows().completed().kids).join(u' '));
  out.push_back(QStringLiteral("ghosts ") + sorted(s.model().rows().open().ghosts).join(u',') +
                QStringLiteral(" | ") + sorted(s.model().rows().completed().ghosts).join(u','));
  return out;
}

class TaskListInPlaceTest;

struct Step {
  const char* what;
  void (*run)(TaskListInPlaceTest& t);
  // false: a step that loads the whole list itself, a change from elsewhere, or an edit in place that
  // leaves the columns shown by their values as they were until the next load
  bool compared = true;
};

struct InPlaceCase {
  const char* name;
  QList<Step> steps;
  const char* sortedBy = nullptr;  // a column the rows are sorted by, descending
};

void PrintTo(const InPlaceCase& c, std::ostream* out) { *out << c.name; }

class TaskListInPlaceTest : public TaskListTest, public ::testing::WithParamInterface<InPlaceCase> {
 public:
  TaskListParts& s() { return *state; }
  QString id(const QString& title) const { return ids.value(title); }
  const TaskRow& rowOf(const QString& title) const { return *state->model().rows().byId(id(title)); }

  // Adds a task after the row with this title (none: with no row active) and names it.
  void add(const QString& name, const std::optional<QString>& after) {
    state->activeRow().set(after ? std::optional(id(*after)) : std::nullopt);
    await(state->edits().add());
    ids.insert(name, *state->activeRow().row());
  }
  void undo() { await(state->edits().undo()); }
  void redo() { await(state->edits().redo()); }
  void set(const QString& title, const QString& key, const QString& value) {
    state->edits().setField(rowOf(title), key, value);
  }
  void remove(const QStringList& titles) {
    for (const QString& title : titles) state->selectionMode().longPress(id(title));
    await(state->selectionActions().remove());
  }
  void duplicate(const QString& title) {
    state->selectionMode().longPress(id(title));
    await(state->selectionActions().duplicate());
  }
  void swipe(const QString& title) { get(state->slide().commit(rowOf(title))); }
  void move(const QString& title, qsizetype to) {
    const QList<TaskRow> open = state->model().rows().deriveOpen();
    const auto it = std::ranges::find(open, id(title), &TaskRow::id);
    await(state->reorder().drop(qsizetype(it - open.begin()), to));
  }
  void tick(const QString& title) {
    const auto done = watch(state->completion().toggle(rowOf(title)));
    settle(done);
    clock.advance(TaskCompletion::kDelayMs);
    settle(done);
  }
  // Writes through the core alone, as another device's change arrives, and tells the model.
  void elsewhere(const std::function<void(const QString& list)>& change) {
    const int loads = state->loads().revision().value();
    change(list);
    state->loads().onDocUpdates();
    settleWrites();
    EXPECT_EQ(state->loads().revision().value(), loads + 1) << "the change was loaded";
  }
  QString elsewhereTask(const QString& name, double order) { return ids[name] = task(name, order); }

  // Derives the row views as the table does: whole after a rebuild, else from the rows touched.
  void takeRows(int revisionBefore) {
    if (state->model().revision().value() != revisionBefore) {
      state->model().rows().takeMoved();
      state->model().rows().clearTouched();
      state->model().rows().deriveOpen();
      state->model().rows().deriveCompleted();
    } else if (state->model().rows().takeMoved()) {
      state->model().rows().deriveTouched();
    }
  }

  QHash<QString, QString> ids;
};

TEST_P(TaskListInPlaceTest, EachStepLeavesWhatAWholeLoadMakes) {
  const auto put = [&](const char* title, double order, bool sub = false, bool done = false) {
    ids.insert(title, task(title, order, sub, done));
  };
  put("A", 60000);
  put("A1", 120000, true);
  put("A2", 130000, true, true);
  put("B", 200000);
  put("C", 300000, false, true);
  put("D", 400000);
  put("D1", 410000, true);
  put("E", 500000);
  qen::taskSetField(list, id("B"), "location", "Harbour", repo::nowMs());
  qen::taskSetField(list, id("D1"), "priority", "2", repo::nowMs());
  if (GetParam().sortedBy)
    qen::tasklistSetSettings(
        list, QStringLiteral(R"({"columnSort":{"key":"%1","asc":false}})").arg(GetParam().sortedBy),
        repo::nowMs());
  open();
  // Every row has its title cell, so that a cell left on text its row no longer holds shows.
  for (const TaskRow& row : s().model().rows().all()) s().cells().controller(row, "title");
  s().model().rows().deriveOpen();
  s().model().rows().deriveCompleted();
  ASSERT_EQ(s().model().sort().column().has_value(), GetParam().sortedBy != nullptr);

  for (const Step& step : GetParam().steps) {
    SCOPED_TRACE(step.what);
    const int loads = s().loads().revision().value();
    const int revision = s().model().revision().value();
    step.run(*this);
    takeRows(revision);
    if (!step.compared) continue;
    EXPECT_EQ(s().loads().revision().value(), loads) << "the step loaded the whole list";
    const QStringList inPlace = modelOf(s());
    await(s().loads().load());
    s().model().rows().deriveOpen();
    s().model().rows().deriveCompleted();
    const QStringList loaded = modelOf(s());
    ASSERT_EQ(inPlace.size(), loaded.size());
    for (qsizetype i = 0; i < loaded.size(); ++i) EXPECT_EQ(inPlace[i], loaded[i]);
  }
}

void undo(TaskListInPlaceTest& t) { t.undo(); }
void redo(TaskListInPlaceTest& t) { t.redo(); }

// Each case starts from A with the sub-tasks A1 and A2 (done), B with the only location, C (done), D with
// the sub-task D1, and E.
const InPlaceCase kInPlaceCases[] = {
    {"AddsAfterATaskASubTaskAndOnTopThenUndoneAndRedone",
     {{"add after A's block", [](TaskListInPlaceTest& t) { t.add("n1", "A"); }},
      {"add after a sub-task", [](TaskListInPlaceTest& t) { t.add("n2", "A1"); }},
      {"add with no row active", [](TaskListInPlaceTest& t) { t.add("n3", std::nullopt); }},
      {"title the new task", [](TaskListInPlaceTest& t) { t.set("n3", "title", "third"); }},
      {"undo the title", undo},
      {"undo the add on top", undo},
      {"undo the sub-task's add", undo},
      {"redo the sub-task's add", redo},
      {"redo the add on top", redo},
      {"add after D1, the last sub-task of D", [](TaskListInPlaceTest& t) { t.add("n4", "D1"); }}}},
    {"FieldEditsWithAChangeFromElsewhereBetween",
     {{"retitle B", [](TaskListInPlaceTest& t) { t.set("B", "title", "B again"); }},
      {"notes and priority of D1",
       [](TaskListInPlaceTest& t) {
         t.s().edits().setFields(t.rowOf("D1"), {{"notes", "heading"}, {"priority", "4"}});
       },
       false},
      {"undo notes and priority", undo},
      {"another device retitles E, adds a task and deletes C",
       [](TaskListInPlaceTest& t) {
         t.elsewhere([&](const QString& list) {
           qen::taskSetField(list, t.id("E"), "title", "E there", repo::nowMs());
           t.elsewhereTask("F", 450000);
           qen::taskRemove(list, t.id("C"), repo::nowMs());
         });
       },
       false},
      {"undo B's title", undo},
      {"redo B's title", redo},
      {"redo notes and priority", redo}}},
    {"DeletesOfAParentAndOfACompletedTaskUndoneAndRedone",
     {{"delete D with D1", [](TaskListInPlaceTest& t) { t.remove({"D"}); }, false},
      {"undo the delete", undo},
      {"redo the delete", redo},
      {"undo it again", undo},
      {"delete C and B, the only task with a location",
       [](TaskListInPlaceTest& t) {
         t.remove({"C", "B"});
       },
       false},
      {"undo B's delete", undo},
      {"undo C's delete", undo},
      {"redo C's delete", redo}}},
    {"IndentOutdentAndMovesUndoneAndRedone",
     {{"B under A", [](TaskListInPlaceTest& t) { t.swipe("B"); }},
      {"undo B under A", undo},
      {"redo B under A", redo},
      {"A1 out of A's block", [](TaskListInPlaceTest& t) { t.swipe("A1"); }},
      {"undo A1 out", undo},
      {"redo A1 out", redo},
      {"E to the top", [](TaskListInPlaceTest& t) { t.move("E", 0); }, false},
      {"undo E's move", undo},
      {"D with D1 to the top", [](TaskListInPlaceTest& t) { t.move("D", 0); }, false},
      {"undo D's move", undo},
      {"redo D's move", redo}}},
    {"DuplicatesAndTicksUndoneAndRedone",
     {{"duplicate D with D1", [](TaskListInPlaceTest& t) { t.duplicate("D"); }, false},
      {"undo the duplicate", undo},
      {"redo the duplicate", redo},
      {"undo the copies made again", undo},
      {"tick A with its open sub-task", [](TaskListInPlaceTest& t) { t.tick("A"); }},
      {"add after E", [](TaskListInPlaceTest& t) { t.add("n1", "E"); }},
      {"undo the add", undo},
      {"undo the tick", undo}}},
    {"UnderAColumnSortWithAChangeFromElsewhere",
     {{"add after B", [](TaskListInPlaceTest& t) { t.add("n1", "B"); }},
      {"title it", [](TaskListInPlaceTest& t) { t.set("n1", "title", "Zed"); }},
      {"another device retitles A",
       [](TaskListInPlaceTest& t) {
         t.elsewhere([&](const QString& list) {
           qen::taskSetField(list, t.id("A"), "title", "Y there", repo::nowMs());
         });
       },
       false},
      {"undo the title", undo},
      {"undo the add", undo},
      {"redo the add", redo},
      {"delete D", [](TaskListInPlaceTest& t) { t.remove({"D"}); }, false},
      {"undo the delete", undo}},
     "title"},
    {"AnUndoOfARowAnotherDeviceDeleted",
     {{"add after A's block", [](TaskListInPlaceTest& t) { t.add("n1", "A"); }},
      {"another device deletes it and moves E",
       [](TaskListInPlaceTest& t) {
         t.elsewhere([&](const QString& list) {
           qen::taskRemove(list, t.id("n1"), repo::nowMs());
           qen::taskSetField(list, t.id("E"), "order", "30000.0", repo::nowMs());
         });
       },
       false},
      {"undo the add", undo},
      {"redo the add", redo}}},
};

INSTANTIATE_TEST_SUITE_P(Table, TaskListInPlaceTest, ::testing::ValuesIn(kInPlaceCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A change from elsewhere that came while a cell had focus was not loaded then: the next step that
// writes loads the whole list, so that the change shows.
TEST_F(TaskListTest, AStepAfterAChangeThatWaitedForAFocusedCellLoadsTheWholeList) {
  const QString a = task("A", 100000);
  open();
  focused = true;
  const QString f = task("F", 200000);
  state->loads().onDocUpdates();
  settleWrites();
  EXPECT_EQ(state->model().rows().byId(f), nullptr) << "not loaded while a cell has focus";
  focused = false;
  state->activeRow().set(a);
  await(state->edits().add());
  EXPECT_NE(state->model().rows().byId(f), nullptr) << "the waiting change is taken in";

  // Once loaded, the next step takes its rows in place again.
  const int loads = state->loads().revision().value();
  await(state->edits().undo());
  EXPECT_EQ(state->loads().revision().value(), loads);
}

}  // namespace
