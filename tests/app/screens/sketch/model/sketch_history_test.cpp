// Undo records of a page's strokes on the real repository and core: each
// step takes away the strokes it put on the page, by their stored text,
// wherever they stand now, and puts back the ones it took.
#include <gtest/gtest.h>

#include "bridge/qen.h"
#include "screens/sketch/model/sketch_history.h"
#include "sketchpad_repo_fixture.h"

namespace {

class SketchHistoryTest : public SketchpadRepoTest {
 protected:
  // Stand-ins for stroke texts: the core stores whatever text it is given.
  void write(const QStringList& texts) {
    for (const QString& t : texts) EXPECT_TRUE(settle(Repo::sketchAddStroke(doc, 0, t))->succeeded());
  }
  void apply(const SketchEdit::Action& action) { EXPECT_TRUE(settle(action())->succeeded()); }
  QStringList page() const { return qen::sketchStrokes(doc, 0); }
  void clear() {
    QList<qint64> all;
    for (qsizetype i = 0; i < page().size(); ++i) all << i;
    qen::sketchRemoveStrokes(doc, 0, all, repo::nowMs());
  }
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

TEST_F(SketchHistoryTest, StrokesNoLongerOnThePageAreSkippedAndTheOthersStay) {
  write({"a", "y"});
  const SketchEdit edit = sketch_history::strokeReplaceEdit(doc, 0, {"x", "y", "z"}, {"old"});
  apply(edit.undo);
  EXPECT_EQ(page(), QStringList({"a", "old"}));
}

// The second step rewrites what the first one wrote: only the right order takes both back and makes both
// again.
TEST_F(SketchHistoryTest, AJoinedStepUndoesFromTheLastAndRedoesFromTheFirst) {
  write({"a"});
  const SketchEdit added = sketch_history::strokeReplaceEdit(doc, 0, {"a"}, {});
  apply([this] { return sketch_history::replaceStored(doc, 0, {"a"}, {"b"}); });
  const SketchEdit rewritten = sketch_history::strokeReplaceEdit(doc, 0, {"b"}, {"a"});
  const SketchEdit joined = sketch_history::joinEdits({added, rewritten});
  apply(joined.undo);
  EXPECT_EQ(page(), QStringList{});
  apply(joined.redo);
  EXPECT_EQ(page(), QStringList{"b"});
}

// Strokes B and C of A B C D cut by the pixel eraser, B into two pieces and C into one, written on the page
// as it stands by then: each stroke's pieces take its place, and the rest keeps its order.
TEST_F(SketchHistoryTest, RunsPutEachStrokesPiecesWhereItStandsOnThePageAsItIsNow) {
  const QList<sketch_history::StrokeRun> cut{{{"B"}, {"b1", "b2"}, 1}, {{"C"}, {"c1"}, 2}};
  struct Case {
    const char* name;
    QStringList now;  // the page when the runs are written
    QStringList after;
  };
  const Case cases[] = {
      {"the page as the runs were made for", {"A", "B", "C", "D"}, {"A", "b1", "b2", "c1", "D"}},
      {"a stroke appended since", {"A", "B", "C", "D", "E"}, {"A", "b1", "b2", "c1", "D", "E"}},
      {"a stroke put first since", {"E", "A", "B", "C", "D"}, {"E", "A", "b1", "b2", "c1", "D"}},
      {"the first stroke gone since", {"B", "C", "D"}, {"b1", "b2", "c1", "D"}},
      // B's pieces go to its place on the page the runs were made for: before C.
      {"a cut stroke gone since", {"A", "C", "D"}, {"A", "b1", "b2", "c1", "D"}},
      {"the page emptied since", {}, {"b1", "b2", "c1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clear();
    write(c.now);
    apply([&] { return sketch_history::replaceInPlace(doc, 0, cut); });
    EXPECT_EQ(page(), c.after);
  }
}

// Undo puts each cut stroke back where its pieces stand, or, for a stroke erased whole, at its own place;
// redo cuts again. Either runs on what the page holds then.
TEST_F(SketchHistoryTest, UndoOfRunsPutsEveryStrokeBackAtItsPlace) {
  struct Case {
    const char* name;
    QList<sketch_history::StrokeRun> runs;  // made for A B C D E
    QStringList after;
  };
  const Case cases[] = {
      {"two strokes cut", {{{"B"}, {"b1", "b2"}, 1}, {{"D"}, {"d1"}, 3}}, {"A", "b1", "b2", "C", "d1", "E"}},
      {"the first erased whole, the next cut", {{{"A"}, {}, 0}, {{"B"}, {"b1"}, 1}}, {"b1", "C", "D", "E"}},
      {"a cut stroke, then one erased whole",
       {{{"B"}, {"b1", "b2"}, 1}, {{"C"}, {}, 2}},
       {"A", "b1", "b2", "D", "E"}},
      {"the last erased whole", {{{"E"}, {}, 4}}, {"A", "B", "C", "D"}},
  };
  const QStringList before{"A", "B", "C", "D", "E"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clear();
    write(before);
    apply([&] { return sketch_history::replaceInPlace(doc, 0, c.runs); });
    ASSERT_EQ(page(), c.after);
    const SketchEdit edit = sketch_history::strokeRunsEdit(doc, 0, c.runs);
    apply(edit.undo);
    EXPECT_EQ(page(), before);
    apply(edit.redo);
    EXPECT_EQ(page(), c.after);
    write({"F"});  // drawn since
    apply(edit.undo);
    EXPECT_EQ(page(), before + QStringList{"F"});
  }
}

TEST_F(SketchHistoryTest, PositionsOfTakeEachPlaceOnceTheLastFirst) {
  const QStringList onPage{"a", "b", "a", "c", "a"};
  EXPECT_EQ(sketch_history::positionsOf(onPage, {"a"}), QList<qint64>({4}));
  EXPECT_EQ(sketch_history::positionsOf(onPage, {"a", "a", "c"}), QList<qint64>({2, 3, 4}));
  EXPECT_EQ(sketch_history::positionsOf(onPage, {"q", "b"}), QList<qint64>({1}));
}

// The page as another device changed it arrives: that device took a copy of
// the document before the user's change, added a stroke, and its update is
// merged here. Client ids order concurrent strokes: the lower one first.
void landFromElsewhere(const QString& doc, const QByteArray& base, const QString& stroke, double clientId) {
  const QString peer = doc + QStringLiteral("-peer");
  qen::setClientId(clientId);
  qen::docImport(peer, base);
  qen::sketchAddStroke(peer, 0, stroke, repo::nowMs());
  qen::docImport(doc, *qen::docExport(peer));
  qen::docRemove(peer);
}

TEST_F(SketchHistoryTest, AStrokeFromAnotherDeviceSurvivesUndoAndRedo) {
  struct Case {
    const char* name;
    double remoteClient;  // against the user's 500
    QStringList merged;
  };
  const Case cases[] = {
      {"the remote stroke lands after the user's", 900, {"a", "mine", "remote"}},
      {"the remote stroke lands before the user's", 100, {"a", "remote", "mine"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qen::setClientId(500);  // for documents made from now on
    doc = repo::newId();
    EXPECT_TRUE(settle(Repo::createDoc(doc, QStringLiteral("sketchpad")))->succeeded());
    EXPECT_TRUE(settle(Repo::sketchAddPage(doc))->succeeded());
    write({"a"});
    const QByteArray base = *qen::docExport(doc);
    write({"mine"});
    const SketchEdit edit = sketch_history::strokeReplaceEdit(doc, 0, {"mine"}, {});
    landFromElsewhere(doc, base, QStringLiteral("remote"), c.remoteClient);
    ASSERT_EQ(page(), c.merged);
    apply(edit.undo);
    EXPECT_EQ(page(), QStringList({"a", "remote"})) << "undo takes the user's stroke, not the last one";
    apply(edit.redo);
    EXPECT_EQ(page(), QStringList({"a", "remote", "mine"}));
  }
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
