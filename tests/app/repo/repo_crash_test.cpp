#include <gtest/gtest.h>

#include <QtCore/QProcess>
#include <map>
#include <random>

#include "built_paths.h"
#include "platform/file_io.h"
#include "repo/doc_log.h"
#include "repo/start_index.h"
#include "repo_crash_payload.h"
#include "repo_steady_input.h"
#include "repo_test.h"

namespace {

constexpr int kVersions = 6;
// A save adds to the note's log: a large write, before and after one fsync.
constexpr int kEventsPerSave = 3;
constexpr unsigned kSeed = 20261215;
constexpr int kRuns = 12;

class RepoCrashTest : public RepoTest {
 protected:
  struct ChildRun {
    QProcess::ExitStatus status;
    int exitCode;
    int lastSaved;  // 0 when no save completed
  };

  static ChildRun runChild(int killAtEvent) {
    QProcess child;
    child.start(built_paths::of(QEN_REPO_CRASH_CHILD),
                {QString::number(killAtEvent), QString::number(kVersions)});
    EXPECT_TRUE(child.waitForFinished(30'000));
    int lastSaved = 0;
    for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
      if (line.startsWith("saved ")) lastSaved = line.mid(6).toInt();
    }
    return ChildRun{child.exitStatus(), child.exitCode(), lastSaved};
  }

  // What a fresh start of the repository finds for the note.
  QString reloadedText() {
    EXPECT_TRUE(settle(KV::flush())->succeeded());
    Repo::resetForTests();
    KV::resetForTests();
    EXPECT_TRUE(watch(KV::init())->succeeded());
    services.install();
    start();
    const QString text = qen::noteText(repo_crash::kNoteId);
    Repo::resetForTests();
    return text;
  }
};

// Killed at seeded random file events of a burst of saves, the child leaves
// either the state before the save it was in or that save's state, whole,
// never anything older than its last completed save.
TEST_F(RepoCrashTest, KilledDuringABurstOfSavesReloadsTheOldOrTheNewDocument) {
  start();
  writeNote(repo_crash::kNoteId, repo_crash::payload(0));
  await(Repo::flush());
  QString stored = reloadedText();
  ASSERT_EQ(stored, repo_crash::payload(0));

  std::mt19937 random(kSeed);
  std::uniform_int_distribution<int> event(1, kVersions * kEventsPerSave);
  for (int run = 0; run < kRuns; ++run) {
    const int killAt = event(random);
    SCOPED_TRACE(testing::Message() << "seed " << kSeed << ", run " << run << ", killed at event " << killAt);
    const ChildRun child = runChild(killAt);
    ASSERT_EQ(child.status, QProcess::CrashExit) << "exit code " << child.exitCode;
    const QString before = child.lastSaved ? repo_crash::payload(child.lastSaved) : stored;
    const QString during = repo_crash::payload(child.lastSaved + 1);
    const QString text = reloadedText();
    EXPECT_TRUE(text == before || text == during) << "found " << text.left(12).toStdString();
    stored = text;
  }

  const ChildRun full = runChild(0);
  ASSERT_EQ(full.status, QProcess::NormalExit);
  ASSERT_EQ(full.exitCode, 0);
  EXPECT_EQ(full.lastSaved, kVersions);
  EXPECT_EQ(reloadedText(), repo_crash::payload(kVersions));
}

class DocLogKillTest : public RepoTest {
 protected:
  static constexpr int kLogVersions = 8;

  static QString version(int n) {
    QString text = QStringLiteral("v0");
    for (int k = 1; k <= n; ++k) text += QStringLiteral(" v%1").arg(k);
    return text;
  }

