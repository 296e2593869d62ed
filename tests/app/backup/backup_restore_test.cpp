/*
 * Takes backups, changes or deletes documents, and checks what restoring, previewing and listing
 * make of it. A whole restore merges the backup into the present documents, so later edits stay
 * and deleted documents return. Restoring one document puts it back if it is gone and otherwise
 * makes a copy beside it. Contents are answered from the manifest's index, while previews and
 * restores need the blobs, which must match their keys. Several tests flush and restart at the end
 * to show that the result was stored and not just held in memory.
 */
#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include "backup_test.h"
#include "platform/media_store_io.h"

namespace {

class BackupRestoreTest : public BackupTest {
 protected:
  // Relies on the listing being newest first. EXPECT does not stop the test, so an empty list
  // returns an empty id here instead of reaching front(), which would be undefined.
  QString lastBackupId() {
    const QList<BackupRecord> backups = listed();
    EXPECT_FALSE(backups.isEmpty());
    return backups.isEmpty() ? QString() : backups.front().fileId;
  }

  // The outcome has two layers: succeeded() tells that no error came up, and an empty inner value
  // tells that the backup could not be restored. On either failure the result is a default one, so
  // the caller's own checks fail instead of reading an empty optional.
  BackupRestoreResult restoreAll(const QString& id) {
    const auto outcome = net(Repo::restoreBackup(id));
    EXPECT_TRUE(outcome->succeeded()) << failureText(outcome->error);
    EXPECT_TRUE(outcome->value && *outcome->value);
    // Media are still being restored after the call has returned; the count of running ones must
    // reach 0 before a test looks at the store.
    settleNet([] { return Repo::_backups.mediaRestores == 0; });
    return outcome->value && *outcome->value ? **outcome->value : BackupRestoreResult{};
  }

  static QStringList childrenOf(const QString& folder) { return qen::folderChildren(folder); }
};

TEST_F(BackupRestoreTest, AWholeRestoreMergesEditsMadeSinceAndBringsBackWhatWasDeleted) {
  const QString folder = makeDoc("folder", "Trips");
  const QString a = note("Alpha", "alpha at backup");
  const QString b = note("Beta", "beta at backup");
  const QString c = note("Gamma", "gamma at backup");
  list(folder, {a, b});
  ASSERT_TRUE(backup());
  const QString id = lastBackupId();

  qen::noteSetText(a, "alpha edited since", repo::nowMs());
  Repo::_touch(a);
  // Deleting for good leaves a mark that the document is gone, and the restore has to lift it. The
  // note c is only trashed, so there it is the trashed state that must be undone.
  run(Repo::deleteForever(b));
  ASSERT_TRUE(Repo::backupDocStatus(b).gone);
  run(Repo::trashDoc(c));
  const QString later = note("Delta", "made after the backup");
  run(Repo::flush());

  const BackupRestoreResult result = restoreAll(id);
  // The folder, a, b and c. Delta is not in the backup, so it is neither counted nor touched.
  EXPECT_EQ(result.restored, 4);
  EXPECT_EQ(result.skippedShared, 0);
  // The same checks run on the live documents and again after the restart, where they read what
  // was stored.
  const auto check = [&] {
    EXPECT_EQ(qen::noteText(a), "alpha edited since");
    ASSERT_TRUE(qen::docExists(b));
    EXPECT_EQ(qen::noteText(b), "beta at backup");
    EXPECT_FALSE(Repo::backupDocStatus(b).gone);
    EXPECT_TRUE(childrenOf(folder).contains(b));
    EXPECT_FALSE(qen::isTrashed(c));
    EXPECT_EQ(qen::noteText(c), "gamma at backup");
    EXPECT_EQ(qen::noteText(later), "made after the backup");
  };
  check();
  // The id is remembered as untombed, so that the earlier deletion does not win again.
  EXPECT_TRUE(Repo::_state._untomb.contains(b));
  // Writes out what is pending; without it the restart would not show whether the restore is kept.
  run(Repo::flush());
  restart();
  check();
}

// Every document of a whole restore was written again, each waiting for the
// disk, though most are as the backup has them.
TEST_F(BackupRestoreTest, AWholeRestoreWritesOnlyTheDocumentsTheMergeChanged) {
  const QString same = note("Same", "as at backup");
  const QString edited = note("Edited", "at backup");
  const QString gone = note("Gone", "at backup");
  ASSERT_TRUE(backup());
  const QString id = lastBackupId();
  // The edited note already contains all that the backup has of it, so merging adds nothing and it
  // needs no write, just like the untouched one.
  qen::noteSetText(edited, "edited since", repo::nowMs());
  Repo::_touch(edited);
  run(Repo::deleteForever(gone));
  run(Repo::flush());
  // A date years back makes any later write show in the file time, even one made at once.
  const QDateTime longAgo(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC);
  for (const QString& doc : {same, edited}) {
    QFile file(docPath(doc, Repo::_storeNs()));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite)) << doc.toStdString();
    ASSERT_TRUE(file.setFileTime(longAgo, QFileDevice::FileModificationTime));
  }

  // The count covers every document of the backup, including the two that needed no writing.
  EXPECT_EQ(restoreAll(id).restored, 3);
  // A write that is still waiting must reach the disk before the file times are compared.
  run(Repo::flush());
  for (const QString& doc : {same, edited})
    EXPECT_EQ(QFileInfo(docPath(doc, Repo::_storeNs())).lastModified(), longAgo)
        << doc.toStdString() << " was written again";
  restart();
  EXPECT_EQ(qen::noteText(same), "as at backup");
  EXPECT_EQ(qen::noteText(edited), "edited since");
  EXPECT_EQ(qen::noteText(gone), "at backup");
}

