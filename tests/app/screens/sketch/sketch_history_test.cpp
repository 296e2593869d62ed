// Undo records of a page's strokes on the real repository and core: each
// step swaps the page's tail, whatever happened to the rest of the page.
#include <gtest/gtest.h>

#include "bridge/native_lib.h"
#include "bridge/qen.h"
#include "platform/kv_io.h"
#include "repo/repo.h"
#include "screens/sketch/sketch_history.h"
#include "service_test.h"

namespace {

class SketchHistoryTest : public ServiceTest {
 protected:
  SketchHistoryTest() {
    qputenv(NativeLib::kLibraryDirVariable, QEN_REAL_DIR);
    EXPECT_TRUE(watch(KV::init())->succeeded());
    EXPECT_TRUE(settle(Repo::init())->succeeded());
    doc = repo::newId();
    EXPECT_TRUE(settle(Repo::createDoc(doc, QStringLiteral("sketchpad")))->succeeded());
    EXPECT_TRUE(settle(Repo::sketchAddPage(doc))->succeeded());
  }
  ~SketchHistoryTest() override { qunsetenv(NativeLib::kLibraryDirVariable); }

  // Stand-ins for stroke texts: the core stores whatever text it is given.
  void write(const QStringList& texts) {
    for (const QString& t : texts) EXPECT_TRUE(settle(Repo::sketchAddStroke(doc, 0, t))->succeeded());
  }
  void apply(const SketchEdit::Action& action) { EXPECT_TRUE(settle(action())->succeeded()); }
  QStringList page() const { return qen::sketchStrokes(doc, 0); }

  QString doc;
};

TEST_F(SketchHistoryTest, UndoAndRedoSwapTheTailTheChangeLeft) {
  struct Case {
    const char* name;
    QStringList before;  // the page before the change
    QStringList removed;
    QStringList added;
  };
  const Case cases[] = {
      {"a pen stroke", {"a", "b"}, {}, {"pen"}},
      // Three handwritten strokes became two neat ones at the page's end.
      {"a neatened word", {"a", "w1", "w2", "w3"}, {"w1", "w2", "w3"}, {"n1", "n2"}},
      // Deleted strokes come back at the end of the page, above the others.
      {"a deletion", {"a", "x", "b"}, {"x"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qen::sketchRemoveStrokes(doc, 0, QList<qint64>{0, 1, 2, 3, 4, 5}, repo::nowMs());
    write(c.before);
    QStringList after = c.before;
    for (const QString& r : c.removed) after.removeOne(r);
    const QStringList kept = after;
    after += c.added;
    qen::sketchRemoveStrokes(doc, 0, QList<qint64>{0, 1, 2, 3, 4, 5}, repo::nowMs());
    write(after);
    const SketchEdit edit = sketch_history::strokeReplaceEdit(doc, 0, c.added, c.removed);
    EXPECT_EQ(page(), after) << "making the record writes nothing";

    apply(edit.undo);
    EXPECT_EQ(page(), kept + c.removed);
    apply(edit.redo);
    EXPECT_EQ(page(), after);
    apply(edit.undo);
    EXPECT_EQ(page(), kept + c.removed) << "a record applies any number of times";
  }
}

TEST_F(SketchHistoryTest, UndoOfAStrokeRemovesTheLastStrokeAfterAnotherUndoShortenedThePage) {
  write({"a", "b"});
  const SketchEdit first = sketch_history::strokeReplaceEdit(doc, 0, {"b"}, {});
  write({"c"});
  const SketchEdit second = sketch_history::strokeReplaceEdit(doc, 0, {"c"}, {});
  // Another record's undo removed b's neighbour meanwhile.
  apply(second.undo);
  EXPECT_EQ(page(), QStringList({"a", "b"}));
  apply(first.undo);
  EXPECT_EQ(page(), QStringList({"a"}));
}

TEST_F(SketchHistoryTest, ACountBeyondThePageReplacesAllItsStrokes) {
  write({"a"});
  const SketchEdit edit = sketch_history::strokeReplaceEdit(doc, 0, {"x", "y", "z"}, {"old"});
  apply(edit.undo);
  EXPECT_EQ(page(), QStringList({"old"}));
}

TEST_F(SketchHistoryTest, EmptyListsChangeNoStrokeButMarkTheDocumentEdited) {
  write({"a", "b"});
  EXPECT_TRUE(settle(Repo::flush())->succeeded());
  const int edits = Repo::localEdits.value();
  const SketchEdit edit = sketch_history::strokeReplaceEdit(doc, 0, {}, {});
  apply(edit.undo);
  EXPECT_EQ(page(), QStringList({"a", "b"}));
  EXPECT_EQ(Repo::localEdits.value(), edits + 1);
  apply(edit.redo);
  EXPECT_EQ(page(), QStringList({"a", "b"}));
  EXPECT_EQ(Repo::localEdits.value(), edits + 2);
}

}  // namespace
