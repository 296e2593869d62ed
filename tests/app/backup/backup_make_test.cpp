/*
 * Runs whole backups against the fake Drive and checks what they leave behind: manifests, blobs,
 * device copies and stored preferences. A finished backup is a manifest that names its blobs by
 * content key, so unchanged content is shared between backups. When Drive cannot take it or its
 * blobs cannot be confirmed, a copy on the device stands in, the run still counts as done, and a
 * later upload moves the copy over. Failure is recorded only for an automatic run that could keep
 * no copy either.
 */
#include <gtest/gtest.h>

#include "backup_test.h"

namespace {

class BackupMakeTest : public BackupTest {};

TEST_F(BackupMakeTest, ABackupStoresEveryDocumentAndMediaFileAsVerifiedBlobsAndDropsTheDeviceCopy) {
  const QString a = note("Alpha", "first text");
  const QString b = note("Beta", "second text");
  const QString trip = noteWithMedia("img-1", "rec-1", "snd-1");
  // Only the picture gets bytes, so it is the one media file that the backup can store.
  storeMedia("img-1", patterned(3000, 1));
  const QString empty = makeDoc("note");  // blank notes export more than 2 bytes, so it is kept
  ASSERT_TRUE(backup());

  ASSERT_EQ(manifests().size(), 1);
  const FakeDrive::File file = manifests().front();
  const auto manifest = manifestOf(file);
  ASSERT_TRUE(manifest);
  EXPECT_EQ(manifest->version, 3);
  EXPECT_EQ(manifest->slug, "manual");
  QStringList ids{a, b, trip, empty};
  // The manifest lists its documents in id order, whatever order they were made in.
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(manifest->docIds(), ids);
  // The recording's sound file is neither on this device nor on Drive.
  EXPECT_EQ(manifest->missing.keys(), QStringList{"snd-1"});
  EXPECT_EQ(*manifest->missing.find("snd-1"), trip);
  EXPECT_EQ(manifest->media.keys(), QStringList{"img-1"});
  // Four documents, one media file held and one missing, so the name ends in ~manual~4~f1m1.json.
  // Its time is the one inside the manifest.
  EXPECT_EQ(file.name,
            backup_format::manifestName(QDateTime::fromMSecsSinceEpoch(*manifest->atMs), "manual", 4, 1, 1));
  EXPECT_EQ(manifest->index.find(a)->summary, "first text");

  // Every named blob is on Drive once, holding exactly the bytes of its key.
  QHash<QString, QByteArray> blobByKey;
  for (const FakeDrive::File& blob : blobs()) {
    // A blob's name is its key with four characters before and four after; cutting both off gives
    // the key to look up.
    const QString key = blob.name.mid(4).chopped(4);
    EXPECT_FALSE(blobByKey.contains(key)) << key.toStdString();
    EXPECT_TRUE(backup_format::matchesKey(blob.content, key)) << key.toStdString();
    blobByKey.insert(key, blob.content);
  }
  for (const auto& [id, key] : manifest->docKeys) {
    ASSERT_TRUE(blobByKey.contains(key));
    EXPECT_EQ(blobByKey.value(key), *qen::docExport(id));
  }
  EXPECT_EQ(blobByKey.value(*manifest->media.find("img-1")), patterned(3000, 1));
  // Four documents and one picture. The missing sound has no blob.
  EXPECT_EQ(blobByKey.size(), 5);

  EXPECT_TRUE(Repo::_localBackups().isEmpty());
  EXPECT_FALSE(Repo::lastBackupOnDevice());
  // This is the Drive id of the manifest. While a backup is only on the device, the same
  // preference holds a local: id instead.
  EXPECT_EQ(*Repo::_state._backupPrefs.find("lastFpFile"), file.id);
  EXPECT_EQ(Repo::_backupKeysCache().value(file.id).size(), 5) << sync->errors.join("; ").toStdString();
  const auto stored = settle(MediaStore::list());
  ASSERT_TRUE(stored->value);
  // Device copies lie in the media store under lbk- keys, next to ordinary media. An empty device
  // list alone would not show that their bytes are gone.
  for (const QString& key : *stored->value) EXPECT_FALSE(key.startsWith("lbk-"));
}

TEST_F(BackupMakeTest, ASecondBackupUploadsOnlyWhatChanged) {
  const QString a = note("Alpha", "one");
  note("Beta", "two");
  note("Gamma", "three");
  ASSERT_TRUE(backup());
  const qsizetype first = blobs().size();
  EXPECT_EQ(first, 3);
  // The edit changes the export and so its key. The blob with the old text stays, since the first
  // manifest still names it, which makes 3 + 1 blobs.
  qen::noteSetText(a, "one, edited", repo::nowMs());
  // The first backup made uploads of its own, so only the difference counts.
  const qsizetype uploadsBefore = fake.requestsTo("POST", "/upload/drive/v3/files").size();
  ASSERT_TRUE(backup());
  EXPECT_EQ(manifests().size(), 2);
  EXPECT_EQ(blobs().size(), first + 1);
  // One session for the changed document's blob, one for the manifest.
  EXPECT_EQ(fake.requestsTo("POST", "/upload/drive/v3/files").size() - uploadsBefore, 2);
}

TEST_F(BackupMakeTest, ADocumentAlreadyOnDriveIsCopiedOnTheServerNotUploaded) {
  const QString a = note("Alpha", "synced");
  const QByteArray bytes = *qen::docExport(a);
  // The name and bytes of a synced document. The content equals the current export, so Drive can
  // copy it into a blob without the bytes being sent again.
  driveFile("doc-" + a + ".crdt", bytes);
  ASSERT_TRUE(backup());
  ASSERT_EQ(blobs().size(), 1);
  EXPECT_EQ(blobs().front().content, bytes);
  EXPECT_EQ(fake.requestsTo("POST", "/drive/v3/files/").size(), 1);  // the copy
}

TEST_F(BackupMakeTest, AnAutomaticRunWithUnchangedContentWritesNothingWhileTheLastBackupExists) {
  note("Alpha", "same");
  ASSERT_TRUE(backup("manual"));
  clock.advance(60'000);
  ASSERT_TRUE(backup("auto"));
  EXPECT_EQ(manifests().size(), 1);
  // A skipped run still moves the time of the last backup on. The minute added above tells it
  // apart from the manual run's time.
  EXPECT_EQ(Repo::backupSettings().lastAt, clock.wallMs());

  // A manual run writes a manifest even when nothing has changed.
  ASSERT_TRUE(backup("manual"));
  EXPECT_EQ(manifests().size(), 2);

  // With the earlier manifests in the trash, unchanged content is no reason to skip. The trashed
  // ones still count in manifests(), hence 3 below.
  for (const FakeDrive::File& file : manifests()) fake.file(file.id)->trashed = true;
  ASSERT_TRUE(backup("auto"));
  EXPECT_EQ(manifests().size(), 3);
}

TEST_F(BackupMakeTest, HeldDemoAndEmptyDocumentsAreLeftOut) {
  const QString kept = note("Kept", "text");
  const QString held = note("Held", "text");
  const QString demo = note("Demo", "text");
  Repo::holdDocSync(held);
  Repo::holdDemoDoc(demo, *qen::docExport(demo));
  ASSERT_TRUE(backup());
  EXPECT_EQ(manifestOf(manifests().front())->docIds(), QStringList{kept});

  Repo::resetBackupsForTests();
  // Only the held note and the demo remain, so there is nothing to back up: the run returns false
  // and the single manifest is the earlier one.
  qen::docRemove(kept);
  EXPECT_FALSE(backup());
  EXPECT_EQ(manifests().size(), 1);
}

TEST_F(BackupMakeTest, WithoutDriveTheBackupIsKeptOnThisDeviceAndMovedToDriveLater) {
  storage_io::saveStoreOwner("someone@example.com");
  const QString a = note("Alpha", "offline");
  sync->connected = false;
  const qint64 madeAt = clock.wallMs();
  ASSERT_TRUE(backup());
  EXPECT_TRUE(Repo::lastBackupOnDevice());
  const QList<DeviceBackupRecord> device = Repo::_localBackups();
  ASSERT_EQ(device.size(), 1);
  // The device copy takes the place of a Drive file here, under its local: id.
  EXPECT_EQ(*Repo::_state._backupPrefs.find("lastFpFile"), device.front().fileId());
  EXPECT_TRUE(manifests().isEmpty());
  const auto onDisk = watch(MediaStore::get(device.front().key));
  ASSERT_TRUE(onDisk->value && *onDisk->value);
  // A device backup carries the documents' bytes inside its manifest, not keys, so it can be read
  // without any blob.
  EXPECT_EQ(*backup_format::readManifest(**onDisk->value)->docBytes.find(a), *qen::docExport(a));

  sync->connected = true;
  // An hour passes so that the time it was made and the time of the upload cannot be confused.
  clock.advance(3'600'000);
  netRun(Repo::_uploadLocalBackups());
  EXPECT_TRUE(Repo::_localBackups().isEmpty());
  ASSERT_EQ(manifests().size(), 1);
  const auto manifest = manifestOf(manifests().front());
  // It keeps the time it was made at, in its name too.
  EXPECT_EQ(manifest->atMs, madeAt);
  EXPECT_TRUE(
      manifests().front().name.contains(backup_format::stamp(QDateTime::fromMSecsSinceEpoch(madeAt))));
  // The preference must follow the backup from its local: id to the Drive one, as the device copy
  // no longer exists.
  EXPECT_EQ(*Repo::_state._backupPrefs.find("lastFpFile"), manifests().front().id);
  EXPECT_FALSE(*watch(MediaStore::contains(device.front().key))->value);
}

TEST_F(BackupMakeTest, ADriveFullDuringTheWriteKeepsTheDeviceBackupAndSaysSo) {
  storage_io::saveStoreOwner("someone@example.com");
  note("Alpha", QString(4000, u'x'));
  // Far too little for a note of 4000 characters, so Drive refuses the upload after the run has
  // begun.
  fake.quotaBytes = 100;
  ASSERT_TRUE(backup("auto"));
  EXPECT_EQ(Repo::_localBackups().size(), 1);
  EXPECT_TRUE(manifests().isEmpty());
  ASSERT_FALSE(sync->errors.isEmpty());
  EXPECT_TRUE(sync->errors.back().contains("storageQuotaExceeded")) << sync->errors.back().toStdString();
  // Not a failure of the run: nothing waits three hours.
  EXPECT_FALSE(Repo::_state._backupPrefs.contains("failAt"));
}

TEST_F(BackupMakeTest, AFailedAutomaticRunWithoutADeviceCopyRecordsItsTimeAndAManualOneDoesNot) {
  note("Alpha", "text");
  // The media store's folder cannot be made: no device copy can be kept.
  MediaStore::reset();
  // A plain file takes the path of the media folder, so creating the folder fails.
  QFile blocker(QDir(app_dirs::supportDir()).filePath("qen_media"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  // Reads fail with a 500; returning nullopt hands other requests to the fake's normal answers.
  fake.intercept = [](const FakeRequest& request) -> std::optional<FakeResponse> {
    if (request.method == "GET") return FakeResponse::json(500, R"({"error":{"code":500,"message":"down"}})");
    return std::nullopt;
  };
  // The manual run has to come first: the automatic one sets failAt, after which its absence could
  // not be checked.
  EXPECT_FALSE(backup("manual"));
  EXPECT_FALSE(Repo::_state._backupPrefs.contains("failAt"));
  EXPECT_FALSE(backup("auto"));
  ASSERT_TRUE(Repo::_state._backupPrefs.contains("failAt"));
  EXPECT_EQ(Repo::_state._backupPrefs.find("failAt")->toLongLong(), clock.wallMs());
  EXPECT_TRUE(manifests().isEmpty());
  EXPECT_FALSE(Repo::backupBusy());
}

TEST_F(BackupMakeTest, ABackupWhoseBlobsDoNotCheckOutCountsAsFailedAndPrunesNothing) {
  storage_io::saveStoreOwner("someone@example.com");
  // With room for one automatic backup, a second good one would push the older one out. That makes
  // its survival below meaningful.
  Repo::setBackupSettings({.retCount = 1});
  note("Alpha", "one");
  ASSERT_TRUE(backup("auto"));
  const QString older = manifests().front().id;
  note("Beta", "two");
  // Drive reports another checksum for every blob.
  fake.intercept = [](const FakeRequest& request) -> std::optional<FakeResponse> {
    const std::optional<QString> fields = request.queryValue("fields");
    // Only the listing that asks for both name and checksum is answered here. It comes back empty,
    // so no blob can be confirmed, while uploads and other reads work as usual.
    if (request.method != "GET" || !fields || !fields->contains("sha256Checksum") ||
        !fields->contains("name"))
      return std::nullopt;
    return FakeResponse::json(200, R"({"files":[]})");
  };
  EXPECT_TRUE(backup("auto")) << "kept on this device";
  EXPECT_EQ(Repo::_localBackups().size(), 1);
  EXPECT_TRUE(fake.file(older)) << "the older backup stays";
  // With normal answers back, the upload can confirm the blobs, and only then may the older backup
  // go.
  fake.intercept = {};
  clock.advance(60'000);
  netRun(Repo::_uploadLocalBackups());
  settleNet();
  EXPECT_TRUE(Repo::_localBackups().isEmpty());
  EXPECT_FALSE(fake.file(older)) << "pruned once a newer backup checked out";
}

TEST_F(BackupMakeTest, SettingsKeepTheirDefaultsUntilSet) {
  EXPECT_EQ(Repo::backupSettings(), BackupSettings());
  Repo::setBackupSettings({.mode = "freq", .freqH = 6, .retCount = 3});
  const BackupSettings settings = Repo::backupSettings();
  EXPECT_EQ(settings.mode, "freq");
  EXPECT_EQ(settings.freqH, 6);
  // The hour was not named in the call above, so it keeps the default of BackupSettings.
  EXPECT_EQ(settings.hour, 3);
  EXPECT_EQ(settings.retCount, 3);
  // The settings must come back from storage, not from memory.
  restart();
  EXPECT_EQ(Repo::backupSettings().freqH, 6);
}

}  // namespace
