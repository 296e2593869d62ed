/*
 * Runs the repository's document operations (permanent deletion, automatic purge, moves, creation,
 * copies, edit marks and trashing of shares) against a test environment. Results are read back
 * from the core documents, the stored keys and bytes, the in-memory Repo state and the ordered log
 * of service calls. Tests build documents with makeDoc, link them with list, and set the service
 * flags before the operation, since those flags decide which calls it makes. Operations are then
 * run to their end with await or get, or with watch where a failure is the expected outcome.
 * Retention and edit marks are table-driven: a row holds the input and the outcome, and one test
 * body serves the whole table.
 */
#include <functional>
#include <ostream>

#include "platform/kv_io.h"
#include "repo/sync_policy.h"
#include "repo_ops_test.h"

namespace {

// Adds no behaviour; it gives these tests a suite name of their own and serves as the base of the
// parameterized fixtures below.
class RepoDocsTest : public RepoOpsTest {};

// ---- deletion for good ----

TEST_F(RepoDocsTest, DeletingANoteRemovesItEverywhereTombstonesAndPurgesIt) {
  const QString note = makeDoc("note", "n");
  // Two parents list the note, so the deletion has to unlink it from both and not just from the
  // first one found.
  const QString f = makeDoc("folder"), g = makeDoc("folder");
  list(f, {note});
  list(g, {note});
  // The mark makes flush write the note. Without bytes on disk, the later check that they are gone
  // would prove nothing.
  Repo::_touch(note);
  await(Repo::flush());
  ASSERT_TRUE(storedBytes(note));
  services.sync->driveStore = true;

  await(Repo::deleteForever(note));
  EXPECT_FALSE(qen::docExists(note));
  EXPECT_FALSE(storedBytes(note));
  EXPECT_TRUE(qen::folderChildren(f).isEmpty());
  EXPECT_TRUE(qen::folderChildren(g).isEmpty());
  EXPECT_TRUE(Repo::_state._tombs.contains(note));
  // The tombstone is in memory as soon as the deletion ends, but its stored copy is checked after
  // waiting for the sync caches.
  awaitSyncCaches();
  EXPECT_TRUE(KV::get("qen:tombs")->contains(note));
  // The lists are compared in order: the note's files must be released before the pending media
  // deletes are drained.
  EXPECT_EQ(services.calls("media."),
            QStringList({"media.releaseTileFiles " + note, "media.drainMediaDeletes"}));
  EXPECT_EQ(services.calls("sync.deleteFromDrive"), QStringList({"sync.deleteFromDrive " + note}));
}

TEST_F(RepoDocsTest, DeletingAFolderTakesUntrashedDescendantsOnly) {
  const QString root = makeDoc("folder"), sub = makeDoc("folder"), kept = makeDoc("folder");
  const QString a = makeDoc("note"), b = makeDoc("note"), trashed = makeDoc("note"), shared = makeDoc("note");
  const QString elsewhere = makeDoc("folder");
  list(root, {a, sub, trashed, kept});
  list(sub, {b, root});  // a cycle back to the root
  list(kept, {shared});
  // This second parent lies outside the deleted tree, so kept must survive, and with it shared,
  // which is reachable through kept alone.
  list(elsewhere, {kept});
  qen::trashDoc(trashed, repo::nowMs());

  await(Repo::deleteForever(root));
  for (const QString& gone : {root, sub, a, b}) EXPECT_FALSE(qen::docExists(gone)) << gone.toStdString();
  for (const QString& stays : {trashed, kept, shared, elsewhere})
    EXPECT_TRUE(qen::docExists(stays)) << stays.toStdString();
  EXPECT_TRUE(qen::isTrashed(trashed));
  EXPECT_EQ(qen::folderChildren(kept), QStringList{shared});
  // Without a Drive store nothing is sent; the next sync reconciles.
  EXPECT_TRUE(services.calls("sync.deleteFromDrive").isEmpty());
  // One release for each deleted document: root, sub, a and b. The cycle through sub must not
  // release root twice.
  EXPECT_EQ(services.calls("media.releaseTileFiles").size(), 4);
}

TEST_F(RepoDocsTest, HeldAndDemoDocumentsGetNoTombstone) {
  const QString held = makeDoc("note"), demo = makeDoc("note");
  // The hold list is a JSON array of document ids. Deleting its last id removes the whole key
  // instead of leaving an empty array, as checked below.
  KV::set("qen:syncHold:", QStringLiteral("[\"%1\"]").arg(held));
  Repo::_state._demoSandboxIds.insert(demo);
  // With a Drive store present, the missing delete call must come from the hold and the demo mark,
  // not from having nowhere to send it.
  services.sync->driveStore = true;

  await(Repo::deleteForever(held));
  await(Repo::deleteForever(demo));
  EXPECT_FALSE(qen::docExists(held));
  EXPECT_FALSE(qen::docExists(demo));
  EXPECT_TRUE(Repo::_state._tombs.isEmpty());
  EXPECT_FALSE(Repo::isSyncHeld(held));
  EXPECT_EQ(KV::get("qen:syncHold:"), std::nullopt);
  EXPECT_TRUE(services.calls("sync.deleteFromDrive").isEmpty());
}

TEST_F(RepoDocsTest, NothingGoesToDriveWhileSyncIsNotSafe) {
  const QString note = makeDoc("note");
  services.sync->driveStore = true;
  services.sync->safe = false;
  await(Repo::deleteForever(note));
  // The deletion is still recorded as a tombstone; what the unsafe state suppresses is the call to
  // Drive.
  EXPECT_TRUE(Repo::_state._tombs.contains(note));
  EXPECT_TRUE(services.calls("sync.deleteFromDrive").isEmpty());
}

// ---- automatic purge and retention ----

struct PurgeCase {
  const char* name;
  // With nullopt the key is not written at all, so the test sees the default retention.
  std::optional<QString> device;  // qen:trashRetentionDays
  // Being JSON, a text value carries its own quotes: "\"off\"" is text, while "7" is a number.
  // With nullopt there is no synced entry.
  std::optional<QString> synced;  // "r" of the "~settings" overlay entry, as JSON
  bool purged;                    // of a document trashed 10 days ago
  bool freshPurged;               // of one trashed just now: only at 0 days
};

// GoogleTest finds this overload by the argument's type and prints the case name in failure
// messages instead of the raw bytes of the struct.
void PrintTo(const PurgeCase& c, std::ostream* out) { *out << c.name; }

class TrashAutoPurgeTest : public RepoDocsTest, public ::testing::WithParamInterface<PurgeCase> {};

TEST_P(TrashAutoPurgeTest, PurgesByTheRetention) {
  const PurgeCase& c = GetParam();
  if (c.device) KV::set("qen:trashRetentionDays", *c.device);
  if (c.synced) {
    const auto value = stored_json::parse(*c.synced);
    ASSERT_TRUE(value);
    // Put straight into the in-memory overlay, so the purge meets the value as it stands, without
    // the checks a setter might apply.
    Repo::_state._tileOv.set("~settings",
                             stored_json::Object{{"r", *value}, {"rT", stored_json::Value(1.0)}});
  }
  const QString old = makeDoc("note"), fresh = makeDoc("note");
  qen::trashDoc(old, repo::nowMs());
  // Moving the clock between the two trashings gives old an age of 10 days and fresh an age of 0
  // when the purge runs. A retention of 7 therefore takes old and leaves fresh, 30 leaves both,
  // and 0 takes both.
  clock.setWallMs(clock.wallMs() + 10 * sync_policy::kDayMs);
  qen::trashDoc(fresh, repo::nowMs());

  await(Repo::runTrashAutoPurge());
  EXPECT_EQ(!qen::docExists(old), c.purged);
  EXPECT_EQ(!qen::docExists(fresh), c.freshPurged);
  // The busy flag has to be cleared when the run ends, whether or not it purged something.
  EXPECT_FALSE(Repo::_state._trashPurgeBusy);
}

// Where both settings are usable, the rows make them disagree so that the winner shows: in
// SyncedOffKeeps the device's 0 would purge both documents, but the synced "off" keeps them. The
// lambda at the end turns the row name into the test name, so names must be unique and contain
// letters and digits only.
INSTANTIATE_TEST_SUITE_P(
    Cases, TrashAutoPurgeTest,
    ::testing::Values(PurgeCase{"DeviceDefault30Keeps", std::nullopt, std::nullopt, false, false},
                      PurgeCase{"DeviceSevenPurges", "7", std::nullopt, true, false},
                      PurgeCase{"DeviceOffKeeps", "off", std::nullopt, false, false},
                      PurgeCase{"DeviceZeroPurgesAll", "0", std::nullopt, true, true},
                      // A negative device value reads as unreadable: the default.
                      PurgeCase{"DeviceNegativeKeeps", "-1", std::nullopt, false, false},
                      PurgeCase{"SyncedWinsOverDevice", "30", "7", true, false},
                      PurgeCase{"SyncedOffKeeps", "0", "\"off\"", false, false},
                      PurgeCase{"SyncedZeroPurgesAll", "30", "0", true, true},
                      // Synced values this device cannot use leave the device setting in charge.
                      PurgeCase{"SyncedNegativeUsesDevice", "30", "-5", false, false},
                      PurgeCase{"SyncedTextUsesDevice", "30", "\"soon\"", false, false},
                      PurgeCase{"SyncedTextUsesDeviceSeven", "7", "\"soon\"", true, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RepoDocsTest, AutoPurgeKeepsDocumentsWithTrashTimesBeyondAnyDate) {
  // Zero days is the strictest retention: a document with an ordinary trash time would be purged
  // at once.
  KV::set("qen:trashRetentionDays", "0");
  const QString far = makeDoc("note");
  qen::trashDoc(far, 9.3e18);  // stored as the largest integer the core holds
  await(Repo::runTrashAutoPurge());
  EXPECT_TRUE(qen::docExists(far));
  // 9.3e18 is above the signed 64-bit maximum of about 9.22e18, so the stored time is capped there
  // and still exceeds 9e18. A wrap to a negative number would fail here.
  EXPECT_GT(qen::docTrashedMs(far), 9e18);
}

TEST_F(RepoDocsTest, SetTrashRetentionWritesDeviceAndSyncedValue) {
  Repo::setTrashRetentionDays(14);
  EXPECT_EQ(KV::get("qen:trashRetentionDays"), "14");
  EXPECT_EQ(Repo::trashRetentionDays(), 14);
  // The synced copy of the setting travels with the tile preferences, so these must be marked as
  // changed too.
  EXPECT_TRUE(Repo::_state._tilePrefsDirty);
  // An absent number means that automatic purging is off. It is written as the word "off" to both
  // the device key and the synced overlay.
  Repo::setTrashRetentionDays(std::nullopt);
  EXPECT_EQ(KV::get("qen:trashRetentionDays"), "off");
  EXPECT_EQ(Repo::trashRetentionDays(), std::nullopt);
  EXPECT_TRUE(KV::get("qen:tileOverrides")->contains(R"("r":"off")"));
  // A negative number passed to the setter becomes 0, which purges at once. A negative number
  // found in storage is treated differently: it falls back to the default, as in
  // DeviceNegativeKeeps.
  Repo::setTrashRetentionDays(-4);
  EXPECT_EQ(Repo::trashRetentionDays(), 0);
}

// ---- moves and the share-move keep set ----

TEST_F(RepoDocsTest, LeavingASharedFolderKeepsTheDocumentAndItsDescendants) {
  const QString share = makeDoc("folder"), doc = makeDoc("folder"), inner = makeDoc("note");
  list(share, {doc});
  list(doc, {inner});
  // The second argument is the id of the share's root, so all three documents belong to the share
  // rooted at the outer folder.
  services.shares->share(share, share);
  services.shares->share(doc, share);
  services.shares->share(inner, share);

  // An empty target means home, which lies outside the share.
  await(Repo::moveDoc(doc, ""));
  EXPECT_TRUE(qen::folderChildren(share).isEmpty());
  // The note was not moved itself, but it leaves the share along with its folder, so it needs an
  // entry as well.
  EXPECT_EQ(Repo::_state._shareMoveKeep.values(), QStringList({doc, inner}));
  EXPECT_EQ(KV::get("qen:shareMoveKeep"), QStringLiteral(R"({"%1":"1","%2":"1"})").arg(doc, inner));
}

TEST_F(RepoDocsTest, MovingWithinOneShareKeepsNothing) {
  const QString share = makeDoc("folder"), a = makeDoc("folder"), b = makeDoc("folder"),
                doc = makeDoc("note");
  list(share, {a, b});
  list(a, {doc});
  for (const QString& id : {share, a, b, doc}) services.shares->share(id, share);
  // Source and target folder have the same share root, so the document never leaves the share and
  // needs no entry in the keep set.
  await(Repo::moveDoc(doc, b));
  EXPECT_TRUE(Repo::_state._shareMoveKeep.isEmpty());
  EXPECT_TRUE(qen::folderChildren(a).isEmpty());
  EXPECT_EQ(qen::folderChildren(b), QStringList{doc});
}

TEST_F(RepoDocsTest, MovesOntoItselfAndIntoAParentThatListsIt) {
  const QString f = makeDoc("folder"), g = makeDoc("folder"), doc = makeDoc("note");
  list(f, {doc});
  list(g, {doc});
  const int revision = Repo::notices.contents.value();
  await(Repo::moveDoc(doc, doc));
  // Moving a document onto itself does nothing at all: no listing changes and no notice goes out.
  EXPECT_EQ(Repo::notices.contents.value(), revision);
  EXPECT_EQ(qen::folderChildren(f), QStringList{doc});

  // The target already lists the document. The move must not add a second entry, yet it still
  // removes the one in g and sends a single notice for the whole change.
  await(Repo::moveDoc(doc, f));
  EXPECT_EQ(qen::folderChildren(f), QStringList{doc});
  EXPECT_TRUE(qen::folderChildren(g).isEmpty());
  EXPECT_EQ(Repo::notices.contents.value(), revision + 1);
}

// Moving a folder into its own subfolder would leave both hanging from
// nothing but each other: gone from home, though nothing was deleted.
TEST_F(RepoDocsTest, AFolderCannotMoveIntoItsOwnSubfolder) {
  const QString outer = makeDoc("folder"), inner = makeDoc("folder"), deepest = makeDoc("folder");
  list(outer, {inner});
  list(inner, {deepest});
  // Being in the trash does not take a folder out of the chain: the search for a cycle has to pass
  // through trashed folders too, or the second target would be accepted.
  qen::trashDoc(deepest, repo::nowMs());
  for (const QString& target : {inner, deepest}) {
    const auto moved = watch(Repo::moveDoc(outer, target));
    EXPECT_TRUE(moved->failed()) << target.toStdString();
  }
  EXPECT_EQ(qen::folderChildren(inner), QStringList{deepest});
  EXPECT_TRUE(qen::folderChildren(deepest).isEmpty());
  // The refused moves must leave the listings as they were, so outer still has no parent.
  EXPECT_EQ(Repo::parentFolderOf(outer), std::nullopt);
  // Sideways and back home are fine.
  await(Repo::moveDoc(inner, ""));
  EXPECT_TRUE(qen::folderChildren(outer).isEmpty());
}

TEST_F(RepoDocsTest, ParentFolderIgnoresTrashedFolders) {
  const QString trashed = makeDoc("folder"), live = makeDoc("folder"), doc = makeDoc("note");
  list(trashed, {doc});
  qen::trashDoc(trashed, repo::nowMs());
  EXPECT_EQ(Repo::parentFolderOf(doc), std::nullopt);
  // The trashed folder goes on listing the document, so two parents now claim it and the live one
  // must be chosen.
  list(live, {doc});
  EXPECT_EQ(Repo::parentFolderOf(doc), live);
}

TEST_F(RepoDocsTest, EnteringASharedFolderMovesThePersonalLookIntoTheDocument) {
  const QString share = makeDoc("folder"), doc = makeDoc("note");
  // The look is set while the document is still unshared, and the share is registered afterwards,
  // just before the document enters the folder.
  await(Repo::setFavorite(doc, true));
  await(Repo::setDocOrder(doc, 42));
  await(Repo::setDocColor(doc, "#ff0000"));
  services.shares->share(share, share);
  services.shares->share(doc, share);
  await(Repo::folderAddChild(share, doc));
  // These values are read from the core document, not through Repo, so they match only if the look
  // is in the document itself.
  EXPECT_TRUE(qen::isFavorite(doc));
  EXPECT_EQ(qen::docOrder(doc), 42);
  EXPECT_EQ(qen::docColor(doc), "#ff0000");
  EXPECT_TRUE(Repo::_state._dirty.contains(doc));
}

// ---- creation and copies ----

TEST_F(RepoDocsTest, CreationsAreSavedAtOnce) {
  const QString folder = get(Repo::createFolder("Trips"));
  EXPECT_EQ(qen::docKind(folder), "folder");
  EXPECT_EQ(qen::docTitle(folder), "Trips");
  // Time comes from the test's clock, which stands still here, so the order can be compared for
  // equality with the current time.
  EXPECT_EQ(qen::docOrder(folder), repo::nowMs());
  const QString note = get(Repo::createDocInFolder("note", folder));
  EXPECT_EQ(qen::folderChildren(folder), QStringList{note});
  EXPECT_TRUE(storedBytes(folder));
  EXPECT_TRUE(storedBytes(note));
  // No timer was advanced and no flush requested, so the creations must have written both
  // documents themselves and left nothing waiting for a save.
  EXPECT_TRUE(Repo::_state._dirty.isEmpty());
}

TEST_F(RepoDocsTest, DuplicateTitlesTheCopyAndGivesItOwnMedia) {
  const QString untitled = makeDoc("sketchpad");
  const QString copy = get(Repo::duplicateDoc(untitled));
  EXPECT_EQ(qen::docTitle(copy), "Untitled (copy)");
  EXPECT_EQ(qen::docKind(copy), "sketchpad");
  EXPECT_EQ(services.calls("media."), QStringList({"media.giveCopyOwnMedia " + copy}));
  EXPECT_TRUE(storedBytes(copy));

  // An unknown id is not an error: the result is an empty note, without the "(copy)" suffix.
  const QString fromNothing = get(Repo::duplicateDoc("no-such-doc"));
  EXPECT_EQ(qen::docKind(fromNothing), "note");
  EXPECT_EQ(qen::docTitle(fromNothing), "");
}

TEST_F(RepoDocsTest, DuplicatingAFolderCopiesItsTreeWithChildrenPointingAtTheCopies) {
  const QString root = makeDoc("folder", "Box"), sub = makeDoc("folder", "Inner");
  const QString a = makeDoc("note", "a"), b = makeDoc("note", "b");
  list(root, {a, sub});
  list(sub, {b});
  const QString copy = get(Repo::copyDoc(root, ""));
  EXPECT_EQ(qen::docTitle(copy), "Box (copy)");
  const QStringList children = qen::folderChildren(copy);
  ASSERT_EQ(children.size(), 2);
  // The suffix goes to the top of the copied tree alone; the documents inside keep their titles
  // and differ by id.
  EXPECT_EQ(qen::docTitle(children[0]), "a");
  EXPECT_NE(children[0], a);
  EXPECT_EQ(qen::docTitle(children[1]), "Inner");
  const QStringList inner = qen::folderChildren(children[1]);
  ASSERT_EQ(inner.size(), 1);
  EXPECT_NE(inner[0], b);
  EXPECT_EQ(qen::docTitle(inner[0]), "b");
  EXPECT_EQ(qen::folderChildren(root), QStringList({a, sub}));
  // One call for each copied document: the two folders and the two notes.
  EXPECT_EQ(services.calls("media.giveCopyOwnMedia").size(), 4);
}

TEST_F(RepoDocsTest, RestoreFromBytesTakesAFreshIdAndRefusesBrokenBytes) {
  const QString note = makeDoc("note", "kept");
  const QByteArray bytes = *qen::docExport(note);
  const QString restored = get(Repo::restoreDocFromBytes(bytes));
  EXPECT_NE(restored, note);
  EXPECT_EQ(qen::docTitle(restored), "kept");

  const QStringList before = qen::listDocIds();
  // The letter g is not a hex digit, so it ends the escape: one byte of value 7 and seven letters
  // make the 8 bytes passed as the length.
  const auto broken = watch(Repo::restoreDocFromBytes(QByteArray("\x07garbage", 8)));
  EXPECT_TRUE(broken->failed());
  // A failed restore must not leave a half-made document behind, so the list of ids is the same as
  // before.
  EXPECT_EQ(qen::listDocIds(), before);
}

// ---- edit marks ----

struct MarkCase {
  const char* name;
  // Takes both ids so that one signature fits operations on the document and on the folder; a row
  // ignores the one it does not need.
  std::function<QCoro::Task<>(const QString& doc, const QString& folder)> run;
  bool marksFolder;  // else the document
  bool credited;     // as the user's authored edit of the share
};

void PrintTo(const MarkCase& c, std::ostream* out) { *out << c.name; }

class EditMarkTest : public RepoDocsTest, public ::testing::WithParamInterface<MarkCase> {};

// Only a change of what the document says is the user's authored edit; its
// place, archive and trash state are not.
TEST_P(EditMarkTest, MarksWithOrWithoutCredit) {
  const MarkCase& c = GetParam();
  const QString folder = makeDoc("folder"), doc = makeDoc("note", "n");
  list(folder, {doc});
  // Both are put in the same share because authored times are kept for shared documents; without
  // this the credited row could not pass.
  services.shares->share(folder, folder);
  services.shares->share(doc, folder);
  const QString marked = c.marksFolder ? folder : doc;
  await(c.run(doc, folder));
  EXPECT_TRUE(Repo::_state._dirty.contains(marked));
  EXPECT_EQ(Repo::_authoredMap().contains(marked), c.credited);
}

// AddChild, RemoveChild and MoveHome expect the mark on the folder, since it is the folder's list
// that changes. Unarchive and Restore run on a document that was neither archived nor trashed
// first, and AddChild on one already listed; the mark is expected all the same.
INSTANTIATE_TEST_SUITE_P(
    Cases, EditMarkTest,
    ::testing::Values(
        MarkCase{"Title", [](auto& doc, auto&) { return Repo::setDocTitle(doc, "t"); }, false, true},
        MarkCase{"Archive", [](auto& doc, auto&) { return Repo::archiveDoc(doc); }, false, false},
        MarkCase{"Unarchive", [](auto& doc, auto&) { return Repo::unarchiveDoc(doc); }, false, false},
        MarkCase{"Trash", [](auto& doc, auto&) { return Repo::trashDoc(doc); }, false, false},
        MarkCase{"Restore", [](auto& doc, auto&) { return Repo::restoreDoc(doc); }, false, false},
        MarkCase{"AddChild", [](auto& doc, auto& f) { return Repo::folderAddChild(f, doc); }, true, false},
        MarkCase{"RemoveChild", [](auto& doc, auto& f) { return Repo::folderRemoveChild(f, doc); }, true,
                 false},
        MarkCase{"MoveHome", [](auto& doc, auto&) { return Repo::moveDoc(doc, ""); }, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- trash and shares ----

TEST_F(RepoDocsTest, TrashingAShareRootEndsTheShareFirst) {
  const QString owned = makeDoc("note"), joined = makeDoc("note");
  // The role decides how the share ends: an owner deletes it for everyone, an editor leaves it.
  services.shares->share(owned, owned, ShareRole::owner);
  services.shares->share(joined, joined, ShareRole::editor);
  // Makes the share service refuse both requests, so the test covers the path on which ending the
  // share fails.
  services.shares->refuse = true;
  await(Repo::trashDoc(owned));
  await(Repo::trashDoc(joined));
  EXPECT_EQ(services.calls("shares.deleteShare"), QStringList({"shares.deleteShare " + owned}));
  EXPECT_EQ(services.calls("shares.leaveShare"), QStringList({"shares.leaveShare " + joined}));
  // Refused (offline): forgotten here, and the trashing goes on.
  EXPECT_EQ(services.calls("shares.remove"),
            QStringList({"shares.remove " + owned, "shares.remove " + joined}));
  EXPECT_TRUE(qen::isTrashed(owned));
  EXPECT_TRUE(qen::isTrashed(joined));
}

TEST_F(RepoDocsTest, ViewersCannotMoveDocumentsOfTheirShare) {
  const QString root = makeDoc("folder"), inside = makeDoc("note");
  services.shares->share(root, root, ShareRole::viewer);
  services.shares->share(inside, root, ShareRole::viewer);
  // A viewer may move the root of the share as a whole, but not a document below it, as that would
  // change the shared folder's contents.
  EXPECT_TRUE(Repo::canMoveDoc(root));
  EXPECT_FALSE(Repo::canMoveDoc(inside));
}

}  // namespace
