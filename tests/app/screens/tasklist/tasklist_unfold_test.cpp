// Text and title cells that unfold by themselves: measured against their
// column's width in the cell's font, once for each time the text grows too
// wide, and folded back when it fits again.
#include <QtGui/QFont>
#include <functional>

#include "tasklist_test.h"

namespace {

using TaskListUnfoldTest = TaskListTest;

TEST_F(TaskListUnfoldTest, ACellUnfoldsOnceEachTimeItsTextGrowsTooWideAndFoldsBackWhenItFits) {
  const QString t = task("a", 60000);
  open();
  QFont font;
  font.setPixelSize(14);
  const QString wide = QString("a long line of words ").repeated(40);
  const QString notes = CellEditors::key(t, "notes");
  // Each step types a text into the notes cell and says whether the cell shows all its lines after it.
  struct Step {
    const char* what;
    QString text;
    bool foldByHandFirst;
    bool expanded;
  };
  const QList<Step> steps = {
      {"a short text stays on one line", "short", false, false},
      {"growing too wide unfolds it", wide, false, true},
      {"folded by hand while still too wide, it stays folded", wide + "x", true, false},
      {"fitting again ends the episode", "short", false, false},
      {"growing too wide once more unfolds it again", wide, false, true},
      {"a text of several lines keeps its fold", "one\ntwo", false, true},
      {"fitting on one line folds it back", "one", false, false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    if (step.foldByHandFirst) state->unfolds().fold(t, "notes");
    state->unfolds().unfoldOnOverflow(font, t, "notes", step.text);
    EXPECT_EQ(state->unfolds().expanded(t, "notes"), step.expanded);
  }
  // The title unfolds through its own set, keyed by the task.
  state->unfolds().unfoldOnOverflow(font, t, "title", wide);
  EXPECT_TRUE(state->unfolds().titles().contains(t));
  EXPECT_TRUE(state->unfolds().expanded(t, "title"));
  EXPECT_FALSE(state->unfolds().cells().contains(CellEditors::key(t, "title")));
}

TEST_F(TaskListUnfoldTest, AFoldChangesItsRowInPlaceAndLeavesTheOtherRows) {
  const QString t = task("a", 60000);
  task("b", 120000);
  TaskListParts& s = open();
  ASSERT_TRUE(s.cells().controller(*s.model().rows().byId(t), "title")) << "the title is typed in";
  s.model().rows().derive();
  QFont font;
  font.setPixelSize(14);
  const QString wide = QString("a long line of words ").repeated(40);
  const std::function<void()> steps[] = {
      [&] { s.unfolds().toggle(t, "notes"); },
      [&] { s.unfolds().toggle(t, "notes"); },
      [&] { s.unfolds().unfoldOnOverflow(font, t, "notes", wide); },
      [&] { s.unfolds().unfoldOnOverflow(font, t, "notes", "short"); },
      [&] { s.typing().newline(t, "title"); },
  };
  for (size_t i = 0; i < std::size(steps); ++i) {
    SCOPED_TRACE(i);
    const int revision = s.model().revision().value();
    steps[i]();
    EXPECT_EQ(s.model().revision().value(), revision) << "no whole-table rebuild";
    EXPECT_TRUE(s.model().rows().takeMoved());
    EXPECT_EQ(s.model().rows().deriveTouched(), QSet<QString>{t}) << "only its row is taken again";
  }
}

}  // namespace
