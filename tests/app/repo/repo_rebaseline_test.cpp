// A share's rebaseline: purged with the content stashed, the room's
// deliveries awaited for two checks, and what never came back restored as
// personal copies, also across a restart.
#include "old_subdoc.h"
#include "platform/kv_io.h"
#include "platform/media_store_io.h"
#include "repo/sync_policy.h"
#include "repo_test.h"

namespace {

// Fixture that empties the media store before and after each test, so a stash left behind by one
// test cannot be restored in the next.
class RepoRebaselineTest : public RepoTest {
 protected:
  // The stash lives in this test's own media folder.
  RepoRebaselineTest() { MediaStore::reset(); }
  // A derived destructor runs before the base one, so the store is emptied while the RepoTest part
  // of the fixture still exists.
  ~RepoRebaselineTest() override { MediaStore::reset(); }

  // Writes the text before sharing, so the rebaseline finds content to stash. The root is only an
  // id here and need not exist as a document, which the restart test relies on.
  void shareNote(const QString& id, const QString& root, const QString& text) {
    writeNote(id, text);
    services.shares->share(id, root, ShareRole::editor);
  }
  // The copies restored from a stash: documents whose title ends so.
  static QStringList recovered() {
    QStringList titles;
    for (const QString& id : qen::listDocIds())
      if (qen::docTitle(id).endsWith(" (recovered)")) titles.append(qen::docTitle(id));
    // Sorted so that the comparisons do not depend on the order in which listDocIds gives the ids.
    titles.sort();
    return titles;
  }
  // Reads the first child of the first document with that title. A folder without children gives
  // an empty string and a missing folder gives the marker text, so a failed comparison tells the
  // two apart.
  static QString textOfCopyIn(const QString& folderTitle) {
    for (const QString& id : qen::listDocIds()) {
      if (qen::docTitle(id) != folderTitle) continue;
      const QStringList children = qen::folderChildren(id);
      return children.isEmpty() ? QString() : qen::noteText(children.first());
    }
    return QStringLiteral("<no folder>");
  }
};

TEST(RebaselinePlans, CandidatesAndVerdicts) {
  // Of the six ids asked about, b is in the keep set, c belongs to another root and shell has no
  // content, so these drop out. The root r and loose have no entry here, and an id without a known
  // root stays a candidate. The result keeps the order of the input.
  const QHash<QString, QString> roots{{"a", "r"}, {"b", "r"}, {"c", "other"}, {"shell", "r"}};
  const auto rootOf = [&](const QString& id) -> std::optional<QString> {
    return roots.contains(id) ? std::optional(roots.value(id)) : std::nullopt;
  };
  const auto content = [](const QString& id) { return id != u"shell"; };
  OrderedSet<QString> keep;
  keep.insert("b");
  EXPECT_EQ(
      sync_policy::rebaselineCandidates(rootOf, {"a", "b", "c", "shell", "r", "loose"}, content, "r", keep)
          .values(),
      (QStringList{"a", "r", "loose"}));

  // Only "back" counts as delivered, so "lost" stays missing however often it is checked.
  const auto healed = [](const QString& id) { return id == u"back"; };
  EXPECT_EQ(sync_policy::verifyRebaselineOutcome(false, {"back"}, {"back"}, healed).verdict,
            sync_policy::RebaselineVerdict::allHealed);
  // The first argument tells whether this is the last check. The same missing document means
  // another wait on the earlier check and a restore on the last one.
  const auto first = sync_policy::verifyRebaselineOutcome(false, {"back", "lost"}, {"back", "lost"}, healed);
  EXPECT_EQ(first.verdict, sync_policy::RebaselineVerdict::waitAnotherRound);
  EXPECT_EQ(first.missing, QStringList{"lost"});
  const auto last = sync_policy::verifyRebaselineOutcome(true, {"back", "lost"}, {"back", "lost"}, healed);
  EXPECT_EQ(last.verdict, sync_policy::RebaselineVerdict::restoreMissing);
  // Out of the set already (the room gave it content): not missing.
  EXPECT_EQ(sync_policy::verifyRebaselineOutcome(true, {"lost"}, {}, healed).verdict,
            sync_policy::RebaselineVerdict::allHealed);
}

TEST_F(RepoRebaselineTest, WhatTheRoomNeverDeliversComesBackAsACopyInAFolderOfTheShare) {
  start();
  qen::createDoc("root", "folder", repo::nowMs());
  qen::setDocTitle("root", "Trip", repo::nowMs());
  qen::folderAddChild("root", "a", repo::nowMs());
  shareNote("a", "root", "delivered again");
  shareNote("b", "root", "never delivered");
  services.shares->share("root", "root", ShareRole::editor);
  OrderedSet<QString> keepNothing;
  Repo::_state._shareMoveKeep = keepNothing;
  // Only the documents, not the root: the root stays as the room left it.
  await(Repo::_onShareRebaseline("root", {"a", "b"}));
  EXPECT_FALSE(qen::docExists("a"));
  EXPECT_FALSE(qen::docExists("b"));
  // The purged id stays in this set while its delivery is awaited.
  EXPECT_TRUE(Repo::_state._rebaselining.contains("a"));

  // The room delivers a within the first check.
  qen::createDoc("a", "note", repo::nowMs());
  qen::noteSetText("a", "delivered again", repo::nowMs());
  clock.advance(Repo::kRebaselineCheckMs);
  settleTurn();
  // At the first check a is back and b is missing, which asks for another round, so no copy may
  // exist yet.
  EXPECT_TRUE(recovered().isEmpty());
  clock.advance(Repo::kRebaselineCheckMs);
  // The last check restores only b. Its folder takes the title of the root, "Trip", with the
  // suffix added.
  for (int i = 0; i < 20; ++i) settleTurn();
  EXPECT_EQ(recovered(), QStringList{"Trip (recovered)"});
  EXPECT_EQ(textOfCopyIn("Trip (recovered)"), "never delivered");
  EXPECT_TRUE(Repo::_state._rebaselining.isEmpty());
}

TEST_F(RepoRebaselineTest, ARestartBeforeTheLastCheckStillRestoresFromTheStash) {
  start();
  shareNote("x", "gone-root", "only copy");
  // No document exists for this root, so there is no title to borrow and the folder is called
  // "Shared files (recovered)".
  await(Repo::_onShareRebaseline("gone-root", {"x"}));
  for (int i = 0; i < 20; ++i) settleTurn();
  ASSERT_FALSE(qen::docExists("x"));
  // The clock has not moved, so neither check has run. The text can now come only from what was
  // stored before the restart.
  restart();
  for (int i = 0; i < 20; ++i) settleTurn();
  clock.advance(2 * Repo::kRebaselineCheckMs);
  for (int i = 0; i < 20; ++i) settleTurn();
  EXPECT_EQ(recovered(), QStringList{"Shared files (recovered)"});
  EXPECT_EQ(textOfCopyIn("Shared files (recovered)"), "only copy");
  // Healed: nothing is left pending for the next start.
  restart();
  for (int i = 0; i < 20; ++i) settleTurn();
  clock.advance(2 * Repo::kRebaselineCheckMs);
  for (int i = 0; i < 20; ++i) settleTurn();
  // A restore that was still pending would run again after the second restart and add a second
  // folder title to this list.
  EXPECT_EQ(recovered(), QStringList{"Shared files (recovered)"});
}

// A stash holds what was this device's. One an earlier version saved, whose document holds a sub-document
// without options (refused from elsewhere), comes back whole after an upgrade's restart; bytes that hold no
// document make no copy, not even an empty one, while the rest of the stash comes back.
TEST_F(RepoRebaselineTest, AStashFromAnEarlierVersionComesBackWholeAndBytesOfNoDocumentMakeNone) {
  struct Case {
    const char* name;
    std::function<QByteArray(const QByteArray&)> stashed;  // x's stash, of its export
    QStringList texts;                                     // of the recovered copies, sorted
  };
  const QList<Case> cases = {
      {"an earlier version's", withSubdocWithoutOptions, {"comes back", "was stashed"}},
      {"cut short",
       [](const QByteArray& bytes) { return withSubdocWithoutOptions(bytes).left(5); },
       {"comes back"}},
  };
  start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    shareNote("x", "gone-root", "was stashed");
    shareNote("y", "gone-root", "comes back");
    const QByteArray stashed = c.stashed(qen::docExport("x").value());
    ASSERT_FALSE(stashed.isEmpty());
    await(Repo::_onShareRebaseline("gone-root", {"x", "y"}));
    for (int i = 0; i < 20; ++i) settleTurn();
    ASSERT_FALSE(qen::docExists("x"));
    await(MediaStore::put("mstash-rebase-gone-root-x", stashed));
    restart();
    for (int i = 0; i < 20; ++i) settleTurn();
    clock.advance(2 * Repo::kRebaselineCheckMs);
    for (int i = 0; i < 20; ++i) settleTurn();
    ASSERT_EQ(recovered(), QStringList{"Shared files (recovered)"});
    QStringList texts;
    for (const QString& id : qen::listDocIds()) {
      if (qen::docTitle(id) != "Shared files (recovered)") continue;
      for (const QString& child : qen::folderChildren(id)) texts.append(qen::noteText(child));
      // The next round counts its own.
      await(Repo::setDocTitle(id, QStringLiteral("done ") + c.name));
    }
    texts.sort();
    EXPECT_EQ(texts, c.texts);
    for (const QString& id : qen::listDocIds())
      EXPECT_TRUE(qen::docKind(id)) << "a shell " << id.toStdString();
  }
}

TEST_F(RepoRebaselineTest, KeptAndEmptyDocumentsAreNeitherStashedNorPurged) {
  start();
  shareNote("moved-out", "r", "mine now");
  Repo::_state._shareMoveKeep.insert("moved-out");
  qen::createDoc("shell", "note", repo::nowMs());
  // Removed before it is shared, so the share names an id that has no content to stash.
  qen::docRemove("shell");
  services.shares->share("shell", "r");
  await(Repo::_onShareRebaseline("r", {"moved-out", "shell"}));
  EXPECT_TRUE(qen::docExists("moved-out"));
  // Neither id entered the set, so no later check can restore a copy of them.
  EXPECT_TRUE(Repo::_state._rebaselining.isEmpty());
}

}  // namespace