TEST_F(BackupRestoreTest, RestoringADeletedDocumentBringsOnlyItBack) {
  const QString a = note("Alpha", "alpha at backup");
  const QString b = note("Beta", "beta at backup");
  ASSERT_TRUE(backup());
  const QString id = lastBackupId();
  run(Repo::deleteForever(a));
  qen::noteSetText(b, "beta edited", repo::nowMs());
  // Taken after the edit. Comparing whole exports catches any change to b, even one that leaves
  // its text the same.
  const QByteArray bBefore = *qen::docExport(b);

  const auto outcome = net(Repo::restoreBackupDoc(id, a));
  ASSERT_TRUE(outcome->succeeded() && outcome->value && *outcome->value);
  EXPECT_EQ((*outcome->value)->restored, 1);
  // A document put back in its own place gives no message; only a copy beside the original does.
  EXPECT_FALSE((*outcome->value)->note);
  EXPECT_EQ(qen::noteText(a), "alpha at backup");
  EXPECT_EQ(*qen::docExport(b), bBefore);
}

TEST_F(BackupRestoreTest, RestoringOneDocumentThatStillExistsMakesACopyBesideIt) {
  const QString folder = makeDoc("folder", "Trips");
  const QString a = note("Alpha", "alpha at backup");
  list(folder, {a});
  ASSERT_TRUE(backup());
  const QString id = lastBackupId();
  qen::noteSetText(a, "alpha edited", repo::nowMs());

  const auto outcome = net(Repo::restoreBackupDoc(id, a));
  ASSERT_TRUE(outcome->succeeded() && outcome->value && *outcome->value);
  EXPECT_EQ((*outcome->value)->note, "Restored a copy beside the original.");
  // The original keeps its edit, and the backup's text goes into the copy alone.
  EXPECT_EQ(qen::noteText(a), "alpha edited");
  QStringList copies;
  // The copy lands in the same folder as the original, so it is the child that is not a.
  for (const QString& child : childrenOf(folder)) {
    if (child != a) copies.append(child);
  }
  ASSERT_EQ(copies.size(), 1);
  EXPECT_EQ(qen::docTitle(copies.front()), "Alpha (restored 10 Mar)");
  EXPECT_EQ(qen::noteText(copies.front()), "alpha at backup");
}

