/*
 * Drives the automatic backup check, the retention passes for Drive and device backups, and the
 * cleanup of backup blobs, all against a fake Drive and a manual clock. A test first fixes what
 * the decision reads (the settings, the stored `lastAt`, `failAt` and `lastTag`, the build tag),
 * then runs one repository step and looks at which files remain. The slug in a manifest's name
 * shows why that backup was made. Time comes from the test alone, so the edges of the schedule are
 * checked with one run a minute before them and one exactly on them.
 */
#include <gtest/gtest.h>

#include "backup_test.h"

namespace {

const QString kTag = QStringLiteral("20261121.02");

class BackupScheduleTest : public BackupTest {
 protected:
  void SetUp() override {
    BackupTest::SetUp();
    // The stored `lastTag` equals the build tag, so a plain check does not take this for a new
    // build and make a backup for that reason. This has to follow the base set-up, which resets
    // the backup state.
    Repo::_buildTag() = kTag;
    Repo::_state._backupPrefs.set("lastTag", kTag);
    note("Alpha", "text");
  }

  // One schedule check at the given local time of 10 March 2026 (or another day).
  void checkAt(QTime time, QDate day = QDate(2026, 3, 10)) {
    setTime(localMs(day, time));
    // Zeroing this lifts the fifteen-minute gap between checks, so that calls one minute apart
    // each reach the schedule decision.
    Repo::_backups.autoCheckedAt = 0;
    netRun(Repo::_maybeAutoBackup());
    settleNet();
  }

  QStringList slugs() const {
    QStringList out;
    // The order is that of the fake's file list; the new-build test relies on the older backup
    // coming first.
    for (const FakeDrive::File& file : manifests()) out.append(sync_policy::backupNameInfo(file.name).slug);
    return out;
  }

