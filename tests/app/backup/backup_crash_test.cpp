#include <gtest/gtest.h>

#include <QtCore/QProcess>
#include <random>

#include "backup/backups.h"
#include "built_paths.h"
#include "platform/media_store_io.h"
#include "repo_crash_payload.h"
#include "repo_test.h"

namespace {

constexpr int kVersions = 4;
constexpr int kEventsPerBackup = 8;  // the device file and the settings file: writes, fsyncs and renames
constexpr unsigned kSeed = 20261217;
constexpr int kRuns = 10;

class BackupCrashTest : public RepoTest {
 protected:
  struct ChildRun {
    QProcess::ExitStatus status;
    int exitCode;
    int lastMade;  // 0 when no backup completed
  };

  static ChildRun runChild(int killAtEvent) {
    QProcess child;
    child.start(built_paths::of(QEN_REPO_CRASH_CHILD),
                {QStringLiteral("backup"), QString::number(killAtEvent), QString::number(kVersions)});
    EXPECT_TRUE(child.waitForFinished(60'000));
    int lastMade = 0;
    for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
      if (line.startsWith("backup ")) lastMade = line.mid(7).toInt();
    }
    return ChildRun{child.exitStatus(), child.exitCode(), lastMade};
  }

  // The device backups a fresh start finds, each with the note text it holds; a backup
  // whose file is missing or unreadable reads as an empty text.
  QList<std::pair<QString, QString>> foundBackups() {
    KV::resetForTests();
    MediaStore::reset();
    EXPECT_TRUE(watch(KV::init())->succeeded());
    QList<std::pair<QString, QString>> found;
    for (const DeviceBackupRecord& record : Repo::_localBackups()) {
      const auto file = settle(MediaStore::get(record.key));
      const std::optional<BackupManifest> backup =
          file->value && *file->value ? backup_format::readManifest(**file->value) : std::nullopt;
      QString text;
      if (backup && backup->docBytes.contains(repo_crash::kNoteId)) {
        qen::docImport(QStringLiteral("crash-check"), *backup->docBytes.find(repo_crash::kNoteId));
        text = qen::noteText(QStringLiteral("crash-check"));
        qen::docRemove(QStringLiteral("crash-check"));
      }
      found.append({record.key, text});
    }
    return found;
  }
};

// Killed at seeded random file events of a burst of backups, the child never
// harms a backup made before: every listed backup stays readable with its
// content, and the one in progress is either listed whole or not at all.
TEST_F(BackupCrashTest, KilledDuringABurstOfBackupsLeavesEveryEarlierBackupIntact) {
  start();
  std::mt19937 random(kSeed);
  std::uniform_int_distribution<int> event(1, kVersions * kEventsPerBackup);
  QList<std::pair<QString, QString>> before;
  for (int run = 0; run <= kRuns; ++run) {
    const int killAt = run == kRuns ? 0 : event(random);
    SCOPED_TRACE(testing::Message() << "seed " << kSeed << ", run " << run << ", killed at event " << killAt);
    const ChildRun child = runChild(killAt);
    if (killAt == 0) {
      ASSERT_EQ(child.status, QProcess::NormalExit);
      ASSERT_EQ(child.exitCode, 0);
    } else if (child.status == QProcess::NormalExit) {
      // The burst ended before the chosen event.
      ASSERT_EQ(child.exitCode, 0);
    }
    const QList<std::pair<QString, QString>> after = foundBackups();
    const qsizetype added = after.size() - before.size();
    ASSERT_TRUE(added == child.lastMade || added == child.lastMade + 1)
        << "added " << added << " after " << child.lastMade << " completed";
    // Newest first: the earlier backups are the tail, unchanged.
    EXPECT_EQ(after.mid(added), before);
    for (qsizetype i = 0; i < added; ++i) {
      const int version = int(added - i);
      EXPECT_EQ(after[i].second.left(12), repo_crash::payload(version).left(12)) << "backup " << i;
      EXPECT_EQ(after[i].second, repo_crash::payload(version));
    }
    before = after;
  }
  EXPECT_GE(before.size(), kVersions);
}

}  // namespace