// The picture was taken out of the note after the backup and its file is gone
// from Drive and this device: only the backup still holds its bytes.
TEST_F(BackupRestoreTest, ACopyRestoredFromABackupGetsThePicturesOnlyTheBackupStillHolds) {
  const QString trip = noteWithPicture("Trip", "img-1", patterned(3000, 1));
  ASSERT_TRUE(backup());
  const QString id = lastBackupId();
  // Emptying the list takes the picture out of the note, while the backup still names its blob.
  qen::noteSetProp(trip, "images", "[]", repo::nowMs());
  Repo::_touch(trip);
  ASSERT_TRUE(settle(MediaStore::remove("img-1"))->succeeded());
  ASSERT_FALSE(hasLocal("img-1"));
  // Makes sure of the starting point: a copy left on Drive or on the device could supply the
  // picture and hide a restore that never used the blob.
  ASSERT_TRUE(mediaOnDrive("img-1").isEmpty());

  const auto outcome = net(Repo::restoreBackupDoc(id, trip));
  ASSERT_TRUE(outcome->succeeded() && outcome->value && *outcome->value);
  EXPECT_EQ((*outcome->value)->note, "Restored a copy beside the original.");
  settleNet();
  QString copy;
  for (const QString& doc : qen::listDocIds()) {
    if (qen::docTitle(doc) == "Trip (restored 10 Mar)") copy = doc;
  }
  ASSERT_FALSE(copy.isEmpty());
  const QStringList pictures = files(copy);
  ASSERT_EQ(pictures.size(), 1);
  // The copy's picture gets an id of its own instead of sharing img-1, which the original no
  // longer uses either.
  EXPECT_NE(pictures.front(), "img-1");
  EXPECT_TRUE(files(trip).isEmpty());
  // No media copy is left waiting once the network work has settled.
  EXPECT_TRUE(Repo::_mediaCopies().isEmpty());
  // The bytes from the backup are now an ordinary media file on Drive under the new id, so the
  // copy no longer depends on the backup.
  const QList<FakeDrive::File> onDrive = mediaOnDrive(pictures.front());
  ASSERT_EQ(onDrive.size(), 1);
  EXPECT_EQ(onDrive.front().content, patterned(3000, 1));

  run(Repo::flush());
  restart();
  connect();
  ASSERT_EQ(files(copy), pictures);
  // After the restart the picture is asked for by the id kept in the copy, and has to give the
  // same 3000 bytes.
  const auto fetched = net(Repo::fetchMedia(pictures.front(), copy));
  ASSERT_TRUE(fetched->succeeded() && *fetched->value);
  const auto bytes = settle(MediaStore::get(pictures.front()));
  ASSERT_TRUE(bytes->succeeded() && *bytes->value);
  EXPECT_EQ(**bytes->value, patterned(3000, 1));
}

