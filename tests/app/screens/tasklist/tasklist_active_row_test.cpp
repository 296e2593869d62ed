// The screen half of the task list's state over the real repository: the
// active row and its editing lock, typing in a cell (Enter, the delayed
// save, what the close writes), a change from elsewhere while a cell is
// typed in, and the header's sort cycle.
#include "tasklist_test.h"

namespace {

class TaskListActiveRowTest : public TaskListTest {
 protected:
  ui::TextEditingController& cell(const QString& id, const QString& key) {
    return *state->cells().controller(row(id), key);
  }
};

TEST_F(TaskListActiveRowTest, TheActiveRowFollowsTheEditingLockAndFadesAfterThreeSeconds) {
  const QString a = task("a", 60000);
  const QString b = task("b", 120000);
  TaskListParts& s = open();
  s.activeRow().set(a);
  EXPECT_EQ(s.activeRow().row(), a);
  s.activeRow().cellEditing(a, true);
  s.activeRow().set(b);
  EXPECT_EQ(s.activeRow().row(), a) << "locked to the edited row";
  clock.advance(ActiveRow::kFadeMs + 1);
  EXPECT_EQ(s.activeRow().row(), a) << "no fade while the row is edited";
  s.activeRow().cellEditing(a, false);
  EXPECT_FALSE(s.activeRow().editLocked());
  EXPECT_EQ(s.activeRow().editingRow(), a) << "remembered for the grace time";
  clock.advance(ActiveRow::kFadeMs - 1);
  EXPECT_EQ(s.activeRow().row(), a);
  clock.advance(2);
  EXPECT_EQ(s.activeRow().row(), std::nullopt);
  EXPECT_EQ(s.activeRow().editingRow(), std::nullopt);
  // A hold keeps the row lit until it ends.
  s.activeRow().set(b);
  s.activeRow().hold(true);
  clock.advance(ActiveRow::kFadeMs * 2);
  EXPECT_EQ(s.activeRow().row(), b);
  s.activeRow().hold(false);
  clock.advance(ActiveRow::kFadeMs + 1);
  EXPECT_EQ(s.activeRow().row(), std::nullopt);
}

TEST_F(TaskListActiveRowTest, TypingIsSavedAfterAPauseAndEnterBreaksTheLine) {
  const QString a = task("hello\n- item", 60000);
  TaskListParts& s = open();
  // Enter at the very start continues no list: a plain line break.
  cell(a, "title").setSelection(ui::TextSelection::collapsed(0));
  s.typing().newline(a, "title");
  EXPECT_EQ(cell(a, "title").text(), "\nhello\n- item");
  EXPECT_EQ(cell(a, "title").value().selection, ui::TextSelection::collapsed(1));
  EXPECT_TRUE(s.unfolds().titles().contains(a));
  // Enter at the end of a bullet line goes on with the bullet.
  cell(a, "title").setSelection(ui::TextSelection::collapsed(int(cell(a, "title").text().size())));
  s.typing().newline(a, "title");
  EXPECT_EQ(cell(a, "title").text(), "\nhello\n- item\n- ");
  EXPECT_EQ(field(a, "title"), "hello\n- item");
  advance(CellEditors::kSaveMs - 1);
  EXPECT_EQ(field(a, "title"), "hello\n- item");
  advance(1);
  EXPECT_EQ(field(a, "title"), "\nhello\n- item\n- ");
  EXPECT_EQ(s.model().history().undoCount(), 1);
}

TEST_F(TaskListActiveRowTest, ClosingWritesWhatWasTypedButNotYetSaved) {
  const QString a = task("a", 60000);
  TaskListParts& s = open();
  cell(a, "title").setText("a and more");
  s.typing().typed(a, "title");
  s.dispose();
  settleWrites();
  EXPECT_EQ(field(a, "title"), "a and more");
}

TEST_F(TaskListActiveRowTest, AChangeFromElsewhereWhileTypingKeepsTheTypingAndTakesTheRest) {
  const QString a = task("a", 60000);
  const QString b = task("b", 120000);
  TaskListParts& s = open();
  s.activeRow().cellEditing(a, true);
  s.cells().setTyping(CellEditors::key(a, "title"), true);
  ui::TextEditingController* typing = &cell(a, "title");
  typing->setText("a typed");
  // Cells made before the change take the new text.
  ui::TextEditingController* shownTitle = &cell(b, "title");
  // Told many times over, so that one made anew in its place (perhaps at its address) tells apart.
  for (int k = 0; k < 50; ++k) shownTitle->notifyListeners();
  const quint64 toldShown = shownTitle->notices();
  cell(a, "notes");
  // Another device renames b and writes notes on a.
  qen::taskSetField(list, b, "title", "b there", repo::nowMs());
  qen::taskSetField(list, a, "notes", "from there", repo::nowMs());
  s.loads().onDocUpdates();
  settleWrites();
  EXPECT_EQ(&cell(a, "title"), typing) << "the cell being typed in keeps its editor's text";
  EXPECT_EQ(cell(a, "title").text(), "a typed");
  EXPECT_EQ(cell(b, "title").text(), "b there");
  EXPECT_LT(cell(b, "title").notices(), toldShown) << "a cell whose stored text changed is made anew";
  EXPECT_EQ(cell(a, "notes").text(), "from there");
  EXPECT_EQ(field(a, "title"), "a typed");
  EXPECT_EQ(field(a, "notes"), "from there");
  EXPECT_EQ(field(b, "title"), "b there");
}

TEST_F(TaskListActiveRowTest, HeaderClicksCycleTheColumnSortAndDropThePins) {
  task("b", 60000);
  task("a", 120000);
  TaskListParts& s = open();
  s.model().pins().pin("x", std::nullopt);
  s.pinSettle().sortBy("title");
  EXPECT_EQ(s.model().sort().column(), (ColumnSort{"title", true}));
  EXPECT_FALSE(s.model().pins().holding());
  EXPECT_EQ(titles(s.model().rows().deriveOpen()), QStringList({"a", "b"}));
  s.pinSettle().sortBy("title");
  EXPECT_EQ(s.model().sort().column(), (ColumnSort{"title", false}));
  s.pinSettle().sortBy("title");
  EXPECT_EQ(s.model().sort().column(), std::nullopt);
  EXPECT_EQ(titles(s.model().rows().deriveOpen()), QStringList({"b", "a"}));
  s.pinSettle().sortBy("title");
  s.pinSettle().sortBy("notes");
  EXPECT_EQ(s.model().sort().column(), (ColumnSort{"notes", true})) << "another column starts ascending";
}

}  // namespace
