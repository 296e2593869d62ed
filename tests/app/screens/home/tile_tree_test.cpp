// The tile tree over the real core, and the tree picker's state: rows,
// taps in each mode, searching, picks and the copy flag.
#include <gtest/gtest.h>

#include "repo_ops_test.h"
#include "screens/home/tile_tree.h"

namespace {

// The tree as text: label[children,...].
QString shape(const TileNode& node) {
  QString out = node.label();
  // A folder without children prints as its bare label, just like a leaf, so these strings cannot
  // tell an empty folder from a note.
  if (node.children.isEmpty()) return out;
  QStringList kids;
  for (const TileNodePtr& child : node.children) kids.append(shape(*child));
  return out + u'[' + kids.join(u',') + u']';
}

class TileTreeTest : public RepoOpsTest {
 protected:
  TileNodePtr tree() { return get(tile_tree::loadTileTree()); }
};

// Labels compare without regard to case: Alpha precedes beta, and a blank title takes its place as
// "Untitled" between apple and Zed.
TEST_F(TileTreeTest, FoldersFirstByLabelAndWhatIsGoneIsLeftOut) {
  const QString beta = makeDoc("folder", "beta"), alpha = makeDoc("folder", "Alpha");
  const QString zed = makeDoc("note", "Zed"), blank = makeDoc("note", "  "),
                apple = makeDoc("tasklist", "apple");
  const QString bin = makeDoc("folder", "Bin"), inBin = makeDoc("note", "in bin");
  const QString archived = makeDoc("note", "old"), inAlpha = makeDoc("sketchpad", "pad");
  list(bin, {inBin});
  list(alpha, {inAlpha});
  // Only the folder is trashed, not the note in it. That note must vanish with the folder and not
  // surface at Home.
  await(Repo::trashDoc(bin));
  await(Repo::archiveDoc(archived));

  const TileNodePtr root = tree();
  EXPECT_EQ(shape(*root), "Home[Alpha[pad],beta,apple,Untitled,Zed]");
  EXPECT_EQ(root->id, "");
  EXPECT_EQ(root->kind, "home");
  EXPECT_EQ(root->parent, nullptr);
  // The parent link is a plain pointer while children are shared ones, so a node's parent is valid
  // only as long as something still holds the tree above it.
  EXPECT_EQ(root->children[0]->children[0]->parent, root->children[0].get());
  // doc() carries the stored title, here two spaces. "Untitled" exists only in the label.
  EXPECT_EQ(root->children[3]->doc(), (DocSummary{blank, "note", "  "}));
  (void)beta, (void)zed, (void)apple, (void)inBin;
}

TEST_F(TileTreeTest, ADocumentInTwoFoldersSitsUnderTheFirstInTheCoresOrder) {
  const QString one = makeDoc("folder", "one"), two = makeDoc("folder", "two"),
                shared = makeDoc("note", "both");
  list(two, {shared});
  list(one, {shared});
  // Which folder the core lists first is not fixed by this test, so the order is read back and the
  // expected shape chosen from it. The note is put in "two" first, so the order of listing does
  // not simply match the order of creation.
  const QStringList order = get(Repo::docIds());
  // Folders sort by label either way; the note follows the core's order.
  EXPECT_EQ(shape(*tree()),
            order.indexOf(one) < order.indexOf(two) ? "Home[one[both],two]" : "Home[one,two[both]]");
}

// x and y contain each other, so no path leads from either up to Home. Both drop out, and the note
// inside x goes with them.
TEST_F(TileTreeTest, LoopsAndChainsDeeperThan32FoldersAreLeftOut) {
  const QString x = makeDoc("folder", "x"), y = makeDoc("folder", "y"), inLoop = makeDoc("note", "looped");
  list(x, {y, inLoop});
  list(y, {x});
  QString parent = makeDoc("folder", "d0");
  const QString top = parent;
  // Together with d0 this makes a chain of 34 folders, one more than the tree keeps.
  for (int depth = 1; depth <= 33; ++depth) {
    const QString child = makeDoc("folder", QStringLiteral("d%1").arg(depth));
    list(parent, {child});
    parent = child;
  }
  const QString deep = makeDoc("note", "deep");
  list(parent, {deep});

  const TileNodePtr root = tree();
  // Stops the test on failure, since the lines below read the first child.
  ASSERT_EQ(root->children.size(), 1) << shape(*root).toStdString();
  EXPECT_EQ(root->children[0]->id, top);
  // d0 .. d32 stay (32 steps up from d32 reach d0); d33 and the note below it do not.
  int levels = 0;
  // Follows first children down to a node that has none. Each kept folder of the chain has a
  // single child, so the count is the depth.
  for (const TileNode* at = root->children[0].get(); at;
       at = at->children.isEmpty() ? nullptr : at->children[0].get())
    ++levels;
  EXPECT_EQ(levels, 33);
  (void)deep;
}

// ---- the picker's state over a small hand-made tree ----

TileNodePtr node(const QString& id, const QString& kind, const QString& title, QList<TileNodePtr> kids = {}) {
  auto out = std::make_shared<TileNode>();
  out->id = id;
  out->kind = kind;
  out->title = title;
  // Children are built before their parent, so their back links can only be set here, and before
  // the list is moved into the node. Moving the list leaves the nodes where they are, so the links
  // stay right.
  for (const TileNodePtr& kid : kids) kid->parent = out.get();
  out->children = std::move(kids);
  return out;
}

// Home[Work[Plans, Notes, Old[]], a, b, c, d, e]
TileNodePtr sample() {
  // Old is an empty folder: it is worth a row only when folders themselves may be picked. Home has
  // the empty id.
  return node("", "home", "Home",
              {node("w", "folder", "Work",
                    {node("p", "note", "Plans"), node("n", "note", "Notes"), node("o", "folder", "Old")}),
               node("a", "note", "a"), node("b", "note", "b"), node("c", "note", "c"), node("d", "note", "d"),
               node("e", "note", "e")});
}

// Writes rows compactly: "~" stands for Home's empty id and a trailing "+" for an open row, so
// "w+" is Work unfolded.
QStringList ids(const QList<TileTreeRow>& rows) {
  QStringList out;
  for (const TileTreeRow& row : rows)
    out.append((row.node->id.isEmpty() ? QStringLiteral("~") : row.node->id) +
               (row.open ? QStringLiteral("+") : QString()));
  return out;
}

// Looks the row up in the current rows on every call, because taps and searches change them. A
// missing row throws, which fails the test and avoids tapping a made-up row.
TileTreeRow rowOf(const TileTreePickerState& state, const QString& id) {
  for (const TileTreeRow& row : state.rows())
    if (row.node->id == id) return row;
  throw std::runtime_error("no row " + id.toStdString());
}

bool notes(const TileNode& n) { return n.kind == "note"; }
bool folders(const TileNode& n) { return n.isFolder(); }

TEST(TileTreePicker, SingleModeClosesOnAPassingNodeAndOpensOthers) {
  TileTreePickerState state({TileTreeMode::single, notes, sample()});
  // Work does not pass the test itself but is listed because notes lie below it.
  EXPECT_EQ(ids(state.rows()), QStringList({"~+", "w", "a", "b", "c", "d", "e"}));
  EXPECT_FALSE(state.tap(rowOf(state, "w"))) << "a failing folder only opens";
  // Rows keep the order of the children as given, Plans before Notes; the picker does not sort by
  // label.
  EXPECT_EQ(ids(state.rows()).mid(0, 4), QStringList({"~+", "w+", "p", "n"}));
  // A result from tap means the picker is done; an empty one means it stays open.
  const auto pick = state.tap(rowOf(state, "p"));
  ASSERT_TRUE(pick);
  ASSERT_EQ(pick->picked.size(), 1);
  EXPECT_EQ(pick->picked[0]->id, "p");
  EXPECT_FALSE(state.dimmed(rowOf(state, "w")));
}

TEST(TileTreePicker, DestinationModePicksAndOpensThenFoldsKeepingThePick) {
  TileTreePickerState state({TileTreeMode::destination, folders, sample()});
  EXPECT_EQ(ids(state.rows()), QStringList({"~+", "w"})) << "leaves that fail lead nowhere and are not rows";
  // In this mode a tap never finishes the picker here, even on a folder that passes. The choice is
  // read through confirm().
  EXPECT_FALSE(state.tap(rowOf(state, "w")));
  EXPECT_EQ(state.picks(), QStringList({"w"}));
  EXPECT_EQ(ids(state.rows()), QStringList({"~+", "w+", "o"})) << "a closed folder opens when picked";
  state.tap(rowOf(state, "w"));
  EXPECT_EQ(ids(state.rows()), QStringList({"~+", "w"})) << "tapping the only pick again folds it";
  EXPECT_EQ(state.picks(), QStringList({"w"}));
  // A destination is a single pick, so Home replaces Work. Home's id is the empty string, which
  // makes a list holding "" a real pick and not an empty one.
  state.tap(rowOf(state, ""));
  EXPECT_EQ(state.picks(), QStringList({""}));
  EXPECT_EQ(state.confirm().picked[0]->id, "");
}

TEST(TileTreePicker, DestinationModeDimsAndOnlyOpensAFailingFolder) {
  TileTreePickerState state(
      {TileTreeMode::destination, [](const TileNode& n) { return n.isFolder() && n.id != "w"; }, sample()});
  // Work gets a row only because Old below it passes. Here it is dimmed although it opens, whereas
  // single and multi mode keep such a folder bright.
  EXPECT_TRUE(state.dimmed(rowOf(state, "w")));
  state.tap(rowOf(state, "w"));
  EXPECT_TRUE(state.picks().isEmpty());
  EXPECT_TRUE(rowOf(state, "w").open);
  EXPECT_FALSE(state.dimmed(rowOf(state, "o")));
  state.tap(rowOf(state, "o"));
  EXPECT_EQ(state.picks(), QStringList({"o"}));
}

TEST(TileTreePicker, MultiModeStopsAtTheLimitAndRenumbersOnUnpick) {
  // The list gives the initial picks and 4 is the limit. Of the four ids only a and b count,
  // leaving room for two more.
  TileTreePickerState state({TileTreeMode::multi, notes, sample(), true, false, {"a", "zz", "a", "b"}, 4});
  EXPECT_EQ(state.picks(), QStringList({"a", "b"})) << "unknown and repeated initial ids are ignored";
  state.tap(rowOf(state, "c"));
  state.tap(rowOf(state, "d"));
  EXPECT_TRUE(state.full());
  state.tap(rowOf(state, "e"));
  EXPECT_EQ(state.picks(), QStringList({"a", "b", "c", "d"})) << "no fifth pick";
  EXPECT_TRUE(state.dimmed(rowOf(state, "e")));
  EXPECT_FALSE(state.dimmed(rowOf(state, "a"))) << "picked rows stay bright";
  EXPECT_FALSE(state.dimmed(rowOf(state, "w"))) << "rows that open stay bright";
  // Removing b closes the gap, so c and d move up one place. The state is no longer full, which is
  // why e brightens again.
  state.togglePick(*state.node("b"));
  EXPECT_EQ(state.picks(), QStringList({"a", "c", "d"}));
  EXPECT_FALSE(state.dimmed(rowOf(state, "e")));
  // confirm() hands out nodes in the order of picking, the same order picks() reports.
  QStringList confirmed;
  for (const TileNodePtr& n : state.confirm().picked) confirmed.append(n->id);
  EXPECT_EQ(confirmed, state.picks());
}

TEST(TileTreePicker, InitialPicksOpenTheirAncestors) {
  // Plans sits inside Work, which starts closed, so without this the initial pick would be out of
  // sight.
  TileTreePickerState state({TileTreeMode::multi, notes, sample(), true, false, {"p"}});
  EXPECT_TRUE(rowOf(state, "w").open);
}

TEST(TileTreePicker, SearchOpensHitsFoldsByTogglesAndForgetsTogglesOnANewQuery) {
  TileTreePickerState state({TileTreeMode::single, notes, sample()});
  // The query is trimmed and lower-cased before matching, so this one finds "Plans".
  state.search("  PLA ");
  EXPECT_EQ(state.query(), "pla");
  EXPECT_EQ(ids(state.rows()), QStringList({"~+", "w+", "p"}));
  // A folder opened by a hit can still be folded by hand, but that toggle lasts only as long as
  // the query.
  state.toggleOpen(*state.node("w"));
  EXPECT_EQ(ids(state.rows()), QStringList({"~+", "w"}));
  state.search("plan");
  EXPECT_EQ(ids(state.rows()), QStringList({"~+", "w+", "p"})) << "toggles are emptied";
  // Clearing the search brings back the folds from before it: Work is closed again although both
  // searches had opened it.
  state.search("");
  EXPECT_EQ(ids(state.rows()), QStringList({"~+", "w", "a", "b", "c", "d", "e"}))
      << "the open set was kept while searching";

  state.search("ho");
  EXPECT_EQ(ids(state.rows()), QStringList({"~"})) << "Home matches, closed, with no hit below";
  // Home gets no special treatment: with no match anywhere the list is wholly empty.
  state.search("nothing");
  EXPECT_TRUE(state.rows().isEmpty());
}

TEST(TileTreePicker, NoRowsWhenNothingPassesAndTheCopyFlagFollowsTheSwitch) {
  // A test that nothing passes leaves out even Home, since it neither passes nor leads to a node
  // that does.
  TileTreePickerState none({TileTreeMode::single, [](const TileNode&) { return false; }, sample()});
  EXPECT_TRUE(none.rows().isEmpty());

  TileTreePickerState viewOnly({TileTreeMode::destination, folders, sample(), false, true});
  EXPECT_TRUE(viewOnly.copy()) << "without move only a copy is made";
  viewOnly.tap(rowOf(viewOnly, "w"));
  EXPECT_TRUE(viewOnly.confirm().copy);
  TileTreePickerState movable({TileTreeMode::destination, folders, sample(), true, true});
  // When both moving and copying are possible, the picker starts with moving.
  EXPECT_FALSE(movable.copy());
}

}  // namespace
