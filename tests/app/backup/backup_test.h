#pragma once
// Fixture of the backup tests: the repository over the real core, signed in
// to the loopback Drive, with the backup state reset around each test.
#include "backup/backup_policy.h"
#include "backup/backup_state.h"
#include "backup/backups.h"
#include "repo_media_drive_test.h"

class BackupTest : public RepoMediaDriveTest {
 protected:
  void SetUp() override {
    RepoMediaDriveTest::SetUp();
    Repo::resetBackupsForTests();
    // Checks after a backup run compare local dates; noon is far from either end of the day.
    setTime(localMs(QDate(2026, 3, 10), QTime(12, 0)));
  }
  void TearDown() override {
    // Retention and cleanup started by a backup end against this test's Drive.
    settleNet();
    Repo::resetBackupsForTests();
    RepoMediaDriveTest::TearDown();
  }

  // The manual clock and the fake's file times.
  void setTime(qint64 wallMs) {
    clock.setWallMs(wallMs);
    fake.stampStartMs = wallMs;
  }

  static qint64 localMs(QDate day, QTime time) { return QDateTime(day, time).toMSecsSinceEpoch(); }

  // A note with text, as the editor leaves it.
  static QString note(const QString& title, const QString& text) {
    const QString id = makeDoc("note", title);
    qen::noteSetText(id, text, repo::nowMs());
    Repo::_touch(id);
    return id;
  }

  // A note showing one picture, whose bytes are on this device.
  static QString noteWithPicture(const QString& title, const QString& picture, const QByteArray& bytes) {
    const QString id = makeDoc("note", title);
    qen::noteSetProp(id, "images", QStringLiteral(R"([{"id":"%1"}])").arg(picture), repo::nowMs());
    Repo::_touch(id);
    storeMedia(picture, bytes);
    return id;
  }

  bool backup(const QString& slug = QStringLiteral("manual")) {
    const auto outcome = net(Repo::backupNow(slug));
    EXPECT_TRUE(outcome->succeeded()) << failureText(outcome->error);
    // Lets the retention and cleanup it starts run on.
    settleNet();
    return outcome->value.value_or(false);
  }

  QList<FakeDrive::File> named(const QString& prefix) const {
    QList<FakeDrive::File> found;
    for (const FakeDrive::File& file : fake.files()) {
      if (file.name.startsWith(prefix)) found.append(file);
    }
    return found;
  }
  QList<FakeDrive::File> manifests() const { return named(QStringLiteral("backup-")); }
  QList<FakeDrive::File> blobs() const { return named(QStringLiteral("bkf-")); }

  std::optional<BackupManifest> manifestOf(const FakeDrive::File& file) const {
    return backup_format::readManifest(file.content);
  }

  QList<BackupRecord> listed() {
    const auto outcome = net(Repo::listBackups());
    EXPECT_TRUE(outcome->succeeded()) << failureText(outcome->error);
    return outcome->value.value_or(QList<BackupRecord>());
  }
};
