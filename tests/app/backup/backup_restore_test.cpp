#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include "backup_test.h"

namespace {

class BackupRestoreTest : public BackupTest {
 protected:
  QString lastBackupId() {
    const QList<BackupRecord> backups = listed();
    EXPECT_FALSE(backups.isEmpty());
    return backups.isEmpty() ? QString() : backups.front().fileId;
  }

  BackupRestoreResult restoreAll(const QString& id) {
    const auto outcome = net(Repo::restoreBackup(id));
    EXPECT_TRUE(outcome->succeeded()) << failureText(outcome->error);
    EXPECT_TRUE(outcome->value && *outcome->value);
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
  run(Repo::deleteForever(b));
  ASSERT_TRUE(Repo::backupDocStatus(b).gone);
  run(Repo::trashDoc(c));
  const QString later = note("Delta", "made after the backup");
  run(Repo::flush());

  const BackupRestoreResult result = restoreAll(id);
  EXPECT_EQ(result.restored, 4);
  EXPECT_EQ(result.skippedShared, 0);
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
  EXPECT_TRUE(Repo::_state._untomb.contains(b));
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
  qen::noteSetText(edited, "edited since", repo::nowMs());
  Repo::_touch(edited);
  run(Repo::deleteForever(gone));
  run(Repo::flush());
  const QDateTime longAgo(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC);
  for (const QString& doc : {same, edited}) {
    QFile file(docPath(doc, Repo::_storeNs()));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite)) << doc.toStdString();
    ASSERT_TRUE(file.setFileTime(longAgo, QFileDevice::FileModificationTime));
  }

  EXPECT_EQ(restoreAll(id).restored, 3);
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
  const QByteArray bBefore = *qen::docExport(b);

  const auto outcome = net(Repo::restoreBackupDoc(id, a));
  ASSERT_TRUE(outcome->succeeded() && outcome->value && *outcome->value);
  EXPECT_EQ((*outcome->value)->restored, 1);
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
  EXPECT_EQ(qen::noteText(a), "alpha edited");
  QStringList copies;
  for (const QString& child : childrenOf(folder)) {
    if (child != a) copies.append(child);
  }
  ASSERT_EQ(copies.size(), 1);
  EXPECT_EQ(qen::docTitle(copies.front()), "Alpha (restored 10 Mar)");
  EXPECT_EQ(qen::noteText(copies.front()), "alpha at backup");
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
  const Row rows[] = {
      {"changed bytes", [&] { fake.file(blobId)->content += "x"; }},
      {"blob deleted", [&] { fake.file(blobId)->trashed = true; }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    Repo::resetBackupsForTests();  // no bytes cached from an earlier row
    row.harm();
    const auto preview = net(Repo::loadBackupDoc(id, a));
    ASSERT_TRUE(preview->succeeded());
    EXPECT_FALSE(*preview->value);
    const auto restore = net(Repo::restoreBackup(id));
    ASSERT_TRUE(restore->succeeded());
    EXPECT_FALSE(*restore->value);
    EXPECT_EQ(qen::noteText(a), "alpha now");
  }
}

TEST_F(BackupRestoreTest, ContentsComeFromTheIndexAndPreviewsFromTheBlobs) {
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
  EXPECT_EQ(byId.value(a).summary, "line one line two");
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
  EXPECT_FALSE(qen::docExists("backup-peek"));
  EXPECT_GT(fake.http.requests.size(), requests);
}

TEST_F(BackupRestoreTest, ListingShowsDriveAndDeviceBackupsNewestFirst) {
  storage_io::saveStoreOwner("someone@example.com");
  note("Alpha", "one");
  ASSERT_TRUE(backup());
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
  EXPECT_EQ(backups[1].files, 0);

  run(Repo::deleteBackup(backups[0].fileId));
  netRun(Repo::deleteBackup(backups[1].fileId));
  EXPECT_TRUE(listed().isEmpty());
  EXPECT_TRUE(manifests().isEmpty());
}

}  // namespace