TEST_F(BackupRestoreTest, ABlobThatDoesNotMatchItsKeyOrIsMissingFailsPreviewAndRestore) {
  const QString a = note("Alpha", "alpha at backup");
  ASSERT_TRUE(backup());
  const QString id = lastBackupId();
  qen::noteSetText(a, "alpha now", repo::nowMs());
  ASSERT_EQ(blobs().size(), 1);
  const QString blobId = blobs().front().id;

  struct Row {
    const char* why;
    std::function<void()> harm;
  };
  // The rows build on each other: the second trashes a blob that already has the extra byte.
  // Either harm is enough to make the backup unreadable.
  const Row rows[] = {
      {"changed bytes", [&] { fake.file(blobId)->content += "x"; }},
      {"blob deleted", [&] { fake.file(blobId)->trashed = true; }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    Repo::resetBackupsForTests();  // no bytes cached from an earlier row
    row.harm();
    const auto preview = net(Repo::loadBackupDoc(id, a));
    // An unusable blob is not an error of the call. It succeeds with an empty value, and the same
    // holds for the restore below.
    ASSERT_TRUE(preview->succeeded());
    EXPECT_FALSE(*preview->value);
    const auto restore = net(Repo::restoreBackup(id));
    ASSERT_TRUE(restore->succeeded());
    EXPECT_FALSE(*restore->value);
    // The refused restore must leave the present text alone, neither replaced nor merged in part.
    EXPECT_EQ(qen::noteText(a), "alpha now");
  }
}

TEST_F(BackupRestoreTest, ContentsComeFromTheIndexAndPreviewsFromTheBlobs) {
  // A title of blanks only is listed as Untitled.
  const QString folder = makeDoc("folder", "  ");
  const QString a = note("Alpha", "line one\n\tline two");
  const QString deck = makeDoc("flashcards", "Words");
  get(Repo::cardAdd(deck, "  hund ", "dog"));
  get(Repo::cardAdd(deck, "katze", "cat"));
  list(folder, {a});
  ASSERT_TRUE(backup());
  const QString id = lastBackupId();
  const qsizetype requests = fake.http.requests.size();

  const auto contents = net(Repo::loadBackupContents(id));
  ASSERT_TRUE(contents->succeeded() && contents->value && *contents->value);
  QHash<QString, BackupEntry> byId;
  for (const BackupEntry& entry : **contents->value) byId.insert(entry.id, entry);
  EXPECT_EQ(byId.value(folder).title, "Untitled");
  EXPECT_EQ(byId.value(folder).children, QStringList{a});
  // The line break and the tab after it make one run of whitespace, which becomes a single space.
  EXPECT_EQ(byId.value(a).summary, "line one line two");
  // The summary of a deck joins the fronts of its cards, trimmed of the blanks around "hund".
  EXPECT_EQ(byId.value(deck).summary, "hund · katze");
  EXPECT_EQ(byId.value(deck).total, 2);
  // The manifest is downloaded once; a second look is answered from memory.
  net(Repo::loadBackupContents(id));
  EXPECT_EQ(fake.requestsTo("GET", "/drive/v3/files/").size(), 1);

  const auto detail = net(Repo::loadBackupDoc(id, deck));
  ASSERT_TRUE(detail->succeeded() && detail->value && *detail->value);
  const BackupDocDetail& shown = **detail->value;
  EXPECT_EQ(shown.kind, "flashcards");
  ASSERT_EQ(shown.cards.size(), 2);
  EXPECT_EQ(shown.cards[0].front, "hund");
  EXPECT_EQ(shown.cards[0].back, "dog");
  // No document of this name may remain after a preview, or it would show up among the user's own.
  EXPECT_FALSE(qen::docExists("backup-peek"));
  EXPECT_GT(fake.http.requests.size(), requests);
}

// Drive's creation time is when the backup was made: the stand-in Drive
// stamps files by its wall clock, here the manual one. A backup's bytes are
// its manifest and every blob it names, shared ones too.
TEST_F(BackupRestoreTest, ABackupIsListedWithTheTimeItWasMadeAndAllTheBytesItHolds) {
  fake.wallMs = [this] { return clock.wallMs(); };
  // A picture this large outweighs everything else, so leaving its blob out of a size cannot go
  // unnoticed.
  noteWithPicture("Trip", "img-1", patterned(200'000, 3));
  const QDateTime first(QDate(2026, 12, 28), QTime(5, 30));
  setTime(first.toMSecsSinceEpoch());
  ASSERT_TRUE(backup());
  const QDateTime second(QDate(2026, 12, 29), QTime(18, 5));
  setTime(second.toMSecsSinceEpoch());
  note("Beta", "made between the two");
  ASSERT_TRUE(backup());

  QHash<QString, qint64> blobSize;
  for (const FakeDrive::File& blob : blobs())
    blobSize.insert(blob.name.mid(4).chopped(4), blob.content.size());
  QHash<QString, qint64> trueSize;
  for (const FakeDrive::File& file : manifests()) {
    const auto manifest = manifestOf(file);
    ASSERT_TRUE(manifest);
    // A set, because a blob named by more than one document is stored once and must be counted
    // once.
    QSet<QString> keys;
    for (const auto& [id, key] : manifest->docKeys) keys.insert(key);
    for (const auto& [id, key] : manifest->media) keys.insert(key);
    qint64 size = file.content.size();
    // A key without a blob takes a billion off the sum, so the comparison fails clearly; a default
    // of 0 could pass unseen.
    for (const QString& key : keys) size += blobSize.value(key, -1'000'000'000);
    trueSize.insert(file.id, size);
  }
  ASSERT_EQ(trueSize.size(), 2);

  struct Row {
    const char* why;
    bool dropKeysCache;
  };
  for (const Row& row :
       {Row{"keys cached by the backup runs", false}, Row{"keys read from the manifests", true}}) {
    SCOPED_TRACE(row.why);
    if (row.dropKeysCache) KV::remove(Repo::_backupKeysKey());
    const qsizetype downloads = fake.requestsTo("GET", "/drive/v3/files/").size();
    const QList<BackupRecord> backups = listed();
    // A second listing reads each manifest's keys from the cache again.
    listed();
    // Without the cache each of the two manifests is downloaded once, by the first listing. With
    // it there are no downloads.
    EXPECT_EQ(fake.requestsTo("GET", "/drive/v3/files/").size() - downloads, row.dropKeysCache ? 2 : 0);
    ASSERT_EQ(backups.size(), 2);
    const QDateTime times[] = {second, first};
    for (int i = 0; i < 2; ++i) {
      ASSERT_TRUE(backups[i].atMs);
      const QDateTime at = QDateTime::fromMSecsSinceEpoch(*backups[i].atMs);
      EXPECT_EQ(at.date(), times[i].date());
      EXPECT_EQ(at.time().hour(), times[i].time().hour());
      EXPECT_EQ(at.time().minute(), times[i].time().minute());
      EXPECT_EQ(backups[i].size, trueSize.value(backups[i].fileId));
      // Holds for the second backup too, although it shares the picture's blob with the first and
      // did not upload it again.
      EXPECT_GT(backups[i].size, 200'000);
    }
  }
}

TEST_F(BackupRestoreTest, ListingShowsDriveAndDeviceBackupsNewestFirst) {
  storage_io::saveStoreOwner("someone@example.com");
  note("Alpha", "one");
  ASSERT_TRUE(backup());
  // A minute between the two makes their order certain: the device backup is the newer one and
  // must come first.
  clock.advance(60'000);
  sync->connected = false;
  note("Beta", "two");
  ASSERT_TRUE(backup());
  sync->connected = true;
  const QList<BackupRecord> backups = listed();
  ASSERT_EQ(backups.size(), 2);
  EXPECT_TRUE(backups[0].onDevice());
  EXPECT_EQ(backups[0].docCount, 2);
  EXPECT_FALSE(backups[1].onDevice());
  EXPECT_EQ(backups[1].docCount, 1);
  // A known count of zero, read from f0 in the name, not an unknown one.
  EXPECT_EQ(backups[1].files, 0);

  // A device backup is deleted without the network, the Drive one below with it. The id decides
  // which way is taken.
  run(Repo::deleteBackup(backups[0].fileId));
  netRun(Repo::deleteBackup(backups[1].fileId));
  EXPECT_TRUE(listed().isEmpty());
  EXPECT_TRUE(manifests().isEmpty());
}

}  // namespace