  // The last save the child saw completed, or -1 when it did not end as asked.
  static int runChild(int killAtWrite) {
    QProcess child;
    child.start(built_paths::of(QEN_REPO_CRASH_CHILD),
                {QStringLiteral("log"), QString::number(killAtWrite), QString::number(kLogVersions)});
    EXPECT_TRUE(child.waitForFinished(30'000));
    const bool asked = killAtWrite ? child.exitStatus() == QProcess::CrashExit
                                   : child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
    EXPECT_TRUE(asked) << "exit code " << child.exitCode();
    int lastSaved = 0;
    for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
      if (line.startsWith("saved ")) lastSaved = line.mid(6).toInt();
    }
    return asked ? lastSaved : -1;
  }

  static qsizetype logRecords() {
    QFile file(storeDir() + QStringLiteral("/#logs/") + fs_keys::boundedFsKey(repo_crash::kLogNoteId));
    return file.open(QIODevice::ReadOnly) ? doc_log::read(file.readAll()).updates.size() : 0;
  }
};

// Killed halfway through a write to the note's log, the child leaves every
// save that completed before it, and at most the one it was in besides.
TEST_F(DocLogKillTest, EverySaveAppendedBeforeAKillIsThereAfterTheNextStart) {
  for (int killAt = 1; killAt <= kLogVersions; ++killAt) {
    SCOPED_TRACE(testing::Message() << "killed in log write " << killAt);
    Repo::resetForTests();
    const int lastSaved = runChild(killAt);
    ASSERT_GE(lastSaved, 0);
    EXPECT_EQ(lastSaved, killAt - 1);
    EXPECT_GE(logRecords(), lastSaved) << "the saves went to the log";
    crashAndRestart();
    const QString text = qen::noteText(repo_crash::kLogNoteId);
    EXPECT_TRUE(text == version(lastSaved) || text == version(lastSaved + 1)) << text.toStdString();
  }
  Repo::resetForTests();
  ASSERT_EQ(runChild(0), kLogVersions);
  crashAndRestart();
  EXPECT_EQ(qen::noteText(repo_crash::kLogNoteId), version(kLogVersions));
}

class SteadyInputKillTest : public RepoTest, public ::testing::WithParamInterface<QString> {
 protected:
  struct SteadyRun {
    QProcess::ExitStatus status;
    std::vector<qint64> editTimes;  // edit k at editTimes[k] ms
  };

  static SteadyRun runChild(const QString& kind) {
    QProcess child;
    child.start(built_paths::of(QEN_REPO_CRASH_CHILD), {"steady", kind});
    EXPECT_TRUE(child.waitForFinished(60'000));
    SteadyRun run{child.exitStatus(), {}};
    for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
      const QList<QByteArray> fields = line.split(' ');
      if (fields.size() == 3 && fields[0] == "edit" && fields[1].toInt() == int(run.editTimes.size()))
        run.editTimes.push_back(fields[2].toLongLong());
    }
    return run;
  }
};

// Input that never pauses, then a kill: everything finished a second before
// it is found by the next start.
TEST_P(SteadyInputKillTest, KilledWhileInputGoesOnKeepsWhatWasFinishedASecondBefore) {
  const steady_input::Kind* kind = steady_input::kindNamed(GetParam());
  ASSERT_TRUE(kind);
  const SteadyRun run = runChild(kind->name);
  ASSERT_EQ(run.status, QProcess::CrashExit);
  const auto owed = std::count_if(run.editTimes.begin(), run.editTimes.end(), [](qint64 at) {
    return at <= steady_input::kKillAtMs - steady_input::kKeptBeforeKillMs;
  });
  ASSERT_GT(owed, 7) << "the child made too few edits to show anything";

  crashAndRestart();
  const int found = steady_input::editsIn(*kind);
  EXPECT_GE(found, owed) << "edits made up to " << run.editTimes[owed - 1] << " ms of "
                         << run.editTimes.size();
  EXPECT_LE(found, int(run.editTimes.size()));
}

INSTANTIATE_TEST_SUITE_P(Kinds, SteadyInputKillTest, ::testing::Values("note", "strokes", "cell", "card"),
                         [](const auto& info) { return info.param.toStdString(); });

const QString kNone = QStringLiteral("<none>");
const QString kSettingsFailing = QStringLiteral("Saving settings to this device is failing (");
const QString kDocumentsFailing = QStringLiteral("Saving to this device is failing (");

class StoreFaultTest : public RepoTest {
 protected:
  // Runs the child on the data folder made to fail in the mode; what it saw.
  static std::map<QString, QString> runChild(const QString& mode, int& exitCode) {
    QProcess child;
    child.start(built_paths::of(QEN_REPO_CRASH_CHILD), {"fault", mode});
    EXPECT_TRUE(child.waitForFinished(60'000));
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    exitCode = child.exitCode();
    std::map<QString, QString> seen;
    for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
      const qsizetype equals = line.indexOf('=');
      if (equals > 0) seen[QString::fromUtf8(line.left(equals))] = QString::fromUtf8(line.mid(equals + 1));
    }
    if (exitCode != 0) ADD_FAILURE() << child.readAllStandardError().toStdString();
    return seen;
  }
};

TEST_F(StoreFaultTest, AFailingDataFolderShowsTheStorageErrorUntilTheNextGoodSaveAndLosesNothing) {
  for (const char* mode : {"readonly", "full"}) {
    SCOPED_TRACE(mode);
    int exitCode = -1;
    auto seen = runChild(mode, exitCode);
    if (exitCode == 77)
      GTEST_SKIP() << "no private mounts here (needs root or CAP_SYS_ADMIN): the data folder cannot be made "
                      "read-only or full for the child";
    ASSERT_EQ(exitCode, 0);
    EXPECT_EQ(seen["error.before"], kNone);
    EXPECT_TRUE(seen["error.settingsFailing"].startsWith(kSettingsFailing))
        << seen["error.settingsFailing"].toStdString();
    // Failing document saves are shown first.
    EXPECT_TRUE(seen["error.bothFailing"].startsWith(kDocumentsFailing))
        << seen["error.bothFailing"].toStdString();
    // Nothing on disk was cut or replaced while the saves failed.
    EXPECT_TRUE(seen["disk.settings"].contains(R"("qen:probe":"one")"))
        << seen["disk.settings"].toStdString();
    EXPECT_EQ(seen["disk.note"], "one");
    EXPECT_EQ(seen["memory.setting"], "two");
    // The note's save succeeds first; the settings store still fails.
    EXPECT_TRUE(seen["error.afterNoteSave"].startsWith(kSettingsFailing))
        << seen["error.afterNoteSave"].toStdString();
    EXPECT_EQ(seen["error.afterSettingsSave"], kNone);
    EXPECT_EQ(seen["reload.setting"], "two");
    EXPECT_EQ(seen["reload.note"], "two");
  }
}

class StartIndexKillTest : public RepoTest {
 protected:
  static constexpr int kNotes = 40;

