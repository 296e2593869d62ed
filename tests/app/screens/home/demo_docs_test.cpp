// Demo sandbox documents over the real core: built from tile previews and
// imported from published updates, never saved, reset on request and
// removed together with the demo's own media.
#include <gtest/gtest.h>

#include "bridge/qen.h"
#include "platform/media_store_io.h"
#include "repo_ops_test.h"

namespace {

class DemoDocsTest : public RepoOpsTest {
 protected:
  // Runs a task to its end, letting its yields to the event loop pass.
  template <typename T>
  T ran(QCoro::Task<T> task) {
    const auto outcome = settleGivingWay(std::move(task));
    EXPECT_TRUE(outcome->succeeded()) << failureText(outcome->error);
    return outcome->value.value_or(T());
  }
  static DocPreview tile(const QString& id, const QString& kind, const QString& title) {
    DocPreview p;
    p.summary = {id, kind, title};
    return p;
  }
  static TaskLine line(const QString& text, bool ghost = false, bool done = false, bool sub = false) {
    TaskLine l;
    l.text = text;
    l.ghost = ghost;
    l.done = done;
    l.sub = sub;
    return l;
  }
};

TEST_F(DemoDocsTest, PreviewsBecomeSandboxDocumentsOfTheirKindAndFoldersLinkTheirChildren) {
  DocPreview list = tile("demo-list", "tasklist", "Packing");
  list.tasks = {line("task A"), line("Parent", true), line("task B", false, true, true)};
  DocPreview deck = tile("demo-deck", "flashcards", "Capitals");
  deck.cards = {"France", "Spain", "Peru"};
  deck.cardBacks = {"Paris", "Madrid"};
  DocPreview note = tile("demo-note", "note", "Hello");
  note.note = QStringLiteral("Welcome aboard");
  note.color = QStringLiteral("#ffd60a");
  DocPreview folder = tile("demo-folder", "folder", "Trip");
  folder.childPreviews = {note};

  const int built = get(Repo::materializeDemoFromPreviews({list, deck, folder}));
  EXPECT_EQ(built, 4) << "children count too";
  for (const QString id : {"demo-list", "demo-deck", "demo-folder", "demo-note"})
    EXPECT_TRUE(Repo::isDemoDoc(id)) << id.toStdString();

  // Ghost lines make no task but keep their place in the numbering.
  const QList<TaskRow> rows = get(Repo::loadTasks("demo-list"));
  ASSERT_EQ(rows.size(), 2);
  QHash<QString, double> order;
  for (const TaskRow& row : rows) order.insert(row.id, row.order);
  ASSERT_TRUE(order.contains("demo-list-t0") && order.contains("demo-list-t2"));
  EXPECT_DOUBLE_EQ(order["demo-list-t2"] - order["demo-list-t0"], 120000);
  EXPECT_EQ(get(Repo::taskField("demo-list", "demo-list-t2", "st")), "1");

  EXPECT_EQ(get(Repo::cardIds("demo-deck")), QStringList({"demo-deck-c0", "demo-deck-c1", "demo-deck-c2"}));
  EXPECT_EQ(get(Repo::cardBack("demo-deck", "demo-deck-c2")).value_or("?"), "") << "a missing back is empty";
  EXPECT_EQ(get(Repo::folderChildren("demo-folder")), QStringList{"demo-note"});
  EXPECT_EQ(get(Repo::noteText("demo-note")), "Welcome aboard");

  // Nothing of it is saved, and a second build makes nothing twice.
  ASSERT_TRUE(settle(Repo::flush())->succeeded());
  EXPECT_FALSE(storedBytes("demo-note").has_value());
  EXPECT_EQ(get(Repo::materializeDemoFromPreviews({list, deck, folder})), 0);
  EXPECT_EQ(get(Repo::cardIds("demo-deck")).size(), 3);
  const QList<DocPreview> home = ran(Repo::loadPreviews());
  for (const DocPreview& p : home) EXPECT_FALSE(p.summary.id.startsWith("demo-")) << "left out of the home";
}

TEST_F(DemoDocsTest, TheUsersOwnDocumentIsNeverReplacedAndEditsResetToThePublishedState) {
  const QString mine = makeDoc("note", "Mine");
  await(Repo::noteSetText(mine, "my words"));
  // A published document under the user's id, and one of its own.
  qen::createDoc("scratch", "note", repo::nowMs());
  qen::noteSetText("scratch", "published words", repo::nowMs());
  const QByteArray published = *qen::docExport("scratch");
  qen::docRemove("scratch");

  const int imported =
      get(Repo::materializeDemoDocs({{mine, published}, {"demo-a", published}, {"bad", "junk"}}));
  EXPECT_EQ(imported, 1) << "the user's id is skipped and a broken update is skipped alone";
  EXPECT_FALSE(get(Repo::docExists("bad"))) << "an update the core cannot read leaves no document behind";
  EXPECT_FALSE(Repo::isDemoDoc(mine));
  EXPECT_EQ(get(Repo::noteText(mine)), "my words");
  EXPECT_FALSE(get(Repo::materializeDemoFromPreviews({tile(mine, "note", "Mine")})));
  EXPECT_EQ(get(Repo::noteText(mine)), "my words");

  // An edit of the sandbox copy leaves no mark and is undone by the reset.
  const int edits = Repo::localEdits.value();
  await(Repo::noteSetText("demo-a", "scribbles"));
  EXPECT_EQ(Repo::localEdits.value(), edits);
  await(Repo::resetDemoDoc("demo-a"));
  EXPECT_EQ(get(Repo::noteText("demo-a")), "published words");
  // Importing the same bytes again merges into the sandbox copy.
  EXPECT_EQ(get(Repo::materializeDemoDocs({{"demo-a", published}})), 1);
  EXPECT_EQ(get(Repo::noteText("demo-a")), "published words");
}

TEST_F(DemoDocsTest, DisposingRemovesEverySandboxDocumentAndOnlyTheDemosOwnMedia) {
  ASSERT_EQ(get(Repo::materializeDemoFromPreviews({tile("demo-x", "note", "X")})), 1);
  // The user's note shows a picture that the demo also registered.
  const QString mine = makeDoc("note", "Mine");
  await(Repo::noteSetText(mine, "photo"));
  await(Repo::noteSetProp(mine, "images", R"([{"id":"img-shared","w":10,"h":10}])"));
  ASSERT_TRUE(settle(MediaStore::put("img-shared", QByteArray("shared")))->succeeded());
  ASSERT_TRUE(settle(MediaStore::put("img-demo", QByteArray("demo")))->succeeded());

  await(Repo::disposeDemoDocs({"img-shared", "img-demo"}));
  EXPECT_FALSE(get(Repo::docExists("demo-x")));
  EXPECT_FALSE(Repo::isDemoDoc("demo-x"));
  EXPECT_TRUE(get(Repo::docExists(mine)));
  EXPECT_TRUE(get(MediaStore::get("img-shared")).has_value()) << "a file the user's note uses stays";
  EXPECT_FALSE(get(MediaStore::get("img-demo")).has_value());
}

}  // namespace