  // A manifest on Drive as another device would have written it.
  QString driveBackup(const QString& name, qint64 createdMs, const QByteArray& content = "{}") {
    // Several tests reuse one manifest name, so the created time is what tells the ages of those
    // files apart.
    return driveFile(name, content, {},
                     QDateTime::fromMSecsSinceEpoch(createdMs, Qt::UTC).toString(Qt::ISODateWithMs));
  }
};

TEST_F(BackupScheduleTest, TheDailyBackupRunsOnceFromItsHour) {
  checkAt(QTime(2, 59));
  EXPECT_TRUE(manifests().isEmpty());
  checkAt(QTime(3, 0));
  EXPECT_EQ(slugs(), QStringList{"auto"});
  // The text changes so that the missing second manifest at 18:00 comes from the schedule and not
  // from content that is already backed up.
  qen::noteSetText(qen::listDocIds().front(), "changed", repo::nowMs());
  checkAt(QTime(18, 0));
  EXPECT_EQ(manifests().size(), 1);
  checkAt(QTime(3, 0), QDate(2026, 3, 11));
  EXPECT_EQ(manifests().size(), 2);
}

TEST_F(BackupScheduleTest, ChecksCloserThanFifteenMinutesDoNothing) {
  setTime(localMs(QDate(2026, 3, 10), QTime(2, 50)));
  // This calls the check directly because `checkAt` would clear the gap under test. The check at
  // 02:50 is too early for a backup but still starts the gap. At 03:04 a backup would be due, yet
  // only 14 minutes have passed; at 03:05 the gap is exactly 15 minutes and the check goes
  // through.
  netRun(Repo::_maybeAutoBackup());
  clock.advance(14 * 60'000);
  netRun(Repo::_maybeAutoBackup());
  EXPECT_TRUE(manifests().isEmpty());
  clock.advance(60'000);
  netRun(Repo::_maybeAutoBackup());
  settleNet();
  EXPECT_EQ(manifests().size(), 1);
}

TEST_F(BackupScheduleTest, ABackupMadeTodayByAnotherDeviceCountsAsToday) {
  // By this device's own record, the last backup was yesterday and one is due at 09:00. The
  // manifest created on Drive at 03:30 today must prevent it, and its time becomes the new
  // `lastAt`.
  Repo::_state._backupPrefs.set("lastAt", QString::number(localMs(QDate(2026, 3, 9), QTime(4, 0))));
  const qint64 other = localMs(QDate(2026, 3, 10), QTime(3, 30));
  driveBackup("backup-x~auto~1~f0.json", other);
  checkAt(QTime(9, 0));
  EXPECT_EQ(manifests().size(), 1);
  EXPECT_EQ(Repo::backupSettings().lastAt, other);
}

TEST_F(BackupScheduleTest, EveryFewHoursModeWaitsItsHours) {
  Repo::setBackupSettings({.mode = "freq", .freqH = 6});
  const qint64 last = localMs(QDate(2026, 3, 10), QTime(6, 0));
  // 06:00 plus 6 hours is 12:00, so 11:59 is still too early and 12:00 is already due.
  Repo::_state._backupPrefs.set("lastAt", QString::number(last));
  checkAt(QTime(11, 59));
  EXPECT_TRUE(manifests().isEmpty());
  checkAt(QTime(12, 0));
  EXPECT_EQ(manifests().size(), 1);
}

TEST_F(BackupScheduleTest, AFailedRunHoldsTheScheduleForThreeHours) {
  // The daily backup is otherwise due from 03:00, so the empty result at 12:59 comes from the hold
  // alone. It ends at 10:00 plus three hours, and the run that then succeeds removes `failAt`.
  Repo::_state._backupPrefs.set("failAt", QString::number(localMs(QDate(2026, 3, 10), QTime(10, 0))));
  checkAt(QTime(12, 59));
  EXPECT_TRUE(manifests().isEmpty());
  checkAt(QTime(13, 0));
  EXPECT_EQ(manifests().size(), 1);
  EXPECT_FALSE(Repo::_state._backupPrefs.contains("failAt"));
}

TEST_F(BackupScheduleTest, ANewBuildBacksUpOnceEvenWhenAutomaticBackupsAreOff) {
  Repo::setBackupSettings({.mode = "off"});
  checkAt(QTime(9, 0));
  EXPECT_TRUE(manifests().isEmpty());

  // Without a stored tag the check acts as on a first run: even in `off` mode it makes a backup
  // with the slug `first`, then stores the current tag.
  Repo::_state._backupPrefs.remove("lastTag");
  checkAt(QTime(9, 20));
  EXPECT_EQ(slugs(), QStringList{"first"});
  EXPECT_EQ(*Repo::_state._backupPrefs.find("lastTag"), kTag);

  Repo::_buildTag() = "20270101.01";
  checkAt(QTime(9, 40));
  // A backup made today already: the tag is taken without another backup.
  EXPECT_EQ(manifests().size(), 1);
  EXPECT_EQ(*Repo::_state._backupPrefs.find("lastTag"), "20270101.01");

  Repo::_buildTag() = "20270201.01";
  // Unchanged content would count as already backed up.
  qen::noteSetText(qen::listDocIds().front(), "changed", repo::nowMs());
  // No backup exists yet for this day, so the new tag now leads to one, with the slug `update`.
  checkAt(QTime(9, 0), QDate(2026, 3, 11));
  EXPECT_EQ(slugs(), QStringList({"first", "update"}));
}

TEST_F(BackupScheduleTest, RetentionDeletesTheOldestAutomaticBackupsOnly) {
  Repo::setBackupSettings({.retCount = 2});
  const qint64 day = 86'400'000;
  const qint64 now = clock.wallMs();
  QStringList automatic;
  // The ages run from 1 to 4 days, so with a limit of 2 the entries 0 and 1 stay and 2 and 3 go.
  // The manual backup and the one whose name has no slug are older than all four and still stay.
  for (int i = 1; i <= 4; ++i) automatic.append(driveBackup("backup-x~auto~1~f0.json", now - i * day));
  const QString manual = driveBackup("backup-x~manual~1~f0.json", now - 10 * day);
  const QString earlier = driveBackup("backup-20250101T000000.json", now - 20 * day);
  netRun(Repo::_pruneBackups());
  EXPECT_TRUE(fake.file(automatic[0]) && fake.file(automatic[1]));
  EXPECT_FALSE(fake.file(automatic[2]) || fake.file(automatic[3]));
  EXPECT_TRUE(fake.file(manual) && fake.file(earlier));

  // A limit of 0 turns retention off instead of keeping nothing: even a manifest 30 days old
  // survives.
  Repo::setBackupSettings({.retCount = 0});
  driveBackup("backup-x~auto~1~f0.json", now - 30 * day);
  const qsizetype before = manifests().size();
  netRun(Repo::_pruneBackups());
  EXPECT_EQ(manifests().size(), before);
}

TEST_F(BackupScheduleTest, RetentionOfDeviceBackupsKeepsTheNewestAutomaticOnes) {
  Repo::setBackupSettings({.retCount = 1});
  QList<DeviceBackupRecord> records;
  for (const char* slug : {"auto", "manual", "auto", "first"}) {
    DeviceBackupRecord record;
    record.key = QStringLiteral("lbk-%1").arg(records.size());
    // The times fall as the index grows (1000, 999, 998, 997), so `lbk-0` is the newest record.
    record.atMs = 1000 - records.size();
    record.slug = slug;
    storeMedia(record.key, "{}");
    records.append(record);
  }
  Repo::_saveLocalBackupList(records);
  run(Repo::_pruneLocalBackups());
  QStringList kept;
  for (const DeviceBackupRecord& record : Repo::_localBackups()) kept.append(record.key);
  // The one automatic place goes to `lbk-0`, and `lbk-1` stays because it is manual. `lbk-3` is
  // deleted like `lbk-2`, so the slug `first` counts as automatic. The stored bytes must go
  // together with the record.
  EXPECT_EQ(kept, QStringList({"lbk-0", "lbk-1"}));
  EXPECT_FALSE(hasLocal("lbk-2"));
  EXPECT_FALSE(hasLocal("lbk-3"));
}

TEST_F(BackupScheduleTest, CleanupDeletesOnlyUnusedBlobsOlderThanAnHourAndDuplicates) {
  // A backup written without the retention run that backupNow starts.
  OrderedMap<QString, QByteArray> docs;
  const QString id = qen::listDocIds().front();
  docs.set(id, *qen::docExport(id));
  ASSERT_TRUE(net(Repo::_writeDriveBackup(QDateTime::fromMSecsSinceEpoch(clock.wallMs()), docs, {}, "manual"))
                  ->succeeded());
  const QString used = blobs().front().name;
  const qint64 now = clock.wallMs();
  const auto at = [](qint64 ms) {
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs);
  };
  // The stray blobs are put beside the real one, in the folder that the backup wrote to.
  const QString folder = fake.file(blobs().front().id)->parents.front();
  const auto blob = [&](const QString& name, const QString& created) {
    FakeDrive::File file;
    file.name = name;
    file.parents = {folder};
    file.content = "x";
    file.createdTime = created;
    return fake.add(file);
  };
  // The limit is one hour: 59 minutes stays, 61 minutes goes. A blob without a created time has no
  // known age and is kept. The copy of the used name goes although a manifest needs that name,
  // because one file of it is enough.
  const QString young = blob("bkf-syoung.bin", at(now - 59 * 60'000));
  const QString old = blob("bkf-sold.bin", at(now - 61 * 60'000));
  const QString ageless = blob("bkf-sageless.bin", QString());
  const QString dupe = blob(used, at(now - 100 * 60'000));
  netRun(Repo::_collectBackupFiles());
  EXPECT_TRUE(fake.file(young));
  EXPECT_FALSE(fake.file(old));
  EXPECT_TRUE(fake.file(ageless));
  EXPECT_FALSE(fake.file(dupe));
  EXPECT_EQ(fake.idsNamed(used).size(), 1);
}

TEST_F(BackupScheduleTest, AManifestThatCannotBeReadStopsTheCleanup) {
  OrderedMap<QString, QByteArray> docs;
  const QString id = qen::listDocIds().front();
  docs.set(id, *qen::docExport(id));
  ASSERT_TRUE(net(Repo::_writeDriveBackup(QDateTime::fromMSecsSinceEpoch(clock.wallMs()), docs, {}, "manual"))
                  ->succeeded());
  const QString blobFolder = fake.file(blobs().front().id)->parents.front();
  // The blobs this manifest needs cannot be known. The stale blob is old enough to delete and no
  // readable manifest names it, but it could belong to this one, so the cleanup must leave it.
  driveBackup("backup-x~auto~1~f1.json", clock.wallMs(), "not json");
  FakeDrive::File stale;
  stale.name = "bkf-sstale.bin";
  stale.parents = {blobFolder};
  stale.content = "x";
  stale.createdTime = "2020-01-01T00:00:00.000Z";
  const QString staleId = fake.add(stale);
  netRun(Repo::_collectBackupFiles());
  EXPECT_TRUE(fake.file(staleId));
}

}  // namespace