  static QString indexPath(const QString& name) { return storeDir() + u'/' + name; }

  static QByteArray fileAt(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  // The entries that the index and its log left on disk.
  static start_index::Entries entriesOnDisk() {
    const QByteArray file = fileAt(indexPath(QStringLiteral("#start-index")));
    start_index::Entries entries = start_index::decode(file, Repo::_startIndexKey());
    start_index::applyLog(entries, file, fileAt(indexPath(QStringLiteral("#start-index-log"))),
                          Repo::_startIndexKey());
    return entries;
  }

  // Once this process's writes of them have ended.
  static void forgetIndex() {
    file_io::waitForWrites();
    QFile::remove(indexPath(QStringLiteral("#start-index")));
    QFile::remove(indexPath(QStringLiteral("#start-index-log")));
  }

  static QProcess::ExitStatus runChild(int killAtWrite) {
    QProcess child;
    child.start(built_paths::of(QEN_REPO_CRASH_CHILD),
                {QStringLiteral("index"), QString::number(killAtWrite)});
    EXPECT_TRUE(child.waitForFinished(30'000));
    return child.exitStatus();
  }
};

// A first start over a store without an index, killed halfway through a
// write to the index's log: the next start takes every entry that reached
// the disk, and reads each document as a start without any index does.
TEST_F(StartIndexKillTest, AStartKilledWhileItWritesTheIndexLeavesWhatItWroteToTheNext) {
  start();
  std::map<QString, QString> texts;
  for (int n = 0; n < kNotes; ++n) {
    const QString id = QStringLiteral("note%1").arg(n, 2, 10, QChar(u'0'));
    texts[id] = QStringLiteral("the text of note %1").arg(n);
    writeNote(id, texts[id]);
  }
  await(Repo::flush());
  Repo::flushSync();
  int cutInside = 0;
  // The first write starts the log; the others add a batch of entries each.
  for (int killAt = 1; killAt <= 3; ++killAt) {
    SCOPED_TRACE(testing::Message() << "killed in write " << killAt);
    forgetIndex();
    ASSERT_TRUE(settle(KV::flush())->succeeded());
    Repo::resetForTests();
    ASSERT_EQ(runChild(killAt), QProcess::CrashExit);
    const qsizetype written = entriesOnDisk().size();
    cutInside += written > 0 && written < kNotes ? 1 : 0;
    crashAndRestart();
    EXPECT_EQ(Repo::_state._startIndexTaken, written);
    ASSERT_EQ(qen::listDocIds().size(), size_t(kNotes));
    for (const auto& [id, text] : texts) EXPECT_EQ(qen::noteText(id), text) << id.toStdString();
  }
  EXPECT_GE(cutInside, 2);

  // Not killed, it leaves every entry.
  forgetIndex();
  Repo::resetForTests();
  ASSERT_EQ(runChild(0), QProcess::NormalExit);
  EXPECT_EQ(entriesOnDisk().size(), kNotes);
  crashAndRestart();
  EXPECT_EQ(Repo::_state._startIndexTaken, kNotes);
}

}  // namespace
