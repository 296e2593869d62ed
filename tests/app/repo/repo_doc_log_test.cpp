// The documents' logs: saves while input goes on append what changed to the
// document's log and leave its file alone; a start reads the file, then the
// log up to its first damaged record; the whole document is written again
// (and the log emptied) at a pause, past the log's bound and on the way out.
#include <QtCore/QFile>

#include "platform/file_io.h"
#include "repo/doc_log.h"
#include "repo/repo_sync_engine.h"
#include "repo_test.h"

namespace {

class RepoDocLogTest : public RepoTest {
 protected:
  static QString logPath(const QString& id) {
    return storeDir() + QStringLiteral("/#logs/") + fs_keys::boundedFsKey(id);
  }
  static std::optional<QByteArray> logBytes(const QString& id) {
    QFile file(logPath(id));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return file.readAll();
  }
  static qsizetype logRecords(const QString& id) {
    return doc_log::read(logBytes(id).value_or(QByteArray())).updates.size();
  }
  static void writeLog(const QString& id, const QByteArray& bytes) {
    QFile file(logPath(id));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
  }
  // The note text of the document's file alone, read through a scratch document.
  static QString fileText(const QString& id) {
    const auto bytes = storedBytes(id);
    if (!bytes) return QStringLiteral("<none>");
    qen::docImport(QStringLiteral("probe"), *bytes);
    const QString text = qen::noteText(QStringLiteral("probe"));
    qen::docRemove(QStringLiteral("probe"));
    return text;
  }
  // A save as the repository's timer makes it, its writes landed.
  static void save(const QString& id, const QString& text) {
    writeNote(id, text);
    Repo::_state._flushTimer->stop();
    await(Repo::flush());
    file_io::waitForWrites();
    settleWrites();
  }
};

TEST_F(RepoDocLogTest, SavesAppendToTheLogAndAStartReadsTheFileThenTheLog) {
  start();
  save("n", "one");
  const auto file = storedBytes("n");
  ASSERT_TRUE(file);
  EXPECT_FALSE(logBytes("n")) << "a new document is written whole";

  save("n", "one two");
  save("n", "one two three");
  EXPECT_EQ(storedBytes("n"), file) << "the file is not written again";
  EXPECT_EQ(logRecords("n"), 2);

  crashAndRestart();
  EXPECT_EQ(qen::noteText("n"), "one two three");
  // A save after the start adds to the log it read.
  save("n", "one two three four");
  EXPECT_EQ(storedBytes("n"), file);
  EXPECT_EQ(logRecords("n"), 3);
  crashAndRestart();
  EXPECT_EQ(qen::noteText("n"), "one two three four");
}

TEST_F(RepoDocLogTest, AStartDropsADamagedTailAndKeepsEveryRecordBeforeIt) {
  struct Case {
    const char* what;
    QByteArray (*damage)(const QByteArray& log, qsizetype lastRecord);
    const char* expected;
  };
  const Case cases[] = {
      {"cut inside the last record", [](const QByteArray& log, qsizetype) { return log.chopped(7); },
       "alpha beta"},
      {"a byte of the last record changed",
       [](const QByteArray& log, qsizetype last) {
         QByteArray changed = log;
         changed[last + 5] = char(changed[last + 5] ^ 0x10);
         return changed;
       },
       "alpha beta"},
      {"bytes after the last record", [](const QByteArray& log, qsizetype) { return log + "\x05\x00"; },
       "alpha beta gamma"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString id = QStringLiteral("d%1").arg(n++);
    Repo::resetForTests();
    start();
    save(id, "alpha");
    save(id, "alpha beta");
    const qsizetype lastRecord = logBytes(id).value_or(QByteArray()).size();
    save(id, "alpha beta gamma");
    ASSERT_EQ(logRecords(id), 2);
    file_io::waitForWrites();
    writeLog(id, c.damage(*logBytes(id), lastRecord));

    crashAndRestart();
    EXPECT_EQ(qen::noteText(id), c.expected);
    // The next save begins a log again that holds all the file lacks.
    save(id, QStringLiteral("%1 delta").arg(c.expected));
    EXPECT_EQ(fileText(id), "alpha");
    EXPECT_EQ(logRecords(id), 1);
    crashAndRestart();
    EXPECT_EQ(qen::noteText(id), QStringLiteral("%1 delta").arg(c.expected));
  }
}

TEST_F(RepoDocLogTest, APauseWritesTheWholeDocumentAndEmptiesTheLog) {
  start();
  save("n", "one");
  save("n", "one two");
  Repo::noteInkActivity();
  save("n", "one two three");
  ASSERT_EQ(logRecords("n"), 2);

  // The pen has not rested yet when saves have: the log waits.
  advance(Repo::kDocLogPauseMs);
  file_io::waitForWrites();
  EXPECT_EQ(logRecords("n"), 2);
  EXPECT_EQ(fileText("n"), "one");

  advance(Repo::kDocLogPauseMs);
  file_io::waitForWrites();
  settleWrites();
  EXPECT_FALSE(logBytes("n"));
  EXPECT_EQ(fileText("n"), "one two three");
  crashAndRestart();
  EXPECT_EQ(qen::noteText("n"), "one two three");

  // Saves after it begin a new log.
  save("n", "one two three four");
  EXPECT_EQ(logRecords("n"), 1);
  crashAndRestart();
  EXPECT_EQ(qen::noteText("n"), "one two three four");
}

TEST_F(RepoDocLogTest, ALogPastItsBoundAndTheWayOutWriteTheWholeDocument) {
  start();
  QString text = QStringLiteral("w");
  save("n", text);
  for (int n = 1; n <= Repo::kDocLogMostRecords; ++n) save("n", text += QStringLiteral(" w%1").arg(n));
  EXPECT_EQ(logRecords("n"), Repo::kDocLogMostRecords);
  EXPECT_EQ(fileText("n"), "w");
  save("n", text += QStringLiteral(" last"));
  EXPECT_EQ(fileText("n"), text);
  EXPECT_FALSE(logBytes("n"));

  save("n", text += QStringLiteral(" more"));
  save("m", "other");
  EXPECT_EQ(logRecords("n"), 1);
  Repo::flushSync();
  EXPECT_FALSE(logBytes("n"));
  EXPECT_EQ(fileText("n"), text);
  EXPECT_EQ(fileText("m"), "other");
  crashAndRestart();
  EXPECT_EQ(qen::noteText("n"), text);
}

// While input goes on, a whole write would hold a frame: the log takes records past its bound up to a
// ceiling, and the whole document waits for the pause.
TEST_F(RepoDocLogTest, WhileInputGoesOnTheLogRunsPastItsBoundUntilThePauseOrItsCeiling) {
  struct Case {
    const char* how;
    bool pen;  // strokes with the pen not at rest, else typing saved at the longest wait
  };
  const Case cases[] = {{"typing, saved at the longest wait", false}, {"strokes, the pen not at rest", true}};
  const int records = Repo::kDocLogMostRecords + 20;
  start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    const QString id = c.pen ? QStringLiteral("drawn") : QStringLiteral("typed");
    QString text = QStringLiteral("w");
    save(id, text);
    ASSERT_FALSE(logBytes(id));
    // Typing saves every third edit or so; a whole write would start the log again.
    for (int edit = 0; edit < 5 * records && logRecords(id) < records; ++edit) {
      text += QStringLiteral(" w");
      if (c.pen) {
        Repo::noteInkActivity();
        save(id, text);
      } else {
        writeNote(id, text);
        advance(Repo::kFlushLongestWaitMs / 3);
      }
    }
    file_io::waitForWrites();
    ASSERT_EQ(logRecords(id), records);
    EXPECT_EQ(fileText(id), "w") << "no whole write while input goes on";
    crashAndRestart();
    EXPECT_EQ(qen::noteText(id), text);

    for (int rest = 0; rest < 4; ++rest) advance(Repo::kDocLogPauseMs);
    file_io::waitForWrites();
    settleWrites();
    EXPECT_EQ(fileText(id), text) << "the pause writes the whole document";
    EXPECT_FALSE(logBytes(id));
  }

  // The ceiling: input that never pauses still has its document written whole now and then.
  const QString drawn = QStringLiteral("drawn");
  for (int n = 0; n < Repo::kDocLogMostRecordsDuringInput; ++n) {
    Repo::noteInkActivity();
    save(drawn, n % 2 ? QStringLiteral("one") : QStringLiteral("two"));
  }
  ASSERT_EQ(logRecords(drawn), Repo::kDocLogMostRecordsDuringInput);
  Repo::noteInkActivity();
  save(drawn, QStringLiteral("past"));
  EXPECT_FALSE(logBytes(drawn));
  EXPECT_EQ(fileText(drawn), "past");
}

// Another device's edits come through a shared room in a stream, as that device's user types or draws:
// each is saved to the log, and the whole document is written at the pause.
TEST_F(RepoDocLogTest, ASharedRoomsUpdatesGoToTheLogAndThePauseWritesThemWhole) {
  start();
  save("n", "one");
  const QString peer = QStringLiteral("peer");
  qen::docImport(peer, *qen::docExport("n"));
  qen::noteSetText(peer, "one two", repo::nowMs());
  const std::optional<QByteArray> update = qen::docDiff(peer, *qen::docStateVector("n"));
  ASSERT_TRUE(update);
  DriveSyncEngine().applyShareRemote("n", *update);
  file_io::waitForWrites();
  settleWrites();
  EXPECT_EQ(fileText("n"), "one");
  EXPECT_EQ(logRecords("n"), 1);

  crashAndRestart();
  EXPECT_EQ(qen::noteText("n"), "one two");
  for (int rest = 0; rest < 2; ++rest) advance(Repo::kDocLogPauseMs);
  file_io::waitForWrites();
  settleWrites();
  EXPECT_EQ(fileText("n"), "one two");
  EXPECT_FALSE(logBytes("n"));
}

// A log that cannot be added to fails the save, which goes on as a whole
// document's write: nothing of what the log held is lost.
TEST_F(RepoDocLogTest, AFailedAppendIsShownAndTheNextSaveWritesTheWholeDocument) {
  start();
  save("n", "one");
  save("n", "one two");
  ASSERT_EQ(logRecords("n"), 1);
  // Gone from under the store: a new record would have nothing to follow.
  ASSERT_TRUE(QFile::remove(logPath("n")));
  writeNote("n", "one two three");
  Repo::_state._flushTimer->stop();
  await(Repo::flush());
  ASSERT_TRUE(Repo::storageError.value());
  EXPECT_TRUE(Repo::_state._dirty.contains("n"));
  EXPECT_FALSE(logBytes("n"));

  await(Repo::flush());
  file_io::waitForWrites();
  settleWrites();
  EXPECT_FALSE(Repo::storageError.value());
  EXPECT_EQ(fileText("n"), "one two three");
  crashAndRestart();
  EXPECT_EQ(qen::noteText("n"), "one two three");
}

TEST_F(RepoDocLogTest, AStartTakesTheIndexEntryOfTheFileAndAppliesTheLogAfterIt) {
  start();
  save("n", "indexed");
  save("m", "untouched");
  // The index is written as it is a while after the saves.
  advance(Repo::kStartIndexDelayMs);
  file_io::waitForWrites();
  settleWrites();
  save("n", "indexed and logged");
  ASSERT_EQ(logRecords("n"), 1);

  crashAndRestart();
  EXPECT_EQ(Repo::_state._startIndexTaken, 2);
  EXPECT_EQ(qen::noteText("n"), "indexed and logged");
  EXPECT_EQ(qen::noteText("m"), "untouched");

  // Once the log is folded into the file, the index describes it all.
  advance(Repo::kDocLogPauseMs);
  advance(Repo::kStartIndexDelayMs);
  file_io::waitForWrites();
  settleWrites();
  EXPECT_FALSE(logBytes("n"));
  crashAndRestart();
  EXPECT_EQ(Repo::_state._startIndexTaken, 2);
  EXPECT_EQ(qen::noteText("n"), "indexed and logged");
}

}  // namespace
