/*
 * Checks how edits to a task become steps of the undo history and what undo, redo and the undo
 * offered by a notice write back. Text typed into a cell stays in its controller until a flush or
 * an undo commits it, while setField and setFields write at once; a call that changes no value
 * leaves the history alone. Results are read from storage and the step counts from the model's
 * history. A second fixture checks the shortened task name that notices use.
 */
#include <ostream>

#include "tasklist_test.h"

namespace {

class TaskEditsTest : public TaskListTest {
 protected:
  // Types text into a task's cell as the editor would, without committing.
  void type(const QString& taskId, const QString& key, const QString& text) {
    state->cells().controller(row(taskId), key)->setText(text);
  }
};

TEST_F(TaskEditsTest, UndoAndRedoAcrossEdits) {
  const QString t = task("a", 60000);
  open();
  type(t, "title", "b");
  state->cells().flush();
  state->edits().setField(row(t), "location", "Paris");
  // The title passed here already is b, and the two real changes make one entry, so the count is 3
  // and a single undo takes back Rome and n together.
  state->edits().setFields(row(t), {{"location", "Rome"}, {"notes", "n"}, {"title", "b"}});
  EXPECT_EQ(state->model().history().undoCount(), 3);

  const auto fields = [&] {
    return field(t, "title") + "|" + field(t, "location") + "|" + field(t, "notes");
  };
  EXPECT_EQ(fields(), "b|Rome|n");
  await(state->edits().undo());
  EXPECT_EQ(fields(), "b|Paris|");
  await(state->edits().undo());
  EXPECT_EQ(fields(), "b||");
  await(state->edits().redo());
  EXPECT_EQ(fields(), "b|Paris|");
  await(state->edits().undo());
  await(state->edits().undo());
  EXPECT_EQ(fields(), "a||");
  await(state->edits().undo());  // nothing left
  EXPECT_EQ(fields(), "a||");
  EXPECT_EQ(state->model().history().redoCount(), 3);
  // A new edit empties the redo stack.
  state->edits().setField(row(t), "notes", "x");
  EXPECT_EQ(state->model().history().redoCount(), 0);
}

TEST_F(TaskEditsTest, UndoBeforeTheCellTimerUndoesTheTyping) {
  const QString t = task("a", 60000);
  open();
  state->edits().setField(row(t), "notes", "first");
  type(t, "title", "typed");
  // The typed text is still only in the cell. Undo first commits it as an entry of its own and
  // then takes that back; otherwise it would hit the notes edit and leave the typing waiting to be
  // written.
  await(state->edits().undo());
  EXPECT_EQ(field(t, "title"), "a");
  EXPECT_EQ(field(t, "notes"), "first");
}

TEST_F(TaskEditsTest, StylesAloneAreNoUndoStep) {
  const QString t = task("Buy milk", 60000);
  open();
  auto* title = dynamic_cast<StyledTextController*>(state->cells().controller(row(t), "title"));
  title->restyle(0, 3, [](StyleSpan& span) { span.b = true; });
  state->cells().flush();
  EXPECT_EQ(state->model().history().undoCount(), 0);
  EXPECT_EQ(field(t, "title_styles"), StyleSpan::encodeList(title->spans));
  // Undoing a text change keeps the styles as they are.
  type(t, "title", "Buy oat milk");
  state->cells().flush();
  const QString styles = field(t, "title_styles");
  await(state->edits().undo());
  EXPECT_EQ(field(t, "title"), "Buy milk");
  EXPECT_EQ(field(t, "title_styles"), styles);
}

TEST_F(TaskEditsTest, SettingTheCurrentValuePushesNothing) {
  const QString t = task("a", 60000);
  open();
  state->edits().setField(row(t), "notes", "x");
  // Leaves one entry to redo. A set that changes nothing must not count as a new edit, or it would
  // empty the redo stack; the count of 1 at the end shows that.
  await(state->edits().undo());
  state->edits().setField(row(t), "notes", "");
  state->edits().setFields(row(t), {{"notes", ""}, {"title", "a"}});
  EXPECT_EQ(state->model().history().undoCount(), 0);
  EXPECT_EQ(state->model().history().redoCount(), 1);
}

TEST_F(TaskEditsTest, At200EntriesTheOldestIsDropped) {
  const QString t = task("a", 60000);
  open();
  // Edit 1 goes from empty to 1 and is the entry dropped when edit 201 arrives. The 200 undos then
  // lead from 201 back to 1, not to the empty value.
  for (int i = 1; i <= 201; ++i) state->edits().setField(row(t), "notes", QString::number(i));
  EXPECT_EQ(state->model().history().undoCount(), 200);
  for (int i = 0; i < 200; ++i) await(state->edits().undo());
  EXPECT_EQ(field(t, "notes"), "1");
}

TEST_F(TaskEditsTest, UndoFromAnOlderNoticeLeavesLaterChanges) {
  const QString t = task("a", 60000);
  open();
  state->edits().setField(row(t), "notes", "first");
  const TaskEditPtr first = state->model().history().newest();
  state->edits().setField(row(t), "location", "later");
  await(state->edits().undo());
  await(state->edits().redo());
  // The first edit lies below the later one in the history and is taken out from there, so
  // location keeps its value. One entry remains, and the undone one is not put up for redo.
  await(state->edits().undoFromNotice(first, false, t));
  EXPECT_EQ(field(t, "notes"), "");
  EXPECT_EQ(field(t, "location"), "later");
  EXPECT_EQ(state->model().history().undoCount(), 1);
  EXPECT_EQ(state->model().history().redoCount(), 0);
  // Already undone: nothing happens.
  state->edits().setField(row(t), "notes", "again");
  // The entry has left the history, so using the same notice a second time must not blank the
  // notes written since.
  await(state->edits().undoFromNotice(first, false, t));
  EXPECT_EQ(field(t, "notes"), "again");
}

TEST_F(TaskEditsTest, RewriteReadsTheStoredValue) {
  const QString t = task("a", 60000);
  open();
  // Written past the model, which still holds the old empty notes. The callback has to be given
  // the text stored, and the undo has to return to it, so both must come from storage.
  qen::taskSetField(list, t, "notes", "stored", repo::nowMs());
  const int loads = state->loads().revision().value();
  await(state->edits().rewriteCell(t, "notes", [](const QString& old) { return old + "+"; }));
  EXPECT_EQ(field(t, "notes"), "stored+");
  EXPECT_EQ(row(t).fields.value("notes"), "stored+");
  EXPECT_EQ(state->loads().revision().value(), loads) << "the row is read again in place";
  await(state->edits().undo());
  EXPECT_EQ(field(t, "notes"), "stored");
}

TEST_F(TaskEditsTest, AViewOnlyListTakesNoEdits) {
  const QString t = task("a", 60000);
  services.shares->share(list, list, ShareRole::viewer);
  open();
  type(t, "title", "b");
  state->cells().flush();
  state->edits().setField(row(t), "notes", "x");
  await(state->edits().rewriteCell(t, "notes", [](const QString&) { return QStringLiteral("y"); }));
  EXPECT_EQ(field(t, "title"), "a");
  EXPECT_EQ(field(t, "notes"), "");
  EXPECT_EQ(state->model().history().undoCount(), 0);
}

struct NameCase {
  const char* name;
  const char* title;
  const char* shown;
};

void PrintTo(const NameCase& c, std::ostream* out) { *out << c.name; }

class ToastNameTest : public TaskListTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(ToastNameTest, Name) {
  TaskListParts& s = open();
  EXPECT_EQ(
      s.model().rows().noticeName(TaskRow{"1", false, {{"title", QString::fromUtf8(GetParam().title)}}, 0}),
      QString::fromUtf8(GetParam().shown));
}

// The limit is 32 characters. A longer title is cut at the last blank within them, here leaving 20
// characters, unless that blank comes too early: the one after abc is ignored and all 32 are kept
// before the ellipsis. Each emoji with its modifier takes four UTF-16 units but counts once, so
// that title stays whole.
INSTANTIATE_TEST_SUITE_P(
    Table, ToastNameTest,
    ::testing::Values(NameCase{"FirstLineTrimmed", "   Buy milk  \nand bread", "\"Buy milk\""},
                      NameCase{"Blank", "  \n ", "Untitled task"},
                      NameCase{"Exactly32", "abcdefghijklmnopqrstuvwxyz012345",
                               "\"abcdefghijklmnopqrstuvwxyz012345\""},
                      // 40 characters, the last blank among the first 32 at position 20.
                      NameCase{"CutAtTheLastBlank", "abcdefghijklmnopqrst uvwxyzABCDEFGHIJKLMNO",
                               "\"abcdefghijklmnopqrst…\""},
                      NameCase{"BlankTooEarlyCutsAt32", "abc defghijklmnopqrstuvwxyzABCDEFGHIJKLMN",
                               "\"abc defghijklmnopqrstuvwxyzABCDE…\""},
                      // An emoji with its modifier counts as one character.
                      // clang-format off
                      NameCase{"GraphemesCount",
                               "👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽"
                               "👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽",
                               "\"👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽"
                               "👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽\""}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

}  // namespace
